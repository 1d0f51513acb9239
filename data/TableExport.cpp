// SPDX-License-Identifier: GPL-3.0-or-later
// Export: every table as a CSV text, and columns.csv describing the columns.
#include "data/Captions.h"
#include "data/Csv.h"
#include "data/TableCells.h"

using namespace table_cells;

namespace {

// Limits are spelled as the column's cells are: an id field from 0 to 255 gives "00..FF", a plain
// number with the same limits "0..255". Switches are answered first, before Field is dereferenced.
std::string RangeText(const TTableColumn& column)
{
    if (column.Switch)
        return "0..1";
    const TFieldDef& f = *column.Field;
    if (f.Kind == TFieldKind::Id)
        return Hex(f.Min) + ".." + Hex(f.Max);
    return std::to_string(f.Min) + ".." + std::to_string(f.Max);
}

// What a column's values mean, in English, Simplified and Traditional.
struct TValuesText {
    // Indexed by the numeric value of TLanguage, so the order of the texts must follow the
    // enumerators.
    std::string_view Texts[3];
    std::string In(TLanguage language) const { return std::string(Texts[static_cast<size_t>(language)]); }
};
constexpr TValuesText FlagValues = {{"0 no, 1 yes", "0 否，1 是", "0 否，1 是"}};
// ValuesText picks these by position: 0 skill sets, 1 skills, 2 items, 3 effects. Reordering them
// would describe the wrong ids without any error.
constexpr TValuesText IdValues[] = {
    {{"hexadecimal skill set id, then its name", "十六进制的技能组编号，后接其名称",
      "十六進位的技能組編號，後接其名稱"}},
    {{"hexadecimal skill id, then its name", "十六进制的技能编号，后接其名称", "十六進位的技能編號，後接其名稱"}},
    {{"hexadecimal item id, then its name", "十六进制的道具编号，后接其名称", "十六進位的道具編號，後接其名稱"}},
    {{"hexadecimal effect id, then its name", "十六进制的效果编号，后接其名称", "十六進位的效果編號，後接其名稱"}},
};
constexpr TValuesText ItemAttrValues = {{"0 none, 1..100 an attribute (item_attrs), 255 none chosen",
                                         "0 无，1..100 道具属性（item_attrs.csv），255 未选择",
                                         "0 無，1..100 道具屬性（item_attrs.csv），255 未選擇"}};
constexpr TValuesText PeriodValues = {
    {"1..14 a period, any other value never", "1..14 一个时段，其他值表示从不", "1..14 一個時段，其他值表示從不"}};
constexpr TValuesText ThrowValues = {
    {"1..36 the kind thrown, 0 none", "1..36 投掷的种类，0 无", "1..36 投擲的種類，0 無"}};
// Each translation must keep the {skill} mark: ValuesText replaces it without checking that it was
// found, and std::string::replace throws when given npos.
constexpr TValuesText PassiveValues = {{"v: the ability of skill {skill} + v, 255 none chosen",
                                        "数值加 {skill} 即该能力所在的技能编号，255 表示未选择",
                                        "數值加 {skill} 即該能力所在的技能編號，255 表示未選擇"}};
constexpr TValuesText SignedValues = {{"decimal; stored values from 32768 read as negative",
                                       "十进制；存储值 32768 及以上读作负数", "十進位；儲存值 32768 以上讀作負數"}};
constexpr TValuesText DecimalValues = {{"decimal", "十进制", "十進位"}};

// The first match wins: switch or flag, then the row set the field refers to, and only for a field
// with none whether it is signed.
std::string ValuesText(const TTableColumn& column, TLanguage language)
{
    if (column.Switch || column.Field->Kind == TFieldKind::Flag)
        return FlagValues.In(language);
    const TFieldDef& f = *column.Field;
    switch (f.Rows) {
    case TRowSet::SkillSets: return IdValues[0].In(language);
    case TRowSet::Skills: return IdValues[1].In(language);
    case TRowSet::Items: return IdValues[2].In(language);
    case TRowSet::Effects: return IdValues[3].In(language);
    case TRowSet::ItemAttrs: return ItemAttrValues.In(language);
    case TRowSet::Periods: return PeriodValues.In(language);
    case TRowSet::ThrowKinds: return ThrowValues.In(language);
    case TRowSet::PassiveValues: {
        std::string text = PassiveValues.In(language);
        // 7 is the length of "{skill}"; the id is put in as hexadecimal, as the skill columns
        // write theirs.
        text.replace(text.find("{skill}"), 7, Hex(FirstPassiveSkill()));
        return text;
    }
    case TRowSet::None: break;
    }
    return (f.Signed ? SignedValues : DecimalValues).In(language);
}

}  // namespace

// The header holds column keys, not captions, which CheckSheet looks up before it tries captions.
// There is no name column, since the id cell carries the row's name.
std::string ExportTable(const TGameData& data, const TTableDef& table, const TNameTables& names)
{
    const std::vector<TTableColumn> columns = TableColumns(table);
    std::string out(Utf8Bom);
    std::vector<std::string> fields = {"id"};
    for (const TTableColumn& c : columns)
        fields.push_back(c.Key);
    AppendCsvRecord(out, fields);
    std::vector<TStoredCell> cells;
    for (int id : TableRowIds(table, names)) {
        fields.assign({RowIdCell(table, id, names)});
        ReadRow(data, table, columns, id, cells);
        // A field the row lacks becomes an empty cell instead of being left out. Every record so
        // keeps the header's field count, without which SheetOfCsv would drop the row, and the
        // import passes over empty cells.
        for (size_t c = 0; c < columns.size(); ++c)
            fields.push_back(cells[c].Value ? ExportCell(columns[c], *cells[c].Value, names) : std::string());
        AppendCsvRecord(out, fields);
    }
    return out;
}

std::vector<std::vector<std::string>> ColumnRows(TEdition edition) { return ColumnRows(edition, LanguageOf(edition)); }

// `edition` chooses the captions and `values` the language of the explanations, so the two may
// differ. The five texts of a row must stay in the order of ColumnsHeader, which ExportColumns
// writes above them.
std::vector<std::vector<std::string>> ColumnRows(TEdition edition, TLanguage values)
{
    std::vector<std::vector<std::string>> rows;
    for (const TTableDef& table : Schema())
        for (const TTableColumn& c : TableColumns(table))
            rows.push_back(
                {table.Key, c.Key, ColumnCaption(table.Key, c.Key, edition), RangeText(c), ValuesText(c, values)});
    return rows;
}

std::string ExportColumns(TEdition edition) { return ExportColumns(edition, LanguageOf(edition)); }

std::string ExportColumns(TEdition edition, TLanguage values)
{
    std::string out(Utf8Bom);
    AppendCsvRecord(out, std::vector<std::string>(std::begin(ColumnsHeader), std::end(ColumnsHeader)));
    for (const std::vector<std::string>& row : ColumnRows(edition, values))
        AppendCsvRecord(out, row);
    return out;
}

// The shorter overloads each fill in one default and pass on: here the edition's built-in names,
// in the next one the edition's language.
std::vector<TTableFile> ExportTables(const TGameData& data, TEdition edition)
{
    return ExportTables(data, edition, NameTables(edition));
}

std::vector<TTableFile> ExportTables(const TGameData& data, TEdition edition, const TNameTables& names)
{
    return ExportTables(data, edition, names, LanguageOf(edition));
}

// `names` affects only the table files, `edition` and `values` only columns.csv. The tables come
// in schema order, with columns.csv last.
std::vector<TTableFile> ExportTables(const TGameData& data, TEdition edition, const TNameTables& names,
                                     TLanguage values)
{
    std::vector<TTableFile> files;
    for (const TTableDef& table : Schema())
        files.push_back({TableFileName(table), ExportTable(data, table, names)});
    // PlanImport skips a file of this name, so an exported set can be handed back whole.
    files.push_back({std::string(ColumnsFileName), ExportColumns(edition, values)});
    return files;
}
