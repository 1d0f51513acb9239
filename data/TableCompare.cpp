// SPDX-License-Identifier: GPL-3.0-or-later
// The differences between two loaded files, field by field.
#include "data/Csv.h"
#include "data/TableCells.h"

using namespace table_cells;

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

std::string DifferencesCsv(std::span<const TFieldDifference> differences)
{
    std::string out(Utf8Bom);
    AppendCsvRecord(out, std::vector<std::string>{"table", "id", "name", "key", "a", "b"});
    for (const TFieldDifference& d : differences)
        AppendCsvRecord(out, std::vector<std::string>{d.Table, d.IdText, d.Name, d.Key, d.ValueA, d.ValueB});
    return out;
}
