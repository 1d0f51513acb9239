// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The records of the change journal, byte by byte: the magics and fixed
// sizes, a writer and a reader of little-endian numbers, and the parsers of
// one record whose CRC has been checked. Shared by the encoder
// (JournalFormat.cpp) and the reader of a whole journal (JournalScan.cpp);
// nothing outside the journal's code includes it.

#include "data/ByteRuns.h"
#include "data/Journal.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace journalformat {

constexpr std::array<uint8_t, 8> HeaderMagic = {'Q', 'U', 'A', 'R', 'N', 'E', 'L', 'J'};
constexpr std::array<uint8_t, 4> UnitMagic = {'Q', 'J', 'U', 'N'};
constexpr std::array<uint8_t, 4> CommitMagic = {'Q', 'J', 'C', 'M'};
constexpr std::array<uint8_t, 4> CheckpointMagic = {'Q', 'J', 'C', 'K'};
constexpr std::array<uint8_t, 4> Version1Magic = {'Q', 'J', 'E', 'N'};

// A unit record without key and pieces: magic, size, transaction, key
// length, record id, unit offset (i64) and length, piece count, CRC.
constexpr size_t UnitFixedSize = 4 + 4 + 8 + 1 + 4 + 8 + 4 + 4 + 4;
// A commit without targets: magic, size, transaction, time, kind, executable
// position, unit count, target count, CRC.
constexpr size_t CommitFixedSize = 4 + 4 + 8 + 8 + 1 + 8 + 4 + 4 + 4;
// What a version 3 commit adds before its CRC: the latest checkpoint's
// position and a copy of the record's size.
constexpr size_t CommitTrailerSize = 8 + 4;
// A checkpoint without lists: magic, size, transaction, four counts, CRC.
constexpr size_t CheckpointFixedSize = 4 + 4 + 8 + 4 + 4 + 4 + 4 + 4;
constexpr size_t PieceFixedSize = 8 + 4;  // its offset (i64) and length
constexpr size_t RecordHeadSize = 8;      // magic and size
// No file is this large: an offset beyond it either way is damage, and sums
// of offsets and lengths within it never overflow.
constexpr int64_t MaxFileOffset = int64_t{1} << 60;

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
    // Seven bits a byte, lowest first, the top bit set on all but the last
    // (LEB128), in as few bytes as the value needs.
    void Varint(uint64_t value)
    {
        for (; value >= 0x80; value >>= 7)
            bytes_.push_back(static_cast<uint8_t>(value | 0x80));
        bytes_.push_back(static_cast<uint8_t>(value));
    }
    // A signed value as a varint: 0, -1, 1, -2, ... as 0, 1, 2, 3, ...
    void SignedVarint(int64_t value)
    {
        Varint((static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
    }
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
    // A varint as Varint writes it; a longer form of the same value (or one
    // beyond 64 bits) does not read.
    bool Varint(uint64_t* value)
    {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (Left() < 1)
                return false;
            const uint8_t byte = bytes_[at_++];
            if (shift == 63 && byte > 1)
                return false;
            v |= uint64_t{byte & 0x7Fu} << shift;
            if (!(byte & 0x80)) {
                *value = v;
                return byte != 0 || shift == 0;
            }
        }
        return false;
    }
    bool SignedVarint(int64_t* value)
    {
        uint64_t v = 0;
        if (!Varint(&v))
            return false;
        *value = static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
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

inline uint32_t LoadU32(std::span<const uint8_t> bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t{bytes[at + static_cast<size_t>(i)]} << (8 * i);
    return v;
}

inline bool IsKind(uint8_t value) { return value >= 1 && value <= 8; }
inline bool Reverses(TChangeKind kind) { return kind == TChangeKind::Undo || kind == TChangeKind::Redo; }

// The body of a record: after magic and size, before the CRC.
inline std::span<const uint8_t> Body(std::span<const uint8_t> record) { return record.subspan(8, record.size() - 12); }
bool CrcHolds(std::span<const uint8_t> record);

// The fields of a journal's header (JournalHeaderSize bytes): false when
// its magic, its CRC or its header size is not this program's.
struct THeaderFields {
    uint32_t Version = 0;
    int64_t FileSize = 0, BaseOffset = 0;
};
bool ParseHeader(std::span<const uint8_t> header, THeaderFields* fields);

// The runs, in offset order, as the journal's callers take them.
std::vector<TExeRun> ExeRunsOf(const TByteRuns& runs);

// A unit of a journal of `version` (offsets as i64 from version 3, u32 before).
bool ParseUnit(std::span<const uint8_t> record, uint32_t version, uint64_t* transaction, TJournalEntry* entry);
// A commit of a journal of `version`; *checkpointAt receives the latest
// checkpoint it names (-1 for none, and always for earlier versions).
bool ParseCommit(std::span<const uint8_t> record, uint32_t version, TTransaction* transaction, uint32_t* units,
                 int64_t* checkpointAt);
// A checkpoint: its fields, and that its runs are in order and apart.
bool ParseCheckpoint(std::span<const uint8_t> record, TJournalCheckpoint* checkpoint);
// A version 1 record: one change, read as a transaction of one unit.
bool ParseVersion1(std::span<const uint8_t> record, TTransaction* transaction);

// What a unit record read only in part (cut short, or failing its CRC)
// still tells: the old bytes of its pieces, as far as they are there.
// `bytes` starts at the record. False when it is not a unit of transaction
// `transaction`.
bool ParsePartialUnit(std::span<const uint8_t> bytes, uint32_t version, uint64_t transaction,
                      std::vector<TExeRun>* old);

// Whether every piece (every run) lies inside the file of `fileSize` bytes
// holding the executable at `baseOffset`.
bool InFile(const TJournalEntry& entry, int64_t fileSize, int64_t baseOffset);
bool InFile(std::span<const TExeRun> runs, int64_t fileSize, int64_t baseOffset);

// A commit record whose CRC is cut short (`bytes` from the record to the
// journal's end): its fields, when all of them are there and it counts
// `units` units. Its Entries get as many empty units.
bool ParseTornCommit(std::span<const uint8_t> bytes, uint32_t version, size_t units, TTransaction* transaction);

// The state after each transaction, built up one transaction at a time from
// a checkpoint's (or from nothing): what a checkpoint of it would hold.
class TCheckpointBuilder {
public:
    explicit TCheckpointBuilder(const TJournalCheckpoint& base = {});
    void Add(const TTransaction& transaction, TJournalSpan span);
    uint64_t Sequence() const { return sequence_; }
    const TUndoModel& Model() const { return model_; }
    TJournalCheckpoint Checkpoint() const;
    // Whether `checkpoint` holds exactly this state.
    bool Matches(const TJournalCheckpoint& checkpoint) const;

private:
    uint64_t sequence_ = 0;
    TUndoModel model_;
    std::vector<TJournalSpan> index_;
    TByteRuns oldest_, newest_;
};

// Why a transaction cannot be appended to the journal of a file of
// `fileSize` bytes (its BaseOffset given), or "" when it can.
std::string Malformed(const TTransaction& transaction, int64_t fileSize);

}  // namespace journalformat
