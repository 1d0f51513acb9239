// SPDX-License-Identifier: GPL-3.0-or-later
// The change journal: its bytes, reading it back, appending durably, and
// the pure questions asked of its entries (did the last change land, what
// would undo or redo touch, what did the file hold before).

#include "data/Journal.h"

#include "data/ByteRuns.h"
#include "data/FileIO.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <system_error>

namespace {

constexpr std::array<uint8_t, 8> HeaderMagic = {'Q', 'U', 'A', 'R', 'N', 'E', 'L', 'J'};
constexpr std::array<uint8_t, 4> EntryMagic = {'Q', 'J', 'E', 'N'};
// An entry without key and pieces: magic, size, sequence, time, kind, key
// length, record id, target, executable position, unit offset and length,
// piece count, CRC.
constexpr size_t EntryFixedSize = 4 + 4 + 8 + 8 + 1 + 1 + 4 + 8 + 8 + 4 + 4 + 4 + 4;
constexpr size_t PieceFixedSize = 4 + 4;
// A larger size field is taken for damage: the largest real change, an
// import of every table, is a few megabytes.
constexpr uint32_t MaxEntrySize = 64u << 20;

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

bool StartsWith(std::span<const uint8_t> bytes, std::span<const uint8_t> magic)
{
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

bool IsKind(uint8_t value) { return value >= 1 && value <= 7; }

// The entry at the start of `bytes` (which run to the end of the journal),
// or nothing when it is incomplete, fails its CRC or does not parse.
std::optional<TJournalEntry> ParseEntry(std::span<const uint8_t> bytes, size_t* size)
{
    TReader head(bytes);
    uint32_t magic = 0, declared = 0;
    if (!StartsWith(bytes, EntryMagic) || !head.U32(&magic) || !head.U32(&declared))
        return std::nullopt;
    if (declared < EntryFixedSize || declared > MaxEntrySize || declared > bytes.size())
        return std::nullopt;
    const std::span<const uint8_t> whole = bytes.first(declared);
    TReader crcAt(whole.last(4));
    uint32_t stored = 0;
    crcAt.U32(&stored);
    if (Crc32(whole.first(declared - 4)) != stored)
        return std::nullopt;

    TReader in(whole.first(declared - 4).subspan(8));
    TJournalEntry entry;
    uint8_t kind = 0, keyLength = 0;
    uint32_t recordId = 0, pieces = 0;
    std::vector<uint8_t> key;
    if (!in.U64(&entry.Sequence) || !in.I64(&entry.TimeMs) || !in.U8(&kind) || !IsKind(kind) ||
        !in.U8(&keyLength) || !in.Bytes(keyLength, &key) || !in.U32(&recordId) || !in.U64(&entry.Target) ||
        !in.I64(&entry.BaseOffset) || !in.U32(&entry.UnitOffset) || !in.U32(&entry.UnitLength) ||
        !in.U32(&pieces))
        return std::nullopt;
    entry.Kind = static_cast<TChangeKind>(kind);
    entry.Key.assign(key.begin(), key.end());
    entry.RecordId = static_cast<int32_t>(recordId);
    for (uint32_t p = 0; p < pieces; ++p) {
        TJournalPiece piece;
        uint32_t length = 0;
        if (!in.U32(&piece.ExeOffset) || !in.U32(&length) || in.Left() / 2 < length || !in.Bytes(length, &piece.Old) ||
            !in.Bytes(length, &piece.New))
            return std::nullopt;
        entry.Pieces.push_back(std::move(piece));
    }
    if (in.Left() != 0)
        return std::nullopt;
    *size = declared;
    return entry;
}

// Why an entry cannot be appended, or "" when it can.
std::string Malformed(const TJournalEntry& entry)
{
    if (entry.Key.size() > 255)
        return "the change's key is longer than 255 characters";
    if (std::any_of(entry.Key.begin(), entry.Key.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return "the change's key is not ASCII";
    if (!IsKind(static_cast<uint8_t>(entry.Kind)))
        return "the change has no known kind";
    if (entry.Pieces.empty())
        return "the change changes no bytes";
    size_t size = EntryFixedSize + entry.Key.size();
    for (const TJournalPiece& piece : entry.Pieces) {
        if (piece.Old.size() != piece.New.size())
            return "a piece of the change has old and new bytes of different lengths";
        size += PieceFixedSize + 2 * piece.New.size();
        if (size > MaxEntrySize)
            return "the change is too large for the journal";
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

}  // namespace

std::filesystem::path JournalPathFor(const std::filesystem::path& file)
{
    std::filesystem::path journal = file;
    journal += ".quarnel-journal";
    return journal;
}

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (uint8_t b : bytes)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::vector<uint8_t> EncodeJournalHeader(int64_t fileSize, int64_t baseOffset)
{
    TWriter out;
    out.Bytes(HeaderMagic);
    out.U32(JournalVersion);
    out.U32(JournalHeaderSize);
    out.U64(static_cast<uint64_t>(fileSize));
    out.U64(static_cast<uint64_t>(baseOffset));
    out.U32(Crc32(out.Out()));
    return std::move(out.Out());
}

std::vector<uint8_t> EncodeJournalEntry(const TJournalEntry& entry)
{
    TWriter out;
    out.Bytes(EntryMagic);
    out.U32(0);  // the size, filled in below
    out.U64(entry.Sequence);
    out.U64(static_cast<uint64_t>(entry.TimeMs));
    out.U8(static_cast<uint8_t>(entry.Kind));
    out.U8(static_cast<uint8_t>(entry.Key.size()));
    out.Bytes(std::span(reinterpret_cast<const uint8_t*>(entry.Key.data()), entry.Key.size()));
    out.U32(static_cast<uint32_t>(entry.RecordId));
    out.U64(entry.Target);
    out.U64(static_cast<uint64_t>(entry.BaseOffset));
    out.U32(entry.UnitOffset);
    out.U32(entry.UnitLength);
    out.U32(static_cast<uint32_t>(entry.Pieces.size()));
    for (const TJournalPiece& piece : entry.Pieces) {
        out.U32(piece.ExeOffset);
        out.U32(static_cast<uint32_t>(piece.New.size()));
        out.Bytes(piece.Old);
        out.Bytes(piece.New);
    }
    std::vector<uint8_t>& bytes = out.Out();
    const uint32_t size = static_cast<uint32_t>(bytes.size() + 4);
    for (int i = 0; i < 4; ++i)
        bytes[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
    out.U32(Crc32(bytes));
    return std::move(bytes);
}

TJournalScan ScanJournal(std::span<const uint8_t> bytes, int64_t fileSize, int64_t baseOffset)
{
    TJournalScan scan;
    if (bytes.size() < JournalHeaderSize) {
        // Nothing, or a header cut short by a crash while the journal was begun.
        const size_t compared = std::min(bytes.size(), HeaderMagic.size());
        if (!std::equal(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(compared), HeaderMagic.begin())) {
            scan.State = TJournalState::Unreadable;
            return scan;
        }
        scan.State = TJournalState::Empty;
        scan.SetAside = static_cast<int64_t>(bytes.size());
        return scan;
    }

    TReader header(bytes.subspan(HeaderMagic.size()));
    uint32_t version = 0, headerSize = 0, crc = 0;
    uint64_t size = 0, base = 0;
    header.U32(&version);
    header.U32(&headerSize);
    header.U64(&size);
    header.U64(&base);
    header.U32(&crc);
    if (!StartsWith(bytes, HeaderMagic) || Crc32(bytes.first(JournalHeaderSize - 4)) != crc ||
        version != JournalVersion || headerSize != JournalHeaderSize) {
        scan.State = TJournalState::Unreadable;
        return scan;
    }
    scan.JournalFileSize = static_cast<int64_t>(size);
    scan.JournalBaseOffset = static_cast<int64_t>(base);
    if (scan.JournalFileSize != fileSize || scan.JournalBaseOffset != baseOffset) {
        scan.State = TJournalState::OtherFile;
        return scan;
    }

    scan.State = TJournalState::Clean;
    size_t pos = JournalHeaderSize;
    scan.GoodEnd = static_cast<int64_t>(pos);
    while (pos < bytes.size()) {
        size_t entrySize = 0;
        if (auto entry = ParseEntry(bytes.subspan(pos), &entrySize)) {
            // Entries are numbered 1, 2, ... with no gap; anything else is
            // not a journal this program appended to.
            if (entry->Sequence != scan.Entries.size() + 1) {
                scan.State = TJournalState::Damaged;
                scan.DamagedAt = static_cast<int64_t>(pos);
                break;
            }
            scan.Entries.push_back(std::move(*entry));
            pos += entrySize;
            scan.GoodEnd = static_cast<int64_t>(pos);
            continue;
        }
        // A bad entry is the torn end of an append unless a good entry
        // follows it somewhere: then it is damage inside the journal.
        bool goodEntryFollows = false;
        for (size_t next = pos + 1; next + EntryFixedSize <= bytes.size() && !goodEntryFollows; ++next) {
            size_t ignored = 0;
            goodEntryFollows = StartsWith(bytes.subspan(next), EntryMagic) && ParseEntry(bytes.subspan(next), &ignored);
        }
        if (goodEntryFollows) {
            scan.State = TJournalState::Damaged;
            scan.DamagedAt = static_cast<int64_t>(pos);
        } else {
            scan.State = TJournalState::TornTail;
            scan.SetAside = static_cast<int64_t>(bytes.size() - pos);
        }
        break;
    }
    return scan;
}

// ---- TJournal ----

TStatus TJournal::Open(const std::filesystem::path& file, int64_t fileSize, int64_t baseOffset, TJournal* journal)
{
    journal->file_ = file;
    journal->path_ = JournalPathFor(file);
    journal->fileSize_ = fileSize;
    journal->baseOffset_ = baseOffset;
    journal->scan_ = TJournalScan{};

    std::error_code error;
    if (!std::filesystem::exists(journal->path_, error) && !error)
        return TStatus::Success();  // nothing recorded yet

    TStatus status;
    TFile in = TFile::Open(journal->path_, TOpenMode::ReadShared, &status);
    int64_t size = 0;
    if (in.IsOpen())
        status = in.Size(&size);
    std::vector<uint8_t> bytes;
    if (status) {
        bytes.resize(static_cast<size_t>(size));
        status = in.ReadExactAt(0, bytes);
    }
    if (!status) {
        journal->scan_.State = TJournalState::Unreadable;  // nothing is appended to it
        return status.Within("the change journal " + journal->path_.string() + " cannot be read");
    }
    in.Close();
    journal->scan_ = ScanJournal(bytes, fileSize, baseOffset);
    return TStatus::Success();
}

bool TJournal::Usable() const
{
    return scan_.State == TJournalState::Empty || scan_.State == TJournalState::Clean ||
           scan_.State == TJournalState::TornTail;
}

TStatus TJournal::Append(TJournalEntry& entry)
{
    const std::string journalName = "the change journal " + path_.string();
    switch (scan_.State) {
    case TJournalState::OtherFile:
        return TStatus::Failure(TReason::JournalUnusable, journalName + " belongs to another file (" + std::to_string(scan_.JournalFileSize) +
                                " bytes, executable at " + std::to_string(scan_.JournalBaseOffset) + ")");
    case TJournalState::Damaged:
        return TStatus::Failure(TReason::JournalUnusable, journalName + " is damaged at byte " + std::to_string(scan_.DamagedAt));
    case TJournalState::Unreadable:
        return TStatus::Failure(TReason::JournalUnusable, journalName + " is not a journal this program can read");
    default: break;
    }
    if (const std::string why = Malformed(entry); !why.empty())
        return TStatus::Failure(why);

    TJournalEntry stamped = entry;
    stamped.Sequence = scan_.Entries.empty() ? 1 : scan_.Entries.back().Sequence + 1;
    if (stamped.TimeMs == 0)
        stamped.TimeMs = NowMs();
    stamped.BaseOffset = baseOffset_;
    const bool first = scan_.GoodEnd == 0;
    std::vector<uint8_t> bytes = first ? EncodeJournalHeader(fileSize_, baseOffset_) : std::vector<uint8_t>{};
    const std::vector<uint8_t> encoded = EncodeJournalEntry(stamped);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());

    TStatus status;
    TFile file = TFile::Open(path_, TOpenMode::CreateReadWriteExclusive, &status);
    if (!file.IsOpen())
        return status.Within(journalName + " cannot be opened for writing");
    int64_t size = 0;
    if (TStatus sized = file.Size(&size); !sized)
        return sized.Within(journalName + " cannot be written");
    // Only this program appends, and only under the lock; a size other than
    // the one read means someone else wrote to it.
    const bool asRead = scan_.SetAside >= 0 ? size == scan_.GoodEnd + scan_.SetAside : size >= scan_.GoodEnd;
    if (!asRead)
        return TStatus::Failure(TReason::JournalUnusable, journalName + " was changed by another program");
    if (size != scan_.GoodEnd) {
        // Cut off the torn tail first, so that it never ends up between entries.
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
        // The entry may be partly there: cut it off, so that it is never
        // taken for a change the file did not receive.
        if (!file.Truncate(scan_.GoodEnd) || !file.Sync()) {
            int64_t now = 0;
            scan_.SetAside = file.Size(&now) ? now - scan_.GoodEnd : -1;  // -1: not known, take any size
        }
        return status.Within(journalName + " cannot be written");
    }
    // The entry is durable now; a failing close cannot take it back.
    file.Close();

    scan_.Entries.push_back(stamped);
    scan_.GoodEnd += static_cast<int64_t>(bytes.size());
    scan_.State = TJournalState::Clean;
    entry = std::move(stamped);
    return TStatus::Success();
}

TStatus TJournal::Refresh()
{
    if (!Usable())
        return TStatus::Success();  // nobody appends to it; Append says why
    std::error_code error;
    const bool exists = std::filesystem::exists(path_, error);
    const int64_t size = exists ? static_cast<int64_t>(std::filesystem::file_size(path_, error)) : 0;
    if (!error && size == scan_.GoodEnd + std::max<int64_t>(scan_.SetAside, 0))
        return TStatus::Success();
    return Open(std::filesystem::path(file_), fileSize_, baseOffset_, this);
}

TStatus TJournal::DropLast()
{
    if (scan_.Entries.empty() || !Usable())
        return TStatus::Failure("the change journal " + path_.string() + " has no change to take back");
    const int64_t lastSize = static_cast<int64_t>(EncodeJournalEntry(scan_.Entries.back()).size());
    TStatus status;
    TFile file = TFile::Open(path_, TOpenMode::CreateReadWriteExclusive, &status);
    int64_t size = 0;
    if (status)
        status = file.Size(&size);
    if (status && scan_.SetAside >= 0 && size != scan_.GoodEnd + scan_.SetAside)
        return TStatus::Failure(TReason::JournalUnusable, "the change journal " + path_.string() + " was changed by another program");
    if (status)
        status = file.Truncate(scan_.GoodEnd - lastSize);
    if (status)
        status = file.Sync();
    if (!status)
        return status.Within("the change journal " + path_.string() + " cannot be cut back");
    file.Close();
    scan_.Entries.pop_back();
    scan_.GoodEnd -= lastSize;
    scan_.SetAside = 0;
    scan_.State = TJournalState::Clean;
    return TStatus::Success();
}

// ---- reading the entries ----

TRecovery ClassifyRecovery(const TJournalEntry& entry, const TFileReader& read)
{
    bool allNew = true, allOld = true;
    std::vector<uint8_t> onDisk;
    for (const TJournalPiece& piece : entry.Pieces) {
        onDisk.assign(piece.New.size(), 0);
        if (!read(entry.BaseOffset + piece.ExeOffset, onDisk))
            return TRecovery::Unknown;
        allNew = allNew && onDisk == piece.New;
        allOld = allOld && onDisk == piece.Old;
    }
    if (allNew)
        return TRecovery::Applied;
    return allOld ? TRecovery::NotApplied : TRecovery::Unknown;
}

TUndoModel BuildUndoModel(std::span<const TJournalEntry> entries)
{
    TUndoModel model;
    auto take = [](std::vector<uint64_t>& from, uint64_t sequence) {
        auto at = std::find(from.rbegin(), from.rend(), sequence);
        if (at == from.rend())
            return false;
        from.erase(std::next(at).base());
        return true;
    };
    for (const TJournalEntry& entry : entries) {
        switch (entry.Kind) {
        case TChangeKind::Conversion: break;
        case TChangeKind::Undo:
            if (take(model.Done, entry.Target))
                model.Undone.push_back(entry.Target);
            break;
        case TChangeKind::Redo:
            if (take(model.Undone, entry.Target))
                model.Done.push_back(entry.Target);
            break;
        default:
            model.Done.push_back(entry.Sequence);
            model.Undone.clear();
            break;
        }
    }
    return model;
}

const TJournalEntry* FindEntry(std::span<const TJournalEntry> entries, uint64_t sequence)
{
    // Sequence numbers rise through the journal.
    auto at = std::lower_bound(entries.begin(), entries.end(), sequence,
                               [](const TJournalEntry& entry, uint64_t s) { return entry.Sequence < s; });
    return at != entries.end() && at->Sequence == sequence ? &*at : nullptr;
}

namespace {
TJournalEntry Follower(const TJournalEntry& change, TChangeKind kind)
{
    TJournalEntry follower;
    follower.Kind = kind;
    follower.Key = change.Key;
    follower.RecordId = change.RecordId;
    follower.Target = change.Sequence;
    follower.BaseOffset = change.BaseOffset;
    follower.UnitOffset = change.UnitOffset;
    follower.UnitLength = change.UnitLength;
    follower.Pieces = change.Pieces;
    return follower;
}
}  // namespace

TJournalEntry MakeUndoEntry(const TJournalEntry& change)
{
    TJournalEntry undo = Follower(change, TChangeKind::Undo);
    for (TJournalPiece& piece : undo.Pieces)
        std::swap(piece.Old, piece.New);
    return undo;
}

TJournalEntry MakeRedoEntry(const TJournalEntry& change) { return Follower(change, TChangeKind::Redo); }

std::vector<TExeRun> OldestBytes(std::span<const TJournalEntry> entries)
{
    // Newest first, so that an older entry's bytes overwrite a newer one's.
    TByteRuns runs;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        for (const TJournalPiece& piece : entry->Pieces)
            runs.Put(piece.ExeOffset, piece.Old);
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
