// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the core has to tell a user about the table files (and workbooks) it
// reads, as values: a kind and its arguments (where, the table and column,
// the cell as given, a limit, a name). Each front end formats them in its
// language: the command line in English by default, the window in its
// edition's Chinese, with the column's caption where English names its key.
// One table of templates per language keeps every wording in one place.

#include "data/Names.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum class TLanguage : uint8_t { English, Simplified, Traditional };
TLanguage LanguageOf(TEdition edition);

enum class TMessageKind : uint8_t {
    // A file or sheet as a whole.
    NotTableFile,   // a file name that is no table's
    NotTableSheet,  // a sheet name that is no table's
    NoHeaderLine,
    NotUtf8,       // Value: the encoding the file looks like
    NulByte,       // a NUL byte on the line: no text file
    TooManyLines,  // Value: the most a table file may hold
    TooManyCells,  // Value: the most fields a table file may hold in all
    // A line the reader could not take.
    QuotedFieldNotClosed,
    TextAfterQuote,
    QuoteInField,
    FieldCount,           // Text: the fields of the line, Value: the header's
    ValueWithoutHeader,   // a worksheet cell beyond the header's columns
    TooManyFields,        // Value: the most a line may hold
    FormulaWithoutValue,  // a worksheet formula whose result was never saved
    // The header.
    ColumnTwice,
    UnknownColumn,
    NoIdColumn,
    // A cell; Text is the cell as given.
    RewrittenId,  // a number a spreadsheet made of an id
    NotAnId,      // not an id of the table's rows
    IdTwice,      // Value: the line (or row) where the id came first
    PoachBytes,   // the field's bytes hold the poach table
    NoSuchField,  // a value for a field the row does not have
    NotHexId,
    NotNumber,
    NotWholeNumber,
    NotFlag,
    AboveMax,  // Value: the largest value
    BelowMin,  // Value: the smallest value
    // A warning: Name is not the id's name; Value is the id, Current its name.
    NameMismatch,
    // A warning: the file was read in the encoding Value, not UTF-8.
    ReadAsEncoding,
    Count_
};

struct TMessage {
    TMessageKind Kind = TMessageKind::NotTableFile;
    // Where: the file ("items.csv") or worksheet ("items") and, when it has
    // one, its line or row (from 1) and worksheet column (from 0; -1: none).
    std::string Sheet;
    bool Workbook = false;
    int Line = 0;
    int Column = -1;
    std::string Table;  // the table's key; empty when the file is no table's
    std::string Key;    // the column's key; empty for a line or file as a whole
    std::string Text;
    std::string Value;
    std::string Name;
    std::string Current;
};

// One message in a language: "items.csv:12:price: 70000 is above the largest
// value 32767" in English; in Chinese the line is said in words and the
// column is named by its caption in that edition.
std::string FormatMessage(const TMessage& message, TLanguage language);
std::vector<std::string> FormatMessages(std::span<const TMessage> messages, TLanguage language);
// What follows the messages shown when `count` more were not kept: "and 12
// more errors".
std::string FormatMoreErrors(int count, TLanguage language);
// A cell's (or a header's) text as a message quotes it: at most
// QuotedCharacters characters, then "…".
inline constexpr size_t QuotedCharacters = 60;
std::string QuotedText(std::string_view text);
