// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/Workbook.h"

#include "data/Captions.h"
#include "base/FileIO.h"
#include "data/TableFiles.h"
#include "data/xlsx/XlsxReader.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// ---- writing ----

// Standard error sent to the null device while it lives, and back after.
class TQuietStandardError {
public:
    TQuietStandardError()
    {
        std::fflush(stderr);
#ifdef _WIN32
        sink_ = std::fopen("NUL", "w");
#else
        sink_ = std::fopen("/dev/null", "w");
#endif
        saved_ = sink_ ? Dup(Fileno(stderr)) : -1;
        if (saved_ >= 0)
            Dup2(Fileno(sink_), Fileno(stderr));
    }
    ~TQuietStandardError()
    {
        std::fflush(stderr);
        if (saved_ >= 0) {
            Dup2(saved_, Fileno(stderr));
            Close(saved_);
        }
        if (sink_)
            std::fclose(sink_);
    }
    TQuietStandardError(const TQuietStandardError&) = delete;
    TQuietStandardError& operator=(const TQuietStandardError&) = delete;

private:
#ifdef _WIN32
    static int Fileno(FILE* f) { return _fileno(f); }
    static int Dup(int fd) { return _dup(fd); }
    static int Dup2(int from, int to) { return _dup2(from, to); }
    static int Close(int fd) { return _close(fd); }
#else
    static int Fileno(FILE* f) { return fileno(f); }
    static int Dup(int fd) { return dup(fd); }
    static int Dup2(int from, int to) { return dup2(from, to); }
    static int Close(int fd) { return close(fd); }
#endif
    FILE* sink_ = nullptr;
    int saved_ = -1;
};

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
        auto [at, added] = byField_.emplace(key, Lists.size());
        if (added) {
            std::vector<std::string> entries;
            for (int id = field.Min; id <= field.Max; ++id) {
                const std::string_view name = IdName(field.Rows, id, names_);
                if (name.empty() || (field.Rows == TRowSet::Items && name.starts_with(PlaceholderItemPrefix)))
                    continue;
                entries.push_back(IdCellText(id, name, names_.Edition));
            }
            Lists.push_back(std::move(entries));
        }
        const std::vector<std::string>& list = Lists[at->second];
        if (list.empty())
            return {};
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
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80)
            continue;
        width += byte >= 0xE0 ? 2 : 1;
    }
    return width;
}

class TWorkbookWriter {
public:
    TWorkbookWriter(const TGameData& data, TEdition edition, TLanguage values, const TNameTables& names)
        : data_(data), edition_(edition), values_(values), names_(names), lists_(names)
    {
    }

    // Fails with the writer's reason alone; the caller names the file.
    TStatus Write(const std::string& path)
    {
        lxw_workbook_options options{};
        // Rows go out as they are written, strings inline: a quarter less
        // time than keeping every cell to the end. Rows must then be
        // written in order, top to bottom.
        options.constant_memory = LXW_TRUE;
        book_ = workbook_new_opt(path.c_str(), &options);
        if (!book_)
            return TStatus::Failure("the workbook could not be started");
        header_ = workbook_add_format(book_);
        format_set_bold(header_);
        format_set_text_wrap(header_);
        format_set_align(header_, LXW_ALIGN_VERTICAL_TOP);
        format_set_bg_color(header_, 0xE8EEF4);
        format_set_bottom(header_, LXW_BORDER_THIN);
        text_ = workbook_add_format(book_);
        format_set_num_format(text_, "@");  // what is typed into an id column stays text

        for (const TTableDef& table : Schema())
            WriteTable(table);
        WriteColumns();
        WriteLists();
        const lxw_error closed = workbook_close(book_);
        book_ = nullptr;
        if (closed != LXW_NO_ERROR)
            return TStatus::Failure(lxw_strerror(closed));
        return TStatus::Success();
    }

    ~TWorkbookWriter()
    {
        if (book_)
            workbook_close(book_);
    }

private:
    void WriteTable(const TTableDef& table)
    {
        lxw_worksheet* sheet = workbook_add_worksheet(book_, table.Key.c_str());
        const std::vector<TTableColumn> columns = TableColumns(table);
        const std::vector<int> ids = TableRowIds(table, names_);

        // Header: captions, keys as notes.
        worksheet_set_row(sheet, 0, 45, nullptr);
        WriteHeader(sheet, 0, ColumnCaption(table.Key, "id", edition_), "id", table.Names == TRowNames::None ? 8 : 18);
        for (size_t c = 0; c < columns.size(); ++c) {
            const std::string caption = ColumnCaption(table.Key, columns[c].Key, edition_);
            const double width = IsIdColumn(columns[c]) ? 18 : std::clamp(DisplayWidth(caption) / 2 + 2, 6.0, 14.0);
            WriteHeader(sheet, static_cast<lxw_col_t>(c + 1), caption, columns[c].Key, width);
        }
        worksheet_freeze_panes(sheet, 1, 1);

        // Rows; per column the runs of rows that share a field get one
        // validation each.
        struct TRun {
            const TFieldDef* Field = nullptr;
            bool Switch = false;
            int First = 0;
            int Last = -1;
        };
        std::vector<TRun> runs(columns.size());
        std::vector<TStoredCell> cells;
        for (size_t r = 0; r < ids.size(); ++r) {
            const auto row = static_cast<lxw_row_t>(r + 1);
            worksheet_write_string(sheet, row, 0, RowIdCell(table, ids[r], names_).c_str(), text_);
            ReadRow(data_, table, columns, ids[r], cells);
            for (size_t c = 0; c < columns.size(); ++c) {
                const auto col = static_cast<lxw_col_t>(c + 1);
                TRun& run = runs[c];
                if (!cells[c].Value) {
                    Validate(sheet, col, run);
                    run = {};
                    continue;
                }
                if (IsIdColumn(columns[c]))
                    worksheet_write_string(sheet, row, col, ExportCell(columns[c], *cells[c].Value, names_).c_str(),
                                           text_);
                else
                    worksheet_write_number(sheet, row, col, *cells[c].Value, nullptr);
                const bool isSwitch = columns[c].Switch != nullptr;
                if (run.Last < 0 || run.Field != cells[c].Field || run.Switch != isSwitch) {
                    Validate(sheet, col, run);
                    run = {cells[c].Field, isSwitch, static_cast<int>(row), static_cast<int>(row)};
                } else {
                    run.Last = static_cast<int>(row);
                }
            }
        }
        for (size_t c = 0; c < columns.size(); ++c)
            Validate(sheet, static_cast<lxw_col_t>(c + 1), runs[c]);
    }

    void WriteHeader(lxw_worksheet* sheet, lxw_col_t col, const std::string& caption, const std::string& key,
                     double width)
    {
        worksheet_write_string(sheet, 0, col, caption.c_str(), header_);
        worksheet_write_comment(sheet, 0, col, key.c_str());
        worksheet_set_column(sheet, col, col, width, nullptr);
    }

    template <typename TRun>
    void Validate(lxw_worksheet* sheet, lxw_col_t col, const TRun& run)
    {
        if (run.Last < 0)
            return;
        lxw_data_validation validation{};
        std::string formula;
        if (run.Switch || run.Field->Kind == TFieldKind::Flag) {
            validation.validate = LXW_VALIDATION_TYPE_INTEGER;
            validation.criteria = LXW_VALIDATION_CRITERIA_BETWEEN;
            validation.minimum_number = 0;
            validation.maximum_number = 1;
        } else if (run.Field->Kind == TFieldKind::Id) {
            formula = lists_.Formula(*run.Field);
            if (formula.empty())
                return;
            validation.validate = LXW_VALIDATION_TYPE_LIST_FORMULA;
            validation.value_formula = formula.data();
        } else {
            validation.validate = LXW_VALIDATION_TYPE_INTEGER;
            validation.criteria = LXW_VALIDATION_CRITERIA_BETWEEN;
            validation.minimum_number = run.Field->Min;
            validation.maximum_number = run.Field->Max;
        }
        worksheet_data_validation_range(sheet, static_cast<lxw_row_t>(run.First), col,
                                        static_cast<lxw_row_t>(run.Last), col, &validation);
    }

    void WriteColumns()
    {
        lxw_worksheet* sheet = workbook_add_worksheet(book_, std::string(ColumnsSheetName).c_str());
        lxw_col_t col = 0;
        for (std::string_view title : ColumnsHeader)
            worksheet_write_string(sheet, 0, col++, std::string(title).c_str(), header_);
        const double widths[] = {12, 26, 30, 12, 60};
        for (lxw_col_t c = 0; c < std::size(widths); ++c)
            worksheet_set_column(sheet, c, c, widths[c], nullptr);
        worksheet_freeze_panes(sheet, 1, 0);
        lxw_row_t row = 1;
        for (const std::vector<std::string>& fields : ColumnRows(edition_, values_)) {
            for (size_t c = 0; c < fields.size(); ++c)
                worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c), fields[c].c_str(), nullptr);
            ++row;
        }
    }

    void WriteLists()
    {
        lxw_worksheet* sheet = workbook_add_worksheet(book_, std::string(ListsSheetName).c_str());
        size_t rows = 0;
        for (const std::vector<std::string>& list : lists_.Lists)
            rows = std::max(rows, list.size());
        for (size_t r = 0; r < rows; ++r)
            for (size_t c = 0; c < lists_.Lists.size(); ++c)
                if (r < lists_.Lists[c].size())
                    worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                           lists_.Lists[c][r].c_str(), nullptr);
        worksheet_hide(sheet);
    }

    const TGameData& data_;
    TEdition edition_;
    TLanguage values_;
    const TNameTables& names_;
    TIdLists lists_;
    lxw_workbook* book_ = nullptr;
    lxw_format* header_ = nullptr;
    lxw_format* text_ = nullptr;
};

// ---- reading ----

std::string_view Trim(std::string_view text)
{
    constexpr std::string_view Space = " \t\r\n";
    const size_t first = text.find_first_not_of(Space);
    if (first == std::string_view::npos)
        return {};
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
    const std::string_view candidates[] = {note, lastLine == std::string_view::npos ? note : Trim(note.substr(lastLine)),
                                           Trim(text)};
    for (std::string_view candidate : candidates)
        if (keys.contains(std::string(candidate)))
            return std::string(candidate);
    return std::string(Trim(text).empty() ? note : Trim(text));
}

TTableSheet SheetOfWorksheet(TXlsxSheet& worksheet)
{
    TTableSheet sheet;
    sheet.Name = worksheet.Name;
    sheet.Workbook = true;
    std::vector<TXlsxCell>& cells = worksheet.Cells;
    std::stable_sort(cells.begin(), cells.end(), [](const TXlsxCell& a, const TXlsxCell& b) {
        return std::tie(a.Row, a.Column) < std::tie(b.Row, b.Column);
    });
    if (cells.empty())
        return sheet;

    std::set<std::string> keys = {"id", "name"};
    if (const TTableDef* table = FindTable(sheet.Name))
        for (const TTableColumn& column : TableColumns(*table))
            keys.insert(column.Key);
    sheet.HeaderLine = cells.front().Row;
    // The header's columns in order: its cells, and noted cells left empty.
    std::map<int, std::pair<std::string_view, std::string_view>> header;  // column: text, note
    size_t next = 0;
    for (; next < cells.size() && cells[next].Row == sheet.HeaderLine; ++next)
        header[cells[next].Column].first = cells[next].Text;
    for (const TXlsxNote& note : worksheet.Notes)
        if (note.Row == sheet.HeaderLine)
            header[note.Column].second = note.Text;
    std::map<int, size_t> entryOfColumn;
    for (const auto& [column, texts] : header) {
        entryOfColumn[column] = sheet.Header.size();
        sheet.Header.push_back(HeaderKey(keys, texts.second, texts.first));
        sheet.Columns.push_back(column);
    }

    while (next < cells.size()) {
        TSheetRow& row = sheet.Rows.emplace_back();
        row.Line = cells[next].Row;
        row.Cells.resize(sheet.Header.size());
        row.Numbers.resize(sheet.Header.size());
        for (; next < cells.size() && cells[next].Row == row.Line; ++next) {
            TXlsxCell& cell = cells[next];
            if (cell.FormulaWithoutValue) {
                sheet.Problems.push_back({cell.Row, cell.Column, TMessageKind::FormulaWithoutValue, {}, {}});
                continue;
            }
            const auto entry = entryOfColumn.find(cell.Column);
            if (entry == entryOfColumn.end()) {
                sheet.Problems.push_back({cell.Row, cell.Column, TMessageKind::ValueWithoutHeader, {}, {}});
                continue;
            }
            row.Cells[entry->second] = std::move(cell.Text);
            row.Numbers[entry->second] = cell.Number;
        }
    }
    return sheet;
}

}  // namespace

bool WorkbookSupported() { return true; }

TStatus ExportWorkbook(const TGameData& data, TEdition edition, const TNameTables& names,
                       const std::filesystem::path& path, std::optional<TLanguage> values)
{
    // Written beside the target, made durable and renamed over it once
    // complete. What a killed export left there goes first (".partial":
    // the name earlier versions wrote under).
    std::filesystem::path fresh = path;
    fresh += NewFileSuffix;
    std::filesystem::path older = path;
    older += ".partial";
    static_cast<void>(RemoveFile(older));
    static_cast<void>(RemoveFile(fresh));
    // Created here, never through a link; the writer then fills it.
    TStatus status;
    TFile created = TFile::Open(fresh, TOpenMode::CreateNew, &status);
    if (status)
        status = created.Close();
    if (status) {
        // The writer's own complaints on standard error ("[ERROR] ...",
        // naming the temporary file) are not for the user: the status says
        // what failed.
        TQuietStandardError quiet;
        status = TWorkbookWriter(data, edition, values.value_or(LanguageOf(edition)), names).Write(fresh.string());
    }
    if (status) {
        TFile written = TFile::Open(fresh, TOpenMode::CreateReadWriteExclusive, &status);
        if (status)
            status = written.Sync();
        if (status)
            status = written.Close();
    }
    if (status)
        status = RenameOver(fresh, path);
    if (status)
        status = SyncDirectoryOf(path);
    if (!status) {
        static_cast<void>(RemoveFile(fresh));
        return TStatus::Failure(status.Code(), "cannot write " + path.string() + ": " + status.Reason());
    }
    return status;
}

TStatus ReadWorkbook(std::string_view bytes, std::vector<TTableSheet>* sheets)
{
    sheets->clear();
    std::vector<TXlsxSheet> worksheets;
    if (TStatus s = ReadXlsx(bytes, &worksheets); !s)
        return s;
    for (TXlsxSheet& worksheet : worksheets)
        if (worksheet.Name != ColumnsSheetName && worksheet.Name != ListsSheetName)
            sheets->push_back(SheetOfWorksheet(worksheet));
    return TStatus::Success();
}
