// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whole tables as spreadsheets: export of every table to CSV text, import of
// edited CSV files back into a loaded file, and the differences between two
// loaded files. Every column comes from the schema (data/Schema.h).
//
// A table file holds one row per id its page lists: `id` first (hexadecimal,
// as the lists show it), then `name` (from the name tables; ignored on
// import), then one column per field key of the table's parts and switches.
// Numbers and choices are decimal, flags 0 or 1, ids of other tables
// hexadecimal. A field no part of the row's id holds (weapon columns of a
// shield) is empty.
//
// An import reads every file and checks every cell before anything is
// written; any error means nothing is written. Only units whose bytes change
// are written, through WritePart and the switch setters, rebuilt the way a
// page's write rebuilds them (ClearForWrite, then every field). A value
// outside a field's editable range is accepted when it equals the stored
// value, so stored bytes that no page could write survive a round trip.
//
// Learn-set fields whose bytes hold the poach table (PoachBits, Schema.h)
// are exported empty, refused on import when a cell gives them, and left
// out of the comparison, which shows those bytes as poach entries.

#include "data/GameData.h"
#include "data/Names.h"
#include "data/Schema.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A table file by its name in the directory ("items.csv") and its text.
struct TTableFile {
    std::string Name;
    std::string Text;
};

inline constexpr std::string_view ColumnsFileName = "columns.csv";
std::string TableFileName(const TTableDef& table);  // "<key>.csv"

// The ids a table's page lists, in id order: named ids (items without the
// placeholder names) for the named tables, every id otherwise.
std::vector<int> TableRowIds(const TTableDef& table, const TNameTables& names);
std::string TableRowName(const TTableDef& table, int id, const TNameTables& names);

// A column after `id` and `name`: a field key of the table's parts (the
// first declaration of the key gives kind and range) or a switch.
struct TTableColumn {
    std::string Key;
    const TFieldDef* Field = nullptr;    // nullptr for a switch
    const TSwitchDef* Switch = nullptr;  // nullptr for a field
    // Per part of the table, in order: the part's field of this key, or
    // nullptr.
    std::vector<const TFieldDef*> PartFields;
};
std::vector<TTableColumn> TableColumns(const TTableDef& table);

// A cell as stored: nothing when the column does not apply to the id.
std::optional<int> ReadCell(const TGameData& data, const TTableDef& table, const TTableColumn& column, int id);
// A value as a cell shows it: ids hexadecimal, the rest decimal.
std::string FormatCell(const TTableColumn& column, int value);

std::string ExportTable(const TGameData& data, const TTableDef& table, const TNameTables& names);
// columns.csv: table, key, caption (in the edition's language), range, values.
std::string ExportColumns(TEdition edition);
// Every table file with the names given (the names in effect), then
// columns.csv; without names, the edition's built-in ones.
std::vector<TTableFile> ExportTables(const TGameData& data, TEdition edition, const TNameTables& names);
std::vector<TTableFile> ExportTables(const TGameData& data, TEdition edition);

struct TImportPlan {
    struct TUnitWrite {
        const TTableDef* Table;
        const TPartDef* Part;
        int Id;
        std::vector<uint8_t> Unit;
    };
    struct TSwitchWrite {
        const TTableDef* Table;
        const TSwitchDef* Switch;
        bool On;
    };
    // "items.csv:12:price: 70000 is above the largest value 32767", in file
    // order, then line order.
    std::vector<std::string> Errors;
    std::vector<TUnitWrite> Units;
    std::vector<TSwitchWrite> Switches;

    bool Ok() const { return Errors.empty(); }
    // Records (table rows) that change, per table key; tables without a
    // change are left out.
    std::map<std::string, int> ChangedRecords() const;
};

// Reads and checks the files against the loaded data; writes nothing. A file
// named columns.csv is skipped; any other name must be a table's file.
TImportPlan PlanImport(const TGameData& data, std::span<const TTableFile> files, const TNameTables& names);
// Writes a plan without errors: units first, then switches. Stops at the
// first failure; *written receives the writes done.
TStatus ApplyImport(TGameData* data, const TImportPlan& plan, int* written = nullptr);

struct TFieldDifference {
    std::string Table;
    int Id = 0;
    std::string IdText;  // as the id column shows it
    std::string Name;
    std::string Key;
    std::string ValueA;
    std::string ValueB;
};
std::vector<TFieldDifference> CompareTables(const TGameData& a, const TGameData& b, const TNameTables& names);
// The differences as CSV: table, id, name, key, a, b.
std::string DifferencesCsv(std::span<const TFieldDifference> differences);
