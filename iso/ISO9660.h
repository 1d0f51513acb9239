// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ISO 9660 disc image reader: just enough to list every file of an image and
// search the list.
//
// ISOOpen reads the volume descriptor copy at byte 32768, walks the type-L
// path table, reads each directory's blocks into memory and closes the file;
// ISOSearch then answers from memory, depth first (a directory's entries in
// record order, then its subdirectories in path table order).
//
// The walk is deliberately particular, because it is what game images need:
//  - the descriptor at 32768 is trusted without checking its type or id;
//  - the root reads one block; another directory reads as many blocks as the
//    data length of the first entry of its parent whose name matches its own
//    (case-insensitively), else one block;
//  - an entry's name runs from record byte 33 to the first zero byte;
//  - the "." and ".." records are never kept; a record length 0 ends a block.
// Positions are 64-bit and every read stays inside its buffer. What an image
// may cost is fixed by its size before anything is read:
//  - time: directories whose extents are shared or repeated so often that
//    they would be read for more than twice the file's size are refused
//    rather than read over and over, and a directory whose blocks would not
//    all start inside the file is refused before it is read; blocks are read
//    in runs of up to 64 KiB, however small they are;
//  - memory: everything the tree keeps (the path table while it is parsed,
//    every node, every array of entries as it grows) is charged at its real
//    size before it is allocated, against 32 bytes per byte of image and
//    never more than 128 MiB.
// An image over either budget is refused with a reason, and so is one whose
// allocation fails anyway: no exception leaves ISOOpen.

#include "base/Status.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A kept directory record, zero-filled after the record: 33 header bytes and
// room for a 256-byte identifier.
using TISOEntry = std::array<uint8_t, 289>;

struct TISODir {
    TISODir* Parent = nullptr;  // nullptr for the root
    std::string Identifier;     // LEN_DI bytes from the path table; empty for the root
    uint32_t Extent = 0;        // first block, from the path table
    int32_t EntryCount = 0;
    std::vector<uint64_t> EntryPositions;  // byte position of each kept record in the image
    std::vector<TISOEntry> Entries;
    int32_t ChildCount = 0;
    std::vector<TISODir*> Children;  // path table order

    // "" for the root, else the parent's Path + Identifier + "\".
    std::string Path() const;
};

struct TISOImage {
    TISOImage() = default;
    TISOImage(const TISOImage&) = delete;
    TISOImage& operator=(const TISOImage&) = delete;
    // Releases the directories from the last to the first, so every
    // subdirectory goes before its parent.
    ~TISOImage();

    std::array<uint8_t, 2304> Descriptor{};
    // Every directory, in path table order; Nodes[0] is the root. The image
    // owns them all, so releasing never recurses.
    std::vector<std::unique_ptr<TISODir>> Nodes;

    uint16_t LogicalBlockSize() const;
    uint32_t PathTableSize() const;
    uint32_t PathTableBlock() const;
    TISODir* Root() const { return Nodes.empty() ? nullptr : Nodes.front().get(); }
};

enum TISOFilterFlags : int32_t {
    ISOFilterPath = 1,
    ISOFilterExt = 2,
    ISOFilterMinSize = 4,
    ISOFilterMaxSize = 8,
};

struct TISOFilter {
    int32_t Flags = 0;
    std::string Path;  // flag 1: full path (directory Path + entry name), case-insensitive
    std::string Ext;   // flag 2: extension with its dot, case-insensitive
    uint32_t MinSize = 0;
    uint32_t MaxSize = 0;
};

// Called for each kept entry that passes the filter. A negative result ends
// the walk of that directory and its subtree; the walk goes on above it.
using TISOSearchProc = std::function<int32_t(const std::string& dirPath, uint64_t entryPosition, const TISOEntry& entry,
                                             uint32_t userValue)>;

// nullptr when the file cannot be opened or read as an image (reason in *status).
std::unique_ptr<TISOImage> ISOOpen(const std::filesystem::path& path, TStatus* status = nullptr);
void ISOClose(std::unique_ptr<TISOImage>& image);
// userValue passed to the callback is the image's logical block size.
void ISOSearch(const TISOImage& image, const TISOFilter& filter, const TISOSearchProc& proc);

// Fields of a kept entry.
std::string ISOEntryName(const TISOEntry& entry);        // byte 33 up to the first zero byte
std::string ISOEntryIdentifier(const TISOEntry& entry);  // exactly record byte 32 bytes from byte 33
uint32_t ISOEntryExtent(const TISOEntry& entry);         // bytes 2..5
uint32_t ISOEntryDataLength(const TISOEntry& entry);     // bytes 10..13
// Extension of a name: from the last "." after the last "\" or ":", dot included.
std::string ISOExtension(const std::string& name);
bool ISOSameText(const std::string& a, const std::string& b);  // ASCII case-insensitive
