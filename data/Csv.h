// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Comma-separated tables (RFC 4180) for the spreadsheet export and import.
//
// Written: UTF-8 with a byte-order mark (spreadsheet programs then read the
// Chinese names as UTF-8), CRLF line ends, a field quoted only when it holds
// a comma, a quote, CR or LF. Read: with or without the mark, CRLF or LF,
// quoted or not; a quoted field may hold line breaks. A file saved as
// "text (tab-separated)" reads with a tab as the separator.
//
// What a reader keeps is bounded whatever the input: a record of more than
// MaxCsvFields fields is an error (its fields are not kept), reading stops
// after MaxCsvRecords records, and only the first MaxCsvErrors errors are
// kept (the others are counted).
//
// Our own reader rather than a CSV library: the core also cross-builds for
// Windows with MinGW, where no distribution -dev package exists, and the whole
// reader is about a hundred lines (fuzzed by fuzz/fuzz_csv.cpp).

#include "data/Messages.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

// Appends one record and its CRLF.
void AppendCsvRecord(std::string& out, std::span<const std::string> fields);

struct TCsvRecord {
    int Line = 0;  // the line the record starts on, from 1
    std::vector<std::string> Fields;
};

struct TCsvError {
    int Line = 0;
    std::string Reason;
    TMessageKind Kind = TMessageKind::QuotedFieldNotClosed;  // the reason, for messages in any language
};

struct TCsvTable {
    std::vector<TCsvRecord> Records;  // well-formed records, empty lines left out
    std::vector<TCsvError> Errors;    // one per malformed record; reading goes on after it
    int MoreErrors = 0;               // errors beyond MaxCsvErrors, not kept
};

inline constexpr size_t MaxCsvFields = 1024;
inline constexpr size_t MaxCsvRecords = 65536;
// The fields of all records together (the largest table file holds about
// 32,000, a change set of every field of the game some 500,000): the bound
// on what a file of lines of a thousand empty fields each costs in memory.
inline constexpr size_t MaxCsvCells = size_t{1} << 20;
inline constexpr size_t MaxCsvErrors = 100;

TCsvTable ParseCsv(std::string_view text, char separator = ',');
