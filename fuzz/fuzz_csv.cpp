// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a table file to the import's checks, against a loaded
// copy of a synthetic executable: never a crash, and a plan only ever holds
// writes when it holds no errors. Nothing is written (ApplyImport is never
// called), and the file layer's trace shows that no file is even opened.

#include "FuzzExecutable.h"
#include "FuzzSupport.h"

#include "base/FileIO.h"
#include "data/Schema.h"
#include "data/Tables.h"
#include "document/Document.h"

#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TGameData& copy = ScratchExecutable("csv-exe").Data();
    const std::span<const TTableDef> tables = Schema();
    // The first byte picks the table the text is checked as.
    const TTableDef& table = tables[size > 0 ? data[0] % tables.size() : 0];
    const std::string text(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
    const TTableFile files[] = {{TableFileName(table), text}};
    std::vector<TFileEvent> fileOps;
    TraceFileOps(&fileOps);
    const TImportPlan plan = PlanImport(copy, files, NameTables(TEdition::Simplified));
    TraceFileOps(nullptr);
    if (!fileOps.empty())
        Violated("checking an import touched a file");
    if (!plan.Ok() && (!plan.Units.empty() || !plan.Switches.empty()))
        Violated("a plan with errors holds writes");
    for (const TImportPlan::TUnitWrite& w : plan.Units)
        if (w.Unit.size() != PartUnit(&copy, *w.Part, w.Id).size())
            Violated("a planned unit has the wrong size");
    return 0;
}
