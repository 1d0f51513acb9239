// SPDX-License-Identifier: GPL-3.0-or-later
// The opened file with its journal: the open (check, settle, read, convert)
// and the transaction (stage, commit, abandon).

#include "data/FileStore.h"

#include "data/ByteRuns.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace {

bool Reverses(TChangeKind kind) { return kind == TChangeKind::Undo || kind == TChangeKind::Redo; }

bool Unchanged(const TJournalEntry& entry)
{
    return std::all_of(entry.Pieces.begin(), entry.Pieces.end(), [](const TJournalPiece& p) { return p.Old == p.New; });
}

bool SameUnit(const TJournalEntry& a, const TJournalEntry& b)
{
    if (a.Key != b.Key || a.RecordId != b.RecordId || a.UnitOffset != b.UnitOffset || a.UnitLength != b.UnitLength ||
        a.Pieces.size() != b.Pieces.size())
        return false;
    for (size_t i = 0; i < a.Pieces.size(); ++i)
        if (a.Pieces[i].ExeOffset != b.Pieces[i].ExeOffset || a.Pieces[i].New.size() != b.Pieces[i].New.size())
            return false;
    return true;
}

bool Touches(const TJournalEntry& a, const TJournalEntry& b)
{
    for (const TJournalPiece& p : a.Pieces)
        for (const TJournalPiece& q : b.Pieces)
            if (p.ExeOffset < q.ExeOffset + static_cast<int64_t>(q.New.size()) &&
                q.ExeOffset < p.ExeOffset + static_cast<int64_t>(p.New.size()))
                return true;
    return false;
}

// One write of the file. The units go out in the order they were staged
// (the conversion's marker last); a piece that continues the write before
// it, or ends where it begins (an undo stages its units last first), joins
// that write.
struct TFileWrite {
    int64_t ExeOffset;
    std::vector<uint8_t> Bytes;
};

std::vector<TFileWrite> WritesOf(const std::vector<TJournalEntry>& entries)
{
    std::vector<TFileWrite> writes;
    for (const TJournalEntry& entry : entries)
        for (const TJournalPiece& piece : entry.Pieces) {
            TFileWrite* last = writes.empty() ? nullptr : &writes.back();
            if (last && last->ExeOffset + static_cast<int64_t>(last->Bytes.size()) == piece.ExeOffset) {
                last->Bytes.insert(last->Bytes.end(), piece.New.begin(), piece.New.end());
            } else if (last && piece.ExeOffset + static_cast<int64_t>(piece.New.size()) == last->ExeOffset) {
                last->Bytes.insert(last->Bytes.begin(), piece.New.begin(), piece.New.end());
                last->ExeOffset = piece.ExeOffset;
            } else {
                writes.push_back({piece.ExeOffset, piece.New});
            }
        }
    return writes;
}

// With an unfinished end in the journal, a file that does not agree with
// it most likely holds a change whose end the journal lost (another program
// cut it): damage, not another file's journal.
std::string LostTail(bool tail)
{
    return tail ? "; the journal ends in an unfinished change, so it has most likely lost the end of a change the "
                  "file holds"
                : "";
}

std::string Describe(const TTransaction& transaction)
{
    return "change " + std::to_string(transaction.Sequence) +
           (transaction.Entries.empty() ? "" : " (" + ChangeName(transaction.Entries.front()) + ")");
}

}  // namespace

TFileStore::TFileStore(TGameData& data, bool readOnly, bool journalled)
    : data_(data), readOnly_(readOnly), journalled_(journalled)
{
}

TFileStore::~TFileStore()
{
    if (open_)
        Abandon();
    if (data_.Writer == this)
        data_.Writer = nullptr;
}

std::unique_ptr<TFileStore> TFileStore::Open(TGameData& data, TAccess access, TStatus* status, TJournalling journalling)
{
    auto fail = [status](TStatus failure) -> std::unique_ptr<TFileStore> {
        if (status)
            *status = std::move(failure);
        return nullptr;
    };
    std::unique_ptr<TFileStore> store(
        new TFileStore(data, access == TAccess::ReadOnly, journalling == TJournalling::On));
    TStatus opened;
    TFile file =
        TFile::Open(data.FileName, store->readOnly_ ? TOpenMode::ReadShared : TOpenMode::ReadWriteExclusive, &opened);
    if (!opened)
        return fail(opened);
    if (TStatus loaded = store->OpenOn(file); !loaded)
        return fail(loaded);
    // What was written is durable already; a failing close takes nothing back.
    file.Close();
    if (!store->readOnly_)
        data.Writer = store.get();
    if (status)
        *status = TStatus::Success();
    return store;
}

TStatus TFileStore::OpenOn(TFile& file)
{
    if (TStatus s = file.Size(&size_); !s)
        return s.Within("the size of the file cannot be read");
    if (TStatus s = file.Identity(&identity_); !s)
        return s.Within("the file cannot be identified");
    if (data_.BaseOffset < 0)
        return TStatus::Failure("the executable cannot lie at a negative position (" +
                                std::to_string(data_.BaseOffset) + ")");
    if (data_.BaseOffset > size_ - ExecutableSize)
        return TStatus::Failure(TReason::TooShort,
                                "the file does not hold the whole executable: " + std::to_string(ExecutableSize) +
                                    " bytes from position " + std::to_string(data_.BaseOffset) +
                                    " would end beyond its " + std::to_string(size_) + " bytes");
    if (journalled_) {
        // A journal that cannot be read does not stop the open; it stops every change.
        static_cast<void>(TJournal::Open(data_.FileName, size_, data_.BaseOffset, &journal_));
        if (TStatus settled = SettleOn(file, size_); !settled)
            return settled;
        if (!readOnly_ && journal_.Usable() && journal_.Scan().Version != JournalVersion) {
            if (TStatus upgraded = journal_.Upgrade(); !upgraded)
                journal_.SetUnusable(TJournalState::Unreadable, upgraded.Reason());
            else
                findings_.JournalUpgraded = true;
        }
    }

    // For reading, the bytes of a settled transaction show through.
    const TImageReader read = [&file, this](int64_t pos, std::span<uint8_t> out) {
        TStatus status = file.ReadExactAt(pos, out);
        if (!status || overlay_.empty())
            return status;
        for (const TExeRun& run : overlay_) {
            const int64_t from = std::max(pos, data_.BaseOffset + run.ExeOffset);
            const int64_t to = std::min(pos + static_cast<int64_t>(out.size()),
                                        data_.BaseOffset + run.ExeOffset + static_cast<int64_t>(run.Bytes.size()));
            for (int64_t at = from; at < to; ++at)
                out[static_cast<size_t>(at - pos)] =
                    run.Bytes[static_cast<size_t>(at - data_.BaseOffset - run.ExeOffset)];
        }
        return status;
    };
    bool unconverted = false;
    if (TStatus s = LoadGameData(read, size_, data_, &unconverted); !s)
        return s;

    if (unconverted && readOnly_) {
        ConvertInCopy(data_);
        findings_.ConvertedInCopy = true;
    } else if (unconverted) {
        if (TStatus writable = Writable(); !writable)
            return writable.Within("the first-open conversion of the poach table could not be written");
        held_ = &file;
        TStatus converted = Begin(TChangeKind::Conversion);
        for (TJournalEntry& entry : PoachConversion(data_)) {
            for (TJournalPiece& piece : entry.Pieces)
                if (converted)
                    converted = file.ReadExactAt(data_.BaseOffset + piece.ExeOffset, piece.Old);
            if (converted)
                converted = Stage(std::move(entry));
        }
        if (converted)
            converted = Commit();
        else
            Abandon();
        held_ = nullptr;
        if (!converted)
            return converted.Within("the first-open conversion of the poach table could not be written");
        data_.PoachConvertedInFile = true;
        findings_.ConvertedNow = true;
    }
    findings_.Journal = journal_.Scan().State;
    findings_.JournalProblem = journal_.Unusable();
    return TStatus::Success();
}

TStatus TFileStore::SettleOn(TFile& file, int64_t size)
{
    const TJournalScan& scan = journal_.Scan();
    const bool tail =
        scan.State == TJournalState::TornTail || (scan.State == TJournalState::Damaged && scan.DamageInTail);
    if (scan.State != TJournalState::Clean && !tail)
        return TStatus::Success();  // nothing recorded, or nothing used
    const int64_t base = data_.BaseOffset;
    const TFileReader read = [&file](int64_t pos, std::span<uint8_t> out) { return file.ReadExactAt(pos, out).Ok(); };
    auto readFailed = [this](const std::string& where) {
        journal_.SetUnusable(TJournalState::Unreadable, "the file cannot be read " + where + " (a read error)");
        return TStatus::Success();
    };
    // What the journal's fast open found is checked here against the file,
    // as a whole reading would be; when it does not stand, the journal is
    // read whole and the file judged by that.
    auto refuse = [&](TJournalState state, std::string problem) {
        if (journal_.Scan().Fast) {
            if (TStatus whole = journal_.ReadWhole(); !whole) {
                journal_.SetUnusable(TJournalState::Unreadable, whole.Reason());
                return TStatus::Success();
            }
            return SettleOn(file, size);
        }
        journal_.SetUnusable(state, std::move(problem));
        return TStatus::Success();
    };

    // The unfinished append after the last commit. The file is written only
    // once a transaction is whole in the journal, so when the file holds
    // anything but the tail's old bytes where the tail tells them, the
    // transaction was finished and the journal lost its end since: never cut
    // it then. With every unit known it is rolled back from them; otherwise
    // what the file held before it is lost, and the journal is damaged.
    std::optional<TTransaction> uncommitted;
    bool tailNotHeld = false;
    if (tail) {
        TByteRuns told;
        for (auto run = scan.TornOld.rbegin(); run != scan.TornOld.rend(); ++run)
            told.Put(run->ExeOffset, run->Bytes);
        for (auto entry = scan.TornEntries.rbegin(); entry != scan.TornEntries.rend(); ++entry)
            for (auto piece = entry->Pieces.rbegin(); piece != entry->Pieces.rend(); ++piece)
                told.Put(piece->ExeOffset, piece->Old);
        bool held = false;
        std::vector<uint8_t> bytes;
        for (const auto& [at, old] : told.Runs()) {
            if (at < -base || at + static_cast<int64_t>(old.size()) > size - base) {
                held = true;  // not bytes of the file: nothing to tell the file by
                break;
            }
            bytes.resize(old.size());
            if (!read(base + at, bytes))
                return readFailed("where the journal's unfinished last change would write");
            if (bytes != old) {
                held = true;
                break;
            }
        }
        if (!held) {
            tailNotHeld = true;
        } else if (scan.State == TJournalState::TornTail && scan.TornUnitsWhole) {
            uncommitted.emplace();
            uncommitted->Sequence = journal_.Count() + 1;
            uncommitted->BaseOffset = base;
            uncommitted->Kind = scan.TornKind.value_or(TChangeKind::Write);
            uncommitted->Entries = scan.TornEntries;
        } else {
            journal_.SetUnusable(TJournalState::Damaged,
                                 (scan.State == TJournalState::Damaged
                                      ? scan.Problem + ", in its last change, which the file holds"
                                      : std::string("it was cut inside its last change, which the file holds")) +
                                     ": what the file held before that change is no longer known");
            return TStatus::Success();
        }
    }

    // Every transaction but the last must stand in the file as the journal
    // has it; the last may be unfinished.
    // (Outside the bytes the last one wrote, the newest bytes of them all are
    // those of the ones before it.)
    const TTransaction* last = uncommitted ? &*uncommitted : journal_.Last();
    if (last) {
        const std::vector<TExeRun> lastRuns = NewestBytes(last->Entries);
        std::vector<uint8_t> held;
        for (const TExeRun& run : journal_.Newest()) {
            held.resize(run.Bytes.size());
            if (!read(base + run.ExeOffset, held))
                return readFailed("where the journal changed it");
            for (size_t i = 0; i < held.size(); ++i) {
                if (held[i] == run.Bytes[i])
                    continue;
                const int64_t at = run.ExeOffset + static_cast<int64_t>(i);
                const bool inLast = std::any_of(lastRuns.begin(), lastRuns.end(), [at](const TExeRun& r) {
                    return at >= r.ExeOffset && at < r.ExeOffset + static_cast<int64_t>(r.Bytes.size());
                });
                if (inLast)
                    continue;
                return refuse(tail ? TJournalState::Damaged : TJournalState::OtherFile,
                              "the file does not hold what its changes wrote (byte " + std::to_string(at) +
                                  " of the executable)" + LostTail(tail));
            }
        }
    }

    // An append cut short never reached the file: cut it off.
    if (tailNotHeld) {
        if (readOnly_) {
            journal_.ForgetTornTail();
        } else if (TStatus cut = journal_.CutTornTail(); !cut) {
            journal_.SetUnusable(TJournalState::Unreadable, cut.Reason());
            return TStatus::Success();
        }
        findings_.Settled = TOpenFindings::TornAppend;
    }

    if (!last)
        return TStatus::Success();
    const TTransaction lastCopy = *last;
    const TRecovery recovery = ClassifyRecovery(lastCopy, read);
    if (recovery == TRecovery::Unreadable)
        return readFailed("where the journal's last change wrote");
    if (recovery == TRecovery::Applied && !uncommitted)
        return TStatus::Success();
    if (recovery == TRecovery::Foreign)
        return refuse(
            tail ? TJournalState::Damaged : TJournalState::OtherFile,
            "the file holds neither the old nor the new bytes of its last " + Describe(lastCopy) + LostTail(tail));
    if (uncommitted && recovery == TRecovery::Applied && scan.TornCommit) {
        // Finished, and only the commit's CRC lost: it stands.
        if (TStatus finished = journal_.FinishTornCommit(!readOnly_); !finished) {
            journal_.SetUnusable(TJournalState::Unreadable, finished.Reason());
            return TStatus::Success();
        }
        findings_.Settled = TOpenFindings::CommitRewritten;
        findings_.Transaction = lastCopy.Sequence;
        findings_.Kind = journal_.Last()->Kind;
        findings_.Entries = lastCopy.Entries;
        return TStatus::Success();
    }
    const bool putBack = recovery == TRecovery::Partial || (uncommitted && recovery == TRecovery::Applied);
    const std::vector<TExeRun> before = OldestBytes(lastCopy.Entries);
    if (readOnly_) {
        if (putBack)
            overlay_ = before;
        if (uncommitted)
            journal_.ForgetTornTail();
        else
            journal_.ForgetLast();
    } else {
        if (putBack) {
            // Its old bytes go back, and are durable before the journal lets go of it.
            std::vector<uint8_t> held;
            for (const TExeRun& run : before) {
                TStatus written = file.WriteAt(base + run.ExeOffset, run.Bytes);
                held.resize(run.Bytes.size());
                if (written)
                    written = file.ReadExactAt(base + run.ExeOffset, held);
                if (written && held != run.Bytes)
                    written = TStatus::Failure(TReason::NotVerified, "the file does not hold what was written");
                if (!written)
                    return written.Within("putting back the bytes before the unfinished " + Describe(lastCopy) +
                                          " failed");
            }
            if (TStatus synced = file.Sync(); !synced)
                return synced.Within("putting back the bytes before the unfinished " + Describe(lastCopy) + " failed");
        }
        if (TStatus dropped = uncommitted ? journal_.CutTornTail() : journal_.DropLast(); !dropped) {
            journal_.SetUnusable(TJournalState::Unreadable, dropped.Reason());
            return TStatus::Success();
        }
    }
    findings_.Settled = uncommitted                      ? TOpenFindings::CommitMissing
                        : recovery == TRecovery::Partial ? TOpenFindings::RolledBack
                                                         : TOpenFindings::NotReached;
    findings_.Transaction = lastCopy.Sequence;
    findings_.Kind = lastCopy.Kind;
    findings_.Entries = lastCopy.Entries;
    return TStatus::Success();
}

TStatus TFileStore::Writable() const
{
    if (readOnly_)
        return TStatus::Failure("the file is open for reading only");
    if (journalled_ && !journal_.Usable())
        return TStatus::Failure(TReason::JournalUnusable, journal_.Unusable());
    return TStatus::Success();
}

// ---- transactions ----

TStatus TFileStore::Begin(TChangeKind kind, std::vector<uint64_t> targets)
{
    if (open_)
        return TStatus::Failure("a change is already under way");
    if (TStatus writable = Writable(); !writable)
        return writable;
    open_ = true;
    kind_ = kind;
    targets_ = std::move(targets);
    mods_.clear();
    return TStatus::Success();
}

TStatus TFileStore::Stage(TJournalEntry entry)
{
    if (!open_)
        return TStatus::Failure("no change is under way");
    if (Unchanged(entry))
        return TStatus::Success();
    // The same unit written again in this transaction: one entry with the
    // first old and the last new bytes, unless a unit written in between
    // shares bytes with it (then both stay, in order).
    bool merged = false;
    for (size_t k = staged_.size(); k-- > 0;) {
        if (SameUnit(staged_[k], entry)) {
            for (size_t p = 0; p < entry.Pieces.size(); ++p)
                staged_[k].Pieces[p].New = entry.Pieces[p].New;
            if (Unchanged(staged_[k]))
                staged_.erase(staged_.begin() + static_cast<ptrdiff_t>(k));
            merged = true;
            break;
        }
        if (Touches(staged_[k], entry))
            break;
    }
    for (const TJournalPiece& piece : entry.Pieces)
        ApplyToCopy(data_, piece.ExeOffset, piece.New);
    if (!merged)
        staged_.push_back(std::move(entry));
    return TStatus::Success();
}

void TFileStore::UndoInCopy(const std::vector<TJournalEntry>& entries)
{
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        for (auto piece = entry->Pieces.rbegin(); piece != entry->Pieces.rend(); ++piece)
            ApplyToCopy(data_, piece->ExeOffset, piece->Old);
}

void TFileStore::EndTransaction()
{
    open_ = false;
    staged_.clear();
    targets_.clear();
}

void TFileStore::Abandon()
{
    UndoInCopy(staged_);
    EndTransaction();
}

TStatus TFileStore::Write(TJournalEntry entry, TChangeKind kind)
{
    if (open_)
        return Stage(std::move(entry));
    if (TStatus begun = Begin(kind); !begun)
        return begun;
    if (TStatus staged = Stage(std::move(entry)); !staged) {
        Abandon();
        return staged;
    }
    return Commit();
}

TStatus TFileStore::Commit(uint64_t* sequence)
{
    if (sequence)
        *sequence = 0;
    if (!open_)
        return TStatus::Failure("no change is under way");
    if (staged_.empty()) {
        EndTransaction();
        return TStatus::Success();
    }
    if (held_)
        return CommitOn(*held_, sequence);
    TStatus status;
    TFile file = TFile::Open(data_.FileName, TOpenMode::ReadWriteExclusive, &status);
    if (!status) {
        Abandon();
        return status;
    }
    status = CommitOn(file, sequence);
    file.Close();  // after the sync: nothing left to lose
    return status;
}

TStatus TFileStore::CheckFile(TFile& file, const std::vector<TExeRun>& before) const
{
    TFileIdentity held, named;
    int64_t size = 0;  // from the same look as the identity: one system call less on every write
    TStatus status = file.Identity(&held, &size);
    if (status)
        status = IdentityOfPath(data_.FileName, &named);
    if (!status)
        return status.Within("the file cannot be identified");
    if (!(held == identity_) || !(named == identity_))
        return TStatus::Failure(TReason::ChangedOnDisk, "another file has taken the place of the file opened");
    if (size != size_)
        return TStatus::Failure(TReason::SizeChanged, "the file has changed size since it was opened: it is now " +
                                                          std::to_string(size) + " bytes instead of " +
                                                          std::to_string(size_));
    std::vector<uint8_t> held_bytes;
    for (const TExeRun& run : before) {
        held_bytes.resize(run.Bytes.size());
        if (TStatus read = file.ReadExactAt(data_.BaseOffset + run.ExeOffset, held_bytes); !read)
            return read.Within("reading the file before writing it failed");
        if (held_bytes == run.Bytes)
            continue;
        // Name the unit whose bytes differ.
        size_t at = 0;
        while (held_bytes[at] == run.Bytes[at])
            ++at;
        const int64_t offset = run.ExeOffset + static_cast<int64_t>(at);
        const TJournalEntry* unit = &staged_.front();
        for (const TJournalEntry& entry : staged_)
            for (const TJournalPiece& piece : entry.Pieces)
                if (offset >= piece.ExeOffset && offset < piece.ExeOffset + static_cast<int64_t>(piece.New.size()) &&
                    unit == &staged_.front())
                    unit = &entry;
        const std::string since = Reverses(kind_) && !targets_.empty()
                                      ? " since change " + std::to_string(targets_.front()) + " wrote it"
                                      : " since it was loaded";
        return TStatus::Failure(TReason::ChangedOnDisk, ChangeName(*unit) + " was changed in the file" + since);
    }
    return TStatus::Success();
}

TStatus TFileStore::CommitOn(TFile& file, uint64_t* sequence)
{
    const std::vector<TExeRun> before = OldestBytes(std::span<const TJournalEntry>(staged_));
    const std::vector<TExeRun> after = NewestBytes(std::span<const TJournalEntry>(staged_));
    const int64_t base = data_.BaseOffset;
    auto giveUp = [this](TStatus failure) {
        Abandon();
        return failure;
    };

    if (TStatus checked = CheckFile(file, before); !checked)
        return giveUp(checked);
    TTransaction transaction;
    if (journalled_) {
        // Another instance of the program may have appended meanwhile; under
        // the lock held here it cannot, and what it left must be finished.
        const uint64_t known = journal_.Count();
        TStatus journalled = journal_.Refresh();
        if (journalled && journal_.Count() != known && journal_.Last()) {
            const TRecovery theirs = ClassifyRecovery(*journal_.Last(), [&file](int64_t pos, std::span<uint8_t> out) {
                return file.ReadExactAt(pos, out).Ok();
            });
            if (theirs != TRecovery::Applied)
                journalled =
                    TStatus::Failure(TReason::ChangedOnDisk,
                                     "another instance of the program left a change unfinished; open the file again");
        }
        transaction.Kind = kind_;
        transaction.Targets = targets_;
        transaction.Mods = mods_;
        transaction.Entries = staged_;
        if (journalled)
            journalled = journal_.Append(transaction);
        if (!journalled)
            return giveUp(journalled);  // the file is not touched
        // The file may have been replaced or cut while the journal waited
        // for the disk.
        if (TStatus checked = CheckFile(file, before); !checked) {
            static_cast<void>(journal_.DropLast());
            return giveUp(checked.Adding(" (nothing was written)"));
        }
    }

    TStatus status;
    for (const TFileWrite& write : WritesOf(staged_))
        if (!(status = file.WriteAt(base + write.ExeOffset, write.Bytes)))
            break;
    std::vector<uint8_t> held;
    for (size_t r = 0; status && r < after.size(); ++r) {
        held.resize(after[r].Bytes.size());
        status = file.ReadExactAt(base + after[r].ExeOffset, held);
        if (status && held != after[r].Bytes)
            status = TStatus::Failure(TReason::NotVerified, "the file does not hold what was written to it");
    }
    // Puts every old byte back and makes that durable, so that the journal
    // can let go of the transaction.
    auto restore = [&] {
        bool restored = true;
        for (const TExeRun& run : before) {
            held.resize(run.Bytes.size());
            restored = restored && file.WriteAt(base + run.ExeOffset, run.Bytes).Ok() &&
                       file.ReadExactAt(base + run.ExeOffset, held).Ok() && held == run.Bytes;
        }
        if (restored && journalled_)
            restored = file.Sync().Ok();
        if (restored && journalled_) {
            // Should this fail, the next open finds the transaction never
            // reached the file and takes it out then.
            static_cast<void>(journal_.DropLast());
        }
        return restored;
    };
    // The copy shows what can be read back; the journal keeps the
    // transaction, and the next open settles it.
    auto keepUnsettled = [&] {
        for (const TExeRun& run : after) {
            held.resize(run.Bytes.size());
            if (file.ReadExactAt(base + run.ExeOffset, held))
                ApplyToCopy(data_, run.ExeOffset, held);
        }
        EndTransaction();
    };
    if (!status) {
        if (restore())
            return giveUp(status.Adding(" (the file keeps its previous bytes)"));
        keepUnsettled();
        return status.Adding(" (the file may hold part of the change; opening it again puts back the bytes before it)");
    }
    if (journalled_) {
        if (TStatus synced = file.Sync(); !synced) {
            // What reached the disk is not known: take the change back, so
            // that it does not stand, or leave it to the next open.
            if (restore())
                return giveUp(
                    synced.Within("the disk did not confirm the change, so it was taken back: the file "
                                  "keeps its previous bytes"));
            keepUnsettled();
            return synced.Within(
                "the disk did not confirm the change, and putting back the bytes before it "
                "failed too: the next open keeps the change only if the file then holds all of "
                "it, and otherwise puts back the bytes before it");
        }
        // Renamed over while it was written: the file at its path is another
        // one, and the change went to the file that was there before.
        TFileIdentity named;
        TStatus identified = IdentityOfPath(data_.FileName, &named);
        if (!identified) {
            keepUnsettled();
            return identified.Within(
                "the file cannot be identified after the change was written; the next open "
                "keeps the change if the file holds it");
        }
        if (!(named == identity_)) {
            static_cast<void>(journal_.DropLast());
            return giveUp(TStatus::Failure(TReason::ChangedOnDisk,
                                           "another file took the place of the file while the change was written: "
                                           "the change is not in it (nothing was written to it)"));
        }
    }
    // A return to the original (or its undo) may have set the conversion
    // marker back (or again).
    for (const TExeRun& run : after)
        if (int64_t{ExeOffsets::ConversionMarker} >= run.ExeOffset &&
            ExeOffsets::ConversionMarker - run.ExeOffset < static_cast<int64_t>(run.Bytes.size()))
            data_.PoachConvertedInFile = run.Bytes[static_cast<size_t>(ExeOffsets::ConversionMarker - run.ExeOffset)] !=
                                         ExeOffsets::MarkerUnconverted;
    EndTransaction();
    if (sequence)
        *sequence = transaction.Sequence;
    return TStatus::Success();
}

TStatus TFileStore::ReadCurrent(int64_t exeOffset, std::span<uint8_t> out)
{
    std::vector<std::vector<uint8_t>> held;
    const TExeRun where[] = {{exeOffset, std::vector<uint8_t>(out.size())}};
    if (TStatus read = ReadCurrent(where, &held); !read)
        return read;
    std::copy(held.front().begin(), held.front().end(), out.begin());
    return TStatus::Success();
}

TStatus TFileStore::ReadCurrent(std::span<const TExeRun> where, std::vector<std::vector<uint8_t>>* out)
{
    out->clear();
    TStatus status;
    TFile own;
    if (!held_) {
        own = TFile::Open(data_.FileName, TOpenMode::ReadShared, &status);
        if (!status)
            return status;
    }
    TFile& file = held_ ? *held_ : own;
    for (const TExeRun& run : where) {
        std::vector<uint8_t> bytes(run.Bytes.size());
        if (TStatus read = file.ReadExactAt(data_.BaseOffset + run.ExeOffset, bytes); !read)
            return read;
        // What this transaction wrote there so far, in order.
        for (const TJournalEntry& entry : staged_)
            for (const TJournalPiece& piece : entry.Pieces) {
                const int64_t from = std::max(run.ExeOffset, piece.ExeOffset);
                const int64_t to = std::min(run.ExeOffset + static_cast<int64_t>(bytes.size()),
                                            piece.ExeOffset + static_cast<int64_t>(piece.New.size()));
                for (int64_t at = from; at < to; ++at)
                    bytes[static_cast<size_t>(at - run.ExeOffset)] =
                        piece.New[static_cast<size_t>(at - piece.ExeOffset)];
            }
        out->push_back(std::move(bytes));
    }
    return TStatus::Success();
}
