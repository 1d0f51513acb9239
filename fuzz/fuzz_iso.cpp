// SPDX-License-Identifier: GPL-3.0-or-later
// Disc images of any content: opening, searching with any filter, and
// releasing never crash, hang or read outside their buffers.

#include "FuzzSupport.h"

#include "data/GameData.h"
#include "iso/ExecutableSearch.h"
#include "iso/ISO9660.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path& file = ScratchFile("iso");
    WriteScratch(file, data, size);

    TStatus status;
    std::unique_ptr<TISOImage> image = ISOOpen(file, &status);
    if (!image) {
        if (status.Ok())
            Violated("ISOOpen failed without a reason");
        return 0;
    }
    if (!image->Root())
        Violated("an opened image has no root");

    // A filter taken from the input's first bytes, and a callback that ends
    // some directories early.
    TISOFilter filter;
    filter.Flags = size > 0 ? data[0] & 15 : 0;
    filter.MinSize = size > 4 ? data[1] | (data[2] << 8) : 0;
    filter.MaxSize = size > 4 ? filter.MinSize + (data[3] << 8) : 0;
    filter.Ext = ".BIN";
    filter.Path = "PSP_GAME\\SYSDIR\\EBOOT.BIN";
    size_t visited = 0;
    ISOSearch(*image, filter, [&](const std::string& dirPath, uint64_t, const TISOEntry& entry, uint32_t) {
        ++visited;
        (void)ISOEntryName(entry);
        return (dirPath.size() + visited) % 7 == 0 ? -1 : 0;
    });
    for (const auto& node : image->Nodes)
        (void)node->Path();
    (void)FindExecutable(*image, static_cast<uint32_t>(ExecutableSize));
    ISOClose(image);
    return 0;
}
