// SPDX-License-Identifier: GPL-3.0-or-later
// VCDIFF patches of any content, and xdelta3's secondary compressors fed
// directly: an input starting with 0xD6 is a patch (its magic completed);
// any other first byte picks a compressor (djw, fgk, xz), the next two the
// decompressed size, and the rest is one compressed section, decoded twice
// in a row as the sections of two windows would be.

#include "PatchFuzz.h"

#include "data/patch/Secondary.h"

#include <algorithm>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] == 0xD6) {
        std::vector<uint8_t> patch(data, data + size);
        static constexpr uint8_t Magic[] = {0xD6, 0xC3, 0xC4, 0x00};
        std::copy(Magic, Magic + std::min<size_t>(4, size), patch.begin());
        DecodeAndCheck(patch);
        return 0;
    }
    if (size < 3)
        return 0;
    const int kind = data[0] % 3;
    const size_t decoded = data[1] | (size_t{data[2]} << 8);
    const std::span<const uint8_t> in(data + 3, size - 3);
    if (decoded == 0 || (kind != 2 && decoded > in.size() * patchdecode::MaxHuffmanExpansion))
        return 0;
    std::unique_ptr<patchdecode::TSecondaryDecoder> decoder = kind == 0   ? patchdecode::MakeDjwDecoder()
                                                              : kind == 1 ? patchdecode::MakeFgkDecoder()
                                                                          : patchdecode::MakeLzmaDecoder();
    if (!decoder)
        return 0;
    for (int section = 0; section < 2; ++section) {
        std::vector<uint8_t> out;
        if (decoder->Decode(in, decoded, &out) && out.size() != decoded)
            Violated("a section decoded to another size than it claims");
    }
    return 0;
}
