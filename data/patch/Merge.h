// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Taking in what other people made: their patches and change sets, merged
// field by field with the user's own edits.
//
// A mod is read as what it changes against the file it was made from: the
// fields whose value it sets (by the schema, in the tables' converted form,
// so that a mod made before or after the first-open conversion reads the
// same), and the bytes it changes outside the tables. Three files meet in
// the merge: the base (the file as it was before this program first changed
// it), ours (the file as it is) and theirs (what each mod makes of the
// base). For every field and every byte outside the tables:
//   theirs = base: nothing;  ours = base: theirs is taken;
//   ours = theirs: nothing;  otherwise: a conflict with ours.
// Two mods that give one field different values conflict with each other.
// A change set brings its own base (its `original` column).

#include "data/GameData.h"
#include "data/Names.h"
#include "data/Schema.h"
#include "base/Status.h"
#include "data/patch/PatchDecode.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One field a mod changes.
struct TModCell {
    const TTableDef* Table = nullptr;
    size_t Column = 0;  // in TableColumns(*Table)
    int Id = 0;
    int Original = 0;  // in the file the mod was made from
    int Current = 0;   // what the mod makes of it
    int Line = 0;      // a change set's line, from 1; 0 for a patch
};

// Bytes outside the tables a mod changes, at a position of the opened file.
struct TModBytes {
    int64_t Offset = 0;
    std::vector<uint8_t> Original, Current;
};

struct TMod {
    std::string Name;                             // the file's name, without its folder
    TPatchFormat Format = TPatchFormat::Unknown;  // Unknown: a change set
    bool ChangeSet = false;
    bool Checked = false;          // the patch checked that it was made from this file
    bool Executable = false;       // a patch of the executable alone (inside a disc image)
    bool ConvertedSource = false;  // made from the file as the first-open conversion left it
    // The patch's own text (a PPF description, BPS metadata), fit to show
    // (ShowableText); empty when it has none.
    std::string Description;
    std::vector<TModCell> Cells;   // in table, id, column order
    std::vector<TModBytes> Bytes;  // in file order, disjoint
    // Bytes of the tables the mod changes in bits no field shows (a record's
    // unused bits, the words after the accessory table): never taken, only
    // counted, so that the preview can say so.
    int UnseenBytes = 0;
};

// The fields and outside bytes in which `theirs` differs from `base` (both
// loaded and in converted form). `runs` are where theirs differs from base,
// at positions of the file (sorted, disjoint); `readBase` gives the base's
// bytes there. Bytes of the tables, of the switches' patterns and of the
// conversion's code are left to the fields.
TStatus ModChanges(const TGameData& base, const TGameData& theirs, std::span<const TPatchRun> runs,
                   const std::function<bool(int64_t pos, std::span<uint8_t> out)>& readBase, TMod* mod);

// ---- the plan ----

enum class TApplyConflict : uint8_t {
    None,
    WithOurs,     // the user changed the field to another value
    BetweenMods,  // two mods give it different values
};

// Which side a conflict takes when the user has not chosen row by row.
struct TApplyPreferences {
    std::optional<bool> Theirs;  // WithOurs: true takes the mod's value, false keeps ours
    std::optional<bool> Last;    // BetweenMods: true takes the last mod's value, false the first's
};

// A value one or more mods give.
struct TApplyOffer {
    std::vector<int> Mods;       // indexes into the plan's mods, in order
    int Value = 0;               // a field's value
    std::vector<uint8_t> Bytes;  // bytes outside the tables
    std::string Text;            // as the comparison shows it
};

struct TApplyRow {
    // A field: Table set. Bytes outside the tables: Table nullptr, Offset
    // and Length in the file (anywhere in it), Region where they lie.
    const TTableDef* Table = nullptr;
    size_t Column = 0;
    int Id = 0;
    std::string IdText, Name, Key;
    int64_t Offset = 0;
    int64_t Length = 0;
    std::string Region;

    std::string Base;  // the value the first mod found
    std::string Now;   // ours
    int NowValue = 0;
    std::vector<uint8_t> NowBytes;
    std::vector<TApplyOffer> Offers;  // the values the mods give, first mod first
    TApplyConflict Conflict = TApplyConflict::None;
    bool OursChanged = false;  // ours is not the value the mods started from

    // The choice: whether the row is taken at all, and which offer (KeepOurs
    // leaves the field as it is; NotChosen: a conflict still open).
    static constexpr int KeepOurs = -1;
    static constexpr int NotChosen = -2;
    bool Take = true;
    int Chosen = 0;

    // What the row leaves: the chosen offer's text, or Now.
    const std::string& After() const;
    bool Changes() const { return Take && Chosen >= 0; }
};

struct TApplyPlan {
    std::vector<TMod> Mods;
    std::vector<TApplyRow> Rows;  // fields in table order, then bytes in file order
    // Rows taken whose conflict has no side chosen.
    int OpenConflicts() const;
    // Sets the side of every open conflict of a kind.
    void Prefer(const TApplyPreferences& preferences);
};

// The plan of taking `mods` into `ours` (loaded, converted form). `readOurs`
// gives ours' bytes at positions of the file; `regionOf` names where bytes
// of the file lie.
TApplyPlan PlanMerge(std::vector<TMod> mods, const TGameData& ours, const TNameTables& names,
                     const std::function<bool(int64_t pos, std::span<uint8_t> out)>& readOurs,
                     const std::function<std::string(int64_t pos)>& regionOf);

// The rows as CSV: table, id, name, key, now, after, source, conflict, ours,
// theirs (the last two for a conflict; bytes as hexadecimal).
std::string ApplyPlanCsv(const TApplyPlan& plan);
// "VCDIFF a.xdelta, change set b.csv": the mods of a row's chosen offer.
std::string OfferSources(const TApplyPlan& plan, const TApplyOffer& offer);
