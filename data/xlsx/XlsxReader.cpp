// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/xlsx/XlsxReader.h"

#include "data/xlsx/Zip.h"

#include <expat.h>

#include <array>
#include <cstring>
#include <map>
#include <optional>

namespace {

// Any part larger than this is no workbook of ours (a whole export's largest
// sheet is about 2 MiB).
constexpr size_t PartLimit = size_t{64} << 20;
constexpr size_t CellLimit = 4'000'000;

// Only the local name of an element or attribute is compared (the parser
// does no namespace processing, which costs more than the rest of the
// reading), so prefixed (x:row) and strict-namespace files read alike.
std::string_view LocalName(std::string_view full)
{
    for (size_t i = full.size(); i > 0; --i)
        if (full[i - 1] == ':')
            return full.substr(i);
    return full;
}

// Names are short: compared here rather than through a call to memcmp.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// An element's attributes as a handler sees them: by local name, with the
// namespace declarations ("xmlns", "xmlns:r") left out, so that a
// declaration is never taken for the attribute of the same local name.
class TAttributes {
public:
    void Clear() { items_.clear(); }
    void Add(std::string_view name, std::string_view value)
    {
        if (!name.starts_with("xmlns"))
            items_.push_back({LocalName(name), value});
    }
    // Points a value at its final place (the decoded text of the element's
    // values, once all are decoded).
    void SetValue(size_t index, std::string_view value) { items_[index].Value = value; }
    size_t Size() const { return items_.size(); }

    std::optional<std::string_view> Find(std::string_view local) const
    {
        for (const TItem& item : items_)
            if (SameName(item.Local, local))
                return item.Value;
        return std::nullopt;
    }

private:
    struct TItem {
        std::string_view Local;
        std::string_view Value;
    };
    std::vector<TItem> items_;
};

// A handler of one part's elements; Fail stops the parse.
class TXmlHandler {
public:
    virtual ~TXmlHandler() = default;
    virtual void Start(std::string_view name, const TAttributes& attributes) = 0;
    virtual void End(std::string_view name) = 0;
    virtual void Text(std::string_view) {}

    void Fail(std::string reason)
    {
        if (failure_.empty())
            failure_ = std::move(reason);
        stop_ = true;
        if (parser_)
            XML_StopParser(parser_, XML_FALSE);
    }
    // Everything needed is read: the rest of the part is not parsed.
    void Finish()
    {
        finished_ = true;
        stop_ = true;
        if (parser_)
            XML_StopParser(parser_, XML_FALSE);
    }

private:
    friend TStatus ParseXml(const std::string& part, const std::string& text, TXmlHandler& handler);
    friend std::optional<TStatus> ParsePlainXml(const std::string& part, const std::string& text, TXmlHandler& handler);
    XML_Parser parser_ = nullptr;
    std::string failure_;
    bool finished_ = false;
    bool stop_ = false;  // failed or finished: checked after every call
    TAttributes attributes_;
};

TStatus ParseXml(const std::string& part, const std::string& text, TXmlHandler& handler)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser)
        return TStatus::Failure("out of memory reading " + part);
    handler.parser_ = parser;
    XML_SetUserData(parser, &handler);
    XML_SetElementHandler(
        parser,
        [](void* user, const XML_Char* name, const XML_Char** attributes) {
            auto* h = static_cast<TXmlHandler*>(user);
            h->attributes_.Clear();
            for (size_t i = 0; attributes[i]; i += 2)
                h->attributes_.Add(attributes[i], attributes[i + 1]);
            h->Start(LocalName(name), h->attributes_);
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
    else if (status != XML_STATUS_OK && !handler.finished_)
        result = TStatus::Failure(part + ":" + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " +
                                  XML_ErrorString(XML_GetErrorCode(parser)));
    handler.parser_ = nullptr;
    XML_ParserFree(parser);
    return result;
}
// The large parts of a workbook (its worksheets, shared strings and notes)
// are, as Excel, LibreOffice Calc and this program write them, XML of a
// plain form:
// UTF-8 without a byte order mark, elements whose attributes are quoted,
// text with the five entities and character references, perhaps comments.
// That form is read here directly, some times faster than through expat. A
// part with anything else (a document type, CDATA, processing
// instructions, line ends or attribute whitespace that XML would
// normalise, names outside ASCII, another encoding, an element with more
// attributes than spreadsheet programs write, whose duplicates a quadratic
// check would be slow to find), or that is not well-formed, is left to
// expat, which reads it again from the start and names what is wrong.

// Whether the bytes are UTF-8 of characters XML allows, without carriage
// returns (which the parser would normalise).
bool PlainCharacters(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // Eight bytes at a time while they are printable ASCII (most of the
        // XML): none has its top bit set, none is below 0x20.
        if (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            constexpr uint64_t High = 0x8080808080808080u, Spaces = 0x2020202020202020u;
            if (((word | ((word - Spaces) & ~word)) & High) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n')
                return false;
            ++p;
            continue;
        }
        int length = 0;
        uint32_t code = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        if (end - p < length)
            return false;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        constexpr uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < Least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
            code == 0xFFFF)
            return false;
        p += length;
    }
    return true;
}

// What each byte is to the quick reading, looked up rather than compared.
enum : uint8_t {
    NameStartByte = 1,
    NameByte = 2,
    SpaceByte = 4,
    TextStop = 8,    // ends or interrupts plain text: < & ] and the end
    ValueStop = 16,  // the same in an attribute value: < & " ' tab, line end and the end
};

constexpr std::array<uint8_t, 256> ByteClasses = [] {
    std::array<uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
        uint8_t bits = 0;
        if (start)
            bits |= NameStartByte | NameByte;
        if ((c >= '0' && c <= '9') || c == '-' || c == '.')
            bits |= NameByte;
        if (c == ' ' || c == '\t' || c == '\n')
            bits |= SpaceByte;
        if (c == '<' || c == '&' || c == ']' || c == 0)
            bits |= TextStop;
        if (c == '<' || c == '&' || c == '"' || c == '\'' || c == '\t' || c == '\n' || c == 0)
            bits |= ValueStop;
        classes[static_cast<size_t>(c)] = bits;
    }
    return classes;
}();

bool Is(char c, uint8_t kind) { return (ByteClasses[static_cast<unsigned char>(c)] & kind) != 0; }
bool NameStart(char c) { return Is(c, NameStartByte); }
bool NameChar(char c) { return Is(c, NameByte); }
bool Space(char c) { return Is(c, SpaceByte); }

// Where the XML declaration at the start of the text ends, when it is one of
// the plain form: version 1.x, then perhaps the encoding UTF-8 and a
// standalone yes or no, in that order. Anything else (npos) is for the
// parser to judge.
size_t PlainDeclarationEnd(std::string_view text)
{
    size_t p = 5;  // after "<?xml"
    auto space = [&] {
        const size_t before = p;
        while (p < text.size() && Space(text[p]))
            ++p;
        return p > before;
    };
    // One pseudo-attribute: 1 when present and accepted, 0 when absent, -1
    // when present and wrong.
    auto item = [&](std::string_view name, auto accept) {
        const size_t before = p;
        if (!space() || text.substr(p, name.size()) != name) {
            p = before;
            return 0;
        }
        p += name.size();
        space();
        if (p >= text.size() || text[p] != '=')
            return -1;
        ++p;
        space();
        if (p >= text.size() || (text[p] != '"' && text[p] != '\''))
            return -1;
        const size_t close = text.find(text[p], p + 1);
        if (close == std::string_view::npos)
            return -1;
        const std::string_view value = text.substr(p + 1, close - p - 1);
        p = close + 1;
        return accept(value) ? 1 : -1;
    };
    const bool version = item("version", [](std::string_view v) {
                             return v.size() > 2 && v.starts_with("1.") &&
                                    v.find_first_not_of("0123456789", 2) == std::string_view::npos;
                         }) == 1;
    if (!version)
        return std::string_view::npos;
    const int encoding = item("encoding", [](std::string_view v) {
        constexpr std::string_view Utf8 = "utf-8";
        if (v.size() != Utf8.size())
            return false;
        for (size_t i = 0; i < v.size(); ++i)
            if ((v[i] >= 'A' && v[i] <= 'Z' ? v[i] - 'A' + 'a' : v[i]) != Utf8[i])
                return false;
        return true;
    });
    const int standalone = item("standalone", [](std::string_view v) { return v == "yes" || v == "no"; });
    if (encoding < 0 || standalone < 0)
        return std::string_view::npos;
    space();
    return text.substr(p, 2) == "?>" ? p + 2 : std::string_view::npos;
}

void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Appends the text with its references resolved; false for an ampersand
// that starts none of them.
bool AppendDecoded(std::string_view raw, std::string& out)
{
    size_t at = 0;
    while (at < raw.size()) {
        const size_t amp = raw.find('&', at);
        out.append(raw.substr(at, amp == std::string_view::npos ? std::string_view::npos : amp - at));
        if (amp == std::string_view::npos)
            return true;
        const size_t semi = raw.find(';', amp);
        if (semi == std::string_view::npos || semi - amp > 12)
            return false;
        const std::string_view name = raw.substr(amp + 1, semi - amp - 1);
        if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "amp")
            out += '&';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() >= 2 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            if (digits.empty())
                return false;
            uint32_t code = 0;
            for (char c : digits) {
                int digit = -1;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                if (digit < 0)
                    return false;
                code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
                if (code > 0x10FFFF)
                    return false;
            }
            const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                                 (code >= 0xE000 && code <= 0xFFFD) || code >= 0x10000;
            if (!allowed)
                return false;
            AppendUtf8(out, code);
        } else {
            return false;
        }
        at = semi + 1;
    }
    return true;
}

// The part through the handler when it is plain XML; nothing when it is not
// (the handler may then have seen part of it). The scans below stop at the
// NUL after the string's end (a plain part holds none), so most need no
// separate check of the end.
std::optional<TStatus> ParsePlainXml(const std::string& part, const std::string& text, TXmlHandler& handler)
{
    if (!PlainCharacters(text))
        return std::nullopt;
    size_t at = 0;
    const size_t n = text.size();
    const char* const s = text.data();
    auto view = [s](size_t from, size_t to) { return std::string_view(s + from, to - from); };
    // The name that starts at `from`: where it ends, the name whole and its
    // local part (after its last colon).
    struct TName {
        size_t End;
        std::string_view Whole;
        std::string_view Local;
    };
    auto nameAt = [s](size_t from) {
        size_t end = from;
        size_t colon = 0;
        for (; NameChar(s[end]); ++end)
            if (s[end] == ':')
                colon = end;
        const size_t local = colon ? colon + 1 : from;
        return TName{end, std::string_view(s + from, end - from), std::string_view(s + local, end - local)};
    };
    if (text.starts_with("<?xml")) {
        const size_t end = PlainDeclarationEnd(text);
        if (end == std::string_view::npos)
            return std::nullopt;
        at = end;
    }
    // What the handler asked for once it was called.
    auto stopped = [&]() -> TStatus {
        if (!handler.failure_.empty())
            return TStatus::Failure(part + ": " + handler.failure_);
        return TStatus::Success();
    };
    std::vector<std::string_view> open;
    open.reserve(16);
    bool rootSeen = false;
    std::string decoded;
    // The start tag's attributes: full names (for the duplicate check), and
    // where a decoded value lies in `decoded` (its index among those the
    // handler sees, its offset and size).
    constexpr size_t MostAttributes = 32;
    std::string_view names[MostAttributes];
    size_t nameCount = 0;
    struct TDecoded {
        size_t Index, Offset, Size;
    };
    std::vector<TDecoded> decodedAt;
    TAttributes& attributes = handler.attributes_;
    while (at < n) {
        // Text up to the next tag, noting what would need more than copying.
        size_t lt = at;
        bool special = false;
        for (;;) {
            while (!Is(s[lt], TextStop))
                ++lt;
            if (s[lt] == '<' || lt >= n)
                break;
            special = true;  // & or ]
            ++lt;
        }
        if (lt > at) {
            const std::string_view chunk = view(at, lt);
            if (open.empty()) {
                if (chunk.find_first_not_of(" \t\n") != std::string_view::npos)
                    return std::nullopt;
            } else {
                if (special && chunk.find("]]>") != std::string_view::npos)
                    return std::nullopt;
                if (!special || chunk.find('&') == std::string_view::npos) {
                    handler.Text(chunk);
                } else {
                    decoded.clear();
                    if (!AppendDecoded(chunk, decoded))
                        return std::nullopt;
                    handler.Text(decoded);
                }
                if (handler.stop_)
                    return stopped();
            }
        }
        if (lt >= n)
            break;
        at = lt;
        if (at + 1 < n && s[at + 1] == '!' && text.compare(at, 4, "<!--") == 0) {
            const size_t end = text.find("--", at + 4);
            if (end == std::string_view::npos || end + 2 >= n || s[end + 2] != '>')
                return std::nullopt;
            at = end + 3;
            continue;
        }
        if (at + 1 >= n || s[at + 1] == '!' || s[at + 1] == '?')
            return std::nullopt;
        if (s[at + 1] == '/') {
            const TName name = nameAt(at + 2);
            size_t p = name.End;
            while (Space(s[p]))
                ++p;
            if (p >= n || s[p] != '>' || open.empty() || !SameName(open.back(), name.Whole))
                return std::nullopt;
            open.pop_back();
            at = p + 1;
            handler.End(name.Local);
            if (handler.stop_)
                return stopped();
            continue;
        }
        // A start tag: its name and attributes, as views of the text where a
        // value holds no reference.
        size_t p = at + 1;
        if (!NameStart(s[p]) || (open.empty() && rootSeen))
            return std::nullopt;
        const TName tag = nameAt(p);
        p = tag.End;
        const std::string_view name = tag.Whole;
        const std::string_view localName = tag.Local;
        attributes.Clear();
        nameCount = 0;
        decodedAt.clear();
        decoded.clear();
        bool empty = false;
        for (;;) {
            const size_t before = p;
            while (Space(s[p]))
                ++p;
            if (p >= n)
                return std::nullopt;
            if (s[p] == '>') {
                ++p;
                break;
            }
            if (s[p] == '/') {
                if (p + 1 >= n || s[p + 1] != '>')
                    return std::nullopt;
                p += 2;
                empty = true;
                break;
            }
            if (p == before || !NameStart(s[p]))
                return std::nullopt;
            const size_t nameStart = p;
            while (NameChar(s[p]))
                ++p;
            const std::string_view attribute = view(nameStart, p);
            while (Space(s[p]))
                ++p;
            if (p >= n || s[p] != '=')
                return std::nullopt;
            ++p;
            while (Space(s[p]))
                ++p;
            if (p >= n || (s[p] != '"' && s[p] != '\''))
                return std::nullopt;
            // The value up to its quote; a tag, or a tab or line end (which
            // XML turns into a space), inside it is left to the parser.
            const char quote = s[p];
            size_t close = p + 1;
            bool reference = false;
            for (;; ++close) {
                while (!Is(s[close], ValueStop))
                    ++close;
                const char c = s[close];
                if (c == quote)
                    break;
                if (c == '&')
                    reference = true;
                else if (c != '"' && c != '\'')
                    return std::nullopt;  // < tab line end, or the end of the part
            }
            if (nameCount == MostAttributes)
                return std::nullopt;
            for (size_t i = 0; i < nameCount; ++i)
                if (SameName(names[i], attribute))
                    return std::nullopt;  // a duplicate
            names[nameCount++] = attribute;
            const std::string_view value = view(p + 1, close);
            const size_t index = attributes.Size();
            attributes.Add(attribute, value);
            // Every value's references are checked, also those of namespace
            // declarations, which the handler does not see.
            if (reference) {
                const size_t offset = decoded.size();
                if (!AppendDecoded(value, decoded))
                    return std::nullopt;
                if (attributes.Size() > index)
                    decodedAt.push_back({index, offset, decoded.size() - offset});
            }
            p = close + 1;
        }
        for (const TDecoded& d : decodedAt)
            attributes.SetValue(d.Index, std::string_view(decoded).substr(d.Offset, d.Size));
        at = p;
        rootSeen = true;
        handler.Start(localName, attributes);
        if (handler.stop_)
            return stopped();
        if (empty) {
            handler.End(localName);
            if (handler.stop_)
                return stopped();
        } else {
            open.push_back(name);
        }
    }
    if (!open.empty() || !rootSeen)
        return std::nullopt;
    return TStatus::Success();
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

    void Start(std::string_view name, const TAttributes& attributes) override
    {
        if (name != "Relationship")
            return;
        const auto id = attributes.Find("Id");
        const auto type = attributes.Find("Type");
        const auto target = attributes.Find("Target");
        const auto mode = attributes.Find("TargetMode");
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

// Whether the relationship's type ends in "/" and the kind.
bool TypeIs(const TRelationship& r, std::string_view kind)
{
    const std::string_view type = r.Type;
    return type.size() > kind.size() && type.ends_with(kind) && type[type.size() - kind.size() - 1] == '/';
}

// ---- workbook, shared strings ----

struct TSheetEntry {
    std::string Name;
    std::string RelationshipId;
    bool Hidden = false;
};

class TWorkbookHandler : public TXmlHandler {
public:
    void Start(std::string_view name, const TAttributes& attributes) override
    {
        if (name != "sheet")
            return;
        const auto sheetName = attributes.Find("name");
        const auto id = attributes.Find("id");
        const auto state = attributes.Find("state");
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
    void Start(std::string_view name, const TAttributes&) override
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

// The elements of a worksheet that are read, told apart by their local name
// at the cost of a length and a character or two.
enum class TSheetElement { Other, SheetData, Row, Cell, Value, Formula, InlineString };

TSheetElement SheetElementOf(std::string_view name)
{
    switch (name.size()) {
    case 1:
        return name[0] == 'c'   ? TSheetElement::Cell
               : name[0] == 'v' ? TSheetElement::Value
               : name[0] == 'f' ? TSheetElement::Formula
                                : TSheetElement::Other;
    case 2: return name == "is" ? TSheetElement::InlineString : TSheetElement::Other;
    case 3: return name == "row" ? TSheetElement::Row : TSheetElement::Other;
    case 9: return name == "sheetData" ? TSheetElement::SheetData : TSheetElement::Other;
    default: return TSheetElement::Other;
    }
}

class TWorksheetHandler : public TXmlHandler {
public:
    TWorksheetHandler(const std::vector<std::string>& strings, std::vector<TXlsxCell>& cells, size_t& cellCount)
        : strings_(strings), cells_(cells), cellCount_(cellCount)
    {
    }

    void Start(std::string_view name, const TAttributes& attributes) override
    {
        const TSheetElement element = SheetElementOf(name);
        if (element == TSheetElement::SheetData) {
            inData_ = true;
        } else if (!inData_) {
            return;
        } else if (element == TSheetElement::Row) {
            const auto r = attributes.Find("r");
            const std::optional<int> number = r ? ParseIndex(*r, XlsxMaxRows) : std::optional<int>(row_ + 1);
            if (!number || *number < 1 || *number > XlsxMaxRows) {
                Fail("a row number out of range");
                return;
            }
            row_ = *number;
            column_ = -1;
        } else if (element == TSheetElement::Cell) {
            int row = row_;
            int column = column_ + 1;
            if (const auto ref = attributes.Find("r"); ref && !ParseReference(*ref, &row, &column)) {
                Fail("cell reference " + std::string(*ref) + " out of range");
                return;
            }
            if (row < 1 || column >= XlsxMaxColumns) {
                Fail("a cell out of range");
                return;
            }
            column_ = column;
            const auto type = attributes.Find("t");
            type_ = !type || *type == "n" || *type == "b" ? TType::Number
                    : *type == "s"                        ? TType::Shared
                    : *type == "str"                      ? TType::FormulaText
                                                          : TType::Text;
            cell_.Row = row;
            cell_.Column = column;
            cell_.Text.clear();
            cell_.Number = false;
            cell_.FormulaWithoutValue = false;
            formula_ = false;
            valueGiven_ = false;
            value_.clear();
            inCell_ = true;
        } else if (inCell_ && element == TSheetElement::Value) {
            inValue_ = true;
            valueGiven_ = true;
        } else if (inCell_ && element == TSheetElement::Formula) {
            formula_ = true;
        } else if (inCell_ && element == TSheetElement::InlineString) {
            inInline_ = true;
        } else if (inInline_) {
            run_.Start(name);
        }
    }

    void End(std::string_view name) override
    {
        const TSheetElement element = SheetElementOf(name);
        if (element == TSheetElement::SheetData) {
            inData_ = false;
            Finish();  // what follows the cells (merges, validations, ...) is not read
        } else if (element == TSheetElement::Value) {
            inValue_ = false;
        } else if (element == TSheetElement::InlineString) {
            inInline_ = false;
        } else if (inInline_) {
            run_.End(name);
        } else if (element == TSheetElement::Cell && inCell_) {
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
        if (type_ == TType::Shared) {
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
            cell_.Number = type_ == TType::Number;
        }
        value_.clear();
        // No <v> at all is no result; an empty one is the empty text a
        // formula of text gave, and no result for any other type (a script
        // writes the formula with an empty value for a spreadsheet program to
        // calculate).
        cell_.FormulaWithoutValue = formula_ && (!valueGiven_ || (cell_.Text.empty() && type_ != TType::FormulaText));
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
    // The cell's type: numbers and truth values ("n", "b"), a shared string
    // ("s"), a formula's text ("str"), or other text (inline strings, errors,
    // dates).
    enum class TType { Number, Shared, FormulaText, Text };
    TType type_ = TType::Number;
    std::string value_;
    TXlsxCell cell_;
    TRunText run_;
};

// ---- notes ----

class TCommentsHandler : public TXmlHandler {
public:
    void Start(std::string_view name, const TAttributes& attributes) override
    {
        if (name == "comment") {
            const auto ref = attributes.Find("ref");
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

TStatus ReadXlsx(std::string_view bytes, std::vector<TXlsxSheet>* sheets,
                 const std::function<bool(std::string_view)>& wanted)
{
    sheets->clear();
    return ReadXlsx(bytes, wanted, [&](TXlsxSheet& sheet) { sheets->push_back(std::move(sheet)); });
}

TStatus ReadXlsx(std::string_view bytes, const std::function<bool(std::string_view name)>& wanted,
                 const std::function<void(TXlsxSheet& sheet)>& each)
{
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
    for (const auto& [id, r] : relationships) {
        if (!TypeIs(r, "sharedStrings"))
            continue;
        std::string text;
        if (TStatus s = zip.Read(r.Target, PartLimit, &text); !s)
            return s;
        std::optional<TStatus> read = ParsePlainXml(r.Target, text, strings);
        if (!read) {
            strings = TSharedStringsHandler();
            read = ParseXml(r.Target, text, strings);
        }
        if (!*read)
            return *read;
    }

    size_t cellCount = 0;
    std::string text;  // each sheet's XML in turn
    TXlsxSheet sheet;  // and its cells, in room kept from the one before
    for (const TSheetEntry& entry : book.Sheets) {
        const auto r = relationships.find(entry.RelationshipId);
        if (r == relationships.end())
            return TStatus::Failure("sheet " + entry.Name + " has no part");
        if (!TypeIs(r->second, "worksheet") || (wanted && !wanted(entry.Name)))
            continue;
        sheet.Name = entry.Name;
        sheet.Hidden = entry.Hidden;
        sheet.Cells.clear();
        sheet.Notes.clear();
        if (TStatus s = zip.Read(r->second.Target, PartLimit, &text); !s)
            return s;
        const size_t cellsBefore = cellCount;
        // About one cell in every 24 bytes of a sheet's XML, as spreadsheet
        // programs write it: room for them from the start.
        sheet.Cells.reserve(std::min(text.size() / 24, CellLimit));
        std::optional<TStatus> read;
        {
            TWorksheetHandler cells(strings.Strings, sheet.Cells, cellCount);
            read = ParsePlainXml(r->second.Target, text, cells);
        }
        if (!read) {
            sheet.Cells.clear();
            cellCount = cellsBefore;
            TWorksheetHandler cells(strings.Strings, sheet.Cells, cellCount);
            read = ParseXml(r->second.Target, text, cells);
        }
        if (!*read)
            return *read;
        std::map<std::string, TRelationship> sheetRelationships;
        if (TStatus s = ReadRelationships(zip, r->second.Target, &sheetRelationships); !s)
            return s;
        for (const auto& [id, related] : sheetRelationships)
            if (TypeIs(related, "comments")) {
                if (TStatus s = zip.Read(related.Target, PartLimit, &text); !s)
                    return s;
                TCommentsHandler notes;
                std::optional<TStatus> read = ParsePlainXml(related.Target, text, notes);
                if (!read) {
                    notes = TCommentsHandler();
                    read = ParseXml(related.Target, text, notes);
                }
                if (!*read)
                    return *read;
                sheet.Notes = std::move(notes.Notes);
            }
        each(sheet);
    }
    return TStatus::Success();
}
