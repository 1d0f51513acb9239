// SPDX-License-Identifier: GPL-3.0-or-later
// The fast open of a journal: from its end to the last checkpoint, and from
// there forward to the end; and one transaction read where the index puts it.

#include "data/JournalFormat.h"

#include <algorithm>

using namespace journalformat;

namespace {

bool ReadAt(const TJournalSource& read, int64_t size, int64_t pos, int64_t count, std::vector<uint8_t>* out)
{
    if (pos < 0 || count < 0 || pos > size || count > size - pos)
        return false;
    out->resize(static_cast<size_t>(count));
    return read(pos, *out);
}

// The whole record at `pos`, which must begin with `magic` and pass its CRC.
bool ReadRecord(const TJournalSource& read, int64_t size, int64_t pos, const std::array<uint8_t, 4>& magic,
                std::vector<uint8_t>* out)
{
    std::vector<uint8_t> head;
    if (!ReadAt(read, size, pos, RecordHeadSize, &head) || !StartsWith(std::span<const uint8_t>(head), magic))
        return false;
    const uint32_t declared = LoadU32(head, 4);
    return declared >= RecordHeadSize + 4 && declared <= MaxJournalRecordSize &&
           ReadAt(read, size, pos, declared, out) && CrcHolds(*out);
}

// The records of one transaction numbered `sequence`, `bytes` from its first
// record to the end of its commit at `commitAt`.
bool ParseTransaction(std::span<const uint8_t> bytes, size_t commitAt, uint32_t version, uint64_t sequence,
                      TTransaction* transaction, int64_t* checkpointAt)
{
    transaction->Entries.clear();
    bool checkpoint = false;
    size_t at = 0;
    while (at < commitAt) {
        if (commitAt - at < RecordHeadSize)
            return false;
        const std::span<const uint8_t> rest = bytes.subspan(at);
        const uint32_t declared = LoadU32(rest, 4);
        if (declared < RecordHeadSize + 4 || declared > commitAt - at || !CrcHolds(rest.first(declared)))
            return false;
        if (StartsWith(rest, UnitMagic) && !checkpoint) {
            uint64_t number = 0;
            TJournalEntry entry;
            if (!ParseUnit(rest.first(declared), version, &number, &entry) || number != sequence)
                return false;
            transaction->Entries.push_back(std::move(entry));
        } else if (StartsWith(rest, CheckpointMagic) && version >= 3 && !checkpoint && !transaction->Entries.empty()) {
            checkpoint = true;  // its content is the open's business
        } else {
            return false;
        }
        at += declared;
    }
    const std::span<const uint8_t> commit = bytes.subspan(commitAt);
    if (commit.size() < RecordHeadSize || !StartsWith(commit, CommitMagic) || LoadU32(commit, 4) != commit.size() ||
        !CrcHolds(commit))
        return false;
    TTransaction fields;
    uint32_t units = 0;
    if (!ParseCommit(commit, version, &fields, &units, checkpointAt) || fields.Sequence != sequence ||
        units != transaction->Entries.size() || units == 0 || Reverses(fields.Kind) == fields.Targets.empty())
        return false;
    fields.Entries = std::move(transaction->Entries);
    *transaction = std::move(fields);
    return true;
}

// Whether `runs` (in offset order, apart) hold the bytes the transaction
// left where it wrote.
bool HoldsNewest(const std::vector<TExeRun>& runs, const TTransaction& transaction)
{
    for (const TExeRun& wrote : NewestBytes(transaction.Entries)) {
        auto at = std::upper_bound(runs.begin(), runs.end(), wrote.ExeOffset,
                                   [](int64_t offset, const TExeRun& run) { return offset < run.ExeOffset; });
        if (at == runs.begin())
            return false;
        --at;
        const uint64_t from = static_cast<uint64_t>(wrote.ExeOffset - at->ExeOffset);
        if (from + wrote.Bytes.size() > at->Bytes.size() ||
            !std::equal(wrote.Bytes.begin(), wrote.Bytes.end(), at->Bytes.begin() + static_cast<ptrdiff_t>(from)))
            return false;
    }
    return true;
}

// The journal read from its last checkpoint on; false wherever it does not
// hold as the format says, for the whole reading to decide.
bool FromCheckpoint(const TJournalSource& read, int64_t size, int64_t fileSize, int64_t baseOffset, TJournalScan* out)
{
    constexpr int64_t HeaderEnd = static_cast<int64_t>(JournalHeaderSize);
    std::vector<uint8_t> header, end, commit;
    if (size < HeaderEnd + static_cast<int64_t>(CommitFixedSize + CommitTrailerSize) ||
        !ReadAt(read, size, 0, HeaderEnd, &header))
        return false;
    THeaderFields fields;
    if (!ParseHeader(header, &fields) || fields.Version != 3 || fields.FileSize != fileSize ||
        fields.BaseOffset != baseOffset)
        return false;
    const uint32_t version = fields.Version;

    // The last commit, from the copy of its size that ends it.
    if (!ReadAt(read, size, size - 8, 8, &end))
        return false;
    const int64_t lastAt = size - LoadU32(end, 0);
    TTransaction last;
    uint32_t units = 0;
    int64_t checkpointAt = -1;
    if (lastAt < HeaderEnd || !ReadRecord(read, size, lastAt, CommitMagic, &commit) ||
        lastAt + static_cast<int64_t>(commit.size()) != size ||
        !ParseCommit(commit, version, &last, &units, &checkpointAt) || checkpointAt >= lastAt)
        return false;

    TJournalScan scan;
    scan.Version = version;
    scan.JournalFileSize = fileSize;
    scan.JournalBaseOffset = baseOffset;
    scan.Size = size;
    int64_t pos = HeaderEnd;  // where the transactions after the checkpoint begin
    if (checkpointAt >= 0) {
        std::vector<uint8_t> record;
        TJournalCheckpoint checkpoint;
        if (checkpointAt < HeaderEnd || !ReadRecord(read, size, checkpointAt, CheckpointMagic, &record) ||
            !ParseCheckpoint(record, &checkpoint) || checkpoint.Sequence > last.Sequence ||
            !InFile(checkpoint.Newest, fileSize, baseOffset))
            return false;
        // Its transaction's commit follows it, where its index says, and names it.
        const TJournalSpan own = checkpoint.Index.back();
        const int64_t ownCommit = checkpointAt + static_cast<int64_t>(record.size());
        TTransaction closing;
        int64_t named = -1;
        if (own.Commit != ownCommit || own.Start >= checkpointAt ||
            !ReadRecord(read, size, ownCommit, CommitMagic, &commit) ||
            !ParseCommit(commit, version, &closing, &units, &named) || closing.Sequence != checkpoint.Sequence ||
            named != checkpointAt)
            return false;
        pos = ownCommit + static_cast<int64_t>(commit.size());
        // Its own transaction must read (when it is the last, the file
        // decides on its units), and the checkpoint hold the bytes it wrote
        // as the newest: where the last transaction wrote, the file cannot
        // tell a checkpoint's newest bytes.
        TTransaction whole;
        if ((checkpoint.Sequence == last.Sequence && pos != size) ||
            !ReadJournalTransaction(read, size, version, own, checkpoint.Sequence, &whole) ||
            !HoldsNewest(checkpoint.Newest, whole))
            return false;
        if (checkpoint.Sequence == last.Sequence)
            scan.BaseLast = std::move(whole);
        scan.CheckpointAt = checkpointAt;
        scan.CheckpointSize = static_cast<int64_t>(record.size());
        scan.Base = std::move(checkpoint);
    }

    // Forward to the end: whole transactions only, each naming the checkpoint.
    std::vector<uint8_t> rest;
    if (!ReadAt(read, size, pos, size - pos, &rest))
        return false;
    uint64_t next = scan.Base.Sequence + 1;
    for (size_t at = 0; at < rest.size();) {
        // The transaction's records up to its commit.
        size_t commitAt = at;
        while (true) {
            if (rest.size() - commitAt < RecordHeadSize)
                return false;
            const uint32_t declared = LoadU32(std::span<const uint8_t>(rest).subspan(commitAt), 4);
            if (declared < RecordHeadSize + 4 || declared > rest.size() - commitAt)
                return false;
            if (StartsWith(std::span<const uint8_t>(rest).subspan(commitAt), CommitMagic))
                break;
            commitAt += declared;
        }
        const size_t commitEnd = commitAt + LoadU32(std::span<const uint8_t>(rest).subspan(commitAt), 4);
        TTransaction transaction;
        int64_t named = 0;
        if (!ParseTransaction(std::span<const uint8_t>(rest).subspan(at, commitEnd - at), commitAt - at, version, next,
                              &transaction, &named) ||
            named != scan.CheckpointAt ||
            !std::all_of(transaction.Entries.begin(), transaction.Entries.end(),
                         [&](const TJournalEntry& entry) { return InFile(entry, fileSize, baseOffset); }))
            return false;
        scan.Starts.push_back(pos + static_cast<int64_t>(at));
        scan.Commits.push_back(pos + static_cast<int64_t>(commitAt));
        scan.Transactions.push_back(std::move(transaction));
        at = commitEnd;
        ++next;
    }
    if (next - 1 != last.Sequence)
        return false;
    scan.GoodEnd = size;
    scan.State = TJournalState::Clean;
    scan.Fast = true;
    *out = std::move(scan);
    return true;
}

}  // namespace

bool ReadJournalTransaction(const TJournalSource& read, int64_t size, uint32_t version, TJournalSpan span,
                            uint64_t sequence, TTransaction* transaction)
{
    std::vector<uint8_t> head, bytes;
    if (span.Start < static_cast<int64_t>(JournalHeaderSize) || span.Commit <= span.Start ||
        !ReadAt(read, size, span.Commit, RecordHeadSize, &head) ||
        !StartsWith(std::span<const uint8_t>(head), CommitMagic))
        return false;
    const uint32_t declared = LoadU32(head, 4);
    if (declared < CommitFixedSize || declared > MaxJournalRecordSize ||
        !ReadAt(read, size, span.Start, span.Commit - span.Start + declared, &bytes))
        return false;
    int64_t checkpointAt = 0;
    return ParseTransaction(bytes, static_cast<size_t>(span.Commit - span.Start), version, sequence, transaction,
                            &checkpointAt);
}

bool ReadJournalCommit(const TJournalSource& read, int64_t size, uint32_t version, TJournalSpan span, uint64_t sequence,
                       TTransaction* transaction)
{
    std::vector<uint8_t> commit;
    uint32_t units = 0;
    int64_t checkpointAt = 0;
    *transaction = TTransaction{};
    return span.Start >= static_cast<int64_t>(JournalHeaderSize) && span.Commit > span.Start &&
           ReadRecord(read, size, span.Commit, CommitMagic, &commit) &&
           ParseCommit(commit, version, transaction, &units, &checkpointAt) && transaction->Sequence == sequence &&
           units > 0 && Reverses(transaction->Kind) != transaction->Targets.empty();
}

TFastOpen ReadJournalFromCheckpoint(const TJournalSource& read, int64_t size, int64_t fileSize, int64_t baseOffset,
                                    TJournalScan* out)
{
    // A read that fails is told as one, never taken for a journal to read whole.
    bool failed = false;
    const TJournalSource noted = [&read, &failed](int64_t pos, std::span<uint8_t> bytes) {
        const bool done = read(pos, bytes);
        failed = failed || !done;
        return done;
    };
    const bool fast = FromCheckpoint(noted, size, fileSize, baseOffset, out);
    return failed ? TFastOpen::ReadFailed : fast ? TFastOpen::Read : TFastOpen::ReadWhole;
}
