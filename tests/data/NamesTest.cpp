#include "data/Names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

struct MapCase {
    const char* List;
    const TListRows TListMaps::*Rows;
    int ExpectedRows;
    size_t RowToIdSize;
    size_t IdToRowSize;
};

class ListMapsTest : public ::testing::TestWithParam<TEdition> {};

TEST_P(ListMapsTest, RowCountsAndMapsAgree)
{
    const TListMaps maps = BuildListMaps(NameTables(GetParam()));
    const MapCase cases[] = {
        {"JobList", &TListMaps::JobList, 154, 169, 169},
        {"SelASkill", &TListMaps::SkillSets, 158, 227, 227},
        {"SelESkill1", &TListMaps::Skills, 507, 510, 510},
        {"SelEffect", &TListMaps::Effects, 118, 122, 122},
        {"LearnList", &TListMaps::LearnList, 157, 179, 227},
        {"SelItem", &TListMaps::Items, 294, 316, 316},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.List);
        const TListRows& rows = maps.*c.Rows;
        EXPECT_EQ(static_cast<int>(rows.Texts.size()), c.ExpectedRows);
        EXPECT_EQ(rows.Map.Rows(), c.ExpectedRows);
        ASSERT_EQ(rows.Map.RowToId.size(), c.RowToIdSize);
        ASSERT_EQ(rows.Map.IdToRow.size(), c.IdToRowSize);
        // Both directions agree, ids ascend, and every unused entry is -1.
        int previous = -1;
        for (size_t row = 0; row < rows.Map.RowToId.size(); ++row) {
            const int id = rows.Map.RowToId[row];
            if (row >= rows.Texts.size()) {
                EXPECT_EQ(id, -1) << "row " << row;
                continue;
            }
            EXPECT_GT(id, previous);
            previous = id;
            EXPECT_EQ(rows.Map.IdToRow[static_cast<size_t>(id)], static_cast<int>(row));
        }
        const auto used = std::count_if(rows.Map.IdToRow.begin(), rows.Map.IdToRow.end(), [](int r) { return r != -1; });
        EXPECT_EQ(used, c.ExpectedRows);
    }
}

TEST_P(ListMapsTest, UnnamedAndPlaceholderIdsGetNoRow)
{
    const TListMaps maps = BuildListMaps(NameTables(GetParam()));
    EXPECT_EQ(maps.JobList.Map.IdToRow[0], -1);
    EXPECT_EQ(maps.JobList.Map.IdToRow[57], -1);
    // The row after job 56 shows job 60.
    const int row56 = maps.JobList.Map.IdToRow[56];
    ASSERT_GE(row56, 0);
    EXPECT_EQ(maps.JobList.Map.RowToId[static_cast<size_t>(row56) + 1], 60);
    EXPECT_EQ(maps.LearnList.Map.IdToRow[0], -1);
    EXPECT_GE(maps.LearnList.Map.IdToRow[226], 0);
    for (int id : {254, 255, 278, 287, 290, 291, 296, 299, 306, 307, 314, 315})
        EXPECT_EQ(maps.Items.Map.IdToRow[static_cast<size_t>(id)], -1) << "item " << id;
    EXPECT_EQ(maps.Items.Map.RowToId[0], 0);
    EXPECT_EQ(maps.Skills.Map.RowToId[0], 0);
    EXPECT_EQ(maps.Skills.Map.IdToRow[40], -1);
}

// Exactly these ids have no name in each table, in both editions.
TEST_P(ListMapsTest, EmptyNamesAreExactlyTheUnlistedIds)
{
    auto range = [](int first, int last) {
        std::vector<int> ids;
        for (int id = first; id <= last; ++id)
            ids.push_back(id);
        return ids;
    };
    auto join = [](std::initializer_list<std::vector<int>> parts) {
        std::vector<int> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    struct TCase {
        const char* Table;
        const TNameTable TNameTables::*Names;
        int FirstId;  // id of element 0
        std::vector<int> EmptyIds;
    };
    const TCase cases[] = {
        {"JobNames", &TNameTables::JobNames, 1, join({range(57, 59), {142, 143}, range(146, 149), range(155, 159)})},
        {"ItemNames", &TNameTables::ItemNames, 0, {254, 255}},
        {"SkillSetNames", &TNameTables::SkillSetNames, 0,
         join({range(77, 102), {105, 106, 109, 110, 113, 114, 117, 118, 121, 122}, range(127, 154), range(165, 169)})},
        {"SkillNames", &TNameTables::SkillNames, 0, {40, 443, 481}},
        {"EffectNames", &TNameTables::EffectNames, 0, {29, 30, 31, 64}},
    };
    const TNameTables& tables = NameTables(GetParam());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Table);
        const TNameTable& names = tables.*c.Names;
        std::vector<int> empty;
        for (size_t k = 0; k < names.size(); ++k)
            if (names[k].empty())
                empty.push_back(c.FirstId + static_cast<int>(k));
        EXPECT_EQ(empty, c.EmptyIds);
    }
}

INSTANTIATE_TEST_SUITE_P(BothEditions, ListMapsTest, ::testing::Values(TEdition::Simplified, TEdition::Traditional));

TEST(NameTables, EditionsHaveTheSameShape)
{
    const TNameTables& s = NameTables(TEdition::Simplified);
    const TNameTables& t = NameTables(TEdition::Traditional);
    const TNameTable TNameTables::*tables[] = {&TNameTables::JobNames,   &TNameTables::ItemNames,
                                               &TNameTables::SkillSetNames, &TNameTables::SkillNames,
                                               &TNameTables::EffectNames, &TNameTables::HuntNames};
    for (auto table : tables) {
        ASSERT_EQ((s.*table).size(), (t.*table).size());
        for (size_t k = 0; k < (s.*table).size(); ++k)
            EXPECT_EQ((s.*table)[k].empty(), (t.*table)[k].empty()) << k;
    }
    // Placeholders carry the id in full-width digits.
    EXPECT_EQ(s.ItemNames[278], "道具２７８");
    EXPECT_EQ(t.ItemNames[315], "道具３１５");
    EXPECT_EQ(s.ItemNames[0], "无");
    EXPECT_EQ(t.ItemNames[0], "無");
    // The item-use skills are named after the consumables, the arithmetic
    // skills after the calculation types.
    EXPECT_EQ(s.SkillNames[368], s.ItemNames[240]);
    EXPECT_EQ(s.SkillNames[414], "ＣＴ");
    EXPECT_EQ(t.SkillNames[418], "素數");
    EXPECT_EQ(s.HuntNames[0], "怪物01-1");
    EXPECT_EQ(s.HuntNames[47], "怪物16-3");
}

TEST(NameTables, FormatListEntry)
{
    EXPECT_EQ(FormatListEntry(10, "x"), "0A x");
    EXPECT_EQ(FormatListEntry(0, "无"), "00 无");
    EXPECT_EQ(FormatListEntry(256, "y"), "100 y");
    EXPECT_EQ(FormatListEntry(300, "z"), "12C z");
}

TEST(NameTables, ParseNameTableCountsLinesExactly)
{
    TNameTable out;
    EXPECT_TRUE(ParseNameTable("a\n\nc\n", 3, out));
    EXPECT_EQ(out, (TNameTable{"a", "", "c"}));
    EXPECT_TRUE(ParseNameTable("a\r\nb", 2, out));
    EXPECT_EQ(out, (TNameTable{"a", "b"}));
    const TStatus tooFew = ParseNameTable("a\nb\n", 3, out);
    EXPECT_FALSE(tooFew);
    EXPECT_NE(tooFew.Reason().find("expected 3"), std::string::npos);
    EXPECT_FALSE(ParseNameTable("a\nb\nc\nd\n", 3, out));
    EXPECT_EQ(out, (TNameTable{"a", "b"}));  // a failed parse leaves the table alone
}

}  // namespace
