// SPDX-License-Identifier: GPL-3.0-or-later
// Import: table files and worksheets checked cell by cell against the loaded
// data, into a plan of unit and switch writes, and the plan written.
#include "data/Csv.h"
#include "data/TableCells.h"

#include <algorithm>
#include <map>
#include <set>

using namespace table_cells;

namespace {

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
    std::vector<TSheetProblem> problems = sheet.Problems;
    std::stable_sort(problems.begin(), problems.end(),
                     [](const TSheetProblem& a, const TSheetProblem& b) { return a.Line < b.Line; });
    auto problem = problems.begin();
    // Problems of the reader are reported in line order among the others.
    auto reportProblemsBefore = [&](int line) {
        for (; problem != problems.end() && problem->Line < line; ++problem)
            plan.Errors.push_back({problem->Kind, sheet.Name, sheet.Workbook, problem->Line, problem->Column, table.Key,
                                   {}, problem->Text, problem->Value, {}, {}});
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
                if (const std::string_view current = known.Mismatch(
                        read.Name, [&](const TNameTables& n) { return IdName(rows, *value, n); });
                    !current.empty())
                    warnName(at, column->Key, read.Name, *value, current);
            } else {
                value = row.IsNumber(c) ? WholeNumber(text) : ParseNumber(text, false);
                if (!value) {
                    error(row.Line, at, column->Key, TMessageKind::NotNumber, text);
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

}  // namespace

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
        if (record.Fields.size() != sheet.Header.size()) {
            sheet.Problems.push_back({record.Line, -1, TMessageKind::FieldCount, std::to_string(record.Fields.size()),
                                      std::to_string(sheet.Header.size())});
            continue;
        }
        sheet.Rows.push_back({record.Line, std::move(record.Fields), {}});
    }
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

