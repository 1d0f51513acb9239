// SPDX-License-Identifier: GPL-3.0-or-later
// The journal's records encoded and parsed: the header, a transaction's
// units and commit, the version 1 record, and the CRC they all end with.

#include "data/JournalFormat.h"

namespace journalformat {

namespace {

// The length goes into a single byte, so a key must have at most 255 characters. Nothing is
// checked here; Malformed refuses longer keys, and has to be asked before a change is encoded.
void PutKey(TWriter& out, const std::string& key)
{
    out.U8(static_cast<uint8_t>(key.size()));
    out.Bytes(std::span(reinterpret_cast<const uint8_t*>(key.data()), key.size()));
}

// An offset: i64 from version 3, u32 before (never before the executable).
void PutOffset(TWriter& out, uint32_t version, int64_t offset)
{
    if (version >= 3)
        out.U64(static_cast<uint64_t>(offset));
    else
        out.U32(static_cast<uint32_t>(offset));
}

bool ReadOffset(TReader& in, uint32_t version, int64_t* offset)
{
    if (version >= 3)
        return in.I64(offset);
    uint32_t narrow = 0;
    // Zero-extended, so an offset from before version 3 comes out between 0 and 4294967295: a
    // stored 0xFFFFFFFF is not read as -1.
    if (!in.U32(&narrow))
        return false;
    *offset = narrow;
    return true;
}

// One length is written for both byte strings, taken from New. Old must be equally long or a
// reader loses its place in the record; Malformed checks this. Old comes first, which lets
// ParsePartialUnit recover it from a record that ends early.
void PutPieces(TWriter& out, uint32_t version, const std::vector<TJournalPiece>& pieces)
{
    out.U32(static_cast<uint32_t>(pieces.size()));
    for (const TJournalPiece& piece : pieces) {
        PutOffset(out, version, piece.ExeOffset);
        out.U32(static_cast<uint32_t>(piece.New.size()));
        out.Bytes(piece.Old);
        out.Bytes(piece.New);
    }
}

bool ReadPieces(TReader& in, uint32_t version, std::vector<TJournalPiece>* pieces)
{
    uint32_t count = 0;
    if (!in.U32(&count))
        return false;
    for (uint32_t p = 0; p < count; ++p) {
        TJournalPiece piece;
        uint32_t length = 0;
        // Both strings must fit in what is left. The rest is halved rather than the length
        // doubled, because doubling could wrap in 32 bits: a length of 0x80000000 would become 0
        // and pass. With 10 bytes left, a length of 6 is refused, since 10 / 2 is less than 6.
        if (!ReadOffset(in, version, &piece.ExeOffset) || !in.U32(&length) || in.Left() / 2 < length ||
            !in.Bytes(length, &piece.Old) || !in.Bytes(length, &piece.New))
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

// The encoded size worked out without encoding, so that Malformed can refuse a unit that is too
// large before anything is written. Each piece counts its bytes twice, once for the old and once
// for the new.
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
    // The last four bytes hold the CRC of all bytes before them. The size test must come first: it
    // keeps size() - 4 from wrapping on a very short record.
    return record.size() >= 12 && Crc32(record.first(record.size() - 4)) == LoadU32(record, record.size() - 4);
}

// Expects the CRC to have been tested by CrcHolds, as it does not look at it. Pieces are appended
// to the entry, so it must come in without any. On failure the outputs may be partly filled and
// must not be used.
bool ParseUnit(std::span<const uint8_t> record, uint32_t version, uint64_t* transaction, TJournalEntry* entry)
{
    TReader in(Body(record));
    uint32_t recordId = 0;
    if (!in.U64(transaction) || !ReadKey(in, &entry->Key) || !in.U32(&recordId) ||
        !ReadOffset(in, version, &entry->UnitOffset) || !in.U32(&entry->UnitLength) ||
        !ReadPieces(in, version, &entry->Pieces))
        return false;
    // The index travels as an unsigned number and gets its sign back here: 0xFFFFFFFF becomes -1,
    // the value for no record.
    entry->RecordId = static_cast<int32_t>(recordId);
    // Bytes left over mean the record was not laid out as this version expects, so it is refused
    // even though every field could be read.
    return in.Left() == 0;
}

namespace {

// The fields of a commit after its magic and size, up to its CRC.
bool ReadCommitFields(TReader& in, TTransaction* transaction, uint32_t* units)
{
    uint8_t kind = 0;
    uint32_t targets = 0;
    // The count of targets is held against the bytes left, at eight bytes each, before anything is
    // stored: 20 bytes left allow two targets, and a count of 3 is refused. The loop below can
    // therefore read them without testing each result.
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
    // The list of names exists in the record only for this kind, just as EncodeTransaction writes
    // it. Reading it for another kind would take the fields that follow for names.
    if (transaction->Kind == TChangeKind::Apply) {
        uint32_t names = 0;
        if (!in.U32(&names) || in.Left() / 2 < names)
            return false;
        for (uint32_t n = 0; n < names; ++n) {
            uint8_t low = 0, high = 0;
            std::vector<uint8_t> bytes;
            // The length is two bytes, low byte first: 0x2C and 0x01 give 300. Even an empty name
            // takes these two bytes, which is why the count above is held against half the bytes
            // left.
            if (!in.U8(&low) || !in.U8(&high) || !in.Bytes(size_t{low} | size_t{high} << 8, &bytes))
                return false;
            transaction->Mods.emplace_back(bytes.begin(), bytes.end());
        }
    }
    return true;
}

}  // namespace

bool ParseCommit(std::span<const uint8_t> record, uint32_t version, TTransaction* transaction, uint32_t* units,
                 int64_t* checkpointAt)
{
    TReader in(Body(record));
    *checkpointAt = -1;
    if (!ReadCommitFields(in, transaction, units))
        return false;
    // Before version 3 the record ends with the common fields, and checkpointAt stays -1, meaning
    // none. From version 3 on, a checkpoint position and the record's own size follow, and that
    // size must agree with the bytes given.
    if (version < 3)
        return in.Left() == 0;
    uint32_t ownSize = 0;
    return in.I64(checkpointAt) && in.U32(&ownSize) && in.Left() == 0 && ownSize == record.size() &&
           *checkpointAt >= -1;
}

// Reads what PutCheckpoint writes, and the two must change together. Every count is tested against
// the bytes left before it sizes a vector, so a wrong count cannot cause a huge allocation. On
// failure the checkpoint may be half filled.
bool ParseCheckpoint(std::span<const uint8_t> record, TJournalCheckpoint* checkpoint)
{
    TReader in(Body(record));
    // Each number as its difference from the one before.
    auto numbers = [&in](std::vector<uint64_t>* out) {
        uint32_t count = 0;
        if (!in.U32(&count) || in.Left() < count)
            return false;
        out->resize(count);
        int64_t last = 0;
        for (uint64_t& n : *out) {
            int64_t step = 0;
            if (!in.SignedVarint(&step))
                return false;
            // Steps are signed because a list need not ascend: 3, 2, -4 gives the numbers 3, 5, 1.
            last += step;
            n = static_cast<uint64_t>(last);
        }
        return true;
    };
    uint32_t spans = 0, runs = 0;
    // The index has one span for each transaction, so its count must equal the sequence number.
    // Refusing sequence 0 first also keeps spans - 1 from wrapping. Each span but the last takes
    // at least two bytes, one for each varint.
    if (!in.U64(&checkpoint->Sequence) || checkpoint->Sequence == 0 || !numbers(&checkpoint->Model.Done) ||
        !numbers(&checkpoint->Model.Undone) || !in.U32(&spans) || spans != checkpoint->Sequence ||
        in.Left() / 2 < spans - 1)
        return false;
    checkpoint->Index.resize(spans);
    int64_t last = 0;
    for (uint32_t i = 0; i < spans; ++i) {
        TJournalSpan& span = checkpoint->Index[i];
        if (i + 1 < spans) {
            // From the commit before to the first record, then to the commit.
            uint64_t gap = 0, length = 0;
            if (!in.Varint(&gap) || !in.Varint(&length) || gap > uint64_t{MaxJournalSize} ||
                length > uint64_t{MaxJournalSize})
                return false;
            // Positions build on the commit before: with that commit at 500, a gap of 40 and a
            // length of 100 give a start of 540 and a commit at 640. The gap is counted from the
            // start of the earlier commit record, so it includes that record's own bytes.
            span.Start = last + static_cast<int64_t>(gap);
            span.Commit = span.Start + static_cast<int64_t>(length);
        } else if (!in.I64(&span.Start) || !in.I64(&span.Commit)) {
            return false;
        }
        // In journal order, each inside the one before's end.
        if (span.Start < static_cast<int64_t>(JournalHeaderSize) || span.Start <= last || span.Commit <= span.Start)
            return false;
        last = span.Commit;
    }
    if (!in.U32(&runs) || in.Left() / 8 < runs)
        return false;
    checkpoint->Oldest.clear();
    checkpoint->Newest.clear();
    int64_t end = 0;
    for (uint32_t r = 0; r < runs; ++r) {
        TExeRun oldest, newest;
        uint32_t length = 0;
        // Runs must ascend and stay apart by at least one byte: after a run at 100 of 8 bytes, end
        // is 108 and the next may start at 109 but not at 108. The first run is exempt from this
        // test because it may lie before the executable, at a negative offset, while end begins at
        // 0.
        if (!in.I64(&oldest.ExeOffset) || !in.U32(&length) || length == 0 || in.Left() / 2 < length ||
            oldest.ExeOffset < -MaxFileOffset || oldest.ExeOffset > MaxFileOffset ||
            (r > 0 && oldest.ExeOffset <= end) || !in.Bytes(length, &oldest.Bytes) || !in.Bytes(length, &newest.Bytes))
            return false;
        // Offset and length are stored once for both lists, so the oldest and newest runs always
        // pair up index by index. PutCheckpoint relies on the same pairing.
        newest.ExeOffset = oldest.ExeOffset;
        end = oldest.ExeOffset + length;
        checkpoint->Oldest.push_back(std::move(oldest));
        checkpoint->Newest.push_back(std::move(newest));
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
        !ReadOffset(in, 1, &entry.UnitOffset) || !in.U32(&entry.UnitLength) || !ReadPieces(in, 1, &entry.Pieces))
        return false;
    transaction->Kind = static_cast<TChangeKind>(kind);
    // The record has a target field for every kind, but it means something only for a kind that
    // reverses others. EncodeVersion1Entry fills it with 0 when there is no target, and that 0
    // must not become one.
    if (Reverses(transaction->Kind))
        transaction->Targets = {target};
    entry.RecordId = static_cast<int32_t>(recordId);
    transaction->Entries = {std::move(entry)};
    return in.Left() == 0;
}

// Salvages the old bytes from a unit that was not written to its end, so no CRC can vouch for it.
// False means the bytes are not a unit of this transaction; true means they are, even if they stop
// before the first piece and nothing is added to old.
bool ParsePartialUnit(std::span<const uint8_t> bytes, uint32_t version, uint64_t transaction, std::vector<TExeRun>* old)
{
    if (!StartsWith(bytes, UnitMagic) || bytes.size() < RecordHeadSize)
        return false;
    TReader in(bytes.subspan(RecordHeadSize));
    uint64_t number = 0;
    std::string key;
    uint32_t recordId = 0, unitLength = 0, count = 0;
    int64_t unitOffset = 0;
    if (!in.U64(&number) || number != transaction)
        return false;
    if (!ReadKey(in, &key) || !in.U32(&recordId) || !ReadOffset(in, version, &unitOffset) || !in.U32(&unitLength) ||
        !in.U32(&count))
        return true;
    for (uint32_t p = 0; p < count; ++p) {
        TExeRun run;
        uint32_t length = 0;
        if (!ReadOffset(in, version, &run.ExeOffset) || !in.U32(&length))
            break;
        // Takes as much of the old bytes as there is: with a length of 16 and 10 bytes left, the
        // first 10 are kept as a shorter run and the loop then ends.
        const size_t known = std::min<size_t>(length, in.Left());
        in.Bytes(known, &run.Bytes);
        if (!run.Bytes.empty())
            old->push_back(std::move(run));
        std::vector<uint8_t> fresh;
        // The new bytes are read only to reach the next piece. If they are incomplete, the old
        // ones have already been kept.
        if (known < length || !in.Bytes(length, &fresh))
            break;
    }
    return true;
}

// Accepts a commit whose fields are all there and only whose CRC is cut. Since the CRC cannot
// confirm it, the record must agree with itself and with the caller: the unit count has to equal
// the units found, and from version 3 on the size in the trailer has to equal the one in the head.
bool ParseTornCommit(std::span<const uint8_t> bytes, uint32_t version, size_t units, TTransaction* transaction)
{
    if (!StartsWith(bytes, CommitMagic) || bytes.size() < RecordHeadSize)
        return false;
    const uint32_t declared = LoadU32(bytes, 4);
    // Leaves one to four bytes missing at the end: a declared size of 80 passes with 76 to 79
    // bytes present. The test against the fixed size comes first so that declared - 4 cannot wrap.
    if (declared < CommitFixedSize || declared - 4 > bytes.size() || declared <= bytes.size())
        return false;  // not a commit cut in its CRC
    TReader in(bytes.subspan(RecordHeadSize, declared - 4 - RecordHeadSize));
    uint32_t counted = 0;
    if (!ReadCommitFields(in, transaction, &counted) || counted != units)
        return false;
    int64_t checkpointAt = 0;
    uint32_t ownSize = 0;
    if (version >= 3 && (!in.I64(&checkpointAt) || !in.U32(&ownSize) || ownSize != declared))
        return false;
    if (in.Left() != 0)
        return false;
    // Only the number of entries is right here; they are blank, and their contents have to come
    // from the unit records.
    transaction->Entries.assign(units, TJournalEntry{});
    return true;
}

// Continues from an earlier checkpoint: its runs are put back into the two run sets, so that Add
// needs only the transactions that came after it.
TCheckpointBuilder::TCheckpointBuilder(const TJournalCheckpoint& base)
    : sequence_(base.Sequence), model_(base.Model), index_(base.Index)
{
    for (const TExeRun& run : base.Oldest)
        oldest_.Put(run.ExeOffset, run.Bytes);
    for (const TExeRun& run : base.Newest)
        newest_.Put(run.ExeOffset, run.Bytes);
}

// Transactions must be added one by one in journal order. The sequence is simply taken from the
// latest, and each call adds one span, which keeps the span count equal to the sequence as
// ParseCheckpoint demands.
void TCheckpointBuilder::Add(const TTransaction& transaction, TJournalSpan span)
{
    sequence_ = transaction.Sequence;
    AddToUndoModel(model_, transaction);
    index_.push_back(span);
    for (const TJournalEntry& entry : transaction.Entries)
        for (const TJournalPiece& piece : entry.Pieces) {
            // The two sets need different calls: a later change has to replace the newest bytes of
            // a place but leave its oldest alone. A byte changed from 1 to 2 and then from 2 to 3
            // has to end as oldest 1 and newest 3.
            oldest_.PutUnder(piece.ExeOffset, piece.Old);
            newest_.Put(piece.ExeOffset, piece.New);
        }
}

std::vector<TExeRun> ExeRunsOf(const TByteRuns& runs)
{
    std::vector<TExeRun> out;
    out.reserve(runs.Runs().size());
    for (const auto& [pos, bytes] : runs.Runs())
        out.push_back({pos, bytes});
    return out;
}

// The version is handed out unjudged, so the caller must decide whether it can read it. Nothing is
// stored in out unless the magic, the CRC and the header size all hold.
bool ParseHeader(std::span<const uint8_t> header, THeaderFields* out)
{
    if (header.size() < JournalHeaderSize || !StartsWith(header, HeaderMagic))
        return false;
    TReader fields(header.subspan(HeaderMagic.size(), JournalHeaderSize - HeaderMagic.size()));
    uint32_t version = 0, headerSize = 0, crc = 0;
    uint64_t fileSize = 0, baseOffset = 0;
    // The results of these reads need no test, because the size was checked on entry.
    fields.U32(&version);
    fields.U32(&headerSize);
    fields.U64(&fileSize);
    fields.U64(&baseOffset);
    fields.U32(&crc);
    if (Crc32(header.first(JournalHeaderSize - 4)) != crc || headerSize != JournalHeaderSize)
        return false;
    out->Version = version;
    out->FileSize = static_cast<int64_t>(fileSize);
    out->BaseOffset = static_cast<int64_t>(baseOffset);
    return true;
}

namespace {

bool SameRuns(const TByteRuns& runs, const std::vector<TExeRun>& list)
{
    if (runs.Runs().size() != list.size())
        return false;
    size_t i = 0;
    for (const auto& [pos, bytes] : runs.Runs()) {
        if (list[i].ExeOffset != pos || list[i].Bytes != bytes)
            return false;
        ++i;
    }
    return true;
}

}  // namespace

TJournalCheckpoint TCheckpointBuilder::Checkpoint() const
{
    return {sequence_, model_, index_, ExeRunsOf(oldest_), ExeRunsOf(newest_)};
}

// Compares in place, without first building a checkpoint from copies of all the runs.
bool TCheckpointBuilder::Matches(const TJournalCheckpoint& checkpoint) const
{
    return checkpoint.Sequence == sequence_ && checkpoint.Model == model_ && checkpoint.Index == index_ &&
           SameRuns(oldest_, checkpoint.Oldest) && SameRuns(newest_, checkpoint.Newest);
}

// Offsets count from the executable, which starts baseOffset bytes into the file. In a file of
// 1000 bytes with a base of 200 they run from -200 to 800, and a piece at 790 may have 10 bytes.
// The length is compared with the room left, rather than added to the offset, so that the sum
// cannot overflow.
bool InFile(const TJournalEntry& entry, int64_t fileSize, int64_t baseOffset)
{
    return std::all_of(entry.Pieces.begin(), entry.Pieces.end(), [&](const TJournalPiece& piece) {
        return piece.ExeOffset >= -baseOffset && piece.ExeOffset <= fileSize - baseOffset &&
               static_cast<int64_t>(piece.New.size()) <= fileSize - baseOffset - piece.ExeOffset;
    });
}

bool InFile(std::span<const TExeRun> runs, int64_t fileSize, int64_t baseOffset)
{
    return std::all_of(runs.begin(), runs.end(), [&](const TExeRun& run) {
        return run.ExeOffset >= -baseOffset && run.ExeOffset <= fileSize - baseOffset &&
               static_cast<int64_t>(run.Bytes.size()) <= fileSize - baseOffset - run.ExeOffset;
    });
}

// Gives the first reason why a change cannot be recorded, or an empty string if it can. The
// encoders narrow sizes and counts without testing them, so this has to be asked first.
std::string Malformed(const TTransaction& transaction, int64_t fileSize)
{
    if (!IsKind(static_cast<uint8_t>(transaction.Kind)))
        return "the change has no known kind";
    if (transaction.Entries.empty())
        return "the change changes no bytes";
    // Equal means wrong in both directions: a reversing kind without targets, or another kind with
    // some.
    if (Reverses(transaction.Kind) == transaction.Targets.empty())
        return "only an undo or a redo names the changes it reverses";
    if (CommitFixedSize + CommitTrailerSize + 8 * transaction.Targets.size() > MaxJournalRecordSize)
        return "the change reverses too many changes for the journal";
    if (!transaction.Mods.empty() && transaction.Kind != TChangeKind::Apply)
        return "only an apply names the patches it takes in";
    // Starts with the four bytes of the count, then adds two length bytes and the text for each
    // name. Fifteen names of 65535 bytes make 983059 and pass; sixteen make 1048596, over the
    // limit of 1048576.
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
        // Has to come before InFile and EntrySize, which look only at the size of New.
        for (const TJournalPiece& piece : entry.Pieces)
            if (piece.Old.size() != piece.New.size())
                return "a piece of the change has old and new bytes of different lengths";
        if (!InFile(entry, fileSize, transaction.BaseOffset))
            return "a piece of the change lies outside the file";
        if (EntrySize(entry) > MaxJournalRecordSize)
            return "a unit of the change is too large for the journal";
    }
    return "";
}

}  // namespace journalformat

using namespace journalformat;

// To continue over several stretches, pass the result for the earlier ones as crc. The inversion
// on entry undoes the one on return, so the result equals that of one call over all the bytes
// joined.
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc)
{
    // Eight tables: eight bytes a step (a journal read whole is checked
    // record by record).
    static const std::array<std::array<uint32_t, 256>, 8> tables = [] {
        std::array<std::array<uint32_t, 256>, 8> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        // Table k holds the effect of a byte followed by k zero bytes, each derived from the table
        // before it, so the first table must be complete by now.
        for (uint32_t n = 0; n < 256; ++n)
            for (size_t k = 1; k < 8; ++k)
                t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
        return t;
    }();
    crc = ~crc;
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        // The running value is folded into the first four bytes, low byte first whatever the
        // machine's byte order. The first byte has seven more after it in the step and so uses
        // table 7; the last uses table 0. Of 20 bytes, two steps take 16 and the loop below takes
        // the other 4.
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
    // Covers everything written so far, so it must remain the last field.
    out.U32(Crc32(out.Out()));
    return std::move(out.Out());
}

namespace {

void PutCheckpoint(TWriter& out, const TJournalCheckpoint& checkpoint)
{
    const size_t start = out.BeginRecord(CheckpointMagic);
    out.U64(checkpoint.Sequence);
    for (const std::vector<uint64_t>* list : {&checkpoint.Model.Done, &checkpoint.Model.Undone}) {
        out.U32(static_cast<uint32_t>(list->size()));
        uint64_t last = 0;
        for (uint64_t n : *list) {
            // The subtraction wraps as unsigned and the cast restores the sign: going from 5 to 1
            // is stored as -4.
            out.SignedVarint(static_cast<int64_t>(n - last));
            last = n;
        }
    }
    // Every span but the last by differences; the last (the checkpoint's own
    // transaction's, whose commit lies after it) in full, so that the
    // checkpoint's size does not depend on it.
    out.U32(static_cast<uint32_t>(checkpoint.Index.size()));
    int64_t last = 0;
    for (size_t i = 0; i + 1 < checkpoint.Index.size(); ++i) {
        out.Varint(static_cast<uint64_t>(checkpoint.Index[i].Start - last));
        out.Varint(static_cast<uint64_t>(checkpoint.Index[i].Commit - checkpoint.Index[i].Start));
        last = checkpoint.Index[i].Commit;
    }
    if (!checkpoint.Index.empty()) {
        out.U64(static_cast<uint64_t>(checkpoint.Index.back().Start));
        out.U64(static_cast<uint64_t>(checkpoint.Index.back().Commit));
    }
    out.U32(static_cast<uint32_t>(checkpoint.Newest.size()));
    for (size_t r = 0; r < checkpoint.Newest.size(); ++r) {
        out.U64(static_cast<uint64_t>(checkpoint.Newest[r].ExeOffset));
        out.U32(static_cast<uint32_t>(checkpoint.Newest[r].Bytes.size()));
        out.Bytes(checkpoint.Oldest[r].Bytes);
        out.Bytes(checkpoint.Newest[r].Bytes);
    }
    out.EndRecord(start);
}

}  // namespace

std::vector<uint8_t> EncodeCheckpoint(const TJournalCheckpoint& checkpoint)
{
    TWriter out;
    PutCheckpoint(out, checkpoint);
    return std::move(out.Out());
}

// Writes the units, then the checkpoint if there is one, then the commit. The argument start is
// where the first of these bytes will lie in the journal, and every position stored or reported
// builds on it. Without a checkpoint the given checkpointAt goes into the commit unchanged.
std::vector<uint8_t> EncodeTransaction(const TTransaction& transaction, uint32_t version, int64_t start,
                                       int64_t checkpointAt, const TJournalCheckpoint* checkpoint,
                                       TEncodedPlaces* places)
{
    TWriter out;
    for (const TJournalEntry& entry : transaction.Entries) {
        const size_t unit = out.BeginRecord(UnitMagic);
        out.U64(transaction.Sequence);
        PutKey(out, entry.Key);
        out.U32(static_cast<uint32_t>(entry.RecordId));
        PutOffset(out, version, entry.UnitOffset);
        out.U32(entry.UnitLength);
        PutPieces(out, version, entry.Pieces);
        out.EndRecord(unit);
    }
    if (checkpoint && version >= 3) {
        // Its size does not depend on the positions in it: measured first,
        // then written with this transaction's commit where it will lie.
        TJournalCheckpoint filled = *checkpoint;
        if (filled.Index.empty())
            filled.Index.emplace_back();
        filled.Index.back().Start = start;
        checkpointAt = start + static_cast<int64_t>(out.Size());
        const int64_t checkpointSize = static_cast<int64_t>(EncodeCheckpoint(filled).size());
        // With start 1000, units of 300 bytes and a checkpoint of 200, the checkpoint lies at 1300
        // and the commit at 1500, which is also what CommitAt becomes below.
        filled.Index.back().Commit = checkpointAt + checkpointSize;
        PutCheckpoint(out, filled);
        if (places) {
            places->CheckpointAt = checkpointAt;
            places->CheckpointSize = checkpointSize;
        }
    }
    if (places)
        places->CommitAt = start + static_cast<int64_t>(out.Size());
    const size_t commit = out.BeginRecord(CommitMagic);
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
    if (version >= 3) {
        out.U64(static_cast<uint64_t>(checkpointAt));
        // Counts the bytes since the commit began, plus four for this field and four for the CRC:
        // after 72 bytes it stores 80. ParseCommit refuses the record if this is not its exact
        // size.
        out.U32(static_cast<uint32_t>(out.Size() - commit + 8));  // with itself and the CRC
    }
    out.EndRecord(commit);
    return std::move(out.Out());
}

// This record has room for one unit and one target, so only the first of each is written, and the
// caller should pass a change that has no more. Without entries a blank one stands in, whose
// record index of -1 is written as 0xFFFFFFFF.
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
    PutOffset(out, 1, entry.UnitOffset);
    out.U32(entry.UnitLength);
    PutPieces(out, 1, entry.Pieces);
    out.EndRecord(start);
    return std::move(out.Out());
}
