// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/OpenGameFile.h"

#include "base/FileIO.h"
#include "iso/ExecutableSearch.h"
#include "iso/ISO9660.h"

// Classifies a file by size first, then by extension, and only then by searching it as a disc
// image. LocateGameFile returns the finding as a value with the reason in Why, and
// LocateExecutable turns that value into a position or an error message. A file of exactly the
// executable's size is taken as the executable whatever its name, and its content is not examined
// here.
TGameFileLocation LocateGameFile(const std::filesystem::path& path)
{
    TGameFileLocation where;
    {
        TFile probe = TFile::Open(path, TOpenMode::ReadShared, &where.Why);
        if (where.Why && !probe.Size(&where.FileSize))
            where.Why = TStatus::Failure(TReason::IoError, "the size could not be read");
        // Kind is still Unreadable from its initial value. The probe lives in its own block, so
        // its handle is closed before ISOOpen opens the file again.
        if (!where.Why)
            return where;
    }
    if (where.FileSize == ExecutableSize) {
        where.Kind = TGameFileLocation::Executable;
        return where;
    }
    // The extension of the file name, as a disc image names it (from its last ".").
    if (!ISOSameText(ISOExtension(path.filename().string()), ".ISO")) {
        where.Kind = TGameFileLocation::NotGameFile;
        return where;
    }
    // Every file of the executable's size reaches the search's rule
    // (TExecutableSearch::Visit): EBOOT.BIN wins, BOOT.BIN is noted.
    TExecutableSearch search;
    // A failed open skips the search but leaves its reason in Why, which LocateExecutable uses to
    // tell the two NoExecutable cases apart.
    if (std::unique_ptr<TISOImage> image = ISOOpen(path, &where.Why)) {
        search = FindExecutable(*image, static_cast<uint32_t>(ExecutableSize));
        ISOClose(image);
    }
    switch (search.FoundKind) {
    case TExecutableSearch::NotFound: where.Kind = TGameFileLocation::NoExecutable; break;
    case TExecutableSearch::BootBin: where.Kind = TGameFileLocation::BootBinOnly; break;
    case TExecutableSearch::EbootBin: where.Kind = TGameFileLocation::EbootBin; break;
    }
    // Found() reads Kind, so this has to follow the switch; otherwise BaseOffset stays 0.
    if (where.Found())
        where.BaseOffset = search.FoundOffset;
    return where;
}

// On failure the position is left at 0, which is also the valid answer for a bare executable, so
// callers must look at the status.
TStatus LocateExecutable(const std::filesystem::path& path, bool allowBootBin, int64_t* baseOffset)
{
    *baseOffset = 0;
    auto fail = [](std::string reason) { return TStatus::Failure(std::move(reason)); };
    const TGameFileLocation where = LocateGameFile(path);
    switch (where.Kind) {
    case TGameFileLocation::Unreadable: return where.Why.Within("cannot open " + path.string());
    case TGameFileLocation::NotGameFile:
        return fail(path.string() + " is neither the executable (" + std::to_string(ExecutableSize) +
                    " bytes) nor a disc image (*.iso): it is " + std::to_string(where.FileSize) +
                    (where.FileSize == 1 ? " byte" : " bytes"));
    case TGameFileLocation::NoExecutable:
        // A failure in Why means the image could not be read; success means it was read and held
        // no match.
        if (!where.Why)
            return where.Why.Within("no executable found: " + path.string() + " cannot be read as an ISO 9660 image");
        return fail("no executable found in the disc image " + path.string() +
                    ": no file named EBOOT.BIN or BOOT.BIN of " + std::to_string(ExecutableSize) + " bytes");
    case TGameFileLocation::BootBinOnly:
        if (!allowBootBin)
            return fail("the disc image has no suitable EBOOT.BIN, only a BOOT.BIN; pass --boot-bin to use it");
        break;
    case TGameFileLocation::Executable:
    case TGameFileLocation::EbootBin: break;
    }
    *baseOffset = where.BaseOffset;
    return TStatus::Success();
}
