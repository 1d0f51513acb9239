// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tables as one .xlsx workbook: a sheet per table with the columns of its
// CSV file (data/Tables.h), a `columns` sheet as columns.csv, and a hidden
// `lists` sheet with the drop-down lists.
//
// Written: a frozen header row that shows each column's caption in the
// edition's language and holds its key as the cell's note; id cells as text
// ("1E0 火焰"), numbers as numbers; on every cell the user may edit a data
// validation: the drop-down list of the named ids ("id name") for ids, 0 or 1
// for flags, the field's range for numbers.
//
// Read: the table sheets of a workbook as Excel, LibreOffice Calc or a script
// wrote it, each column known by the key in its header's note, or by its
// header text when that is a key or a caption (a sheet a script wrote, or
// saved again, without notes).
// The sheets then go through the same checks as CSV files (PlanImport), with
// cells named "items!C12".
//
// Built only with -DQUARNEL_XLSX=ON (zlib, minizip, expat); without
// it both refuse with a message saying so.

#include "data/Tables.h"

#include <filesystem>
#include <optional>
#include <string_view>

inline constexpr std::string_view ColumnsSheetName = "columns";
inline constexpr std::string_view ListsSheetName = "lists";

// Whether this build reads and writes workbooks.
bool WorkbookSupported();
// A path that names a workbook: it ends in .xlsx, in any case.
inline bool IsWorkbookPath(const std::filesystem::path& path)
{
    // The native form: no conversion of the rest of the name (UTF-16 on Windows).
    const std::filesystem::path::string_type extension = path.extension().native();
    constexpr std::string_view wanted = ".xlsx";
    if (extension.size() != wanted.size())
        return false;
    for (size_t i = 0; i < wanted.size(); ++i) {
        auto c = extension[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<decltype(c)>(c - 'A' + 'a');
        if (c != static_cast<decltype(c)>(wanted[i]))
            return false;
    }
    return true;
}

// Writes every table into a new workbook at `path`, replacing a file there
// only once the new one is complete. The `columns` sheet describes the values
// in `values` (the edition's language when none is given), as columns.csv.
TStatus ExportWorkbook(const TGameData& data, TEdition edition, const TNameTables& names,
                       const std::filesystem::path& path, std::optional<TLanguage> values = std::nullopt);
// The table sheets of a workbook's bytes (its `columns` and `lists` sheets
// left out) for PlanImport; a file that is no readable workbook is refused.
TStatus ReadWorkbook(std::string_view bytes, std::vector<TTableSheet>* sheets);
