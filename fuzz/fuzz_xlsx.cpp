// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as an .xlsx workbook to the reader and then to the
// import's checks, against a loaded copy of a synthetic executable: never a
// crash, every sheet's rows as wide as its header, and a plan only ever holds
// writes when it holds no errors. Nothing is written.

#include "FuzzExecutable.h"
#include "FuzzSupport.h"

#include "data/Workbook.h"
#include "document/Document.h"

#include <memory>
#include <string_view>
#include <vector>


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<TTableSheet> sheets;
    if (!ReadWorkbook(std::string_view(reinterpret_cast<const char*>(data), size), &sheets))
        return 0;
    for (const TTableSheet& sheet : sheets) {
        if (sheet.Columns.size() != sheet.Header.size())
            Violated("a header entry without its column");
        for (const TSheetRow& row : sheet.Rows)
            if (row.Cells.size() != sheet.Header.size() || row.Numbers.size() != sheet.Header.size())
                Violated("a row not as wide as its header");
    }
    const TImportPlan plan = PlanImport(ScratchExecutable("xlsx-exe").Data(), sheets, NameTables(TEdition::Simplified));
    if (!plan.Ok() && (!plan.Units.empty() || !plan.Switches.empty()))
        Violated("a plan with errors holds writes");
    return 0;
}
