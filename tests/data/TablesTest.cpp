// SPDX-License-Identifier: GPL-3.0-or-later
// Tables as CSV files: an unchanged export imports without a byte changed;
// id cells carry their names and read back in every form a user or a
// spreadsheet leaves them; one changed cell changes its record's unit and
// nothing else; every kind of error is reported with its line and column and
// nothing is written; a stored value outside a field's range survives; and
// the comparison lists exactly the fields that differ.

#include "data/Captions.h"
#include "data/Tables.h"
#include "tests/data/DataTestSupport.h"
#include "tests/fixtures/ExeBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using fixtures::ReadWholeFile;
using fixtures::TExeImage;

const TNameTables& Names() { return NameTables(TEdition::Simplified); }

class TablesTest : public ::testing::Test {
protected:
    // Loads exe from a fresh file.
    testsupport::TLoaded Load(const TExeImage& exe, const char* name = "EBOOT.BIN")
    {
        const std::filesystem::path path = dir_ / name;
        EXPECT_TRUE(exe.WriteTo(path));
        std::filesystem::remove(JournalPathFor(path));  // a new file: the journal of the one before is not its history
        testsupport::TLoaded data = testsupport::Load(path, 0);
        EXPECT_TRUE(data);
        return data;
    }

    testsupport::TTempDir dir_;
};

// The file's bytes outside [first, first + size).
std::vector<uint8_t> Outside(std::vector<uint8_t> bytes, uint32_t first, uint32_t size)
{
    bytes.erase(bytes.begin() + first, bytes.begin() + first + size);
    return bytes;
}

TEST_F(TablesTest, UnchangedExportImportsWithoutWriting)
{
    TExeImage exe;
    // A move of 200 is outside the page's range 1..127: it must survive.
    exe.SetByte(AreaInfo(TArea::Jobs).UnitOffset(5) + TJobRecord::Move, 200);
    auto data = Load(exe);
    const std::vector<uint8_t> before = ReadWholeFile(data->FileName);
    for (TEdition edition : {TEdition::Simplified, TEdition::Traditional}) {
        const std::vector<TTableFile> files = ExportTables(*data, edition);
        ASSERT_EQ(files.size(), Schema().size() + 1);
        EXPECT_EQ(files.back().Name, "columns.csv");
        const TImportPlan plan = PlanImport(*data, files, NameTables(edition));
        EXPECT_EQ(English(plan.Errors), std::vector<std::string>{});
        EXPECT_EQ(English(plan.Warnings), std::vector<std::string>{});
        EXPECT_TRUE(plan.Units.empty());
        EXPECT_TRUE(plan.Switches.empty());
        EXPECT_TRUE(plan.ChangedRecords().empty());
        EXPECT_TRUE(ApplyImport(data.get(), plan));
    }
    EXPECT_EQ(ReadWholeFile(data->FileName), before);
}

TEST_F(TablesTest, ExportShowsFieldsByKindAndLeavesForeignFieldsEmpty)
{
    TExeImage exe;
    TItemRecord item = *reinterpret_cast<const TItemRecord*>(exe.Unit(TArea::ItemRecords, 5).data());
    item[TItemRecord::Price] = 0x34;
    item[TItemRecord::Price + 1] = 0x12;
    exe.SetUnit(TArea::ItemRecords, 5, item.Span());
    exe.SetU16(AreaInfo(TArea::PoachItem1).UnitOffset(3), 0x13A);
    auto data = Load(exe);
    const std::string items = ExportTable(*data, *FindTable("items"), Names());
    ASSERT_TRUE(items.starts_with("\xEF\xBB\xBFid,attribute,price,"));
    const size_t row = items.find("\r\n05 " + Names().ItemNames[5] + ",");
    ASSERT_NE(row, std::string::npos);
    const std::string line = items.substr(row + 2, items.find("\r\n", row + 2) - row - 2);
    EXPECT_NE(line.find(",4660,"), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(",,,,")) << "a weapon has no evade or bonus: " << line;
    const std::string poach = ExportTable(*data, *FindTable("poach"), Names());
    EXPECT_NE(poach.find("\r\n03 " + Names().HuntNames[3] + ","), std::string::npos);
    EXPECT_NE(poach.find(",13A " + Names().ItemNames[0x13A] + ","), std::string::npos)
        << "ids of other tables are hexadecimal, with their names";
    const std::string attrs = ExportTable(*data, *FindTable("item_attrs"), Names());
    EXPECT_NE(attrs.find("\r\n01,"), std::string::npos) << "rows without names keep the bare id";
}

TEST_F(TablesTest, IdCellsCarryTheNameOfTheEditionAndAMarkWithoutOne)
{
    auto data = Load(TExeImage());
    // Skill 1E0 has a name, 1E1 none: a spreadsheet reads both bare ids as numbers.
    ASSERT_FALSE(Names().SkillNames[0x1E0].empty());
    ASSERT_TRUE(Names().SkillNames[0x1E1].empty());
    const TTableFile files[] = {{"learn_sets.csv", "id,slot1,slot2\r\nB1,1E0,1E1\r\n"}};
    ASSERT_TRUE(ApplyImport(data.get(), PlanImport(*data, files, Names())));
    for (TEdition edition : {TEdition::Simplified, TEdition::Traditional}) {
        const TNameTables& names = NameTables(edition);
        const std::string text = ExportTable(*data, *FindTable("learn_sets"), names);
        // Not "1E1 -", which spreadsheets read as the number -1E1.
        const std::string mark = edition == TEdition::Traditional ? "（無名）" : "（无名）";
        const std::string row =
            "\r\nB1 " + names.SkillSetNames[0xB1] + ",1E0 " + names.SkillNames[0x1E0] + ",1E1 " + mark + ",";
        EXPECT_NE(text.find(row), std::string::npos) << row;
    }
}

// Every form an id cell may come back in: the forms this program writes,
// bare ids of earlier exports, names of either edition or renamed ones, and
// the numbers spreadsheets make of ids, which are refused.
TEST_F(TablesTest, IdCellFormsAreReadOrRefused)
{
    const TNameTables& simplified = NameTables(TEdition::Simplified);
    const TNameTables& traditional = NameTables(TEdition::Traditional);
    const std::string keepAsText =
        " looks like an id that a spreadsheet turned into a number; keep the id columns as text";
    struct TCase {
        bool Workbook;
        std::string Cell;     // slot1 of skill set B1
        bool Number;          // a workbook's number cell
        int Value;            // the slot's skill after the import; -1: refused
        std::string Message;  // the error, or else the warning; empty: none
    };
    const TCase cases[] = {
        {false, "1E0", false, 0x1E0, ""},
        {false, "1e0", false, 0x1E0, ""},
        {false, "1E0 " + simplified.SkillNames[0x1E0], false, 0x1E0, ""},
        {false, "1E0 " + traditional.SkillNames[0x1E0], false, 0x1E0, ""},
        {false, "1E1 -", false, 0x1E1, ""},
        {false, "1E1 （无名）", false, 0x1E1, ""},
        {false, "1E1 （無名）", false, 0x1E1, ""},
        {false, "1E0 （无名）", false, 0x1E0, ""},  // the mark is no name, so no other name
        {false, "1E0 火焰", false, 0x1E0,
         "learn_sets.csv:2:slot1: 火焰 is not the name of 1E0 (" + simplified.SkillNames[0x1E0] + "); the id is taken"},
        {true, "1E0 火焰", false, 0x1E0,
         "learn_sets!B2:slot1: 火焰 is not the name of 1E0 (" + simplified.SkillNames[0x1E0] + "); the id is taken"},
        {false, "1.00E+00", false, -1, "learn_sets.csv:2:slot1: 1.00E+00" + keepAsText},
        {false, "6.40E+02", false, -1, "learn_sets.csv:2:slot1: 6.40E+02" + keepAsText},
        {false, "1E+09", false, -1, "learn_sets.csv:2:slot1: 1E+09" + keepAsText},
        {false, "480.0", false, -1, "learn_sets.csv:2:slot1: 480.0" + keepAsText},
        {true, "480", true, -1, "learn_sets!B2:slot1: 480" + keepAsText},
        {false, "zz", false, -1, "learn_sets.csv:2:slot1: zz is not a hexadecimal id"},
        {false, "-1", false, -1, "learn_sets.csv:2:slot1: -1 is not a hexadecimal id"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Cell);
        auto data = Load(TExeImage());
        const std::vector<uint8_t> before = ReadWholeFile(data->FileName);
        TTableSheet sheet;
        sheet.Name = c.Workbook ? "learn_sets" : "learn_sets.csv";
        sheet.Workbook = c.Workbook;
        sheet.HeaderLine = 1;
        sheet.Header = {"id", "slot1"};
        sheet.Rows = {{2, {"B1", c.Cell}, {false, c.Number}}};
        const TImportPlan plan = PlanImport(*data, std::span(&sheet, 1), Names());
        if (c.Value < 0) {
            EXPECT_EQ(English(plan.Errors), std::vector<std::string>{c.Message});
            EXPECT_FALSE(ApplyImport(data.get(), plan));
            EXPECT_EQ(ReadWholeFile(data->FileName), before);
            continue;
        }
        EXPECT_EQ(English(plan.Errors), std::vector<std::string>{});
        EXPECT_EQ(English(plan.Warnings),
                  c.Message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Message});
        ASSERT_TRUE(ApplyImport(data.get(), plan));
        const TTableDef& sets = *FindTable("learn_sets");
        EXPECT_EQ(ReadCell(*data, sets, TableColumns(sets)[0], 0xB1), c.Value);
    }

    // The row's own id: a rewritten one is refused as well.
    auto data = Load(TExeImage());
    const TTableFile files[] = {{"skills.csv", "id,mp_cost\r\n1.00E+00,5\r\n"}};
    EXPECT_EQ(English(PlanImport(*data, files, Names()).Errors),
              std::vector<std::string>{"skills.csv:2:id: 1.00E+00" + keepAsText});
}

TEST_F(TablesTest, OneChangedCellChangesOnlyItsRecordsUnit)
{
    struct TCase {
        const char* File;
        const char* Text;  // only id and the changed column
        TArea Area;
        int Index;
        const char* Key;
        int Value;
    };
    const TCase cases[] = {
        {"items.csv", "id,price\r\n05,1234\r\n", TArea::ItemRecords, 5, "price", 1234},
        {"items.csv", "id,name,phys_evade\n81 renamed,ignored,42\n", TArea::ShieldData, 1, "phys_evade", 42},
        {"jobs.csv", "id,equip.sword\r\n0A,1\r\n", TArea::Jobs, 10, "equip.sword", 1},
        {"learn_sets.csv", "id,slot2\r\nB1,1FD\r\n", TArea::MonsterSkillSets, 1, "slot2", 0x1FD},
        {"special.csv", "id,level3_jp\r\n00,777\r\n", TArea::JobLevelJp, 2, "level3_jp", 777},
        {"poach.csv", "id,poach2\r\n02,10\r\n", TArea::PoachItem2, 2, "poach2", 0x10},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        auto data = Load(TExeImage());
        const std::vector<uint8_t> before = ReadWholeFile(data->FileName);
        const TTableFile files[] = {{c.File, c.Text}};
        const TImportPlan plan = PlanImport(*data, files, Names());
        ASSERT_EQ(English(plan.Errors), std::vector<std::string>{});
        ASSERT_EQ(plan.Units.size(), 1u);
        ASSERT_TRUE(ApplyImport(data.get(), plan));

        const TAreaInfo& area = AreaInfo(c.Area);
        const uint32_t at = area.UnitOffset(c.Index);
        const std::vector<uint8_t> after = ReadWholeFile(data->FileName);
        EXPECT_EQ(Outside(after, at, area.UnitSize), Outside(before, at, area.UnitSize));
        const TFieldDef& field = *plan.Units[0].Part->Field(c.Key);
        EXPECT_EQ(ReadField(field, std::span(after).subspan(at, area.UnitSize)), c.Value);
        EXPECT_EQ(plan.ChangedRecords().size(), 1u);
    }
}

TEST_F(TablesTest, SwitchCellGoesThroughItsSetter)
{
    auto data = Load(TExeImage());
    const int before = GetBraveFaithFlag(data.get());
    const std::string text = "id,brave_faith_kept\r\n00," + std::to_string(1 - before) + "\r\n";
    const TTableFile files[] = {{"special.csv", text}};
    const TImportPlan plan = PlanImport(*data, files, Names());
    ASSERT_EQ(English(plan.Errors), std::vector<std::string>{});
    ASSERT_EQ(plan.Switches.size(), 1u);
    EXPECT_TRUE(plan.Units.empty());
    ASSERT_TRUE(ApplyImport(data.get(), plan));
    auto reloaded = testsupport::Load(data->FileName, 0);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(GetBraveFaithFlag(reloaded.get()), 1 - before);
}

TEST_F(TablesTest, StoredValueOutsideTheRangeSurvivesAWriteOfItsUnit)
{
    TExeImage exe;
    const uint32_t job = AreaInfo(TArea::Jobs).UnitOffset(5);
    exe.SetByte(job + TJobRecord::Move, 200);
    auto data = Load(exe);
    const TTableFile files[] = {{"jobs.csv", "id,move,hp_growth\r\n05,200,7\r\n"}};
    const TImportPlan plan = PlanImport(*data, files, Names());
    ASSERT_EQ(English(plan.Errors), std::vector<std::string>{});
    ASSERT_EQ(plan.Units.size(), 1u);
    ASSERT_TRUE(ApplyImport(data.get(), plan));
    const std::vector<uint8_t> after = ReadWholeFile(data->FileName);
    EXPECT_EQ(after[job + TJobRecord::Move], 200);
    EXPECT_EQ(after[job + TJobRecord::Growth], 7);
}

TEST_F(TablesTest, EveryErrorIsReportedAndNothingIsWritten)
{
    TExeImage exe;
    exe.SetByte(AreaInfo(TArea::SkillCalcTypes).UnitOffset(0), 0);
    auto data = Load(exe);
    const std::vector<uint8_t> before = ReadWholeFile(data->FileName);
    const TTableFile files[] = {
        {"items.csv",
         "id,name,price,weapon.melee,power,phys_evade\r\n"
         "01,,100,1,5,\r\n"    // fine, would be written without the others
         "zz,,1,0,0,\r\n"      // not an id
         "13C,,1,0,0,\r\n"     // beyond the table
         "01,,1,0,0,\r\n"      // twice
         "02,,70000,0,0,\r\n"  // above
         "03,,abc,0,0,\r\n"    // not a number
         "04,,1,2,0,\r\n"      // flag
         "06,,1,0,-1,\r\n"     // below
         "07,,1,0,0,5\r\n"     // a weapon has no evade
         "08,,1\"x,0,0,\r\n"   // malformed
         "09,,1,0\r\n"},       // short
        {"jobs.csv", "id,name,bogus\r\n01,,1\r\n"},
        {"poach.csv", "name,poach1\r\nx,13C\r\n"},
        {"learn_sets.csv", "id,slot1\r\n01,200\r\n"},
        {"notes.csv", "a\r\n"},
        {"columns.csv", "not read\"\r\n"},
    };
    const TImportPlan plan = PlanImport(*data, files, Names());
    const std::vector<std::string> expected = {
        "items.csv:3:id: zz is not an id of this table",
        "items.csv:4:id: 13C is not an id of this table",
        "items.csv:5:id: 01 appears twice (first on line 2)",
        "items.csv:6:price: 70000 is above the largest value 32767",
        "items.csv:7:price: abc is not a number",
        "items.csv:8:weapon.melee: 2 is not 0 or 1",
        "items.csv:9:power: -1 is below the smallest value 0",
        "items.csv:10:phys_evade: 5 is given for a row that has no such field",
        "items.csv:11: malformed line: a quote inside an unquoted field",
        "items.csv:12: malformed line: 4 fields, the header has 6",
        "jobs.csv:1:bogus: unknown column",
        "poach.csv:1:id: no id column",
        "learn_sets.csv:2:slot1: 200 is above the largest value 1FF",
        "notes.csv: not a table file",
    };
    EXPECT_EQ(English(plan.Errors), expected);
    // The window's Chinese: columns by caption, no English but what the user
    // wrote (a cell's text, an unknown column's header).
    for (const TLanguage language : {TLanguage::Simplified, TLanguage::Traditional})
        for (const TMessage& m : plan.Errors) {
            std::string text = FormatMessage(m, language);
            SCOPED_TRACE(text);
            for (const std::string& own : {m.Text, m.Kind == TMessageKind::UnknownColumn ? m.Key : std::string()})
                if (const size_t at = own.empty() ? std::string::npos : text.find(own); at != std::string::npos)
                    text.erase(at, own.size());
            EXPECT_EQ(testsupport::EnglishWords(text), std::vector<std::string>{});
        }
    EXPECT_TRUE(plan.Units.empty());
    EXPECT_FALSE(ApplyImport(data.get(), plan));
    EXPECT_EQ(ReadWholeFile(data->FileName), before);
}

TEST_F(TablesTest, ComparisonListsExactlyTheFieldsThatDiffer)
{
    TExeImage exeA;
    auto a = Load(exeA, "a.bin");
    TExeImage exeB;
    const uint32_t job = AreaInfo(TArea::Jobs).UnitOffset(7);
    exeB.SetByte(job + TJobRecord::Move, static_cast<uint8_t>(exeA.Bytes()[job + TJobRecord::Move] + 1));
    exeB.SetU16(AreaInfo(TArea::PoachItem1).UnitOffset(4), 0x20);
    auto b = Load(exeB, "b.bin");

    const std::vector<TFieldDifference> differences = CompareTables(*a, *b, Names());
    ASSERT_EQ(differences.size(), 2u);
    const int move = exeA.Bytes()[job + TJobRecord::Move];
    EXPECT_EQ(differences[0].Table, "jobs");
    EXPECT_EQ(differences[0].IdText, "07");
    EXPECT_EQ(differences[0].Key, "move");
    EXPECT_EQ(differences[0].ValueA, std::to_string(move));
    EXPECT_EQ(differences[0].ValueB, std::to_string(move + 1));
    EXPECT_EQ(differences[1].Table, "poach");
    EXPECT_EQ(differences[1].Key, "poach1");
    EXPECT_EQ(differences[1].ValueB, "20");
    EXPECT_TRUE(CompareTables(*a, *a, Names()).empty());
}

// Once the file holds the converted poach table, PoachItem2 lies inside the
// learn sets 7E (slots 8 to 22) to 82 (its high-bit field and so every slot).
// Those bytes are poach entries: the learn table exports them empty, refuses
// them on import, and leaves them to the poach table in a comparison. Each
// table's import leaves the other's fields alone; in a file that is not
// converted set 7E is whole.
TEST_F(TablesTest, PoachBytesInsideTheLearnSetsAreThePoachTables)
{
    auto data = Load(TExeImage());
    ASSERT_TRUE(data->PoachConvertedInFile);
    const TTableDef& learn = *FindTable("learn_sets");
    const std::vector<TTableColumn> columns = TableColumns(learn);
    auto slotCell = [&](const TGameData& d, int set, int slot) {
        return ReadCell(d, learn, columns[static_cast<size_t>(slot - 1)], set);
    };
    for (int slot = 1; slot <= 22; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_TRUE(slotCell(*data, 0x7D, slot).has_value());
        EXPECT_EQ(slotCell(*data, 0x7E, slot).has_value(), slot < 8);
        EXPECT_FALSE(slotCell(*data, 0x7F, slot).has_value());
        EXPECT_FALSE(slotCell(*data, 0x82, slot).has_value());
        EXPECT_TRUE(slotCell(*data, 0x83, slot).has_value());
    }
    const std::string exported = ExportTable(*data, learn, Names());
    const size_t row = exported.find("\r\n7E " + Names().SkillSetNames[0x7E] + ",");
    ASSERT_NE(row, std::string::npos);
    const std::string line = exported.substr(row + 2, exported.find("\r\n", row + 2) - row - 2);
    EXPECT_TRUE(line.ends_with(std::string(15, ','))) << line;  // slots 8..22 empty
    EXPECT_FALSE(line.ends_with(std::string(16, ','))) << line;

    struct TCase {
        const char* File;
        const char* Text;
        const char* Error;         // nullptr: the import goes through
        const char* ChangedTable;  // the one table the comparison lists afterwards
    };
    const TCase cases[] = {
        {"poach.csv", "id,poach2\r\n00,12C\r\n07,101\r\n", nullptr, "poach"},
        {"learn_sets.csv", "id,slot1,slot7\r\n7E,12C,101\r\n", nullptr, "learn_sets"},
        {"learn_sets.csv", "id,slot8\r\n7E,5\r\n",
         "learn_sets.csv:2:slot8: the bytes of this field hold the poach table (poach.csv, poach2) in this file; leave "
         "the cell empty",
         nullptr},
        {"learn_sets.csv", "id,slot7,slot22\r\n7E,5,6\r\n",
         "learn_sets.csv:2:slot22: the bytes of this field hold the poach table (poach.csv, poach2) in this file; leave "
         "the cell empty",
         nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        auto edited = Load(TExeImage(), "edited.bin");
        auto original = Load(TExeImage(), "original.bin");
        const TTableFile files[] = {{c.File, c.Text}};
        const TImportPlan plan = PlanImport(*edited, files, Names());
        if (c.Error) {
            EXPECT_EQ(English(plan.Errors), std::vector<std::string>{c.Error});
            EXPECT_FALSE(ApplyImport(edited.get(), plan));
            EXPECT_EQ(ReadWholeFile(edited->FileName), ReadWholeFile(original->FileName));
            continue;
        }
        ASSERT_EQ(English(plan.Errors), std::vector<std::string>{});
        ASSERT_TRUE(ApplyImport(edited.get(), plan));
        const std::vector<TFieldDifference> differences = CompareTables(*original, *edited, Names());
        ASSERT_EQ(differences.size(), 2u);
        for (const TFieldDifference& d : differences)
            EXPECT_EQ(d.Table, c.ChangedTable) << d.IdText << " " << d.Key;
    }

    // Not converted in the file: set 7E is the learn table's, all of it.
    data->PoachConvertedInFile = false;
    for (int slot = 1; slot <= 22; ++slot)
        EXPECT_TRUE(slotCell(*data, 0x7E, slot).has_value()) << slot;
    const TTableFile whole[] = {{"learn_sets.csv", "id,slot8\r\n7E,5\r\n"}};
    EXPECT_EQ(English(PlanImport(*data, whole, Names()).Errors), std::vector<std::string>{});
}

// A number cell in every spelling a spreadsheet or a script writes a whole
// number in; a fraction or a text says which it is.
TEST_F(TablesTest, NumberCellsTakeWholeNumbersInAnySpelling)
{
    struct TCase {
        const char* Key;
        const char* Cell;
        int Value;            // -1: refused
        const char* Message;  // the error
    };
    const TCase cases[] = {
        {"price", "71", 71, ""},
        {"price", "71.0", 71, ""},
        {"price", "77.00", 77, ""},
        {"price", "7.7E1", 77, ""},
        {"price", "7.7e+1", 77, ""},
        {"weapon.melee", "1.0", 1, ""},
        {"price", "77.5", -1, "items.csv:2:price: 77.5 is not a whole number"},
        {"price", "7.75E1", -1, "items.csv:2:price: 7.75E1 is not a whole number"},
        {"price", "seven", -1, "items.csv:2:price: seven is not a number"},
        {"price", "inf", -1, "items.csv:2:price: inf is not a number"},
        {"price", "7.0E9", -1, "items.csv:2:price: 7.0E9 is above the largest value 32767"},
        {"weapon.melee", "0.5", -1, "items.csv:2:weapon.melee: 0.5 is not a whole number"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Cell);
        auto data = Load(TExeImage());
        const std::vector<uint8_t> before = ReadWholeFile(data->FileName);
        const TTableFile files[] = {{"items.csv", std::string("id,") + c.Key + "\r\n01," + c.Cell + "\r\n"}};
        const TImportPlan plan = PlanImport(*data, files, Names());
        if (c.Value < 0) {
            EXPECT_EQ(English(plan.Errors), std::vector<std::string>{c.Message});
            continue;
        }
        ASSERT_EQ(English(plan.Errors), std::vector<std::string>{});
        ASSERT_TRUE(ApplyImport(data.get(), plan));
        const TTableDef& items = *FindTable("items");
        for (const TTableColumn& column : TableColumns(items))
            if (column.Key == c.Key) {
                EXPECT_EQ(ReadCell(*data, items, column, 1), c.Value);
            }
    }
}

// Item attributes read as the item_attrs table's ids where people read a
// list, and stay decimal where a program reads the values again (diff --csv,
// change sets, the table files).
TEST_F(TablesTest, ItemAttributesShowInHexadecimalOnlyWherePeopleReadThem)
{
    const TTableDef& items = *FindTable("items");
    const std::vector<TTableColumn> columns = TableColumns(items);
    const auto column = [&](const char* key) {
        return *std::find_if(columns.begin(), columns.end(), [&](const TTableColumn& c) { return c.Key == key; });
    };
    struct TCase {
        const char* Key;
        int Value;
        const char* Shown;
        const char* Stored;
    };
    const TCase cases[] = {{"attribute", 16, "10", "16"}, {"attribute", 255, "FF", "255"}, {"price", 16, "16", "16"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Key);
        EXPECT_EQ(ShownCell(column(c.Key), c.Value), c.Shown);
        EXPECT_EQ(FormatCell(column(c.Key), c.Value), c.Stored);
        EXPECT_EQ(ShownValue("items", c.Key, c.Stored), c.Shown);
        EXPECT_EQ(ExportCell(column(c.Key), c.Value, Names()), c.Stored);
    }
}

// A header row of captions, as a script saves a workbook it read without the
// header's notes: either edition's captions name the columns; columns that
// share a caption take its keys in order, or by pandas' "caption.1".
TEST_F(TablesTest, HeaderNamesColumnsByKeyOrCaption)
{
    const TTableDef& jobs = *FindTable("jobs");
    const std::vector<TTableColumn> columns = TableColumns(jobs);
    // Two columns of the same caption (bits of two groups named alike).
    std::map<std::string, std::vector<std::string>> keysOf;
    for (const TTableColumn& c : columns)
        keysOf[ColumnCaption("jobs", c.Key, TEdition::Simplified)].push_back(c.Key);
    const auto shared = std::find_if(keysOf.begin(), keysOf.end(), [](const auto& k) { return k.second.size() > 1; });
    ASSERT_NE(shared, keysOf.end()) << "the jobs table has no shared caption to try";
    const std::string twice = shared->first;
    const std::string first = shared->second[0], second = shared->second[1];
    const std::string move = ColumnCaption("jobs", "move", TEdition::Simplified);
    const std::string moveTraditional = ColumnCaption("jobs", "move", TEdition::Traditional);
    const std::string id = ColumnCaption("jobs", "id", TEdition::Simplified);
    struct TCase {
        std::string Header;
        std::string Row;
        std::vector<std::string> Changed;  // keys; empty: refused
        std::string Error;
    };
    auto job = [&](int value) { return std::to_string(value); };
    auto data = Load(TExeImage());
    auto cellOf = [&](const std::string& key) {
        for (const TTableColumn& c : columns)
            if (c.Key == key)
                return *ReadCell(*data, jobs, c, 5);
        return -1;
    };
    const int moveTo = cellOf("move") == 3 ? 4 : 3;
    const int firstNow = cellOf(first), secondNow = cellOf(second);
    const TCase cases[] = {
        {id + "," + move, "05," + job(moveTo), {"move"}, ""},
        {"id," + moveTraditional, "05," + job(moveTo), {"move"}, ""},
        {"id," + twice + "," + twice, "05," + job(1 - firstNow) + "," + job(secondNow), {first}, ""},
        {"id," + twice + "," + twice, "05," + job(firstNow) + "," + job(1 - secondNow), {second}, ""},
        {"id," + twice + "," + twice + ".1", "05," + job(firstNow) + "," + job(1 - secondNow), {second}, ""},
        {"id,移动力（旧）", "05,1", {}, "jobs.csv:1:移动力（旧）: unknown column"},
        {"id," + move + "," + move, "05,1,1", {}, "jobs.csv:1:move: column appears twice"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Header);
        const TTableFile files[] = {{"jobs.csv", c.Header + "\r\n" + c.Row + "\r\n"}};
        const TImportPlan plan = PlanImport(*data, files, Names());
        if (c.Changed.empty()) {
            EXPECT_EQ(English(plan.Errors), std::vector<std::string>{c.Error});
            continue;
        }
        ASSERT_EQ(English(plan.Errors), std::vector<std::string>{});
        std::vector<std::string> changed;
        for (const TFieldDifference& d : PlannedChanges(*data, plan, Names()))
            changed.push_back(d.Key);
        EXPECT_EQ(changed, c.Changed);
    }
}

// Whatever a file holds, what is said about it stays short: a cell is quoted
// in part, the first errors are listed and the others counted, and a line of
// millions of fields is one error.
TEST_F(TablesTest, MessagesAboutAFileStayBounded)
{
    auto data = Load(TExeImage());
    std::string text = "id,price\r\n01," + std::string(100000, '9') + "x\r\n";
    for (int i = 0; i < 2000; ++i)
        text += "02,1\r\n";  // the same id again and again
    for (int i = 0; i < 500; ++i)
        text += "03\r\n";  // too few fields
    const TTableFile files[] = {{"items.csv", text}};
    const TImportPlan plan = PlanImport(*data, files, Names());
    ASSERT_EQ(plan.Errors.size(), TImportPlan::MaxErrors);
    EXPECT_EQ(plan.Errors.size() + static_cast<size_t>(plan.MoreErrors), 1u + 1999u + 500u);
    const std::string first = FormatMessage(plan.Errors[0], TLanguage::English);
    EXPECT_EQ(first, "items.csv:2:price: " + std::string(QuotedCharacters, '9') + "… is not a number");
    EXPECT_EQ(FormatMoreErrors(plan.MoreErrors, TLanguage::English), "and 2400 more errors");
    EXPECT_FALSE(plan.Ok());

    const TTableFile wide[] = {{"items.csv", "id,price\r\n" + std::string(3000000, ',') + "\r\n01,5\r\n"}};
    const TImportPlan widePlan = PlanImport(*data, wide, Names());
    EXPECT_EQ(English(widePlan.Errors), std::vector<std::string>{"items.csv:2: malformed line: more than 1024 fields"});
}

// Excel's plain "CSV" on a Chinese Windows saves in its code page (GBK,
// Big5), "Unicode text" in UTF-16 with tabs: each is read when it decodes
// cleanly, the edition's code page first, the other when its text holds
// the names (Big5 nearly always decodes as GBK too); a file in none of them
// and a NUL byte each get one message.
TEST_F(TablesTest, TableFilesInOtherEncodingsAreReadOrNamed)
{
    // "B1 怪物技能,1E0 被动" and its Traditional names, after "id,slot1\r\nB1 ".
    const std::string gbk = "\xB9\xD6\xCE\xEF\xBC\xBC\xC4\xDC\x2C\x31\x45\x30\x20\xB1\xBB\xB6\xAF";
    const std::string big5 = "\xA9\xC7\xAA\xAB\xA7\xDE\xAF\xE0\x2C\x31\x45\x30\x20\xB3\x51\xB0\xCA";
    auto utf16 = [](std::string_view ascii, bool bigEndian, bool mark) {
        std::string out = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
        for (char ch : ascii)
            out += bigEndian ? std::string{'\0', ch} : std::string{ch, '\0'};
        return out;
    };
    const std::string header = "id,slot1\r\nB1 ";
    struct TCase {
        const char* What;
        TEdition Edition;
        std::string Bytes;
        std::string Warning;  // empty: refused with Error
        std::string Error;
    };
    const TCase cases[] = {
        {"GBK", TEdition::Simplified, header + gbk + "\r\n", "learn_sets.csv: read as GBK (GB18030), not UTF-8", ""},
        {"GBK, Traditional edition", TEdition::Traditional, header + gbk + "\r\n",
         "learn_sets.csv: read as GBK (GB18030), not UTF-8", ""},
        {"Big5", TEdition::Traditional, header + big5 + "\r\n", "learn_sets.csv: read as Big5, not UTF-8", ""},
        {"Big5, Simplified edition", TEdition::Simplified, header + big5 + "\r\n",
         "learn_sets.csv: read as Big5, not UTF-8", ""},
        {"UTF-16LE", TEdition::Simplified, utf16("id\tslot1\r\nB1\t1E0\r\n", false, true),
         "learn_sets.csv: read as UTF-16, not UTF-8", ""},
        {"UTF-16BE", TEdition::Simplified, utf16("id,slot1\r\nB1,1E0\r\n", true, true),
         "learn_sets.csv: read as UTF-16, not UTF-8", ""},
        {"UTF-16LE without a mark", TEdition::Simplified, utf16("id,slot1\r\nB1,1E0\r\n", false, false),
         "learn_sets.csv: read as UTF-16, not UTF-8", ""},
        {"neither", TEdition::Simplified, header + gbk + "\xFF\r\n", "",
         "learn_sets.csv: not UTF-8 text (it looks like GBK (GB18030)); save it from the spreadsheet as \"CSV UTF-8\""},
        {"neither, Traditional edition", TEdition::Traditional, header + big5 + "\xFF\r\n", "",
         "learn_sets.csv: not UTF-8 text (it looks like Big5); save it from the spreadsheet as \"CSV UTF-8\""},
        {"NUL", TEdition::Simplified, std::string("id,slot1\r\nB1,1E0\0\r\n", 20), "",
         "learn_sets.csv:2: holds a NUL byte: not a text table (a UTF-16 file saved without its byte-order mark?)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        auto data = Load(TExeImage());
        const TTableSheet sheet = SheetOfCsv({"learn_sets.csv", c.Bytes}, c.Edition);
        const TImportPlan plan = PlanImport(*data, std::span(&sheet, 1), NameTables(c.Edition));
        if (c.Warning.empty()) {
            EXPECT_EQ(English(plan.Errors), std::vector<std::string>{c.Error});
            continue;
        }
        ASSERT_EQ(English(plan.Errors), std::vector<std::string>{});
        // Read right: no name is taken for another.
        EXPECT_EQ(English(plan.Warnings), std::vector<std::string>{c.Warning});
        ASSERT_TRUE(ApplyImport(data.get(), plan));
        const TTableDef& sets = *FindTable("learn_sets");
        EXPECT_EQ(ReadCell(*data, sets, TableColumns(sets)[0], 0xB1), 0x1E0);
    }
}

}  // namespace
