// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/Names.h"

#include "base/FileIO.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

// The name files of both editions, embedded at build time.
namespace embedded_names {
// The edition is pasted in front of each name, so zh_Hans declares zh_Hans_JobNames and so on. The
// definitions must use these exact names inside this namespace.
#define QUARNEL_EDITION_TABLES(ed)                                                                    \
    extern const std::string_view ed##_JobNames, ed##_ItemNames, ed##_SkillSetNames, ed##_SkillNames, \
        ed##_EffectNames, ed##_HuntNames;
QUARNEL_EDITION_TABLES(zh_Hans)
QUARNEL_EDITION_TABLES(zh_Hant)
#undef QUARNEL_EDITION_TABLES
}  // namespace embedded_names

namespace {

// These counts check both the embedded files and the user's, through Files below. BuildListMaps
// writes its id ranges and map sizes as plain numbers that follow from them, such as 509 and 510
// for the skills, so a changed count has to be carried over there.
constexpr size_t JobNameCount = 168;
constexpr size_t ItemNameCount = 316;
constexpr size_t SkillSetNameCount = 227;
constexpr size_t SkillNameCount = 510;
constexpr size_t EffectNameCount = 122;
constexpr size_t HuntNameCount = 48;

// The argument what serves only to name the table in the failure text.
TNameTable ParseEmbedded(std::string_view text, size_t count, const char* what)
{
    TNameTable table;
    if (TStatus status = ParseNameTable(text, count, table); !status) {
        // The build ships these files; a wrong one is a packaging fault that
        // must not go unnoticed.
        std::fprintf(stderr, "name table %s: %s\n", what, status.Reason().c_str());
        // Ending here means that no caller of NameTables has to deal with a missing or partial
        // table.
        std::abort();
    }
    return table;
}

// The six texts have the same type, so the compiler accepts them in any order. The expected counts
// all differ, so two swapped files of the right length would fail the line check.
TNameTables LoadEdition(TEdition edition, std::string_view jobs, std::string_view items, std::string_view sets,
                        std::string_view skills, std::string_view effects, std::string_view hunts)
{
    TNameTables t;
    t.Edition = edition;
    t.JobNames = ParseEmbedded(jobs, JobNameCount, "JobNames");
    t.ItemNames = ParseEmbedded(items, ItemNameCount, "ItemNames");
    t.SkillSetNames = ParseEmbedded(sets, SkillSetNameCount, "SkillSetNames");
    t.SkillNames = ParseEmbedded(skills, SkillNameCount, "SkillNames");
    t.EffectNames = ParseEmbedded(effects, EffectNameCount, "EffectNames");
    t.HuntNames = ParseEmbedded(hunts, HuntNameCount, "HuntNames");
    return t;
}

bool IsPlaceholderItem(std::string_view name) { return name.starts_with(PlaceholderItemPrefix); }

// Adds one row for every id in [first, last] whose name passes `listed`.
// `rowsOf` decides which ids get a row, `names` gives their texts.
template <typename Listed>
TListRows FillRows(const TNameTable& names, const TNameTable& rowsOf, int idOffset, int first, int last,
                   size_t rowToIdSize, size_t idToRowSize, Listed listed)
{
    // Both maps start out as -1, meaning none, and only listed ids overwrite that. If ids 0 and 2
    // have names and id 1 has not, RowToId begins 0, 2, -1 and IdToRow begins 0, -1, 1.
    TListRows rows;
    rows.Map.RowToId.assign(rowToIdSize, -1);
    rows.Map.IdToRow.assign(idToRowSize, -1);
    for (int id = first; id <= last; ++id) {
        // The offset turns an id into an element: with offset 1, job 1 reads element 0. The first
        // id must not be below the offset, or the difference turns into a huge index.
        const std::string& name = names[static_cast<size_t>(id - idOffset)];
        // The test sees the name in rowsOf, not the one shown. A user's item name that begins with
        // the placeholder prefix therefore does not remove its row.
        if (!listed(rowsOf[static_cast<size_t>(id - idOffset)]))
            continue;
        const int row = static_cast<int>(rows.Texts.size());
        rows.Texts.push_back(FormatListEntry(id, name));
        // RowToId may start smaller than the number of rows: the learn list begins with 179
        // entries but covers 226 ids. IdToRow does not grow, so idToRowSize has to be greater than
        // the last id.
        if (static_cast<size_t>(row) >= rows.Map.RowToId.size())
            rows.Map.RowToId.resize(static_cast<size_t>(row) + 1, -1);
        rows.Map.RowToId[static_cast<size_t>(row)] = id;
        rows.Map.IdToRow[static_cast<size_t>(id)] = row;
    }
    return rows;
}

bool HasName(const std::string& name) { return !name.empty(); }

}  // namespace

const TNameTables& NameTables(TEdition edition)
{
    using namespace embedded_names;
    // Each edition has its own static, parsed at the first call that asks for it and kept from
    // then on. The returned reference thus stays valid, and an edition nobody asks for is not
    // parsed.
    if (edition == TEdition::Traditional) {
        static const TNameTables traditional =
            LoadEdition(TEdition::Traditional, zh_Hant_JobNames, zh_Hant_ItemNames, zh_Hant_SkillSetNames,
                        zh_Hant_SkillNames, zh_Hant_EffectNames, zh_Hant_HuntNames);
        return traditional;
    }
    static const TNameTables simplified =
        LoadEdition(TEdition::Simplified, zh_Hans_JobNames, zh_Hans_ItemNames, zh_Hans_SkillSetNames,
                    zh_Hans_SkillNames, zh_Hans_EffectNames, zh_Hans_HuntNames);
    return simplified;
}

// A line break ends a line and does not start another: "a\nb" and "a\nb\n" both hold two lines,
// "a\n\n" holds two of which the second is empty, and an empty text holds none.
TStatus ParseNameTable(std::string_view text, size_t count, TNameTable& out)
{
    TNameTable lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
        // Without this exit, end + 1 would wrap to 0, nothing would be removed and the loop would
        // not end.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    // The names are collected in a local table, so out keeps its old content when the count is
    // wrong.
    if (lines.size() != count)
        return TStatus::Failure("expected " + std::to_string(count) + " lines, found " + std::to_string(lines.size()));
    out = std::move(lines);
    return TStatus::Success();
}

std::string FormatListEntry(int id, std::string_view name)
{
    char hex[16];
    // Two digits are a minimum: id 10 gives "0A ", id 509 gives "1FD ". The name is appended
    // outside the buffer, so its length does not matter here.
    std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned>(id));
    return std::string(hex).append(name);
}

int TListMap::Rows() const
{
    // Counts up to the first -1, which is right because FillRows packs its rows from 0 without
    // gaps. A completely full map has no -1, and there the size ends the count.
    int rows = 0;
    while (rows < static_cast<int>(RowToId.size()) && RowToId[static_cast<size_t>(rows)] != -1)
        ++rows;
    return rows;
}

int TListMap::RowOf(int id) const
{
    // An id inside the range but without a row gives -1 as well, because FillRows left its entry
    // untouched.
    return id >= 0 && static_cast<size_t>(id) < IdToRow.size() ? IdToRow[static_cast<size_t>(id)] : -1;
}

int TListMap::IdOf(int row) const
{
    return row >= 0 && static_cast<size_t>(row) < RowToId.size() ? RowToId[static_cast<size_t>(row)] : -1;
}

TListMaps BuildListMaps(const TNameTables& names) { return BuildListMaps(names, names); }

TListMaps BuildListMaps(const TNameTables& names, const TNameTables& rowsOf)
{
    TListMaps maps;
    // Job names start at job id 1; job 0 is never listed.
    maps.JobList = FillRows(names.JobNames, rowsOf.JobNames, 1, 1, 168, 169, 169, HasName);
    // The numbers are the id offset, the first and last id, then the sizes of RowToId and IdToRow.
    maps.SkillSets = FillRows(names.SkillSetNames, rowsOf.SkillSetNames, 0, 0, 226, 227, 227, HasName);
    maps.Skills = FillRows(names.SkillNames, rowsOf.SkillNames, 0, 0, 509, 510, 510, HasName);
    maps.Effects = FillRows(names.EffectNames, rowsOf.EffectNames, 0, 0, 121, 122, 122, HasName);
    // Starts at set 1 with offset 0, so set 0 gets no row here although SkillSets can list it. The
    // same set may therefore have different row numbers in the two lists.
    maps.LearnList = FillRows(names.SkillSetNames, rowsOf.SkillSetNames, 0, 1, 226, 179, 227, HasName);
    maps.Items = FillRows(names.ItemNames, rowsOf.ItemNames, 0, 0, 315, 316, 316,
                          [](const std::string& name) { return HasName(name) && !IsPlaceholderItem(name); });
    return maps;
}

// ---- name files of the user's ----

namespace {

// The longest names allowed: room for a longer name than the built-in ones,
// short enough for a list row to show most of it.
constexpr size_t MaxName = 40;
// Both limits count characters, not bytes: 40 Chinese characters of three bytes each take 120
// bytes and still fit.
constexpr size_t MaxEffectName = 80;

// The member pointer lets one loop handle every table, as in tables.*file.Table. The array lives
// as long as the program, so what NameFiles and NameFileOf hand out stays valid.
constexpr TNameFile Files[] = {
    {"JobNames.txt", JobNameCount, MaxName, &TNameTables::JobNames},
    {"ItemNames.txt", ItemNameCount, MaxName, &TNameTables::ItemNames},
    {"SkillSetNames.txt", SkillSetNameCount, MaxName, &TNameTables::SkillSetNames},
    {"SkillNames.txt", SkillNameCount, MaxName, &TNameTables::SkillNames},
    {"EffectNames.txt", EffectNameCount, MaxEffectName, &TNameTables::EffectNames},
    {"HuntNames.txt", HuntNameCount, MaxName, &TNameTables::HuntNames},
};

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates, at
// most U+10FFFF).
bool ValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        // least is the smallest code point that needs a sequence of this length; a lower result
        // means an overlong form.
        uint32_t code = 0, least = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        }
        if ((byte & 0xE0) == 0xC0) {
            extra = 1, code = byte & 0x1F, least = 0x80;
        } else if ((byte & 0xF0) == 0xE0) {
            extra = 2, code = byte & 0x0F, least = 0x800;
        } else if ((byte & 0xF8) == 0xF0) {
            extra = 3, code = byte & 0x07, least = 0x10000;
        } else {
            // A continuation byte without a lead byte, or a byte from 0xF8 up, cannot begin a
            // character.
            return false;
        }
        // i + extra is the index of the last byte the sequence needs, so this test keeps the loop
        // below inside the text.
        if (i + extra >= text.size())
            return false;  // cut short by the end of the line
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits. E9 81 93 starts with 9, becomes 0x241 and then
            // 0x9053.
            code = (code << 6) | (next & 0x3F);
        }
        // This can only be judged on the finished value: C0 80 gives 0, below 0x80; ED A0 80 gives
        // the surrogate 0xD800; F4 90 80 80 gives 0x110000, past the last code point.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

size_t Utf8Length(std::string_view text)
{
    // Counts the bytes that are not continuation bytes, which equals the number of characters only
    // in valid UTF-8. ParseUserNameTable therefore calls ValidUtf8 first.
    size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

std::span<const TNameFile> NameFiles() { return Files; }

const TNameFile* NameFileOf(TNameTable TNameTables::*table)
{
    for (const TNameFile& file : Files)
        if (file.Table == table)
            return &file;
    return nullptr;
}

bool ParseUserNameTable(std::string_view text, const TNameFile& file, const TNameTable& builtIn, TNameTable& out,
                        TNameProblem* problem)
{
    // Returns false so that a check can report and leave in one statement. A caller that does not
    // want the details may pass null for problem.
    auto fail = [&](size_t line, TNameFault fault, size_t found = 0) {
        if (problem)
            *problem = {std::string(file.FileName), line, fault, found};
        return false;
    };
    // A byte-order mark, as some editors write, is not part of the first name.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    TNameTable lines;
    // The status carries the number of lines only as words, so on failure they are counted again,
    // by the same rule that a final line break adds no line.
    if (!ParseNameTable(text, file.Lines, lines)) {
        size_t found = 0;
        for (std::string_view rest = text; !rest.empty(); ++found) {
            const size_t end = rest.find('\n');
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
        return fail(0, TNameFault::LineCount, found);
    }
    // Stops at the first faulty line. builtIn must hold at least file.Lines elements, since it is
    // read at the same index.
    for (size_t k = 0; k < lines.size(); ++k) {
        const std::string& name = lines[k];
        if (!ValidUtf8(name))
            return fail(k + 1, TNameFault::InvalidUtf8);
        if (name.empty() != builtIn[k].empty())
            return fail(k + 1, name.empty() ? TNameFault::NameMissing : TNameFault::NameNotAllowed);
        if (const size_t length = Utf8Length(name); length > file.MaxLength)
            return fail(k + 1, TNameFault::TooLong, length);
    }
    // Reached only when every line has passed, so a rejected file leaves out as it was.
    // LoadNameTables depends on that to keep the built-in names.
    out = std::move(lines);
    return true;
}

namespace {

// No name file comes near this (510 names of at most 40 characters); a
// larger file is not read into memory.
constexpr int64_t MaxNameFileSize = int64_t{1} << 20;

// A user's name file, read as the program's own files are: a regular file
// only, never through a link, without waiting on a FIFO (long paths on
// Windows, the file layer's sharing). An absent file is NotFound.
TStatus ReadNameFile(const std::filesystem::path& path, std::string* text)
{
    TStatus status;
    TFile file = TFile::Open(path, TOpenMode::ReadOwnShared, &status);
    if (!status)
        return status;
    int64_t size = 0;
    if (status = file.Size(&size); !status)
        return status;
    // Checked before the memory is taken. The skill file, the one with the most lines, needs at
    // most 510 times 40 characters of four bytes, 81600 bytes plus line breaks, far below the
    // limit of 1048576.
    if (size > MaxNameFileSize)
        return TStatus::Failure("it is larger than any name file");
    text->resize(static_cast<size_t>(size));
    if (status = file.ReadExactAt(0, std::span(reinterpret_cast<uint8_t*>(text->data()), text->size())); !status)
        return status;
    return file.Close();
}

}  // namespace

TNameTables LoadNameTables(TEdition edition, const std::filesystem::path& folder, std::vector<TNameProblem>* problems)
{
    const TNameTables& builtIn = NameTables(edition);
    // Starts from a full copy of the built-in tables, so each file that is absent or rejected
    // simply leaves its table in place; the others are still tried.
    TNameTables tables = builtIn;
    if (folder.empty())
        return tables;
    for (const TNameFile& file : Files) {
        std::string text;
        if (TStatus read = ReadNameFile(folder / std::filesystem::path(std::string(file.FileName)), &text); !read) {
            // An absent file is the normal case and is not reported; any other failure to read is.
            if (read.Code() != TReason::NotFound && problems)
                problems->push_back({std::string(file.FileName), 0, TNameFault::Unreadable, 0});
            continue;
        }
        TNameProblem problem;
        // The parse stands first in the condition, so it runs even when problems is null and
        // nobody collects the faults.
        if (!ParseUserNameTable(text, file, builtIn.*file.Table, tables.*file.Table, &problem) && problems)
            problems->push_back(problem);
    }
    return tables;
}

std::filesystem::path DefaultUserNamesFolder(TEdition edition)
{
    // An environment variable as a path; empty when it is not set.
    auto fromEnvironment = [](const char* name) -> std::filesystem::path {
#ifdef _WIN32
        // Widens character by character, which is right for the plain ASCII names passed here. The
        // wide look-up returns the value as UTF-16, so a folder with non-ASCII letters survives.
        const std::wstring wide(name, name + std::char_traits<char>::length(name));
        const wchar_t* value = _wgetenv(wide.c_str());
#else
        const char* value = std::getenv(name);
#endif
        // A variable that is set but empty counts as not set, which lets the fallbacks below
        // apply.
        return value && *value ? std::filesystem::path(value) : std::filesystem::path();
    };
#if defined(_WIN32)
    std::filesystem::path base = fromEnvironment("APPDATA");
#elif defined(__APPLE__)
    std::filesystem::path home = fromEnvironment("HOME");
    std::filesystem::path base = (home.empty() ? std::filesystem::path("/") : home) / "Library" / "Application Support";
#else
    std::filesystem::path base = fromEnvironment("XDG_DATA_HOME");
    if (base.empty()) {
        const std::filesystem::path home = fromEnvironment("HOME");
        base = (home.empty() ? std::filesystem::path("/") : home) / ".local" / "share";
    }
#endif
    // Only Windows can get here with an empty base, as the other branches fall back to the root
    // folder. LoadNameTables takes an empty folder as no user files.
    if (base.empty())
        return {};
    return base / OrganizationName / ApplicationName / "names" /
           (edition == TEdition::Traditional ? "zh-Hant" : "zh-Hans");
}

TStatus SaveNameTable(const std::filesystem::path& path, const TNameTable& table)
{
    if (TStatus made = CreateFolders(path.parent_path()); !made)
        return made.Within("cannot make the folder " + path.parent_path().string());
    // Written new beside it and renamed over: never through a link, and the
    // old table stays whole until the new one is durable.
    std::string text;
    // Every name, the last included, ends with a line break, and an empty name becomes an empty
    // line. {"A", "", "C"} is written as "A\n\nC\n", which ParseNameTable reads back as three
    // elements. A name must not contain a line break itself, or the later lines would shift.
    for (size_t k = 0; k < table.size(); ++k)
        text += table[k] + '\n';
    if (TStatus written = WriteFileReplacing(path, text); !written)
        return written.Within("cannot write " + path.string());
    return TStatus::Success();
}
