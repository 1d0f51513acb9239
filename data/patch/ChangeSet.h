// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Change sets: a mod as field rows, the columns of the comparison's CSV
// (table, id, name, key, then the value before and the value after), so a
// comparison of two files is a change set too. A change set names fields,
// not bytes: it applies to any copy of the game, whatever its disc layout
// or the other mods it already carries.

#include "data/Tables.h"
#include "data/patch/Merge.h"

#include <span>
#include <string>
#include <string_view>

// Whether the bytes are a change set (a CSV whose header starts with table,
// id, name, key).
bool IsChangeSet(std::span<const uint8_t> bytes);

// Reads a change set into mod->Cells. Every row is checked: an unknown
// table, key or id, a value that is not a number, or one outside the field's
// range fails the whole set, each problem named "file:line: ..." (at most a
// screenful of them).
TStatus ReadChangeSet(std::string_view name, std::string_view text, TMod* mod);

// The differences as a change set: table, id, name, key, original, current.
std::string ChangeSetCsv(std::span<const TFieldDifference> differences);
