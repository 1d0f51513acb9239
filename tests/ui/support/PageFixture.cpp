// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PageFixture.h"

#include "base/FileIO.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>

#ifdef _WIN32
#include "base/WindowsApi.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

TOpenedExe::TOpenedExe(const fixtures::TExeImage& exe, TEdition edition) : Window(edition)
{
    file_ = Dir.Path("EBOOT.BIN");
    if (!exe.WriteTo(file_)) {
        qWarning("the executable could not be written");
        return;
    }
    Window.Open(file_);
    opened_ = Window.Main->Data() != nullptr && Window.Prompts->Messages.isEmpty();
    if (!opened_)
        qWarning("the executable did not open: %s", qPrintable(Window.Prompts->Messages.join(" | ")));
}

QStringList DifferingBytesOutside(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, int64_t from,
                                  int64_t count)
{
    QStringList outside;
    for (const QString& line : DifferingBytes(before, after)) {
        bool isPosition = false;
        const int64_t pos = line.section(':', 0, 0).toLongLong(&isPosition);
        if (!isPosition || pos < from || pos >= from + count)
            outside.append(line);
    }
    return outside;
}

TFailingWrites::TFailingWrites(const std::filesystem::path& file, int fault)
{
    if (fault >= 0) {
        // The file is opened first; the journal's entry is written, synced
        // and closed before the file's own write, sync and close.
        const auto planned = static_cast<TFileFault>(fault);
        PlanFileFault(planned, planned == TFileFault::OpenFails ? 0 : 1);
        armed_ = true;
        return;
    }
    // The holder never lets go by itself: the file layer need not wait for it.
    SetInUseWaitForTests(0);
#ifdef _WIN32
    // Open for writing and shared for reading only, as an editor holds a
    // file: a second open for writing fails with a sharing violation.
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    holder_ = reinterpret_cast<std::intptr_t>(handle);
    armed_ = handle != INVALID_HANDLE_VALUE;
#else
    holder_ = ::open(file.c_str(), O_RDWR);
    armed_ = holder_ >= 0 && ::flock(static_cast<int>(holder_), LOCK_EX | LOCK_NB) == 0;
#endif
}

TFailingWrites::~TFailingWrites()
{
    ClearFileFaults();
    SetInUseWaitForTests(-1);
#ifdef _WIN32
    if (holder_ != reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE))
        CloseHandle(reinterpret_cast<HANDLE>(holder_));
#else
    if (holder_ >= 0)
        ::close(static_cast<int>(holder_));
#endif
}
