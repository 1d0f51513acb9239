// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/xlsx/XlsxReader.h"

#include "data/xlsx/Zip.h"

#include <expat.h>

#include <map>
#include <optional>

namespace {

// Any part larger than this is no workbook of ours (a whole export's largest
// sheet is about 2 MiB).
constexpr size_t PartLimit = size_t{64} << 20;
constexpr size_t CellLimit = 4'000'000;

// Element and attribute names arrive as "namespace<sep>local"; only the local
// name is compared, so prefixed (x:row) and strict-namespace files read alike.
constexpr char NamespaceSeparator = '\x01';

std::string_view LocalName(const XML_Char* name)
{
    const std::string_view full(name);
    const size_t sep = full.rfind(NamespaceSeparator);
    return sep == std::string_view::npos ? full : full.substr(sep + 1);
}

std::optional<std::string_view> Attribute(const XML_Char** attributes, std::string_view local)
{
    for (size_t i = 0; attributes[i]; i += 2)
        if (LocalName(attributes[i]) == local)
            return std::string_view(attributes[i + 1]);
    return std::nullopt;
}

// A handler of one part's elements; Fail stops the parse.
class TXmlHandler {
public:
    virtual ~TXmlHandler() = default;
    virtual void Start(std::string_view name, const XML_Char** attributes) = 0;
    virtual void End(std::string_view name) = 0;
    virtual void Text(std::string_view) {}

    void Fail(std::string reason)
    {
        if (failure_.empty())
            failure_ = std::move(reason);
        XML_StopParser(parser_, XML_FALSE);
    }

private:
    friend TStatus ParseXml(const std::string& part, const std::string& text, TXmlHandler& handler);
    XML_Parser parser_ = nullptr;
    std::string failure_;
};

TStatus ParseXml(const std::string& part, const std::string& text, TXmlHandler& handler)
{
    XML_Parser parser = XML_ParserCreateNS(nullptr, NamespaceSeparator);
    if (!parser)
        return TStatus::Failure("out of memory reading " + part);
    handler.parser_ = parser;
    XML_SetUserData(parser, &handler);
    XML_SetElementHandler(
        parser,
        [](void* user, const XML_Char* name, const XML_Char** attributes) {
            static_cast<TXmlHandler*>(user)->Start(LocalName(name), attributes);
        },
        [](void* user, const XML_Char* name) { static_cast<TXmlHandler*>(user)->End(LocalName(name)); });
    XML_SetCharacterDataHandler(parser, [](void* user, const XML_Char* text, int length) {
        static_cast<TXmlHandler*>(user)->Text(std::string_view(text, static_cast<size_t>(length)));
    });
    // Parts are limited to PartLimit, well within an int.
    const XML_Status status = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
    TStatus result = TStatus::Success();
    if (!handler.failure_.empty())
        result = TStatus::Failure(part + ": " + handler.failure_);
    else if (status != XML_STATUS_OK)
        result = TStatus::Failure(part + ":" + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " +
                                  XML_ErrorString(XML_GetErrorCode(parser)));
    handler.parser_ = nullptr;
    XML_ParserFree(parser);
    return result;
}

// ---- package relationships ----

struct TRelationship {
    std::string Type;
    std::string Target;  // a part name, resolved
};

// The folder of a part ("xl/" for "xl/workbook.xml").
std::string FolderOf(const std::string& part)
{
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship's target as a part name: absolute ("/xl/x.xml") or relative
// to the source part's folder, with ".." resolved.
std::string ResolveTarget(const std::string& folder, std::string_view target)
{
    std::string path = target.starts_with('/') ? std::string(target.substr(1)) : folder + std::string(target);
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = std::min(path.find('/', start), path.size());
        const std::string piece = path.substr(start, slash - start);
        if (piece == "..") {
            if (!pieces.empty())
                pieces.pop_back();
        } else if (!piece.empty() && piece != ".") {
            pieces.push_back(piece);
        }
        start = slash + 1;
    }
    std::string resolved;
    for (const std::string& piece : pieces)
        resolved += (resolved.empty() ? "" : "/") + piece;
    return resolved;
}

// "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
std::string RelationshipsOf(const std::string& part)
{
    const std::string folder = FolderOf(part);
    return folder + "_rels/" + part.substr(folder.size()) + ".rels";
}

class TRelationshipsHandler : public TXmlHandler {
public:
    explicit TRelationshipsHandler(std::string folder) : folder_(std::move(folder)) {}

    void Start(std::string_view name, const XML_Char** attributes) override
    {
        if (name != "Relationship")
            return;
        const auto id = Attribute(attributes, "Id");
        const auto type = Attribute(attributes, "Type");
        const auto target = Attribute(attributes, "Target");
        const auto mode = Attribute(attributes, "TargetMode");
        if (id && type && target && (!mode || *mode != "External"))
            Relationships[std::string(*id)] = {std::string(*type), ResolveTarget(folder_, *target)};
    }
    void End(std::string_view) override {}

    std::map<std::string, TRelationship> Relationships;

private:
    std::string folder_;
};

// The relationships of a part; none when it has no relationships part.
TStatus ReadRelationships(const TZipReader& zip, const std::string& part, std::map<std::string, TRelationship>* out)
{
    out->clear();
    const std::string name = RelationshipsOf(part);
    if (!zip.Has(name))
        return TStatus::Success();
    std::string text;
    if (TStatus s = zip.Read(name, PartLimit, &text); !s)
        return s;
    TRelationshipsHandler handler(FolderOf(part));
    if (TStatus s = ParseXml(name, text, handler); !s)
        return s;
    *out = std::move(handler.Relationships);
    return TStatus::Success();
}

bool TypeIs(const TRelationship& r, std::string_view kind) { return r.Type.ends_with("/" + std::string(kind)); }

// ---- workbook, shared strings ----

struct TSheetEntry {
    std::string Name;
    std::string RelationshipId;
    bool Hidden = false;
};

class TWorkbookHandler : public TXmlHandler {
public:
    void Start(std::string_view name, const XML_Char** attributes) override
    {
        if (name != "sheet")
            return;
        const auto sheetName = Attribute(attributes, "name");
        const auto id = Attribute(attributes, "id");
        const auto state = Attribute(attributes, "state");
        if (!sheetName || !id) {
            Fail("a sheet without a name or a relationship");
            return;
        }
        Sheets.push_back({std::string(*sheetName), std::string(*id), state && *state != "visible"});
    }
    void End(std::string_view) override {}

    std::vector<TSheetEntry> Sheets;
};

// The text of rich-text runs: every <t> of an item, except those of phonetic
// runs (<rPh>).
class TRunText {
public:
    void Start(std::string_view name)
    {
        if (name == "t" && phonetic_ == 0)
            inText_ = true;
        else if (name == "rPh")
            ++phonetic_;
    }
    void End(std::string_view name)
    {
        if (name == "t")
            inText_ = false;
        else if (name == "rPh" && phonetic_ > 0)
            --phonetic_;
    }
    void Text(std::string_view text, std::string& out) const
    {
        if (inText_)
            out += text;
    }

private:
    bool inText_ = false;
    int phonetic_ = 0;
};

class TSharedStringsHandler : public TXmlHandler {
public:
    void Start(std::string_view name, const XML_Char**) override
    {
        if (name == "si") {
            inItem_ = true;
            Strings.emplace_back();
            return;
        }
        if (inItem_)
            run_.Start(name);
    }
    void End(std::string_view name) override
    {
        if (name == "si")
            inItem_ = false;
        else if (inItem_)
            run_.End(name);
    }
    void Text(std::string_view text) override
    {
        if (inItem_)
            run_.Text(text, Strings.back());
    }

    std::vector<std::string> Strings;

private:
    bool inItem_ = false;
    TRunText run_;
};

// "C12" as row 12, column 2.
bool ParseReference(std::string_view ref, int* row, int* column)
{
    size_t i = 0;
    long long c = 0;
    for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i) {
        c = c * 26 + (ref[i] - 'A' + 1);
        if (c > XlsxMaxColumns)
            return false;
    }
    if (i == 0 || i == ref.size())
        return false;
    long long r = 0;
    for (; i < ref.size(); ++i) {
        if (ref[i] < '0' || ref[i] > '9')
            return false;
        r = r * 10 + (ref[i] - '0');
        if (r > XlsxMaxRows)
            return false;
    }
    if (r < 1)
        return false;
    *row = static_cast<int>(r);
    *column = static_cast<int>(c - 1);
    return true;
}

std::optional<int> ParseIndex(std::string_view text, int max)
{
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9')
            return std::nullopt;
        value = value * 10 + (ch - '0');
    }
    if (value > max)
        return std::nullopt;
    return value;
}

// ---- worksheet ----

class TWorksheetHandler : public TXmlHandler {
public:
    TWorksheetHandler(const std::vector<std::string>& strings, std::vector<TXlsxCell>& cells, size_t& cellCount)
        : strings_(strings), cells_(cells), cellCount_(cellCount)
    {
    }

    void Start(std::string_view name, const XML_Char** attributes) override
    {
        if (name == "sheetData") {
            inData_ = true;
        } else if (!inData_) {
            return;
        } else if (name == "row") {
            const auto r = Attribute(attributes, "r");
            const std::optional<int> number = r ? ParseIndex(*r, XlsxMaxRows) : std::optional<int>(row_ + 1);
            if (!number || *number < 1 || *number > XlsxMaxRows) {
                Fail("a row number out of range");
                return;
            }
            row_ = *number;
            column_ = -1;
        } else if (name == "c") {
            int row = row_;
            int column = column_ + 1;
            if (const auto ref = Attribute(attributes, "r"); ref && !ParseReference(*ref, &row, &column)) {
                Fail("cell reference " + std::string(*ref) + " out of range");
                return;
            }
            if (row < 1 || column >= XlsxMaxColumns) {
                Fail("a cell out of range");
                return;
            }
            column_ = column;
            const auto type = Attribute(attributes, "t");
            type_ = type ? std::string(*type) : std::string("n");
            cell_ = {row, column, {}, false, false};
            formula_ = false;
            valueGiven_ = false;
            value_.clear();
            inCell_ = true;
        } else if (inCell_ && name == "v") {
            inValue_ = true;
            valueGiven_ = true;
        } else if (inCell_ && name == "f") {
            formula_ = true;
        } else if (inCell_ && name == "is") {
            inInline_ = true;
        } else if (inInline_) {
            run_.Start(name);
        }
    }

    void End(std::string_view name) override
    {
        if (name == "sheetData") {
            inData_ = false;
        } else if (name == "v") {
            inValue_ = false;
        } else if (name == "is") {
            inInline_ = false;
        } else if (inInline_) {
            run_.End(name);
        } else if (name == "c" && inCell_) {
            inCell_ = false;
            FinishCell();
        }
    }

    void Text(std::string_view text) override
    {
        if (inValue_)
            value_ += text;
        else if (inInline_)
            run_.Text(text, value_);
    }

private:
    void FinishCell()
    {
        if (type_ == "s") {
            const std::optional<int> index = ParseIndex(value_, INT32_MAX);
            if (!index || static_cast<size_t>(*index) >= strings_.size()) {
                Fail("a shared string that does not exist");
                return;
            }
            cell_.Text = strings_[static_cast<size_t>(*index)];
        } else {
            cell_.Text = std::move(value_);
            // Numbers and truth values; text, formula strings, errors and
            // dates stay text.
            cell_.Number = type_ == "n" || type_ == "b";
        }
        value_.clear();
        // No <v> at all is no result; an empty one is the empty text a
        // formula of text gave, and no result for any other type (a script
        // writes the formula with an empty value for a spreadsheet program to
        // calculate).
        cell_.FormulaWithoutValue = formula_ && (!valueGiven_ || (cell_.Text.empty() && type_ != "str"));
        if (cell_.Text.empty() && !cell_.FormulaWithoutValue)
            return;
        if (++cellCount_ > CellLimit) {
            Fail("more than " + std::to_string(CellLimit) + " cells");
            return;
        }
        cells_.push_back(std::move(cell_));
    }

    const std::vector<std::string>& strings_;
    std::vector<TXlsxCell>& cells_;
    size_t& cellCount_;
    bool inData_ = false;
    bool inCell_ = false;
    bool inValue_ = false;
    bool inInline_ = false;
    bool formula_ = false;
    bool valueGiven_ = false;
    int row_ = 0;
    int column_ = -1;
    std::string type_;
    std::string value_;
    TXlsxCell cell_;
    TRunText run_;
};

// ---- notes ----

class TCommentsHandler : public TXmlHandler {
public:
    void Start(std::string_view name, const XML_Char** attributes) override
    {
        if (name == "comment") {
            const auto ref = Attribute(attributes, "ref");
            TXlsxNote note;
            if (!ref || !ParseReference(*ref, &note.Row, &note.Column)) {
                Fail("a note without a cell");
                return;
            }
            Notes.push_back(std::move(note));
            inComment_ = true;
        } else if (inComment_) {
            run_.Start(name);
        }
    }
    void End(std::string_view name) override
    {
        if (name == "comment")
            inComment_ = false;
        else if (inComment_)
            run_.End(name);
    }
    void Text(std::string_view text) override
    {
        if (inComment_)
            run_.Text(text, Notes.back().Text);
    }

    std::vector<TXlsxNote> Notes;

private:
    bool inComment_ = false;
    TRunText run_;
};

TStatus ReadPart(const TZipReader& zip, const std::string& part, TXmlHandler& handler)
{
    std::string text;
    if (TStatus s = zip.Read(part, PartLimit, &text); !s)
        return s;
    return ParseXml(part, text, handler);
}

}  // namespace

TStatus ReadXlsx(std::string_view bytes, std::vector<TXlsxSheet>* sheets)
{
    sheets->clear();
    const TZipReader zip(bytes);
    if (!zip.IsOpen())
        return TStatus::Failure("not an .xlsx workbook (no zip archive)");

    std::map<std::string, TRelationship> relationships;
    if (TStatus s = ReadRelationships(zip, "", &relationships); !s)
        return s;
    std::string workbook;
    for (const auto& [id, r] : relationships)
        if (TypeIs(r, "officeDocument"))
            workbook = r.Target;
    if (workbook.empty())
        return TStatus::Failure("not an .xlsx workbook (no workbook part)");

    TWorkbookHandler book;
    if (TStatus s = ReadPart(zip, workbook, book); !s)
        return s;
    if (TStatus s = ReadRelationships(zip, workbook, &relationships); !s)
        return s;
    TSharedStringsHandler strings;
    for (const auto& [id, r] : relationships)
        if (TypeIs(r, "sharedStrings"))
            if (TStatus s = ReadPart(zip, r.Target, strings); !s)
                return s;

    size_t cellCount = 0;
    for (const TSheetEntry& entry : book.Sheets) {
        const auto r = relationships.find(entry.RelationshipId);
        if (r == relationships.end())
            return TStatus::Failure("sheet " + entry.Name + " has no part");
        if (!TypeIs(r->second, "worksheet"))
            continue;
        TXlsxSheet& sheet = sheets->emplace_back();
        sheet.Name = entry.Name;
        sheet.Hidden = entry.Hidden;
        TWorksheetHandler cells(strings.Strings, sheet.Cells, cellCount);
        if (TStatus s = ReadPart(zip, r->second.Target, cells); !s)
            return s;
        std::map<std::string, TRelationship> sheetRelationships;
        if (TStatus s = ReadRelationships(zip, r->second.Target, &sheetRelationships); !s)
            return s;
        for (const auto& [id, related] : sheetRelationships)
            if (TypeIs(related, "comments")) {
                TCommentsHandler notes;
                if (TStatus s = ReadPart(zip, related.Target, notes); !s)
                    return s;
                sheet.Notes = std::move(notes.Notes);
            }
    }
    return TStatus::Success();
}
