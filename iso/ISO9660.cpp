#include "iso/ISO9660.h"

#include "data/FileIO.h"
#include "iso/ISOLayout.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

using namespace IsoLayout;

std::string Num(uint64_t value) { return std::to_string(value); }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameTextView(std::string_view a, std::string_view b)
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
std::string_view EntryNameView(const TISOEntry& entry)
{
    const char* first = reinterpret_cast<const char*>(entry.data() + Dir::Identifier);
    const size_t room = entry.size() - Dir::Identifier;
    return std::string_view(first, strnlen(first, room));
}

// Reads a directory's blocks, several at a time. A read covers the blocks
// left of the directory being read and, after them, the first blocks of other
// directories that follow without a gap (mastering tools write directories
// next to each other), so the reader never touches file data of a
// well-formed image and needs far fewer reads than directories. A record that
// runs past its block's end (which no mastering tool writes) costs one more
// small read.
class TDirectoryReader {
public:
    TDirectoryReader(TFile& file, int64_t fileSize, uint16_t blockSize, std::vector<uint64_t> directoryStarts)
        : file_(file), fileSize_(static_cast<uint64_t>(fileSize)), blockSize_(blockSize),
          chunkBlocks_(std::max<uint64_t>(1, MaxChunk / blockSize)), starts_(std::move(directoryStarts))
    {
        std::sort(starts_.begin(), starts_.end());
        starts_.erase(std::unique(starts_.begin(), starts_.end()), starts_.end());
    }

    uint64_t FileSize() const { return fileSize_; }

    // The bytes of block `block` (fewer at the end of the file), reading
    // ahead up to `blocksLeft` blocks of the same directory.
    TStatus Block(uint64_t block, uint64_t blocksLeft, std::span<const uint8_t>* out)
    {
        const uint64_t pos = block * blockSize_;
        if (!(pos >= chunkPos_ && pos - chunkPos_ < chunk_.size())) {
            uint64_t blocks = std::min(blocksLeft, chunkBlocks_);
            while (blocks < chunkBlocks_ && std::binary_search(starts_.begin(), starts_.end(), block + blocks))
                ++blocks;
            TStatus status = Read(pos, std::min(blocks * blockSize_, fileSize_ - pos), &chunk_);
            if (!status)
                return status;
            chunkPos_ = pos;
        }
        const uint64_t start = pos - chunkPos_;
        *out = std::span<const uint8_t>(chunk_.data() + start, std::min<uint64_t>(blockSize_, chunk_.size() - start));
        return TStatus::Success();
    }

    // The block with the 255 bytes after it, for a record that runs past
    // the block's end.
    TStatus BlockAndOverrun(uint64_t block, std::span<const uint8_t>* out)
    {
        const uint64_t pos = block * blockSize_;
        TStatus status = Read(pos, std::min<uint64_t>(uint64_t(blockSize_) + Dir::MaxLength, fileSize_ - pos), &spill_);
        *out = spill_;
        return status;
    }

private:
    static constexpr uint64_t MaxChunk = 64 * 1024;

    TStatus Read(uint64_t pos, uint64_t length, std::vector<uint8_t>* into)
    {
        into->resize(static_cast<size_t>(length));
        size_t got = 0;
        TStatus status = file_.ReadAt(static_cast<int64_t>(pos), *into, &got);
        into->resize(status ? got : 0);
        return status;
    }

    TFile& file_;
    uint64_t fileSize_;
    uint16_t blockSize_;
    uint64_t chunkBlocks_;
    std::vector<uint64_t> starts_;  // first block of every directory, sorted
    std::vector<uint8_t> chunk_;
    uint64_t chunkPos_ = 0;
    std::vector<uint8_t> spill_;
};

// Caps the directory data that one image may make us read and keep. In a
// well-formed image every directory block and every record occupies bytes of
// its own, so both totals stay below the file's size; only directories that
// share or repeat their extents could push past twice that, and they would
// otherwise cost time and memory quadratic in the file's size.
struct TReadBudget {
    explicit TReadBudget(int64_t fileSize) : blockBytes(2 * fileSize), entryBytes(2 * fileSize) {}
    int64_t blockBytes;  // charged the logical block size for every block visited
    int64_t entryBytes;  // charged a minimal record (34 bytes) for every kept entry
};
constexpr int64_t MinimalRecordSize = 34;

uint64_t FoldedHash(std::string_view text)
{
    uint64_t hash = 14695981039346656037ull;  // FNV-1a over the lower-case letters
    for (char c : text)
        hash = (hash ^ static_cast<uint8_t>(LowerAscii(c))) * 1099511628211ull;
    return hash;
}

// The first kept entry of a directory with a given name, compared without
// regard to case; looked up once for every subdirectory.
class TNameIndex {
public:
    const TISOEntry* Find(const TISODir& dir, std::string_view name)
    {
        // A short list is cheaper to walk than to index.
        if (dir.Entries.size() <= 32) {
            for (const TISOEntry& entry : dir.Entries)
                if (SameTextView(EntryNameView(entry), name))
                    return &entry;
            return nullptr;
        }
        // Entries by (hash of the folded name, position); among the entries
        // with the name's hash, the first whose name matches wins.
        auto [it, added] = byDir_.try_emplace(&dir);
        std::vector<std::pair<uint64_t, uint32_t>>& index = it->second;
        if (added) {
            index.reserve(dir.Entries.size());
            for (size_t i = 0; i < dir.Entries.size(); ++i)
                index.emplace_back(FoldedHash(EntryNameView(dir.Entries[i])), static_cast<uint32_t>(i));
            std::sort(index.begin(), index.end());
        }
        const uint64_t hash = FoldedHash(name);
        for (auto at = std::lower_bound(index.begin(), index.end(), std::make_pair(hash, uint32_t(0)));
             at != index.end() && at->first == hash; ++at)
            if (SameTextView(EntryNameView(dir.Entries[at->second]), name))
                return &dir.Entries[at->second];
        return nullptr;
    }

private:
    std::unordered_map<const TISODir*, std::vector<std::pair<uint64_t, uint32_t>>> byDir_;
};

struct TPathRecord {
    uint32_t Extent;
    uint16_t Parent;
    std::string Identifier;
};

TStatus ParsePathTable(std::span<const uint8_t> table, std::vector<TPathRecord>* records)
{
    records->clear();
    uint64_t pos = 0;
    while (pos < table.size()) {
        const uint64_t number = records->size() + 1;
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
        // An identifier that runs past the end of the table keeps the bytes
        // that are there.
        const uint64_t idAvailable = std::min<uint64_t>(idLength, left - PathRecord::HeaderSize);
        records->push_back({LoadLE32(record + PathRecord::Extent), parent,
                            std::string(reinterpret_cast<const char*>(record + PathRecord::Identifier),
                                        static_cast<size_t>(idAvailable))});
        pos += PathRecord::Size(idLength);
    }
    return TStatus::Success();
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

// Reads one block of a directory: records from the block's start until a
// record length of 0, or until the lengths add up to the block size. A record
// may run past the block's end; the next block starts afresh at its own start.
TStatus ReadDirectoryBlock(TDirectoryReader& reader, TISODir& dir, uint64_t block, uint64_t blocksLeft,
                           uint16_t blockSize, TReadBudget& budget, std::vector<uint16_t>* scratch)
{
    const uint64_t blockPos = block * blockSize;
    if (blockPos >= reader.FileSize())
        return TStatus::Failure("directory block " + Num(block) + " (byte " + Num(blockPos) +
                                ") lies beyond the end of the image (" + Num(reader.FileSize()) + " bytes)");
    budget.blockBytes -= blockSize;
    if (budget.blockBytes < 0)
        return TStatus::Failure("the directories reach more blocks than the image holds "
                                "(overlapping or repeated directory extents)");

    std::span<const uint8_t> bytes;
    TStatus status = reader.Block(block, blocksLeft, &bytes);
    if (!status)
        return status;
    if (bytes.empty())
        return TStatus::Failure("cannot read directory block " + Num(block));

    // First find the records the block keeps, then store them in one go.
    std::vector<uint16_t>& kept = *scratch;
    kept.clear();
    bool overrun = false;
    size_t total = 0;
    uint8_t length = bytes[0];
    while (length != 0 && total < blockSize) {
        if (total + length > bytes.size() && !overrun && bytes.size() == blockSize) {
            if (!(status = reader.BlockAndOverrun(block, &bytes)))
                return status;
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
        if (total >= blockSize || total >= bytes.size())
            break;
        length = bytes[total];
    }

    budget.entryBytes -= MinimalRecordSize * static_cast<int64_t>(kept.size());
    if (budget.entryBytes < 0)
        return TStatus::Failure("the directories hold more records than the image has room for "
                                "(overlapping or repeated directory extents)");
    const size_t needed = dir.Entries.size() + kept.size();
    if (needed > dir.Entries.capacity()) {
        dir.Entries.reserve(std::max(needed, 2 * dir.Entries.capacity()));
        dir.EntryPositions.reserve(dir.Entries.capacity());
    }
    for (uint16_t at : kept) {
        dir.EntryPositions.push_back(blockPos + at);
        CopyRecord(dir.Entries.emplace_back().data(), bytes.data() + at, bytes[at]);
    }
    dir.EntryCount = static_cast<int32_t>(dir.Entries.size());
    return TStatus::Success();
}

TStatus BuildTree(TISOImage& image, TFile& file, int64_t fileSize, std::span<const uint8_t> pathTable)
{
    std::vector<TPathRecord> records;
    TStatus status = ParsePathTable(pathTable, &records);
    if (!status)
        return status;

    const uint16_t blockSize = image.LogicalBlockSize();
    std::vector<uint32_t> childCounts(records.size(), 0);
    std::vector<uint64_t> starts;
    starts.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        if (i > 0)
            ++childCounts[records[i].Parent - 1];
        starts.push_back(records[i].Extent);
    }
    TDirectoryReader reader(file, fileSize, blockSize, std::move(starts));

    image.Nodes.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        auto node = std::make_unique<TISODir>();
        node->Children.reserve(childCounts[i]);
        node->Extent = records[i].Extent;
        if (i > 0) {
            TISODir* parent = image.Nodes[records[i].Parent - 1].get();
            node->Parent = parent;
            node->Identifier = std::move(records[i].Identifier);
            parent->Children.push_back(node.get());
            ++parent->ChildCount;
        }
        image.Nodes.push_back(std::move(node));
    }
    records = {};

    TReadBudget budget(static_cast<int64_t>(reader.FileSize()));
    TNameIndex names;
    std::vector<uint16_t> scratch;
    for (const auto& node : image.Nodes) {
        // How many blocks: the data length of the first entry of the parent
        // that carries this directory's name; one block for the root, when no
        // entry matches, and when the length is below one block.
        // The name is the last component of the directory's Path, so an
        // identifier holding a "\\" contributes only what follows it.
        uint64_t count = 1;
        if (node->Parent) {
            const size_t slash = node->Identifier.find_last_of('\\');
            const std::string_view name =
                slash == std::string::npos ? std::string_view(node->Identifier)
                                           : std::string_view(node->Identifier).substr(slash + 1);
            if (const TISOEntry* match = names.Find(*node->Parent, name))
                count = std::max<uint64_t>(1, ISOEntryDataLength(*match) / blockSize);
        }
        for (uint64_t j = 0; j < count; ++j) {
            status = ReadDirectoryBlock(reader, *node, uint64_t(node->Extent) + j, count - j, blockSize, budget, &scratch);
            if (!status)
                return TStatus::Failure((node->Parent ? "directory " + node->Path() : std::string("the root directory")) +
                                        ": " + status.Reason());
        }
    }
    return TStatus::Success();
}

void SetStatus(TStatus* out, TStatus status)
{
    if (out)
        *out = std::move(status);
}

} // namespace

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

    int64_t fileSize = 0;
    if (!(result = file.Size(&fileSize)))
        return fail(result);

    auto image = std::make_unique<TISOImage>();
    if (fileSize < DescriptorPosition + static_cast<int64_t>(DescriptorCopySize))
        return fail(TStatus::Failure("the image (" + Num(fileSize) + " bytes) ends before the 2304 bytes at " +
                                     Num(DescriptorPosition)));
    if (!(result = file.ReadExactAt(DescriptorPosition, image->Descriptor)))
        return fail(result);

    const uint16_t blockSize = image->LogicalBlockSize();
    const uint32_t tableSize = image->PathTableSize();
    if (blockSize == 0)
        return fail(TStatus::Failure("the logical block size is 0"));
    if (tableSize == 0)
        return fail(TStatus::Failure("the path table size is 0"));
    const uint64_t tablePos = uint64_t(image->PathTableBlock()) * blockSize;
    if (tablePos > static_cast<uint64_t>(fileSize) || tableSize > static_cast<uint64_t>(fileSize) - tablePos)
        return fail(TStatus::Failure("the path table (" + Num(tableSize) + " bytes at byte " + Num(tablePos) +
                                     ") runs past the end of the image (" + Num(fileSize) + " bytes)"));
    std::vector<uint8_t> pathTable(tableSize);
    if (!(result = file.ReadExactAt(static_cast<int64_t>(tablePos), pathTable)))
        return fail(result);

    if (!(result = BuildTree(*image, file, fileSize, pathTable)))
        return fail(result);

    file.Close();
    SetStatus(status, TStatus::Success());
    return image;
}

void ISOClose(std::unique_ptr<TISOImage>& image) { image.reset(); }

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
            if (want.size() != path.size() + name.size() || !SameTextView(want.substr(0, path.size()), path) ||
                !SameTextView(want.substr(path.size()), name))
                return false;
        }
        if ((filter.Flags & ISOFilterExt) && !ISOSameText(ISOExtension(std::string(name)), filter.Ext))
            return false;
        const uint32_t length = ISOEntryDataLength(entry);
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
    const size_t separator = name.find_last_of("\\:");
    if (separator != std::string::npos && separator > dot)
        return {};
    return name.substr(dot);
}

bool ISOSameText(const std::string& a, const std::string& b) { return SameTextView(a, b); }
