// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Name tables and list maps.
//
// The executable stores ids; the editor shows them with names from five name
// tables built into each edition (plus the monster-type rows of the poach
// page). Lists show only ids that have a name, so every list keeps a map from
// its rows to the ids and back.

#include "base/Status.h"
#include "data/Captions.h"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Element k names id k (JobNames: job id k + 1). An empty name: no row.
// Texts are UTF-8.
using TNameTable = std::vector<std::string>;

struct TNameTables {
    TNameTable JobNames;                      // 168, job ids 1..168
    TNameTable ItemNames;                     // 316
    TNameTable SkillSetNames;                 // 227
    TNameTable SkillNames;                    // 510
    TNameTable EffectNames;                   // 122
    TNameTable HuntNames;                     // 48 monster types of the poach page
    TEdition Edition = TEdition::Simplified;  // whose texts the tables hold (the user's files: this edition's)
};

// The tables compiled into the program for an edition.
const TNameTables& NameTables(TEdition edition);

// The name files: their file names, line counts and longest allowed name,
// in the order of TNameTables' members.
struct TNameFile {
    std::string_view FileName;  // "JobNames.txt"
    size_t Lines;               // line k names element k
    size_t MaxLength;           // in characters (code points)
    TNameTable TNameTables::*Table;
};
std::span<const TNameFile> NameFiles();
const TNameFile* NameFileOf(TNameTable TNameTables::*table);

// What is wrong with a user's name file, at which line (1-based; 0: the
// file as a whole).
enum class TNameFault { Unreadable, LineCount, InvalidUtf8, TooLong, NameMissing, NameNotAllowed };
struct TNameProblem {
    std::string File;  // the file name, as in TNameFile
    size_t Line = 0;
    TNameFault Fault = TNameFault::Unreadable;
    size_t Found = 0;  // LineCount: the lines found; TooLong: the length found
};

// Checks a user's name file against the built-in table it stands in for:
// UTF-8, the same number of lines, a name exactly where the built-in table
// has one (the rows of every list stay those of the built-in tables), none
// longer than the file's MaxLength. On success `out` holds the names.
bool ParseUserNameTable(std::string_view text, const TNameFile& file, const TNameTable& builtIn, TNameTable& out,
                        TNameProblem* problem);

// The tables in effect for an edition: each built-in table, replaced by the
// file of the same name in `folder` where there is one and it passes the
// check above. Every file that does not is reported and left out.
TNameTables LoadNameTables(TEdition edition, const std::filesystem::path& folder, std::vector<TNameProblem>* problems);

// The program's organisation and application names: the window keeps its
// settings and the user's data folder under them.
inline constexpr const char* OrganizationName = "Quarnel";
inline constexpr const char* ApplicationName = "Zelk Static Editor";
// The folder of the user's name files of an edition, where the window reads
// them: the platform's application data folder (Linux $XDG_DATA_HOME or
// ~/.local/share, Windows %APPDATA%, macOS ~/Library/Application Support),
// then OrganizationName/ApplicationName/names/<zh-Hans|zh-Hant>.
std::filesystem::path DefaultUserNamesFolder(TEdition edition);

// Writes a table as a name file (UTF-8, one name a line, LF), replacing any
// file there whole: written beside it first, then renamed over it.
TStatus SaveNameTable(const std::filesystem::path& path, const TNameTable& table);

// Number of characters (code points) of a UTF-8 text.
size_t Utf8Length(std::string_view text);

// Parses a name file: UTF-8, one name a line (LF or CRLF), line k = element k,
// an empty line = no name. Fails unless it holds exactly `count` lines (a
// final line break is allowed).
TStatus ParseNameTable(std::string_view text, size_t count, TNameTable& out);

// "0A name": the id in upper-case hexadecimal with at least two digits, a
// space, the name.
std::string FormatListEntry(int id, std::string_view name);

// Rows of a filled control and its two maps; -1 means none.
struct TListMap {
    std::vector<int> RowToId;
    std::vector<int> IdToRow;

    int Rows() const;  // rows in use
    // Bounds-checked look-ups: -1 for an id or row outside the map.
    int RowOf(int id) const;
    int IdOf(int row) const;
    // For controls that show the map's rows without its row 0 (the empty
    // skill, the item meaning none): control row r is map row r + 1.
    int IdOfTrimmedRow(int row) const { return row < 0 ? -1 : IdOf(row + 1); }
    int TrimmedRowOf(int id) const { return RowOf(id) >= 1 ? RowOf(id) - 1 : -1; }
};

// A filled control: its row texts and its map.
struct TListRows {
    std::vector<std::string> Texts;
    TListMap Map;
};

// Everything the window fills at creation, built from the name tables.
struct TListMaps {
    TListRows JobList;    // JobMap: jobs 1..168 with a name (RowToId 169, IdToRow 169)
    TListRows SkillSets;  // SkillSetMap: sets 0..226 with a name (227, 227)
    TListRows Skills;     // SkillMap: skills 0..509 with a name (510, 510)
    TListRows Effects;    // EffectMap: effects 0..121 with a name (122, 122)
    TListRows LearnList;  // LearnMap: sets 1..226 with a name (RowToId 179, IdToRow 227)
    TListRows Items;      // ItemMap: items 0..315 with a name not beginning with the placeholder prefix (316, 316)
};

TListMaps BuildListMaps(const TNameTables& names);
// The rows that `rowsOf` gives (the built-in tables), with the texts of `names`.
TListMaps BuildListMaps(const TNameTables& names, const TNameTables& rowsOf);

// Placeholder item names begin with this prefix ("道具").
inline constexpr std::string_view PlaceholderItemPrefix = "\xE9\x81\x93\xE5\x85\xB7";
