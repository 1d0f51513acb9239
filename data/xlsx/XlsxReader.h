// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small reader of .xlsx workbooks (Office Open XML spreadsheets): the
// worksheets with their names, the values of their cells and their notes,
// as Excel, LibreOffice Calc, openpyxl and libxlsxwriter write them. Strings
// may be shared or inline, numbers are kept as written ("2345", "2345.0",
// "2.345E3") and marked as numbers; formulas give their stored result;
// styles, widths and everything else are not read. Over minizip and expat.
//
// Input is untrusted: every part is unpacked with a size limit, cell
// references are checked against the sheet's bounds, and the number of cells
// kept is limited; a workbook past a limit is refused with a reason.

#include "base/Status.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TXlsxCell {
    int Row = 0;     // from 1, as the sheet shows it
    int Column = 0;  // from 0 (column A)
    std::string Text;
    bool Number = false;  // a number (or a truth value, as 0 or 1)
    // A formula without a stored result (a script wrote it, no spreadsheet
    // program has calculated it): kept, with no text.
    bool FormulaWithoutValue = false;
};

struct TXlsxNote {
    int Row = 0;
    int Column = 0;
    std::string Text;
};

struct TXlsxSheet {
    std::string Name;
    bool Hidden = false;
    std::vector<TXlsxCell> Cells;  // cells with a value or a formula, in the order of the sheet's XML
    std::vector<TXlsxNote> Notes;
};

inline constexpr int XlsxMaxRows = 1048576;
inline constexpr int XlsxMaxColumns = 16384;

// The worksheets in the workbook's order (chart sheets are left out); with
// `wanted`, only those whose name it accepts (the others are not read).
TStatus ReadXlsx(std::string_view bytes, std::vector<TXlsxSheet>* sheets,
                 const std::function<bool(std::string_view name)>& wanted = {});
// The same, each worksheet handed to `each` as soon as it is read, so that
// only one sheet's cells are held at a time: `each` may take them; the sheet
// is then cleared for the next one, which reuses its room.
TStatus ReadXlsx(std::string_view bytes, const std::function<bool(std::string_view name)>& wanted,
                 const std::function<void(TXlsxSheet& sheet)>& each);
