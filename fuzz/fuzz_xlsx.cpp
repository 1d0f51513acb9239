// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as an .xlsx workbook to the reader and then to the
// import's checks, against a loaded copy of a synthetic executable: never a
// crash, every sheet's rows as wide as its header, and a plan only ever holds
// writes when it holds no errors. Nothing is written.
//
// Bytes that are no zip archive are taken as XML and packed as the parts of
// a workbook with one sheet, items: its worksheet, its shared strings and its
// notes are all those bytes. Mutations inside a packed part rarely get past
// its checksum, so this is how the readers of those parts (the quick reading
// of plain XML, and expat after it) see arbitrary XML.

#include "FuzzExecutable.h"
#include "FuzzSupport.h"

#include "data/Workbook.h"
#include "data/xlsx/Zip.h"
#include "document/Document.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

std::string WorkbookAround(std::string_view xml)
{
    const std::string office = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string package = "http://schemas.openxmlformats.org/package/2006/relationships";
    auto relationships = [&](const std::vector<std::pair<std::string, std::string>>& typeAndTarget) {
        std::string text = "<Relationships xmlns=\"" + package + "\">";
        int id = 0;
        for (const auto& [type, target] : typeAndTarget)
            text += "<Relationship Id=\"rId" + std::to_string(++id) + "\" Type=\"" + office + type + "\" Target=\"" +
                    target + "\"/>";
        return text + "</Relationships>";
    };
    const std::string part(xml);
    return ZipArchive({
        {"_rels/.rels", relationships({{"officeDocument", "xl/workbook.xml"}})},
        {"xl/workbook.xml", "<workbook xmlns:r=\"" + office.substr(0, office.size() - 1) +
                                "\"><sheets><sheet name=\"items\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         relationships({{"worksheet", "worksheets/sheet1.xml"}, {"sharedStrings", "sharedStrings.xml"}})},
        {"xl/sharedStrings.xml", part},
        {"xl/worksheets/sheet1.xml", part},
        {"xl/worksheets/_rels/sheet1.xml.rels", relationships({{"comments", "../comments1.xml"}})},
        {"xl/comments1.xml", part},
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string packed = input.starts_with("PK") ? std::string() : WorkbookAround(input);
    std::vector<TTableSheet> sheets;
    if (!ReadWorkbook(packed.empty() ? input : std::string_view(packed), &sheets))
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
