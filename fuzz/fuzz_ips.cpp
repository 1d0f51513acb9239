// SPDX-License-Identifier: GPL-3.0-or-later
// IPS patches of any content, "PATCH" put in front.

#include "PatchFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> patch = {'P', 'A', 'T', 'C', 'H'};
    patch.insert(patch.end(), data, data + size);
    DecodeAndCheck(patch);
    return 0;
}
