// SPDX-License-Identifier: GPL-3.0-or-later
// The journal's records encoded and parsed: the header, a transaction's
// units and commit, the version 1 record, and the CRC they all end with.

#include "data/JournalFormat.h"

namespace journalformat {

namespace {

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

size_t EntrySize(const TJournalEntry& entry)
{
    size_t size = UnitFixedSize + entry.Key.size();
    for (const TJournalPiece& piece : entry.Pieces)
        size += PieceFixedSize + 2 * piece.New.size();
    return size;
}

}  // namespace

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

namespace {

// The fields of a commit after its magic and size, up to its CRC.
bool ReadCommitFields(TReader& in, TTransaction* transaction, uint32_t* units)
{
    uint8_t kind = 0;
    uint32_t targets = 0;
    if (!in.U64(&transaction->Sequence) || !in.I64(&transaction->TimeMs) || !in.U8(&kind) || !IsKind(kind) ||
        !in.I64(&transaction->BaseOffset) || !in.U32(units) || !in.U32(&targets) || in.Left() / 8 < targets)
        return false;
    transaction->Kind = static_cast<TChangeKind>(kind);
    transaction->Targets.clear();
    for (uint32_t t = 0; t < targets; ++t) {
        uint64_t target = 0;
        in.U64(&target);
        transaction->Targets.push_back(target);
    }
    transaction->Mods.clear();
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
    return true;
}

}  // namespace

bool ParseCommit(std::span<const uint8_t> record, TTransaction* transaction, uint32_t* units)
{
    TReader in(Body(record));
    return ReadCommitFields(in, transaction, units) && in.Left() == 0;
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

bool ParsePartialUnit(std::span<const uint8_t> bytes, uint64_t transaction, std::vector<TExeRun>* old)
{
    if (!StartsWith(bytes, UnitMagic) || bytes.size() < RecordHeadSize)
        return false;
    TReader in(bytes.subspan(RecordHeadSize));
    uint64_t number = 0;
    std::string key;
    uint32_t recordId = 0, unitOffset = 0, unitLength = 0, count = 0;
    if (!in.U64(&number) || number != transaction)
        return false;
    if (!ReadKey(in, &key) || !in.U32(&recordId) || !in.U32(&unitOffset) || !in.U32(&unitLength) || !in.U32(&count))
        return true;
    for (uint32_t p = 0; p < count; ++p) {
        TExeRun run;
        uint32_t length = 0;
        if (!in.U32(&run.ExeOffset) || !in.U32(&length))
            break;
        const size_t known = std::min<size_t>(length, in.Left());
        in.Bytes(known, &run.Bytes);
        if (!run.Bytes.empty())
            old->push_back(std::move(run));
        std::vector<uint8_t> fresh;
        if (known < length || !in.Bytes(length, &fresh))
            break;
    }
    return true;
}

bool ParseTornCommit(std::span<const uint8_t> bytes, TTransaction* transaction)
{
    if (!StartsWith(bytes, CommitMagic) || bytes.size() < RecordHeadSize)
        return false;
    const uint32_t declared = LoadU32(bytes, 4);
    if (declared < CommitFixedSize || declared - 4 > bytes.size() || declared <= bytes.size())
        return false;  // not a commit cut in its CRC
    TReader in(bytes.subspan(RecordHeadSize, declared - 4 - RecordHeadSize));
    uint32_t units = 0;
    if (!ReadCommitFields(in, transaction, &units) || in.Left() != 0)
        return false;
    transaction->Entries.assign(units, TJournalEntry{});
    return true;
}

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
        if (std::any_of(entry.Key.begin(), entry.Key.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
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

}  // namespace journalformat

using namespace journalformat;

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
