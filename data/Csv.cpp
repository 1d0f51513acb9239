// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/Csv.h"

#include <algorithm>

namespace {

// Turns records of strings into comma-separated text and parses such text back in one forward
// pass. The parser's helpers share one position and one line counter, and each non-empty record
// ends up either among the table's records or as an error. After a malformed record the scan moves
// to the next line end and goes on, while reaching the bound on records or on cells ends the
// reading and keeps what was gathered before.
bool NeedsQuotes(std::string_view field) { return field.find_first_of(",\"\r\n") != std::string_view::npos; }

}  // namespace

void AppendCsvRecord(std::string& out, std::span<const std::string> fields)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        const std::string& field = fields[i];
        if (!NeedsQuotes(field)) {
            out += field;
            continue;
        }
        out += '"';
        for (char c : field) {
            // A quote inside a quoted field is doubled: a"b goes out as "a""b", which ParseCsv
            // turns back into a"b.
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    out += "\r\n";
}

TCsvTable ParseCsv(std::string_view text, char separator)
{
    if (text.starts_with(Utf8Bom))
        text.remove_prefix(Utf8Bom.size());

    TCsvTable table;
    // One record per line break, plus one for a last line without a break, is an estimate; the cap
    // of 4096 keeps a text of mere line breaks from reserving much memory up front.
    table.Records.reserve(std::min<size_t>(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1, 4096));
    auto addError = [&](int at, std::string reason, TMessageKind kind) {
        if (table.Errors.size() < MaxCsvErrors)
            table.Errors.push_back({at, std::move(reason), kind});
        else
            ++table.MoreErrors;
    };
    size_t pos = 0;
    int line = 1;
    const size_t end = text.size();
    // A record ends at an unquoted line break (LF, CRLF, or a CR that ends
    // the text) or at the end of the text; another lone CR is text.
    auto atLineEnd = [&](size_t at) {
        return at >= end || text[at] == '\n' || (text[at] == '\r' && (at + 1 >= end || text[at + 1] == '\n'));
    };
    auto skipLineEnd = [&]() {
        if (pos < end && text[pos] == '\r')
            ++pos;
        if (pos < end && text[pos] == '\n')
            ++pos;
        ++line;
    };

    size_t fieldsBefore = 0;  // records of a table are alike
    size_t cells = 0;         // the fields of the records kept
    while (pos < end) {
        TCsvRecord record;
        record.Line = line;
        record.Fields.reserve(fieldsBefore);
        std::string error;
        TMessageKind kind = TMessageKind::QuotedFieldNotClosed;
        // Tested before the bound on records, so that blank lines after the last permitted record
        // raise no error.
        if (atLineEnd(pos)) {  // an empty line holds no record
            skipLineEnd();
            continue;
        }
        if (table.Records.size() >= MaxCsvRecords) {
            addError(line, "more lines than a table has", TMessageKind::TooManyLines);
            break;
        }
        while (true) {
            std::string field;
            if (pos < end && text[pos] == '"') {
                ++pos;
                bool closed = false;
                while (pos < end) {
                    const char c = text[pos++];
                    if (c == '"') {
                        if (pos < end && text[pos] == '"') {
                            field += '"';
                            ++pos;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    // Line breaks inside quotes count too, so that later records report their true
                    // line; a CRLF counts once, by its LF.
                    if (c == '\n')
                        ++line;
                    field += c;
                }
                // The scan has then reached the end of the text, so everything after the opening
                // quote is lost to this one error.
                if (!closed) {
                    error = "a quoted field is not closed";
                    kind = TMessageKind::QuotedFieldNotClosed;
                    break;
                }
                if (!atLineEnd(pos) && text[pos] != separator) {
                    error = "text after the closing quote of a field";
                    kind = TMessageKind::TextAfterQuote;
                    break;
                }
            } else {
                const size_t first = pos;
                while (!atLineEnd(pos) && text[pos] != separator && text[pos] != '"')
                    ++pos;
                if (pos < end && text[pos] == '"') {
                    error = "a quote inside an unquoted field";
                    kind = TMessageKind::QuoteInField;
                    break;
                }
                field.assign(text.substr(first, pos - first));
            }
            // Tested before the field is added: 1024 fields pass, the 1025th rejects the record.
            if (record.Fields.size() == MaxCsvFields) {
                error = "more fields than a table has";
                kind = TMessageKind::TooManyFields;
                break;
            }
            record.Fields.push_back(std::move(field));
            // A separator just before the line end does not stop here: "a," goes round once more
            // and gets an empty second field.
            if (atLineEnd(pos))
                break;
            ++pos;  // the comma
        }
        if (!error.empty()) {
            addError(record.Line, error, kind);
            record.Fields = {};
            // Go on with the next line.
            while (!atLineEnd(pos))
                ++pos;
        } else if (cells + record.Fields.size() > MaxCsvCells) {
            // The record that would pass the bound is dropped whole.
            addError(record.Line, "more fields than a table has", TMessageKind::TooManyCells);
            break;
        } else {
            fieldsBefore = record.Fields.size();
            cells += record.Fields.size();
            table.Records.push_back(std::move(record));
        }
        if (pos < end)
            skipLineEnd();
    }
    return table;
}
