// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the table files share below their interface (data/Tables.h): the
// name table of a row set, the cell texts of numbers and ids, and a row's
// stored units. Only the Table*.cpp files include it.

#include "data/Tables.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace table_cells {

bool IsPlaceholderItem(const std::string& name);
const TNameTable* RowNameTable(TRowNames rows, const TNameTables& names);
const TNameTable* IdNameTable(TRowSet rows, const TNameTables& names);
std::string_view NameAt(const TNameTable* table, int index);
// Job names start at job id 1.
int NameIndexOf(TRowNames rows, int id);

// "0A", "1E0": at least two hexadecimal digits.
std::string Hex(int value);
// A whole cell as a number: decimal (an optional minus) or hexadecimal.
// Values beyond int saturate, so they still read as out of range.
std::optional<int> ParseNumber(std::string_view text, bool hex);
// The whole text as a decimal floating-point number ("1.00E+09", "640.5").
std::optional<double> ParseFloat(std::string_view text);
// A workbook's number cell of a number column: a whole number, however the
// writer spelled it ("2345", "2345.0", "2.345E3"); saturated like ParseNumber.
std::optional<int> WholeNumber(std::string_view text);

// A row's unit of each part of its table; empty where the part does not
// serve the row's id.
using TRowUnits = std::vector<std::span<const uint8_t>>;
void LoadRowUnits(const TGameData& data, const TTableDef& table, int id, TRowUnits& units);
// The part (index) that holds a column's field in a row; -1 for none.
int PartOfCell(const TTableColumn& column, const TRowUnits& units);
TStoredCell StoredCell(const TGameData& data, const TTableDef& table, const TTableColumn& column,
                       const TRowUnits& units, int id);

}  // namespace table_cells
