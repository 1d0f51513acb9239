// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the change journal lets a user do with an opened file: undo and redo
// its changes, also after a restart; put the file back as it was before the
// program first changed it; settle a change that a crash left half done; and
// write the changes as an xdelta3 patch.
//
// Each of them that changes the file goes through WriteChange (GameData.h),
// so it is journalled, checked and made durable like a setter's write.

#include "data/GameData.h"
#include "data/Schema.h"

#include <cstdint>
#include <filesystem>

// Which changes undo and redo would take next (the sequence numbers of the
// entries in data->Journal), from the journal alone.
TUndoModel UndoState(const TGameData* data);

// Writes back the old bytes of change `sequence` (0: the next one to undo)
// as a journalled Undo. Refused, naming the record, when the change is not
// in effect, or when the file's bytes are no longer those it wrote
// (ChangedOnDisk). *undone receives the sequence number undone.
TStatus Undo(TGameData* data, uint64_t sequence = 0, uint64_t* undone = nullptr);
// The same for the next change undone (or `sequence`): its new bytes go back.
TStatus Redo(TGameData* data, uint64_t sequence = 0, uint64_t* redone = nullptr);

// Writes back the oldest recorded bytes of every stretch the journal holds:
// the file as it was before the program first changed it, the first-open
// conversion undone too. One journalled change (it can itself be undone);
// nothing to do is success.
TStatus RevertAll(TGameData* data);

// For a last change the load found neither applied nor not (a crash in the
// middle of it, JournalCheck.LastChangeState == Unknown): writes its old
// bytes back, without a check, and takes it out of the journal. The copy is
// not brought up to date: load the file again.
TStatus ResolveLastChange(TGameData* data);

// An xdelta3 patch (VCDIFF) from the original file, as the journal rebuilds
// it, to the file as it is now: of the whole file, or of the executable
// alone (positions counted from its start).
enum class TPatchScope { WholeFile, Executable };
TStatus ExportPatch(const TGameData* data, const std::filesystem::path& out, TPatchScope scope = TPatchScope::WholeFile,
                    int64_t* patchBytes = nullptr);

// The fields a journalled write of one record changed (also an undo or redo
// of one), by the schema; empty for the conversion, a switch, a revert-all.
std::vector<TFieldChange> ChangedFields(const TJournalEntry& entry);
