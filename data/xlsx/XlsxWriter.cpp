// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/xlsx/XlsxWriter.h"

#include "data/xlsx/Zip.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// Builds an .xlsx workbook in memory: each sheet collects its cells as ready XML text while it is
// being filled, and Bytes() wraps them into the parts of the package and hands these to
// ZipArchive. The Append helpers format numbers, escaped text and cell references for all the
// parts. Rows and columns are counted from 0 in the calls and turned into references such as "A1"
// on output. Cells go straight into the text, so a sheet is filled row by row from the top, with a
// row's height set before its first cell. Widths, panes, validations and notes are kept aside and
// placed when Bytes() runs.
constexpr std::string_view XmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view MainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view RelationshipsNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view DocumentRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The longest int64_t takes 20 characters with its sign, so the buffer always suffices and the
// error code of to_chars need not be looked at. to_chars ignores the locale and writes no
// terminating null, hence the append by range.
void AppendNumber(std::string& out, int64_t value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// The shortest form that reads back as the same value ("18.7109375", "45").
void AppendNumber(std::string& out, double value)
{
    // The shortest form of a double needs at most 24 characters, as in "-2.2250738585072014e-308",
    // so 32 are enough.
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// Text as element content: &, < and > as entities; control characters,
// which XML 1.0 cannot hold, as Excel's _xHHHH_ (tab and line feed stay).
void AppendText(std::string& out, std::string_view text)
{
    // Start of the run not yet copied. Ordinary characters only move i on; the run is appended in
    // one piece when an escape interrupts it, and once more after the loop for the tail.
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that the bytes of UTF-8 sequences (0x80 and above) do not compare as
        // negative, fall below 0x20 and get escaped as control characters.
        const auto c = static_cast<unsigned char>(text[i]);
        const char* entity = nullptr;
        // Holds exactly the seven characters of an escape and the null that the append of a C
        // string needs. It lives for one turn of the loop, which is long enough because the entity
        // is appended in the same turn.
        char control[8];
        if (c == '&')
            entity = "&amp;";
        else if (c == '<')
            entity = "&lt;";
        else if (c == '>')
            entity = "&gt;";
        else if (c < 0x20 && c != '\t' && c != '\n') {
            constexpr char Hex[] = "0123456789ABCDEF";
            // The high byte is always 00, as only values below 0x20 come here; the two hex digits
            // follow. A carriage return, 0x0D, becomes "_x000D_".
            std::memcpy(control, "_x00", 4);
            control[4] = Hex[c >> 4];
            control[5] = Hex[c & 15];
            control[6] = '_';
            control[7] = 0;
            entity = control;
        } else {
            continue;
        }
        out.append(text.substr(plain, i - plain));
        out.append(entity);
        plain = i + 1;
    }
    out.append(text.substr(plain));
}

// Text as an attribute value in double quotes.
void AppendAttribute(std::string& out, std::string_view text)
{
    // The double quote is escaped here in addition to what element content needs, because it would
    // end the attribute.
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
}

// Column letters are a base 26 number without a zero digit, hence the c - 1 in both the digit and
// the division. The digits come out last first and are then reversed. Column 27: c = 28 gives 'B',
// then c = 1 gives 'A', so "AB"; column 25 is still "Z" and 26 is "AA".
void AppendColumnLetters(std::string& out, int column)
{
    // The last column of a sheet, 16383, is "XFD", so three letters are enough within the sheet's
    // bounds.
    char letters[4];
    int count = 0;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters[count++] = static_cast<char>('A' + (c - 1) % 26);
    while (count > 0)
        out += letters[--count];
}

// Writes a relative reference from indices counted from 0: row 0, column 2 is "C1".
void AppendCell(std::string& out, int row, int column)
{
    AppendColumnLetters(out, column);
    AppendNumber(out, int64_t{row} + 1);
}

// Widths as the file holds them: the pixels Excel gives the width (seven per
// character of Calibri 11, five of padding), in 256ths of a character.
double StoredWidth(double width)
{
    // Below one character the padding shrinks with the width, at 12 pixels per character, so that
    // both formulas give 12 pixels at width 1. Width 18 gives 126 + 5 = 131 pixels. ColumnPixels()
    // uses the same rule, and the two must stay alike or the notes' anchors no longer fit the
    // columns.
    const double pixels =
        width < 1 ? static_cast<uint32_t>(width * 12 + 0.5) : static_cast<uint32_t>(width * 7 + 0.5) + 5;
    // Cut down, not rounded, to a 256th: 131 / 7 * 256 is 4790.86, so 4790 / 256 = 18.7109375.
    return static_cast<uint32_t>(pixels / 7 * 256) / 256.0;
}

}  // namespace

// ---- sheets ----

void TXlsxWriter::TSheet::SetColumnWidth(int column, double width) { widths_.emplace_back(column, width); }

// StartCell() copies the height into the row's opening tag, so a height set after the first cell
// of that row no longer reaches the sheet's XML.
void TXlsxWriter::TSheet::SetRowHeight(int row, double height) { heights_.emplace_back(row, height); }

// Both are counts from the top left; 0 and 0 means no frozen panes. A count is also the index of
// the first row or column that scrolls, which Part() makes use of.
void TXlsxWriter::TSheet::FreezePanes(int rows, int columns)
{
    frozenRows_ = rows;
    frozenColumns_ = columns;
}

// Opens the row if needed and leaves the cell's start tag open after its reference, so that the
// caller can add a style and type and must close it. A row is closed only when the next one
// starts; the last stays open until Part() closes it in its own copy. Going back to an earlier row
// would open a second element for it, so the cells of a row have to be written together.
void TXlsxWriter::TSheet::StartCell(int row, int column)
{
    // A negative row_ means that no row has been opened yet, so there is none to close.
    if (row != row_) {
        if (row_ >= 0)
            cells_ += "</row>";
        row_ = row;
        cells_ += "<row r=\"";
        AppendNumber(cells_, int64_t{row} + 1);
        cells_ += '"';
        for (const auto& [r, height] : heights_)
            if (r == row) {
                cells_ += " ht=\"";
                AppendNumber(cells_, height);
                cells_ += "\" customHeight=\"1\"";
            }
        cells_ += '>';
    }
    // The first and last row and column feed the dimension in Part(). The rows rely on ascending
    // order, the first one written being the top and the latest the bottom; columns may come in
    // any order across rows, hence min and max.
    if (firstRow_ < 0)
        firstRow_ = row;
    lastRow_ = row;
    firstColumn_ = firstColumn_ < 0 ? column : std::min(firstColumn_, column);
    lastColumn_ = std::max(lastColumn_, column);
    cells_ += "<c r=\"";
    AppendCell(cells_, row, column);
    cells_ += '"';
}

// The text is stored inline in the cell, so the workbook needs no shared strings part and a sheet
// can be built without knowing the others.
void TXlsxWriter::TSheet::WriteString(int row, int column, std::string_view text, TStyle style)
{
    // An empty plain cell would show nothing, so it is left out and does not widen the dimension.
    // With a style it is written without a value, since its fill or border is visible.
    if (text.empty() && style == TStyle::Plain)
        return;
    StartCell(row, column);
    if (style != TStyle::Plain) {
        cells_ += " s=\"";
        // The style's number is the index into cellXfs in the styles part that Bytes() writes. One
        // character holds it, so this works for up to ten styles. Plain is left out because a cell
        // without the attribute has style 0.
        cells_ += static_cast<char>('0' + static_cast<int>(style));
        cells_ += '"';
    }
    if (text.empty()) {
        cells_ += "/>";
        return;
    }
    // Without xml:space="preserve" a spreadsheet program may drop white space at the ends of the
    // text. The text is not empty here, so front() and back() are valid.
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    cells_ += space(text.front()) || space(text.back()) ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                                                        : " t=\"inlineStr\"><is><t>";
    AppendText(cells_, text);
    cells_ += "</t></is></c>";
}

void TXlsxWriter::TSheet::WriteNumber(int row, int column, int64_t value, TStyle style)
{
    // The cell gets no type attribute, as a number is the default type of a cell.
    StartCell(row, column);
    if (style != TStyle::Plain) {
        cells_ += " s=\"";
        cells_ += static_cast<char>('0' + static_cast<int>(style));
        cells_ += '"';
    }
    cells_ += "><v>";
    AppendNumber(cells_, value);
    cells_ += "</v></c>";
}

void TXlsxWriter::TSheet::AddNote(int row, int column, std::string_view text)
{
    // The text is copied, so the caller's buffer need not outlive the call. Comments() and
    // Drawing() both go through this list, in the order of the calls.
    notes_.push_back({row, column, std::string(text)});
}

// Covers one column from firstRow to lastRow, both included: rows 1 to 9 of column 2 give
// "C2:C10", a single row just "C2". The finished XML is gathered in validations_ and counted
// apart, because the enclosing element states the count before its content.
void TXlsxWriter::TSheet::AddValidation(int firstRow, int lastRow, int column, const TValidation& validation)
{
    ++validationCount_;
    validations_ += validation.Kind == TValidation::TKind::List ? "<dataValidation type=\"list\""
                                                                : "<dataValidation type=\"whole\"";
    validations_ += " allowBlank=\"1\" showInputMessage=\"1\" showErrorMessage=\"1\" sqref=\"";
    AppendCell(validations_, firstRow, column);
    if (lastRow != firstRow) {
        validations_ += ':';
        AppendCell(validations_, lastRow, column);
    }
    validations_ += "\"><formula1>";
    if (validation.Kind == TValidation::TKind::List) {
        // Source is written as a formula, with only the XML escapes added; quotes around a literal
        // list therefore have to be in it already.
        AppendText(validations_, validation.Source);
        validations_ += "</formula1>";
    } else {
        // No operator is given, and the format's default is "between", so both bounds are allowed
        // values.
        AppendNumber(validations_, validation.Minimum);
        validations_ += "</formula1><formula2>";
        AppendNumber(validations_, validation.Maximum);
        validations_ += "</formula2>";
    }
    validations_ += "</dataValidation>";
}

// The width in whole pixels, for placing the notes. The search runs backwards, so the last width
// set for a column counts; a column without one has Excel's default of 64 pixels.
int TXlsxWriter::TSheet::ColumnPixels(int column) const
{
    for (auto at = widths_.rbegin(); at != widths_.rend(); ++at)
        if (at->first == column) {
            const double width = at->second;
            return width < 1 ? static_cast<int>(width * 12 + 0.5) : static_cast<int>(width * 7 + 0.5) + 5;
        }
    return 64;
}

// Puts the sheet's part together in the order the schema prescribes: dimension, views, default
// format, columns, cells, validations, margins, drawing. Excel reports a file as damaged when
// these elements are out of order, so a new one has to go in at its proper place. The sheet is not
// changed, so more cells may be written afterwards and the part made again. A drawing of 0 means
// that the sheet has no notes.
std::string TXlsxWriter::TSheet::Part(bool selected, size_t drawing) const
{
    std::string xml(XmlDeclaration);
    // Room for the two large pieces and an estimate for the frame around them; the string still
    // grows if the columns need more.
    xml.reserve(cells_.size() + validations_.size() + 2048);
    xml += "<worksheet xmlns=\"";
    xml += MainNamespace;
    xml += "\" xmlns:r=\"";
    xml += DocumentRelationships;
    xml += "\"><dimension ref=\"";
    // No cell was written. The element still needs a reference, and an empty sheet states "A1".
    if (lastRow_ < 0) {
        xml += "A1";
    } else {
        AppendCell(xml, firstRow_, firstColumn_);
        if (firstRow_ != lastRow_ || firstColumn_ != lastColumn_) {
            xml += ':';
            AppendCell(xml, lastRow_, lastColumn_);
        }
    }
    xml += "\"/><sheetViews><sheetView";
    if (selected)
        xml += " tabSelected=\"1\"";
    xml += " workbookViewId=\"0\"";
    if (frozenRows_ > 0 || frozenColumns_ > 0) {
        xml += "><pane";
        if (frozenColumns_ > 0) {
            xml += " xSplit=\"";
            AppendNumber(xml, int64_t{frozenColumns_});
            xml += '"';
        }
        if (frozenRows_ > 0) {
            xml += " ySplit=\"";
            AppendNumber(xml, int64_t{frozenRows_});
            xml += '"';
        }
        xml += " topLeftCell=\"";
        // The first cell that scrolls. One frozen row gives ySplit 1 and "A2"; one row and two
        // columns give xSplit 2, ySplit 1 and "C2".
        AppendCell(xml, frozenRows_, frozenColumns_);
        // Frozen both ways the view has four panes, and the three besides the top left one get a
        // selection each. With one row and two columns frozen, the top right pane starts at C1 and
        // the bottom left one at A2.
        if (frozenRows_ > 0 && frozenColumns_ > 0) {
            xml += "\" activePane=\"bottomRight\" state=\"frozen\"/><selection pane=\"topRight\" activeCell=\"";
            AppendCell(xml, 0, frozenColumns_);
            xml += "\" sqref=\"";
            AppendCell(xml, 0, frozenColumns_);
            xml += "\"/><selection pane=\"bottomLeft\" activeCell=\"";
            AppendCell(xml, frozenRows_, 0);
            xml += "\" sqref=\"";
            AppendCell(xml, frozenRows_, 0);
            xml += "\"/><selection pane=\"bottomRight\"/>";
        } else {
            // Frozen in one direction there are two panes, and the active one is the one that
            // scrolls: below the frozen rows or right of the frozen columns.
            const char* pane = frozenRows_ > 0 ? "bottomLeft" : "topRight";
            xml += "\" activePane=\"";
            xml += pane;
            xml += "\" state=\"frozen\"/><selection pane=\"";
            xml += pane;
            xml += "\"/>";
        }
        xml += "</sheetView></sheetViews>";
    } else {
        xml += "/></sheetViews>";
    }
    // 15 points are 20 pixels, the height that Drawing() assumes for rows without one of their
    // own; the two must change together.
    xml += "<sheetFormatPr defaultRowHeight=\"15\"/>";
    if (!widths_.empty()) {
        xml += "<cols>";
        // One element for each call of SetColumnWidth(), in the order of the calls; min and max
        // are the same column, counted from 1.
        for (const auto& [column, width] : widths_) {
            xml += "<col min=\"";
            AppendNumber(xml, int64_t{column} + 1);
            xml += "\" max=\"";
            AppendNumber(xml, int64_t{column} + 1);
            xml += "\" width=\"";
            AppendNumber(xml, StoredWidth(width));
            xml += "\" customWidth=\"1\"/>";
        }
        xml += "</cols>";
    }
    if (cells_.empty()) {
        xml += "<sheetData/>";
    } else {
        xml += "<sheetData>";
        xml += cells_;
        // Closes the last row, which StartCell() left open. Any text in cells_ implies an open
        // row, so the test for an empty string above is enough.
        xml += "</row></sheetData>";
    }
    if (validationCount_ > 0) {
        xml += "<dataValidations count=\"";
        AppendNumber(xml, static_cast<int64_t>(validationCount_));
        xml += "\">";
        xml += validations_;
        xml += "</dataValidations>";
    }
    xml += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>";
    // rId1 is the drawing in the sheet's own relationships, which Bytes() writes for sheets with
    // notes only. The comments part needs no mention here; it is found through the type of its
    // relationship.
    if (drawing > 0)
        xml += "<legacyDrawing r:id=\"rId1\"/>";
    xml += "</worksheet>";
    return xml;
}

// The notes' texts. The format wants an author for each note, so there is a single one with an
// empty name, and authorId 0 refers to it. Where and how large the notes appear is set by
// Drawing().
std::string TXlsxWriter::TSheet::Comments() const
{
    std::string xml(XmlDeclaration);
    xml += "<comments xmlns=\"";
    xml += MainNamespace;
    xml += "\"><authors><author></author></authors><commentList>";
    for (const TNote& note : notes_) {
        xml += "<comment ref=\"";
        AppendCell(xml, note.Row, note.Column);
        xml +=
            "\" authorId=\"0\"><text><r><rPr><sz val=\"8\"/><color indexed=\"81\"/><rFont val=\"Tahoma\"/>"
            "<family val=\"2\"/></rPr><t>";
        AppendText(xml, note.Text);
        xml += "</t></r></text></comment>";
    }
    xml += "</commentList></comments>";
    return xml;
}

// The notes' shapes, which Excel draws them from: hidden boxes of 128 by 74
// pixels, their top left corner 15 pixels into the column right of the
// cell, 2 pixels below the top of the first row or 10 below the top of the
// row above any other. The anchor names the cells the corners fall in and
// the pixels into them; the style, the same in points from the sheet's top
// left.
std::string TXlsxWriter::TSheet::Drawing(size_t drawing) const
{
    // Row heights are set in points, of which a pixel is 0.75: 30 points are 40 pixels. As with
    // the columns, the last height set for a row counts.
    auto rowPixels = [this](int row) {
        for (auto at = heights_.rbegin(); at != heights_.rend(); ++at)
            if (at->first == row)
                return static_cast<int>(at->second / 0.75);
        return 20;
    };
    std::string xml =
        "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
        "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><o:shapelayout v:ext=\"edit\">"
        "<o:idmap v:ext=\"edit\" data=\"";
    // The same drawing number goes into the shape ids below, each drawing having its own block of
    // 1024 ids.
    AppendNumber(xml, static_cast<int64_t>(drawing));
    xml +=
        "\"/></o:shapelayout><v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
        "path=\"m,l,21600r21600,l21600,xe\"><v:stroke joinstyle=\"miter\"/><v:path gradientshapeok=\"t\" "
        "o:connecttype=\"rect\"/></v:shapetype>";
    for (size_t i = 0; i < notes_.size(); ++i) {
        const TNote& note = notes_[i];
        // For a note at A1 with default sizes the box starts in column 1, row 0, at the offsets 15
        // and 2. That is 64 + 15 = 79 pixels from the left and 2 from the top, written as 59.25
        // and 1.5 points.
        int colStart = note.Column + 1, rowStart = note.Row == 0 ? 0 : note.Row - 1;
        int x1 = 15, y1 = note.Row == 0 ? 2 : 10;
        int64_t xAbs = x1, yAbs = y1;
        for (int c = 0; c < colStart; ++c)
            xAbs += ColumnPixels(c);
        for (int r = 0; r < rowStart; ++r)
            yAbs += rowPixels(r);
        // The size is counted from the edges of the starting cell, so the offset into it is added
        // first. The loops then take off whole columns and rows until the rest lies inside one. In
        // the example, 143 - 64 - 64 leaves 15 in column 3, and 76 - 3 * 20 leaves 16 in row 3.
        int width = 128 + x1, height = 74 + y1;
        int colEnd = colStart, rowEnd = rowStart;
        while (width >= ColumnPixels(colEnd))
            width -= ColumnPixels(colEnd++);
        while (height >= rowPixels(rowEnd))
            height -= rowPixels(rowEnd++);
        xml += "<v:shape id=\"_x0000_s";
        // The first note of drawing 1 gets 1025, that of drawing 2 gets 2049, so sheets do not
        // share ids.
        AppendNumber(xml, static_cast<int64_t>(drawing * 1024 + 1 + i));
        xml += "\" type=\"#_x0000_t202\" style=\"position:absolute;margin-left:";
        AppendNumber(xml, static_cast<double>(xAbs) * 0.75);
        xml += "pt;margin-top:";
        AppendNumber(xml, static_cast<double>(yAbs) * 0.75);
        // The fixed box of 128 by 74 pixels in points; it has to agree with the sizes used for the
        // anchor.
        xml += "pt;width:96pt;height:55.5pt;z-index:";
        AppendNumber(xml, static_cast<int64_t>(i + 1));
        xml +=
            ";visibility:hidden\" fillcolor=\"#ffffe1\" o:insetmode=\"auto\"><v:fill color2=\"#ffffe1\"/>"
            "<v:shadow on=\"t\" color=\"black\" obscured=\"t\"/><v:path o:connecttype=\"none\"/>"
            "<v:textbox style=\"mso-direction-alt:auto\"><div style=\"text-align:left\"></div></v:textbox>"
            "<x:ClientData ObjectType=\"Note\"><x:MoveWithCells/><x:SizeWithCells/><x:Anchor>";
        // Column and offset, then row and offset, first for the top left corner and then for the
        // bottom right one. The example gives "1, 15, 0, 2, 3, 15, 3, 16".
        const int anchor[] = {colStart, x1, rowStart, y1, colEnd, width, rowEnd, height};
        for (size_t a = 0; a < std::size(anchor); ++a) {
            if (a > 0)
                xml += ", ";
            AppendNumber(xml, int64_t{anchor[a]});
        }
        xml += "</x:Anchor><x:AutoFill>False</x:AutoFill><x:Row>";
        // Row and column tie the shape to its cell. They are counted from 0 here, unlike the
        // reference in Comments().
        AppendNumber(xml, int64_t{note.Row});
        xml += "</x:Row><x:Column>";
        AppendNumber(xml, int64_t{note.Column});
        xml += "</x:Column></x:ClientData></v:shape>";
    }
    xml += "</xml>";
    return xml;
}

// ---- the workbook ----

TXlsxWriter::TSheet& TXlsxWriter::AddSheet(std::string name)
{
    // Sheets are held by pointer, so the returned reference stays valid when later sheets make the
    // vector grow. The writer owns the sheet, and the reference must not be used after the writer
    // is gone.
    sheets_.push_back(std::make_unique<TSheet>());
    sheets_.back()->name_ = std::move(name);
    return *sheets_.back();
}

// Makes each part as a string with its path, then zips them. One pass over the sheets fills the
// content types, the workbook and its relationships together, so that numbers, ids and paths
// agree. Nothing in the writer changes, so it can be called again after more has been written.
std::string TXlsxWriter::Bytes() const
{
    std::vector<std::pair<std::string, std::string>> parts;
    std::string types =
        std::string(XmlDeclaration) +
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    std::string book =
        std::string(XmlDeclaration) + "<workbook xmlns=\"" + std::string(MainNamespace) + "\" xmlns:r=\"" +
        std::string(DocumentRelationships) +
        "\"><fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4505\"/>"
        "<workbookPr defaultThemeVersion=\"124226\"/><bookViews><workbookView xWindow=\"240\" yWindow=\"15\" windowWidth=\"16095\" "
        "windowHeight=\"9660\"/></bookViews><sheets>";
    std::string bookRelationships =
        std::string(XmlDeclaration) + "<Relationships xmlns=\"" + std::string(RelationshipsNamespace) + "\">";
    size_t drawings = 0;
    for (size_t i = 0; i < sheets_.size(); ++i) {
        const TSheet& sheet = *sheets_[i];
        const std::string n = std::to_string(i + 1);
        // Drawings are numbered apart from sheets, counting only those with notes: if only the
        // third sheet has any, it is sheet3.xml with comments1.xml and vmlDrawing1.vml.
        const size_t drawing = sheet.notes_.empty() ? 0 : ++drawings;
        // The first sheet is the selected tab.
        parts.emplace_back("xl/worksheets/sheet" + n + ".xml", sheet.Part(i == 0, drawing));
        types += "<Override PartName=\"/xl/worksheets/sheet" + n +
                 ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        book += "<sheet name=\"";
        AppendAttribute(book, sheet.name_);
        // The sheet's position from 1 serves as its sheetId, its part's number and its
        // relationship id. The id here and the one in the workbook's relationships must match, or
        // the sheet cannot be found.
        book += "\" sheetId=\"" + n + "\"";
        if (sheet.hidden_)
            book += " state=\"hidden\"";
        book += " r:id=\"rId" + n + "\"/>";
        bookRelationships += "<Relationship Id=\"rId" + n + "\" Type=\"" + std::string(DocumentRelationships) +
                             "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        if (drawing == 0)
            continue;
        const std::string d = std::to_string(drawing);
        parts.emplace_back("xl/comments" + d + ".xml", sheet.Comments());
        parts.emplace_back("xl/drawings/vmlDrawing" + d + ".vml", sheet.Drawing(drawing));
        // A sheet's relationships have to lie in _rels beside it under its own file name. rId1
        // must be the VML drawing, as Part() refers to it by that id; targets are relative to the
        // sheet's folder.
        parts.emplace_back("xl/worksheets/_rels/sheet" + n + ".xml.rels",
                           std::string(XmlDeclaration) + "<Relationships xmlns=\"" +
                               std::string(RelationshipsNamespace) + "\"><Relationship Id=\"rId1\" Type=\"" +
                               std::string(DocumentRelationships) + "/vmlDrawing\" Target=\"../drawings/vmlDrawing" +
                               d + ".vml\"/><Relationship Id=\"rId2\" Type=\"" + std::string(DocumentRelationships) +
                               "/comments\" Target=\"../comments" + d + ".xml\"/></Relationships>");
        // Only the comments need an entry of their own; the drawing is covered by the default for
        // the vml extension.
        types += "<Override PartName=\"/xl/comments" + d +
                 ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml\"/>";
    }
    // fullCalcOnLoad asks the spreadsheet program to calculate the workbook when it opens it.
    book += "</sheets><calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";
    // The styles take the first id after those of the sheets, so it cannot clash with one: with
    // three sheets it is rId4.
    bookRelationships += "<Relationship Id=\"rId" + std::to_string(sheets_.size() + 1) + "\" Type=\"" +
                         std::string(DocumentRelationships) + "/styles\" Target=\"styles.xml\"/></Relationships>";
    types += "</Types>";
    parts.emplace_back("xl/workbook.xml", std::move(book));
    parts.emplace_back("xl/_rels/workbook.xml.rels", std::move(bookRelationships));
    // The three styles of TStyle, in its order.
    parts.emplace_back(
        "xl/styles.xml",
        std::string(XmlDeclaration) + "<styleSheet xmlns=\"" + std::string(MainNamespace) +
            "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"@\"/></numFmts><fonts count=\"2\">"
            "<font><sz val=\"11\"/><color rgb=\"FF000000\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
            "<font><b/><sz val=\"11\"/><color rgb=\"FF000000\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
            "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
            "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFE8EEF4\"/><bgColor indexed=\"64\"/></patternFill></fill></fills>"
            "<borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border>"
            "<border><left/><right/><top/><bottom style=\"thin\"><color auto=\"1\"/></bottom><diagonal/></border></borders>"
            "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
            "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
            "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\" borderId=\"1\" xfId=\"0\" applyFont=\"1\" applyFill=\"1\" "
            "applyBorder=\"1\" applyAlignment=\"1\"><alignment vertical=\"top\" wrapText=\"1\"/></xf>"
            "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
            "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
            "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
            "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>");
    // The package's entry point: a reader starts at this relationship to find the workbook part.
    parts.emplace_back("_rels/.rels", std::string(XmlDeclaration) + "<Relationships xmlns=\"" +
                                          std::string(RelationshipsNamespace) + "\"><Relationship Id=\"rId1\" Type=\"" +
                                          std::string(DocumentRelationships) +
                                          "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    // [Content_Types].xml first, as Excel writes it.
    parts.insert(parts.begin(), {"[Content_Types].xml", std::move(types)});
    return ZipArchive(parts);
}
