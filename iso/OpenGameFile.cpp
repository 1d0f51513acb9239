// SPDX-License-Identifier: GPL-3.0-or-later
#include "iso/OpenGameFile.h"

#include "data/FileIO.h"
#include "iso/ExecutableSearch.h"
#include "iso/ISO9660.h"

std::unique_ptr<TGameData> OpenGameFile(const std::filesystem::path& path, bool allowBootBin, TStatus* status)
{
    auto fail = [status](std::string reason) -> std::unique_ptr<TGameData> {
        if (status)
            *status = TStatus::Failure(std::move(reason));
        return nullptr;
    };
    int64_t size = 0;
    {
        TStatus openStatus;
        TFile probe = TFile::Open(path, TOpenMode::ReadShared, &openStatus);
        if (!probe.IsOpen())
            return fail("cannot open " + path.string() + ": " + openStatus.Reason());
        if (TStatus s = probe.Size(&size); !s)
            return fail("cannot open " + path.string() + ": " + s.Reason());
    }
    if (size == ExecutableSize)
        return LoadGameData(path, 0, status);

    if (!ISOSameText(ISOExtension(path.filename().string()), ".ISO"))
        return fail(path.string() + " is neither the executable (" + std::to_string(ExecutableSize) +
                    " bytes) nor a disc image (*.iso)");
    TExecutableSearch search;
    if (std::unique_ptr<TISOImage> image = ISOOpen(path)) {
        search = FindExecutable(*image, static_cast<uint32_t>(ExecutableSize));
        ISOClose(image);
    }
    if (search.FoundKind == TExecutableSearch::NotFound)
        return fail("no executable found in the disc image " + path.string() + ": no file named EBOOT.BIN or BOOT.BIN of " +
                    std::to_string(ExecutableSize) + " bytes");
    if (search.FoundKind == TExecutableSearch::BootBin && !allowBootBin)
        return fail("the disc image has no suitable EBOOT.BIN, only a BOOT.BIN; pass --boot-bin to use it");
    return LoadGameData(path, search.FoundOffset, status);
}
