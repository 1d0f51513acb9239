// SPDX-License-Identifier: GPL-3.0-or-later
// The document: opening a game file for writing or for reading, and the
// user's actions on it, each one transaction of the file's journal.

#include "document/Document.h"

#include "base/FileIO.h"
#include "data/TableFiles.h"
#include "data/Vcdiff.h"
#include "data/Workbook.h"
#include "document/OpenGameFile.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace {

bool Holds(const std::vector<uint64_t>& list, uint64_t sequence)
{
    return std::find(list.begin(), list.end(), sequence) != list.end();
}

// For messages: "change 7 (...)", with the name of the first unit in the brackets, or plain
// "change 7" for a transaction without units.
std::string Named(const TTransaction& transaction)
{
    return "change " + std::to_string(transaction.Sequence) +
           (transaction.Entries.empty() ? "" : " (" + ChangeName(transaction.Entries.front()) + ")");
}

// The unit of a transaction that writes offset `at` (from the executable's
// start), if any.
const TJournalEntry* UnitAt(const TTransaction& transaction, int64_t at)
{
    // A piece covers a half-open stretch: at offset 100 with 4 new bytes it holds 100 to 103, and
    // 104 belongs to no part of it.
    for (const TJournalEntry& entry : transaction.Entries)
        for (const TJournalPiece& piece : entry.Pieces)
            if (at >= piece.ExeOffset && at < piece.ExeOffset + static_cast<int64_t>(piece.New.size()))
                return &entry;
    return nullptr;
}

// The transaction's units the other way round: an undo writes the old bytes
// back, last unit first.
std::vector<TJournalEntry> Reversed(const TTransaction& transaction)
{
    std::vector<TJournalEntry> entries;
    // Both levels are turned round, the units here and the pieces within each below, so that bytes
    // written twice end at their earliest value: 1 to 2 and 2 to 3 become 3 to 2 and 2 to 1.
    for (auto entry = transaction.Entries.rbegin(); entry != transaction.Entries.rend(); ++entry) {
        TJournalEntry reversed = *entry;
        std::reverse(reversed.Pieces.begin(), reversed.Pieces.end());
        for (TJournalPiece& piece : reversed.Pieces)
            std::swap(piece.Old, piece.New);
        entries.push_back(std::move(reversed));
    }
    return entries;
}

// Used where a progress callback answers false. ExportPatch also recognises its own stop by this
// kind of refusal.
TStatus Stopped() { return TStatus::Refusal(TRefusal::Stopped, "stopped before anything was written"); }

}  // namespace

// Finds where the executable starts, opens the store over fresh game data, and falls back to
// viewing if the request allows it. On failure the result is null and the reason goes to *status,
// when the caller gave one.
std::unique_ptr<TDocument> TDocument::Open(const TOpenRequest& request, TStatus* status)
{
    auto fail = [status](TStatus failure) -> std::unique_ptr<TDocument> {
        if (status)
            *status = std::move(failure);
        return nullptr;
    };
    int64_t base = 0;
    // A given offset is taken as it stands; the search for the executable, and its refusals, are
    // skipped.
    if (request.BaseOffset)
        base = *request.BaseOffset;
    else if (TStatus located = LocateExecutable(request.Path, request.AllowBootBin, &base); !located)
        return fail(located);

    std::unique_ptr<TDocument> document(new TDocument);
    document->data_ = std::make_unique<TGameData>();
    document->data_->FileName = request.Path;
    document->data_->BaseOffset = base;
    TStatus opened;
    document->store_ = TFileStore::Open(*document->data_, request.Access, &opened, request.Journalling);
    // Only a lack of write access leads to a second, read-only attempt. Any other failure, or a
    // request that did not ask for writing, is reported as it is.
    if (!document->store_ && request.ViewWhenNotWritable && request.Access == TFileStore::TAccess::ReadWrite &&
        (opened.Code() == TReason::PermissionDenied || opened.Code() == TReason::ReadOnlyFileSystem)) {
        // Kept before the second attempt reuses `opened`; otherwise the reason for viewing would
        // be lost.
        document->viewedBecause_ = opened;
        document->store_ =
            TFileStore::Open(*document->data_, TFileStore::TAccess::ReadOnly, &opened, request.Journalling);
    }
    if (!document->store_)
        return fail(opened);
    // One set of names serves the exports, imports and comparisons below, whichever edition they
    // are asked for.
    document->names_ = NameTables(TEdition::Simplified);
    if (status)
        *status = TStatus::Success();
    return document;
}

TDocument::~TDocument()
{
    // The store lets go of the copy first.
    store_.reset();
    FreeGameData(data_);
}

// These three hand over to the store. The actions below share one pattern: once a transaction has
// begun, a failure or a stop before the commit goes through Abandon, and everything else ends in
// Commit.
TStatus TDocument::Begin(TChangeKind kind) { return store_->Begin(kind); }
TStatus TDocument::Commit(uint64_t* sequence) { return store_->Commit(sequence); }
void TDocument::Abandon() { store_->Abandon(); }

// ---- history ----

TUndoModel TDocument::UndoState() const { return Journal().UndoModel(); }

uint64_t TDocument::TransactionCount() const { return Journal().Count(); }

// Empty when the journal cannot read that sequence, so callers test the result before they use it.
std::optional<TTransaction> TDocument::Transaction(uint64_t sequence) const
{
    TTransaction transaction;
    if (!Journal().Read(sequence, &transaction))
        return std::nullopt;
    return transaction;
}

namespace {

// The first byte of `expected` that the file (with what is staged) does not
// hold, and the latest transaction after `after` that wrote it.
struct TMismatch {
    // Found without a Writer means the bytes differ but no transaction in the searched range wrote
    // them. Unit has a meaning only together with Writer.
    bool Found = false;
    std::optional<TTransaction> Writer;
    TJournalEntry Unit;
};

// Reads all expected runs at once and stops at the first byte that differs. When the read fails,
// Found is false as well, so the caller has to look at *status before trusting a clean result.
TMismatch FindMismatch(TFileStore& store, const std::vector<TExeRun>& expected, uint64_t after, TStatus* status)
{
    TMismatch mismatch;
    std::vector<std::vector<uint8_t>> held;
    *status = store.ReadCurrent(expected, &held);
    if (!*status)
        return mismatch;
    for (size_t r = 0; r < expected.size() && !mismatch.Found; ++r)
        for (size_t i = 0; i < held[r].size(); ++i) {
            if (held[r][i] == expected[r].Bytes[i])
                continue;
            mismatch.Found = true;
            // Newest first, read only as far as the writer.
            const int64_t at = expected[r].ExeOffset + static_cast<int64_t>(i);
            const TJournal& journal = store.Journal();
            TTransaction t;
            // With 9 transactions and `after` 5, this tries 9, 8, 7 and 6. A sequence that does
            // not read is passed over, not treated as an error.
            for (uint64_t sequence = journal.Count(); sequence > after; --sequence) {
                if (!journal.Read(sequence, &t))
                    continue;
                if (const TJournalEntry* unit = UnitAt(t, at)) {
                    mismatch.Unit = *unit;
                    mismatch.Writer = std::move(t);
                    break;
                }
            }
            // Leaves the inner loop; the outer one ends by its test of Found.
            break;
        }
    return mismatch;
}

// The last time a transaction was applied: itself, or its latest redo
// (looked for newest first, in the commits alone).
uint64_t LastApplied(const TJournal& journal, uint64_t sequence)
{
    TTransaction t;
    // Say change 3 was undone by 5 and redone by 8: the answer is 8. A search after 8 then passes
    // over the undo and the redo, which wrote the same bytes but are no later change.
    for (uint64_t later = journal.Count(); later > sequence; --later)
        if (journal.ReadHead(later, &t) && t.Kind == TChangeKind::Redo && Holds(t.Targets, sequence))
            return later;
    return sequence;
}

}  // namespace

// Asks the question StageReversal asks for an undo, without staging anything. Empty covers several
// cases: the change does not read, the file cannot be read, nothing differs, or no later
// transaction accounts for the difference.
std::optional<TDocument::TLaterChange> TDocument::LaterChange(uint64_t sequence) const
{
    const std::optional<TTransaction> target = Transaction(sequence);
    if (!target)
        return std::nullopt;
    TStatus status;
    const TMismatch mismatch =
        FindMismatch(*store_, NewestBytes(target->Entries), LastApplied(Journal(), sequence), &status);
    if (!status || !mismatch.Writer)
        return std::nullopt;
    return TLaterChange{mismatch.Writer->Sequence, mismatch.Unit};
}

// Needs a transaction already begun, and leaves it open on failure: the caller abandons it. The
// check comes before the first Stage, so a refused reversal has staged nothing of its own.
TStatus TDocument::StageReversal(const TTransaction& target, bool undo)
{
    // An undo needs the file to hold what the transaction wrote; a redo, what
    // it found.
    const std::vector<TExeRun> expected = undo ? NewestBytes(target.Entries) : OldestBytes(target.Entries);
    TStatus status;
    // An undo looks only past the target's last application, so the target is not named as its own
    // obstacle. A redo searches the whole journal and names the newest transaction that wrote the
    // byte.
    const TMismatch mismatch =
        FindMismatch(*store_, expected, undo ? LastApplied(Journal(), target.Sequence) : 0, &status);
    if (!status)
        return status;
    // Two different answers: with a writer, a refusal that carries both sequences, so the caller
    // can point to the change in the way; without one, a failure saying the file was changed
    // outside the journal.
    if (mismatch.Found) {
        const char* what = undo ? "undone" : "redone";
        if (mismatch.Writer)
            return TStatus::Refusal(undo ? TRefusal::UndoOverlapped : TRefusal::RedoOverlapped,
                                    Named(target) + " cannot be " + what + " on its own: change " +
                                        std::to_string(mismatch.Writer->Sequence) + " (" + ChangeName(mismatch.Unit) +
                                        ") changed the same bytes since",
                                    target.Sequence, mismatch.Writer->Sequence);
        return TStatus::Failure(
            TReason::ChangedOnDisk,
            ChangeName(target.Entries.front()) + " was changed in the file since " + Named(target) + " wrote it");
    }
    // Both branches make a fresh list, since each entry is moved into the store while the target
    // is const. A redo stages the entries as they were recorded, in their first order.
    for (TJournalEntry& entry : undo ? Reversed(target) : std::vector<TJournalEntry>(target.Entries))
        if (TStatus staged = store_->Stage(std::move(entry)); !staged)
            return staged;
    return TStatus::Success();
}

// Undoes one change on its own, not necessarily the latest; 0 stands for the last one in effect.
// The change may be older than others as long as its bytes still stand, which StageReversal
// checks.
TStatus TDocument::Undo(uint64_t sequence, uint64_t* undone)
{
    if (TStatus writable = Writable(); !writable)
        return writable;
    const TUndoModel model = UndoState();
    if (sequence == 0) {
        if (model.Done.empty())
            return TStatus::Refusal(TRefusal::NothingToUndo, "there is no change to undo");
        sequence = model.Done.back();
    }
    const std::optional<TTransaction> target = Transaction(sequence);
    // Tested ahead of the list of changes in effect, so that a conversion gets this explanation
    // whether or not the list holds it.
    if (target && target->Kind == TChangeKind::Conversion)
        return TStatus::Refusal(TRefusal::ConversionIsNoEdit,
                                "the first-open conversion is a condition of editing the file, not an edit; "
                                "only a return to the original takes it back",
                                sequence);
    if (!target || !Holds(model.Done, sequence))
        return TStatus::Refusal(
            TRefusal::NotInEffect,
            (target ? Named(*target) : "change " + std::to_string(sequence)) + " is not in effect and cannot be undone",
            sequence);
    // From here on the transaction is open, so each way out passes through Abandon or Commit.
    if (TStatus begun = store_->Begin(TChangeKind::Undo, {sequence}); !begun)
        return begun;
    if (TStatus staged = StageReversal(*target, true); !staged) {
        Abandon();
        return staged;
    }
    TStatus committed = Commit();
    // *undone is set only after a successful commit; on failure the caller's value is left alone.
    if (committed && undone)
        *undone = sequence;
    return committed;
}

// Undoes the given change and all those in effect after it, as one transaction: either every one
// of them is taken back or none is.
TStatus TDocument::UndoBackTo(uint64_t sequence, std::vector<uint64_t>* undone)
{
    if (TStatus writable = Writable(); !writable)
        return writable;
    const TUndoModel model = UndoState();
    const auto at = std::find(model.Done.begin(), model.Done.end(), sequence);
    if (at == model.Done.end())
        return TStatus::Refusal(TRefusal::NotInEffect,
                                "change " + std::to_string(sequence) + " is not in effect and cannot be undone",
                                sequence);
    // The reverse iterator made from `at` ends the range just past that element, so the change
    // itself is included. With 2, 4, 7, 9 in effect and 4 asked for, the targets are 9, 7, 4.
    std::vector<uint64_t> targets(model.Done.rbegin(), std::make_reverse_iterator(at));
    std::vector<TTransaction> reversed;
    for (uint64_t target : targets) {
        std::optional<TTransaction> read = Transaction(target);
        // All targets are read before the transaction begins, so a journal that does not read
        // leaves nothing to abandon.
        if (!read)
            return TStatus::Failure(TReason::JournalUnusable, "the change journal " + Journal().Path().string() +
                                                                  " does not read where change " +
                                                                  std::to_string(target) + " lies");
        reversed.push_back(std::move(*read));
    }
    if (TStatus begun = store_->Begin(TChangeKind::Undo, targets); !begun)
        return begun;
    // Newest first is needed: each check sees what is staged so far, so the older change finds its
    // own bytes again once the later ones over them are reversed.
    for (const TTransaction& target : reversed)
        if (TStatus staged = StageReversal(target, true); !staged) {
            Abandon();
            return staged;
        }
    TStatus committed = Commit();
    if (committed && undone)
        *undone = targets;
    return committed;
}

// The mirror of Undo over the list of undone changes; 0 takes the last in that list. The file must
// hold the bytes the change first found, or StageReversal refuses.
TStatus TDocument::Redo(uint64_t sequence, uint64_t* redone)
{
    if (TStatus writable = Writable(); !writable)
        return writable;
    const TUndoModel model = UndoState();
    if (sequence == 0) {
        if (model.Undone.empty())
            return TStatus::Refusal(TRefusal::NothingToRedo, "there is no change to redo");
        sequence = model.Undone.back();
    }
    const std::optional<TTransaction> target = Transaction(sequence);
    if (!target || !Holds(model.Undone, sequence))
        return TStatus::Refusal(
            TRefusal::NotUndone,
            (target ? Named(*target) : "change " + std::to_string(sequence)) + " was not undone and cannot be redone",
            sequence);
    // The target recorded here is what LastApplied later looks for, when this change is to be
    // undone again.
    if (TStatus begun = store_->Begin(TChangeKind::Redo, {sequence}); !begun)
        return begun;
    if (TStatus staged = StageReversal(*target, false); !staged) {
        Abandon();
        return staged;
    }
    TStatus committed = Commit();
    if (committed && redone)
        *redone = sequence;
    return committed;
}

// Puts back the oldest bytes the journal knows, whatever became of them since, instead of
// reversing change after change. Progress is asked twice, before the transaction begins and before
// the commit, and can stop it at both points.
TStatus TDocument::RevertAll(const TProgress& progress)
{
    if (TStatus writable = Writable(); !writable)
        return writable;
    const std::vector<TExeRun> oldest = Journal().Oldest();
    std::vector<std::vector<uint8_t>> held;
    // Read before anything is staged, so these are the bytes the new entries record as old ones.
    if (TStatus read = store_->ReadCurrent(oldest, &held); !read)
        return read.Within("reading the file before putting back its original bytes failed");
    if (progress && !progress(0, static_cast<int64_t>(oldest.size())))
        return Stopped();
    if (TStatus begun = store_->Begin(TChangeKind::RevertAll); !begun)
        return begun;
    for (size_t r = 0; r < oldest.size(); ++r) {
        if (held[r] == oldest[r].Bytes)
            continue;  // already as it was
        TJournalEntry entry;
        entry.Key = "RevertAll";
        entry.UnitOffset = oldest[r].ExeOffset;
        entry.UnitLength = static_cast<uint32_t>(oldest[r].Bytes.size());
        // Offset, old bytes, new bytes. The held bytes can be moved because each run is visited
        // once; the original ones are copied from the const list.
        entry.Pieces.push_back({oldest[r].ExeOffset, std::move(held[r]), oldest[r].Bytes});
        if (TStatus staged = store_->Stage(std::move(entry)); !staged) {
            Abandon();
            return staged;
        }
    }
    // The last point to stop: the entries are only staged, and Abandon drops them.
    if (progress && !progress(static_cast<int64_t>(oldest.size()), static_cast<int64_t>(oldest.size()))) {
        Abandon();
        return Stopped();
    }
    return Commit();
}

// ---- tables ----

TStatus TDocument::ExportTables(const std::filesystem::path& folder, TEdition edition, bool beside,
                                std::optional<TLanguage> values, size_t* files) const
{
    // Zeroed first, so a failed export does not leave an earlier count behind.
    if (files)
        *files = 0;
    // The leading :: reaches the free function; the bare name would find this method. Without a
    // language given, the values are in the edition's own.
    const std::vector<TTableFile> tables =
        ::ExportTables(*data_, edition, names_, values.value_or(LanguageOf(edition)));
    TStatus written = WriteTableFiles(folder, tables, beside);
    if (written && files)
        *files = tables.size();
    return written;
}

TStatus TDocument::ExportWorkbook(const std::filesystem::path& path, TEdition edition,
                                  std::optional<TLanguage> values) const
{
    // The optional language is passed on unresolved, unlike in ExportTables, which settles it
    // before the call.
    return ::ExportWorkbook(*data_, edition, names_, path, values);
}

namespace {

// Notes in the plan what each of its writes was made against.
TImportPlan WithBasis(const TGameData& data, TImportPlan plan)
{
    // The stored bytes of each unit and the state of each switch are copied into the plan, where
    // ImportPlanStands compares them with the data later on.
    for (TImportPlan::TUnitWrite& w : plan.Units) {
        const std::span<const uint8_t> stored = PartUnit(&data, *w.Part, w.Id);
        w.Stored.assign(stored.begin(), stored.end());
    }
    for (TImportPlan::TSwitchWrite& w : plan.Switches)
        w.Was = w.Switch->Get(&data);
    return plan;
}

}  // namespace

// Plans without writing: the result can be shown first and handed to Import afterwards.
TImportPlan TDocument::PlanImport(std::span<const TTableFile> files) const
{
    return WithBasis(*data_, ::PlanImport(*data_, files, names_));
}

TImportPlan TDocument::PlanImport(std::span<const TTableSheet> sheets) const
{
    return WithBasis(*data_, ::PlanImport(*data_, sheets, names_));
}

// True when each unit and switch the plan writes is still as it was at planning time. Changes
// elsewhere in the data do not count against it.
bool TDocument::ImportPlanStands(const TImportPlan& plan) const
{
    for (const TImportPlan::TUnitWrite& w : plan.Units) {
        const std::span<const uint8_t> now = PartUnit(data_.get(), *w.Part, w.Id);
        // A write without stored bytes has no basis to compare, so the plan does not stand. The
        // four-iterator form of equal also compares lengths, and a unit that is now shorter or
        // longer fails.
        if (w.Stored.empty() || !std::equal(w.Stored.begin(), w.Stored.end(), now.begin(), now.end()))
            return false;
    }
    for (const TImportPlan::TSwitchWrite& w : plan.Switches)
        if (w.Switch->Get(data_.get()) != w.Was)
            return false;
    return true;
}

// Keeps a plan that still stands and makes a new one from the same files otherwise. The new plan
// can hold errors the old one did not, so its Ok() has to be looked at again.
TImportPlan TDocument::RecheckImport(TImportPlan plan, std::span<const TTableFile> files) const
{
    return ImportPlanStands(plan) ? plan : PlanImport(files);
}

TImportPlan TDocument::RecheckImport(TImportPlan plan, std::span<const TTableSheet> sheets) const
{
    return ImportPlanStands(plan) ? plan : PlanImport(sheets);
}

// Applies a plan as a single transaction. It tests only that the plan has no errors, not that the
// data is unchanged since; a plan that has waited goes through RecheckImport first.
TStatus TDocument::Import(const TImportPlan& plan, const TProgress& progress, uint64_t* sequence)
{
    if (!plan.Ok())
        return TStatus::Refusal(TRefusal::FilesHoldErrors, "the files hold errors");
    const int64_t total = static_cast<int64_t>(plan.Units.size() + plan.Switches.size());
    // Asked before the transaction begins, so a stop here has nothing to abandon.
    if (progress && !progress(0, total))
        return Stopped();
    if (TStatus begun = Begin(TChangeKind::Import); !begun)
        return begun;
    if (TStatus staged = ApplyImport(data_.get(), plan); !staged) {
        Abandon();
        return staged;
    }
    // The whole plan is applied but not yet committed, so a stop here still takes it all back.
    if (progress && !progress(total, total)) {
        Abandon();
        return Stopped();
    }
    return Commit(sequence);
}

// Both sides are read with this document's names, so a difference comes from the data and not from
// the naming.
std::vector<TFieldDifference> TDocument::Compare(const TDocument& other) const
{
    return CompareTables(*data_, *other.data_, names_);
}

// ---- the patch ----

TStatus TDocument::CheckOutput(const std::filesystem::path& out, bool replace, const std::string& what) const
{
    namespace fs = std::filesystem;
    // Never over the file or its journal, whatever the names look like. A
    // name that cannot be made whole (a share the system will not resolve)
    // is compared as written, made absolute, and never equals another by
    // both being empty.
    const auto full = [](const fs::path& path) {
        // The canonical form settles links and dots even where the last part of the path does not
        // exist yet, as with a new patch. Only if that fails is the path merely made absolute.
        std::error_code error;
        fs::path whole = fs::weakly_canonical(path, error);
        if (error || whole.empty())
            whole = fs::absolute(path, error).lexically_normal();
        return error ? fs::path() : whole;
    };
    const auto same = [&full](const fs::path& a, const fs::path& b) {
        const fs::path x = full(a);
        return !x.empty() && x == full(b);
    };
    const fs::path journal = JournalPathFor(FileName());
    TFileIdentity outId, fileId, journalId;
    // Identities are compared besides names, because one file can have two names, through a hard
    // link for instance. That takes an output which exists; for a new one the paths alone decide.
    const bool outExists = PathIsTaken(out) && IdentityOfPath(out, &outId).Ok();
    if (same(out, FileName()) || (outExists && IdentityOfPath(FileName(), &fileId).Ok() && outId == fileId))
        return TStatus::Refusal(TRefusal::PatchOverFile,
                                "the " + what + " would be written over the file it is made from: " + out.string());
    if (same(out, journal) ||
        (outExists && PathIsTaken(journal) && IdentityOfPath(journal, &journalId).Ok() && outId == journalId))
        return TStatus::Refusal(TRefusal::PatchOverJournal,
                                "the " + what + " would be written over the file's change journal: " + out.string());
    // A device's name (NUL) is taken by the device, which nothing replaces.
    if (TStatus checked = CheckDeviceNames(out); !checked)
        return checked;
    // `replace` lifts this refusal alone; the ones above hold even when replacing was asked for.
    if (PathIsTaken(out) && !replace)
        return TStatus::Refusal(TRefusal::PatchExists,
                                out.string() + " exists already; it is replaced only when asked to");
    return {};
}

// Checks the target, cuts the scope into windows, encodes each from the original and the current
// bytes, then writes the patch to a new file and renames it into place. The document's own file is
// only read.
TStatus TDocument::ExportPatch(const std::filesystem::path& out, TPatchScope scope, bool replace, int64_t* bytes,
                               const TProgress& progress) const
{
    if (bytes)
        *bytes = 0;
    if (TStatus placed = CheckOutput(out, replace, "patch"); !placed)
        return placed;

    TStatus status;
    TFile file = TFile::Open(FileName(), TOpenMode::ReadShared, &status);
    int64_t fileSize = 0;
    if (status)
        status = file.Size(&fileSize);
    if (!status)
        return status;
    const int64_t base = BaseOffset();
    // Two ways of counting meet here: `done` and the windows count from the start of the scope,
    // file reads from the start of the file. `start` is the distance between them, while the runs
    // always count from the executable at `base`.
    const int64_t start = scope == TPatchScope::WholeFile ? 0 : base;
    const int64_t size = scope == TPatchScope::WholeFile ? fileSize : ExecutableSize;
    const std::vector<TExeRun> oldest = Journal().Oldest();
    const std::vector<TExeRun>& settled = store_->SettledView();

    // Window by window: the file as it is (as the settled view shows it),
    // and the original, which is the same but for the oldest bytes. The two
    // can differ only where the journal recorded a change, so only those
    // stretches are compared; a window without one is a copy of the
    // original's, for which the file is only read and summed, in pieces that
    // stay in the processor's cache. A window with changes is planned on a
    // thread of its own while the reading goes on; one at a time, so that at
    // most two windows are held.
    std::vector<std::vector<uint8_t>> windows;  // each window's bytes, in file order
    // The worker reads from this copy and not from the loop's own vectors. It is filled anew only
    // after finishWorker has joined the thread, so it needs no lock.
    struct TJob {
        int64_t Start = 0;
        std::vector<uint8_t> Original, Current;
        std::vector<TVcdiffRange> Changed;
    } job;  // the window the worker plans
    std::thread worker;
    TStatus workerStatus = TStatus::Success();
    std::vector<uint8_t> workerWindow;
    std::optional<size_t> workerSlot;  // where its bytes go in `windows`
    // Joins the worker if there is one, then moves its bytes into the slot kept for them. With no
    // window pending it succeeds at once. A failed window leaves its slot empty, and the callers
    // then give up the export.
    auto finishWorker = [&]() -> TStatus {
        if (!workerSlot)
            return TStatus::Success();
        if (worker.joinable())
            worker.join();
        if (workerStatus)
            windows[*workerSlot] = std::move(workerWindow);
        workerSlot.reset();
        return workerStatus;
    };
    // Destroying a thread that is still joinable ends the program, and the loop has many early
    // returns. Declared after the worker's data, this is destroyed before it, so the thread has
    // finished when that data goes.
    struct TJoin {
        std::thread& Thread;
        ~TJoin()
        {
            if (Thread.joinable())
                Thread.join();
        }
    } join{worker};

    // Copies only the part of each run that lies in the window. For a window of 100 bytes at 1000
    // and a run of 20 bytes at 1090, the run's first 10 bytes go to window offset 90.
    auto overlay = [base](std::vector<uint8_t>& window, int64_t at, const std::vector<TExeRun>& runs) {
        for (const TExeRun& run : runs) {
            const int64_t runAt = base + run.ExeOffset;
            const int64_t from = std::max(at, runAt);
            const int64_t to =
                std::min(at + static_cast<int64_t>(window.size()), runAt + static_cast<int64_t>(run.Bytes.size()));
            if (from < to)
                std::copy(run.Bytes.begin() + (from - runAt), run.Bytes.begin() + (to - runAt),
                          window.begin() + (from - at));
        }
    };
    // The stretches of [at, end) that the runs cover, from `at`, in order.
    auto covered = [base](const std::vector<TExeRun>& runs, int64_t at, int64_t end) {
        std::vector<TVcdiffRange> ranges;
        for (const TExeRun& run : runs) {
            const int64_t from = std::max(at, base + run.ExeOffset);
            const int64_t to = std::min(end, base + run.ExeOffset + static_cast<int64_t>(run.Bytes.size()));
            if (from < to)
                ranges.push_back({static_cast<uint32_t>(from - at), static_cast<uint32_t>(to - at)});
        }
        std::sort(ranges.begin(), ranges.end(),
                  [](const TVcdiffRange& a, const TVcdiffRange& b) { return a.Begin < b.Begin; });
        // Merges in place over the sorted ranges; `kept` does not overtake the range being read.
        // Ranges that merely touch are joined too: 0 to 4 and 4 to 9 become 0 to 9.
        size_t kept = 0;
        for (const TVcdiffRange& range : ranges) {
            if (kept > 0 && range.Begin <= ranges[kept - 1].End)
                ranges[kept - 1].End = std::max(ranges[kept - 1].End, range.End);
            else
                ranges[kept++] = range;
        }
        ranges.resize(kept);
        return ranges;
    };
    constexpr size_t PieceSize = 256 << 10;
    std::vector<uint8_t> piece(PieceSize);
    for (int64_t done = 0; done < size;) {
        if (progress && !progress(done, size))
            return Stopped();
        const int64_t at = start + done;
        // The last window is as short as what remains of the scope.
        const auto length = static_cast<uint32_t>(std::min<int64_t>(VcdiffWindowSize, size - done));
        const int64_t end = at + length;
        std::vector<TVcdiffRange> changed = covered(oldest, at, end);
        // The settled runs matter too: where one lies in the window, the bytes on disk are not
        // those of the view, so they cannot be summed straight from the file. Such a window takes
        // the longer way below, even without a recorded change.
        if (changed.empty() && covered(settled, at, end).empty()) {
            // Adler-32 starts from 1. Carried from piece to piece, it gives the same sum as one
            // pass over the whole window.
            uint32_t checksum = 1;
            for (int64_t p = at; p < end;) {
                const std::span<uint8_t> bytes(piece.data(),
                                               static_cast<size_t>(std::min<int64_t>(PieceSize, end - p)));
                if (TStatus read = file.ReadExactAt(p, bytes); !read)
                    return read.Within("reading the file for the patch failed");
                checksum = Adler32(bytes, checksum);
                p += static_cast<int64_t>(bytes.size());
            }
            // Appending here while the worker runs is possible because the worker writes to
            // workerWindow and does not touch `windows`.
            if (TStatus added = EncodeUnchangedVcdiffWindow(done, length, checksum, &windows.emplace_back()); !added)
                return added;
            done += length;
            continue;
        }
        std::vector<uint8_t> current(length), original;
        if (TStatus read = file.ReadExactAt(at, current); !read)
            return read.Within("reading the file for the patch failed");
        // The settled view goes on first, and the original is then made from that result. This way
        // the two differ only where the oldest bytes are laid over.
        overlay(current, at, settled);
        if (!changed.empty()) {
            original = current;
            overlay(original, at, oldest);
        }
        // Waits only now, after this window has been read, so that the reading overlaps with the
        // planning of the one before.
        if (TStatus previous = finishWorker(); !previous)
            return previous;
        // An index and not a pointer, because `windows` can move its elements as it grows. The
        // empty element added next keeps the file order while the worker is still busy.
        workerSlot = windows.size();
        windows.emplace_back();
        workerWindow.clear();
        job = {done, std::move(original), std::move(current), std::move(changed)};
        // The thread gets its own copy of this lambda. What it refers to is declared outside the
        // loop, so it outlives this turn.
        auto plan = [&] {
            workerStatus = EncodeVcdiffWindow(job.Start, job.Original, job.Current, job.Changed, &workerWindow);
        };
        try {
            worker = std::thread(plan);
        } catch (const std::system_error&) {
            // The slot is already set, so finishWorker finds no thread to join but still puts the
            // bytes in their place.
            plan();  // no thread to be had: planned here
        }
        done += length;
    }
    // The last planned window is still outstanding when the loop ends; without this its slot would
    // be empty in the patch.
    if (TStatus last = finishWorker(); !last)
        return last;
    TVcdiffEncoder encoder;
    for (const std::vector<uint8_t>& window : windows)
        encoder.Append(window);
    file.Close();

    // A new file beside the target, put in its place in one step. A stop
    // asked for before that step leaves neither the patch nor the new file.
    std::filesystem::path fresh = out;
    fresh += ".quarnel-new";
    // Clears what an interrupted export may have left, since the file is opened as a new one.
    // Usually there is nothing to remove, hence the ignored result.
    static_cast<void>(RemoveFile(fresh));
    TFile target = TFile::Open(fresh, TOpenMode::CreateNew, &status);
    // Each step runs only if those before it succeeded. Writing, syncing and closing come before
    // the rename, so `out` gets its new content only once that is complete.
    if (status)
        status = target.WriteAt(0, encoder.Patch());
    if (status)
        status = target.Sync();
    if (status)
        status = target.Close();
    if (status && progress && !progress(size, size))
        status = Stopped();
    if (status)
        status = RenameOver(fresh, out);
    // A stop is passed on as it is, not wrapped as a failed write. It can come only after the
    // target was closed, so the new file just has to be removed.
    if (status.RefusalKind() == TRefusal::Stopped) {
        static_cast<void>(RemoveFile(fresh));
        return status;
    }
    if (!status) {
        // The failure may have come before the close above, so the handle is let go before the
        // file is removed.
        target.Close();
        static_cast<void>(RemoveFile(fresh));
        return status.Within("writing the patch " + out.string() + " failed");
    }
    // Set only once the patch is in place; on every earlier way out it keeps the 0 from the start.
    if (bytes)
        *bytes = static_cast<int64_t>(encoder.Patch().size());
    return TStatus::Success();
}
