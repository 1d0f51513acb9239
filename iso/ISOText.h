// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the reader compares and hashes names: ASCII letters without case, as
// the images' directory names are matched; an entry's name as the records
// hold it. Shared by the tree's reading and the search, not by callers.

#include "iso/ISO9660.h"
#include "iso/ISOLayout.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace IsoText {

inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool SameTextView(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// An entry's name: record byte 33 up to the first zero byte. The slot is
// zero-filled past the record, so the name always ends inside it.
inline std::string_view EntryNameView(const TISOEntry& entry)
{
    const char* first = reinterpret_cast<const char*>(entry.data() + IsoLayout::Dir::Identifier);
    const size_t room = entry.size() - IsoLayout::Dir::Identifier;
    return std::string_view(first, strnlen(first, room));
}

inline uint64_t FoldedHash(std::string_view text)
{
    uint64_t hash = 14695981039346656037ull;  // FNV-1a over the lower-case letters
    for (char c : text)
        hash = (hash ^ static_cast<uint8_t>(LowerAscii(c))) * 1099511628211ull;
    return hash;
}

}  // namespace IsoText
