// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a file holds the executable: a file of the executable's size is the
// bare executable (position 0); a file named *.ISO is a disc image, searched
// for EBOOT.BIN (a BOOT.BIN of the executable's size is noted when there is
// no EBOOT.BIN). LocateGameFile says what it found as a value, so that each
// front end only asks the questions it poses (BOOT.BIN only: use it?) and
// words the rest itself. TDocument::Open locates the executable so when it
// is not told where it lies; the window locates it first, to ask.

#include "base/Executable.h"
#include "base/Status.h"

#include <cstdint>
#include <filesystem>

struct TGameFileLocation {
    enum TKind : uint8_t {
        Executable,    // the bare executable
        EbootBin,      // a disc image with an EBOOT.BIN of the executable's size
        BootBinOnly,   // a disc image with no such EBOOT.BIN, but such a BOOT.BIN
        NotGameFile,   // neither the executable's size nor a disc image's name
        NoExecutable,  // a disc image without either file, or one that could not be read (Why)
        Unreadable,    // the file could not be opened or its size read (Why)
    };
    TKind Kind = Unreadable;
    int64_t FileSize = 0;
    int64_t BaseOffset = 0;  // Executable, EbootBin, BootBinOnly: where the executable starts
    // Unreadable: why; NoExecutable: why the image could not be read, or
    // success when it was read and holds neither file.
    TStatus Why;

    bool Found() const { return Kind == Executable || Kind == EbootBin || Kind == BootBinOnly; }
};

TGameFileLocation LocateGameFile(const std::filesystem::path& path);

// The same as one result for the command line: the position, or why not in
// its words (BOOT.BIN only when allowed).
TStatus LocateExecutable(const std::filesystem::path& path, bool allowBootBin, int64_t* baseOffset);
