// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/patch/ChangeSet.h"

#include "data/Csv.h"

#include <algorithm>
#include <charconv>

namespace {

// Turns CSV text of six columns into the cells of a TMod, and writes field differences back out in
// the same columns. A row is resolved in steps (table, column, id, values, range), because the
// later lookups need the results of the earlier ones. A bad row is noted and skipped so that one
// call can report several, but reading is all or nothing: a single problem empties mod->Cells and
// fails with the collected messages.
constexpr size_t MaxReported = 20;

std::string_view WithoutBom(std::string_view text)
{
    return text.starts_with(Utf8Bom) ? text.substr(Utf8Bom.size()) : text;
}

// A value as the comparison writes it: ids hexadecimal (a name may follow
// after a space, as the table files write them), the rest decimal.
std::optional<int> ParseValue(std::string_view text, bool hex)
{
    // "1E0 火焰" is cut to "1E0" and gives 480; without a space the whole text stays.
    if (hex)
        text = text.substr(0, text.find(' '));
    if (text.empty())
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, hex ? 16 : 10);
    // The whole text must be used up, so "12a" and "0x1F" are refused. from_chars takes a minus
    // sign in base 16 too, hence the extra test for ids.
    if (error != std::errc() || end != text.data() + text.size() || (hex && text.front() == '-'))
        return std::nullopt;
    return value;
}

}  // namespace

bool IsChangeSet(std::span<const uint8_t> bytes)
{
    // The byte order mark and the 18 characters looked for fit well inside 64 bytes, so a large
    // file is not scanned.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), std::min<size_t>(bytes.size(), 64));
    return WithoutBom(text).starts_with("table,id,name,key,");
}

TStatus ReadChangeSet(std::string_view name, std::string_view text, TMod* mod)
{
    mod->Name = std::string(name);
    mod->ChangeSet = true;
    mod->Format = TPatchFormat::Unknown;
    mod->Checked = false;
    mod->Cells.clear();
    const TCsvTable csv = ParseCsv(WithoutBom(text));
    std::vector<std::string> problems;
    // Twenty messages are kept, the 21st becomes "..." and later ones are dropped.
    auto problem = [&](int line, const std::string& what) {
        if (problems.size() < MaxReported)
            problems.push_back(std::string(name) + ":" + std::to_string(line) + ": " + what);
        else if (problems.size() == MaxReported)
            problems.push_back("...");
    };
    for (const TCsvError& error : csv.Errors)
        problem(error.Line, error.Reason);
    // Only the number of cells and columns 0, 1 and 3 are tested, so the two value columns may
    // carry other headings.
    if (csv.Records.empty() || csv.Records.front().Fields.size() != 6 || csv.Records.front().Fields[0] != "table" ||
        csv.Records.front().Fields[1] != "id" || csv.Records.front().Fields[3] != "key")
        problem(csv.Records.empty() ? 1 : csv.Records.front().Line,
                "not a change set: the first line must be table,id,name,key,original,current");
    else
        for (size_t r = 1; r < csv.Records.size(); ++r) {
            const TCsvRecord& record = csv.Records[r];
            if (record.Fields.size() != 6) {
                problem(record.Line, std::to_string(record.Fields.size()) + " cells where the header has 6");
                continue;
            }
            const std::string& tableKey = record.Fields[0];
            const TTableDef* table = FindTable(tableKey);
            if (!table) {
                problem(record.Line, "no table " + tableKey);
                continue;
            }
            const std::vector<TTableColumn> columns = TableColumns(*table);
            const auto column = std::find_if(columns.begin(), columns.end(),
                                             [&](const TTableColumn& c) { return c.Key == record.Fields[3]; });
            if (column == columns.end()) {
                problem(record.Line, "table " + tableKey + " has no field " + record.Fields[3]);
                continue;
            }
            const std::optional<int> id = ParseValue(record.Fields[1], true);
            // A switch column holds for any id in the table's range; another column needs a part
            // that both has the field and serves the id. PartFields and Parts share the index p.
            bool served = id && *id >= table->FirstId && *id <= table->LastId && column->Switch;
            for (size_t p = 0; id && !served && p < column->PartFields.size(); ++p)
                served = column->PartFields[p] && table->Parts[p].Serves(*id);
            if (!served) {
                problem(record.Line, record.Fields[1] + " is not an id of " + tableKey + " with field " + column->Key);
                continue;
            }
            const bool hex = IsIdColumn(*column);
            const std::optional<int> original = ParseValue(record.Fields[4], hex);
            const std::optional<int> current = ParseValue(record.Fields[5], hex);
            if (!original || !current) {
                problem(record.Line,
                        (original ? record.Fields[5] : record.Fields[4]) + " is not a value of " + column->Key);
                continue;
            }
            // The range of the part that serves the id (parts may declare a
            // key alike with ranges of their own).
            int low = 0, high = 1;
            // A column without Field keeps the range 0 to 1, and so does a flag, whatever Min and
            // Max it declares.
            if (column->Field) {
                for (size_t p = 0; p < column->PartFields.size(); ++p)
                    if (column->PartFields[p] && table->Parts[p].Serves(*id)) {
                        low = column->PartFields[p]->Min;
                        high = column->PartFields[p]->Max;
                        if (column->PartFields[p]->Kind == TFieldKind::Flag)
                            low = 0, high = 1;
                        break;
                    }
            }
            // Only the new value is held to the range; the original merely has to parse.
            if (*current < low || *current > high) {
                problem(record.Line, record.Fields[5] + " is outside the range of " + column->Key + " (" +
                                         FormatCell(*column, low) + " to " + FormatCell(*column, high) + ")");
                continue;
            }
            // Compared as numbers, so "07" and "7" are no change in a decimal column. Coming after
            // the checks, this still lets a faulty row fail.
            if (*original == *current)
                continue;
            // The column is stored as its position in the list from TableColumns, since `columns`
            // itself ends with this row.
            mod->Cells.push_back(
                {table, static_cast<size_t>(column - columns.begin()), *id, *original, *current, record.Line});
        }
    if (!problems.empty()) {
        std::string all;
        for (const std::string& p : problems)
            all += (all.empty() ? "" : "\n") + p;
        // Cells from the good rows go too, so a failed set leaves nothing to apply.
        mod->Cells.clear();
        return TStatus::Failure(TReason::MalformedPatch, all);
    }
    return TStatus::Success();
}

std::string ChangeSetCsv(std::span<const TFieldDifference> differences)
{
    std::string out(Utf8Bom);
    // ReadChangeSet refuses the text unless it has six columns with table, id and key in these
    // places.
    AppendCsvRecord(out, std::vector<std::string>{"table", "id", "name", "key", "original", "current"});
    for (const TFieldDifference& d : differences)
        AppendCsvRecord(out, std::vector<std::string>{d.Table, d.IdText, d.Name, d.Key, d.ValueA, d.ValueB});
    return out;
}
