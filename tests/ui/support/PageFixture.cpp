// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PageFixture.h"

#include "data/FileIO.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

QStringList DifferingBytesOutside(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                                  int64_t from, int64_t count)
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
    holder_ = ::open(file.c_str(), O_RDWR);
    armed_ = holder_ >= 0 && ::flock(holder_, LOCK_EX | LOCK_NB) == 0;
}

TFailingWrites::~TFailingWrites()
{
    ClearFileFaults();
    if (holder_ >= 0)
        ::close(holder_);
}
