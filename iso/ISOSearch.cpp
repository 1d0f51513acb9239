// SPDX-License-Identifier: GPL-3.0-or-later
// The search over the tree ISOOpen read, and what a caller reads of an entry.
#include "iso/ISO9660.h"

#include "iso/ISOLayout.h"
#include "iso/ISOText.h"

#include <string>
#include <string_view>
#include <vector>

using namespace IsoLayout;
using IsoText::EntryNameView;
using IsoText::SameTextView;

// Walks the image's tree from the root, visiting a directory's entries before its subdirectories,
// and hands proc the entries that pass every filter set in Flags. A negative result from proc ends
// that directory's entries and skips its subdirectories, while the walk goes on with its siblings;
// at the root it ends the search. The helpers below read names, sizes and extensions from a raw
// entry, and the filters share them.
void ISOSearch(const TISOImage& image, const TISOFilter& filter, const TISOSearchProc& proc)
{
    const TISODir* root = image.Root();
    if (!root)
        return;
    const uint32_t userValue = image.LogicalBlockSize();
    const bool wantsName = (filter.Flags & (ISOFilterPath | ISOFilterExt)) != 0;

    // One running path for the whole walk: a directory's Path while its
    // entries are visited.
    std::string path;

    auto passes = [&](const TISOEntry& entry) {
        std::string_view name;
        if (wantsName)
            name = EntryNameView(entry);
        if (filter.Flags & ISOFilterPath) {
            const std::string_view want(filter.Path);
            // Compared in two parts, so no joined string is built for each entry. With path
            // "PSP_GAME\SYSDIR\" (16) and name "EBOOT.BIN" (9), want must have 25 characters. The
            // size test comes first because substr throws when its start lies past the end.
            if (want.size() != path.size() + name.size() || !SameTextView(want.substr(0, path.size()), path) ||
                !SameTextView(want.substr(path.size()), name))
                return false;
        }
        // Ext has to carry its dot, as ISOExtension returns it: ".BIN", not "BIN".
        if ((filter.Flags & ISOFilterExt) && !ISOSameText(ISOExtension(std::string(name)), filter.Ext))
            return false;
        const uint32_t length = ISOEntryDataLength(entry);
        // Both limits are inclusive, so equal MinSize and MaxSize select one exact size.
        if ((filter.Flags & ISOFilterMinSize) && length < filter.MinSize)
            return false;
        if ((filter.Flags & ISOFilterMaxSize) && length > filter.MaxSize)
            return false;
        return true;
    };
    // Visits a directory's entries; false when the callback ended its walk.
    auto walkEntries = [&](const TISODir& dir) {
        for (size_t i = 0; i < dir.Entries.size(); ++i)
            if (passes(dir.Entries[i]) && proc(path, dir.EntryPositions[i], dir.Entries[i], userValue) < 0)
                return false;
        return true;
    };

    // Depth first without recursion: each frame is a directory whose
    // subdirectories are being walked, with the path length to return to.
    struct TFrame {
        const TISODir* Dir;
        size_t NextChild;
        size_t PathLength;
    };
    std::vector<TFrame> stack;
    if (walkEntries(*root))
        stack.push_back({root, 0, 0});
    while (!stack.empty()) {
        TFrame& top = stack.back();
        if (top.NextChild == top.Dir->Children.size()) {
            path.resize(top.PathLength);
            stack.pop_back();
            continue;
        }
        // NextChild advances before the push below, which may reallocate the stack and leave top
        // dangling.
        const TISODir* child = top.Dir->Children[top.NextChild++];
        const size_t before = path.size();
        path += child->Identifier;
        path += '\\';
        if (walkEntries(*child))
            stack.push_back({child, 0, before});
        else
            path.resize(before);
    }
}

std::string ISOEntryName(const TISOEntry& entry) { return std::string(EntryNameView(entry)); }

// Takes the recorded length rather than stopping at a zero byte, so an identifier of one zero byte
// comes back as one character here and as an empty string from ISOEntryName.
std::string ISOEntryIdentifier(const TISOEntry& entry)
{
    return std::string(reinterpret_cast<const char*>(entry.data() + Dir::Identifier), entry[Dir::IdentifierLength]);
}

uint32_t ISOEntryExtent(const TISOEntry& entry) { return LoadLE32(entry.data() + Dir::ExtentLE); }
uint32_t ISOEntryDataLength(const TISOEntry& entry) { return LoadLE32(entry.data() + Dir::DataLengthLE); }

std::string ISOExtension(const std::string& name)
{
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return {};
    // A dot before the last separator belongs to a directory: "a.b\c" has no extension.
    const size_t separator = name.find_last_of("\\:");
    if (separator != std::string::npos && separator > dot)
        return {};
    return name.substr(dot);
}

bool ISOSameText(const std::string& a, const std::string& b) { return SameTextView(a, b); }
