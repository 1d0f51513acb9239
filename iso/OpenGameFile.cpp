// SPDX-License-Identifier: GPL-3.0-or-later
#include "iso/OpenGameFile.h"

#include "base/FileIO.h"
#include "iso/ExecutableSearch.h"
#include "iso/ISO9660.h"

// Decides by size first and by name second, and searches the image only when both tests leave it
// to do so. The offset is zeroed at the start and set again only after a search is accepted, so a
// bare executable and every failure leave it at 0. Failures come back as a status whose text names
// the cause.
TStatus LocateExecutable(const std::filesystem::path& path, bool allowBootBin, int64_t* baseOffset)
{
    *baseOffset = 0;
    auto fail = [](std::string reason) { return TStatus::Failure(std::move(reason)); };
    int64_t size = 0;
    {
        TStatus openStatus;
        TFile probe = TFile::Open(path, TOpenMode::ReadShared, &openStatus);
        if (!probe.IsOpen())
            return openStatus.Within("cannot open " + path.string());
        if (TStatus s = probe.Size(&size); !s)
            return s.Within("cannot open " + path.string());
    }
    // Tested before the extension, so a file of exactly this size counts as the bare executable
    // even when named *.ISO.
    if (size == ExecutableSize)
        return TStatus::Success();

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
    // Kept apart from NotFound so that the message can name the option that permits this file.
    if (search.FoundKind == TExecutableSearch::BootBin && !allowBootBin)
        return fail("the disc image has no suitable EBOOT.BIN, only a BOOT.BIN; pass --boot-bin to use it");
    *baseOffset = search.FoundOffset;
    return TStatus::Success();
}
