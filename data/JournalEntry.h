// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What one change of the opened file is, as the game data's setters make it
// and the journal records it: the kind of user action, and each changed unit
// with the bytes it held and holds. The journal's file format is Journal.h's.

#include <cstdint>
#include <string>
#include <vector>

enum class TChangeKind : uint8_t {
    Write = 1,       // records written by a page's Write (or by a setter alone)
    Conversion = 2,  // the first-open conversion of the poach table
    Switch = 3,      // a special-setting switch and its byte pattern
    Import = 4,      // the table files of an import
    Undo = 5,        // puts back the old bytes of the target transactions
    Redo = 6,        // puts back the new bytes of the target transactions
    RevertAll = 7,   // puts back the oldest recorded bytes of every changed stretch
    Apply = 8,       // the changes taken from other people's patches and change sets
};

// One changed stretch of the opened file: what it held and what it holds
// now. Its offset is from the executable's start: negative before it in a
// disc image, at or past its size after it.
struct TJournalPiece {
    int64_t ExeOffset = 0;
    std::vector<uint8_t> Old, New;  // of equal length
    bool operator==(const TJournalPiece&) const = default;
};

// The change of one unit (a record, a value, a switch's pattern) inside a
// transaction.
struct TJournalEntry {
    std::string Key;         // the area or switch, in ASCII (at most 255 characters)
    int32_t RecordId = -1;   // the unit's index in its area; -1 for none
    int64_t UnitOffset = 0;  // the unit, from the executable's start (as a piece's offset)
    uint32_t UnitLength = 0;
    std::vector<TJournalPiece> Pieces;  // several for a change made of patches
    bool operator==(const TJournalEntry&) const = default;
};
