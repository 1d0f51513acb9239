// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a whole journal back: in pieces of at most a megabyte, record by
// record, telling a torn append from damage.

#include "data/JournalFormat.h"

#include <memory>
#include <optional>

using namespace journalformat;

namespace {

// Behind a record that is cut short, a commit (or a version 1 entry) that
// reads whole means the short record is damage, not the end of an append.
// Candidates are checked up to this size, and the search gives up (and
// calls it damage) after checking this many bytes in all.
constexpr uint32_t HiddenRecordMaxSize = 64u << 10;
constexpr int64_t HiddenSearchBudget = int64_t{64} << 20;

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

enum class THidden {
    None,     // nothing behind
    Same,     // only the commit of transaction `next` itself
    Later,    // a commit of a later transaction: whatever broke lies inside the history
    Unknown,  // the search could not finish
};

// Looks behind a broken record at `from` for whole commits (version 1:
// entries) of the transaction numbered `next` or later. A later one means
// the broken record is damage inside the journal, not the end of an append.
// The old bytes of the whole units of `next` met on the way go to `old`.
THidden FindHiddenRecord(TPieces& pieces, int64_t from, uint32_t version, uint64_t next, std::vector<TExeRun>* old)
{
    constexpr std::array<uint8_t, 2> Lead = {'Q', 'J'};  // every record magic begins so
    constexpr size_t Step = size_t{1} << 20;
    int64_t budget = HiddenSearchBudget;
    THidden found = THidden::None;
    std::vector<TExeRun> units;
    for (int64_t at = from + 1; at + static_cast<int64_t>(RecordHeadSize) <= pieces.Size();) {
        // Search a stretch for the magics; the stretch overlaps the next by
        // three bytes so that no magic is missed at a border.
        const size_t count = static_cast<size_t>(std::min<int64_t>(Step, pieces.Size() - at));
        std::span<const uint8_t> view;
        if (!pieces.Get(at, count, &view))
            return THidden::Unknown;
        std::vector<int64_t> candidates;
        for (auto hit = std::search(view.begin(), view.end(), Lead.begin(), Lead.end()); hit != view.end();
             hit = std::search(hit + 1, view.end(), Lead.begin(), Lead.end())) {
            const std::span<const uint8_t> rest(hit, view.end());
            const bool wanted = version == 1 ? StartsWith(rest, Version1Magic)
                                             : StartsWith(rest, CommitMagic) || StartsWith(rest, UnitMagic);
            if (wanted)
                candidates.push_back(at + (hit - view.begin()));
        }
        for (int64_t candidate : candidates) {
            std::span<const uint8_t> head;
            if (candidate + static_cast<int64_t>(RecordHeadSize) > pieces.Size() ||
                !pieces.Get(candidate, RecordHeadSize, &head))
                continue;
            const uint32_t size = LoadU32(head, 4);
            const bool unit = StartsWith(head, UnitMagic);
            if (size < RecordHeadSize + 12 || size > HiddenRecordMaxSize || candidate + size > pieces.Size())
                continue;
            if ((budget -= size) < 0)
                return THidden::Unknown;
            std::span<const uint8_t> record;
            if (!pieces.Get(candidate, size, &record))
                return THidden::Unknown;
            if (!CrcHolds(record))
                continue;
            if (unit) {
                uint64_t transaction = 0;
                TJournalEntry entry;
                if (ParseUnit(record, version, &transaction, &entry) && transaction == next)
                    for (TJournalPiece& piece : entry.Pieces)
                        units.push_back({piece.ExeOffset, std::move(piece.Old)});
                continue;
            }
            TReader in(Body(record));
            uint64_t sequence = 0;
            if (in.U64(&sequence) && sequence > next)
                return THidden::Later;
            if (sequence == next)
                found = THidden::Same;
        }
        if (at + static_cast<int64_t>(count) >= pieces.Size())
            break;
        at += static_cast<int64_t>(count) - 3;
    }
    old->insert(old->end(), std::make_move_iterator(units.begin()), std::make_move_iterator(units.end()));
    return found;
}

}  // namespace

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

    // Zeros only: the journal's size reached the disk when it was begun, its
    // first bytes did not. Nothing is recorded in it.
    bool readFailed = false;
    if (size > 0 && ZerosToTheEnd(pieces, 0, &readFailed)) {
        scan.State = TJournalState::Empty;
        scan.SetAside = size;
        return scan;
    }
    if (readFailed)
        return unreadable("a read of it failed");
    std::span<const uint8_t> header;
    if (size < static_cast<int64_t>(JournalHeaderSize)) {
        // Nothing, or a header cut short by a crash while the journal was begun.
        if (size > 0 && !pieces.Get(0, static_cast<size_t>(size), &header))
            return unreadable("a read of it failed");
        if (!PrefixOf(header.first(std::min(header.size(), HeaderMagic.size())), HeaderMagic))
            return unreadable("it is not a journal of this program");
        scan.State = TJournalState::Empty;
        scan.SetAside = size;
        return scan;
    }
    if (!pieces.Get(0, JournalHeaderSize, &header))
        return unreadable("a read of it failed");
    THeaderFields fields;
    if (!ParseHeader(header, &fields))
        return unreadable("it is not a journal of this program");
    const uint32_t version = fields.Version;
    if (version < 1 || version > JournalVersion)
        return unreadable("it was written by a later version of the program (journal version " +
                          std::to_string(version) + ")");
    scan.Version = version;
    scan.JournalFileSize = fields.FileSize;
    scan.JournalBaseOffset = fields.BaseOffset;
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
    // Version 3: the checkpoint among the pending units, and the state the
    // records so far make, which every checkpoint must hold.
    std::optional<TJournalCheckpoint> pendingCheckpoint;
    int64_t pendingCheckpointAt = -1, pendingCheckpointSize = 0;
    std::optional<TCheckpointBuilder> state;
    if (version >= 3)
        state.emplace();
    auto damaged = [&](std::string problem) {
        scan.State = TJournalState::Damaged;
        scan.DamagedAt = pos;
        scan.Problem = std::move(problem);
        return scan;
    };
    auto readError = [&] { return unreadable("a read of it failed at byte " + std::to_string(pos)); };
    // A committed transaction, begun at `start`, whose commit of `length`
    // bytes is at `pos`: it is read, and the reading goes on after it.
    auto take = [&](TTransaction&& committed, int64_t start, uint32_t length) {
        scan.Starts.push_back(start);
        scan.Commits.push_back(pos);
        scan.Transactions.push_back(std::move(committed));
        pos += length;
        scan.GoodEnd = pos;
        ++next;
    };
    // What the units of the unfinished append tell: the whole ones, and the
    // old bytes of the record at `pos` as far as it reads. In a record that
    // fails its CRC a zero may be a page that never reached the disk: only
    // the other bytes tell.
    auto keepTail = [&](bool broken) {
        scan.SetAside = size - scan.GoodEnd;
        scan.TornEntries = std::move(pending);
        pending.clear();
        std::span<const uint8_t> rest;
        const int64_t length = std::min<int64_t>(size - pos, MaxJournalRecordSize);
        std::vector<TExeRun> told;
        if (version != 1 && pieces.Get(pos, static_cast<size_t>(length), &rest))
            ParsePartialUnit(rest, version, next, &told);
        for (TExeRun& run : told) {
            if (!InFile(std::span(&run, 1), fileSize, baseOffset))
                continue;  // nothing of the file: it tells nothing
            if (!broken) {
                scan.TornOld.push_back(std::move(run));
                continue;
            }
            for (size_t i = 0; i < run.Bytes.size();) {
                size_t end = i;
                while (end < run.Bytes.size() && run.Bytes[end] != 0)
                    ++end;
                if (end > i)
                    scan.TornOld.push_back({run.ExeOffset + static_cast<int64_t>(i),
                                            std::vector<uint8_t>(run.Bytes.begin() + static_cast<ptrdiff_t>(i),
                                                                 run.Bytes.begin() + static_cast<ptrdiff_t>(end))});
                i = end + 1;
            }
        }
    };
    // Damage at `pos`, after the last commit. With a later transaction
    // behind it, it lies inside the history; otherwise it may be the last
    // append's pages that never reached the disk, and the file decides.
    auto damagedInTail = [&](std::string problem) {
        std::vector<TExeRun> behind;
        const THidden hidden = FindHiddenRecord(pieces, pos, version, next, &behind);
        if (version == 1 || hidden == THidden::Later || hidden == THidden::Unknown)
            return damaged(std::move(problem));
        keepTail(true);
        for (TExeRun& run : behind)
            if (InFile(std::span(&run, 1), fileSize, baseOffset))
                scan.TornOld.push_back(std::move(run));
        scan.DamageInTail = true;
        return damaged(std::move(problem));
    };
    // The journal ends in an append cut short at `pos`, unless a transaction
    // finished behind it.
    auto torn = [&](int64_t at) {
        std::vector<TExeRun> behind;
        switch (FindHiddenRecord(pieces, at, version, next, &behind)) {
        case THidden::Later: return damaged("a record is broken and a later change follows it");
        case THidden::Unknown: return damaged("a record is broken and what follows it cannot be told");
        case THidden::Same:
            if (version == 1)
                return damaged("a record is broken and a later change follows it");
            return damagedInTail("a record is broken and the commit of its change follows it");
        case THidden::None: break;
        }
        // Units, then the start of the commit: every unit is known.
        std::span<const uint8_t> rest;
        constexpr std::array<uint8_t, 3> CommitLead = {'Q', 'J', 'C'};
        scan.TornUnitsWhole = version != 1 && !pending.empty() &&
                              pieces.Get(at, static_cast<size_t>(std::min<int64_t>(3, size - at)), &rest) &&
                              StartsWith(rest, CommitLead);
        // The commit's kind follows its magic, size, number and time.
        // (A checkpoint begins the same way, after every unit too.)
        constexpr int64_t KindAt = 4 + 4 + 8 + 8;
        const bool commitBegun =
            scan.TornUnitsWhole && size - at >= 4 && pieces.Get(at, 4, &rest) && StartsWith(rest, CommitMagic);
        if (commitBegun && size - at > KindAt && pieces.Get(at + KindAt, 1, &rest) && IsKind(rest[0]))
            scan.TornKind = static_cast<TChangeKind>(rest[0]);
        // Cut only in its CRC: every field is there.
        if (commitBegun && pieces.Get(at, static_cast<size_t>(size - at), &rest)) {
            TTransaction commit;
            if (ParseTornCommit(rest, version, pending.size(), &commit) && commit.Sequence == next &&
                Reverses(commit.Kind) != commit.Targets.empty() && commit.Entries.size() == pending.size())
                scan.TornCommit = std::move(commit);
        }
        keepTail(false);
        scan.State = TJournalState::TornTail;
        return scan;
    };

    while (pos < size) {
        const int64_t left = size - pos;
        std::span<const uint8_t> head;
        if (!pieces.Get(pos, static_cast<size_t>(std::min<int64_t>(left, RecordHeadSize)), &head))
            return readError();
        const bool known = version == 1 ? StartsWith(head, Version1Magic)
                                        : StartsWith(head, UnitMagic) || StartsWith(head, CommitMagic) ||
                                              (version >= 3 && StartsWith(head, CheckpointMagic));
        if (left < static_cast<int64_t>(RecordHeadSize) || !known) {
            const std::span<const uint8_t> start = head.first(std::min(head.size(), UnitMagic.size()));
            const bool magicCut =
                left < 4 && (version == 1 ? PrefixOf(start, Version1Magic)
                                          : PrefixOf(start, UnitMagic) || PrefixOf(start, CommitMagic) ||
                                                (version >= 3 && PrefixOf(start, CheckpointMagic)));
            if (magicCut || (left < static_cast<int64_t>(RecordHeadSize) && known) ||
                ZerosToTheEnd(pieces, pos, &readFailed))
                return torn(pos);
            return readFailed ? readError() : damagedInTail("a record of an unknown kind");
        }
        const uint32_t declared = LoadU32(head, 4);
        if (declared < RecordHeadSize + 4 || declared > MaxJournalRecordSize)
            return damagedInTail("a record of an impossible size");
        if (declared > left)
            return torn(pos);
        std::span<const uint8_t> record;
        if (!pieces.Get(pos, declared, &record))
            return readError();
        if (!CrcHolds(record))
            return damagedInTail("a record fails its checksum");

        if (version == 1) {
            TTransaction change;
            if (!ParseVersion1(record, &change) || change.Sequence != next)
                return damaged("a change is out of order or does not read");
            take(std::move(change), pos, declared);
            continue;
        }
        if (StartsWith(record, UnitMagic)) {
            uint64_t transaction = 0;
            TJournalEntry entry;
            if (!ParseUnit(record, version, &transaction, &entry) || transaction != next)
                return damaged("a unit is out of order or does not read");
            if (!InFile(entry, fileSize, baseOffset))
                return damaged("a unit changes bytes outside the file");
            if (pending.empty())
                pendingStart = pos;
            if (pendingCheckpoint)
                return damaged("a unit follows the checkpoint of its change");
            pending.push_back(std::move(entry));
            pos += declared;
            continue;
        }
        if (StartsWith(record, CheckpointMagic)) {
            TJournalCheckpoint checkpoint;
            if (!ParseCheckpoint(record, &checkpoint) || checkpoint.Sequence != next || pending.empty() ||
                pendingCheckpoint)
                return damaged("a checkpoint is out of order or does not read");
            pendingCheckpoint = std::move(checkpoint);
            pendingCheckpointAt = pos;
            pendingCheckpointSize = declared;
            pos += declared;
            continue;
        }
        TTransaction committed;
        uint32_t units = 0;
        int64_t checkpointAt = -1;
        if (!ParseCommit(record, version, &committed, &units, &checkpointAt) || committed.Sequence != next ||
            pending.empty() || units != pending.size() || Reverses(committed.Kind) == committed.Targets.empty())
            return damaged("a commit does not match the units before it");
        if (checkpointAt != (pendingCheckpoint ? pendingCheckpointAt : scan.CheckpointAt))
            return damaged("a commit does not name the latest checkpoint");
        committed.Entries = std::move(pending);
        pending.clear();
        if (state) {
            state->Add(committed, {pendingStart, pos});
            if (pendingCheckpoint && !state->Matches(*pendingCheckpoint)) {
                pos = pendingCheckpointAt;
                return damaged("a checkpoint does not agree with the changes before it");
            }
        }
        if (pendingCheckpoint) {
            scan.CheckpointAt = pendingCheckpointAt;
            scan.CheckpointSize = pendingCheckpointSize;
            pendingCheckpoint.reset();
        }
        take(std::move(committed), pendingStart, declared);
    }
    if (!pending.empty()) {
        // Units without their commit: the append stopped before it (after
        // its checkpoint, which follows every unit, all of them are known).
        scan.State = TJournalState::TornTail;
        scan.SetAside = size - scan.GoodEnd;
        scan.TornUnitsWhole = pendingCheckpoint.has_value();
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
