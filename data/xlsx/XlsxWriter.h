// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small writer of .xlsx workbooks (Office Open XML spreadsheets), for the
// export: worksheets of inline strings and whole numbers in three styles,
// column widths, a row height, frozen panes, notes, whole-number and list
// validations, a hidden sheet. The parts are those Excel itself writes for
// such a workbook (styles, theme-free fonts, notes as comments with their
// VML shapes), packed with deflate at its fastest level, which for sheets of
// XML costs a quarter of the default level's time for a fifth more bytes.
//
// Rows are written top to bottom, and the cells of a row left to right; the
// XML of each sheet is made as the cells come.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TXlsxWriter {
public:
    enum class TStyle : uint8_t {
        Plain = 0,
        Header = 1,  // bold, wrapped, top-aligned, light blue-grey, a thin line below
        Text = 2,    // number format "@": what is typed stays text
    };

    struct TValidation {
        enum class TKind : uint8_t { Whole, List } Kind = TKind::Whole;
        int64_t Minimum = 0, Maximum = 0;  // Whole: the range, both included
        std::string Source;                // List: the range it offers ("lists!$A$1:$A$20")
    };

    class TSheet {
    public:
        // Widths in characters of the default font, as Excel shows them;
        // heights in points. Both before the first cell.
        void SetColumnWidth(int column, double width);
        void SetRowHeight(int row, double height);
        // The rows above `rows` and the columns left of `columns` stay in view.
        void FreezePanes(int rows, int columns);
        void Hide() { hidden_ = true; }

        // Rows from 0, columns from 0 (A). An empty string without a style
        // writes nothing.
        void WriteString(int row, int column, std::string_view text, TStyle style = TStyle::Plain);
        void WriteNumber(int row, int column, int64_t value, TStyle style = TStyle::Plain);
        void AddNote(int row, int column, std::string_view text);
        void AddValidation(int firstRow, int lastRow, int column, const TValidation& validation);

    private:
        friend class TXlsxWriter;
        struct TNote {
            int Row, Column;
            std::string Text;
        };
        void StartCell(int row, int column);
        std::string Part(bool selected, size_t drawing) const;
        std::string Comments() const;
        std::string Drawing(size_t drawing) const;
        int ColumnPixels(int column) const;

        std::string name_;
        bool hidden_ = false;
        std::vector<std::pair<int, double>> widths_;   // column, width
        std::vector<std::pair<int, double>> heights_;  // row, points
        int frozenRows_ = 0, frozenColumns_ = 0;
        std::string cells_;  // the <row> elements so far
        int row_ = -1;       // the row being written
        int firstRow_ = -1, lastRow_ = -1, firstColumn_ = -1, lastColumn_ = -1;
        std::vector<TNote> notes_;
        std::string validations_;  // the <dataValidation> elements
        size_t validationCount_ = 0;
    };

    // Sheets keep the order they are added in; the first one is shown first.
    TSheet& AddSheet(std::string name);
    // The workbook's bytes: a zip archive of its parts.
    std::string Bytes() const;

private:
    std::vector<std::unique_ptr<TSheet>> sheets_;
};
