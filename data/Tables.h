// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whole tables as spreadsheets: export of every table to CSV text, import of
// edited tables back into a loaded file, and the differences between two
// loaded files. Every column comes from the schema (data/Schema.h). The same
// tables as .xlsx workbooks are in data/Workbook.h.
//
// A table file holds one row per id its page lists: `id` first, then one
// column per field key of the table's parts and switches. Numbers and
// choices are decimal, flags 0 or 1. An id of a named row, in the `id`
// column or as a value (a skill of a learn slot), is written as the
// hexadecimal id, a space and the name ("1E0 火焰"; "1E1 （无名）" for an id
// without a name): a spreadsheet reads "1E0" alone as the number 1, and
// "1E1 -" as the number -1E1, but leaves a cell with a name as text. A
// field no part of the row's id holds (weapon columns of a shield) is empty.
//
// An import reads the hexadecimal id before the first space of an id cell
// (bare ids, as earlier exports wrote them, still read); a name that is not
// the id's is a warning, since names may be renamed. A cell that looks like a
// spreadsheet's number made of an id ("1.00E+00", "6.40E+02") is refused.
// Every table is read and every cell checked before anything is written; any
// error means nothing is written. Only units whose bytes change are written,
// through WritePart and the switch setters, rebuilt the way a page's write
// rebuilds them (ClearForWrite, then every field). A value outside a field's
// editable range is accepted when it equals the stored value, so stored bytes
// that no page could write survive a round trip.
//
// Learn-set fields whose bytes hold the poach table (PoachBits, Schema.h)
// are exported empty, refused on import when a cell gives them, and left
// out of the comparison, which shows those bytes as poach entries.

#include "data/GameData.h"
#include "data/Messages.h"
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

// A column after `id`: a field key of the table's parts (the first
// declaration of the key gives kind and range) or a switch.
struct TTableColumn {
    std::string Key;
    const TFieldDef* Field = nullptr;    // nullptr for a switch
    const TSwitchDef* Switch = nullptr;  // nullptr for a field
    // Per part of the table, in order: the part's field of this key, or
    // nullptr.
    std::vector<const TFieldDef*> PartFields;
};
std::vector<TTableColumn> TableColumns(const TTableDef& table);
bool IsIdColumn(const TTableColumn& column);
bool IsFlagColumn(const TTableColumn& column);

// A cell of a row as stored: its value and the field of the part that holds
// it (parts may declare a key alike with ranges of their own). No value when
// the column does not apply to the row's id; no field for a switch.
struct TStoredCell {
    std::optional<int> Value;
    const TFieldDef* Field = nullptr;
    // The field's bytes hold the poach table in this file: no value of the
    // row's own (exported empty, refused on import).
    bool InPoachBytes = false;
};
// The cells of one row, one per column.
void ReadRow(const TGameData& data, const TTableDef& table, std::span<const TTableColumn> columns, int id,
             std::vector<TStoredCell>& cells);
std::optional<int> ReadCell(const TGameData& data, const TTableDef& table, const TTableColumn& column, int id);
// A value as messages and the comparison's rows (diff --csv, change sets)
// hold it: ids hexadecimal, the rest decimal.
std::string FormatCell(const TTableColumn& column, int value);
// A value as a list people read shows it (the history, diff's lines, the
// comparison's view): as FormatCell, but item attributes in hexadecimal like
// the item_attrs table's ids.
std::string ShownCell(const TTableColumn& column, int value);
// A comparison's value (FormatCell's text) of the column `key` of `table`
// as ShownCell shows it.
std::string ShownValue(std::string_view table, std::string_view key, const std::string& value);

// The name of an id of a row set (skills, items, ...); empty for an id
// without a name and for row sets that are not named.
std::string_view IdName(TRowSet rows, int id, const TNameTables& names);
// "1E0 火焰": an id as an id cell holds it; "1E1 （无名）" without a name
// (in the edition's writing).
std::string IdCellText(int id, std::string_view name, TEdition edition);
// What stands for the name of an id without one. Import also reads the
// marks of the other edition and of earlier exports ("-") as no name.
std::string_view UnnamedIdMark(TEdition edition);
bool IsUnnamedIdMark(std::string_view name);
// The `id` cell of a row: "1E0 火焰" for a named table, the bare id otherwise.
std::string RowIdCell(const TTableDef& table, int id, const TNameTables& names);
// A stored value as its cell holds it: an id cell for ids, decimal otherwise.
std::string ExportCell(const TTableColumn& column, int value, const TNameTables& names);

std::string ExportTable(const TGameData& data, const TTableDef& table, const TNameTables& names);
// columns.csv: table, key, caption (in the edition's language), range, values
// (what the values mean, in the edition's language or the one given).
std::string ExportColumns(TEdition edition);
std::string ExportColumns(TEdition edition, TLanguage values);
// The rows of columns.csv after its header.
std::vector<std::vector<std::string>> ColumnRows(TEdition edition);
std::vector<std::vector<std::string>> ColumnRows(TEdition edition, TLanguage values);
inline constexpr std::string_view ColumnsHeader[] = {"table", "key", "caption", "range", "values"};
// Every table file with the names given (the names in effect), then
// columns.csv; without names, the edition's built-in ones.
std::vector<TTableFile> ExportTables(const TGameData& data, TEdition edition);
std::vector<TTableFile> ExportTables(const TGameData& data, TEdition edition, const TNameTables& names);
std::vector<TTableFile> ExportTables(const TGameData& data, TEdition edition, const TNameTables& names,
                                     TLanguage values);

// ---- import ----

struct TSheetRow {
    int Line = 0;                    // the CSV line or the worksheet row, from 1
    std::vector<std::string> Cells;  // as many as the header has
    // The cells that held numbers in a workbook (a number where an id belongs
    // is a spreadsheet's rewrite of the id); empty: none did, as in CSV.
    std::vector<bool> Numbers;

    bool IsNumber(size_t cell) const { return cell < Numbers.size() && Numbers[cell]; }
};

// What the reader of a table found wrong with a row (a malformed CSV line, a
// value of a worksheet beyond the last column); reported among the other
// errors in row order.
struct TSheetProblem {
    int Line = 0;
    int Column = -1;  // the worksheet column; -1: the row as a whole
    TMessageKind Kind = TMessageKind::ValueWithoutHeader;
    std::string Text;  // as the kind's message takes them
    std::string Value;
};

// One table as the import checks it, read from a CSV file or a worksheet.
struct TTableSheet {
    std::string Name;                 // "items.csv", or the worksheet's name "items"
    bool Workbook = false;            // cells named "items!C12" instead of "items.csv:12"
    int HeaderLine = 0;               // 0: there is no header line
    std::vector<std::string> Header;  // the column keys
    // The worksheet column of each header entry; empty: entry c is column c.
    std::vector<int> Columns;
    std::vector<TSheetRow> Rows;  // the rows after the header
    std::vector<TSheetProblem> Problems;
    int MoreProblems = 0;  // problems the reader counted but did not keep
    std::string Encoding;  // the encoding a CSV file was read in; empty: UTF-8
};

// A CSV table file as a sheet (the malformed lines as its problems). Its
// text is UTF-8, or else read in GB18030, Big5 or UTF-16 when it decodes
// cleanly as one (GB18030 first for the Simplified edition, Big5 for the
// Traditional; the one whose text holds more of the names' characters when
// both do); a file in none of them is one problem saying what it looks like.
TTableSheet SheetOfCsv(const TTableFile& file, TEdition edition = TEdition::Simplified);
// Where a cell is, as messages name it: "items.csv:12" or "items!C12"
// (column: the worksheet column, from 0; -1 for none).
std::string CellLocation(const TTableSheet& sheet, int line, int column);
// "C" for column 2 (from 0).
std::string ColumnLetters(int column);

struct TImportPlan {
    struct TUnitWrite {
        const TTableDef* Table;
        const TPartDef* Part;
        int Id;
        std::vector<uint8_t> Unit;
        // The unit as stored when the plan was made (the document notes it).
        std::vector<uint8_t> Stored{};
    };
    struct TSwitchWrite {
        const TTableDef* Table;
        const TSwitchDef* Switch;
        bool On;
        int Was = -1;  // the switch when the plan was made (the document notes it)
    };
    // "items.csv:12:price: 70000 is above the largest value 32767" (as
    // FormatMessage says it in English), in file order, then line order.
    std::vector<TMessage> Errors;
    // What is taken but may not be what the user meant (a name that is not
    // the id's); they do not stop the import.
    std::vector<TMessage> Warnings;
    std::vector<TUnitWrite> Units;
    std::vector<TSwitchWrite> Switches;
    // Errors beyond the first MaxErrors are counted, not kept.
    static constexpr size_t MaxErrors = 100;
    int MoreErrors = 0;
    int MoreWarnings = 0;  // likewise

    bool Ok() const { return Errors.empty() && MoreErrors == 0; }
    // Records (table rows) that change, per table key; tables without a
    // change are left out.
    std::map<std::string, int> ChangedRecords() const;
};

// Reads and checks the files against the loaded data; writes nothing. A file
// named columns.csv is skipped; any other name must be a table's file. A
// header entry names its column by key or by caption (either edition's, as a
// workbook's header row shows it).
TImportPlan PlanImport(const TGameData& data, std::span<const TTableFile> files, const TNameTables& names);
// The same over sheets: a CSV sheet is named by its table's file, a
// worksheet by its table's key.
TImportPlan PlanImport(const TGameData& data, std::span<const TTableSheet> sheets, const TNameTables& names);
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
// The fields a plan would change, as the comparison lists them (A the stored
// value, B the plan's), in the plan's order.
std::vector<TFieldDifference> PlannedChanges(const TGameData& data, const TImportPlan& plan, const TNameTables& names);
// The differences as CSV: table, id, name, key, a, b.
std::string DifferencesCsv(std::span<const TFieldDifference> differences);
