// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/Tables.h"

#include "data/Captions.h"
#include "data/Csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

namespace {

// TableRowIds leaves out items named this way, so they are not exported, and CheckSheet answers a
// row with such an id with NotAnId.
bool IsPlaceholderItem(const std::string& name) { return name.starts_with(PlaceholderItemPrefix); }

// Null means the rows carry no names. TableRowIds then keeps the full range from FirstId to
// LastId, and NameAt turns the null into an empty name.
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

// Serves the values of id cells, where RowNameTable serves the rows themselves. Row sets without a
// name table, such as periods or throw kinds, give null, which NameAt accepts.
const TNameTable* IdNameTable(TRowSet rows, const TNameTables& names)
{
    switch (rows) {
    case TRowSet::SkillSets: return &names.SkillSetNames;
    case TRowSet::Skills: return &names.SkillNames;
    case TRowSet::Items: return &names.ItemNames;
    case TRowSet::Effects: return &names.EffectNames;
    default: break;
    }
    return nullptr;
}

// Takes an unchecked id: a null table, a negative index or one past the end all give an empty
// view. The view points into the table, so it must not outlive the name tables it was read from.
std::string_view NameAt(const TNameTable* table, int index)
{
    if (!table || index < 0 || static_cast<size_t>(index) >= table->size())
        return {};
    return (*table)[static_cast<size_t>(index)];
}

// Job names start at job id 1.
int NameIndexOf(TRowNames rows, int id) { return rows == TRowNames::Jobs ? id - 1 : id; }

// At least two digits, more when the value needs them: 5 gives "05", 31 gives "1F", 300 gives
// "12C". A negative value prints as its unsigned form, -1 as "FFFFFFFF", which still fits the
// buffer.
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
    // Must come before the first character is read through a pointer below.
    if (text.empty())
        return std::nullopt;
    // Most cells are flags: one decimal digit.
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '9')
        return text[0] - '0';
    long long value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars takes a minus sign in base 16 too, so "-1" has to be turned away here to keep ids
    // non-negative.
    if (hex && *first == '-')
        return std::nullopt;
    // On overflow from_chars still moves past all the digits. Testing the end first therefore
    // rejects "99999999999999999999x" as no number, while the same digits alone go on to the
    // saturating branch.
    const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
    if (end != last)
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
        return *first == '-' ? INT32_MIN : INT32_MAX;
    if (error != std::errc())
        return std::nullopt;
    // Second saturation: a value such as 5000000000 fits long long without an error but not int,
    // and becomes INT32_MAX.
    return static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// The whole text as a decimal floating-point number ("1.00E+09", "640.5").
std::optional<double> ParseFloat(std::string_view text)
{
    // from_chars also reads "inf" and "nan", so a caller that needs a finite value must test for
    // it. A number too large for a double, like "1E999", gives nothing instead of saturating.
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || end != text.data() + text.size() || error != std::errc())
        return std::nullopt;
    return value;
}

// A workbook's number cell of a number column: a whole number, however the
// writer spelled it ("2345", "2345.0", "2.345E3"); saturated like ParseNumber.
std::optional<int> WholeNumber(std::string_view text)
{
    // Plain integers are done here without passing through a double. "2345.0" stops ParseNumber at
    // the dot and falls through to the floating-point reading, which accepts it as 2345; "2.5"
    // differs from its floor and is refused.
    if (const std::optional<int> value = ParseNumber(text, false))
        return value;
    const std::optional<double> value = ParseFloat(text);
    if (!value || !std::isfinite(*value) || *value != std::floor(*value))
        return std::nullopt;
    // Clamped while still a double, because converting a double outside int's range to int is
    // undefined behaviour.
    return static_cast<int>(std::clamp<double>(*value, INT32_MIN, INT32_MAX));
}

// Strips spaces only, not tabs. Once a first non-space is found, a last one must exist too, so the
// length cannot wrap: "  ab " has them at 2 and 3 and keeps 2 characters.
std::string_view Trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// An id cell read: the hexadecimal id before the first space and the name
// after it.
struct TIdCell {
    // Empty when the text before the first space is no hexadecimal number, and for a Rewritten
    // cell.
    std::optional<int> Id;
    // Points into the text given to ReadIdCell, so that cell must outlive it.
    std::string_view Name;
    bool Rewritten = false;  // a number a spreadsheet made of an id
};

// Splits "1E0 Name" into id 480 and "Name". A workbook cell typed as a number is refused whatever
// its digits, since an id is text and its original spelling can no longer be told. Callers test
// Rewritten before Id, so that the user gets the more exact message.
TIdCell ReadIdCell(std::string_view text, bool number)
{
    TIdCell read;
    if (number) {
        read.Rewritten = true;
        return read;
    }
    const size_t space = text.find(' ');
    // Without a space this is the whole text, because substr accepts npos as a length; the id then
    // stands alone and Name stays empty.
    const std::string_view id = text.substr(0, space);
    if (space != std::string_view::npos)
        read.Name = Trimmed(text.substr(space + 1));
    // Hexadecimal is tried first, so "1E0" is an id although it also reads as a decimal with an
    // exponent. "1.00E+00" fails at the dot, reads as a float and is marked as rewritten.
    read.Id = ParseNumber(id, true);
    // A fraction or an exponent: what a spreadsheet writes for a number
    // ("1.00E+00" for 1E0); a plain "-1" is just not an id.
    read.Rewritten = !read.Id && id.find_first_of(".eE+") != std::string_view::npos && ParseFloat(id).has_value();
    return read;
}

// A row's unit of each part of its table; empty where the part does not
// serve the row's id.
using TRowUnits = std::vector<std::span<const uint8_t>>;

void LoadRowUnits(const TGameData& data, const TTableDef& table, int id, TRowUnits& units)
{
    // Entry p always belongs to table.Parts[p]; PartOfCell and StoredCell index both with the same
    // number. The caller's vector is reused from row to row.
    units.resize(table.Parts.size());
    for (size_t p = 0; p < table.Parts.size(); ++p)
        units[p] = PartUnit(&data, table.Parts[p], id);
}

// The part (index) that holds a column's field in a row; -1 for none.
int PartOfCell(const TTableColumn& column, const TRowUnits& units)
{
    // The first part that both has the field and serves the row wins. CheckSheet calls this again
    // when it queues a change, so a value is written to the part it was compared with.
    for (size_t p = 0; p < column.PartFields.size(); ++p)
        if (column.PartFields[p] && !units[p].empty())
            return static_cast<int>(p);
    return -1;
}

// The result has four forms. A switch gives a value without a field, the same for whatever id is
// asked; a row with no part for the column gives neither; a field in poach bytes gives no value
// but sets InPoachBytes; otherwise both value and field are set. CheckSheet tells its cases apart
// by these forms.
TStoredCell StoredCell(const TGameData& data, const TTableDef& table, const TTableColumn& column,
                       const TRowUnits& units, int id)
{
    if (column.Switch)
        return {column.Switch->Get(&data), nullptr};
    const int p = PartOfCell(column, units);
    if (p < 0)
        return {};
    // The field of the part that serves this row, not column.Field, which comes from the first
    // part that has the key and may differ in limits or position.
    const TFieldDef* field = column.PartFields[static_cast<size_t>(p)];
    // A learn slot whose bytes hold the poach table (once the file, or the
    // copy of a file not yet converted, holds the converted table) is not the
    // set's own.
    if (FieldInPoachBytes(PoachBits(data, table.Parts[static_cast<size_t>(p)], id), *field))
        return {std::nullopt, field, true};
    return {ReadField(*field, units[static_cast<size_t>(p)]), field};
}

// A worksheet is named by the bare table key, a CSV file by the key plus ".csv". The match is
// exact, including case; null means the sheet belongs to no table.
const TTableDef* TableOfSheet(const TTableSheet& sheet)
{
    for (const TTableDef& table : Schema())
        if (sheet.Workbook ? table.Key == sheet.Name : TableFileName(table) == sheet.Name)
            return &table;
    return nullptr;
}

std::string RangeText(const TTableColumn& column)
{
    // A switch column has a null Field, so it must be answered before Field is dereferenced.
    // ValuesText and IsFlagColumn depend on the same order.
    if (column.Switch)
        return "0..1";
    const TFieldDef& f = *column.Field;
    // Written as id cells are, in hexadecimal: limits 0 and 255 give "00..FF", while another kind
    // of field with these limits gives "0..255".
    if (f.Kind == TFieldKind::Id)
        return Hex(f.Min) + ".." + Hex(f.Max);
    return std::to_string(f.Min) + ".." + std::to_string(f.Max);
}

// What a column's values mean, in English, Simplified and Traditional.
struct TValuesText {
    std::string_view Texts[3];
    // The numeric value of TLanguage is the index, so the enum must keep the order English,
    // Simplified, Traditional used by the texts.
    std::string In(TLanguage language) const { return std::string(Texts[static_cast<size_t>(language)]); }
};
constexpr TValuesText FlagValues = {{"0 no, 1 yes", "0 否，1 是", "0 否，1 是"}};
// ValuesText picks these by position: skill sets, skills, items, effects. Reordering them means
// changing its cases as well.
constexpr TValuesText IdValues[] = {
    {{"hexadecimal skill set id, then its name", "十六进制的技能组编号，后接其名称", "十六進位的技能組編號，後接其名稱"}},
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
// ValuesText replaces "{skill}" with a hexadecimal id. Each language must contain the mark exactly
// so, as a failed search would make the replacement throw.
constexpr TValuesText PassiveValues = {{"v: the ability of skill {skill} + v, 255 none chosen",
                                        "数值加 {skill} 即该能力所在的技能编号，255 表示未选择",
                                        "數值加 {skill} 即該能力所在的技能編號，255 表示未選擇"}};
constexpr TValuesText SignedValues = {{"decimal; stored values from 32768 read as negative",
                                       "十进制；存储值 32768 及以上读作负数", "十進位；儲存值 32768 以上讀作負數"}};
constexpr TValuesText DecimalValues = {{"decimal", "十进制", "十進位"}};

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
        // 7 is the length of "{skill}"; only its first occurrence is replaced.
        text.replace(text.find("{skill}"), 7, Hex(FirstPassiveSkill()));
        return text;
    }
    case TRowSet::None: break;
    }
    return (f.Signed ? SignedValues : DecimalValues).In(language);
}

// Collects the changed cells of one part for one id. Finish later rebuilds the whole unit from the
// stored bytes and these values, so cells from several columns end in a single write.
struct TPendingUnit {
    const TTableDef* Table = nullptr;
    const TPartDef* Part = nullptr;
    int Id = 0;
    std::vector<std::pair<const TFieldDef*, int>> Values;  // cells that differ from the stored values
};
// By part and id, so a unit's cells from several columns meet.
using TPendingUnits = std::map<std::pair<const TPartDef*, int>, TPendingUnit>;

// The name tables an id cell's name may come from: those in effect, and the
// built-in tables of both editions (a file exported by the other edition).
struct TKnownNames {
    // Keeps the address of the caller's tables, not a copy; they must live as long as this object.
    const TNameTables* InEffect;
    const TNameTables* Editions[2];

    explicit TKnownNames(const TNameTables& names)
        : InEffect(&names), Editions{&NameTables(TEdition::Simplified), &NameTables(TEdition::Traditional)}
    {
    }

    // The name in effect when `name` is none of the id's names; empty when
    // it is one of them, or the id has no name to compare with.
    template <typename TNameOf>
    std::string_view Mismatch(std::string_view name, TNameOf nameOf) const
    {
        // nameOf looks up one id in whichever table set it is given, so the same lookup serves the
        // names in effect and both editions.
        const std::string_view current = nameOf(*InEffect);
        // A user may delete the name from an id cell without a warning, because the id alone
        // decides what is imported.
        if (name.empty() || current.empty() || name == current)
            return {};
        for (const TNameTables* edition : Editions)
            if (name == nameOf(*edition))
                return {};
        return current;
    }
};

// The worksheet column of a header entry (a reader's problems name worksheet
// columns themselves).
int ColumnOf(const TTableSheet& sheet, int entry)
{
    // SheetOfCsv leaves Columns empty, so for a CSV file the entry comes back unchanged, as does a
    // negative one that stands for no column.
    const bool mapped = entry >= 0 && static_cast<size_t>(entry) < sheet.Columns.size();
    return mapped ? sheet.Columns[static_cast<size_t>(entry)] : entry;
}

// Checks one table; adds its errors, warnings and values.
void CheckSheet(const TGameData& data, const TTableDef& table, const TTableSheet& sheet, const TKnownNames& known,
                TImportPlan& plan, TPendingUnits& units)
{
    // Fills in what all messages of this sheet share. The entry is a header position and is turned
    // into a worksheet column here, so callers must not map it themselves.
    auto message = [&](TMessageKind kind, int line, int entry, std::string_view key, std::string text = {},
                       std::string value = {}) {
        TMessage m{kind, sheet.Name, sheet.Workbook, line, ColumnOf(sheet, entry), table.Key, std::string(key),
                   std::move(text), std::move(value), {}, {}};
        return m;
    };
    auto error = [&](int line, int entry, std::string_view key, TMessageKind kind, std::string text = {},
                     std::string value = {}) {
        plan.Errors.push_back(message(kind, line, entry, key, std::move(text), std::move(value)));
    };
    // Copied because the sheet is const. The sort is stable, so several problems on one line keep
    // the reader's order.
    std::vector<TSheetProblem> problems = sheet.Problems;
    std::stable_sort(problems.begin(), problems.end(),
                     [](const TSheetProblem& a, const TSheetProblem& b) { return a.Line < b.Line; });
    // Kept across calls of reportProblemsBefore: each call goes on where the last one stopped, so
    // a problem is reported once.
    auto problem = problems.begin();
    // Problems of the reader are reported in line order among the others.
    auto reportProblemsBefore = [&](int line) {
        for (; problem != problems.end() && problem->Line < line; ++problem)
            plan.Errors.push_back({problem->Kind, sheet.Name, sheet.Workbook, problem->Line, problem->Column, table.Key,
                                   {}, problem->Text, problem->Value, {}, {}});
    };
    // Without a header no column can be told, so checking ends here. NoHeaderLine is added only
    // when the reader reported nothing itself; otherwise its problems already explain the failure.
    if (sheet.HeaderLine == 0) {
        reportProblemsBefore(INT32_MAX);
        if (problems.empty())
            error(1, 0, "id", TMessageKind::NoHeaderLine);
        return;
    }

    reportProblemsBefore(sheet.HeaderLine);
    const std::vector<TTableColumn> knownColumns = TableColumns(table);
    // Runs parallel to the header and points into knownColumns, which must stay unchanged while
    // these are in use. Null marks "id", "name" and refused columns, and the cell loop skips
    // those.
    std::vector<const TTableColumn*> columns(sheet.Header.size(), nullptr);
    int idColumn = -1;
    // A bad header does not end the function: the other header entries are still checked and the
    // reader's problems are still reported, but no row is read.
    bool headerOk = true;
    std::set<std::string> seen;
    for (size_t c = 0; c < sheet.Header.size(); ++c) {
        const std::string& key = sheet.Header[c];
        const int column = static_cast<int>(c);
        if (!seen.insert(key).second) {
            error(sheet.HeaderLine, column, key, TMessageKind::ColumnTwice);
            headerOk = false;
            continue;
        }
        if (key == "id") {
            idColumn = column;
            continue;
        }
        if (key == "name")  // written by earlier exports; the id cell names the row now
            continue;
        const auto found = std::find_if(knownColumns.begin(), knownColumns.end(),
                                        [&](const TTableColumn& k) { return k.Key == key; });
        if (found == knownColumns.end()) {
            error(sheet.HeaderLine, column, key, TMessageKind::UnknownColumn);
            headerOk = false;
            continue;
        }
        columns[c] = &*found;
    }
    if (idColumn < 0) {
        error(sheet.HeaderLine, 0, "id", TMessageKind::NoIdColumn);
        headerOk = false;
    }

    const TNameTables& names = *known.InEffect;
    // TableRowIds yields ascending ids, which the binary search below needs.
    const std::vector<int> rowIds = TableRowIds(table, names);
    TRowUnits rowUnits;
    std::map<int, int> firstLineOfId;
    for (const TSheetRow& row : sheet.Rows) {
        reportProblemsBefore(row.Line);
        // This test must precede the use of idColumn, which is still -1 when the header has no id
        // column. The length test lets cells be indexed by header position; SheetOfCsv has already
        // reported CSV rows of another length.
        if (!headerOk || row.Cells.size() != sheet.Header.size())
            continue;
        const std::string& idText = row.Cells[static_cast<size_t>(idColumn)];
        const TIdCell rowId = ReadIdCell(idText, row.IsNumber(static_cast<size_t>(idColumn)));
        if (rowId.Rewritten) {
            error(row.Line, idColumn, "id", TMessageKind::RewrittenId, idText);
            continue;
        }
        const std::optional<int> id = rowId.Id;
        if (!id || !std::binary_search(rowIds.begin(), rowIds.end(), *id)) {
            error(row.Line, idColumn, "id", TMessageKind::NotAnId, idText);
            continue;
        }
        // emplace keeps the first entry, so a third row with the same id still names the first
        // line. Repeated rows are skipped as a whole, which keeps two rows of a sheet from setting
        // the same field.
        if (const auto [first, added] = firstLineOfId.emplace(*id, row.Line); !added) {
            error(row.Line, idColumn, "id", TMessageKind::IdTwice, idText, std::to_string(first->second));
            continue;
        }
        // Goes to Warnings and does not stop the row: the id is used as written, and the message
        // shows both the name found and the name in effect.
        auto warnName = [&](int column, std::string_view key, std::string_view name, int idValue,
                            std::string_view current) {
            TMessage m = message(TMessageKind::NameMismatch, row.Line, column, key, {}, Hex(idValue));
            m.Name = name;
            m.Current = current;
            plan.Warnings.push_back(std::move(m));
        };
        if (const std::string_view current = known.Mismatch(rowId.Name, [&](const TNameTables& n) {
                return NameAt(RowNameTable(table.Names, n), NameIndexOf(table.Names, *id));
            });
            !current.empty())
            warnName(idColumn, "id", rowId.Name, *id, current);

        LoadRowUnits(data, table, *id, rowUnits);
        for (size_t c = 0; c < row.Cells.size(); ++c) {
            const std::string& text = row.Cells[c];
            const TTableColumn* column = columns[c];
            const int at = static_cast<int>(c);
            // An empty cell means "leave as stored". ExportTable writes an empty cell where a row
            // has no value for a column, so an unedited export reads back without errors.
            if (!column || text.empty())
                continue;
            const TStoredCell stored = StoredCell(data, table, *column, rowUnits, *id);
            // Tested before the missing value, since a cell in poach bytes has no value either and
            // would otherwise get the less exact NoSuchField.
            if (stored.InPoachBytes) {
                error(row.Line, at, column->Key, TMessageKind::PoachBytes, text);
                continue;
            }
            if (!stored.Value) {
                error(row.Line, at, column->Key, TMessageKind::NoSuchField, text);
                continue;
            }
            std::optional<int> value;
            if (IsIdColumn(*column)) {
                const TIdCell read = ReadIdCell(text, row.IsNumber(c));
                if (read.Rewritten) {
                    error(row.Line, at, column->Key, TMessageKind::RewrittenId, text);
                    continue;
                }
                if (!read.Id) {
                    error(row.Line, at, column->Key, TMessageKind::NotHexId, text);
                    continue;
                }
                value = read.Id;
                const TRowSet rows = stored.Field->Rows;
                // Compares with the names of the row set of this part's field; a name that does
                // not fit gives a warning and the id still counts.
                if (const std::string_view current = known.Mismatch(
                        read.Name, [&](const TNameTables& n) { return IdName(rows, *value, n); });
                    !current.empty())
                    warnName(at, column->Key, read.Name, *value, current);
            } else {
                // Only a workbook's number cell may be spelled "2345.0" or "2.345E3"; in a text
                // cell these are errors.
                value = row.IsNumber(c) ? WholeNumber(text) : ParseNumber(text, false);
                if (!value) {
                    error(row.Line, at, column->Key, TMessageKind::NotNumber, text);
                    continue;
                }
            }
            const TFieldDef* field = stored.Field;
            // Past the checks above, a null field can only mean a switch, which takes 0 and 1 like
            // a flag.
            const bool flag = !field || field->Kind == TFieldKind::Flag;
            // A value outside 0 and 1 passes when it equals the stored one, so that data already
            // holding it, say a 2, can be exported and imported again. The range checks below make
            // the same exception.
            if (flag && *value != 0 && *value != 1 && *value != *stored.Value) {
                error(row.Line, at, column->Key, TMessageKind::NotFlag, text);
                continue;
            }
            if (!flag && *value != *stored.Value) {
                // A number too long for int arrives here saturated, so "99999999999" is reported
                // as above the maximum and not as unreadable.
                if (*value > field->Max) {
                    error(row.Line, at, column->Key, TMessageKind::AboveMax, text, FormatCell(*column, field->Max));
                    continue;
                }
                if (*value < field->Min) {
                    error(row.Line, at, column->Key, TMessageKind::BelowMin, text, FormatCell(*column, field->Min));
                    continue;
                }
            }
            // A cell that keeps its stored value changes no bits: a unit is
            // rebuilt from its stored fields anyway.
            if (*value == *stored.Value)
                continue;
            // Switches belong to no unit and are planned directly. Finish drops them again if the
            // import has errors.
            if (column->Switch) {
                plan.Switches.push_back({&table, column->Switch, *value != 0});
                continue;
            }
            // Cannot be -1 here: a stored value without a switch was read from this very part.
            const int p = PartOfCell(*column, rowUnits);
            const TPartDef* part = &table.Parts[static_cast<size_t>(p)];
            // Creates the entry on the first changed cell of this part and id; later cells find it
            // and add to its values.
            TPendingUnit& unit = units[{part, *id}];
            unit.Table = &table;
            unit.Part = part;
            unit.Id = *id;
            unit.Values.emplace_back(field, *value);
        }
    }
    reportProblemsBefore(INT32_MAX);
}

}  // namespace

// TableOfSheet matches CSV files by this same name, so export and import stay in step.
std::string TableFileName(const TTableDef& table) { return table.Key + ".csv"; }

// Ids come out ascending. For tables with names, an id without a name is left out, so the rows
// depend on the names passed in; a job id 0 maps to index -1 and is skipped. Export, import check
// and comparison all take their rows from here.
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
    return std::string(NameAt(RowNameTable(table.Names, names), NameIndexOf(table.Names, id)));
}

// Fields with the same key in several parts become one column, placed where the key first appears;
// switches follow after all fields. With a key in parts 0 and 2 of three, PartFields holds that
// field, null and the other field, and StoredCell picks the one that serves the row.
std::vector<TTableColumn> TableColumns(const TTableDef& table)
{
    std::vector<TTableColumn> columns;
    std::map<std::string_view, size_t> byKey;
    for (size_t p = 0; p < table.Parts.size(); ++p)
        for (const TFieldDef& field : table.Parts[p].Fields) {
            // emplace offers the next free index. For a new key that is where the column is
            // pushed; for a known key the older index is kept, and the field joins the existing
            // column.
            auto [at, added] = byKey.emplace(field.Key, columns.size());
            if (added)
                columns.push_back({field.Key, &field, nullptr, std::vector<const TFieldDef*>(table.Parts.size())});
            columns[at->second].PartFields[p] = &field;
        }
    for (const TSwitchDef& s : table.Switches)
        columns.push_back({s.Key, nullptr, &s, {}});
    return columns;
}

// True means column.Field is not null, so callers may read its Rows without a further test.
bool IsIdColumn(const TTableColumn& column) { return column.Field && column.Field->Kind == TFieldKind::Id; }
bool IsFlagColumn(const TTableColumn& column) { return column.Switch || column.Field->Kind == TFieldKind::Flag; }

// Loads the units once for all columns, which makes it the one to use for whole rows; ReadCell
// loads them anew for each cell. Cells are resized and overwritten, so one vector can serve many
// rows.
void ReadRow(const TGameData& data, const TTableDef& table, std::span<const TTableColumn> columns, int id,
             std::vector<TStoredCell>& cells)
{
    TRowUnits units;
    LoadRowUnits(data, table, id, units);
    cells.resize(columns.size());
    for (size_t c = 0; c < columns.size(); ++c)
        cells[c] = StoredCell(data, table, columns[c], units, id);
}

// Empty both when the row has no such field and when its bytes hold poach data; a caller that must
// tell these apart needs ReadRow.
std::optional<int> ReadCell(const TGameData& data, const TTableDef& table, const TTableColumn& column, int id)
{
    if (column.Switch)
        return column.Switch->Get(&data);
    TRowUnits units;
    LoadRowUnits(data, table, id, units);
    return StoredCell(data, table, column, units, id).Value;
}

// The bare value without a name, used for limits in messages and for differences. ExportCell adds
// the name to ids.
std::string FormatCell(const TTableColumn& column, int value)
{
    return IsIdColumn(column) ? Hex(value) : std::to_string(value);
}

std::string_view IdName(TRowSet rows, int id, const TNameTables& names) { return NameAt(IdNameTable(rows, names), id); }

// Writes the form ReadIdCell splits again at the first space, for example "1F" and the name. The
// mark for an unnamed id raises no warning on import as long as the id has no name in effect,
// because Mismatch then has nothing to compare it with.
std::string IdCellText(int id, std::string_view name)
{
    return Hex(id) + " " + std::string(name.empty() ? UnnamedIdMark : name);
}

// A table without row names gets the id alone, without the unnamed mark that a missing name in a
// named table would give.
std::string RowIdCell(const TTableDef& table, int id, const TNameTables& names)
{
    if (table.Names == TRowNames::None)
        return Hex(id);
    return IdCellText(id, TableRowName(table, id, names));
}

std::string ExportCell(const TTableColumn& column, int value, const TNameTables& names)
{
    return IsIdColumn(column) ? IdCellText(value, IdName(column.Field->Rows, value, names)) : std::to_string(value);
}

std::string ExportTable(const TGameData& data, const TTableDef& table, const TNameTables& names)
{
    const std::vector<TTableColumn> columns = TableColumns(table);
    std::string out(Utf8Bom);
    // CheckSheet looks for this exact key to find the id column.
    std::vector<std::string> fields = {"id"};
    for (const TTableColumn& c : columns)
        fields.push_back(c.Key);
    AppendCsvRecord(out, fields);
    std::vector<TStoredCell> cells;
    for (int id : TableRowIds(table, names)) {
        // assign drops the previous row's cells, so the record starts again with its id.
        fields.assign({RowIdCell(table, id, names)});
        ReadRow(data, table, columns, id, cells);
        for (size_t c = 0; c < columns.size(); ++c)
            fields.push_back(cells[c].Value ? ExportCell(columns[c], *cells[c].Value, names) : std::string());
        AppendCsvRecord(out, fields);
    }
    return out;
}

std::vector<std::vector<std::string>> ColumnRows(TEdition edition) { return ColumnRows(edition, LanguageOf(edition)); }

// Gives one row for each column of each table. The order of the five entries must match
// ColumnsHeader, which ExportColumns writes above them. The edition picks the caption and the
// language picks the text on values, so the two can differ.
std::vector<std::vector<std::string>> ColumnRows(TEdition edition, TLanguage values)
{
    std::vector<std::vector<std::string>> rows;
    for (const TTableDef& table : Schema())
        for (const TTableColumn& c : TableColumns(table))
            rows.push_back({table.Key, c.Key, ColumnCaption(table.Key, c.Key, edition), RangeText(c), ValuesText(c, values)});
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

std::vector<TTableFile> ExportTables(const TGameData& data, TEdition edition)
{
    return ExportTables(data, edition, NameTables(edition));
}

std::vector<TTableFile> ExportTables(const TGameData& data, TEdition edition, const TNameTables& names)
{
    return ExportTables(data, edition, names, LanguageOf(edition));
}

// The column descriptions come last, after the tables in schema order. They are for reading only:
// PlanImport for files skips the file of that name.
std::vector<TTableFile> ExportTables(const TGameData& data, TEdition edition, const TNameTables& names,
                                     TLanguage values)
{
    std::vector<TTableFile> files;
    for (const TTableDef& table : Schema())
        files.push_back({TableFileName(table), ExportTable(data, table, names)});
    files.push_back({std::string(ColumnsFileName), ExportColumns(edition, values)});
    return files;
}

// Takes the first record as the header and does not judge its contents; CheckSheet does that.
// Reader errors become problems of the sheet, with column -1 since they concern a whole line. With
// no records at all, HeaderLine is not set and those problems are all there is.
TTableSheet SheetOfCsv(const TTableFile& file)
{
    TCsvTable csv = ParseCsv(file.Text);
    TTableSheet sheet;
    sheet.Name = file.Name;
    for (const TCsvError& e : csv.Errors)
        sheet.Problems.push_back({e.Line, -1, e.Kind, {}, {}});
    if (csv.Records.empty())
        return sheet;
    TCsvRecord& header = csv.Records.front();
    sheet.HeaderLine = header.Line;
    sheet.Header = std::move(header.Fields);
    sheet.Rows.reserve(csv.Records.size() - 1);
    for (size_t r = 1; r < csv.Records.size(); ++r) {
        TCsvRecord& record = csv.Records[r];
        // Such a row is reported with the count found and the count expected, then left out, so
        // all rows kept are as long as the header.
        if (record.Fields.size() != sheet.Header.size()) {
            sheet.Problems.push_back({record.Line, -1, TMessageKind::FieldCount, std::to_string(record.Fields.size()),
                                      std::to_string(sheet.Header.size())});
            continue;
        }
        sheet.Rows.push_back({record.Line, std::move(record.Fields), {}});
    }
    return sheet;
}

// Numbering in base 26 without a zero, hence the minus 1 at each step: 0 gives "A", 25 gives "Z".
// For 26, n is 27 and gives "A", then n is 1 and gives "A" again, so "AA". A column of -1 gives an
// empty text.
std::string ColumnLetters(int column)
{
    std::string letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters;
}

std::string CellLocation(const TTableSheet& sheet, int line, int column)
{
    if (!sheet.Workbook)
        return sheet.Name + ":" + std::to_string(line);
    return sheet.Name + "!" + (column >= 0 ? ColumnLetters(column) : std::string()) + std::to_string(line);
}

std::map<std::string, int> TImportPlan::ChangedRecords() const
{
    // The set merges writes to several parts of one id into one record. Switches count as id 0 of
    // their table: id 5 changed in two parts plus two switches make 2 records.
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

namespace {

// Checks sheets one by one, then builds the plan's unit writes.
class TPlanBuilder {
public:
    // Keeps a reference to the data and the address of the names, so both must outlive the
    // builder.
    TPlanBuilder(const TGameData& data, const TNameTables& names) : data_(data), known_(names) {}

    // May be called for any number of sheets; errors, warnings and pending units gather across
    // them. One bad sheet does not stop the check of the next.
    void Check(const TTableSheet& sheet)
    {
        const TTableDef* table = TableOfSheet(sheet);
        if (!table) {
            TMessage& m = plan_.Errors.emplace_back();
            m.Kind = sheet.Workbook ? TMessageKind::NotTableSheet : TMessageKind::NotTableFile;
            m.Sheet = sheet.Name;
            m.Workbook = sheet.Workbook;
            return;
        }
        CheckSheet(data_, *table, sheet, known_, plan_, units_);
    }

    // Call once, after the last Check, because it moves the plan out. With any error the plan
    // carries messages but no writes: the units are not built yet and the switches are cleared.
    TImportPlan Finish()
    {
        if (!plan_.Ok()) {
            plan_.Switches.clear();
            return std::move(plan_);
        }
        // A unit with a changed value is rebuilt as a page writes it.
        for (const auto& [where, pending] : units_) {
            const std::span<const uint8_t> stored = PartUnit(&data_, *pending.Part, pending.Id);
            // Works on a copy, so the stored bytes stay readable as the source for the fields and
            // for the final comparison.
            std::vector<uint8_t> unit(stored.begin(), stored.end());
            ClearForWrite(*pending.Part, unit);
            // All fields are put back from the stored bytes after the clearing, then the changed
            // ones are set over them. In the other order the stored values would undo the import.
            for (const TFieldDef& field : pending.Part->Fields)
                StoreField(field, unit, ReadField(field, stored));
            for (const auto& [field, value] : pending.Values)
                StoreField(*field, unit, value);
            // Runs after both loops, since they store fields without regard to bits used by poach
            // data; it is given the stored bytes along with the new unit.
            KeepPoachBits(PoachBits(data_, *pending.Part, pending.Id), stored, unit);
            // A unit that ends up equal to the stored one is no change and would only inflate the
            // counts.
            if (std::equal(unit.begin(), unit.end(), stored.begin(), stored.end()))
                continue;
            plan_.Units.push_back({pending.Table, pending.Part, pending.Id, std::move(unit)});
        }
        return std::move(plan_);
    }

private:
    const TGameData& data_;
    const TKnownNames known_;
    TImportPlan plan_;
    TPendingUnits units_;
};

}  // namespace

TImportPlan PlanImport(const TGameData& data, std::span<const TTableFile> files, const TNameTables& names)
{
    // A file at a time: its parsed cells are gone before the next is read.
    TPlanBuilder builder(data, names);
    for (const TTableFile& file : files)
        if (file.Name != ColumnsFileName)
            builder.Check(SheetOfCsv(file));
    return builder.Finish();
}

// Skips no sheet by name, unlike the overload for files: a sheet that matches no table becomes an
// error, so the caller passes just the sheets meant as tables.
TImportPlan PlanImport(const TGameData& data, std::span<const TTableSheet> sheets, const TNameTables& names)
{
    TPlanBuilder builder(data, names);
    for (const TTableSheet& sheet : sheets)
        builder.Check(sheet);
    return builder.Finish();
}

// Writes the units first, then the switches, and stops at the first failure. Writes already made
// are not undone; written, which may be null, receives how many succeeded. It counts units and
// switches, so it can exceed the records that ChangedRecords counts.
TStatus ApplyImport(TGameData* data, const TImportPlan& plan, int* written)
{
    int done = 0;
    auto finish = [&](TStatus status) {
        if (written)
            *written = done;
        return status;
    };
    if (!plan.Ok())
        return finish(TStatus::Refusal(TRefusal::FilesHoldErrors, "the files hold errors"));
    // Each write holds all fields of its unit as they stood when the plan was made. Apply a plan
    // to the data it was made from, before other edits, or later changes to these units are
    // replaced by the older values.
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

// Both sides use the same names, and so the same row ids and columns, which lets their cells be
// compared by position.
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
                // A cell that only one side has counts as a difference and shows as empty text on
                // the other. Ids appear in hexadecimal without their names.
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
    // The order must match the fields written for each difference below; the numeric Id is left
    // out in favour of IdText.
    AppendCsvRecord(out, std::vector<std::string>{"table", "id", "name", "key", "a", "b"});
    for (const TFieldDifference& d : differences)
        AppendCsvRecord(out, std::vector<std::string>{d.Table, d.IdText, d.Name, d.Key, d.ValueA, d.ValueB});
    return out;
}
