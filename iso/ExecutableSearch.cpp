// SPDX-License-Identifier: GPL-3.0-or-later
#include "iso/ExecutableSearch.h"

// Picks the executable out of an image by size first and by name second. FindExecutable gives
// ISOSearch a filter whose two bounds are the same size, and a callback that hands each entry to
// Visit. Visit keeps its match in the search object, which is returned after the walk and still
// says NotFound when no name matched.
TISOFilter TExecutableSearch::Filter(uint32_t executableSize)
{
    TISOFilter filter;
    filter.Flags = ISOFilterMinSize | ISOFilterMaxSize;
    filter.MinSize = filter.MaxSize = executableSize;
    return filter;
}

std::string WithoutVersion(const std::string& identifier)
{
    const size_t semicolon = identifier.rfind(';');
    // The suffix may be the semicolon and one to five digits: "BOOT.BIN;12345" gives 14 - 8 = 6
    // and passes, a sixth digit does not.
    if (semicolon == std::string::npos || semicolon + 1 == identifier.size() || identifier.size() - semicolon > 6)
        return identifier;
    for (size_t i = semicolon + 1; i < identifier.size(); ++i)
        if (identifier[i] < '0' || identifier[i] > '9')
            return identifier;
    return identifier.substr(0, semicolon);
}

int32_t TExecutableSearch::Visit(const TISOEntry& entry)
{
    const std::string identifier = WithoutVersion(ISOEntryIdentifier(entry));
    // Executables are addressed in 2,048-byte sectors on these discs.
    const int64_t offset = static_cast<int64_t>(ISOEntryExtent(entry)) << 11;
    if (ISOSameText(identifier, "BOOT.BIN")) {
        FoundKind = BootBin;
        FoundOffset = offset;
        return 0;
    }
    if (ISOSameText(identifier, "EBOOT.BIN")) {
        FoundKind = EbootBin;
        FoundOffset = offset;
        return -1;
    }
    return 0;
}

TExecutableSearch FindExecutable(const TISOImage& image, uint32_t executableSize)
{
    TExecutableSearch search;
    ISOSearch(
        image, TExecutableSearch::Filter(executableSize),
        [&search](const std::string&, uint64_t, const TISOEntry& entry, uint32_t) { return search.Visit(entry); });
    return search;
}
