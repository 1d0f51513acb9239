// SPDX-License-Identifier: GPL-3.0-or-later
// Tables as rows of cells: the ids a table lists, its columns, and a row's
// stored values as cell texts.
#include "data/TableCells.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

namespace table_cells {

bool IsPlaceholderItem(const std::string& name) { return name.starts_with(PlaceholderItemPrefix); }

const TNameTable* RowNameTable(TRowNames rows, const TNameTables& names)
{
    // None leads to null, which callers read as "these rows have no names": NameAt then returns an
    // empty view and TableRowIds skips its name filter.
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

const TNameTable* IdNameTable(TRowSet rows, const TNameTables& names)
{
    switch (rows) {
    case TRowSet::SkillSets: return &names.SkillSetNames;
    case TRowSet::Skills: return &names.SkillNames;
    case TRowSet::Items: return &names.ItemNames;
    case TRowSet::Effects: return &names.EffectNames;
    // Row sets without a name table here, such as the choice lists, give null, and IdName then
    // returns an empty name.
    default: break;
    }
    return nullptr;
}

std::string_view NameAt(const TNameTable* table, int index)
{
    // The sign is tested before the cast, since a negative index would turn into a huge size_t.
    // The returned view points into the table and must not outlive it.
    if (!table || index < 0 || static_cast<size_t>(index) >= table->size())
        return {};
    return (*table)[static_cast<size_t>(index)];
}

// Job names start with job 1 at index 0. Job id 0 would give -1, which NameAt and TableRowIds both
// reject.
int NameIndexOf(TRowNames rows, int id) { return rows == TRowNames::Jobs ? id - 1 : id; }

std::string Hex(int value)
{
    char text[16];
    // Two digits is the minimum, not a limit: 5 becomes "05" and 300 becomes "12C". A negative
    // value prints as its unsigned pattern of eight digits, which still fits the buffer.
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(value));
    return text;
}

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
    // from_chars would accept a minus sign in base 16 too, so it is refused beforehand.
    if (hex && *first == '-')
        return std::nullopt;
    const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
    // Checked before the range error, because from_chars moves past all the digits even when the
    // value doesn't fit. A long number followed by other text is thus refused instead of being
    // taken as the limit.
    if (end != last)
        return std::nullopt;
    // A number too large even for long long becomes the nearest int limit, so a later range check
    // sees it as out of range and not as unreadable.
    if (error == std::errc::result_out_of_range)
        return *first == '-' ? INT32_MIN : INT32_MAX;
    if (error != std::errc())
        return std::nullopt;
    // Clamping avoids a wrapped value: 3000000000 becomes 2147483647, not a negative number.
    return static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

std::optional<double> ParseFloat(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so trailing characters or spaces make it fail. "inf" and
    // "nan" do parse, which is why WholeNumber tests for finite values.
    if (text.empty() || end != text.data() + text.size() || error != std::errc())
        return std::nullopt;
    return value;
}

std::optional<int> WholeNumber(std::string_view text)
{
    if (const std::optional<int> value = ParseNumber(text, false))
        return value;
    // Second attempt for whole numbers in another notation: "12.0" gives 12 and "1e3" gives 1000,
    // while "12.5" gives nothing.
    const std::optional<double> value = ParseFloat(text);
    if (!value || !std::isfinite(*value) || *value != std::floor(*value))
        return std::nullopt;
    return static_cast<int>(std::clamp<double>(*value, INT32_MIN, INT32_MAX));
}

void LoadRowUnits(const TGameData& data, const TTableDef& table, int id, TRowUnits& units)
{
    // Units are kept at the same index as their parts, with an empty one where a part has nothing
    // for this id. PartOfCell depends on both.
    units.resize(table.Parts.size());
    for (size_t p = 0; p < table.Parts.size(); ++p)
        units[p] = PartUnit(&data, table.Parts[p], id);
}

int PartOfCell(const TTableColumn& column, const TRowUnits& units)
{
    // A column can have a field in several parts, as "slot1" does in the long and short learn
    // tables. The part whose unit isn't empty for this row decides, and -1 means that the row has
    // no such value.
    for (size_t p = 0; p < column.PartFields.size(); ++p)
        if (column.PartFields[p] && !units[p].empty())
            return static_cast<int>(p);
    return -1;
}

TStoredCell StoredCell(const TGameData& data, const TTableDef& table, const TTableColumn& column,
                       const TRowUnits& units, int id)
{
    // Switch columns come first because their PartFields list is empty and they have no unit to
    // read.
    if (column.Switch)
        return {column.Switch->Get(&data), nullptr};
    const int p = PartOfCell(column, units);
    if (p < 0)
        return {};
    const TFieldDef* field = column.PartFields[static_cast<size_t>(p)];
    // A learn slot whose bytes hold the poach table (once the file, or the
    // copy of a file not yet converted, holds the converted table) is not the
    // set's own.
    if (FieldInPoachBytes(PoachBits(data, table.Parts[static_cast<size_t>(p)], id), *field))
        return {std::nullopt, field, true};
    return {ReadField(*field, units[static_cast<size_t>(p)]), field};
}

}  // namespace table_cells

using namespace table_cells;

std::string TableFileName(const TTableDef& table) { return table.Key + ".csv"; }

std::vector<int> TableRowIds(const TTableDef& table, const TNameTables& names)
{
    const TNameTable* rowNames = RowNameTable(table.Names, names);
    std::vector<int> ids;
    for (int id = table.FirstId; id <= table.LastId; ++id) {
        if (rowNames) {
            // Ids without a name entry, with an empty name or, for items, with a placeholder name
            // get no row. The resulting list can therefore have gaps, and a row's position is not
            // its id.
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
    return std::string(NameAt(RowNameTable(table.Names, names), NameIndexOf(table.Names, id)));
}

std::vector<TTableColumn> TableColumns(const TTableDef& table)
{
    std::vector<TTableColumn> columns;
    // The keys are views of strings owned by the table, and the values are indexes because
    // pointers into the column list would break when it grows.
    std::map<std::string_view, size_t> byKey;
    for (size_t p = 0; p < table.Parts.size(); ++p)
        for (const TFieldDef& field : table.Parts[p].Fields) {
            auto [at, added] = byKey.emplace(field.Key, columns.size());
            // Parts that share a key share one column, placed where the key first appears. Its
            // Field is the first part's definition, while PartFields keeps each part's own
            // offsets.
            if (added)
                columns.push_back({field.Key, &field, nullptr, std::vector<const TFieldDef*>(table.Parts.size())});
            columns[at->second].PartFields[p] = &field;
        }
    for (const TSwitchDef& s : table.Switches)
        columns.push_back({s.Key, nullptr, &s, {}});
    return columns;
}

bool IsIdColumn(const TTableColumn& column) { return column.Field && column.Field->Kind == TFieldKind::Id; }
// Field is read without a null check because TableColumns leaves it null only for switch columns,
// which the first test has already caught.
bool IsFlagColumn(const TTableColumn& column) { return column.Switch || column.Field->Kind == TFieldKind::Flag; }

void ReadRow(const TGameData& data, const TTableDef& table, std::span<const TTableColumn> columns, int id,
             std::vector<TStoredCell>& cells)
{
    TRowUnits units;
    // The units are looked up once for the row and reused for each column; ReadCell repeats that
    // lookup on every call, so whole rows are better read here.
    LoadRowUnits(data, table, id, units);
    cells.resize(columns.size());
    for (size_t c = 0; c < columns.size(); ++c)
        cells[c] = StoredCell(data, table, columns[c], units, id);
}

std::optional<int> ReadCell(const TGameData& data, const TTableDef& table, const TTableColumn& column, int id)
{
    if (column.Switch)
        return column.Switch->Get(&data);
    TRowUnits units;
    LoadRowUnits(data, table, id, units);
    return StoredCell(data, table, column, units, id).Value;
}

std::string FormatCell(const TTableColumn& column, int value)
{
    return IsIdColumn(column) ? Hex(value) : std::to_string(value);
}

std::string ShownCell(const TTableColumn& column, int value)
{
    // Attribute ids are choice fields and not id fields, so FormatCell would print them in
    // decimal. Hex matches the row ids that RowIdCell gives the attribute table.
    const bool attribute = column.Field && column.Field->Rows == TRowSet::ItemAttrs;
    return attribute ? Hex(value) : FormatCell(column, value);
}

std::string ShownValue(std::string_view table, std::string_view key, const std::string& value)
{
    const TTableDef* def = FindTable(std::string(table));
    if (!def || value.empty())
        return value;
    for (const TTableColumn& column : TableColumns(*def))
        if (column.Key == key) {
            // Text of an id column is already hex and is left alone; read as decimal, "10" would
            // turn into "0A". Text that isn't a number is returned unchanged as well.
            const std::optional<int> number = IsIdColumn(column) ? std::nullopt : ParseNumber(value, false);
            return number ? ShownCell(column, *number) : value;
        }
    return value;
}

std::string_view IdName(TRowSet rows, int id, const TNameTables& names) { return NameAt(IdNameTable(rows, names), id); }

std::string_view UnnamedIdMark(TEdition edition) { return edition == TEdition::Traditional ? "（無名）" : "（无名）"; }

bool IsUnnamedIdMark(std::string_view name)
{
    // Both editions' marks are accepted whatever edition is in use, so text made under one is
    // still recognised under the other.
    return name == "-" || name == UnnamedIdMark(TEdition::Simplified) || name == UnnamedIdMark(TEdition::Traditional);
}

std::string IdCellText(int id, std::string_view name, TEdition edition)
{
    // An empty name is replaced by the mark, so the id is always followed by a space and some
    // text.
    return Hex(id) + " " + std::string(name.empty() ? UnnamedIdMark(edition) : name);
}

std::string RowIdCell(const TTableDef& table, int id, const TNameTables& names)
{
    // Tables without names show the bare hex id; the unnamed mark would otherwise appear on every
    // row.
    if (table.Names == TRowNames::None)
        return Hex(id);
    return IdCellText(id, TableRowName(table, id, names), names.Edition);
}

std::string ExportCell(const TTableColumn& column, int value, const TNameTables& names)
{
    // Unlike ShownCell, this writes attribute choices in decimal, since only id columns get the
    // hex id and name.
    return IsIdColumn(column) ? IdCellText(value, IdName(column.Field->Rows, value, names), names.Edition)
                              : std::to_string(value);
}
