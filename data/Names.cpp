#include "data/Names.h"

#include <cstdio>
#include <cstdlib>

// The name files of both editions, embedded at build time.
namespace embedded_names {
#define QUARNEL_EDITION_TABLES(ed)                                                                  \
    extern const std::string_view ed##_JobNames, ed##_ItemNames, ed##_SkillSetNames, ed##_SkillNames, \
        ed##_EffectNames, ed##_HuntNames;
QUARNEL_EDITION_TABLES(zh_Hans)
QUARNEL_EDITION_TABLES(zh_Hant)
#undef QUARNEL_EDITION_TABLES
}  // namespace embedded_names

namespace {

constexpr size_t JobNameCount = 168;
constexpr size_t ItemNameCount = 316;
constexpr size_t SkillSetNameCount = 227;
constexpr size_t SkillNameCount = 510;
constexpr size_t EffectNameCount = 122;
constexpr size_t HuntNameCount = 48;

TNameTable ParseEmbedded(std::string_view text, size_t count, const char* what)
{
    TNameTable table;
    if (TStatus status = ParseNameTable(text, count, table); !status) {
        // The build ships these files; a wrong one is a packaging fault that
        // must not go unnoticed.
        std::fprintf(stderr, "name table %s: %s\n", what, status.Reason().c_str());
        std::abort();
    }
    return table;
}

TNameTables LoadEdition(std::string_view jobs, std::string_view items, std::string_view sets,
                        std::string_view skills, std::string_view effects, std::string_view hunts)
{
    TNameTables t;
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
template <typename Listed>
TListRows FillRows(const TNameTable& names, int idOffset, int first, int last, size_t rowToIdSize,
                   size_t idToRowSize, Listed listed)
{
    TListRows rows;
    rows.Map.RowToId.assign(rowToIdSize, -1);
    rows.Map.IdToRow.assign(idToRowSize, -1);
    for (int id = first; id <= last; ++id) {
        const std::string& name = names[static_cast<size_t>(id - idOffset)];
        if (!listed(name))
            continue;
        const int row = static_cast<int>(rows.Texts.size());
        rows.Texts.push_back(FormatListEntry(id, name));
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
    if (edition == TEdition::Traditional) {
        static const TNameTables traditional = LoadEdition(zh_Hant_JobNames, zh_Hant_ItemNames, zh_Hant_SkillSetNames,
                                                           zh_Hant_SkillNames, zh_Hant_EffectNames, zh_Hant_HuntNames);
        return traditional;
    }
    static const TNameTables simplified = LoadEdition(zh_Hans_JobNames, zh_Hans_ItemNames, zh_Hans_SkillSetNames,
                                                      zh_Hans_SkillNames, zh_Hans_EffectNames, zh_Hans_HuntNames);
    return simplified;
}

TStatus ParseNameTable(std::string_view text, size_t count, TNameTable& out)
{
    TNameTable lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    if (lines.size() != count)
        return TStatus::Failure("expected " + std::to_string(count) + " lines, found " + std::to_string(lines.size()));
    out = std::move(lines);
    return TStatus::Success();
}

std::string FormatListEntry(int id, std::string_view name)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned>(id));
    return std::string(hex).append(name);
}

int TListMap::Rows() const
{
    int rows = 0;
    while (rows < static_cast<int>(RowToId.size()) && RowToId[static_cast<size_t>(rows)] != -1)
        ++rows;
    return rows;
}

int TListMap::RowOf(int id) const
{
    return id >= 0 && static_cast<size_t>(id) < IdToRow.size() ? IdToRow[static_cast<size_t>(id)] : -1;
}

int TListMap::IdOf(int row) const
{
    return row >= 0 && static_cast<size_t>(row) < RowToId.size() ? RowToId[static_cast<size_t>(row)] : -1;
}

TListMaps BuildListMaps(const TNameTables& names)
{
    TListMaps maps;
    // Job names start at job id 1; job 0 is never listed.
    maps.JobList = FillRows(names.JobNames, 1, 1, 168, 169, 169, HasName);
    maps.SkillSets = FillRows(names.SkillSetNames, 0, 0, 226, 227, 227, HasName);
    maps.Skills = FillRows(names.SkillNames, 0, 0, 509, 510, 510, HasName);
    maps.Effects = FillRows(names.EffectNames, 0, 0, 121, 122, 122, HasName);
    maps.LearnList = FillRows(names.SkillSetNames, 0, 1, 226, 179, 227, HasName);
    maps.Items = FillRows(names.ItemNames, 0, 0, 315, 316, 316,
                          [](const std::string& name) { return HasName(name) && !IsPlaceholderItem(name); });
    return maps;
}
