// SPDX-License-Identifier: GPL-3.0-or-later
// The journal of one file: opening it, appending a transaction durably,
// cutting it back, rewriting an old version.

#include "data/Journal.h"

#include "base/FileIO.h"
#include "data/JournalFormat.h"

#include <algorithm>
#include <optional>

#include <chrono>
#include <new>

using namespace journalformat;

namespace {

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::filesystem::path JournalPathFor(const std::filesystem::path& file)
{
    // A file opened through a symbolic link is the file the link names: its
    // journal lies beside that file, where an open by the file's own name
    // finds it too. (A link that cannot be followed is left as it is: the
    // open of the file itself then says why.)
    std::filesystem::path target = file;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(target, error) || error)
            break;
        const std::filesystem::path named = std::filesystem::read_symlink(target, error);
        if (error)
            break;
        target = named.is_absolute() ? named : (target.parent_path() / named).lexically_normal();
    }
    std::filesystem::path journal = target;
    journal += ".quarnel-journal";
    return journal;
}

bool CheckpointDue(int64_t checkpointAt, int64_t checkpointSize, int64_t start)
{
    const int64_t since =
        checkpointAt >= 0 ? start - (checkpointAt + checkpointSize) : start - static_cast<int64_t>(JournalHeaderSize);
    return since > std::max(CheckpointSpacing, checkpointSize);
}

TJournalEncoder::TJournalEncoder(int64_t fileSize, int64_t baseOffset)
    : fileSize_(fileSize), baseOffset_(baseOffset), state_(std::make_unique<TCheckpointBuilder>())
{
}

TJournalEncoder::~TJournalEncoder() = default;

std::vector<uint8_t> TJournalEncoder::Next(const TTransaction& transaction, bool checkpoint)
{
    std::vector<uint8_t> bytes;
    if (size_ == 0) {
        bytes = EncodeJournalHeader(fileSize_, baseOffset_);
        size_ = static_cast<int64_t>(bytes.size());
    }
    const int64_t start = size_;
    std::optional<TJournalCheckpoint> state;
    if (checkpoint || CheckpointDue(checkpointAt_, checkpointSize_, start)) {
        TCheckpointBuilder with = *state_;
        with.Add(transaction, {start, 0});
        state = with.Checkpoint();
    }
    TEncodedPlaces places;
    const std::vector<uint8_t> encoded =
        EncodeTransaction(transaction, JournalVersion, start, checkpointAt_, state ? &*state : nullptr, &places);
    state_->Add(transaction, {start, places.CommitAt});
    if (state) {
        checkpointAt_ = places.CheckpointAt;
        checkpointSize_ = places.CheckpointSize;
    }
    size_ += static_cast<int64_t>(encoded.size());
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    return bytes;
}

// ---- TJournal ----

TStatus TJournal::Open(const std::filesystem::path& file, int64_t fileSize, int64_t baseOffset, TJournal* journal)
{
    journal->file_ = file;
    journal->path_ = JournalPathFor(file);
    journal->fileSize_ = fileSize;
    journal->baseOffset_ = baseOffset;
    return journal->Load(-1, false);
}

TStatus TJournal::Load(int64_t limit, bool whole)
{
    scan_ = TJournalScan{};
    if (!PathIsTaken(path_))
        return TStatus::Success();  // nothing recorded yet

    auto unreadable = [this](std::string problem, TStatus status) {
        scan_ = TJournalScan{};
        scan_.State = TJournalState::Unreadable;  // nothing is appended to it
        scan_.Problem = std::move(problem);
        return status;
    };
    TStatus status;
    TFile in = TFile::Open(path_, TOpenMode::ReadOwnShared, &status);
    int64_t size = 0;
    if (in.IsOpen())
        status = in.Size(&size);
    if (!status)
        return unreadable(status.Reason(), status.Within("the change journal " + path_.string() + " cannot be read"));
    if (size > MaxJournalSize) {
        const std::string problem = "it is " + std::to_string(size) + " bytes, more than the " +
                                    std::to_string(MaxJournalSize >> 20) + " MiB this program ever writes";
        return unreadable(problem, TStatus::Failure(TReason::JournalUnusable,
                                                    "the change journal " + path_.string() + " " + problem));
    }
    if (limit >= 0)
        size = std::min(size, limit);
    const TJournalSource read = [&in](int64_t pos, std::span<uint8_t> out) { return in.ReadExactAt(pos, out).Ok(); };
    try {
        const TFastOpen fast =
            whole ? TFastOpen::ReadWhole : ReadJournalFromCheckpoint(read, size, fileSize_, baseOffset_, &scan_);
        if (fast == TFastOpen::ReadFailed)  // as a whole reading tells it
            return unreadable("a read of it failed", TStatus::Success());
        if (fast == TFastOpen::ReadWhole)
            scan_ = ScanJournal(read, size, fileSize_, baseOffset_);
    } catch (const std::bad_alloc&) {
        return unreadable("it does not fit in memory",
                          TStatus::Failure(TReason::JournalUnusable,
                                           "the change journal " + path_.string() + " does not fit in memory"));
    }
    in.Close();
    return TStatus::Success();
}

TStatus TJournal::ReadWhole()
{
    if (!scan_.Fast)
        return TStatus::Success();
    return Load(scan_.Size, true);
}

const TTransaction* TJournal::Last() const
{
    if (!scan_.Transactions.empty())
        return &scan_.Transactions.back();
    return scan_.BaseLast ? &*scan_.BaseLast : nullptr;
}

namespace {

using TSpanReader = bool (*)(const TJournalSource&, int64_t, uint32_t, TJournalSpan, uint64_t, TTransaction*);

}  // namespace

TStatus TJournal::Read(uint64_t sequence, TTransaction* transaction) const
{
    return ReadAs(sequence, transaction, true);
}

TStatus TJournal::ReadHead(uint64_t sequence, TTransaction* transaction) const
{
    return ReadAs(sequence, transaction, false);
}

TStatus TJournal::ReadAs(uint64_t sequence, TTransaction* transaction, bool units) const
{
    const std::string journalName = "the change journal " + path_.string();
    if (sequence == 0 || sequence > Count())
        return TStatus::Failure(journalName + " holds no change " + std::to_string(sequence));
    const TTransaction* held = sequence > scan_.Base.Sequence ? &scan_.Transactions[sequence - scan_.Base.Sequence - 1]
                               : scan_.BaseLast && sequence == scan_.Base.Sequence ? &*scan_.BaseLast
                                                                                   : nullptr;
    if (held) {
        if (units) {
            *transaction = *held;
        } else {
            *transaction =
                TTransaction{held->Sequence, held->TimeMs, held->Kind, held->Targets, held->BaseOffset, {}, held->Mods};
        }
        return TStatus::Success();
    }
    // Opened for this read alone, so that no handle keeps the journal from
    // being appended to or replaced meanwhile.
    TStatus status;
    TFile in = TFile::Open(path_, TOpenMode::ReadOwnShared, &status);
    int64_t size = 0;
    if (status)
        status = in.Size(&size);
    if (!status)
        return status.Within(journalName + " cannot be read");
    const TJournalSource read = [&in](int64_t pos, std::span<uint8_t> out) { return in.ReadExactAt(pos, out).Ok(); };
    const TSpanReader reader = units ? &ReadJournalTransaction : &ReadJournalCommit;
    if (!reader(read, std::min(size, scan_.Size), scan_.Version, scan_.Base.Index[sequence - 1], sequence,
                transaction) ||
        !std::all_of(transaction->Entries.begin(), transaction->Entries.end(),
                     [this](const TJournalEntry& entry) { return InFile(entry, fileSize_, baseOffset_); }))
        return TStatus::Failure(TReason::JournalUnusable,
                                journalName + " does not read where change " + std::to_string(sequence) + " lies");
    return TStatus::Success();
}

TUndoModel TJournal::UndoModel() const { return BuildUndoModel(scan_.Transactions, scan_.Base.Model); }

namespace {

// The checkpoint's runs with the transactions after it laid on: their old
// bytes under what is there (the oldest), or their new bytes over it (the
// newest).
std::vector<TExeRun> Layered(const std::vector<TExeRun>& checkpoint, std::span<const TTransaction> after, bool oldest)
{
    if (after.empty())
        return checkpoint;
    TByteRuns runs;
    for (const TExeRun& run : checkpoint)
        runs.Put(run.ExeOffset, run.Bytes);
    for (const TTransaction& t : after)
        for (const TJournalEntry& entry : t.Entries)
            for (const TJournalPiece& piece : entry.Pieces) {
                if (oldest)
                    runs.PutUnder(piece.ExeOffset, piece.Old);
                else
                    runs.Put(piece.ExeOffset, piece.New);
            }
    return ExeRunsOf(runs);
}

}  // namespace

std::vector<TExeRun> TJournal::Oldest() const { return Layered(scan_.Base.Oldest, scan_.Transactions, true); }

std::vector<TExeRun> TJournal::Newest() const { return Layered(scan_.Base.Newest, scan_.Transactions, false); }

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

namespace {

// The state after `added`, appended to what `scan` holds.
TJournalCheckpoint StateWith(const TJournalScan& scan, const TTransaction& added, int64_t start)
{
    TCheckpointBuilder state(scan.Base);
    for (size_t i = 0; i < scan.Transactions.size(); ++i)
        state.Add(scan.Transactions[i], {scan.Starts[i], scan.Commits[i]});
    state.Add(added, {start, 0});
    return state.Checkpoint();
}

// What is known once the transaction is in the journal at `start`.
void Appended(TJournalScan& scan, TTransaction transaction, int64_t start, const TEncodedPlaces& places,
              const std::optional<TJournalCheckpoint>& checkpoint)
{
    if (checkpoint) {
        // The checkpoint holds everything before: only the transaction
        // itself stays in memory.
        scan.Base = *checkpoint;
        scan.Base.Index.back() = {start, places.CommitAt};
        scan.Transactions.clear();
        scan.Starts.clear();
        scan.Commits.clear();
        scan.CheckpointAt = places.CheckpointAt;
        scan.CheckpointSize = places.CheckpointSize;
        scan.BaseLast = std::move(transaction);
        return;
    }
    scan.Transactions.push_back(std::move(transaction));
    scan.Starts.push_back(start);
    scan.Commits.push_back(places.CommitAt);
}

}  // namespace

TStatus TJournal::Append(TTransaction& transaction)
{
    if (!Usable())
        return TStatus::Failure(TReason::JournalUnusable, Unusable());
    const std::string journalName = "the change journal " + path_.string();
    if (scan_.State == TJournalState::Clean && scan_.Version != JournalVersion)
        return TStatus::Failure(TReason::JournalUnusable, journalName + " has not been brought to the current version");

    TTransaction stamped = transaction;
    stamped.Sequence = Count() + 1;
    if (stamped.TimeMs == 0)
        stamped.TimeMs = NowMs();
    stamped.BaseOffset = baseOffset_;
    if (const std::string why = Malformed(stamped, fileSize_); !why.empty())
        return TStatus::Failure(why);
    const bool first = scan_.GoodEnd == 0;
    std::vector<uint8_t> bytes = first ? EncodeJournalHeader(fileSize_, baseOffset_) : std::vector<uint8_t>{};
    const int64_t start = first ? static_cast<int64_t>(bytes.size()) : scan_.GoodEnd;
    std::optional<TJournalCheckpoint> checkpoint;
    if (CheckpointDue(scan_.CheckpointAt, scan_.CheckpointSize, start))
        checkpoint = StateWith(scan_, stamped, start);
    TEncodedPlaces places;
    const std::vector<uint8_t> encoded = EncodeTransaction(stamped, JournalVersion, start, scan_.CheckpointAt,
                                                           checkpoint ? &*checkpoint : nullptr, &places);
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    if (scan_.GoodEnd + static_cast<int64_t>(bytes.size()) > MaxJournalSize)
        return TStatus::Failure(TReason::JournalUnusable,
                                journalName + " is full (" + std::to_string(MaxJournalSize >> 20) + " MiB)");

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

    Appended(scan_, stamped, start, places, checkpoint);
    scan_.GoodEnd += static_cast<int64_t>(bytes.size());
    scan_.Size = scan_.GoodEnd;
    scan_.State = TJournalState::Clean;
    scan_.Version = JournalVersion;
    transaction = std::move(stamped);
    return TStatus::Success();
}

TStatus TJournal::OpenAsRead(TFile* file, bool* changed) const
{
    TStatus status;
    *file = TFile::Open(path_, TOpenMode::CreateReadWriteExclusive, &status);
    int64_t now = 0;
    if (status)
        status = file->Size(&now);
    *changed = status && now != scan_.Size;
    if (*changed)
        return TStatus::Failure(TReason::JournalUnusable,
                                "the change journal " + path_.string() + " was changed by another program");
    return status;
}

TStatus TJournal::CutTo(int64_t size, const char* what)
{
    TFile file;
    bool changed = false;
    TStatus status = OpenAsRead(&file, &changed);
    if (changed)
        return status;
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

int64_t TJournal::LastStart() const
{
    return scan_.Transactions.empty() ? scan_.Base.Index.back().Start : scan_.Starts.back();
}

TStatus TJournal::Forget(int64_t start)
{
    if (scan_.Transactions.size() > 1 || (scan_.Transactions.size() == 1 && scan_.Base.Sequence == 0)) {
        scan_.Transactions.pop_back();
        scan_.Starts.pop_back();
        scan_.Commits.pop_back();
        scan_.GoodEnd = start;
        return TStatus::Success();
    }
    // The checkpoint's own transaction, or the one after it: what was known
    // before it is read again, as if the journal ended there (bounded as
    // every open is).
    return Load(start, false);
}

TStatus TJournal::DropLast()
{
    if (Count() == 0 || !Usable())
        return TStatus::Failure("the change journal " + path_.string() + " has no change to take back");
    const int64_t start = LastStart();
    if (TStatus cut = CutTo(start, "taking back its last change"); !cut)
        return cut;
    if (TStatus forgotten = Forget(start); !forgotten)
        return forgotten;
    scan_.SetAside = 0;
    scan_.State = TJournalState::Clean;
    return TStatus::Success();
}

namespace {

bool HasTornTail(const TJournalScan& scan)
{
    return scan.State == TJournalState::TornTail || (scan.State == TJournalState::Damaged && scan.DamageInTail);
}

void EndTornTail(TJournalScan& scan)
{
    scan.SetAside = 0;
    scan.TornEntries.clear();
    scan.TornOld.clear();
    scan.TornUnitsWhole = scan.DamageInTail = false;
    scan.TornKind.reset();
    scan.TornCommit.reset();
    scan.Problem.clear();
    scan.DamagedAt = 0;
    scan.State = TJournalState::Clean;
}

}  // namespace

TStatus TJournal::CutTornTail()
{
    if (!HasTornTail(scan_))
        return TStatus::Success();
    if (TStatus cut = CutTo(scan_.GoodEnd, "cutting off an unfinished change"); !cut)
        return cut;
    EndTornTail(scan_);
    return TStatus::Success();
}

TStatus TJournal::Upgrade()
{
    if (scan_.Version == JournalVersion || scan_.State != TJournalState::Clean)
        return TStatus::Success();
    const std::string journalName = "the change journal " + path_.string();
    // Read whole (an earlier version has no checkpoint): every transaction
    // is in memory, and the last one gets a checkpoint, so that the next
    // open reads from there.
    TJournalEncoder encoder(fileSize_, baseOffset_);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < scan_.Transactions.size(); ++i) {
        const std::vector<uint8_t> encoded = encoder.Next(scan_.Transactions[i], i + 1 == scan_.Transactions.size());
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }
    if (bytes.empty())
        bytes = EncodeJournalHeader(fileSize_, baseOffset_);
    if (TStatus written = WriteFileReplacing(path_, bytes); !written)
        return written.Within(journalName + " cannot be brought to the current version");
    return Load(-1, false);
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
    return Load(-1, false);
}

void TJournal::SetUnusable(TJournalState state, std::string problem)
{
    if (state == TJournalState::Damaged && scan_.State != TJournalState::Damaged)
        scan_.DamagedAt = scan_.GoodEnd;
    scan_.State = state;
    scan_.Problem = std::move(problem);
}

void TJournal::ForgetLast()
{
    if (Count() == 0)
        return;
    const int64_t size = scan_.Size;
    if (TStatus forgotten = Forget(LastStart()); !forgotten)
        SetUnusable(TJournalState::Unreadable, forgotten.Reason());
    scan_.Size = size;  // the journal itself is as it was
}

TStatus TJournal::FinishTornCommit(bool write)
{
    if (scan_.State != TJournalState::TornTail || !scan_.TornCommit)
        return TStatus::Failure("the change journal " + path_.string() + " has no change whose commit to finish");
    TTransaction transaction = *scan_.TornCommit;
    transaction.Entries = scan_.TornEntries;
    const int64_t start = scan_.GoodEnd;
    // Without a checkpoint: the one the append may have carried would have
    // to be written again byte for byte; the next one comes soon enough.
    TEncodedPlaces places;
    const std::vector<uint8_t> bytes =
        EncodeTransaction(transaction, scan_.Version, start, scan_.CheckpointAt, nullptr, &places);
    if (write) {
        // The units are written again as they are, then the commit; what
        // lay after it (a checkpoint, the old commit) is cut off. Cut short
        // again, the journal reads as before, or as a torn append after the
        // finished change.
        TFile file;
        bool changed = false;
        TStatus status = OpenAsRead(&file, &changed);
        if (changed)
            return status;
        if (status)
            status = file.WriteAt(start, bytes);
        if (status && scan_.Size != start + static_cast<int64_t>(bytes.size()))
            status = file.Truncate(start + static_cast<int64_t>(bytes.size()));
        if (status)
            status = file.Sync();
        if (!status)
            return status.Within("the change journal " + path_.string() +
                                 " cannot be finished (the commit of its last change)");
        file.Close();
    }
    EndTornTail(scan_);
    scan_.Transactions.push_back(std::move(transaction));
    scan_.Starts.push_back(start);
    scan_.Commits.push_back(places.CommitAt);
    scan_.GoodEnd = start + static_cast<int64_t>(bytes.size());
    scan_.Size = scan_.GoodEnd;
    return TStatus::Success();
}

void TJournal::ForgetTornTail()
{
    if (HasTornTail(scan_))
        EndTornTail(scan_);
}
