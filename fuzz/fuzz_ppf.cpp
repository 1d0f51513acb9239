// SPDX-License-Identifier: GPL-3.0-or-later
// PPF patches of any content: the first three bytes are made "PPF", the
// next two (the version) and everything after are the input's.

#include "PatchFuzz.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> patch(data, data + size);
    std::copy_n("PPF", std::min<size_t>(3, size), patch.begin());
    DecodeAndCheck(patch);
    return 0;
}
