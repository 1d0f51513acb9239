// SPDX-License-Identifier: GPL-3.0-or-later
// The questions asked of the journal's transactions, without touching a
// file: did the last one land, which are in effect or undone, what did the
// executable hold before them and what does it hold after.

#include "data/Journal.h"

#include "data/ByteRuns.h"

#include <algorithm>

namespace {

std::vector<TExeRun> RunsOf(const TByteRuns& runs)
{
    std::vector<TExeRun> out;
    for (const auto& [pos, bytes] : runs.Runs())
        out.push_back({pos, bytes});
    return out;
}

}  // namespace

// Compares the disk with both ends of the transaction. Runs are paired by index, so this relies on
// the old and new lists covering the same ranges, hence on each piece's Old and New being equally
// long.
TRecovery ClassifyRecovery(const TTransaction& transaction, const TFileReader& read)
{
    const std::vector<TExeRun> before = OldestBytes(transaction.Entries);
    const std::vector<TExeRun> after = NewestBytes(transaction.Entries);
    bool allNew = true, allOld = true;
    std::vector<uint8_t> onDisk;
    for (size_t r = 0; r < after.size(); ++r) {
        onDisk.assign(after[r].Bytes.size(), 0);
        // Run offsets count from the start of the executable, while the reader takes positions in
        // the whole file.
        if (!read(transaction.BaseOffset + after[r].ExeOffset, onDisk))
            return TRecovery::Unreadable;
        for (size_t i = 0; i < onDisk.size(); ++i) {
            // A byte the change left alike counts as both old and new, so it decides nothing. With
            // old 10 20, new 10 30 and 10 20 on disk, the second byte alone clears allNew and the
            // result is NotApplied.
            const bool isNew = onDisk[i] == after[r].Bytes[i], isOld = onDisk[i] == before[r].Bytes[i];
            if (!isNew && !isOld)
                return TRecovery::Foreign;
            allNew = allNew && isNew;
            allOld = allOld && isOld;
        }
    }
    // Tested first, so a transaction that alters no byte, or has no entries, counts as Applied.
    if (allNew)
        return TRecovery::Applied;
    return allOld ? TRecovery::NotApplied : TRecovery::Partial;
}

void AddToUndoModel(TUndoModel& model, const TTransaction& transaction)
{
    auto take = [](std::vector<uint64_t>& from, uint64_t sequence) {
        auto at = std::find(from.rbegin(), from.rend(), sequence);
        if (at == from.rend())
            return false;
        // A reverse iterator's base is one past its element, so the step is needed to erase the
        // match itself: for 5 in {4, 5, 6}, at.base() points to 6 and next(at).base() to 5.
        from.erase(std::next(at).base());
        return true;
    };
    switch (transaction.Kind) {
    case TChangeKind::Conversion: break;
    case TChangeKind::Undo:
        // Targets move in the order listed, and one not in Done is skipped. From Done {1, 2, 3},
        // undoing {3, 2} leaves Done {1} and Undone {3, 2}; the undo's own number enters neither
        // list.
        for (uint64_t target : transaction.Targets)
            if (take(model.Done, target))
                model.Undone.push_back(target);
        break;
    case TChangeKind::Redo:
        for (uint64_t target : transaction.Targets)
            if (take(model.Undone, target))
                model.Done.push_back(target);
        break;
    default:
        model.Done.push_back(transaction.Sequence);
        // A fresh change drops whatever was undone, so a later Redo naming it finds nothing to
        // move.
        model.Undone.clear();
        break;
    }
}

// Continues from the given start, so the transactions must be those that follow it, in journal
// order.
TUndoModel BuildUndoModel(std::span<const TTransaction> transactions, TUndoModel start)
{
    for (const TTransaction& transaction : transactions)
        AddToUndoModel(start, transaction);
    return start;
}

const TTransaction* FindTransaction(std::span<const TTransaction> transactions, uint64_t sequence)
{
    // Sequence numbers rise through the journal.
    auto at = std::lower_bound(transactions.begin(), transactions.end(), sequence,
                               [](const TTransaction& t, uint64_t s) { return t.Sequence < s; });
    // The search stops at the first number not below the wanted one, so a gap needs the equality
    // test. The result points into the caller's span and lives no longer than it.
    return at != transactions.end() && at->Sequence == sequence ? &*at : nullptr;
}

std::vector<TExeRun> OldestBytes(std::span<const TJournalEntry> entries)
{
    // Newest first, so that an older entry's bytes overwrite a newer one's.
    TByteRuns runs;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        for (auto piece = entry->Pieces.rbegin(); piece != entry->Pieces.rend(); ++piece)
            runs.Put(piece->ExeOffset, piece->Old);
    return RunsOf(runs);
}

std::vector<TExeRun> NewestBytes(std::span<const TJournalEntry> entries)
{
    TByteRuns runs;
    // Oldest first, so the last write wins: 1 to 2, then 2 to 3 at one offset gives 3, where
    // OldestBytes gives 1.
    for (const TJournalEntry& entry : entries)
        for (const TJournalPiece& piece : entry.Pieces)
            runs.Put(piece.ExeOffset, piece.New);
    return RunsOf(runs);
}

std::vector<TExeRun> OldestBytes(std::span<const TTransaction> transactions)
{
    TByteRuns runs;
    // All three levels run backwards, since one offset may be changed again in a later
    // transaction, entry or piece.
    for (auto t = transactions.rbegin(); t != transactions.rend(); ++t)
        for (auto entry = t->Entries.rbegin(); entry != t->Entries.rend(); ++entry)
            for (auto piece = entry->Pieces.rbegin(); piece != entry->Pieces.rend(); ++piece)
                runs.Put(piece->ExeOffset, piece->Old);
    return RunsOf(runs);
}

std::vector<TExeRun> NewestBytes(std::span<const TTransaction> transactions)
{
    TByteRuns runs;
    for (const TTransaction& t : transactions)
        for (const TJournalEntry& entry : t.Entries)
            for (const TJournalPiece& piece : entry.Pieces)
                runs.Put(piece.ExeOffset, piece.New);
    return RunsOf(runs);
}

bool Overlap(const TTransaction& a, const TTransaction& b)
{
    // Only the positions matter here: writing equal bytes to the same place still overlaps.
    const std::vector<TExeRun> ra = NewestBytes(a.Entries), rb = NewestBytes(b.Entries);
    // Both lists are in position order and their runs are disjoint.
    size_t i = 0, j = 0;
    while (i < ra.size() && j < rb.size()) {
        const int64_t aEnd = ra[i].ExeOffset + static_cast<int64_t>(ra[i].Bytes.size()),
                      bEnd = rb[j].ExeOffset + static_cast<int64_t>(rb[j].Bytes.size());
        // Ends are exclusive, so runs 10 to 14 and 14 to 16 merely touch.
        if (ra[i].ExeOffset < bEnd && rb[j].ExeOffset < aEnd)
            return true;
        // The run that ends first cannot meet the other list's later runs, which start at or
        // beyond the other run's end.
        if (aEnd <= bEnd)
            ++i;
        else
            ++j;
    }
    return false;
}
