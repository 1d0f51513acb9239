// SPDX-License-Identifier: GPL-3.0-or-later
// The change journal: its bytes, reading it back in pieces, appending a
// transaction durably, and the pure questions asked of its transactions (did
// the last one land, what would undo or redo touch, what did the file hold
// before).

#include "data/Journal.h"

#include "data/ByteRuns.h"
#include "base/FileIO.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <new>
#include <optional>

namespace {

constexpr std::array<uint8_t, 8> HeaderMagic = {'Q', 'U', 'A', 'R', 'N', 'E', 'L', 'J'};
constexpr std::array<uint8_t, 4> UnitMagic = {'Q', 'J', 'U', 'N'};
constexpr std::array<uint8_t, 4> CommitMagic = {'Q', 'J', 'C', 'M'};
constexpr std::array<uint8_t, 4> Version1Magic = {'Q', 'J', 'E', 'N'};

// A unit record without key and pieces: magic, size, transaction, key
// length, record id, unit offset and length, piece count, CRC.
constexpr size_t UnitFixedSize = 4 + 4 + 8 + 1 + 4 + 4 + 4 + 4 + 4;
// A commit without targets: magic, size, transaction, time, kind, executable
// position, unit count, target count, CRC.
constexpr size_t CommitFixedSize = 4 + 4 + 8 + 8 + 1 + 8 + 4 + 4 + 4;
constexpr size_t PieceFixedSize = 4 + 4;
constexpr size_t RecordHeadSize = 8;  // magic and size

// Behind a record that is cut short, a commit (or a version 1 entry) that
// reads whole means the short record is damage, not the end of an append.
// Candidates are checked up to this size, and the search gives up (and
// calls it damage) after checking this many bytes in all.
constexpr uint32_t HiddenRecordMaxSize = 64u << 10;
constexpr int64_t HiddenSearchBudget = int64_t{64} << 20;

class TWriter {
public:
    void U8(uint8_t value) { bytes_.push_back(value); }
    void U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void U64(uint64_t value)
    {
        for (int i = 0; i < 8; ++i)
            bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void Bytes(std::span<const uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    size_t Size() const { return bytes_.size(); }
    std::vector<uint8_t>& Out() { return bytes_; }

    // Starts a record: its magic and a size filled in by EndRecord.
    size_t BeginRecord(std::span<const uint8_t> magic)
    {
        const size_t start = bytes_.size();
        Bytes(magic);
        U32(0);
        return start;
    }
    void EndRecord(size_t start)
    {
        const uint32_t size = static_cast<uint32_t>(bytes_.size() - start + 4);
        for (int i = 0; i < 4; ++i)
            bytes_[start + 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
        U32(Crc32(std::span(bytes_).subspan(start)));
    }

private:
    std::vector<uint8_t> bytes_;
};

// Reads numbers from a byte span; every read says whether the bytes were there.
class TReader {
public:
    explicit TReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool U8(uint8_t* value)
    {
        if (Left() < 1)
            return false;
        *value = bytes_[at_++];
        return true;
    }
    bool U32(uint32_t* value)
    {
        uint64_t wide = 0;
        if (!Number(4, &wide))
            return false;
        *value = static_cast<uint32_t>(wide);
        return true;
    }
    bool U64(uint64_t* value) { return Number(8, value); }
    bool I64(int64_t* value)
    {
        uint64_t wide = 0;
        if (!Number(8, &wide))
            return false;
        *value = static_cast<int64_t>(wide);
        return true;
    }
    bool Bytes(size_t count, std::vector<uint8_t>* out)
    {
        if (Left() < count)
            return false;
        out->assign(bytes_.begin() + static_cast<ptrdiff_t>(at_), bytes_.begin() + static_cast<ptrdiff_t>(at_ + count));
        at_ += count;
        return true;
    }
    size_t Left() const { return bytes_.size() - at_; }

private:
    bool Number(int width, uint64_t* value)
    {
        if (Left() < static_cast<size_t>(width))
            return false;
        uint64_t v = 0;
        for (int i = 0; i < width; ++i)
            v |= uint64_t{bytes_[at_ + static_cast<size_t>(i)]} << (8 * i);
        at_ += static_cast<size_t>(width);
        *value = v;
        return true;
    }

    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

template <size_t N>
bool StartsWith(std::span<const uint8_t> bytes, const std::array<uint8_t, N>& magic)
{
    return bytes.size() >= N && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// Whether `bytes` (fewer than a magic) could be the start of it.
template <size_t N>
bool PrefixOf(std::span<const uint8_t> bytes, const std::array<uint8_t, N>& magic)
{
    return bytes.size() <= N && std::equal(bytes.begin(), bytes.end(), magic.begin());
}

uint32_t LoadU32(std::span<const uint8_t> bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t{bytes[at + static_cast<size_t>(i)]} << (8 * i);
    return v;
}

bool IsKind(uint8_t value) { return value >= 1 && value <= 8; }
bool Reverses(TChangeKind kind) { return kind == TChangeKind::Undo || kind == TChangeKind::Redo; }

void PutKey(TWriter& out, const std::string& key)
{
    out.U8(static_cast<uint8_t>(key.size()));
    out.Bytes(std::span(reinterpret_cast<const uint8_t*>(key.data()), key.size()));
}

void PutPieces(TWriter& out, const std::vector<TJournalPiece>& pieces)
{
    out.U32(static_cast<uint32_t>(pieces.size()));
    for (const TJournalPiece& piece : pieces) {
        out.U32(piece.ExeOffset);
        out.U32(static_cast<uint32_t>(piece.New.size()));
        out.Bytes(piece.Old);
        out.Bytes(piece.New);
    }
}

bool ReadPieces(TReader& in, std::vector<TJournalPiece>* pieces)
{
    uint32_t count = 0;
    if (!in.U32(&count))
        return false;
    for (uint32_t p = 0; p < count; ++p) {
        TJournalPiece piece;
        uint32_t length = 0;
        if (!in.U32(&piece.ExeOffset) || !in.U32(&length) || in.Left() / 2 < length || !in.Bytes(length, &piece.Old) ||
            !in.Bytes(length, &piece.New))
            return false;
        pieces->push_back(std::move(piece));
    }
    return true;
}

bool ReadKey(TReader& in, std::string* key)
{
    uint8_t length = 0;
    std::vector<uint8_t> bytes;
    if (!in.U8(&length) || !in.Bytes(length, &bytes))
        return false;
    key->assign(bytes.begin(), bytes.end());
    return true;
}

// ---- the records, once their CRC has been checked ----

// The body of a record: after magic and size, before the CRC.
std::span<const uint8_t> Body(std::span<const uint8_t> record) { return record.subspan(8, record.size() - 12); }

bool CrcHolds(std::span<const uint8_t> record)
{
    return record.size() >= 12 && Crc32(record.first(record.size() - 4)) == LoadU32(record, record.size() - 4);
}

bool ParseUnit(std::span<const uint8_t> record, uint64_t* transaction, TJournalEntry* entry)
{
    TReader in(Body(record));
    uint32_t recordId = 0;
    if (!in.U64(transaction) || !ReadKey(in, &entry->Key) || !in.U32(&recordId) || !in.U32(&entry->UnitOffset) ||
        !in.U32(&entry->UnitLength) || !ReadPieces(in, &entry->Pieces))
        return false;
    entry->RecordId = static_cast<int32_t>(recordId);
    return in.Left() == 0;
}

bool ParseCommit(std::span<const uint8_t> record, TTransaction* transaction, uint32_t* units)
{
    TReader in(Body(record));
    uint8_t kind = 0;
    uint32_t targets = 0;
    if (!in.U64(&transaction->Sequence) || !in.I64(&transaction->TimeMs) || !in.U8(&kind) || !IsKind(kind) ||
        !in.I64(&transaction->BaseOffset) || !in.U32(units) || !in.U32(&targets) || in.Left() / 8 < targets)
        return false;
    transaction->Kind = static_cast<TChangeKind>(kind);
    for (uint32_t t = 0; t < targets; ++t) {
        uint64_t target = 0;
        in.U64(&target);
        transaction->Targets.push_back(target);
    }
    if (transaction->Kind == TChangeKind::Apply) {
        uint32_t names = 0;
        if (!in.U32(&names) || in.Left() / 2 < names)
            return false;
        for (uint32_t n = 0; n < names; ++n) {
            uint8_t low = 0, high = 0;
            std::vector<uint8_t> bytes;
            if (!in.U8(&low) || !in.U8(&high) || !in.Bytes(size_t{low} | size_t{high} << 8, &bytes))
                return false;
            transaction->Mods.emplace_back(bytes.begin(), bytes.end());
        }
    }
    return in.Left() == 0;
}

// A version 1 record: one change, read as a transaction of one unit.
bool ParseVersion1(std::span<const uint8_t> record, TTransaction* transaction)
{
    TReader in(Body(record));
    TJournalEntry entry;
    uint8_t kind = 0;
    uint32_t recordId = 0;
    uint64_t target = 0;
    if (!in.U64(&transaction->Sequence) || !in.I64(&transaction->TimeMs) || !in.U8(&kind) || !IsKind(kind) ||
        !ReadKey(in, &entry.Key) || !in.U32(&recordId) || !in.U64(&target) || !in.I64(&transaction->BaseOffset) ||
        !in.U32(&entry.UnitOffset) || !in.U32(&entry.UnitLength) || !ReadPieces(in, &entry.Pieces))
        return false;
    transaction->Kind = static_cast<TChangeKind>(kind);
    if (Reverses(transaction->Kind))
        transaction->Targets = {target};
    entry.RecordId = static_cast<int32_t>(recordId);
    transaction->Entries = {std::move(entry)};
    return in.Left() == 0;
}

size_t EntrySize(const TJournalEntry& entry)
{
    size_t size = UnitFixedSize + entry.Key.size();
    for (const TJournalPiece& piece : entry.Pieces)
        size += PieceFixedSize + 2 * piece.New.size();
    return size;
}

// Why a transaction cannot be appended, or "" when it can.
std::string Malformed(const TTransaction& transaction)
{
    if (!IsKind(static_cast<uint8_t>(transaction.Kind)))
        return "the change has no known kind";
    if (transaction.Entries.empty())
        return "the change changes no bytes";
    if (Reverses(transaction.Kind) == transaction.Targets.empty())
        return "only an undo or a redo names the changes it reverses";
    if (CommitFixedSize + 8 * transaction.Targets.size() > MaxJournalRecordSize)
        return "the change reverses too many changes for the journal";
    if (!transaction.Mods.empty() && transaction.Kind != TChangeKind::Apply)
        return "only an apply names the patches it takes in";
    size_t modBytes = 4;
    for (const std::string& name : transaction.Mods) {
        if (name.size() > 0xFFFF)
            return "the name of a patch is longer than the journal holds";
        modBytes += 2 + name.size();
    }
    if (modBytes > 1u << 20)
        return "the change names too many patches for the journal";
    for (const TJournalEntry& entry : transaction.Entries) {
        if (entry.Key.size() > 255)
            return "the change's key is longer than 255 characters";
        if (std::any_of(entry.Key.begin(), entry.Key.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            return "the change's key is not ASCII";
        if (entry.Pieces.empty())
            return "a unit of the change changes no bytes";
        for (const TJournalPiece& piece : entry.Pieces)
            if (piece.Old.size() != piece.New.size())
                return "a piece of the change has old and new bytes of different lengths";
        if (EntrySize(entry) > MaxJournalRecordSize)
            return "a unit of the change is too large for the journal";
    }
    return "";
}

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::vector<TExeRun> RunsOf(const TByteRuns& runs)
{
    std::vector<TExeRun> out;
    for (const auto& [pos, bytes] : runs.Runs())
        out.push_back({static_cast<uint32_t>(pos), bytes});
    return out;
}

// ---- reading in pieces ----

// Serves views of a journal's bytes from a window read in one piece; a
// record larger than the window is read on its own.
class TPieces {
public:
    TPieces(const TJournalSource& read, int64_t size) : read_(read), size_(size) {}

    // `count` bytes from `pos` (which must lie inside the journal); false
    // when they cannot be read.
    bool Get(int64_t pos, size_t count, std::span<const uint8_t>* view)
    {
        if (pos >= start_ && pos + static_cast<int64_t>(count) <= start_ + static_cast<int64_t>(filled_)) {
            *view = std::span<const uint8_t>(window_.get() + (pos - start_), count);
            return true;
        }
        if (count > WindowSize) {
            large_.resize(count);
            if (!read_(pos, large_))
                return false;
            *view = large_;
            return true;
        }
        // The window is read over, never cleared first.
        if (!window_)
            window_.reset(new uint8_t[static_cast<size_t>(std::min<int64_t>(WindowSize, size_))]);
        filled_ = static_cast<size_t>(std::min<int64_t>(WindowSize, size_ - pos));
        start_ = pos;
        if (!read_(pos, std::span<uint8_t>(window_.get(), filled_))) {
            filled_ = 0;
            return false;
        }
        *view = std::span<const uint8_t>(window_.get(), count);
        return true;
    }

    int64_t Size() const { return size_; }

private:
    static constexpr size_t WindowSize = size_t{1} << 20;
    const TJournalSource& read_;
    int64_t size_;
    int64_t start_ = 0;
    std::unique_ptr<uint8_t[]> window_;
    size_t filled_ = 0;
    std::vector<uint8_t> large_;
};

// Whether every byte from `pos` to the end is 0 (an append whose size
// reached the disk before its bytes did).
bool ZerosToTheEnd(TPieces& pieces, int64_t pos, bool* readFailed)
{
    constexpr size_t Step = size_t{1} << 20;
    for (int64_t at = pos; at < pieces.Size(); at += static_cast<int64_t>(Step)) {
        std::span<const uint8_t> view;
        const size_t count = static_cast<size_t>(std::min<int64_t>(Step, pieces.Size() - at));
        if (!pieces.Get(at, count, &view)) {
            *readFailed = true;
            return false;
        }
        if (std::any_of(view.begin(), view.end(), [](uint8_t b) { return b != 0; }))
            return false;
    }
    return true;
}

enum class THidden { None, Found, Unknown };

// Looks behind a record cut short at `from` for a whole commit (version 1:
// entry) of a transaction numbered `next` or later: when there is one, the
// short record is damage inside the journal, not the end of an append.
THidden FindHiddenRecord(TPieces& pieces, int64_t from, uint32_t version, uint64_t next)
{
    const std::array<uint8_t, 4>& magic = version == 1 ? Version1Magic : CommitMagic;
    constexpr size_t Step = size_t{1} << 20;
    int64_t budget = HiddenSearchBudget;
    for (int64_t at = from + 1; at + static_cast<int64_t>(RecordHeadSize) <= pieces.Size();) {
        // Search a stretch for the magic; the stretch overlaps the next by
        // three bytes so that no magic is missed at a border.
        const size_t count = static_cast<size_t>(std::min<int64_t>(Step, pieces.Size() - at));
        std::span<const uint8_t> view;
        if (!pieces.Get(at, count, &view))
            return THidden::Unknown;
        std::vector<int64_t> candidates;
        for (auto hit = std::search(view.begin(), view.end(), magic.begin(), magic.end()); hit != view.end();
             hit = std::search(hit + 1, view.end(), magic.begin(), magic.end()))
            candidates.push_back(at + (hit - view.begin()));
        for (int64_t candidate : candidates) {
            std::span<const uint8_t> head;
            if (candidate + static_cast<int64_t>(RecordHeadSize) > pieces.Size() ||
                !pieces.Get(candidate, RecordHeadSize, &head))
                continue;
            const uint32_t size = LoadU32(head, 4);
            if (size < RecordHeadSize + 12 || size > HiddenRecordMaxSize || candidate + size > pieces.Size())
                continue;
            if ((budget -= size) < 0)
                return THidden::Unknown;
            std::span<const uint8_t> record;
            if (!pieces.Get(candidate, size, &record))
                return THidden::Unknown;
            if (!CrcHolds(record))
                continue;
            TReader in(Body(record));
            uint64_t sequence = 0;
            if (in.U64(&sequence) && sequence >= next)
                return THidden::Found;
        }
        if (at + static_cast<int64_t>(count) >= pieces.Size())
            break;
        at += static_cast<int64_t>(count) - 3;
        // Re-reading the window from a new start: drop the views taken.
    }
    return THidden::None;
}

}  // namespace

std::filesystem::path JournalPathFor(const std::filesystem::path& file)
{
    std::filesystem::path journal = file;
    journal += ".quarnel-journal";
    return journal;
}

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc)
{
    // Eight tables: eight bytes a step (the journal is read whole at every
    // open, and checked record by record).
    static const std::array<std::array<uint32_t, 256>, 8> tables = [] {
        std::array<std::array<uint32_t, 256>, 8> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        for (uint32_t n = 0; n < 256; ++n)
            for (size_t k = 1; k < 8; ++k)
                t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
        return t;
    }();
    crc = ~crc;
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        const uint32_t low = crc ^ (uint32_t{bytes[i]} | uint32_t{bytes[i + 1]} << 8 | uint32_t{bytes[i + 2]} << 16 |
                                    uint32_t{bytes[i + 3]} << 24);
        crc = tables[7][low & 0xFF] ^ tables[6][(low >> 8) & 0xFF] ^ tables[5][(low >> 16) & 0xFF] ^
              tables[4][low >> 24] ^ tables[3][bytes[i + 4]] ^ tables[2][bytes[i + 5]] ^ tables[1][bytes[i + 6]] ^
              tables[0][bytes[i + 7]];
    }
    for (; i < bytes.size(); ++i)
        crc = tables[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::vector<uint8_t> EncodeJournalHeader(int64_t fileSize, int64_t baseOffset, uint32_t version)
{
    TWriter out;
    out.Bytes(HeaderMagic);
    out.U32(version);
    out.U32(JournalHeaderSize);
    out.U64(static_cast<uint64_t>(fileSize));
    out.U64(static_cast<uint64_t>(baseOffset));
    out.U32(Crc32(out.Out()));
    return std::move(out.Out());
}

std::vector<uint8_t> EncodeTransaction(const TTransaction& transaction)
{
    TWriter out;
    for (const TJournalEntry& entry : transaction.Entries) {
        const size_t start = out.BeginRecord(UnitMagic);
        out.U64(transaction.Sequence);
        PutKey(out, entry.Key);
        out.U32(static_cast<uint32_t>(entry.RecordId));
        out.U32(entry.UnitOffset);
        out.U32(entry.UnitLength);
        PutPieces(out, entry.Pieces);
        out.EndRecord(start);
    }
    const size_t start = out.BeginRecord(CommitMagic);
    out.U64(transaction.Sequence);
    out.U64(static_cast<uint64_t>(transaction.TimeMs));
    out.U8(static_cast<uint8_t>(transaction.Kind));
    out.U64(static_cast<uint64_t>(transaction.BaseOffset));
    out.U32(static_cast<uint32_t>(transaction.Entries.size()));
    out.U32(static_cast<uint32_t>(transaction.Targets.size()));
    for (uint64_t target : transaction.Targets)
        out.U64(target);
    if (transaction.Kind == TChangeKind::Apply) {
        out.U32(static_cast<uint32_t>(transaction.Mods.size()));
        for (const std::string& name : transaction.Mods) {
            out.U8(static_cast<uint8_t>(name.size() & 0xFF));
            out.U8(static_cast<uint8_t>(name.size() >> 8));
            out.Bytes(std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
        }
    }
    out.EndRecord(start);
    return std::move(out.Out());
}

std::vector<uint8_t> EncodeVersion1Entry(const TTransaction& change)
{
    static const TJournalEntry none;
    const TJournalEntry& entry = change.Entries.empty() ? none : change.Entries.front();
    TWriter out;
    const size_t start = out.BeginRecord(Version1Magic);
    out.U64(change.Sequence);
    out.U64(static_cast<uint64_t>(change.TimeMs));
    out.U8(static_cast<uint8_t>(change.Kind));
    PutKey(out, entry.Key);
    out.U32(static_cast<uint32_t>(entry.RecordId));
    out.U64(change.Targets.empty() ? 0 : change.Targets.front());
    out.U64(static_cast<uint64_t>(change.BaseOffset));
    out.U32(entry.UnitOffset);
    out.U32(entry.UnitLength);
    PutPieces(out, entry.Pieces);
    out.EndRecord(start);
    return std::move(out.Out());
}

TJournalScan ScanJournal(const TJournalSource& read, int64_t size, int64_t fileSize, int64_t baseOffset)
{
    TJournalScan scan;
    scan.Size = size;
    TPieces pieces(read, size);
    auto unreadable = [&](std::string problem) {
        scan.State = TJournalState::Unreadable;
        scan.Problem = std::move(problem);
        scan.Transactions.clear();
        return scan;
    };

    std::span<const uint8_t> header;
    if (size < static_cast<int64_t>(JournalHeaderSize)) {
        // Nothing, or a header cut short by a crash while the journal was begun.
        if (size > 0 && !pieces.Get(0, static_cast<size_t>(size), &header))
            return unreadable("it cannot be read");
        if (!PrefixOf(header.first(std::min(header.size(), HeaderMagic.size())), HeaderMagic))
            return unreadable("it is not a journal of this program");
        scan.State = TJournalState::Empty;
        scan.SetAside = size;
        return scan;
    }
    if (!pieces.Get(0, JournalHeaderSize, &header))
        return unreadable("it cannot be read");
    TReader fields(header.subspan(HeaderMagic.size()));
    uint32_t version = 0, headerSize = 0, crc = 0;
    uint64_t sizeField = 0, baseField = 0;
    fields.U32(&version);
    fields.U32(&headerSize);
    fields.U64(&sizeField);
    fields.U64(&baseField);
    fields.U32(&crc);
    if (!StartsWith(header, HeaderMagic) || Crc32(header.first(JournalHeaderSize - 4)) != crc ||
        headerSize != JournalHeaderSize)
        return unreadable("it is not a journal of this program");
    if (version != 1 && version != JournalVersion)
        return unreadable("it was written by a later version of the program (journal version " +
                          std::to_string(version) + ")");
    scan.Version = version;
    scan.JournalFileSize = static_cast<int64_t>(sizeField);
    scan.JournalBaseOffset = static_cast<int64_t>(baseField);
    if (scan.JournalFileSize != fileSize || scan.JournalBaseOffset != baseOffset) {
        scan.State = TJournalState::OtherFile;
        scan.Problem = "it was made for a file of " + std::to_string(scan.JournalFileSize) +
                       " bytes with the executable at " + std::to_string(scan.JournalBaseOffset);
        return scan;
    }

    int64_t pos = static_cast<int64_t>(JournalHeaderSize);
    scan.GoodEnd = pos;
    uint64_t next = 1;  // the number of the next transaction
    std::vector<TJournalEntry> pending;
    int64_t pendingStart = pos;
    auto damaged = [&](std::string problem) {
        scan.State = TJournalState::Damaged;
        scan.DamagedAt = pos;
        scan.Problem = std::move(problem);
        return scan;
    };
    // The journal ends in an append cut short at `pos`, unless a later
    // transaction hides behind it.
    auto torn = [&](int64_t at) {
        switch (FindHiddenRecord(pieces, at, version, next)) {
        case THidden::Found: return damaged("a record is broken and a later change follows it");
        case THidden::Unknown: return damaged("a record is broken and what follows it cannot be told");
        case THidden::None: break;
        }
        scan.State = TJournalState::TornTail;
        scan.SetAside = size - scan.GoodEnd;
        scan.TornEntries = std::move(pending);
        return scan;
    };

    while (pos < size) {
        const int64_t left = size - pos;
        std::span<const uint8_t> head;
        if (!pieces.Get(pos, static_cast<size_t>(std::min<int64_t>(left, RecordHeadSize)), &head))
            return damaged("it cannot be read here");
        const bool known = version == 1 ? StartsWith(head, Version1Magic)
                                        : StartsWith(head, UnitMagic) || StartsWith(head, CommitMagic);
        if (left < static_cast<int64_t>(RecordHeadSize) || !known) {
            const std::span<const uint8_t> start = head.first(std::min(head.size(), UnitMagic.size()));
            const bool magicCut = left < 4 && (version == 1 ? PrefixOf(start, Version1Magic)
                                                            : PrefixOf(start, UnitMagic) || PrefixOf(start, CommitMagic));
            bool readFailed = false;
            if (magicCut || (left < static_cast<int64_t>(RecordHeadSize) && known) || ZerosToTheEnd(pieces, pos, &readFailed))
                return torn(pos);
            return damaged(readFailed ? "it cannot be read here" : "a record of an unknown kind");
        }
        const uint32_t declared = LoadU32(head, 4);
        if (declared < RecordHeadSize + 4 || declared > MaxJournalRecordSize)
            return damaged("a record of an impossible size");
        if (declared > left)
            return torn(pos);
        std::span<const uint8_t> record;
        if (!pieces.Get(pos, declared, &record))
            return damaged("it cannot be read here");
        if (!CrcHolds(record))
            return damaged("a record fails its checksum");

        if (version == 1) {
            TTransaction change;
            if (!ParseVersion1(record, &change) || change.Sequence != next)
                return damaged("a change is out of order or does not read");
            scan.Starts.push_back(pos);
            scan.Transactions.push_back(std::move(change));
            pos += declared;
            scan.GoodEnd = pos;
            ++next;
            continue;
        }
        if (StartsWith(record, UnitMagic)) {
            uint64_t transaction = 0;
            TJournalEntry entry;
            if (!ParseUnit(record, &transaction, &entry) || transaction != next)
                return damaged("a unit is out of order or does not read");
            if (pending.empty())
                pendingStart = pos;
            pending.push_back(std::move(entry));
            pos += declared;
            continue;
        }
        TTransaction committed;
        uint32_t units = 0;
        if (!ParseCommit(record, &committed, &units) || committed.Sequence != next || pending.empty() ||
            units != pending.size() || Reverses(committed.Kind) == committed.Targets.empty())
            return damaged("a commit does not match the units before it");
        committed.Entries = std::move(pending);
        pending.clear();
        scan.Starts.push_back(pendingStart);
        scan.Transactions.push_back(std::move(committed));
        pos += declared;
        scan.GoodEnd = pos;
        ++next;
    }
    if (!pending.empty()) {
        // Units without their commit: the append stopped before it.
        scan.State = TJournalState::TornTail;
        scan.SetAside = size - scan.GoodEnd;
        scan.TornEntries = std::move(pending);
        return scan;
    }
    scan.State = TJournalState::Clean;
    return scan;
}

TJournalScan ScanJournal(std::span<const uint8_t> bytes, int64_t fileSize, int64_t baseOffset)
{
    const TJournalSource read = [bytes](int64_t pos, std::span<uint8_t> out) {
        if (pos < 0 || static_cast<size_t>(pos) > bytes.size() || out.size() > bytes.size() - static_cast<size_t>(pos))
            return false;
        std::copy_n(bytes.begin() + pos, out.size(), out.begin());
        return true;
    };
    return ScanJournal(read, static_cast<int64_t>(bytes.size()), fileSize, baseOffset);
}

// ---- TJournal ----

TStatus TJournal::Open(const std::filesystem::path& file, int64_t fileSize, int64_t baseOffset, TJournal* journal)
{
    journal->file_ = file;
    journal->path_ = JournalPathFor(file);
    journal->fileSize_ = fileSize;
    journal->baseOffset_ = baseOffset;
    journal->scan_ = TJournalScan{};
    if (!PathIsTaken(journal->path_))
        return TStatus::Success();  // nothing recorded yet

    auto unreadable = [journal](std::string problem, TStatus status) {
        journal->scan_ = TJournalScan{};
        journal->scan_.State = TJournalState::Unreadable;  // nothing is appended to it
        journal->scan_.Problem = std::move(problem);
        return status;
    };
    TStatus status;
    TFile in = TFile::Open(journal->path_, TOpenMode::ReadOwnShared, &status);
    int64_t size = 0;
    if (in.IsOpen())
        status = in.Size(&size);
    if (!status)
        return unreadable(status.Reason(),
                          status.Within("the change journal " + journal->path_.string() + " cannot be read"));
    if (size > MaxJournalSize) {
        const std::string problem = "it is " + std::to_string(size) + " bytes, more than the " +
                                    std::to_string(MaxJournalSize >> 20) + " MiB this program ever writes";
        return unreadable(problem, TStatus::Failure(TReason::JournalUnusable,
                                                    "the change journal " + journal->path_.string() + " " + problem));
    }
    try {
        journal->scan_ = ScanJournal([&in](int64_t pos, std::span<uint8_t> out) { return in.ReadExactAt(pos, out).Ok(); },
                                     size, fileSize, baseOffset);
    } catch (const std::bad_alloc&) {
        return unreadable("it does not fit in memory",
                          TStatus::Failure(TReason::JournalUnusable,
                                           "the change journal " + journal->path_.string() + " does not fit in memory"));
    }
    in.Close();
    return TStatus::Success();
}

bool TJournal::Usable() const { return scan_.State == TJournalState::Empty || scan_.State == TJournalState::Clean; }

std::string TJournal::Unusable() const
{
    const std::string name = "the change journal " + path_.string();
    const std::string problem = scan_.Problem.empty() ? "" : ": " + scan_.Problem;
    switch (scan_.State) {
    case TJournalState::Empty:
    case TJournalState::Clean: return "";
    case TJournalState::TornTail: return name + " ends in a change that was not finished";
    case TJournalState::Damaged: return name + " is damaged at byte " + std::to_string(scan_.DamagedAt) + problem;
    case TJournalState::OtherFile: return name + " belongs to another file" + problem;
    case TJournalState::Unreadable: return name + " cannot be used" + problem;
    }
    return name + " cannot be used";
}

TStatus TJournal::Append(TTransaction& transaction)
{
    if (!Usable())
        return TStatus::Failure(TReason::JournalUnusable, Unusable());
    const std::string journalName = "the change journal " + path_.string();
    if (scan_.State == TJournalState::Clean && scan_.Version != JournalVersion)
        return TStatus::Failure(TReason::JournalUnusable, journalName + " has not been brought to the current version");

    TTransaction stamped = transaction;
    stamped.Sequence = scan_.Transactions.empty() ? 1 : scan_.Transactions.back().Sequence + 1;
    if (stamped.TimeMs == 0)
        stamped.TimeMs = NowMs();
    stamped.BaseOffset = baseOffset_;
    if (const std::string why = Malformed(stamped); !why.empty())
        return TStatus::Failure(why);
    const bool first = scan_.GoodEnd == 0;
    std::vector<uint8_t> bytes = first ? EncodeJournalHeader(fileSize_, baseOffset_) : std::vector<uint8_t>{};
    const int64_t start = first ? static_cast<int64_t>(bytes.size()) : scan_.GoodEnd;
    const std::vector<uint8_t> encoded = EncodeTransaction(stamped);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    if (scan_.GoodEnd + static_cast<int64_t>(bytes.size()) > MaxJournalSize)
        return TStatus::Failure(TReason::JournalUnusable, journalName + " is full (" +
                                                              std::to_string(MaxJournalSize >> 20) + " MiB)");

    TStatus status;
    TFile file = TFile::Open(path_, TOpenMode::CreateReadWriteExclusive, &status);
    if (!file.IsOpen())
        return status.Within(journalName + " cannot be opened for writing");
    int64_t size = 0;
    if (TStatus sized = file.Size(&size); !sized)
        return sized.Within(journalName + " cannot be written");
    // Only this program appends, and only under the edited file's lock; a
    // size other than the one read means someone else wrote to it.
    const bool asRead = scan_.SetAside >= 0 ? size == scan_.GoodEnd + scan_.SetAside : size >= scan_.GoodEnd;
    if (!asRead)
        return TStatus::Failure(TReason::JournalUnusable, journalName + " was changed by another program");
    if (size != scan_.GoodEnd) {
        // A header cut short by a crash: start again.
        if (TStatus cut = file.Truncate(scan_.GoodEnd); !cut)
            return cut.Within(journalName + " cannot be written");
        scan_.SetAside = 0;
    }

    status = file.WriteAt(scan_.GoodEnd, bytes);
    if (status)
        status = file.Sync();
    if (status && first)
        status = SyncDirectoryOf(path_);  // a new journal's name must last as well as its bytes
    if (!status) {
        // The transaction may be partly there: cut it off, so that it is
        // never taken for a change the file did not receive.
        if (!file.Truncate(scan_.GoodEnd) || !file.Sync()) {
            int64_t now = 0;
            scan_.SetAside = file.Size(&now) ? now - scan_.GoodEnd : -1;  // -1: not known, take any size
        }
        return status.Within(journalName + " cannot be written");
    }
    // The transaction is durable now; a failing close cannot take it back.
    file.Close();

    scan_.Transactions.push_back(stamped);
    scan_.Starts.push_back(start);
    scan_.GoodEnd += static_cast<int64_t>(bytes.size());
    scan_.Size = scan_.GoodEnd;
    scan_.State = TJournalState::Clean;
    scan_.Version = JournalVersion;
    transaction = std::move(stamped);
    return TStatus::Success();
}

TStatus TJournal::CutTo(int64_t size, const char* what)
{
    TStatus status;
    TFile file = TFile::Open(path_, TOpenMode::CreateReadWriteExclusive, &status);
    int64_t now = 0;
    if (status)
        status = file.Size(&now);
    if (status && now != scan_.Size)
        return TStatus::Failure(TReason::JournalUnusable, "the change journal " + path_.string() + " was changed by another program");
    if (status)
        status = file.Truncate(size);
    if (status)
        status = file.Sync();
    if (!status)
        return status.Within("the change journal " + path_.string() + " cannot be cut back (" + what + ")");
    file.Close();
    scan_.Size = size;
    return TStatus::Success();
}

TStatus TJournal::DropLast()
{
    if (scan_.Transactions.empty() || !Usable())
        return TStatus::Failure("the change journal " + path_.string() + " has no change to take back");
    if (TStatus cut = CutTo(scan_.Starts.back(), "taking back its last change"); !cut)
        return cut;
    scan_.GoodEnd = scan_.Starts.back();
    scan_.Transactions.pop_back();
    scan_.Starts.pop_back();
    scan_.SetAside = 0;
    scan_.State = TJournalState::Clean;
    return TStatus::Success();
}

TStatus TJournal::CutTornTail()
{
    if (scan_.State != TJournalState::TornTail)
        return TStatus::Success();
    if (TStatus cut = CutTo(scan_.GoodEnd, "cutting off an unfinished change"); !cut)
        return cut;
    scan_.SetAside = 0;
    scan_.TornEntries.clear();
    scan_.State = TJournalState::Clean;
    return TStatus::Success();
}

TStatus TJournal::Upgrade()
{
    if (scan_.Version == JournalVersion || scan_.State != TJournalState::Clean)
        return TStatus::Success();
    const std::string journalName = "the change journal " + path_.string();
    std::vector<uint8_t> bytes = EncodeJournalHeader(fileSize_, baseOffset_);
    for (const TTransaction& transaction : scan_.Transactions) {
        const std::vector<uint8_t> encoded = EncodeTransaction(transaction);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }
    std::filesystem::path fresh = path_;
    fresh += ".new";
    if (TStatus removed = RemoveFile(fresh); !removed)
        return removed.Within(journalName + " cannot be brought to the current version");
    TStatus status;
    TFile file = TFile::Open(fresh, TOpenMode::CreateNew, &status);
    if (status)
        status = file.WriteAt(0, bytes);
    if (status)
        status = file.Sync();
    if (status)
        status = file.Close();
    if (status)
        status = RenameOver(fresh, path_);
    if (status)
        status = SyncDirectoryOf(path_);
    if (!status) {
        file.Close();
        static_cast<void>(RemoveFile(fresh));
        return status.Within(journalName + " cannot be brought to the current version");
    }
    return Open(file_, fileSize_, baseOffset_, this);
}

TStatus TJournal::Refresh()
{
    if (!Usable())
        return TStatus::Success();  // nobody appends to it; Append says why
    TFileIdentity identity;
    int64_t size = 0;
    const bool sized = !PathIsTaken(path_) || IdentityOfPath(path_, &identity, &size).Ok();
    if (sized && size == scan_.Size)
        return TStatus::Success();
    return Open(std::filesystem::path(file_), fileSize_, baseOffset_, this);
}

void TJournal::SetUnusable(TJournalState state, std::string problem)
{
    scan_.State = state;
    if (state == TJournalState::Damaged)
        scan_.DamagedAt = scan_.GoodEnd;
    scan_.Problem = std::move(problem);
}

void TJournal::ForgetLast()
{
    if (scan_.Transactions.empty())
        return;
    scan_.Transactions.pop_back();
    scan_.Starts.pop_back();
}

void TJournal::ForgetTornTail()
{
    if (scan_.State != TJournalState::TornTail)
        return;
    scan_.TornEntries.clear();
    scan_.State = TJournalState::Clean;
}

// ---- reading the transactions ----

TRecovery ClassifyRecovery(const TTransaction& transaction, const TFileReader& read)
{
    const std::vector<TExeRun> before = OldestBytes(transaction.Entries);
    const std::vector<TExeRun> after = NewestBytes(transaction.Entries);
    bool allNew = true, allOld = true;
    std::vector<uint8_t> onDisk;
    for (size_t r = 0; r < after.size(); ++r) {
        onDisk.assign(after[r].Bytes.size(), 0);
        if (!read(transaction.BaseOffset + after[r].ExeOffset, onDisk))
            return TRecovery::Foreign;
        for (size_t i = 0; i < onDisk.size(); ++i) {
            const bool isNew = onDisk[i] == after[r].Bytes[i], isOld = onDisk[i] == before[r].Bytes[i];
            if (!isNew && !isOld)
                return TRecovery::Foreign;
            allNew = allNew && isNew;
            allOld = allOld && isOld;
        }
    }
    if (allNew)
        return TRecovery::Applied;
    return allOld ? TRecovery::NotApplied : TRecovery::Partial;
}

TUndoModel BuildUndoModel(std::span<const TTransaction> transactions)
{
    TUndoModel model;
    auto take = [](std::vector<uint64_t>& from, uint64_t sequence) {
        auto at = std::find(from.rbegin(), from.rend(), sequence);
        if (at == from.rend())
            return false;
        from.erase(std::next(at).base());
        return true;
    };
    for (const TTransaction& transaction : transactions) {
        switch (transaction.Kind) {
        case TChangeKind::Conversion: break;
        case TChangeKind::Undo:
            for (uint64_t target : transaction.Targets)
                if (take(model.Done, target))
                    model.Undone.push_back(target);
            break;
        case TChangeKind::Redo:
            for (uint64_t target : transaction.Targets)
                if (take(model.Undone, target))
                    model.Done.push_back(target);
            break;
        default:
            model.Done.push_back(transaction.Sequence);
            model.Undone.clear();
            break;
        }
    }
    return model;
}

const TTransaction* FindTransaction(std::span<const TTransaction> transactions, uint64_t sequence)
{
    // Sequence numbers rise through the journal.
    auto at = std::lower_bound(transactions.begin(), transactions.end(), sequence,
                               [](const TTransaction& t, uint64_t s) { return t.Sequence < s; });
    return at != transactions.end() && at->Sequence == sequence ? &*at : nullptr;
}

std::vector<TExeRun> OldestBytes(std::span<const TJournalEntry> entries)
{
    // Newest first, so that an older entry's bytes overwrite a newer one's.
    TByteRuns runs;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        for (auto piece = entry->Pieces.rbegin(); piece != entry->Pieces.rend(); ++piece)
            runs.Put(piece->ExeOffset, piece->Old);
    return RunsOf(runs);
}

std::vector<TExeRun> NewestBytes(std::span<const TJournalEntry> entries)
{
    TByteRuns runs;
    for (const TJournalEntry& entry : entries)
        for (const TJournalPiece& piece : entry.Pieces)
            runs.Put(piece.ExeOffset, piece.New);
    return RunsOf(runs);
}

std::vector<TExeRun> OldestBytes(std::span<const TTransaction> transactions)
{
    TByteRuns runs;
    for (auto t = transactions.rbegin(); t != transactions.rend(); ++t)
        for (auto entry = t->Entries.rbegin(); entry != t->Entries.rend(); ++entry)
            for (auto piece = entry->Pieces.rbegin(); piece != entry->Pieces.rend(); ++piece)
                runs.Put(piece->ExeOffset, piece->Old);
    return RunsOf(runs);
}

std::vector<TExeRun> NewestBytes(std::span<const TTransaction> transactions)
{
    TByteRuns runs;
    for (const TTransaction& t : transactions)
        for (const TJournalEntry& entry : t.Entries)
            for (const TJournalPiece& piece : entry.Pieces)
                runs.Put(piece.ExeOffset, piece.New);
    return RunsOf(runs);
}

bool Overlap(const TTransaction& a, const TTransaction& b)
{
    const std::vector<TExeRun> ra = NewestBytes(a.Entries), rb = NewestBytes(b.Entries);
    // Both lists are in position order and their runs are disjoint.
    size_t i = 0, j = 0;
    while (i < ra.size() && j < rb.size()) {
        const uint64_t aEnd = ra[i].ExeOffset + ra[i].Bytes.size(), bEnd = rb[j].ExeOffset + rb[j].Bytes.size();
        if (ra[i].ExeOffset < bEnd && rb[j].ExeOffset < aEnd)
            return true;
        if (aEnd <= bEnd)
            ++i;
        else
            ++j;
    }
    return false;
}
