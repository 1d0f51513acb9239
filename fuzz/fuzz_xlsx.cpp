// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as an .xlsx workbook to the reader and then to the
// import's checks, against a loaded copy of a synthetic executable: never a
// crash, every sheet's rows as wide as its header, and a plan only ever holds
// writes when it holds no errors. Nothing is written.

#include "FuzzSupport.h"

#include "data/Workbook.h"
#include "document/Document.h"
#include "tests/fixtures/ExeBuilder.h"

#include <memory>
#include <string_view>
#include <vector>

namespace {

// The scratch executable, opened for looking only.
const TGameData& Data()
{
    static const std::unique_ptr<TDocument> document = [] {
        const std::filesystem::path file = ScratchFile("xlsx-exe");
        if (!fixtures::TExeImage().WriteTo(file))
            Violated("cannot write the scratch executable");
        TOpenRequest request;
        request.Path = file;
        request.Access = TFileStore::TAccess::ReadOnly;
        std::unique_ptr<TDocument> opened = TDocument::Open(request, nullptr);
        if (!opened)
            Violated("cannot load the scratch executable");
        return opened;
    }();
    return document->Data();
}

}  // namespace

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
    const TImportPlan plan = PlanImport(Data(), sheets, NameTables(TEdition::Simplified));
    if (!plan.Ok() && (!plan.Units.empty() || !plan.Switches.empty()))
        Violated("a plan with errors holds writes");
    return 0;
}
