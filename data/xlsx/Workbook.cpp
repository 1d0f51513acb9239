// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/Workbook.h"

#include "data/Captions.h"
#include "base/FileIO.h"
#include "data/TableFiles.h"
#include "data/xlsx/XlsxReader.h"
#include "data/xlsx/XlsxWriter.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace {

// ---- writing ----

// The drop-down lists of the id columns, one column of the lists sheet per
// row set and range: the named ids a combo of the page offers, as id cells.
class TIdLists {
public:
    explicit TIdLists(const TNameTables& names) : names_(names) {}

    // The validation formula of a field's list ("=lists!$B$1:$B$227"); empty
    // when no id in its range has a name.
    std::string Formula(const TFieldDef& field)
    {
        const auto key = std::make_tuple(field.Rows, field.Min, field.Max);
        // Maps the key to the index its list is about to get. For a known key emplace inserts
        // nothing and returns the earlier index, so fields with the same row set and range share
        // one column.
        auto [at, added] = byField_.emplace(key, Lists.size());
        if (added) {
            std::vector<std::string> entries;
            for (int id = field.Min; id <= field.Max; ++id) {
                const std::string_view name = IdName(field.Rows, id, names_);
                if (name.empty() || (field.Rows == TRowSet::Items && name.starts_with(PlaceholderItemPrefix)))
                    continue;
                entries.push_back(IdCellText(id, name, names_.Edition));
            }
            // An empty list is stored as well. Without it the next list would take the index
            // already noted in byField_, and the range would be walked again for each field that
            // uses it.
            Lists.push_back(std::move(entries));
        }
        const std::vector<std::string>& list = Lists[at->second];
        if (list.empty())
            return {};
        // A list's index is also the column WriteLists puts it in, from the top row down, so the
        // second list with 227 entries becomes $B$1:$B$227.
        const std::string column = ColumnLetters(static_cast<int>(at->second));
        return "=" + std::string(ListsSheetName) + "!$" + column + "$1:$" + column + "$" + std::to_string(list.size());
    }

    std::vector<std::vector<std::string>> Lists;

private:
    const TNameTables& names_;
    std::map<std::tuple<TRowSet, int, int>, size_t> byField_;
};

// Display width of a caption in character cells: CJK characters take two.
double DisplayWidth(std::string_view text)
{
    double width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because a plain char may be negative and would then fail the comparison with
        // 0xE0.
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80)
            continue;
        // Continuation bytes were skipped, so each character counts once, at its lead byte. Lead
        // bytes from 0xE0 up start sequences of three or four bytes, which include CJK: "Aé中" is 1
        // + 1 + 2 = 4.
        width += byte >= 0xE0 ? 2 : 1;
    }
    return width;
}

class TWorkbookWriter {
public:
    // The game data and the names are kept by reference and must outlive the writer.
    TWorkbookWriter(const TGameData& data, TEdition edition, TLanguage values, const TNameTables& names)
        : data_(data), edition_(edition), values_(values), names_(names), lists_(names)
    {
    }

    // The workbook's bytes. Rows are written top to bottom.
    std::string Bytes()
    {
        for (const TTableDef& table : Schema())
            WriteTable(table);
        WriteColumns();
        // Has to follow the tables: Validate adds to lists_ while they are written, and a list
        // added later would be referred to by a formula but have no cells.
        WriteLists();
        return book_.Bytes();
    }

private:
    using TStyle = TXlsxWriter::TStyle;

    void WriteTable(const TTableDef& table)
    {
        TXlsxWriter::TSheet& sheet = book_.AddSheet(table.Key);
        const std::vector<TTableColumn> columns = TableColumns(table);
        const std::vector<int> ids = TableRowIds(table, names_);

        // Header: captions, keys as notes.
        sheet.SetRowHeight(0, 45);
        sheet.SetColumnWidth(0, table.Names == TRowNames::None ? 8 : 18);
        for (size_t c = 0; c < columns.size(); ++c) {
            // The width is half the caption plus two, held between 6 and 14: a caption of 16 gives
            // 10, one of 4 gives 4 and is raised to 6, one of 30 gives 17 and is cut to 14.
            const std::string caption = ColumnCaption(table.Key, columns[c].Key, edition_);
            sheet.SetColumnWidth(static_cast<int>(c + 1),
                                 IsIdColumn(columns[c]) ? 18 : std::clamp(DisplayWidth(caption) / 2 + 2, 6.0, 14.0));
        }
        WriteHeader(sheet, 0, ColumnCaption(table.Key, "id", edition_), "id");
        for (size_t c = 0; c < columns.size(); ++c)
            WriteHeader(sheet, static_cast<int>(c + 1), ColumnCaption(table.Key, columns[c].Key, edition_),
                        columns[c].Key);
        sheet.FreezePanes(1, 1);

        // Rows; per column the runs of rows that share a field get one
        // validation each.
        struct TRun {
            const TFieldDef* Field = nullptr;
            bool Switch = false;
            int First = 0;
            // The last sheet row of the run, inclusive; -1 means that no run is open, which
            // Validate takes as nothing to write.
            int Last = -1;
        };
        std::vector<TRun> runs(columns.size());
        std::vector<TStoredCell> cells;
        for (size_t r = 0; r < ids.size(); ++r) {
            const int row = static_cast<int>(r + 1);
            sheet.WriteString(row, 0, RowIdCell(table, ids[r], names_), TStyle::Text);
            ReadRow(data_, table, columns, ids[r], cells);
            for (size_t c = 0; c < columns.size(); ++c) {
                const int col = static_cast<int>(c + 1);
                TRun& run = runs[c];
                if (!cells[c].Value) {
                    Validate(sheet, col, run);
                    // Closes the run. If it stayed open, a later row with the same field would
                    // extend it over the empty cell: values in rows 1 to 3 and 5 to 6 must give
                    // two validations, not one from 1 to 6.
                    run = {};
                    continue;
                }
                if (IsIdColumn(columns[c]))
                    sheet.WriteString(row, col, ExportCell(columns[c], *cells[c].Value, names_), TStyle::Text);
                else
                    sheet.WriteNumber(row, col, *cells[c].Value);
                const bool isSwitch = columns[c].Switch != nullptr;
                // Fields are compared by address, so a run goes on only while the rows point to
                // the very same definition. Any change writes the finished run and opens a new one
                // at this row.
                if (run.Last < 0 || run.Field != cells[c].Field || run.Switch != isSwitch) {
                    Validate(sheet, col, run);
                    run = {cells[c].Field, isSwitch, row, row};
                } else {
                    run.Last = row;
                }
            }
        }
        // A run that reaches the last row has no later row to close it, so it is written here.
        // Columns that ended on an empty cell have none open and are passed over.
        for (size_t c = 0; c < columns.size(); ++c)
            Validate(sheet, static_cast<int>(c + 1), runs[c]);
    }

    void WriteHeader(TXlsxWriter::TSheet& sheet, int col, const std::string& caption, const std::string& key)
    {
        sheet.WriteString(0, col, caption, TStyle::Header);
        // On import HeaderKey tries the note before the visible text, so a column is still
        // recognised after its caption has been reworded.
        sheet.AddNote(0, col, key);
    }

    // A template because TRun is local to WriteTable and cannot be named here.
    template <typename TRun>
    void Validate(TXlsxWriter::TSheet& sheet, int col, const TRun& run)
    {
        if (run.Last < 0)
            return;
        TXlsxWriter::TValidation validation;
        // The switch test comes first so that Field is not read for a switch column. For other
        // columns a cell with a value must come with its field, since it is dereferenced from here
        // on.
        if (run.Switch || run.Field->Kind == TFieldKind::Flag) {
            validation.Minimum = 0;
            validation.Maximum = 1;
        } else if (run.Field->Kind == TFieldKind::Id) {
            const std::string formula = lists_.Formula(*run.Field);
            // No id in the range has a name to offer, so these rows get no validation at all.
            if (formula.empty())
                return;
            validation.Kind = TXlsxWriter::TValidation::TKind::List;
            validation.Source = formula.substr(1);  // without its "="
        } else {
            validation.Minimum = run.Field->Min;
            validation.Maximum = run.Field->Max;
        }
        sheet.AddValidation(run.First, run.Last, col, validation);
    }

    void WriteColumns()
    {
        TXlsxWriter::TSheet& sheet = book_.AddSheet(std::string(ColumnsSheetName));
        const double widths[] = {12, 26, 30, 12, 60};
        for (size_t c = 0; c < std::size(widths); ++c)
            sheet.SetColumnWidth(static_cast<int>(c), widths[c]);
        sheet.FreezePanes(1, 0);
        int col = 0;
        for (std::string_view title : ColumnsHeader)
            sheet.WriteString(0, col++, title, TStyle::Header);
        int row = 1;
        for (const std::vector<std::string>& fields : ColumnRows(edition_, values_)) {
            for (size_t c = 0; c < fields.size(); ++c)
                sheet.WriteString(row, static_cast<int>(c), fields[c]);
            ++row;
        }
    }

    void WriteLists()
    {
        TXlsxWriter::TSheet& sheet = book_.AddSheet(std::string(ListsSheetName));
        size_t rows = 0;
        for (const std::vector<std::string>& list : lists_.Lists)
            rows = std::max(rows, list.size());
        // The lists are columns but the sheet is written row by row, so the longest list sets the
        // number of rows. With lists of 3 and 5 entries, the last two rows hold only the second
        // column.
        for (size_t r = 0; r < rows; ++r)
            for (size_t c = 0; c < lists_.Lists.size(); ++c)
                if (r < lists_.Lists[c].size())
                    sheet.WriteString(static_cast<int>(r), static_cast<int>(c), lists_.Lists[c][r]);
        // The sheet has to stay in the workbook because the validations refer to it. ReadWorkbook
        // leaves it out by its name, not because it is hidden.
        sheet.Hide();
    }

    const TGameData& data_;
    TEdition edition_;
    TLanguage values_;
    const TNameTables& names_;
    TIdLists lists_;
    TXlsxWriter book_;
};

// ---- reading ----

std::string_view Trim(std::string_view text)
{
    constexpr std::string_view Space = " \t\r\n";
    const size_t first = text.find_first_not_of(Space);
    if (first == std::string_view::npos)
        return {};
    // The last search cannot fail, since a character other than white space was found above. The
    // result is a view into the argument and lives no longer than its text.
    return text.substr(first, text.find_last_not_of(Space) - first + 1);
}

// The key of a header cell: the note when it names a column of the table
// (or its last line does: Excel puts the author's name before a note typed
// there), else the header text when that does; else whatever the cell shows,
// for the message.
std::string HeaderKey(const std::set<std::string>& keys, std::string_view note, std::string_view text)
{
    note = Trim(note);
    const size_t lastLine = note.find_last_of('\n');
    // In order of preference. The note "Author:\nid" names no column as a whole, but its last line
    // gives "id". Trimming the note first keeps a trailing line end from making that last line
    // empty.
    const std::string_view candidates[] = {
        note, lastLine == std::string_view::npos ? note : Trim(note.substr(lastLine)), Trim(text)};
    for (std::string_view candidate : candidates)
        if (keys.contains(std::string(candidate)))
            return std::string(candidate);
    return std::string(Trim(text).empty() ? note : Trim(text));
}

// Turns the cells of a worksheet into a header and rows aligned with it, and collects cells that
// cannot be placed as problems. It sorts the worksheet's cells in place and moves their texts out,
// so the caller must not use them afterwards.
TTableSheet SheetOfWorksheet(TXlsxSheet& worksheet)
{
    TTableSheet sheet;
    sheet.Name = worksheet.Name;
    sheet.Workbook = true;
    std::vector<TXlsxCell>& cells = worksheet.Cells;
    auto before = [](const TXlsxCell& a, const TXlsxCell& b) {
        return std::tie(a.Row, a.Column) < std::tie(b.Row, b.Column);
    };
    // The sort is stable so that cells with the same position keep their order in the file; the
    // later one then wins when the texts are stored below.
    if (!std::is_sorted(cells.begin(), cells.end(), before))  // they are, as every program writes them
        std::stable_sort(cells.begin(), cells.end(), before);
    if (cells.empty())
        return sheet;

    // A sheet that is not a known table has only these two keys, so its other headers come back
    // from HeaderKey as they are shown.
    std::set<std::string> keys = {"id", "name"};
    if (const TTableDef* table = FindTable(sheet.Name))
        for (const TTableColumn& column : TableColumns(*table))
            keys.insert(column.Key);
    // The first row that has a cell is the header, even when it is not the top row of the sheet.
    sheet.HeaderLine = cells.front().Row;
    // The header's columns in order: its cells, and noted cells left empty.
    std::map<int, std::pair<std::string_view, std::string_view>> header;  // column: text, note
    size_t next = 0;
    for (; next < cells.size() && cells[next].Row == sheet.HeaderLine; ++next)
        header[cells[next].Column].first = cells[next].Text;
    for (const TXlsxNote& note : worksheet.Notes)
        if (note.Row == sheet.HeaderLine)
            header[note.Column].second = note.Text;
    // The header entry of each column (-1: none), by column.
    std::vector<int> entryOfColumn(header.empty() ? 0 : static_cast<size_t>(header.rbegin()->first) + 1, -1);
    // Columns without a header take no entry: headers in columns 0, 1 and 3 give entryOfColumn {0,
    // 1, -1, 2}, so a cell in column 3 goes to Cells[2] and one in column 2 is reported.
    for (const auto& [column, texts] : header) {
        entryOfColumn[static_cast<size_t>(column)] = static_cast<int>(sheet.Header.size());
        sheet.Header.push_back(HeaderKey(keys, texts.second, texts.first));
        sheet.Columns.push_back(column);
    }

    while (next < cells.size()) {
        TSheetRow& row = sheet.Rows.emplace_back();
        // Rows without cells produce no entry, so the sheet's own row number is kept rather than
        // derived from the position in Rows.
        row.Line = cells[next].Row;
        row.Cells.resize(sheet.Header.size());
        row.Numbers.resize(sheet.Header.size());
        for (; next < cells.size() && cells[next].Row == row.Line; ++next) {
            TXlsxCell& cell = cells[next];
            if (cell.FormulaWithoutValue) {
                sheet.Problems.push_back({cell.Row, cell.Column, TMessageKind::FormulaWithoutValue, {}, {}});
                continue;
            }
            // A cell to the right of the last header lies beyond the vector, so the size is
            // checked before the lookup.
            const int entry = static_cast<size_t>(cell.Column) < entryOfColumn.size()
                                  ? entryOfColumn[static_cast<size_t>(cell.Column)]
                                  : -1;
            if (entry < 0) {
                sheet.Problems.push_back({cell.Row, cell.Column, TMessageKind::ValueWithoutHeader, {}, {}});
                continue;
            }
            row.Cells[static_cast<size_t>(entry)] = std::move(cell.Text);
            row.Numbers[static_cast<size_t>(entry)] = cell.Number;
        }
    }
    return sheet;
}

}  // namespace

// WorkbookOff.cpp defines the same three functions, so a build can link only one of the two files.
bool WorkbookSupported() { return true; }

TStatus ExportWorkbook(const TGameData& data, TEdition edition, const TNameTables& names,
                       const std::filesystem::path& path, std::optional<TLanguage> values)
{
    // The whole workbook is built in memory before any file is touched. Without a language given
    // for the values, the edition's own is used.
    const std::string bytes = TWorkbookWriter(data, edition, values.value_or(LanguageOf(edition)), names).Bytes();
    // Written beside the target, made durable and renamed over it once
    // complete; created there, never through a link. What a killed export
    // left there goes first (".partial": the name earlier versions wrote
    // under).
    std::filesystem::path older = path;
    older += ".partial";
    // The result is dropped on purpose: failing to remove the older file does not stop the export.
    static_cast<void>(RemoveFile(older));
    if (TStatus status = WriteFileReplacing(path, bytes); !status)
        return TStatus::Failure(status.Code(), "cannot write " + path.string() + ": " + status.Reason());
    return TStatus::Success();
}

TStatus ReadWorkbook(std::string_view bytes, std::vector<TTableSheet>* sheets)
{
    sheets->clear();
    // The columns and lists sheets are what an export adds for the reader; an
    // import does not read them.
    auto wanted = [](std::string_view name) { return name != ColumnsSheetName && name != ListsSheetName; };
    const TStatus read =
        ReadXlsx(bytes, wanted, [&](TXlsxSheet& worksheet) { sheets->push_back(SheetOfWorksheet(worksheet)); });
    // ReadXlsx hands over each sheet as soon as it is read, so a failure in a later one leaves
    // earlier sheets behind. Clearing them gives the caller either every wanted sheet or none.
    if (!read)
        sheets->clear();
    return read;
}
