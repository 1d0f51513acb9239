// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/FileIO.h"
#include "data/Names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <initializer_list>
#include <vector>

namespace {

// Checks the name tables of both editions and the list maps built from them, then the loading and
// saving of a user's own name files. The parameterised tests run once per edition against the same
// numbers, so both editions must have the same named ids and the same rows. The plain tests pin
// sample texts, the row label format and the line parser. The file tests write into a temporary
// folder made for each test, load from it, and compare the result with the built-in tables. A
// table is either taken from its file whole or stays the built-in one.
struct MapCase {
    const char* List;
    // A pointer to member, so one loop can walk all six lists through `maps.*c.Rows`.
    const TListRows TListMaps::*Rows;
    int ExpectedRows;
    // May exceed ExpectedRows: LearnList has 179 entries for 157 rows, and the 22 left over must
    // be -1.
    size_t RowToIdSize;
    // One entry per id, so 227 entries cover ids 0 to 226, whether or not each id has a row.
    size_t IdToRowSize;
};

class ListMapsTest : public ::testing::TestWithParam<TEdition> {};

TEST_P(ListMapsTest, RowCountsAndMapsAgree)
{
    const TListMaps maps = BuildListMaps(NameTables(GetParam()));
    const MapCase cases[] = {
        {"JobList", &TListMaps::JobList, 154, 169, 169},     {"SelASkill", &TListMaps::SkillSets, 158, 227, 227},
        {"SelESkill1", &TListMaps::Skills, 507, 510, 510},   {"SelEffect", &TListMaps::Effects, 118, 122, 122},
        {"LearnList", &TListMaps::LearnList, 157, 179, 227}, {"SelItem", &TListMaps::Items, 294, 316, 316},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.List);
        const TListRows& rows = maps.*c.Rows;
        EXPECT_EQ(static_cast<int>(rows.Texts.size()), c.ExpectedRows);
        EXPECT_EQ(rows.Map.Rows(), c.ExpectedRows);
        // The sizes are asserted, not just expected, because the loop below indexes both vectors;
        // a mismatch ends the test before the remaining lists are checked.
        ASSERT_EQ(rows.Map.RowToId.size(), c.RowToIdSize);
        ASSERT_EQ(rows.Map.IdToRow.size(), c.IdToRowSize);
        // Both directions agree, ids ascend, and every unused entry is -1.
        int previous = -1;
        // Walks past the last text on purpose. For JobList, rows 0 to 153 carry ids and entries
        // 154 to 168 must hold -1.
        for (size_t row = 0; row < rows.Map.RowToId.size(); ++row) {
            const int id = rows.Map.RowToId[row];
            if (row >= rows.Texts.size()) {
                EXPECT_EQ(id, -1) << "row " << row;
                continue;
            }
            // Strictly greater also rules out duplicate ids, and starting from -1 lets id 0 be the
            // first row.
            EXPECT_GT(id, previous);
            previous = id;
            EXPECT_EQ(rows.Map.IdToRow[static_cast<size_t>(id)], static_cast<int>(row));
        }
        const auto used =
            std::count_if(rows.Map.IdToRow.begin(), rows.Map.IdToRow.end(), [](int r) { return r != -1; });
        // The loop showed that each row's id points back to it. An equal count then proves that no
        // further id claims a row; for SelItem that leaves 316 - 294 = 22 ids at -1.
        EXPECT_EQ(used, c.ExpectedRows);
    }
}

TEST_P(ListMapsTest, UnnamedAndPlaceholderIdsGetNoRow)
{
    const TListMaps maps = BuildListMaps(NameTables(GetParam()));
    // Job names start at id 1, so entry 0 exists only to keep the vector indexed by id.
    EXPECT_EQ(maps.JobList.Map.IdToRow[0], -1);
    EXPECT_EQ(maps.JobList.Map.IdToRow[57], -1);
    // The row after job 56 shows job 60.
    const int row56 = maps.JobList.Map.IdToRow[56];
    // Asserted because the value becomes an index in the next check. Ids 57 to 59 have no name, so
    // the next row jumps to 60.
    ASSERT_GE(row56, 0);
    EXPECT_EQ(maps.JobList.Map.RowToId[static_cast<size_t>(row56) + 1], 60);
    EXPECT_EQ(maps.LearnList.Map.IdToRow[0], -1);
    // 226 is the last valid index of the 227 entries, so this also checks the upper end of the
    // map.
    EXPECT_GE(maps.LearnList.Map.IdToRow[226], 0);
    // Only 254 and 255 have empty names. The other ids have a text, such as the placeholder of
    // 278, and still must get no row.
    for (int id : {254, 255, 278, 287, 290, 291, 296, 299, 306, 307, 314, 315})
        EXPECT_EQ(maps.Items.Map.IdToRow[static_cast<size_t>(id)], -1) << "item " << id;
    // Unlike job 0, item 0 and skill 0 are listed: item 0 has a real text meaning "none".
    EXPECT_EQ(maps.Items.Map.RowToId[0], 0);
    EXPECT_EQ(maps.Skills.Map.RowToId[0], 0);
    EXPECT_EQ(maps.Skills.Map.IdToRow[40], -1);
}

// Exactly these ids have no name in each table, in both editions.
TEST_P(ListMapsTest, EmptyNamesAreExactlyTheUnlistedIds)
{
    // Both ends are included: range(57, 59) gives 57, 58 and 59.
    auto range = [](int first, int last) {
        std::vector<int> ids;
        for (int id = first; id <= last; ++id)
            ids.push_back(id);
        return ids;
    };
    // Joins the parts in the order given without sorting, so they must be written in ascending
    // order to equal the list gathered by the scan below.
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
        // These counts explain the row counts above: JobNames has 3 + 2 + 4 + 5 = 14 empty ids,
        // and 169 entries less id 0 and those 14 leave 154 rows.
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
        // Element k stands for id FirstId + k, so element 56 of JobNames is reported as id 57.
        for (size_t k = 0; k < names.size(); ++k)
            if (names[k].empty())
                empty.push_back(c.FirstId + static_cast<int>(k));
        // Comparing whole lists catches both a name that went missing and one that was filled in
        // where none belongs.
        EXPECT_EQ(empty, c.EmptyIds);
    }
}

INSTANTIATE_TEST_SUITE_P(BothEditions, ListMapsTest, ::testing::Values(TEdition::Simplified, TEdition::Traditional));

TEST(NameTables, EditionsHaveTheSameShape)
{
    const TNameTables& s = NameTables(TEdition::Simplified);
    const TNameTables& t = NameTables(TEdition::Traditional);
    const TNameTable TNameTables::*tables[] = {&TNameTables::JobNames,      &TNameTables::ItemNames,
                                               &TNameTables::SkillSetNames, &TNameTables::SkillNames,
                                               &TNameTables::EffectNames,   &TNameTables::HuntNames};
    for (auto table : tables) {
        // Equal sizes must hold before the loop, which uses one index for both editions.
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
    // Together with entry 0 this fits three entries per number: 47 = (16 - 1) * 3 + (3 - 1).
    EXPECT_EQ(s.HuntNames[47], "怪物16-3");
}

TEST(NameTables, FormatListEntry)
{
    // The id is shown in upper-case hexadecimal, padded to two digits but not cut to them: 10
    // becomes 0A, while 300 is 12C.
    EXPECT_EQ(FormatListEntry(10, "x"), "0A x");
    EXPECT_EQ(FormatListEntry(0, "无"), "00 无");
    EXPECT_EQ(FormatListEntry(256, "y"), "100 y");
    EXPECT_EQ(FormatListEntry(300, "z"), "12C z");
}

TEST(NameTables, ParseNameTableCountsLinesExactly)
{
    TNameTable out;
    // The empty middle line counts as an entry, while the final line end does not open a fourth
    // one.
    EXPECT_TRUE(ParseNameTable("a\n\nc\n", 3, out));
    EXPECT_EQ(out, (TNameTable{"a", "", "c"}));
    // The carriage return is not part of the name, and the last line needs no line end.
    EXPECT_TRUE(ParseNameTable("a\r\nb", 2, out));
    EXPECT_EQ(out, (TNameTable{"a", "b"}));
    const TStatus tooFew = ParseNameTable("a\nb\n", 3, out);
    EXPECT_FALSE(tooFew);
    EXPECT_NE(tooFew.Reason().find("expected 3"), std::string::npos);
    EXPECT_FALSE(ParseNameTable("a\nb\nc\nd\n", 3, out));
    // Still the result of the CRLF parse, since both calls after it failed.
    EXPECT_EQ(out, (TNameTable{"a", "b"}));  // a failed parse leaves the table alone
}

}  // namespace

namespace {

// A user's name files: each one found replaces its built-in table when it
// passes the checks; otherwise it is reported with its line and left out.
class UserNameFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The object's address and the test run's random seed go into the name to keep tests
        // running at the same time out of each other's folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("quarnel-names-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "-" +
                   std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        // Clears what an earlier run may have left under the same name; a missing folder is no
        // error here.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // The built-in table's lines, with `change` applied, as a file's text.
    std::string Text(const TNameTable& table, const std::function<void(TNameTable&)>& change = {}) const
    {
        // Works on a copy, so `change` never alters the shared built-in table.
        TNameTable lines = table;
        // Calling an empty std::function would throw, so the default means "no change".
        if (change)
            change(lines);
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }
    void Write(const char* file, const std::string& text) const
    {
        // Binary mode keeps the line ends exactly as given, also on Windows. The temporary stream
        // closes at the end of the statement, so the text is on disk before the loader runs.
        std::ofstream(folder_ / file, std::ios::binary) << text;
    }

    std::filesystem::path folder_;
};

TEST_F(UserNameFiles, AValidFileReplacesItsTableAndTheRowsStay)
{
    const TNameTables& builtIn = NameTables(TEdition::Simplified);
    Write("JobNames.txt", Text(builtIn.JobNames, [](TNameTable& t) { t[0] = "见习骑士 甲"; }));
    // CRLF line ends and a byte-order mark are read as well.
    std::string skills = "\xEF\xBB\xBF" + Text(builtIn.SkillNames, [](TNameTable& t) { t[1] = "斩击"; });
    // The insert moves the line feed to at + 1, so the search resumes at at + 2; starting any
    // earlier would find the same one forever.
    for (size_t at = skills.find('\n'); at != std::string::npos; at = skills.find('\n', at + 2))
        skills.insert(at, "\r");
    Write("SkillNames.txt", skills);

    std::vector<TNameProblem> problems;
    const TNameTables tables = LoadNameTables(TEdition::Simplified, folder_, &problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(tables.JobNames[0], "见习骑士 甲");
    EXPECT_EQ(tables.SkillNames[1], "斩击");
    // No ItemNames.txt was written, so this table must come from the built-in set.
    EXPECT_EQ(tables.ItemNames, builtIn.ItemNames);

    const TListMaps maps = BuildListMaps(tables, builtIn);
    const TListMaps shipped = BuildListMaps(builtIn);
    // New names change the texts only; the row of each id stays where the built-in names put it.
    EXPECT_EQ(maps.JobList.Map.RowToId, shipped.JobList.Map.RowToId);
    EXPECT_EQ(maps.JobList.Texts[0], "01 见习骑士 甲");
    EXPECT_EQ(maps.Skills.Texts[1], "01 斩击");
}

TEST_F(UserNameFiles, ABadFileIsReportedWithItsLineAndTheBuiltInTableKept)
{
    const TNameTables& builtIn = NameTables(TEdition::Traditional);
    const size_t firstNamed = 0, firstEmpty = 56;  // job ids 57.. have no name
    struct TCase {
        const char* Name;
        std::string Text;
        size_t Line;
        TNameFault Fault;
    };
    // The first invalid text is a three-byte sequence cut after two bytes; the second spells "/"
    // in two bytes where UTF-8 allows only one.
    const std::vector<TCase> cases = {
        {"one line short", Text(builtIn.JobNames, [](TNameTable& t) { t.pop_back(); }), 0, TNameFault::LineCount},
        {"one line more", Text(builtIn.JobNames, [](TNameTable& t) { t.push_back("x"); }), 0, TNameFault::LineCount},
        {"invalid UTF-8", Text(builtIn.JobNames, [](TNameTable& t) { t[3] = "\xE8\xA7"; }), 4, TNameFault::InvalidUtf8},
        {"overlong form", Text(builtIn.JobNames, [](TNameTable& t) { t[4] = "\xC0\xAF"; }), 5, TNameFault::InvalidUtf8},
        {"41 characters",
         Text(builtIn.JobNames,
              [](TNameTable& t) {
                  t[7].clear();
                  for (int i = 0; i < 41; ++i)
                      t[7] += "名";
              }),
         8, TNameFault::TooLong},
        {"a named id left empty", Text(builtIn.JobNames, [&](TNameTable& t) { t[firstNamed].clear(); }), 1,
         TNameFault::NameMissing},
        {"an unnamed id named", Text(builtIn.JobNames, [&](TNameTable& t) { t[firstEmpty] = "新职业"; }), 57,
         TNameFault::NameNotAllowed},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case overwrites the file of the one before, so exactly one fault is present at a
        // time.
        Write("JobNames.txt", c.Text);
        std::vector<TNameProblem> problems;
        const TNameTables tables = LoadNameTables(TEdition::Traditional, folder_, &problems);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].File, "JobNames.txt");
        EXPECT_EQ(problems[0].Line, c.Line);
        EXPECT_EQ(problems[0].Fault, c.Fault);
        // One bad line rejects the whole file; the good lines are not merged in.
        EXPECT_EQ(tables.JobNames, builtIn.JobNames);
    }
    // 40 characters are allowed.
    Write("JobNames.txt", Text(builtIn.JobNames, [](TNameTable& t) {
              t[7].clear();
              for (int i = 0; i < 40; ++i)
                  t[7] += "名";
          }));
    std::vector<TNameProblem> problems;
    // The limit counts characters, not bytes: these 40 take 120 bytes in UTF-8.
    EXPECT_EQ(Utf8Length(LoadNameTables(TEdition::Traditional, folder_, &problems).JobNames[7]), 40u);
    EXPECT_TRUE(problems.empty());
}

TEST_F(UserNameFiles, SavedTablesLoadBackWhole)
{
    TNameTable hunts = NameTables(TEdition::Simplified).HuntNames;
    hunts[47] = "最后的怪物";
    // The subfolder does not exist yet, so saving has to create it.
    const auto path = folder_ / "sub folder" / "HuntNames.txt";
    ASSERT_TRUE(SaveNameTable(path, hunts));
    std::vector<TNameProblem> problems;
    EXPECT_EQ(LoadNameTables(TEdition::Simplified, path.parent_path(), &problems).HuntNames, hunts);
    EXPECT_TRUE(problems.empty());
    // Saving must not leave a file with the new-file suffix beside the finished one.
    EXPECT_FALSE(std::filesystem::exists(path.string() + std::string(NewFileSuffix)));
}

// The user's name files are read through the file layer, as the program's
// own files are: regular files only, no link followed, a failure of the
// system reported as an unreadable file (the built-in table kept), and
// paths past the old limit of 260 characters.
TEST_F(UserNameFiles, NameFilesAreReadThroughTheFileLayer)
{
    const TNameTables& builtIn = NameTables(TEdition::Simplified);
    const std::string renamed = Text(builtIn.JobNames, [](TNameTable& t) { t[0] = "见习骑士 乙"; });
    struct TCase {
        const char* Name;
        TFileFault Fault;
        bool Link;  // JobNames.txt a symbolic link to the valid file
        bool Read;  // the file's names are taken
    };
    const std::vector<TCase> cases = {
        {"a plain file", TFileFault::None, false, true},
        {"the open fails", TFileFault::OpenFails, false, false},
        {"the read fails", TFileFault::ReadFails, false, false},
        {"a link to a valid file", TFileFault::None, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clears the previous case's file or link, because a symbolic link cannot be created over
        // an existing name. Removing a link leaves its target alone.
        std::filesystem::remove(folder_ / "JobNames.txt");
        if (c.Link) {
            Write("elsewhere.txt", renamed);
            std::error_code error;
            std::filesystem::create_symlink(folder_ / "elsewhere.txt", folder_ / "JobNames.txt", error);
            if (error)
                continue;  // no links without privileges on Windows
        } else {
            Write("JobNames.txt", renamed);
        }
        std::vector<TFileEvent> trace;
        TraceFileOps(&trace);
        if (c.Fault != TFileFault::None)
            PlanFileFault(c.Fault);
        std::vector<TNameProblem> problems;
        const TNameTables tables = LoadNameTables(TEdition::Simplified, folder_, &problems);
        // Done before the checks, since a failing ASSERT leaves the test at once and would keep a
        // planned fault in force for later file work.
        ClearFileFaults();
        EXPECT_EQ(tables.JobNames[0], c.Read ? "见习骑士 乙" : builtIn.JobNames[0]);
        if (c.Read) {
            EXPECT_TRUE(problems.empty());
            // Guards the access to trace[0]. The first event must be the open of the name file
            // itself, in the shared read mode.
            ASSERT_FALSE(trace.empty());
            EXPECT_EQ(trace[0].Kind, TFileEvent::Open);
            EXPECT_EQ(trace[0].Mode, TOpenMode::ReadOwnShared);
            EXPECT_EQ(trace[0].Path, folder_ / "JobNames.txt");
        } else {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_EQ(problems[0].File, "JobNames.txt");
            EXPECT_EQ(problems[0].Fault, TNameFault::Unreadable);
        }
    }

    // Deeper than 260 characters: saved and read back.
    std::filesystem::path deep = folder_;
    // Grows by short parts, so only the total is long: from 50 characters, seven rounds of 41
    // (separator included) reach 337.
    while (deep.native().size() < 300)
        deep /= std::string(40, 'n');
    TNameTable hunts = builtIn.HuntNames;
    hunts[0] = "深处的怪物";
    ASSERT_TRUE(SaveNameTable(deep / "HuntNames.txt", hunts));
    std::vector<TNameProblem> problems;
    EXPECT_EQ(LoadNameTables(TEdition::Simplified, deep, &problems).HuntNames, hunts);
    EXPECT_TRUE(problems.empty());
    // Removed from the deepest up, by names the system takes at that length.
    EXPECT_TRUE(RemoveFile(deep / "HuntNames.txt"));
    // A folder can only be removed once empty, hence the file first and then each parent in turn.
    // The loop stops at folder_, which TearDown removes.
    for (; deep != folder_; deep = deep.parent_path()) {
        std::error_code error;
        EXPECT_TRUE(std::filesystem::remove(SystemPath(deep), error)) << error.message();
    }
}

}  // namespace
