// SPDX-License-Identifier: GPL-3.0-or-later
// Import: table files and worksheets checked cell by cell against the loaded
// data, into a plan of unit and switch writes, and the plan written.
#include "data/Csv.h"
#include "data/TableCells.h"
#include "data/TextEncoding.h"

#include "data/Captions.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

using namespace table_cells;

namespace {

// The kinds that end the reading of a file: nothing after them was read.
bool IsReadingLimit(TMessageKind kind)
{
    return kind == TMessageKind::TooManyLines || kind == TMessageKind::TooManyCells;
}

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
    std::optional<int> Id;
    std::string_view Name;
    bool Rewritten = false;  // a number a spreadsheet made of an id
};

TIdCell ReadIdCell(std::string_view text, bool number)
{
    TIdCell read;
    if (number) {
        read.Rewritten = true;
        return read;
    }
    const size_t space = text.find(' ');
    const std::string_view id = text.substr(0, space);
    if (space != std::string_view::npos)
        read.Name = Trimmed(text.substr(space + 1));
    if (IsUnnamedIdMark(read.Name))
        read.Name = {};
    read.Id = ParseNumber(id, true);
    // A fraction or an exponent: what a spreadsheet writes for a number
    // ("1.00E+00" for 1E0); a plain "-1" is just not an id.
    read.Rewritten = !read.Id && id.find_first_of(".eE+") != std::string_view::npos && ParseFloat(id).has_value();
    return read;
}

// A row's unit of each part of its table; empty where the part does not
const TTableDef* TableOfSheet(const TTableSheet& sheet)
{
    for (const TTableDef& table : Schema())
        if (sheet.Workbook ? table.Key == sheet.Name : TableFileName(table) == sheet.Name)
            return &table;
    return nullptr;
}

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
        const std::string_view current = nameOf(*InEffect);
        if (name.empty() || current.empty() || name == current)
            return {};
        for (const TNameTables* edition : Editions)
            if (name == nameOf(*edition))
                return {};
        return current;
    }
};

// A limit as the column's cells give it: ids hexadecimal, the rest decimal.
std::string LimitText(const TTableColumn& column, int value)
{
    return IsIdColumn(column) ? Hex(value) : std::to_string(value);
}

// The worksheet column of a header entry (a reader's problems name worksheet
// columns themselves).
int ColumnOf(const TTableSheet& sheet, int entry)
{
    const bool mapped = entry >= 0 && static_cast<size_t>(entry) < sheet.Columns.size();
    return mapped ? sheet.Columns[static_cast<size_t>(entry)] : entry;
}

// Checks one table; adds its errors, warnings and values.
void CheckSheet(const TGameData& data, const TTableDef& table, const TTableSheet& sheet, const TKnownNames& known,
                TImportPlan& plan, TPendingUnits& units)
{
    // What a user wrote is quoted in part: a cell may be megabytes long.
    auto message = [&](TMessageKind kind, int line, int entry, std::string_view key, std::string_view text = {},
                       std::string value = {}) {
        TMessage m{kind,
                   sheet.Name,
                   sheet.Workbook,
                   line,
                   ColumnOf(sheet, entry),
                   table.Key,
                   QuotedText(key),
                   QuotedText(text),
                   std::move(value),
                   {},
                   {}};
        return m;
    };
    // Where the reading of a file stopped is told even past the errors
    // listed: it says why the count leaves out the rest of the file.
    auto keep = [&](TMessage m) {
        if (plan.Errors.size() < TImportPlan::MaxErrors) {
            plan.Errors.push_back(std::move(m));
            return;
        }
        ++plan.MoreErrors;
        if (IsReadingLimit(m.Kind))
            plan.Errors.back() = std::move(m);
    };
    auto error = [&](int line, int entry, std::string_view key, TMessageKind kind, std::string_view text = {},
                     std::string value = {}) {
        // Past the errors listed only counted, without building the message.
        if (plan.Errors.size() >= TImportPlan::MaxErrors && !IsReadingLimit(kind)) {
            ++plan.MoreErrors;
            return;
        }
        keep(message(kind, line, entry, key, text, std::move(value)));
    };
    auto warn = [&](TMessage m) {
        if (plan.Warnings.size() < TImportPlan::MaxErrors)
            plan.Warnings.push_back(std::move(m));
        else
            ++plan.MoreWarnings;
    };
    plan.MoreErrors += sheet.MoreProblems;
    if (!sheet.Encoding.empty())
        warn(message(TMessageKind::ReadAsEncoding, 0, -1, {}, {}, sheet.Encoding));
    std::vector<TSheetProblem> problems = sheet.Problems;
    std::stable_sort(problems.begin(), problems.end(),
                     [](const TSheetProblem& a, const TSheetProblem& b) { return a.Line < b.Line; });
    auto problem = problems.begin();
    // Problems of the reader are reported in line order among the others.
    auto reportProblemsBefore = [&](int line) {
        for (; problem != problems.end() && problem->Line < line; ++problem)
            keep({problem->Kind,
                  sheet.Name,
                  sheet.Workbook,
                  problem->Line,
                  problem->Column,
                  table.Key,
                  {},
                  problem->Text,
                  problem->Value,
                  {},
                  {}});
    };
    if (sheet.HeaderLine == 0) {
        reportProblemsBefore(INT32_MAX);
        if (problems.empty())
            error(1, 0, "id", TMessageKind::NoHeaderLine);
        return;
    }

    reportProblemsBefore(sheet.HeaderLine);
    const std::vector<TTableColumn> knownColumns = TableColumns(table);
    std::vector<const TTableColumn*> columns(sheet.Header.size(), nullptr);
    int idColumn = -1;
    bool headerOk = true;
    // A header entry by its key, else by a caption (a script may save a
    // workbook again with the header row's texts and no notes). Columns that
    // share a caption take its keys in column order; "caption.1" is the
    // second of them, as pandas names a header seen before.
    std::map<std::string, std::vector<std::string>, std::less<>> keysOfCaption;
    for (TEdition edition : {TEdition::Simplified, TEdition::Traditional}) {
        std::map<std::string, std::vector<std::string>, std::less<>> ofEdition;
        ofEdition[ColumnCaption(table.Key, "id", edition)].push_back("id");
        for (const TTableColumn& k : knownColumns)
            ofEdition[ColumnCaption(table.Key, k.Key, edition)].push_back(k.Key);
        for (auto& [caption, keys] : ofEdition)
            keysOfCaption.emplace(caption, std::move(keys));  // the editions' texts mostly differ
    }
    std::map<std::string_view, size_t> captionUses;
    auto keyOfCaption = [&](std::string_view text) -> std::optional<std::string_view> {
        text = Trimmed(text);
        if (const auto found = keysOfCaption.find(text); found != keysOfCaption.end()) {
            const size_t use = captionUses[found->first]++;
            // One use too many is the last key again: "column appears twice".
            return found->second[std::min(use, found->second.size() - 1)];
        }
        const size_t dot = text.rfind('.');
        if (dot == std::string_view::npos || dot + 1 == text.size())
            return std::nullopt;
        const std::optional<int> n = ParseNumber(text.substr(dot + 1), false);
        const auto found = keysOfCaption.find(text.substr(0, dot));
        if (!n || *n < 1 || found == keysOfCaption.end() || static_cast<size_t>(*n) >= found->second.size())
            return std::nullopt;
        return found->second[static_cast<size_t>(*n)];
    };
    auto isKey = [&](std::string_view key) {
        return key == "id" || key == "name" ||
               std::any_of(knownColumns.begin(), knownColumns.end(),
                           [&](const TTableColumn& k) { return k.Key == key; });
    };
    std::set<std::string> seen;
    for (size_t c = 0; c < sheet.Header.size(); ++c) {
        std::string_view key = sheet.Header[c];
        if (!isKey(key))
            if (const std::optional<std::string_view> captioned = keyOfCaption(key))
                key = *captioned;
        const int column = static_cast<int>(c);
        if (!seen.insert(std::string(key)).second) {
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
        const auto found =
            std::find_if(knownColumns.begin(), knownColumns.end(), [&](const TTableColumn& k) { return k.Key == key; });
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
    const std::vector<int> rowIds = TableRowIds(table, names);
    TRowUnits rowUnits;
    std::map<int, int> firstLineOfId;
    for (const TSheetRow& row : sheet.Rows) {
        reportProblemsBefore(row.Line);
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
        if (const auto [first, added] = firstLineOfId.emplace(*id, row.Line); !added) {
            error(row.Line, idColumn, "id", TMessageKind::IdTwice, idText, std::to_string(first->second));
            continue;
        }
        auto warnName = [&](int column, std::string_view key, std::string_view name, int idValue,
                            std::string_view current) {
            TMessage m = message(TMessageKind::NameMismatch, row.Line, column, key, {}, Hex(idValue));
            m.Name = QuotedText(name);
            m.Current = current;
            warn(std::move(m));
        };
        if (const std::string_view current = known.Mismatch(rowId.Name,
                                                            [&](const TNameTables& n) {
                                                                return NameAt(RowNameTable(table.Names, n),
                                                                              NameIndexOf(table.Names, *id));
                                                            });
            !current.empty())
            warnName(idColumn, "id", rowId.Name, *id, current);

        LoadRowUnits(data, table, *id, rowUnits);
        for (size_t c = 0; c < row.Cells.size(); ++c) {
            const std::string& text = row.Cells[c];
            const TTableColumn* column = columns[c];
            const int at = static_cast<int>(c);
            if (!column || text.empty())
                continue;
            const TStoredCell stored = StoredCell(data, table, *column, rowUnits, *id);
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
                if (const std::string_view current =
                        known.Mismatch(read.Name, [&](const TNameTables& n) { return IdName(rows, *value, n); });
                    !current.empty())
                    warnName(at, column->Key, read.Name, *value, current);
            } else {
                // Whole numbers however a spreadsheet or a script spelled
                // them ("77", "77.0", "7.7E1").
                value = WholeNumber(text);
                if (!value) {
                    const std::optional<double> number = ParseFloat(text);
                    const bool fraction = number && std::isfinite(*number);
                    error(row.Line, at, column->Key, fraction ? TMessageKind::NotWholeNumber : TMessageKind::NotNumber,
                          text);
                    continue;
                }
            }
            const TFieldDef* field = stored.Field;
            const bool flag = !field || field->Kind == TFieldKind::Flag;
            if (flag && *value != 0 && *value != 1 && *value != *stored.Value) {
                error(row.Line, at, column->Key, TMessageKind::NotFlag, text);
                continue;
            }
            if (!flag && *value != *stored.Value) {
                if (*value > field->Max) {
                    error(row.Line, at, column->Key, TMessageKind::AboveMax, text, LimitText(*column, field->Max));
                    continue;
                }
                if (*value < field->Min) {
                    error(row.Line, at, column->Key, TMessageKind::BelowMin, text, LimitText(*column, field->Min));
                    continue;
                }
            }
            // A cell that keeps its stored value changes no bits: a unit is
            // rebuilt from its stored fields anyway.
            if (*value == *stored.Value)
                continue;
            if (column->Switch) {
                plan.Switches.push_back({&table, column->Switch, *value != 0});
                continue;
            }
            const int p = PartOfCell(*column, rowUnits);
            const TPartDef* part = &table.Parts[static_cast<size_t>(p)];
            TPendingUnit& unit = units[{part, *id}];
            unit.Table = &table;
            unit.Part = part;
            unit.Id = *id;
            unit.Values.emplace_back(field, *value);
        }
    }
    reportProblemsBefore(INT32_MAX);
}

// A table file's text as UTF-8, or what keeps it from being read.
struct TTableText {
    std::string Text;      // when Encoding is not empty
    std::string Encoding;  // empty: the file is UTF-8 as it is
    std::optional<TMessageKind> Problem;
    int ProblemLine = 0;
    std::string LooksLike;
};

// The characters the names use, to tell GB18030 from Big5 when a text
// decodes as both (it nearly always does: their byte ranges overlap).
const std::vector<bool>& NameCharacters()
{
    static const std::vector<bool> characters = [] {
        std::vector<bool> set(0x10000);
        for (TEdition edition : {TEdition::Simplified, TEdition::Traditional}) {
            const TNameTables& names = NameTables(edition);
            for (const TNameTable* table : {&names.JobNames, &names.ItemNames, &names.SkillSetNames, &names.SkillNames,
                                            &names.EffectNames, &names.HuntNames})
                for (const std::string& name : *table)
                    for (size_t at = 0; at < name.size();)
                        if (const std::optional<uint32_t> point = NextCodePoint(name, at); point && *point < 0x10000)
                            set[*point] = *point >= 0x80;
                        else if (!point)
                            ++at;
        }
        return set;
    }();
    return characters;
}

size_t NameCharacterCount(std::string_view utf8)
{
    const std::vector<bool>& known = NameCharacters();
    size_t count = 0;
    for (size_t at = 0; at < utf8.size();)
        if (const std::optional<uint32_t> point = NextCodePoint(utf8, at); point && *point < 0x10000)
            count += known[*point] ? 1 : 0;
        else if (!point)
            ++at;
    return count;
}

int LineOf(std::string_view text, size_t at)
{
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

TTableText DecodeTableText(std::string_view bytes, TEdition edition)
{
    TTableText result;
    auto decoded = [&](std::optional<std::string> text, const char* encoding) {
        if (!text) {
            result.Problem = TMessageKind::NotUtf8;
            result.LooksLike = encoding;
            return result;
        }
        result.Text = std::move(*text);
        result.Encoding = encoding;
        if (const size_t nul = result.Text.find('\0'); nul != std::string::npos) {
            result.Problem = TMessageKind::NulByte;
            result.ProblemLine = LineOf(result.Text, nul);
        }
        return result;
    };
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return decoded(DecodeUtf16(bytes.substr(2), bytes[0] == '\xFE'), "UTF-16");
    bool bigEndian = false;
    if (!bytes.starts_with(Utf8Bom) && LooksLikeUtf16(bytes, &bigEndian))
        return decoded(DecodeUtf16(bytes, bigEndian), "UTF-16");
    if (const size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
        result.Problem = TMessageKind::NulByte;
        result.ProblemLine = LineOf(bytes, nul);
        return result;
    }
    if (IsUtf8(bytes))
        return result;

    // A Windows code page: the edition's own first, the other when only it
    // reads the file cleanly or its text holds more of the names' characters.
    size_t gbFailed = 0;
    size_t big5Failed = 0;
    std::optional<std::string> gb = DecodeGb18030(bytes, &gbFailed);
    std::optional<std::string> big5 = DecodeBig5(bytes, &big5Failed);
    constexpr const char* GbName = "GBK (GB18030)";
    constexpr const char* Big5Name = "Big5";
    if (gb && big5) {
        const size_t gbScore = NameCharacterCount(*gb);
        const size_t big5Score = NameCharacterCount(*big5);
        const bool preferBig5 = edition == TEdition::Traditional ? big5Score >= gbScore : big5Score > gbScore;
        return preferBig5 ? decoded(std::move(big5), Big5Name) : decoded(std::move(gb), GbName);
    }
    if (gb)
        return decoded(std::move(gb), GbName);
    if (big5)
        return decoded(std::move(big5), Big5Name);
    // None reads it cleanly: it looks most like the one that read further.
    result.Problem = TMessageKind::NotUtf8;
    result.LooksLike = gbFailed == big5Failed  ? (edition == TEdition::Traditional ? Big5Name : GbName)
                       : gbFailed > big5Failed ? GbName
                                               : Big5Name;
    return result;
}

// A tab-separated file (a spreadsheet's "text" save): tabs and no commas in
// its first line.
char Separator(std::string_view text)
{
    const std::string_view first = text.substr(0, text.find('\n'));
    return first.find('\t') != std::string_view::npos && first.find(',') == std::string_view::npos ? '\t' : ',';
}

}  // namespace

TTableSheet SheetOfCsv(const TTableFile& file, TEdition edition)
{
    TTableSheet sheet;
    sheet.Name = file.Name;
    const TTableText text = DecodeTableText(file.Text, edition);
    if (text.Problem) {
        sheet.Problems.push_back({text.ProblemLine, -1, *text.Problem, {}, text.LooksLike});
        return sheet;
    }
    sheet.Encoding = text.Encoding;
    const std::string_view utf8 = text.Encoding.empty() ? std::string_view(file.Text) : std::string_view(text.Text);
    TCsvTable csv = ParseCsv(utf8, Separator(utf8));
    for (const TCsvError& e : csv.Errors) {
        std::string limit;
        if (e.Kind == TMessageKind::TooManyFields)
            limit = std::to_string(MaxCsvFields);
        else if (e.Kind == TMessageKind::TooManyLines)
            limit = std::to_string(MaxCsvRecords);
        else if (e.Kind == TMessageKind::TooManyCells)
            limit = std::to_string(MaxCsvCells);
        sheet.Problems.push_back({e.Line, -1, e.Kind, {}, limit});
    }
    sheet.MoreProblems = csv.MoreErrors;
    // The problems kept: the first of the reader's and of the field counts.
    auto keepFirstProblems = [&] {
        std::stable_sort(sheet.Problems.begin(), sheet.Problems.end(),
                         [](const TSheetProblem& a, const TSheetProblem& b) { return a.Line < b.Line; });
        if (sheet.Problems.size() > MaxCsvErrors) {
            const auto limit = std::find_if(sheet.Problems.begin() + MaxCsvErrors, sheet.Problems.end(),
                                            [](const TSheetProblem& p) { return IsReadingLimit(p.Kind); });
            if (limit != sheet.Problems.end())
                sheet.Problems[MaxCsvErrors - 1] = *limit;
            sheet.MoreProblems += static_cast<int>(sheet.Problems.size() - MaxCsvErrors);
            sheet.Problems.resize(MaxCsvErrors);
        }
    };
    if (csv.Records.empty()) {
        keepFirstProblems();
        return sheet;
    }
    TCsvRecord& header = csv.Records.front();
    sheet.HeaderLine = header.Line;
    sheet.Header = std::move(header.Fields);
    sheet.Rows.reserve(csv.Records.size() - 1);
    for (size_t r = 1; r < csv.Records.size(); ++r) {
        TCsvRecord& record = csv.Records[r];
        if (record.Fields.size() != sheet.Header.size()) {
            if (sheet.Problems.size() < 2 * MaxCsvErrors)
                sheet.Problems.push_back({record.Line, -1, TMessageKind::FieldCount,
                                          std::to_string(record.Fields.size()), std::to_string(sheet.Header.size())});
            else
                ++sheet.MoreProblems;
            continue;
        }
        sheet.Rows.push_back({record.Line, std::move(record.Fields), {}});
    }
    keepFirstProblems();
    return sheet;
}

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
    TPlanBuilder(const TGameData& data, const TNameTables& names) : data_(data), known_(names) {}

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

    TImportPlan Finish()
    {
        if (!plan_.Ok()) {
            plan_.Switches.clear();
            return std::move(plan_);
        }
        // A unit with a changed value is rebuilt as a page writes it.
        for (const auto& [where, pending] : units_) {
            const std::span<const uint8_t> stored = PartUnit(&data_, *pending.Part, pending.Id);
            std::vector<uint8_t> unit(stored.begin(), stored.end());
            ClearForWrite(*pending.Part, unit);
            for (const TFieldDef& field : pending.Part->Fields)
                StoreField(field, unit, ReadField(field, stored));
            for (const auto& [field, value] : pending.Values)
                StoreField(*field, unit, value);
            KeepPoachBits(PoachBits(data_, *pending.Part, pending.Id), stored, unit);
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

TImportPlan PlanImport(const TGameData& data, std::span<const TTableSheet> sheets, const TNameTables& names)
{
    TPlanBuilder builder(data, names);
    for (const TTableSheet& sheet : sheets)
        builder.Check(sheet);
    return builder.Finish();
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
        return finish(TStatus::Refusal(TRefusal::FilesHoldErrors, "the files hold errors"));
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
