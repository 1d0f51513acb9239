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
// of plain XML, and expat after it) see arbitrary XML. The same XML with a
// document type declaration put in front is read by expat alone: both
// readings must agree (both refuse it, or both give the same sheets).

#include "FuzzExecutable.h"
#include "FuzzSupport.h"

#include "data/Workbook.h"
#include "data/xlsx/Zip.h"
#include "document/Document.h"

#include <memory>
#include <string>
#include <tuple>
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

// The XML with a document type declaration after its XML declaration (or at
// its start), which the quick reading leaves to expat; nothing when that
// could change what expat reads (a byte order mark, another encoding, a
// document type of its own).
std::string WithDocumentType(std::string_view xml)
{
    if (xml.find('\0') != std::string_view::npos || xml.find("<!DOCTYPE") != std::string_view::npos ||
        xml.starts_with("\xEF\xBB\xBF") || xml.starts_with("\xFE\xFF") || xml.starts_with("\xFF\xFE"))
        return {};
    size_t at = 0;
    if (xml.starts_with("<?xml")) {
        const size_t end = xml.find("?>");
        if (end == std::string_view::npos)
            return {};
        at = end + 2;
    }
    return std::string(xml.substr(0, at)) + "<!DOCTYPE worksheet>" + std::string(xml.substr(at));
}

bool SameSheets(const std::vector<TTableSheet>& a, const std::vector<TTableSheet>& b)
{
    auto rows = [](const TTableSheet& sheet) {
        std::vector<std::tuple<int, std::vector<std::string>, std::vector<bool>>> out;
        for (const TSheetRow& row : sheet.Rows)
            out.emplace_back(row.Line, row.Cells, row.Numbers);
        return out;
    };
    auto problems = [](const TTableSheet& sheet) {
        std::vector<std::tuple<int, int, int, std::string, std::string>> out;
        for (const TSheetProblem& p : sheet.Problems)
            out.emplace_back(p.Line, p.Column, static_cast<int>(p.Kind), p.Text, p.Value);
        return out;
    };
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tie(a[i].Name, a[i].HeaderLine, a[i].Header, a[i].Columns, a[i].MoreProblems) !=
                std::tie(b[i].Name, b[i].HeaderLine, b[i].Header, b[i].Columns, b[i].MoreProblems) ||
            rows(a[i]) != rows(b[i]) || problems(a[i]) != problems(b[i]))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string packed = input.starts_with("PK") ? std::string() : WorkbookAround(input);
    std::vector<TTableSheet> sheets;
    const bool read = static_cast<bool>(ReadWorkbook(packed.empty() ? input : std::string_view(packed), &sheets));
    if (const std::string typed = packed.empty() ? std::string() : WithDocumentType(input); !typed.empty()) {
        std::vector<TTableSheet> byExpat;
        if (static_cast<bool>(ReadWorkbook(WorkbookAround(typed), &byExpat)) != read ||
            (read && !SameSheets(sheets, byExpat)))
            Violated("the quick reading and expat disagree");
    }
    if (!read)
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
