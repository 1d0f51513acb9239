// SPDX-License-Identifier: GPL-3.0-or-later
// Tables as an .xlsx workbook: an unchanged export reads back as the same
// cells as the CSV files and imports without a byte changed; the reader takes
// what other spreadsheet programs write (shared, rich and inline strings,
// numbers as floats, formulas, truth values, cells without references,
// prefixed names, notes with an author line, headers without notes) and
// names cells as sheet!cell; damaged files are refused with a reason. A build
// without workbooks refuses them with a message.

#include "data/Workbook.h"
#include "tests/data/DataTestSupport.h"
#include "tests/fixtures/ExeBuilder.h"

#include <gtest/gtest.h>

#if QUARNEL_XLSX
#include "data/xlsx/XlsxReader.h"
#include "data/xlsx/XlsxWriter.h"

#include <zip.h>
#endif

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using fixtures::ReadWholeFile;
using fixtures::TExeImage;

// Makes workbooks in two ways, by exporting the tables of a small executable and by zipping
// hand-written XML parts, and checks what comes back from reading them. The raw reading, ReadXlsx,
// gives cells by row and column; ReadWorkbook gives table sheets with header keys, which
// PlanImport turns into a plan of changes or errors and ApplyImport writes. The order matters: a
// plan holds for the document it was made from, and the file's bytes are compared before and after
// to show when nothing may be written. The name tables are shared by both builds, while the
// fixture and the reader tests exist only where QUARNEL_XLSX is set.
const TNameTables& Names() { return NameTables(TEdition::Simplified); }

#if QUARNEL_XLSX

// The binary mode keeps line-end bytes from being translated on Windows, which would corrupt a zip
// archive. A file that cannot be opened gives an empty string, not a failure here, so the caller's
// own checks have to catch it.
std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Both helpers write under fixed names in the test's own directory, so tests do not see each
// other's files. Within one test, a second call replaces what the first one wrote under that name.
class WorkbookTest : public ::testing::Test {
protected:
    // The checks are EXPECT and not ASSERT because an ASSERT returns without a value, which a
    // function that returns one cannot do. The 0 places the executable at the file's first byte,
    // unlike an image that wraps it at an offset.
    testsupport::TLoaded Load()
    {
        const std::filesystem::path path = dir_ / "EBOOT.BIN";
        EXPECT_TRUE(TExeImage().WriteTo(path));
        testsupport::TLoaded data = testsupport::Load(path, 0);
        EXPECT_TRUE(data);
        return data;
    }

    // A zip archive of the given parts, as bytes.
    std::string Zip(const std::map<std::string, std::string>& parts)
    {
        const std::filesystem::path path = dir_ / "made.xlsx";
        // Creating truncates an archive left by an earlier call, so a test can zip many variants
        // in a loop without parts of one ending up in the next.
        zipFile zip = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
        EXPECT_TRUE(zip);
        for (const auto& [name, text] : parts) {
            zip_fileinfo info{};
            EXPECT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                            Z_DEFAULT_COMPRESSION, 0),
                      ZIP_OK);
            EXPECT_EQ(zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size())), ZIP_OK);
            EXPECT_EQ(zipCloseFileInZip(zip), ZIP_OK);
        }
        // Closing writes the archive's central directory, so the bytes may be read only after it;
        // without the directory no reader could find the parts.
        EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
        return ReadBytes(path);
    }

    testsupport::TTempDir dir_;
};

// Both editions are exported from one loaded document to the same path, so the second export also
// has to replace an existing workbook. The file's bytes are taken before the first export and
// compared after the last plan.
TEST_F(WorkbookTest, UnchangedExportHoldsTheCsvCellsAndImportsWithoutWriting)
{
    auto data = Load();
    const std::vector<uint8_t> before = ReadWholeFile(data->FileName);
    for (TEdition edition : {TEdition::Simplified, TEdition::Traditional}) {
        const TNameTables& names = NameTables(edition);
        const std::filesystem::path path = dir_ / "tables.xlsx";
        ASSERT_TRUE(ExportWorkbook(*data, edition, names, path));
        // The name with .partial must be gone once the export has succeeded, leaving only the
        // finished workbook.
        EXPECT_FALSE(std::filesystem::exists(dir_ / "tables.xlsx.partial"));
        std::vector<TTableSheet> sheets;
        ASSERT_TRUE(ReadWorkbook(ReadBytes(path), &sheets));

        const std::vector<TTableFile> files = ExportTables(*data, edition, names);
        // One CSV file has no sheet. Since sheets and files are paired by index below, that file
        // has to be the last of the list; a table out of order would show as a difference of
        // names.
        ASSERT_EQ(sheets.size(), files.size() - 1) << "a sheet per table; columns and lists are left out";
        for (size_t t = 0; t < sheets.size(); ++t) {
            const TTableSheet& sheet = sheets[t];
            const TTableSheet csv = SheetOfCsv(files[t]);
            SCOPED_TRACE(sheet.Name);
            EXPECT_TRUE(sheet.Workbook);
            EXPECT_EQ(sheet.Name + ".csv", csv.Name);
            EXPECT_EQ(sheet.Header, csv.Header) << "the keys come from the header's notes";
            EXPECT_EQ(sheet.HeaderLine, 1);
            EXPECT_TRUE(sheet.Problems.empty());
            ASSERT_EQ(sheet.Rows.size(), csv.Rows.size());
            // The table's columns do not include the row's id, which is cell 0 of each row. Cell c
            // therefore belongs to columns[c - 1], and the test for c > 0 must come first to keep
            // that index from going below zero.
            const std::vector<TTableColumn> columns = TableColumns(*FindTable(sheet.Name));
            for (size_t r = 0; r < sheet.Rows.size(); ++r) {
                ASSERT_EQ(sheet.Rows[r].Cells.size(), csv.Rows[r].Cells.size());
                EXPECT_EQ(sheet.Rows[r].Line, static_cast<int>(r) + 2);
                for (size_t c = 0; c < sheet.Rows[r].Cells.size(); ++c) {
                    const std::string& cell = sheet.Rows[r].Cells[c];
                    // The first differing cell ends the test, as one shifted column would
                    // otherwise report a failure for nearly every cell that follows.
                    ASSERT_EQ(cell, csv.Rows[r].Cells[c]) << "row " << r + 2 << " column " << c;
                    // Ids are text; values of the other columns are numbers.
                    const bool number = c > 0 && !cell.empty() && !IsIdColumn(columns[c - 1]);
                    ASSERT_EQ(sheet.Rows[r].IsNumber(c), number) << "row " << r + 2 << " column " << c;
                }
            }
        }
        // Cells equal to what the document holds must not become units, so a plan from an
        // unchanged export has nothing to write. It is not applied here: the comparison at the end
        // shows that exporting and planning alone leave the file as it was.
        const TImportPlan plan = PlanImport(*data, sheets, names);
        EXPECT_EQ(English(plan.Errors), std::vector<std::string>{});
        EXPECT_EQ(English(plan.Warnings), std::vector<std::string>{});
        EXPECT_TRUE(plan.Units.empty());
        EXPECT_TRUE(plan.Switches.empty());
    }
    EXPECT_EQ(ReadWholeFile(data->FileName), before);
}

// A workbook as other programs write it, with cells of every kind in the
// items sheet: header A1 编号 (note "id"), B1 售价 as rich text (note with an
// author line, "price"), C1 "power" (no note: the text is the key), D1 empty
// with the note "weapon.melee".
std::map<std::string, std::string> ForeignWorkbook(const std::string& extraRows)
{
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
    // Parts are found by following relationships: the root one names the workbook, whose sheets
    // name r:id values that its own relationships resolve to parts, and sheet1 reaches its notes
    // the same way. The targets come as an absolute path, a plain relative one, one with "./" and
    // one with "../", and each has to resolve. Callers erase or replace parts by these keys. The
    // extra rows follow row 3, so they should be numbered from 4.
    return {
        {"_rels/.rels", "<?xml version=\"1.0\"?><Relationships xmlns=\"" + pkg +
                            "\">"
                            "<Relationship Id=\"r1\" Type=\"" +
                            rel +
                            "/officeDocument\" Target=\"/xl/workbook.xml\"/>"
                            "</Relationships>"},
        {"xl/workbook.xml", "<x:workbook xmlns:x=\"" + main + "\" xmlns:r=\"" + rel +
                                "\"><x:sheets>"
                                "<x:sheet name=\"items\" sheetId=\"1\" r:id=\"rId1\"/>"
                                "<x:sheet name=\"columns\" sheetId=\"2\" r:id=\"rId3\" state=\"hidden\"/>"
                                "</x:sheets></x:workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"" + pkg +
                                           "\">"
                                           "<Relationship Id=\"rId1\" Type=\"" +
                                           rel +
                                           "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                           "<Relationship Id=\"rId2\" Type=\"" +
                                           rel +
                                           "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                                           "<Relationship Id=\"rId3\" Type=\"" +
                                           rel +
                                           "/worksheet\" Target=\"./worksheets/sheet2.xml\"/>"
                                           "</Relationships>"},
        {"xl/sharedStrings.xml",
         "<sst xmlns=\"" + main +
             "\">"
             "<si><t>编号</t></si>"
             "<si><r><rPr><b/></rPr><t>售</t></r><r><t>价</t></r><rPh sb=\"0\" eb=\"1\"><t>ignored</t></rPh></si>"
             "<si><t xml:space=\"preserve\">05 武器</t></si>"
             "</sst>"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet xmlns=\"" + main +
             "\"><sheetData>"
             "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
             "<c r=\"C1\" t=\"inlineStr\"><is><t>power</t></is></c><c r=\"D1\" s=\"3\"/></row>"
             "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\"><v>2345.0</v></c>"
             "<c r=\"C2\"><f>3+4</f><v>7</v></c><c r=\"D2\" t=\"b\"><v>1</v></c></row>"
             "<row><c t=\"inlineStr\"><is><t>06</t></is></c><c t=\"n\"><v>2.345E3</v></c><c/><c t=\"str\"><f>\"\"</f><v></v></c></row>" +
             extraRows + "</sheetData></worksheet>"},
        {"xl/worksheets/_rels/sheet1.xml.rels", "<Relationships xmlns=\"" + pkg +
                                                    "\">"
                                                    "<Relationship Id=\"rId1\" Type=\"" +
                                                    rel +
                                                    "/comments\" Target=\"../comments1.xml\"/>"
                                                    "</Relationships>"},
        {"xl/comments1.xml",
         "<comments xmlns=\"" + main +
             "\"><authors><author>A</author></authors><commentList>"
             "<comment ref=\"A1\" authorId=\"0\"><text><t>id</t></text></comment>"
             "<comment ref=\"B1\" authorId=\"0\"><text><r><rPr><b/></rPr><t>A:</t></r><r><t xml:space=\"preserve\">\nprice</t></r></text></comment>"
             "<comment ref=\"D1\" authorId=\"0\"><text><t>weapon.melee</t></text></comment>"
             "</commentList></comments>"},
        {"xl/worksheets/sheet2.xml", "<worksheet xmlns=\"" + main +
                                         "\"><sheetData>"
                                         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>not read\"</t></is></c></row>"
                                         "</sheetData></worksheet>"},
    };
}

// The faulty workbook comes first, so the good one is planned against a document that the refused
// import must have left untouched.
TEST_F(WorkbookTest, ReaderTakesWhatSpreadsheetProgramsWrite)
{
    auto data = Load();
    const std::vector<uint8_t> before = ReadWholeFile(data->FileName);

    // Errors are named by sheet and cell, and nothing is written.
    const std::string badRows =
        "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>07</t></is></c><c r=\"B4\"><v>70000</v></c></row>"
        "<row r=\"6\"><c r=\"A6\" t=\"inlineStr\"><is><t>08</t></is></c>"
        "<c r=\"F6\" t=\"inlineStr\"><is><t>stray</t></is></c></row>";
    std::vector<TTableSheet> sheets;
    ASSERT_TRUE(ReadWorkbook(Zip(ForeignWorkbook(badRows)), &sheets));
    ASSERT_EQ(sheets.size(), 1u) << "the columns sheet is left out";
    // Planning goes on after the first error and reports both. B4 holds 70000, above 32767; F6
    // lies to the right of D, the last column with a header. Row 5 is absent from the sheet, yet
    // the second error says F6, because cells are named by the sheet's row numbers and not by
    // their position among the rows read.
    const TImportPlan refused = PlanImport(*data, sheets, Names());
    EXPECT_EQ(English(refused.Errors),
              (std::vector<std::string>{"items!B4:price: 70000 is above the largest value 32767",
                                        "items!F6: a value in a column without a header"}));
    // One error refuses the whole plan: rows 2 and 3 are valid and would change cells, but they
    // are not written either.
    EXPECT_FALSE(ApplyImport(data.get(), refused));
    EXPECT_EQ(ReadWholeFile(data->FileName), before);

    // The vector still holds the sheet of the first reading, so a size of one also shows that a
    // reading replaces its contents and does not add to them.
    ASSERT_TRUE(ReadWorkbook(Zip(ForeignWorkbook("")), &sheets));
    ASSERT_EQ(sheets.size(), 1u);
    const TTableSheet& items = sheets[0];
    EXPECT_EQ(items.Name, "items");
    // The four keys come by different ways: "id" from a note, "price" from a note after its author
    // line "A:" is dropped, "power" from the cell's own text, and "weapon.melee" from the note of
    // a cell that has no text.
    EXPECT_EQ(items.Header, (std::vector<std::string>{"id", "price", "power", "weapon.melee"}));
    ASSERT_EQ(items.Rows.size(), 2u);
    EXPECT_EQ(items.Rows[1].Line, 3) << "a row without a number follows the one before";
    EXPECT_EQ(items.Rows[1].Cells[0], "06") << "cells without references follow the one before";
    // The reader keeps a number's text as the file has it; turning 2.345E3 into 2345 is left to
    // the import.
    EXPECT_EQ(items.Rows[1].Cells[1], "2.345E3");
    EXPECT_TRUE(items.Rows[1].IsNumber(1));

    const TImportPlan plan = PlanImport(*data, sheets, Names());
    ASSERT_EQ(English(plan.Errors), std::vector<std::string>{});
    EXPECT_EQ(English(plan.Warnings), std::vector<std::string>{});
    ASSERT_TRUE(ApplyImport(data.get(), plan));
    const TTableDef& table = *FindTable("items");
    std::map<std::string, const TTableColumn*> byKey;
    // The map below keeps pointers into this vector, so it has to be a named variable that stays
    // unchanged while they are used.
    const std::vector<TTableColumn> columns = TableColumns(table);
    for (const TTableColumn& c : columns)
        byKey[c.Key] = &c;
    // The id text "05 武器" selects row 5 by its leading number. There 2345.0 is stored as 2345, the
    // formula 3+4 by its saved result 7, and the truth value as 1. Row 6 gets the same price from
    // 2.345E3.
    EXPECT_EQ(ReadCell(*data, table, *byKey["price"], 5), 2345);
    EXPECT_EQ(ReadCell(*data, table, *byKey["power"], 5), 7);
    EXPECT_EQ(ReadCell(*data, table, *byKey["weapon.melee"], 5), 1);
    EXPECT_EQ(ReadCell(*data, table, *byKey["price"], 6), 2345);
}

// Names are compared by their local part: a sheet written with a prefix
// reads as one without, and a namespace declaration on a cell ("xmlns:r")
// is not its reference "r".
TEST_F(WorkbookTest, PrefixedSheetsAndNamespaceDeclarationsReadAsPlainOnes)
{
    std::map<std::string, std::string> parts = ForeignWorkbook("");
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    // The declaration stands before the reference in C1 and after it in C2, so neither the first
    // nor the last attribute ending in "r" can simply be taken. Were "urn:elsewhere" read as the
    // reference, the cell would have no place.
    parts["xl/worksheets/sheet1.xml"] =
        "<s:worksheet xmlns:s=\"" + main +
        "\"><s:sheetData>"
        "<s:row r=\"1\"><s:c r=\"A1\" t=\"inlineStr\"><s:is><s:t>id</s:t></s:is></s:c>"
        "<s:c xmlns:r=\"urn:elsewhere\" r=\"C1\" t=\"inlineStr\"><s:is><s:t>price</s:t></s:is></s:c></s:row>"
        "<s:row r=\"2\"><s:c r=\"A2\" t=\"inlineStr\"><s:is><s:t>05</s:t></s:is></s:c>"
        "<s:c r=\"C2\" xmlns:r=\"urn:elsewhere\"><s:v>12</s:v></s:c></s:row>"
        "</s:sheetData></s:worksheet>";
    // Without this part nothing leads to the notes any more, so the header's keys must come from
    // the cells' text.
    parts.erase("xl/worksheets/_rels/sheet1.xml.rels");
    std::vector<TTableSheet> sheets;
    const TStatus read = ReadWorkbook(Zip(parts), &sheets);
    ASSERT_TRUE(read) << read.Reason();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].Header, (std::vector<std::string>{"id", "price"}));
    // Column B is empty and has no header, so the header's second key belongs to sheet column 2,
    // counted from 0. Header and Cells are packed alike, and Columns leads back to the sheet's
    // letters.
    EXPECT_EQ(sheets[0].Columns, (std::vector<int>{0, 2}));
    ASSERT_EQ(sheets[0].Rows.size(), 1u);
    EXPECT_EQ(sheets[0].Rows[0].Cells, (std::vector<std::string>{"05", "12"}));
    EXPECT_TRUE(sheets[0].Rows[0].IsNumber(1));
}

// The writer's cells as a reader finds them: text that XML escapes, space
// at either end, characters outside ASCII, numbers at the ends of their
// range, cells across a row's gaps; an empty string without a style is no
// cell, a hidden sheet is hidden, and a sheet without cells is one.
TEST(XlsxWriter, CellsReadBackAsWritten)
{
    TXlsxWriter book;
    // The reference is used only until the second sheet is added, so the test does not rely on it
    // staying valid after that.
    TXlsxWriter::TSheet& sheet = book.AddSheet("a&b");
    const std::string texts[] = {"a&b<c>d\"e'", " leading", "trailing ", "tab\tand\nline", "中文 繁體", "x"};
    // The texts go to columns 0, 2, 4 and so on, leaving a gap after each, and the styles
    // alternate. A reader that counted cells and ignored their references would put the second
    // text in column 1.
    for (size_t i = 0; i < std::size(texts); ++i)
        sheet.WriteString(0, static_cast<int>(2 * i), texts[i],
                          i % 2 ? TXlsxWriter::TStyle::Text : TXlsxWriter::TStyle::Plain);
    sheet.WriteString(1, 0, "");
    sheet.WriteNumber(1, 1, INT64_MIN + 1);
    // Column 27 is AB, past the single letters, so its reference needs two of them. The value has
    // more digits than a double can keep, so it comes back exact only if it stays an integer or
    // text throughout.
    sheet.WriteNumber(1, 27, INT64_MAX, TXlsxWriter::TStyle::Header);
    sheet.AddNote(0, 0, "note & key");
    book.AddSheet("empty").Hide();

    std::vector<TXlsxSheet> sheets;
    const std::string bytes = book.Bytes();
    const TStatus read = ReadXlsx(bytes, &sheets);
    ASSERT_TRUE(read) << read.Reason();
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].Name, "a&b");
    EXPECT_FALSE(sheets[0].Hidden);
    std::vector<std::tuple<int, int, std::string, bool>> cells;
    for (const TXlsxCell& cell : sheets[0].Cells)
        cells.emplace_back(cell.Row, cell.Column, cell.Text, cell.Number);
    std::vector<std::tuple<int, int, std::string, bool>> expected;
    // The writer counts rows from 0 and the reader from 1, while both count columns from 0: what
    // was written at row 0 is expected at row 1.
    for (size_t i = 0; i < std::size(texts); ++i)
        expected.emplace_back(1, static_cast<int>(2 * i), texts[i], false);
    expected.emplace_back(2, 1, std::to_string(INT64_MIN + 1), true);
    expected.emplace_back(2, 27, std::to_string(INT64_MAX), true);
    EXPECT_EQ(cells, expected);
    ASSERT_EQ(sheets[0].Notes.size(), 1u);
    EXPECT_EQ(sheets[0].Notes[0].Text, "note & key");
    EXPECT_EQ(sheets[1].Name, "empty");
    // The raw reader returns a hidden sheet with its flag set and does not skip it.
    EXPECT_TRUE(sheets[1].Hidden);
    EXPECT_TRUE(sheets[1].Cells.empty());
    // The same tables make the same bytes.
    EXPECT_EQ(book.Bytes(), bytes);
}

// A sheet's XML in every form a parser reads it the same: references (in
// text and in attribute values), comments, quotes of either kind, space
// inside tags, empty elements; and forms that the quick reading leaves to the
// full parser (line ends to normalise, CDATA, a document type, a byte order
// mark, another encoding's declaration); the cells come out the same. A sheet that is not well-formed
// is refused with the parser's reason, however it begins.
TEST_F(WorkbookTest, EveryFormOfASheetReadsAlike)
{
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    // The two numeric references give 中 in decimal and 文 in hexadecimal, so the text reads "a<b&c
    // 中文" in whatever form a case writes it.
    const std::string cells =
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a&lt;b&amp;c &#20013;&#x6587;</t></is></c>"
        "<c r=\"B1\"><v>12</v></c></row>";
    // Forty attributes, more than the quick reading takes; `last` named last.
    auto manyAttributes = [](const std::string& last) {
        std::string attributes;
        // The loop names a0 to a38 and the caller gives the fortieth. "a39" makes all of them
        // distinct and the sheet valid; "a0" repeats the very first, so the duplicate is found
        // only by comparing across the whole list.
        for (int i = 0; i < 39; ++i)
            attributes += " a" + std::to_string(i) + "=\"\"";
        return attributes + " " + last + "=\"\"";
    };
    struct TCase {
        const char* Name;
        std::string Xml;
    };
    // Each form has to give the same two cells, A1 with text and B1 with 12. In the case of
    // attribute values, &#65;1 is A1, inline&#x53;tr is inlineStr and B&#49; is B1. The empty
    // second row of the case with comments adds no cell.
    const TCase cases[] = {
        {"plain", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\"" + main + "\"><sheetData>" + cells +
                      "</sheetData></worksheet>"},
        {"comments, single quotes, space in tags",
         "<!-- made by hand --><worksheet xmlns='" + main +
             "' ><sheetData ><!-- rows -->"
             "<row r = '1' ><c r='A1' t='inlineStr'><is><t>a&lt;b&amp;c &#20013;&#x6587;</t></is></c>"
             "<c r=\"B1\" ><v>12</v ></c></row ><row r=\"2\"/></sheetData></worksheet>"},
        {"references in attribute values, after a namespace declaration that holds one",
         "<worksheet xmlns=\"" + main +
             "\"><sheetData><row r=\"1\"><c xmlns:x=\"urn:a&amp;b\" r=\"&#65;1\" t=\"inline&#x53;tr\">"
             "<is><t>a&lt;b&amp;c &#20013;&#x6587;</t></is></c><c r='B&#49;'><v>12</v></c></row></sheetData></worksheet>"},
        {"forty attributes on a cell",
         "<worksheet xmlns=\"" + main + "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"" +
             manyAttributes("a39") +
             "><is><t>a&lt;b&amp;c &#20013;&#x6587;</t></is></c><c r=\"B1\"><v>12</v></c></row></sheetData></worksheet>"},
        {"CRLF line ends", "<?xml version=\"1.0\"?>\r\n<worksheet xmlns=\"" + main + "\">\r\n<sheetData>" + cells +
                               "</sheetData></worksheet>"},
        {"CDATA", "<worksheet xmlns=\"" + main +
                      "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>"
                      "<![CDATA[a<b&c 中文]]></t></is></c><c r=\"B1\"><v>12</v></c></row></sheetData></worksheet>"},
        {"document type",
         "<!DOCTYPE worksheet><worksheet xmlns=\"" + main + "\"><sheetData>" + cells + "</sheetData></worksheet>"},
        {"byte order mark",
         "\xEF\xBB\xBF<worksheet xmlns=\"" + main + "\"><sheetData>" + cells + "</sheetData></worksheet>"},
        {"another encoding declared, ASCII bytes",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet xmlns=\"" + main +
             "\"><sheetData>"
             "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a&lt;b&amp;c &#20013;&#x6587;</t></is></c>"
             "<c r=\"B1\"><v>12</v></c></row></sheetData></worksheet>"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::map<std::string, std::string> parts = ForeignWorkbook("");
        parts["xl/worksheets/sheet1.xml"] = c.Xml;
        std::vector<TXlsxSheet> sheets;
        const TStatus read = ReadXlsx(Zip(parts), &sheets);
        ASSERT_TRUE(read) << read.Reason();
        ASSERT_FALSE(sheets.empty());
        // The parts still hold notes on A1, B1 and D1, and a note alone makes no cell, so the
        // count stays at two.
        ASSERT_EQ(sheets[0].Cells.size(), 2u);
        EXPECT_EQ(sheets[0].Cells[0].Text, "a<b&c 中文");
        EXPECT_FALSE(sheets[0].Cells[0].Number);
        EXPECT_EQ(sheets[0].Cells[1].Text, "12");
        EXPECT_EQ(sheets[0].Cells[1].Column, 1);
    }

    // In order: a value's cell left open, an attribute given twice, an entity XML does not define,
    // a UTF-8 lead byte without its second byte, an end before the sheet is closed, a repeat among
    // forty attributes, a reference without its semicolon in a namespace declaration, an unknown
    // encoding, no space after "<?xml", and standalone placed before encoding.
    const std::string broken[] = {
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></row></sheetData></worksheet>",
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" r=\"B1\"><v>1</v></c></row></sheetData></worksheet>",
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1 &nbsp;</v></c></row></sheetData></worksheet>",
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1 \xC3</v></c></row></sheetData></worksheet>",
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"" + manyAttributes("a0") +
            "><v>1</v></c></row></sheetData></worksheet>",
        "<worksheet><sheetData><row r=\"1\"><c xmlns:x=\"urn:a&amp\" r=\"A1\"><v>1</v></c></row></sheetData></worksheet>",
        "<?xml version=\"1.0\" encoding=\"UTF-8x\"?><worksheet><sheetData></sheetData></worksheet>",
        "<?xmlversion=\"1.0\"?><worksheet><sheetData></sheetData></worksheet>",
        "<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?><worksheet><sheetData></sheetData></worksheet>",
    };
    for (const std::string& xml : broken) {
        SCOPED_TRACE(xml);
        std::map<std::string, std::string> parts = ForeignWorkbook("");
        parts["xl/worksheets/sheet1.xml"] = xml;
        std::vector<TXlsxSheet> sheets;
        const TStatus read = ReadXlsx(Zip(parts), &sheets);
        ASSERT_FALSE(read);
        // The reason starts with the part and the line. Each of these sheets is a single line, so
        // the line is 1 wherever the fault lies.
        EXPECT_NE(read.Reason().find("xl/worksheets/sheet1.xml:1: "), std::string::npos) << read.Reason();
    }
}

TEST_F(WorkbookTest, DamagedWorkbooksAreRefusedWithAReason)
{
    struct TCase {
        const char* Name;
        std::string Bytes;
        const char* Reason;  // a part of the message
    };
    // The workbook part itself stays in the archive; only the relationship that leads to it is
    // gone, and the reader must not guess its path.
    std::map<std::string, std::string> noWorkbook = ForeignWorkbook("");
    noWorkbook.erase("_rels/.rels");
    std::map<std::string, std::string> broken = ForeignWorkbook("<row r=\"4\"><c r=\"A4\"><v>1</row>");
    // The shared strings are numbered 0 to 2, so index 9 lies outside the table.
    std::map<std::string, std::string> badString =
        ForeignWorkbook("<row r=\"4\"><c r=\"A4\" t=\"s\"><v>9</v></c></row>");
    // XFD is column 24 * 676 + 6 * 26 + 4 = 16384, the last one a sheet can have, and XFE is the
    // next.
    std::map<std::string, std::string> farCell = ForeignWorkbook("<row r=\"4\"><c r=\"XFE4\"><v>1</v></c></row>");
    // The limit is 1048576 rows. The cell has no reference of its own, so the row's number is what
    // has to be checked.
    std::map<std::string, std::string> farRow = ForeignWorkbook("<row r=\"1048577\"><c><v>1</v></c></row>");
    // The workbook and its relationships still name the sheet, so the reader finds a target
    // without a part and has to say which one.
    std::map<std::string, std::string> noSheet = ForeignWorkbook("");
    noSheet.erase("xl/worksheets/sheet1.xml");
    std::string cut = Zip(ForeignWorkbook(""));
    // A zip archive keeps its directory at the end, so the first half still begins like an archive
    // but has nothing to list its parts.
    cut.resize(cut.size() / 2);
    const TCase cases[] = {
        {"not a zip", "PK but not a zip archive", "no zip archive"},
        {"half a zip", cut, "no zip archive"},
        {"no workbook", Zip(noWorkbook), "no workbook part"},
        {"malformed XML", Zip(broken), "xl/worksheets/sheet1.xml:1: mismatched tag"},
        {"shared string beyond the table", Zip(badString), "a shared string that does not exist"},
        {"column beyond XFD", Zip(farCell), "cell reference XFE4 out of range"},
        {"row beyond the sheet", Zip(farRow), "a row number out of range"},
        {"missing sheet part", Zip(noSheet), "xl/worksheets/sheet1.xml is missing"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TTableSheet> sheets;
        const TStatus status = ReadWorkbook(c.Bytes, &sheets);
        ASSERT_FALSE(status);
        // Only a part of the message is compared, so a case fixes the cause and leaves the words
        // around it free.
        EXPECT_NE(status.Reason().find(c.Reason), std::string::npos) << status.Reason();
    }
}

#else

// The fixture class is not compiled in this build, so the test makes its own directory and can use
// the suite's name with a plain TEST.
TEST(WorkbookTest, BuildWithoutWorkbooksRefusesThem)
{
    testsupport::TTempDir dir;
    const std::filesystem::path path = dir / "EBOOT.BIN";
    ASSERT_TRUE(TExeImage().WriteTo(path));
    testsupport::TLoaded data = testsupport::Load(path, 0);
    ASSERT_TRUE(data);
    EXPECT_FALSE(WorkbookSupported());
    const TStatus exported = ExportWorkbook(*data, TEdition::Simplified, Names(), dir / "tables.xlsx");
    ASSERT_FALSE(exported);
    // The message has to name the build option, so that a user learns why workbooks are refused.
    // The refusal must also come before the output file is created.
    EXPECT_NE(exported.Reason().find("QUARNEL_XLSX"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "tables.xlsx"));
    std::vector<TTableSheet> sheets;
    EXPECT_FALSE(ReadWorkbook("PK", &sheets));
}

#endif

}  // namespace
