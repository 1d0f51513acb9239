// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The opened file as the writer of its copy: the file, where the executable
// lies in it, its change journal, and the transaction under way.
//
// Opening reads the journal and checks it against the file: a journal is
// used only when the file holds what its transactions say (the newest bytes
// of them all, but where the last one wrote). The journal is read from its
// last checkpoint; when the file does not hold what that reading found, it is
// read whole, and the file judged by that. An unfinished
// last transaction (a crash in the middle of it) is settled as a whole: an
// open for writing rolls it back from the journal's old bytes (or keeps it,
// when every unit already holds its new bytes) and says so; an open for
// reading shows the settled state in the copy and writes nothing. A torn
// tail of the journal is cut off only when the file holds none of it; one
// the file holds is rolled back from its old bytes when all its units are
// known, and otherwise makes the journal damaged (it is never cut then). Then the
// copy is read, and the first-open conversion made (as a transaction of its
// own), or, for reading, made in the copy only.
//
// A transaction collects the units the setters write (TUnitWriter); the
// copy shows each at once. Commit holds the file's lock from its first check
// to its last sync: it checks that the file is the one opened (same file
// through the path, same size) and holds the units' old bytes, appends the
// transaction to the journal and makes it durable (one sync), checks the
// file again, writes every unit, reads them back, and makes the file durable
// (one sync) before it reports success. Abandon (or a failed commit) brings
// the copy back to what the file holds.

#include "base/FileIO.h"
#include "data/GameData.h"
#include "data/Journal.h"
#include "base/Status.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// What an open found in the journal and did about it.
struct TOpenFindings {
    // What became of an unfinished last transaction. With an open for
    // reading, the copy shows the settled state; the file and the journal
    // are as they were.
    enum TSettled {
        Nothing,     // the journal ended in a finished transaction
        TornAppend,  // an append cut short; the file never got it (the torn part is cut off)
        NotReached,  // a committed transaction whose units the file never got (taken out)
        RolledBack,  // a transaction the file got in part: its old bytes were put back (taken out)
        // A transaction the file holds (whole or in part) whose commit record
        // is missing from the journal (another program cut it): its old bytes
        // were put back, and the rest of it cut off.
        CommitMissing,
        // The same with every field of its commit still there (only the
        // commit's CRC lost) and the file holding all of it: the commit was
        // written again, and the change stands.
        CommitRewritten,
    } Settled = Nothing;
    uint64_t Transaction = 0;  // NotReached, RolledBack, CommitMissing, CommitRewritten: its number
    TChangeKind Kind = TChangeKind::Write;
    std::vector<TJournalEntry> Entries;  // its units, for messages
    // The journal after the open: Usable(), or why not (Unusable()).
    TJournalState Journal = TJournalState::Empty;
    std::string JournalProblem;
    bool JournalUpgraded = false;  // a journal of an earlier version rewritten in the current one
    bool ConvertedNow = false;     // the first-open conversion was written now
    bool ConvertedInCopy = false;  // opened for reading: the file is not yet converted
};

class TFileStore final : public TUnitWriter {
public:
    enum class TAccess { ReadWrite, ReadOnly };
    // Unjournalled: changes go to the file unrecorded and without waiting for
    // the disk. Only for measuring the bare write path; the program always
    // journals.
    enum class TJournalling { On, Off };

    // Opens data.FileName with the executable at data.BaseOffset, settles
    // the journal and reads the copy into `data` (which must outlive the
    // store, and whose Writer it becomes for ReadWrite). Returns nullptr and
    // the reason when the file cannot be opened or read, or the conversion
    // cannot be written (nothing is then left written).
    static std::unique_ptr<TFileStore> Open(TGameData& data, TAccess access, TStatus* status,
                                            TJournalling journalling = TJournalling::On);
    ~TFileStore();

    bool ReadOnly() const { return readOnly_; }
    const TOpenFindings& Findings() const { return findings_; }
    const TJournal& Journal() const { return journal_; }
    // Opened for reading with an unfinished change settled in the copy only:
    // the old bytes it put back (at offsets from the executable), which a reader of
    // the file must see in place of the file's.
    const std::vector<TExeRun>& SettledView() const { return overlay_; }
    // Changes can be written: opened for writing, with a usable journal.
    TStatus Writable() const;

    // ---- transactions ----
    TStatus Begin(TChangeKind kind, std::vector<uint64_t> targets = {});
    bool InTransaction() const { return open_; }
    TChangeKind Kind() const { return kind_; }
    // An apply under way: the patches and change sets it takes in.
    void NameMods(std::vector<std::string> names) { mods_ = std::move(names); }
    const std::vector<TJournalEntry>& Staged() const { return staged_; }
    // Stages a change whose pieces' Old bytes the file must hold when the
    // transaction commits (an undo, a redo, a revert); as Write otherwise.
    TStatus Stage(TJournalEntry entry);
    // Writes the transaction (nothing to write is success and leaves no
    // trace); *sequence receives its number in the journal (0 for none).
    // Whatever happens, the transaction is over and the copy shows what the
    // file holds.
    TStatus Commit(uint64_t* sequence = nullptr);
    void Abandon();

    // TUnitWriter: inside a transaction the change is staged; on its own it
    // is a transaction of `kind`, committed at once.
    TStatus Write(TJournalEntry entry, TChangeKind kind) override;
    TStatus ReadCurrent(int64_t exeOffset, std::span<uint8_t> out) override;
    // The same for several stretches with one open of the file.
    TStatus ReadCurrent(std::span<const TExeRun> where, std::vector<std::vector<uint8_t>>* out);

private:
    TFileStore(TGameData& data, bool readOnly, bool journalled);
    TStatus OpenOn(TFile& file);
    TStatus SettleOn(TFile& file, int64_t size);
    TStatus CommitOn(TFile& file, uint64_t* sequence);
    TStatus CheckFile(TFile& file, const std::vector<TExeRun>& before) const;
    void UndoInCopy(const std::vector<TJournalEntry>& entries);
    void EndTransaction();

    TGameData& data_;
    bool readOnly_;
    bool journalled_;
    TJournal journal_;
    TOpenFindings findings_;
    TFileIdentity identity_;  // the file as opened
    int64_t size_ = 0;
    std::vector<TExeRun> overlay_;  // opened for reading: the old bytes a settlement shows
    TFile* held_ = nullptr;         // the open's own handle, while it writes the conversion

    bool open_ = false;
    TChangeKind kind_ = TChangeKind::Write;
    std::vector<uint64_t> targets_;
    std::vector<std::string> mods_;
    std::vector<TJournalEntry> staged_;
};
