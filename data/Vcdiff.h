// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A VCDIFF (RFC 3284) patch writer, in the form xdelta3 and the patchers
// built on it read: no secondary compression, no custom code table, no
// application header.
//
// It makes the patch that turns an original file into the current one when
// the two have the same size and differ only in known places: every window
// copies the unchanged stretches from the same place in the original and
// adds the changed bytes. The original itself is never read, so a patch for
// a disc image of gigabytes costs the changes plus a few bytes per window.

#include "data/Status.h"

#include <cstdint>
#include <span>
#include <vector>

// Bytes the current file holds at Pos (they may equal the original's).
struct TFileChange {
    int64_t Pos = 0;
    std::vector<uint8_t> Bytes;
};

// xdelta3's own window size. Its decoder refuses a window above 16 MiB
// (XD3_HARDMAXWINSIZE in the builds of 3.0.x); 8 MiB leaves room for builds
// made with a smaller limit.
constexpr uint32_t VcdiffWindowSize = 8u << 20;
constexpr uint32_t VcdiffMaxWindowSize = 16u << 20;

// The patch for a file of fileSize bytes in which `changes` were made, in
// order (where two overlap, the later one's bytes are the current ones).
// Fails when a change lies outside the file or windowSize is 0 or above
// VcdiffMaxWindowSize.
TStatus EncodeVcdiff(int64_t fileSize, std::span<const TFileChange> changes, std::vector<uint8_t>* patch,
                     uint32_t windowSize = VcdiffWindowSize);
