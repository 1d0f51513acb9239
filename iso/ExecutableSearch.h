// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding the game executable inside a disc image: a file of ExecutableSize
// bytes named EBOOT.BIN (preferred) or BOOT.BIN, anywhere in the tree.

#include "iso/ISO9660.h"

#include <cstdint>

struct TExecutableSearch {
    enum TKind : int32_t { NotFound = 0, BootBin = 1, EbootBin = 2 };

    // Both sizes of the filter are the executable's size; names are not filtered.
    static TISOFilter Filter(uint32_t executableSize);

    // The search callback's rule for one entry that passed the filter. The
    // identifier is compared as recorded less a version suffix (";1", as
    // mastering tools write by default), letters without regard to case.
    // BOOT.BIN is noted and
    // the walk goes on; EBOOT.BIN is noted and ends the walk of its directory
    // (returns -1). A later match replaces an earlier one.
    int32_t Visit(const TISOEntry& entry);

    TKind FoundKind = NotFound;
    int64_t FoundOffset = 0;  // extent × 2,048, whatever the image's block size
};

// An ISO 9660 file identifier without its version suffix: "EBOOT.BIN;1" ->
// "EBOOT.BIN". Anything else after a ";" than a version number stays.
std::string WithoutVersion(const std::string& identifier);

// Walks the whole image with the filter and the rule above.
TExecutableSearch FindExecutable(const TISOImage& image, uint32_t executableSize);
