// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/Tables.h"

#include "data/Captions.h"
#include "data/Csv.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>

namespace {

bool IsPlaceholderItem(const std::string& name) { return name.starts_with(PlaceholderItemPrefix); }

const TNameTable* RowNameTable(TRowNames rows, const TNameTables& names)
{
    switch (rows) {
    case TRowNames::Jobs: return &names.JobNames;
    case TRowNames::SkillSets: return &names.SkillSetNames;
    case TRowNames::Skills: return &names.SkillNames;
    case TRowNames::Items: return &names.ItemNames;
    case TRowNames::Hunts: return &names.HuntNames;
    case TRowNames::None: break;
    }
    return nullptr;
}

// Job names start at job id 1.
int NameIndexOf(TRowNames rows, int id) { return rows == TRowNames::Jobs ? id - 1 : id; }

std::string Hex(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
    return text;
}

// A whole cell as a number: decimal (an optional minus) or hexadecimal.
// Values beyond int saturate, so they still read as out of range.
std::optional<int> ParseNumber(std::string_view text, bool hex)
{
    if (text.empty())
        return std::nullopt;
    // Most cells are flags: one decimal digit.
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '9')
        return text[0] - '0';
    long long value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (hex && *first == '-')
        return std::nullopt;
    const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
    if (end != last)
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
        return *first == '-' ? INT32_MIN : INT32_MAX;
    if (error != std::errc())
        return std::nullopt;
    return static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

bool IsIdColumn(const TTableColumn& column) { return column.Field && column.Field->Kind == TFieldKind::Id; }

// A row's unit of each part of its table; empty where the part does not
// serve the row's id.
using TRowUnits = std::vector<std::span<const uint8_t>>;

void LoadRowUnits(const TGameData& data, const TTableDef& table, int id, TRowUnits& units)
{
    units.resize(table.Parts.size());
    for (size_t p = 0; p < table.Parts.size(); ++p)
        units[p] = PartUnit(&data, table.Parts[p], id);
}

// The part (index) that holds a column's field in a row; -1 for none.
int PartOfCell(const TTableColumn& column, const TRowUnits& units)
{
    for (size_t p = 0; p < column.PartFields.size(); ++p)
        if (column.PartFields[p] && !units[p].empty())
            return static_cast<int>(p);
    return -1;
}

std::optional<int> CellValue(const TGameData& data, const TTableColumn& column, const TRowUnits& units)
{
    if (column.Switch)
        return column.Switch->Get(&data);
    const int p = PartOfCell(column, units);
    if (p < 0)
        return std::nullopt;
    return ReadField(*column.PartFields[static_cast<size_t>(p)], units[static_cast<size_t>(p)]);
}

// Whether a cell's field lies in bytes of the poach table (a learn set
// slot once the file holds the converted table): not the row's own value.
bool CellInPoachBytes(const TGameData& data, const TTableDef& table, const TTableColumn& column, const TRowUnits& units,
                      int id)
{
    if (!data.PoachConvertedInFile || column.Switch)
        return false;
    const int p = PartOfCell(column, units);
    return p >= 0 && FieldInPoachBytes(PoachBits(data, table.Parts[static_cast<size_t>(p)], id),
                                       *column.PartFields[static_cast<size_t>(p)]);
}

const TTableDef* TableOfFile(std::string_view name)
{
    for (const TTableDef& table : Schema())
        if (TableFileName(table) == name)
            return &table;
    return nullptr;
}

std::string RangeText(const TTableColumn& column)
{
    if (column.Switch)
        return "0..1";
    const TFieldDef& f = *column.Field;
    if (f.Kind == TFieldKind::Id)
        return Hex(f.Min) + ".." + Hex(f.Max);
    return std::to_string(f.Min) + ".." + std::to_string(f.Max);
}

std::string ValuesText(const TTableColumn& column)
{
    if (column.Switch || column.Field->Kind == TFieldKind::Flag)
        return "0 no, 1 yes";
    const TFieldDef& f = *column.Field;
    switch (f.Rows) {
    case TRowSet::SkillSets: return "hexadecimal skill set id";
    case TRowSet::Skills: return "hexadecimal skill id";
    case TRowSet::Items: return "hexadecimal item id";
    case TRowSet::Effects: return "hexadecimal effect id";
    case TRowSet::ItemAttrs: return "0 none, 1..100 an attribute (item_attrs), 255 none chosen";
    case TRowSet::Periods: return "1..14 a period, any other value never";
    case TRowSet::ThrowKinds: return "1..36 the kind thrown, 0 none";
    case TRowSet::PassiveValues:
        return "v: the ability of skill " + Hex(FirstPassiveSkill()) + " + v, 255 none chosen";
    case TRowSet::None: break;
    }
    return f.Signed ? "decimal; stored values from 32768 read as negative" : "decimal";
}

struct TPendingUnit {
    const TTableDef* Table = nullptr;
    const TPartDef* Part = nullptr;
    int Id = 0;
    std::vector<std::pair<const TFieldDef*, int>> Values;  // cells that differ from the stored values
};
// By part and id, so a unit's cells from several columns meet.
using TPendingUnits = std::map<std::pair<const TPartDef*, int>, TPendingUnit>;

// Checks one table file; adds its errors and its values.
void CheckTableFile(const TGameData& data, const TTableDef& table, const TTableFile& file, const TNameTables& names,
                    TImportPlan& plan, TPendingUnits& units)
{
    auto error = [&](int line, std::string_view key, const std::string& reason) {
        plan.Errors.push_back(file.Name + ":" + std::to_string(line) + ":" + std::string(key) + ": " + reason);
    };
    TCsvTable csv = ParseCsv(file.Text);
    auto malformed = csv.Errors.begin();
    // Malformed lines are reported in line order among the others.
    auto reportMalformedBefore = [&](int line) {
        for (; malformed != csv.Errors.end() && malformed->Line < line; ++malformed)
            plan.Errors.push_back(file.Name + ":" + std::to_string(malformed->Line) + ": malformed line: " +
                                  malformed->Reason);
    };
    if (csv.Records.empty()) {
        reportMalformedBefore(INT32_MAX);
        if (csv.Errors.empty())
            error(1, "id", "no header line");
        return;
    }

    const TCsvRecord& header = csv.Records.front();
    reportMalformedBefore(header.Line);
    const std::vector<TTableColumn> known = TableColumns(table);
    std::vector<const TTableColumn*> columns(header.Fields.size(), nullptr);
    int idColumn = -1;
    bool headerOk = true;
    std::set<std::string> seen;
    for (size_t c = 0; c < header.Fields.size(); ++c) {
        const std::string& key = header.Fields[c];
        if (!seen.insert(key).second) {
            error(header.Line, key, "column appears twice");
            headerOk = false;
            continue;
        }
        if (key == "id") {
            idColumn = static_cast<int>(c);
            continue;
        }
        if (key == "name")
            continue;
        const auto column = std::find_if(known.begin(), known.end(), [&](const TTableColumn& k) { return k.Key == key; });
        if (column == known.end()) {
            error(header.Line, key, "unknown column");
            headerOk = false;
            continue;
        }
        columns[c] = &*column;
    }
    if (idColumn < 0) {
        error(header.Line, "id", "no id column");
        headerOk = false;
    }

    const std::vector<int> rowIds = TableRowIds(table, names);
    TRowUnits rowUnits;
    std::map<int, int> firstLineOfId;
    for (size_t r = 1; r < csv.Records.size(); ++r) {
        const TCsvRecord& record = csv.Records[r];
        reportMalformedBefore(record.Line);
        if (!headerOk)
            continue;
        if (record.Fields.size() != header.Fields.size()) {
            plan.Errors.push_back(file.Name + ":" + std::to_string(record.Line) + ": malformed line: " +
                                  std::to_string(record.Fields.size()) + " fields, the header has " +
                                  std::to_string(header.Fields.size()));
            continue;
        }
        const std::string& idText = record.Fields[static_cast<size_t>(idColumn)];
        const std::optional<int> id = ParseNumber(idText, true);
        if (!id || !std::binary_search(rowIds.begin(), rowIds.end(), *id)) {
            error(record.Line, "id", idText + " is not an id of this table");
            continue;
        }
        if (const auto [first, added] = firstLineOfId.emplace(*id, record.Line); !added) {
            error(record.Line, "id", idText + " appears twice (first on line " + std::to_string(first->second) + ")");
            continue;
        }
        LoadRowUnits(data, table, *id, rowUnits);
        for (size_t c = 0; c < record.Fields.size(); ++c) {
            const std::string& text = record.Fields[c];
            const TTableColumn* column = columns[c];
            if (!column || text.empty())
                continue;
            if (CellInPoachBytes(data, table, *column, rowUnits, *id)) {
                error(record.Line, column->Key,
                      "the bytes of this field hold the poach table (poach.csv, poach2) in this file; leave the cell empty");
                continue;
            }
            const std::optional<int> stored = CellValue(data, *column, rowUnits);
            if (!stored) {
                error(record.Line, column->Key, text + " is given for a row that has no such field");
                continue;
            }
            const std::optional<int> value = ParseNumber(text, IsIdColumn(*column));
            if (!value) {
                error(record.Line, column->Key, text + (IsIdColumn(*column) ? " is not a hexadecimal id" : " is not a number"));
                continue;
            }
            // The field of the part that holds the cell: parts may declare a
            // key alike with ranges of their own.
            const int p = PartOfCell(*column, rowUnits);
            const TFieldDef* field = p >= 0 ? column->PartFields[static_cast<size_t>(p)] : nullptr;
            const bool flag = !field || field->Kind == TFieldKind::Flag;
            if (flag && *value != 0 && *value != 1 && *value != *stored) {
                error(record.Line, column->Key, text + " is not 0 or 1");
                continue;
            }
            if (!flag && *value != *stored) {
                if (*value > field->Max) {
                    error(record.Line, column->Key, text + " is above the largest value " + FormatCell(*column, field->Max));
                    continue;
                }
                if (*value < field->Min) {
                    error(record.Line, column->Key, text + " is below the smallest value " + FormatCell(*column, field->Min));
                    continue;
                }
            }
            // A cell that keeps its stored value changes no bits: a unit is
            // rebuilt from its stored fields anyway.
            if (*value == *stored)
                continue;
            if (column->Switch) {
                plan.Switches.push_back({&table, column->Switch, *value != 0});
                continue;
            }
            const TPartDef* part = &table.Parts[static_cast<size_t>(p)];
            TPendingUnit& unit = units[{part, *id}];
            unit.Table = &table;
            unit.Part = part;
            unit.Id = *id;
            unit.Values.emplace_back(field, *value);
        }
    }
    reportMalformedBefore(INT32_MAX);
}

}  // namespace

std::string TableFileName(const TTableDef& table) { return table.Key + ".csv"; }

std::vector<int> TableRowIds(const TTableDef& table, const TNameTables& names)
{
    const TNameTable* rowNames = RowNameTable(table.Names, names);
    std::vector<int> ids;
    for (int id = table.FirstId; id <= table.LastId; ++id) {
        if (rowNames) {
            const int index = NameIndexOf(table.Names, id);
            if (index < 0 || static_cast<size_t>(index) >= rowNames->size())
                continue;
            const std::string& name = (*rowNames)[static_cast<size_t>(index)];
            if (name.empty() || (table.Names == TRowNames::Items && IsPlaceholderItem(name)))
                continue;
        }
        ids.push_back(id);
    }
    return ids;
}

std::string TableRowName(const TTableDef& table, int id, const TNameTables& names)
{
    const TNameTable* rowNames = RowNameTable(table.Names, names);
    const int index = NameIndexOf(table.Names, id);
    if (!rowNames || index < 0 || static_cast<size_t>(index) >= rowNames->size())
        return {};
    return (*rowNames)[static_cast<size_t>(index)];
}

std::vector<TTableColumn> TableColumns(const TTableDef& table)
{
    std::vector<TTableColumn> columns;
    std::map<std::string_view, size_t> byKey;
    for (size_t p = 0; p < table.Parts.size(); ++p)
        for (const TFieldDef& field : table.Parts[p].Fields) {
            auto [at, added] = byKey.emplace(field.Key, columns.size());
            if (added)
                columns.push_back({field.Key, &field, nullptr, std::vector<const TFieldDef*>(table.Parts.size())});
            columns[at->second].PartFields[p] = &field;
        }
    for (const TSwitchDef& s : table.Switches)
        columns.push_back({s.Key, nullptr, &s, {}});
    return columns;
}

std::optional<int> ReadCell(const TGameData& data, const TTableDef& table, const TTableColumn& column, int id)
{
    if (column.Switch)
        return column.Switch->Get(&data);
    TRowUnits units;
    LoadRowUnits(data, table, id, units);
    if (CellInPoachBytes(data, table, column, units, id))
        return std::nullopt;
    return CellValue(data, column, units);
}

std::string FormatCell(const TTableColumn& column, int value)
{
    return IsIdColumn(column) ? Hex(value) : std::to_string(value);
}

std::string ExportTable(const TGameData& data, const TTableDef& table, const TNameTables& names)
{
    const std::vector<TTableColumn> columns = TableColumns(table);
    std::string out(Utf8Bom);
    std::vector<std::string> fields = {"id", "name"};
    for (const TTableColumn& c : columns)
        fields.push_back(c.Key);
    AppendCsvRecord(out, fields);
    TRowUnits units;
    for (int id : TableRowIds(table, names)) {
        fields.assign({Hex(id), TableRowName(table, id, names)});
        LoadRowUnits(data, table, id, units);
        for (const TTableColumn& c : columns) {
            const std::optional<int> value =
                CellInPoachBytes(data, table, c, units, id) ? std::nullopt : CellValue(data, c, units);
            fields.push_back(value ? FormatCell(c, *value) : std::string());
        }
        AppendCsvRecord(out, fields);
    }
    return out;
}

std::string ExportColumns(TEdition edition)
{
    std::string out(Utf8Bom);
    AppendCsvRecord(out, std::vector<std::string>{"table", "key", "caption", "range", "values"});
    for (const TTableDef& table : Schema())
        for (const TTableColumn& c : TableColumns(table))
            AppendCsvRecord(out, std::vector<std::string>{table.Key, c.Key, ColumnCaption(table.Key, c.Key, edition),
                                                          RangeText(c), ValuesText(c)});
    return out;
}

std::vector<TTableFile> ExportTables(const TGameData& data, TEdition edition)
{
    return ExportTables(data, edition, NameTables(edition));
}

std::vector<TTableFile> ExportTables(const TGameData& data, TEdition edition, const TNameTables& names)
{
    std::vector<TTableFile> files;
    for (const TTableDef& table : Schema())
        files.push_back({TableFileName(table), ExportTable(data, table, names)});
    files.push_back({std::string(ColumnsFileName), ExportColumns(edition)});
    return files;
}

std::map<std::string, int> TImportPlan::ChangedRecords() const
{
    std::set<std::pair<std::string, int>> records;
    for (const TUnitWrite& w : Units)
        records.emplace(w.Table->Key, w.Id);
    for (const TSwitchWrite& w : Switches)
        records.emplace(w.Table->Key, 0);
    std::map<std::string, int> counts;
    for (const auto& [table, id] : records)
        ++counts[table];
    return counts;
}

TImportPlan PlanImport(const TGameData& data, std::span<const TTableFile> files, const TNameTables& names)
{
    TImportPlan plan;
    TPendingUnits units;
    for (const TTableFile& file : files) {
        if (file.Name == ColumnsFileName)
            continue;
        const TTableDef* table = TableOfFile(file.Name);
        if (!table) {
            plan.Errors.push_back(file.Name + ": not a table file");
            continue;
        }
        CheckTableFile(data, *table, file, names, plan, units);
    }
    if (!plan.Ok()) {
        plan.Switches.clear();
        return plan;
    }
    // A unit with a changed value is rebuilt as a page writes it.
    for (const auto& [where, pending] : units) {
        const std::span<const uint8_t> stored = PartUnit(&data, *pending.Part, pending.Id);
        std::vector<uint8_t> unit(stored.begin(), stored.end());
        ClearForWrite(*pending.Part, unit);
        for (const TFieldDef& field : pending.Part->Fields)
            StoreField(field, unit, ReadField(field, stored));
        for (const auto& [field, value] : pending.Values)
            StoreField(*field, unit, value);
        KeepPoachBits(PoachBits(data, *pending.Part, pending.Id), stored, unit);
        if (std::equal(unit.begin(), unit.end(), stored.begin(), stored.end()))
            continue;
        plan.Units.push_back({pending.Table, pending.Part, pending.Id, std::move(unit)});
    }
    return plan;
}

TStatus ApplyImport(TGameData* data, const TImportPlan& plan, int* written)
{
    int done = 0;
    auto finish = [&](TStatus status) {
        if (written)
            *written = done;
        return status;
    };
    if (!plan.Ok())
        return finish(TStatus::Refusal("the files hold errors"));
    for (const TImportPlan::TUnitWrite& w : plan.Units) {
        if (TStatus s = WritePart(data, *w.Part, w.Id, w.Unit); !s)
            return finish(s);
        ++done;
    }
    for (const TImportPlan::TSwitchWrite& w : plan.Switches) {
        if (TStatus s = w.Switch->Set(data, w.On); !s)
            return finish(s);
        ++done;
    }
    return finish(TStatus::Success());
}

std::vector<TFieldDifference> CompareTables(const TGameData& a, const TGameData& b, const TNameTables& names)
{
    std::vector<TFieldDifference> differences;
    for (const TTableDef& table : Schema()) {
        const std::vector<TTableColumn> columns = TableColumns(table);
        TRowUnits unitsA, unitsB;
        for (int id : TableRowIds(table, names)) {
            LoadRowUnits(a, table, id, unitsA);
            LoadRowUnits(b, table, id, unitsB);
            for (const TTableColumn& c : columns) {
                const std::optional<int> va = CellValue(a, c, unitsA);
                const std::optional<int> vb = CellValue(b, c, unitsB);
                // Bytes of the poach table differ as poach entries only.
                if (va == vb || CellInPoachBytes(a, table, c, unitsA, id) || CellInPoachBytes(b, table, c, unitsB, id))
                    continue;
                differences.push_back({table.Key, id, Hex(id), TableRowName(table, id, names), c.Key,
                                       va ? FormatCell(c, *va) : std::string(), vb ? FormatCell(c, *vb) : std::string()});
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
