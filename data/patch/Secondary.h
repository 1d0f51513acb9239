// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The secondary compressors xdelta3 may put over a VCDIFF window's data,
// instruction and address sections, told by the id in the file header:
// 1 = its static Huffman with several tables ("djw"), 2 = an xz stream
// (LZMA2), 16 = its adaptive Huffman ("fgk"). A patch keeps one decoder per
// kind of section for all its windows: the adaptive Huffman's tree and the
// xz stream carry on from one window to the next.
//
// Each compressed section starts with the size of its decompressed bytes;
// the VCDIFF reader checks that size against the limits before asking for
// them.

#include "base/Status.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace patchdecode {

constexpr uint8_t SecondaryDjw = 1;
constexpr uint8_t SecondaryLzma = 2;
constexpr uint8_t SecondaryFgk = 16;

class TSecondaryDecoder {
public:
    virtual ~TSecondaryDecoder() = default;
    // Decompresses `in` to exactly `size` bytes, using all of `in`. A
    // failure says what was wrong (the caller adds where).
    virtual TStatus Decode(std::span<const uint8_t> in, size_t size, std::vector<uint8_t>* out) = 0;
};

// Both Huffman coders spend at least one bit on each byte: a section that
// claims more bytes than eight per compressed byte is broken.
constexpr size_t MaxHuffmanExpansion = 8;

std::unique_ptr<TSecondaryDecoder> MakeDjwDecoder();
std::unique_ptr<TSecondaryDecoder> MakeFgkDecoder();
// Whether this build reads the xz secondary (it needs liblzma); without it
// MakeLzmaDecoder gives null.
bool HaveLzmaDecoder();
std::unique_ptr<TSecondaryDecoder> MakeLzmaDecoder();

}  // namespace patchdecode
