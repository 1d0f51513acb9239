// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One opened game file, as the user works on it: the file (opened for
// writing, or for reading only when the user only looks), its game data, its
// change journal and transactions, and the names in effect; the user's
// actions are its methods. The window and quarnel-tables are two front ends
// over it.
//
// Every action that changes the file is one transaction (FileStore.h): a
// page's Write (between Begin and Commit, whatever units the page writes), a
// switch, an import, an undo or a redo, the return to the original, the
// first-open conversion. Looking (compare, export, history, patch) never
// writes: a document opened for reading changes no file's bytes, creates no
// journal, and shows the first-open conversion and a settled unfinished
// change in its copy only.

#include "data/FileStore.h"
#include "data/GameData.h"
#include "data/History.h"
#include "data/Names.h"
#include "data/Tables.h"
#include "data/patch/Merge.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct TOpenRequest {
    std::filesystem::path Path;
    TFileStore::TAccess Access = TFileStore::TAccess::ReadWrite;
    // Where the executable lies, when the caller has found it (the window
    // asks its own questions); otherwise a file of the executable's size is
    // the executable and a *.iso is searched for it.
    std::optional<int64_t> BaseOffset;
    bool AllowBootBin = false;  // a disc image's BOOT.BIN when it has no suitable EBOOT.BIN
    // A file the user may not write (no permission, a read-only medium) is
    // opened for viewing instead of refused.
    bool ViewWhenNotWritable = false;
    TFileStore::TJournalling Journalling = TFileStore::TJournalling::On;
};

// Long work reports how far it got; returning false asks it to stop, which
// it does only while nothing has been written yet.
using TProgress = std::function<bool(int64_t done, int64_t total)>;

enum class TPatchScope { WholeFile, Executable };

class TDocument {
public:
    static std::unique_ptr<TDocument> Open(const TOpenRequest& request, TStatus* status);
    ~TDocument();

    const std::filesystem::path& FileName() const { return data_->FileName; }
    int64_t BaseOffset() const { return data_->BaseOffset; }
    bool ReadOnly() const { return store_->ReadOnly(); }
    TGameData& Data() { return *data_; }
    const TGameData& Data() const { return *data_; }
    // What the open found in the journal and did (a settled change, a
    // journal not used, the conversion).
    const TOpenFindings& Findings() const { return store_->Findings(); }
    const TJournal& Journal() const { return store_->Journal(); }
    // Whether changes can be written, and why not: for a file opened for
    // viewing because it could not be opened for writing, that failure.
    TStatus Writable() const { return viewedBecause_ ? store_->Writable() : viewedBecause_; }

    const TNameTables& Names() const { return names_; }
    void SetNames(TNameTables names) { names_ = std::move(names); }

    // ---- one user action, one transaction ----
    // Between Begin and Commit, every setter's write (a page's WriteRecord)
    // is collected, and the copy shows it; Commit writes them all or none;
    // Abandon forgets them and the copy shows the file again.
    TStatus Begin(TChangeKind kind = TChangeKind::Write);
    TStatus Commit(uint64_t* sequence = nullptr);
    void Abandon();
    bool InTransaction() const { return store_->InTransaction(); }
    // Whether the transaction under way has collected a unit that changes bytes.
    bool HasStaged() const { return !store_->Staged().empty(); }

    // ---- history ----
    // The journal's transactions are read from it as they are asked for:
    // what is shown of the history (a page of it, the change an undo would
    // take back) costs what it shows, not the length of the history.
    // How many transactions the journal holds; they are numbered 1 to that.
    uint64_t TransactionCount() const;
    // Transaction `sequence` with its units; nothing when there is no such
    // transaction or it cannot be read.
    std::optional<TTransaction> Transaction(uint64_t sequence) const;
    // The newest transaction (nothing when there is none).
    std::optional<TTransaction> LastTransaction() const { return Transaction(TransactionCount()); }
    TUndoModel UndoState() const;
    // When transaction `sequence` no longer stands in the file because a
    // later one changed some of its bytes: that later transaction and one of
    // its units there.
    struct TLaterChange {
        uint64_t Transaction = 0;
        TJournalEntry Unit;
    };
    std::optional<TLaterChange> LaterChange(uint64_t sequence) const;
    // Undoes transaction `sequence` (0: the last one in effect), as a
    // transaction of its own; refused, naming the later change, when it no
    // longer stands in the file.
    TStatus Undo(uint64_t sequence = 0, uint64_t* undone = nullptr);
    // Undoes, newest first, every transaction in effect down to and with
    // `sequence`, as one transaction.
    TStatus UndoBackTo(uint64_t sequence, std::vector<uint64_t>* undone = nullptr);
    TStatus Redo(uint64_t sequence = 0, uint64_t* redone = nullptr);
    // Puts back the oldest recorded bytes of everything the journal holds:
    // the file as it was before the program first changed it, the
    // conversion undone too. One transaction (it can itself be undone);
    // nothing to do is success.
    TStatus RevertAll(const TProgress& progress = {});

    // ---- tables ----
    // The tables as the user takes them away, from the copy (the file is only
    // read), with the edition's captions and the names in effect; the values
    // in the columns' description in `values`'s language, the edition's when
    // none is given.
    // Every table as a CSV file, and columns.csv, into folder (created when
    // absent), each written new and renamed into place. A folder that holds
    // other files than the tables' is refused (TRefusal::FolderHoldsOtherFiles,
    // FirstChange: how many) unless `beside` says to write among them.
    // *files: how many were written.
    TStatus ExportTables(const std::filesystem::path& folder, TEdition edition, bool beside,
                         std::optional<TLanguage> values = std::nullopt, size_t* files = nullptr) const;
    // Every table as a sheet of one workbook at path, which is replaced only
    // once the new one is complete.
    TStatus ExportWorkbook(const std::filesystem::path& path, TEdition edition,
                           std::optional<TLanguage> values = std::nullopt) const;
    // Checks table files (or sheets) against the records as stored here and
    // plans their import; writes nothing. The plan notes what it was made
    // against.
    TImportPlan PlanImport(std::span<const TTableFile> files) const;
    TImportPlan PlanImport(std::span<const TTableSheet> sheets) const;
    // Whether every record the plan writes is stored here as it was when the
    // plan was made.
    bool ImportPlanStands(const TImportPlan& plan) const;
    // An import is checked before anything is opened for writing or the user
    // is asked: on a look at the file (opened for reading, so that a refused
    // import or a dry run writes nothing), or here before the question about
    // the form's unwritten edits. That plan, given back as it is while it
    // stands here; otherwise the same files planned again here, so that an
    // import never writes back a record as it was before a change made since
    // (the form's write, the first-open conversion of the open for writing).
    TImportPlan RecheckImport(TImportPlan plan, std::span<const TTableFile> files) const;
    TImportPlan RecheckImport(TImportPlan plan, std::span<const TTableSheet> sheets) const;
    // Writes a plan without errors as one transaction: every record or none.
    TStatus Import(const TImportPlan& plan, const TProgress& progress = {}, uint64_t* sequence = nullptr);
    std::vector<TFieldDifference> Compare(const TDocument& other) const;

    // ---- the patch ----
    // An xdelta3 patch (VCDIFF) from the original file (the file with the
    // journal's oldest bytes of every unit it touched) to the file as it is
    // now, of the whole file or of the executable alone. Never written over
    // the file itself or its journal; over an existing file only when
    // `replace` is set. Written to a new file first and put in place at once.
    TStatus ExportPatch(const std::filesystem::path& out, TPatchScope scope, bool replace, int64_t* bytes = nullptr,
                        const TProgress& progress = {}) const;

    // ---- other people's mods ----
    // The file as it was before this program first changed it (the file with
    // the journal's oldest bytes put back), and as it is; both read from the
    // file by position, nothing held in memory but the journal's bytes.
    TPatchSource OriginalSource() const;
    TPatchSource CurrentSource() const;
    // Every field changed since the original, as the comparison shows them
    // (value in the original, value now).
    std::vector<TFieldDifference> NetChanges() const;
    // The net change as a change set (CSV) at `out`, where the patch may go
    // (never over the file or its journal, over an existing file only when
    // `replace` is set), written new and renamed into place. `fields` is
    // how many rows it holds.
    TStatus ExportChangeSet(const std::filesystem::path& out, bool replace, size_t* fields = nullptr) const;
    // A mod read against the original: a change set, or a patch of any
    // format the decoder knows, made from the original as it is or as the
    // first-open conversion leaves it. A patch of the executable's size
    // applies to the executable inside a disc image; any other only to a
    // file of its size. A patch that does not fit fails with
    // TReason::PatchMismatch saying what did not match, a malformed one with
    // TReason::MalformedPatch; nothing is written either way.
    TStatus ReadMod(const std::string& name, std::span<const uint8_t> bytes, TMod* mod) const;
    // The preview of taking the mods in, row by row (writes nothing).
    TApplyPlan PlanApply(std::vector<TMod> mods) const;
    // Writes the rows taken, as one transaction naming the mods: all of them
    // or none. Refused while a conflict taken has no side chosen, or when a
    // value is no longer what the preview showed.
    TStatus Apply(const TApplyPlan& plan, uint64_t* sequence = nullptr);

private:
    TDocument() = default;
    TStatus StageReversal(const TTransaction& target, bool undo);
    // Whether `what` (a patch, a change set) may be written at `out`.
    TStatus CheckOutput(const std::filesystem::path& out, bool replace, const std::string& what) const;

    std::unique_ptr<TGameData> data_;
    std::unique_ptr<TFileStore> store_;
    TNameTables names_;
    TStatus viewedBecause_;  // why a file asked for writing is open for viewing; success otherwise
};
