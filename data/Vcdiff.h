// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A VCDIFF (RFC 3284) patch writer, in the form xdelta3 and the patchers
// built on it read: no secondary compression, no custom code table, no
// application header; every window carries the Adler-32 checksum of the
// bytes it makes (VCD_ADLER32, as xdelta3 writes it), so that a decoder
// given the wrong original refuses instead of making a broken file.
//
// It makes the patch that turns an original file into the current one when
// the two have the same size: each window copies the unchanged stretches
// from the same place in the original and adds the bytes that differ, with
// the default code table's short forms and address caches.

#include "base/Status.h"

#include <cstdint>
#include <span>
#include <vector>

// xdelta3's own window size. Its decoder refuses a window above 16 MiB
// (XD3_HARDMAXWINSIZE in the builds of 3.0.x); 8 MiB leaves room for builds
// made with a smaller limit.
constexpr uint32_t VcdiffWindowSize = 8u << 20;
constexpr uint32_t VcdiffMaxWindowSize = 16u << 20;

// Adler-32 as zlib computes it, continued from `adler` (1 to start).
uint32_t Adler32(std::span<const uint8_t> bytes, uint32_t adler = 1);

// A stretch [Begin, End) of a patch window, from the window's start.
struct TVcdiffRange {
    uint32_t Begin = 0, End = 0;
};

// Writes a patch window by window, in file order.
class TVcdiffEncoder {
public:
    TVcdiffEncoder();  // the patch starts with the file header

    // The window of the file at `start` that turns `original` into
    // `current` (the same number of bytes, at most VcdiffMaxWindowSize).
    TStatus AddWindow(int64_t start, std::span<const uint8_t> original, std::span<const uint8_t> current);
    // The same when the caller knows that the two can differ only inside
    // `changed` (in order, not overlapping): the bytes are compared there
    // alone. With nothing changed, the window copies its whole stretch of
    // the original, and `original` is not looked at (it may be empty); only
    // the checksum of `current` is computed.
    TStatus AddWindow(int64_t start, std::span<const uint8_t> original, std::span<const uint8_t> current,
                      std::span<const TVcdiffRange> changed);
    // A window of `length` bytes that copies its stretch of the original
    // unchanged, given the Adler-32 of those bytes.
    TStatus AddUnchangedWindow(int64_t start, uint32_t length, uint32_t checksum);
    // A window made apart by one of the functions below.
    void Append(std::span<const uint8_t> window);
    const std::vector<uint8_t>& Patch() const { return patch_; }

private:
    std::vector<uint8_t> patch_;
};

// The bytes of one window as the encoder's AddWindow and AddUnchangedWindow
// would add them, appended to *window: for windows made apart (on another
// thread, say) and added to the patch in file order with Append.
TStatus EncodeVcdiffWindow(int64_t start, std::span<const uint8_t> original, std::span<const uint8_t> current,
                           std::span<const TVcdiffRange> changed, std::vector<uint8_t>* window);
TStatus EncodeUnchangedVcdiffWindow(int64_t start, uint32_t length, uint32_t checksum, std::vector<uint8_t>* window);

// The whole patch from `original` to `current` (of the same size) in
// windows of windowSize bytes. Fails when the sizes differ or windowSize is
// 0 or above VcdiffMaxWindowSize.
TStatus EncodeVcdiff(std::span<const uint8_t> original, std::span<const uint8_t> current, std::vector<uint8_t>* patch,
                     uint32_t windowSize = VcdiffWindowSize);
