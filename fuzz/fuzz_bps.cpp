// SPDX-License-Identifier: GPL-3.0-or-later
// BPS patches of any content, "BPS1" put in front and the checksums of the
// source and of the patch itself made right, so that mutations reach the
// actions instead of stopping at a checksum (the target's is left as it is:
// it is checked only after every action is decoded).

#include "PatchFuzz.h"

#include "data/Journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> patch = {'B', 'P', 'S', '1'};
    patch.insert(patch.end(), data, data + size);
    if (patch.size() >= 4 + 3 + 12) {
        auto put = [&](size_t at, uint32_t value) {
            for (int i = 0; i < 4; ++i)
                patch[at + i] = static_cast<uint8_t>(value >> (8 * i));
        };
        put(patch.size() - 12, Crc32(FuzzPatchSource()));
        put(patch.size() - 4, Crc32(std::span(patch).first(patch.size() - 4)));
    }
    DecodeAndCheck(patch);
    return 0;
}
