// SPDX-License-Identifier: GPL-3.0-or-later
// Reading an image into the tree: the descriptor, the path table, every
// directory's blocks, within the budgets ISO9660.h states.
#include "iso/ISO9660.h"

#include "base/FileIO.h"
#include "iso/ISOLayout.h"
#include "iso/ISOText.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace {

using namespace IsoLayout;
using IsoText::EntryNameView;
using IsoText::FoldedHash;
using IsoText::SameTextView;

std::string Num(uint64_t value) { return std::to_string(value); }

// Reads a directory's blocks in runs: one read covers the blocks left of the
// directory being read (up to a chunk) and, after them, the first blocks of
// other directories that follow without a gap (mastering tools write
// directories next to each other), so the reader never touches file data of
// a well-formed image and needs far fewer reads than directories, whatever
// the block size. A record that runs past its block's end (which no mastering
// tool writes) needs the 255 bytes after the run: they are read once per run,
// not once per block.
class TDirectoryReader {
public:
    TDirectoryReader(TFile& file, uint64_t fileSize, uint16_t blockSize, std::vector<uint64_t> directoryStarts)
        : file_(file),
          fileSize_(fileSize),
          blockSize_(blockSize),
          chunkBlocks_(std::max<uint64_t>(1, MaxChunk / blockSize)),
          starts_(std::move(directoryStarts))
    {
        std::sort(starts_.begin(), starts_.end());
        starts_.erase(std::unique(starts_.begin(), starts_.end()), starts_.end());
        // Room for the longest run and its overrun bytes, so a span handed
        // out stays valid when the run grows by them.
        run_.reserve(static_cast<size_t>(chunkBlocks_ * blockSize_ + Dir::MaxLength));
    }

    uint64_t FileSize() const { return fileSize_; }

    // Up to `blocks` blocks from `block` on, as far as the current run
    // holds them (the file's last block may be short); reads a new run
    // when the block is not in the current one.
    TStatus Blocks(uint64_t block, uint64_t blocks, std::span<const uint8_t>* out)
    {
        const uint64_t pos = block * blockSize_;
        if (!(pos >= runPos_ && pos - runPos_ < runBlockBytes_)) {
            uint64_t count = std::min(blocks, chunkBlocks_);
            while (count < chunkBlocks_ && std::binary_search(starts_.begin(), starts_.end(), block + count))
                ++count;
            TStatus status = Read(pos, std::min(count * blockSize_, fileSize_ - pos));
            if (!status)
                return status;
            if (run_.empty())
                return TStatus::Failure("cannot read directory block " + Num(block));
        }
        const uint64_t start = pos - runPos_;
        *out = std::span<const uint8_t>(run_.data() + start, std::min(blocks * blockSize_, runBlockBytes_ - start));
        return TStatus::Success();
    }

    // The bytes read from `pos` on (pos inside the current run).
    std::span<const uint8_t> From(uint64_t pos) const
    {
        return std::span<const uint8_t>(run_).subspan(static_cast<size_t>(pos - runPos_));
    }

    // Adds the 255 bytes after the current run (fewer at the end of the
    // file), for a record that runs past the end of the run's last block.
    TStatus ReadOverrun()
    {
        const uint64_t end = runPos_ + run_.size();
        if (run_.size() != runBlockBytes_ || end >= fileSize_)
            return TStatus::Success();
        const size_t old = run_.size();
        run_.resize(old + static_cast<size_t>(std::min<uint64_t>(Dir::MaxLength, fileSize_ - end)));
        size_t got = 0;
        TStatus status = file_.ReadAt(static_cast<int64_t>(end), std::span<uint8_t>(run_).subspan(old), &got);
        run_.resize(old + (status ? got : 0));
        return status;
    }

private:
    static constexpr uint64_t MaxChunk = 64 * 1024;

    TStatus Read(uint64_t pos, uint64_t length)
    {
        run_.resize(static_cast<size_t>(length));
        size_t got = 0;
        TStatus status = file_.ReadAt(static_cast<int64_t>(pos), run_, &got);
        run_.resize(status ? got : 0);
        runPos_ = pos;
        runBlockBytes_ = run_.size();
        return status;
    }

    TFile& file_;
    uint64_t fileSize_;
    uint64_t blockSize_;
    uint64_t chunkBlocks_;
    std::vector<uint64_t> starts_;  // first block of every directory, sorted
    std::vector<uint8_t> run_;      // the run's blocks, then any overrun bytes
    uint64_t runPos_ = 0;
    uint64_t runBlockBytes_ = 0;  // bytes of the run's blocks, without the overrun bytes
};

// What one image may make us read and keep, fixed before anything is read.
//
// Blocks: in a well-formed image every directory block occupies bytes of its
// own, so the blocks visited stay below the file's size; only directories
// that share or repeat their extents could push past twice that, and they
// would otherwise cost time quadratic in the file's size.
//
// Memory: everything the tree keeps is charged at what it really costs (the
// sizes below, measured with the heap's own bookkeeping) before it is
// allocated: the path table while it is parsed, every directory node, every
// array of kept entries at its new capacity (the old array is still there
// while it is copied) and the name index. A valid image keeps at most one
// entry per 34 bytes of its directories (the shortest record with a name),
// about 9 bytes of tree per byte of image, twice that with the sharing we
// tolerate and room for the arrays to grow: 32 bytes per byte of image. No
// image gets more than MaxTreeMemory, which holds a few hundred thousand
// entries; a disc has a few thousand files.
class TBudget {
public:
    static constexpr uint64_t MaxTreeMemory = 128ull << 20;
    static constexpr uint64_t TreeMemoryPerImageByte = 32;

    TBudget(uint64_t fileSize, uint16_t blockSize)
        : blockBytes_(2 * fileSize),
          blockSize_(blockSize),
          memory_(std::min(MaxTreeMemory, TreeMemoryPerImageByte * fileSize))
    {
    }

    // Every directory reads at least one block.
    uint64_t MaxDirectories() const { return blockBytes_ / blockSize_; }

    bool TakeBlocks(uint64_t blocks)
    {
        if (blocks > blockBytes_ / blockSize_)
            return false;
        blockBytes_ -= blocks * blockSize_;
        return true;
    }
    bool TakeMemory(uint64_t bytes)
    {
        if (bytes > memory_)
            return false;
        memory_ -= bytes;
        return true;
    }
    void GiveMemory(uint64_t bytes) { memory_ += bytes; }

private:
    uint64_t blockBytes_;  // the logical block size for every block visited
    uint64_t blockSize_;
    uint64_t memory_;
};

// What the heap adds to every block it hands out (a size word, rounding to
// 16 bytes), at most.
constexpr uint64_t HeapBlockOverhead = 16;
// One kept entry: its slot and its position.
constexpr uint64_t EntryCost = sizeof(TISOEntry) + sizeof(uint64_t);

// One directory node while the tree is built and after: the node, its place
// in Nodes and in its parent's Children (an array of its own), its first
// block in the reader's list, its child count, and an identifier too long to
// be stored inside the string.
uint64_t NodeCost(size_t identifierLength)
{
    static const size_t inlineChars = std::string().capacity();
    uint64_t cost = sizeof(TISODir) + HeapBlockOverhead + sizeof(std::unique_ptr<TISODir>) + sizeof(TISODir*) +
                    HeapBlockOverhead + sizeof(uint64_t) + sizeof(uint32_t);
    if (identifierLength > inlineChars)
        cost += identifierLength + 1 + HeapBlockOverhead;
    return cost;
}

TStatus TooManyRecords()
{
    return TStatus::Failure(
        "the directories hold more records than the image has room for "
        "(overlapping or repeated directory extents)");
}

// The first kept entry of a directory with a given name, compared without
// regard to case; looked up once for every subdirectory.
class TNameIndex {
public:
    explicit TNameIndex(TBudget& budget) : budget_(budget) {}

    // False when there is no memory left for the directory's index.
    bool Find(const TISODir& dir, std::string_view name, const TISOEntry** found)
    {
        *found = nullptr;
        // A short list is cheaper to walk than to index.
        if (dir.Entries.size() <= 32) {
            for (const TISOEntry& entry : dir.Entries)
                if (SameTextView(EntryNameView(entry), name)) {
                    *found = &entry;
                    break;
                }
            return true;
        }
        // Entries by (hash of the folded name, position); among the entries
        // with the name's hash, the first whose name matches wins.
        auto it = byDir_.find(&dir);
        if (it == byDir_.end()) {
            if (!budget_.TakeMemory(dir.Entries.size() * sizeof(TIndexItem) + MapNodeCost))
                return false;
            it = byDir_.try_emplace(&dir).first;
            std::vector<TIndexItem>& index = it->second;
            index.reserve(dir.Entries.size());
            for (size_t i = 0; i < dir.Entries.size(); ++i)
                index.emplace_back(FoldedHash(EntryNameView(dir.Entries[i])), static_cast<uint32_t>(i));
            std::sort(index.begin(), index.end());
        }
        const std::vector<TIndexItem>& index = it->second;
        const uint64_t hash = FoldedHash(name);
        for (auto at = std::lower_bound(index.begin(), index.end(), TIndexItem(hash, 0));
             at != index.end() && at->first == hash; ++at)
            if (SameTextView(EntryNameView(dir.Entries[at->second]), name)) {
                *found = &dir.Entries[at->second];
                break;
            }
        return true;
    }

private:
    using TIndexItem = std::pair<uint64_t, uint32_t>;
    // The map's node and its share of the bucket array, with heap overhead.
    static constexpr uint64_t MapNodeCost = 64 + 2 * HeapBlockOverhead;

    TBudget& budget_;
    std::unordered_map<const TISODir*, std::vector<TIndexItem>> byDir_;
};

// Walks the type-L path table: checks every record and calls `visit` with
// its number (from 1), extent, parent number and the identifier bytes that
// are there (an identifier that runs past the end of the table keeps what
// is there).
template <typename TVisit>
TStatus WalkPathTable(std::span<const uint8_t> table, TVisit&& visit)
{
    uint64_t pos = 0;
    for (uint64_t number = 1; pos < table.size(); ++number) {
        const uint64_t left = table.size() - pos;
        if (left < PathRecord::HeaderSize)
            return TStatus::Failure("path table record " + Num(number) + " at byte " + Num(pos) +
                                    " is cut off by the end of the table (" + Num(left) +
                                    " of its 8 header bytes are there)");
        const uint8_t* record = table.data() + pos;
        const uint8_t idLength = record[PathRecord::IdentifierLength];
        const uint16_t parent = LoadLE16(record + PathRecord::ParentNumber);
        // Record 1 is the root; its parent number is not used.
        if (number > 1 && (parent == 0 || parent >= number))
            return TStatus::Failure("path table record " + Num(number) + " names parent " + Num(parent) +
                                    ", which is not an earlier record");
        const uint64_t idAvailable = std::min<uint64_t>(idLength, left - PathRecord::HeaderSize);
        TStatus status = visit(number, LoadLE32(record + PathRecord::Extent), parent,
                               std::string_view(reinterpret_cast<const char*>(record + PathRecord::Identifier),
                                                static_cast<size_t>(idAvailable)));
        if (!status)
            return status;
        pos += PathRecord::Size(idLength);
    }
    return TStatus::Success();
}

// One directory node per path table record, in record order, each linked to
// its parent. Every node is charged before any is made.
TStatus BuildNodes(TISOImage& image, std::span<const uint8_t> pathTable, TBudget& budget, std::vector<uint64_t>* starts)
{
    const uint64_t maxDirectories = budget.MaxDirectories();
    std::vector<uint32_t> childCounts;
    TStatus status = WalkPathTable(pathTable, [&](uint64_t number, uint32_t, uint16_t parent, std::string_view id) {
        if (number > maxDirectories)
            return TStatus::Failure("the path table names more than " + Num(maxDirectories) +
                                    " directories, more than the image has blocks for "
                                    "(overlapping or repeated directory extents)");
        if (!budget.TakeMemory(NodeCost(id.size())))
            return TStatus::Failure("the path table names more directories than the image has room for (" +
                                    Num(number) + " and more)");
        childCounts.push_back(0);
        if (number > 1)
            ++childCounts[parent - 1];
        return TStatus::Success();
    });
    if (!status)
        return status;

    image.Nodes.reserve(childCounts.size());
    starts->reserve(childCounts.size());
    return WalkPathTable(pathTable, [&](uint64_t number, uint32_t extent, uint16_t parent, std::string_view id) {
        auto node = std::make_unique<TISODir>();
        node->Children.reserve(childCounts[number - 1]);
        node->Extent = extent;
        if (number > 1) {
            TISODir* parentNode = image.Nodes[parent - 1].get();
            node->Parent = parentNode;
            node->Identifier = id;
            parentNode->Children.push_back(node.get());
            ++parentNode->ChildCount;
        }
        starts->push_back(extent);
        image.Nodes.push_back(std::move(node));
        return TStatus::Success();
    });
}

// Copies a record into its zero-filled slot. In 16-byte steps the copy
// compiles to vector moves; a memcpy of a variable length this short was
// inlined as "rep movs", whose start-up cost outweighed the copy itself.
void CopyRecord(uint8_t* slot, const uint8_t* record, size_t length)
{
    size_t i = 0;
    for (; i + 16 <= length; i += 16)
        std::memcpy(slot + i, record + i, 16);
    for (; i < length; ++i)
        slot[i] = record[i];
}

// Makes room for `more` entries in a directory. The new arrays are charged
// before they are allocated, the old ones given back once they are gone;
// when doubling does not fit, the arrays grow just enough.
bool GrowEntries(TISODir& dir, size_t more, TBudget& budget)
{
    const size_t needed = dir.Entries.size() + more;
    const size_t old = dir.Entries.capacity();
    if (needed <= old)
        return true;
    size_t capacity = std::max(needed, 2 * old);
    if (!budget.TakeMemory(capacity * EntryCost + 2 * HeapBlockOverhead)) {
        capacity = needed;
        if (!budget.TakeMemory(capacity * EntryCost + 2 * HeapBlockOverhead))
            return false;
    }
    dir.Entries.reserve(capacity);
    dir.EntryPositions.reserve(capacity);
    if (old > 0)
        budget.GiveMemory(old * EntryCost + 2 * HeapBlockOverhead);
    return true;
}

// Reads one block of a directory: records from the block's start until a
// record length of 0, or until the lengths add up to the block size. A record
// may run past the block's end; the next block starts afresh at its own start.
TStatus ReadDirectoryBlock(TDirectoryReader& reader, TISODir& dir, uint64_t block, uint16_t blockSize, TBudget& budget,
                           std::vector<uint16_t>* scratch)
{
    const uint64_t blockPos = block * blockSize;
    // The block and whatever follows it in the run; only the block's own
    // bytes start records.
    std::span<const uint8_t> bytes = reader.From(blockPos);
    const size_t blockBytes = std::min<size_t>(blockSize, bytes.size());

    // First find the records the block keeps, then store them in one go.
    std::vector<uint16_t>& kept = *scratch;
    kept.clear();
    bool overrun = false;
    size_t total = 0;
    uint8_t length = bytes[0];
    while (length != 0 && total < blockSize) {
        // Only a whole block has bytes after it to run into.
        if (total + length > bytes.size() && !overrun && blockBytes == blockSize) {
            TStatus status = reader.ReadOverrun();
            if (!status)
                return status;
            bytes = reader.From(blockPos);
            overrun = true;
        }
        if (total + length > bytes.size())
            return TStatus::Failure("directory record at byte " + Num(blockPos + total) + " (" + Num(length) +
                                    " bytes) is cut off by the end of the image");
        // The slot is zero-filled, so a byte the record is too short to hold
        // reads as 0 (a 33-byte record with identifier length 1 counts as ".").
        const uint8_t* record = bytes.data() + total;
        const uint8_t idLength = length > Dir::IdentifierLength ? record[Dir::IdentifierLength] : 0;
        const uint8_t idFirst = length > Dir::Identifier ? record[Dir::Identifier] : 0;
        if (!(idLength == 1 && (idFirst == Dir::SelfId || idFirst == Dir::ParentId)))
            kept.push_back(static_cast<uint16_t>(total));
        total += length;
        // A full block ends here; so does the end of the file.
        if (total >= blockSize || total >= blockBytes)
            break;
        length = bytes[total];
    }
    if (kept.empty())
        return TStatus::Success();

    if (!GrowEntries(dir, kept.size(), budget))
        return TooManyRecords();
    for (uint16_t at : kept) {
        dir.EntryPositions.push_back(blockPos + at);
        CopyRecord(dir.Entries.emplace_back().data(), bytes.data() + at, bytes[at]);
    }
    dir.EntryCount = static_cast<int32_t>(dir.Entries.size());
    return TStatus::Success();
}

// Reads `count` blocks of a directory from its extent on. Blocks that start
// with a record length of 0 hold nothing and are passed over in the run.
TStatus ReadDirectory(TDirectoryReader& reader, TISODir& dir, uint64_t count, uint16_t blockSize, TBudget& budget,
                      std::vector<uint16_t>* scratch)
{
    const uint64_t first = dir.Extent;
    // Every block must start inside the file; the first one that does not
    // is named before anything is read.
    if ((first + count - 1) * blockSize >= reader.FileSize()) {
        const uint64_t beyond = std::max<uint64_t>(first, (reader.FileSize() + blockSize - 1) / blockSize);
        return TStatus::Failure("directory block " + Num(beyond) + " (byte " + Num(beyond * blockSize) +
                                ") lies beyond the end of the image (" + Num(reader.FileSize()) + " bytes)");
    }
    if (!budget.TakeBlocks(count))
        return TStatus::Failure(
            "the directories reach more blocks than the image holds "
            "(overlapping or repeated directory extents)");

    for (uint64_t done = 0; done < count;) {
        std::span<const uint8_t> run;
        TStatus status = reader.Blocks(first + done, count - done, &run);
        if (!status)
            return status;
        const uint64_t blocks = (run.size() + blockSize - 1) / blockSize;
        for (uint64_t i = 0; i < blocks; ++i) {
            if (run[static_cast<size_t>(i * blockSize)] == 0)
                continue;
            if (!(status = ReadDirectoryBlock(reader, dir, first + done + i, blockSize, budget, scratch)))
                return status;
        }
        done += blocks;
    }
    return TStatus::Success();
}

// A directory as a reason names it: its Path, or only the end of a Path too
// long to read (a deep tree of long names makes one of megabytes).
std::string PathForReason(const TISODir& dir)
{
    constexpr size_t Longest = 240;
    std::vector<const TISODir*> chain;
    size_t length = 0;
    const TISODir* at = &dir;
    for (; at->Parent && length < Longest; at = at->Parent) {
        chain.push_back(at);
        length += at->Identifier.size() + 1;
    }
    std::string path = at->Parent ? "...\\" : "";
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        path += (*it)->Identifier + "\\";
    return path;
}

TStatus BuildTree(TISOImage& image, TFile& file, uint64_t fileSize)
{
    const uint16_t blockSize = image.LogicalBlockSize();
    TBudget budget(fileSize, blockSize);

    // The path table is charged while it is in memory.
    const uint32_t tableSize = image.PathTableSize();
    const uint64_t tablePos = uint64_t(image.PathTableBlock()) * blockSize;
    if (tablePos > fileSize || tableSize > fileSize - tablePos)
        return TStatus::Failure("the path table (" + Num(tableSize) + " bytes at byte " + Num(tablePos) +
                                ") runs past the end of the image (" + Num(fileSize) + " bytes)");
    // Every record names a directory and takes at most 264 bytes.
    if (tableSize > budget.MaxDirectories() * PathRecord::Size(255))
        return TStatus::Failure("the path table (" + Num(tableSize) + " bytes) is too large for the " +
                                Num(budget.MaxDirectories()) +
                                " directories the image has blocks for (overlapping or repeated directory extents)");
    if (!budget.TakeMemory(tableSize + HeapBlockOverhead))
        return TStatus::Failure("the path table (" + Num(tableSize) + " bytes) is larger than an image of " +
                                Num(fileSize) + " bytes can need");
    std::vector<uint64_t> starts;
    {
        std::vector<uint8_t> pathTable(tableSize);
        TStatus status = file.ReadExactAt(static_cast<int64_t>(tablePos), pathTable);
        if (!status)
            return status;
        if (!(status = BuildNodes(image, pathTable, budget, &starts)))
            return status;
    }
    budget.GiveMemory(tableSize + HeapBlockOverhead);
    TDirectoryReader reader(file, fileSize, blockSize, std::move(starts));

    TNameIndex names(budget);
    std::vector<uint16_t> scratch;
    for (const auto& node : image.Nodes) {
        auto fail = [&](const TStatus& status) {
            return TStatus::Failure(
                (node->Parent ? "directory " + PathForReason(*node) : std::string("the root directory")) + ": " +
                status.Reason());
        };
        // How many blocks: the data length of the first entry of the parent
        // that carries this directory's name; one block for the root, when no
        // entry matches, and when the length is below one block.
        // The name is the last component of the directory's Path, so an
        // identifier holding a "\\" contributes only what follows it.
        uint64_t count = 1;
        if (node->Parent) {
            const size_t slash = node->Identifier.find_last_of('\\');
            const std::string_view name = slash == std::string::npos
                                              ? std::string_view(node->Identifier)
                                              : std::string_view(node->Identifier).substr(slash + 1);
            const TISOEntry* match = nullptr;
            if (!names.Find(*node->Parent, name, &match))
                return fail(TooManyRecords());
            if (match)
                count = std::max<uint64_t>(1, ISOEntryDataLength(*match) / blockSize);
        }
        TStatus status = ReadDirectory(reader, *node, count, blockSize, budget, &scratch);
        if (!status)
            return fail(status);
    }
    return TStatus::Success();
}

void SetStatus(TStatus* out, TStatus status)
{
    if (out)
        *out = std::move(status);
}

}  // namespace

TISOImage::~TISOImage()
{
    while (!Nodes.empty())
        Nodes.pop_back();
}

uint16_t TISOImage::LogicalBlockSize() const { return LoadLE16(Descriptor.data() + Pvd::LogicalBlockSizeLE); }
uint32_t TISOImage::PathTableSize() const { return LoadLE32(Descriptor.data() + Pvd::PathTableSizeLE); }
uint32_t TISOImage::PathTableBlock() const { return LoadLE32(Descriptor.data() + Pvd::PathTableL); }

std::string TISODir::Path() const
{
    size_t length = 0;
    for (const TISODir* dir = this; dir->Parent; dir = dir->Parent)
        length += dir->Identifier.size() + 1;
    std::string path(length, '\\');
    for (const TISODir* dir = this; dir->Parent; dir = dir->Parent) {
        length -= dir->Identifier.size() + 1;
        path.replace(length, dir->Identifier.size(), dir->Identifier);
    }
    return path;
}

std::unique_ptr<TISOImage> ISOOpen(const std::filesystem::path& path, TStatus* status)
{
    TStatus result;
    TFile file = TFile::Open(path, TOpenMode::ReadShared, &result);
    if (!file.IsOpen()) {
        SetStatus(status, result.Ok() ? TStatus::Failure("cannot open " + path.string()) : result);
        return nullptr;
    }
    // Past the open, whatever is not a fault of the file itself is a fault of
    // the image's layout.
    auto fail = [&](TStatus reason) {
        file.Close();
        if (reason.Code() == TReason::Other || reason.Code() == TReason::TooShort)
            reason = TStatus::Failure(TReason::MalformedImage, reason.Reason());
        SetStatus(status, std::move(reason));
        return nullptr;
    };

    // The budget keeps the tree far below what the system can give, but an
    // allocation can still fail (a limit on the process, a full machine):
    // that is a refusal like any other.
    try {
        int64_t fileSize = 0;
        if (!(result = file.Size(&fileSize)))
            return fail(result);

        auto image = std::make_unique<TISOImage>();
        if (fileSize < DescriptorPosition + static_cast<int64_t>(DescriptorCopySize))
            return fail(TStatus::Failure("the image (" + Num(fileSize) + " bytes) ends before the 2304 bytes at " +
                                         Num(DescriptorPosition)));
        if (!(result = file.ReadExactAt(DescriptorPosition, image->Descriptor)))
            return fail(result);

        if (image->LogicalBlockSize() == 0)
            return fail(TStatus::Failure("the logical block size is 0"));
        if (image->PathTableSize() == 0)
            return fail(TStatus::Failure("the path table size is 0"));
        if (!(result = BuildTree(*image, file, static_cast<uint64_t>(fileSize))))
            return fail(result);

        file.Close();
        SetStatus(status, TStatus::Success());
        return image;
    } catch (const std::bad_alloc&) {
        return fail(TStatus::Failure("not enough memory to read the image's directories"));
    } catch (const std::length_error&) {
        return fail(TStatus::Failure("not enough memory to read the image's directories"));
    }
}

void ISOClose(std::unique_ptr<TISOImage>& image) { image.reset(); }
