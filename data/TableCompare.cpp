// SPDX-License-Identifier: GPL-3.0-or-later
// The differences between two loaded files, field by field.
#include "data/Csv.h"
#include "data/TableCells.h"

using namespace table_cells;

// Reads each row from both files through one column list, so cellsA[c] and cellsB[c] are the same
// field. The row ids come from the table and the names, never from a or b, and the differences
// come out in schema, row and column order.
std::vector<TFieldDifference> CompareTables(const TGameData& a, const TGameData& b, const TNameTables& names)
{
    std::vector<TFieldDifference> differences;
    for (const TTableDef& table : Schema()) {
        const std::vector<TTableColumn> columns = TableColumns(table);
        std::vector<TStoredCell> cellsA, cellsB;
        for (int id : TableRowIds(table, names)) {
            ReadRow(a, table, columns, id, cellsA);
            ReadRow(b, table, columns, id, cellsB);
            for (size_t c = 0; c < columns.size(); ++c) {
                // An empty value means the row has no such field. Two empties are equal and
                // skipped; a value against an empty one is reported with an empty text on that
                // side.
                const std::optional<int> va = cellsA[c].Value;
                const std::optional<int> vb = cellsB[c].Value;
                // Bytes of the poach table differ as poach entries only.
                if (va == vb || cellsA[c].InPoachBytes || cellsB[c].InPoachBytes)
                    continue;
                differences.push_back({table.Key, id, Hex(id), TableRowName(table, id, names), columns[c].Key,
                                       va ? FormatCell(columns[c], *va) : std::string(),
                                       vb ? FormatCell(columns[c], *vb) : std::string()});
            }
        }
    }
    return differences;
}

// Shows a plan's effect without writing it. The old values are read from `data`, so call this
// before ApplyImport: afterwards the written fields would compare equal and drop out.
std::vector<TFieldDifference> PlannedChanges(const TGameData& data, const TImportPlan& plan, const TNameTables& names)
{
    std::vector<TFieldDifference> changes;
    for (const TImportPlan::TUnitWrite& w : plan.Units) {
        const std::span<const uint8_t> stored = PartUnit(&data, *w.Part, w.Id);
        for (const TFieldDef& field : w.Part->Fields) {
            const int was = ReadField(field, stored);
            const int is = ReadField(field, w.Unit);
            if (was == is)
                continue;
            // FormatCell takes a column, so the bare field is wrapped in a temporary one.
            const TTableColumn column{field.Key, &field, nullptr, {}};
            changes.push_back({w.Table->Key, w.Id, Hex(w.Id), TableRowName(*w.Table, w.Id, names), field.Key,
                               FormatCell(column, was), FormatCell(column, is)});
        }
    }
    // A switch belongs to no row and is listed under id 0 without a name, the id ChangedRecords
    // also counts it under. CheckSheet plans a switch only when its value changes, so nothing is
    // compared here.
    for (const TImportPlan::TSwitchWrite& w : plan.Switches)
        changes.push_back({w.Table->Key,
                           0,
                           Hex(0),
                           {},
                           w.Switch->Key,
                           std::to_string(w.Switch->Get(&data)),
                           std::to_string(w.On ? 1 : 0)});
    return changes;
}

// Without differences the text is still the byte order mark and the header record.
std::string DifferencesCsv(std::span<const TFieldDifference> differences)
{
    std::string out(Utf8Bom);
    AppendCsvRecord(out, std::vector<std::string>{"table", "id", "name", "key", "a", "b"});
    for (const TFieldDifference& d : differences)
        AppendCsvRecord(out, std::vector<std::string>{d.Table, d.IdText, d.Name, d.Key, d.ValueA, d.ValueB});
    return out;
}
