// SPDX-License-Identifier: GPL-3.0-or-later
// Undo, redo, the return to the original, and the patch, all read from the
// change journal of the opened file.

#include "data/History.h"

#include "data/FileIO.h"
#include "data/Vcdiff.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

TStatus NoUsableJournal(const TGameData& data)
{
    if (!data.Journalled)
        return TStatus::Refusal("the file was opened without its change journal");
    if (!data.Journal.Usable())
        return TStatus::Failure(TReason::JournalUnusable,
                                "the change journal " + data.Journal.Path().string() + " cannot be used");
    return TStatus::Success();
}

bool Holds(const std::vector<uint64_t>& list, uint64_t sequence)
{
    return std::find(list.begin(), list.end(), sequence) != list.end();
}

// Takes the change to undo or redo from the journal: `sequence`, or the next
// one of `list` when it is 0.
TStatus PickChange(const TGameData& data, const std::vector<uint64_t>& list, uint64_t sequence, const char* what,
                   TJournalEntry* change)
{
    if (TStatus usable = NoUsableJournal(data); !usable)
        return usable;
    if (sequence == 0) {
        if (list.empty())
            return TStatus::Refusal(std::string("there is no change to ") + what);
        sequence = list.back();
    }
    const TJournalEntry* entry = FindEntry(data.Journal.Entries(), sequence);
    if (!entry || !Holds(list, sequence))
        return TStatus::Refusal("change " + std::to_string(sequence) +
                                (entry ? " (" + ChangeName(*entry) + ")" : std::string()) + " cannot be " +
                                (std::string(what) == "undo" ? "undone" : "redone") + " now");
    *change = *entry;
    return TStatus::Success();
}

TStatus ReadAt(const TGameData& data, TFile& file, int64_t pos, std::vector<uint8_t>& out)
{
    return file.ReadExactAt(data.BaseOffset + pos, out);
}

}  // namespace

TUndoModel UndoState(const TGameData* data)
{
    return data && data->Journalled ? BuildUndoModel(data->Journal.Entries()) : TUndoModel{};
}

namespace {

// Undo and redo alike: pick the change among the candidates, write its
// other side as a change of its own.
TStatus Replay(TGameData* data, const std::vector<uint64_t>& candidates, uint64_t sequence, const char* what,
               TJournalEntry (*make)(const TJournalEntry&), uint64_t* replayed)
{
    TJournalEntry change;
    if (TStatus picked = PickChange(*data, candidates, sequence, what, &change); !picked)
        return picked;
    TJournalEntry written = make(change);
    TStatus status = WriteChange(data, written);
    if (status && replayed)
        *replayed = change.Sequence;
    return status;
}

}  // namespace

TStatus Undo(TGameData* data, uint64_t sequence, uint64_t* undone)
{
    return Replay(data, UndoState(data).Done, sequence, "undo", MakeUndoEntry, undone);
}

TStatus Redo(TGameData* data, uint64_t sequence, uint64_t* redone)
{
    return Replay(data, UndoState(data).Undone, sequence, "redo", MakeRedoEntry, redone);
}

TStatus RevertAll(TGameData* data)
{
    if (TStatus usable = NoUsableJournal(*data); !usable)
        return usable;
    TStatus status;
    TJournalEntry revert;
    revert.Kind = TChangeKind::RevertAll;
    revert.Key = "RevertAll";
    {
        // What the file holds now is the old side of the change; stretches
        // already back at their oldest bytes are left out.
        TFile file = TFile::Open(data->FileName, TOpenMode::ReadShared, &status);
        if (!status)
            return status;
        for (TExeRun& run : OldestBytes(data->Journal.Entries())) {
            std::vector<uint8_t> now(run.Bytes.size());
            if (!(status = ReadAt(*data, file, run.ExeOffset, now)))
                return status.Within("reading the file before putting back its original bytes failed");
            if (now != run.Bytes)
                revert.Pieces.push_back({run.ExeOffset, std::move(now), std::move(run.Bytes)});
        }
    }
    if (revert.Pieces.empty())
        return TStatus::Success();
    revert.UnitOffset = revert.Pieces.front().ExeOffset;
    revert.UnitLength = static_cast<uint32_t>(revert.Pieces.front().New.size());
    // Checked again under the write lock: nothing may change in between.
    return WriteChange(data, revert);
}

TStatus ResolveLastChange(TGameData* data)
{
    if (TStatus usable = NoUsableJournal(*data); !usable)
        return usable;
    if (data->Journal.Entries().empty() || data->JournalCheck.LastChangeState != TRecovery::Unknown ||
        data->Journal.Entries().back().Sequence != data->JournalCheck.LastChange)
        return TStatus::Refusal("the last change needs nothing settled");
    const TJournalEntry last = data->Journal.Entries().back();
    TStatus status;
    TFile file = TFile::Open(data->FileName, TOpenMode::ReadWriteExclusive, &status);
    if (!status)
        return status;
    for (const TJournalPiece& piece : last.Pieces)
        if (!(status = file.WriteAt(data->BaseOffset + piece.ExeOffset, piece.Old)))
            return status.Within("putting back the bytes before " + ChangeName(last) + " failed");
    if (!(status = file.Sync()) || !(status = file.Close()))
        return status.Within("putting back the bytes before " + ChangeName(last) + " failed");
    // The file is as before the change: the journal must not keep it.
    if (!(status = data->Journal.DropLast()))
        return status;
    data->JournalCheck.LastChangeState = TRecovery::NotApplied;
    return TStatus::Success();
}

TStatus ExportPatch(const TGameData* data, const std::filesystem::path& out, TPatchScope scope, int64_t* patchBytes)
{
    if (TStatus usable = NoUsableJournal(*data); !usable)
        return usable;
    TStatus status;
    TFile file = TFile::Open(data->FileName, TOpenMode::ReadShared, &status);
    int64_t fileSize = 0;
    if (status)
        status = file.Size(&fileSize);
    if (!status)
        return status;
    // Every stretch the journal ever changed, as the file holds it now; the
    // decoder copies the rest from the original.
    const int64_t start = scope == TPatchScope::WholeFile ? 0 : data->BaseOffset;
    const int64_t size = scope == TPatchScope::WholeFile ? fileSize : ExecutableSize;
    std::vector<TFileChange> changes;
    for (const TExeRun& run : OldestBytes(data->Journal.Entries())) {
        TFileChange change{data->BaseOffset - start + run.ExeOffset, std::vector<uint8_t>(run.Bytes.size())};
        if (!(status = ReadAt(*data, file, run.ExeOffset, change.Bytes)))
            return status.Within("reading the file for the patch failed");
        changes.push_back(std::move(change));
    }
    file.Close();

    std::vector<uint8_t> patch;
    if (!(status = EncodeVcdiff(size, changes, &patch)))
        return status;
    TFile target = TFile::Open(out, TOpenMode::CreateReadWriteExclusive, &status);
    if (status)
        status = target.Truncate(0);
    if (status)
        status = target.WriteAt(0, patch);
    if (status)
        status = target.Sync();
    if (status)
        status = target.Close();
    if (!status)
        return status.Within("writing the patch " + out.string() + " failed");
    if (patchBytes)
        *patchBytes = static_cast<int64_t>(patch.size());
    return TStatus::Success();
}

std::vector<TFieldChange> ChangedFields(const TJournalEntry& entry)
{
    if (entry.Pieces.size() != 1 || entry.RecordId < 0)
        return {};
    const std::optional<TArea> area = AreaNamed(entry.Key);
    if (!area)
        return {};
    return FieldChanges(*area, entry.RecordId, entry.Pieces[0].Old, entry.Pieces[0].New);
}
