// SPDX-License-Identifier: GPL-3.0-or-later
// Workbooks in a build without them (-DQUARNEL_XLSX=OFF, as the Windows
// build is made): both directions refuse with the reason, and CSV files
// remain the way to edit the tables in a spreadsheet.
#include "data/Workbook.h"

namespace {

TStatus NotInThisBuild()
{
    return TStatus::Refusal(TRefusal::NoWorkbooks,
                            "this build reads and writes no .xlsx workbooks (built without QUARNEL_XLSX); "
                            "use a folder of CSV files instead");
}

}  // namespace

bool WorkbookSupported() { return false; }

TStatus ExportWorkbook(const TGameData&, TEdition, const TNameTables&, const std::filesystem::path&,
                       std::optional<TLanguage>)
{
    return NotInThisBuild();
}

TStatus ReadWorkbook(std::string_view, std::vector<TTableSheet>* sheets)
{
    sheets->clear();
    return NotInThisBuild();
}
