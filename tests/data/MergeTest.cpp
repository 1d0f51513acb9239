// SPDX-License-Identifier: GPL-3.0-or-later
// The merge of other people's mods with the user's own edits: the three-way
// rule field by field and for bytes outside the tables, two mods against
// each other, the sides chosen by preference, and change sets read and
// refused with the line that is wrong.

#include "data/patch/ChangeSet.h"
#include "data/patch/Merge.h"
#include "tests/fixtures/ExeBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fixtures::TExeImage;

const TNameTables& Names() { return NameTables(TEdition::Simplified); }

// The tables of an executable in memory, as the merge compares them.
TGameData Tables(const TExeImage& exe)
{
    // An image still in the shipped layout is converted after loading, so a shipped and a
    // converted executable compare field by field in the same layout.
    TGameData data;
    bool unconverted = false;
    const auto bytes = exe.Bytes();
    // The copy has no bounds check of its own, so the size passed to LoadGameData must be that of
    // the same bytes.
    const TImageReader read = [&](int64_t pos, std::span<uint8_t> out) {
        std::copy(bytes.begin() + pos, bytes.begin() + pos + static_cast<int64_t>(out.size()), out.begin());
        return TStatus::Success();
    };
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in a function that returns one.
    EXPECT_TRUE(LoadGameData(read, static_cast<int64_t>(bytes.size()), data, &unconverted));
    if (unconverted)
        ConvertInCopy(data);
    return data;
}

// Where two executables differ, as a decoder gives it.
std::vector<TPatchRun> Runs(const TExeImage& from, const TExeImage& to)
{
    // Both images must be equally long, since the loop runs over the first one's size and indexes
    // the second with it.
    std::vector<TPatchRun> runs;
    const auto a = from.Bytes(), b = to.Bytes();
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        // A run grows only while the next difference sits right at its end. Differences at 10, 11
        // and 13 give two runs: offset 10 with two bytes, offset 13 with one.
        if (runs.empty() ||
            runs.back().Offset + static_cast<int64_t>(runs.back().Bytes.size()) != static_cast<int64_t>(i))
            runs.push_back({static_cast<int64_t>(i), {}});
        runs.back().Bytes.push_back(b[i]);
    }
    return runs;
}

TMod ModOf(const TExeImage& base, const TExeImage& theirs, const char* name)
{
    // The name is only a label for the checks on sources: the format is Vcdiff even where a test
    // passes a name ending in .csv or .ips.
    TMod mod;
    mod.Name = name;
    mod.Format = TPatchFormat::Vcdiff;
    const std::vector<TPatchRun> runs = Runs(base, theirs);
    const auto bytes = base.Bytes();
    // The mod is worked out from both sides' tables and the raw runs together. The reader serves
    // the base's bytes, not theirs; their side arrives through the runs.
    EXPECT_TRUE(ModChanges(
        Tables(base), Tables(theirs), runs,
        [&](int64_t pos, std::span<uint8_t> out) {
            std::copy(bytes.begin() + pos, bytes.begin() + pos + static_cast<int64_t>(out.size()), out.begin());
            return true;
        },
        &mod));
    return mod;
}

TApplyPlan Plan(std::vector<TMod> mods, const TExeImage& ours)
{
    // Ours is given twice, as tables for the fields and as raw bytes for what lies outside them.
    // The last callback names every offset "executable code", which the checks on Region rely on.
    const auto bytes = ours.Bytes();
    return PlanMerge(
        std::move(mods), Tables(ours), Names(),
        [&](int64_t pos, std::span<uint8_t> out) {
            std::copy(bytes.begin() + pos, bytes.begin() + pos + static_cast<int64_t>(out.size()), out.begin());
            return true;
        },
        [](int64_t) { return std::string("executable code"); });
}

// A job's move, stored into the executable's bytes.
constexpr int JobId = 5;
void SetMove(TExeImage& exe, int value)
{
    const TPartDef& part = SchemaPart("jobs", "job");
    const TUnitRef unit = *FindUnit(part, JobId);
    // The whole unit is copied, changed in one field and written back, so the job's other fields
    // keep their bytes.
    std::vector<uint8_t> bytes(exe.Unit(unit.Area, unit.Index).begin(), exe.Unit(unit.Area, unit.Index).end());
    StoreField(SchemaField("jobs", "job", "move"), bytes, value);
    exe.SetUnit(unit.Area, unit.Index, bytes);
}
int MoveOf(const TExeImage& exe)
{
    // Reads through the same part, unit and field as SetMove, so a value stored there comes back
    // here.
    const TUnitRef unit = *FindUnit(SchemaPart("jobs", "job"), JobId);
    return ReadField(SchemaField("jobs", "job", "move"), exe.Unit(unit.Area, unit.Index));
}

// A byte of the code no table holds.
constexpr uint32_t CodeByte = 0x40;

TEST(MergeTest, ThreeWayFieldByFieldAndForCodeBytes)
{
    TExeImage base;
    SetMove(base, 4);
    // XOR with a nonzero constant differs from the base whatever byte the fixture holds, and 0x5A
    // and 0x11 also differ from each other. The cases thus have three distinct values without
    // knowing the original one.
    const uint8_t code = base.Bytes()[CodeByte];
    struct TCase {
        const char* Name;
        int TheirsMove, OursMove;  // 0: as the base
        int TheirsCode, OursCode;  // -1: as the base
        size_t Rows;
        TApplyConflict Conflict;
        std::string After;
    } const cases[] = {
        {"theirs only", 6, 0, -1, -1, 1, TApplyConflict::None, "6"},
        {"ours only", 0, 7, -1, -1, 0, TApplyConflict::None, ""},
        {"both the same", 6, 6, -1, -1, 0, TApplyConflict::None, ""},
        {"both differently", 6, 7, -1, -1, 1, TApplyConflict::WithOurs, "7"},
        {"a code byte, theirs only", 0, 0, code ^ 0x5A, -1, 1, TApplyConflict::None, ""},
        {"a code byte, both differently", 0, 0, code ^ 0x5A, code ^ 0x11, 1, TApplyConflict::WithOurs, ""},
        {"a code byte, both the same", 0, 0, code ^ 0x5A, code ^ 0x5A, 0, TApplyConflict::None, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TExeImage theirs = base, ours = base;
        // Zero can mean "as the base" because a move's range starts at 1.
        if (c.TheirsMove)
            SetMove(theirs, c.TheirsMove);
        if (c.OursMove)
            SetMove(ours, c.OursMove);
        // Here zero is a real byte value, which the XOR may well produce, so the mark for
        // "unchanged" is -1 and the test is for >= 0.
        if (c.TheirsCode >= 0)
            theirs.SetByte(CodeByte, static_cast<uint8_t>(c.TheirsCode));
        if (c.OursCode >= 0)
            ours.SetByte(CodeByte, static_cast<uint8_t>(c.OursCode));
        TApplyPlan plan = Plan({ModOf(base, theirs, "balance.xdelta")}, ours);
        // A row appears only where theirs changed something that ours does not already hold. A
        // change made by ours alone, or the same one made by both, gives none.
        ASSERT_EQ(plan.Rows.size(), c.Rows);
        if (c.Rows == 0)
            continue;
        const TApplyRow& row = plan.Rows.front();
        EXPECT_EQ(row.Conflict, c.Conflict);
        // Without a conflict the single offer, index 0, is chosen from the start. A conflict stays
        // NotChosen and counts as open until someone decides.
        EXPECT_EQ(row.Chosen, c.Conflict == TApplyConflict::None ? 0 : TApplyRow::NotChosen);
        EXPECT_EQ(plan.OpenConflicts(), c.Conflict == TApplyConflict::None ? 0 : 1);
        if (c.TheirsMove) {
            ASSERT_NE(row.Table, nullptr);
            EXPECT_EQ(row.Table->Key, "jobs");
            EXPECT_EQ(row.Id, JobId);
            EXPECT_EQ(row.Key, "move");
            // Now is our side's value, not the base's: 7 when both changed the move, 4 when only
            // theirs did.
            EXPECT_EQ(row.Now, std::to_string(c.OursMove ? c.OursMove : 4));
            EXPECT_EQ(row.Offers.at(0).Value, c.TheirsMove);
            // An undecided row leaves ours alone. With theirs 6 and ours 7, After gives 7; with
            // ours untouched it gives the offered 6.
            EXPECT_EQ(row.After(), c.Conflict == TApplyConflict::None ? c.After : row.Now);
        } else {
            // A change outside the tables has no table to point at, so offset and length identify
            // it and the offer carries raw bytes instead of a value.
            EXPECT_EQ(row.Table, nullptr);
            EXPECT_EQ(row.Offset, CodeByte);
            EXPECT_EQ(row.Length, 1);
            EXPECT_EQ(row.Region, "executable code");
            EXPECT_EQ(row.Offers.at(0).Bytes, std::vector<uint8_t>{static_cast<uint8_t>(c.TheirsCode)});
        }
        EXPECT_EQ(OfferSources(plan, row.Offers.at(0)), "balance.xdelta");
    }
}

TEST(MergeTest, TheConversionIsNoOnesChange)
{
    // A mod made on the shipped layout against a file compared converted:
    // the poach table, its code and marker differ in bytes, not in fields.
    TExeImage converted;
    // Each entry packs two neighbouring numbers, low byte first: entry 0 is 0x0201, entry 47 is
    // 0x3130. No two entries are alike.
    std::array<uint16_t, 48> pairs{};
    for (size_t e = 0; e < pairs.size(); ++e)
        pairs[e] = static_cast<uint16_t>((e + 1) | ((e + 2) << 8));
    TExeImage shipped = converted;
    shipped.MakeUnconverted(pairs);
    TExeImage theirs = shipped;
    SetMove(theirs, 9);
    // Ours: the shipped file converted the way the first open converts it.
    TExeImage ours = shipped;
    // Loaded directly instead of through Tables, which would convert the copy and leave
    // PoachConversion without the unconverted data it is given here.
    TGameData raw;
    {
        bool unconverted = false;
        const auto bytes = shipped.Bytes();
        ASSERT_TRUE(LoadGameData(
            [&](int64_t pos, std::span<uint8_t> out) {
                std::copy(bytes.begin() + pos, bytes.begin() + pos + static_cast<int64_t>(out.size()), out.begin());
                return TStatus::Success();
            },
            static_cast<int64_t>(bytes.size()), raw, &unconverted));
        ASSERT_TRUE(unconverted);
    }
    for (const TJournalEntry& entry : PoachConversion(raw))
        for (const TJournalPiece& piece : entry.Pieces)
            for (size_t i = 0; i < piece.New.size(); ++i)
                ours.SetByte(piece.ExeOffset + static_cast<uint32_t>(i), piece.New[i]);
    // Base and theirs are both in the shipped layout while ours is converted. Only the move may
    // come out as a row; the bytes the conversion rewrote in ours must not show up as a conflict.
    const TApplyPlan plan = Plan({ModOf(shipped, theirs, "made-on-shipped.xdelta")}, ours);
    ASSERT_EQ(plan.Rows.size(), 1u);
    EXPECT_EQ(plan.Rows[0].Key, "move");
    EXPECT_EQ(plan.Rows[0].Conflict, TApplyConflict::None);
    // And the result of a mod made on the converted file, read against the
    // shipped one: its conversion bytes are no change of its own.
    TExeImage theirsConverted = ours;
    SetMove(theirsConverted, 9);
    // Now the base is shipped and theirs converted, so the runs hold the conversion's bytes as
    // well as the move. The mod must still come down to the one cell.
    const TMod onConverted = ModOf(shipped, theirsConverted, "made-on-converted.xdelta");
    ASSERT_EQ(onConverted.Cells.size(), 1u);
    EXPECT_EQ(onConverted.Cells[0].Current, 9);
    EXPECT_EQ(MoveOf(theirsConverted), 9);
    EXPECT_TRUE(onConverted.Bytes.empty());
    EXPECT_EQ(onConverted.UnseenBytes, 0) << "the poach table's bytes in the learn sets are its fields";
}

TEST(MergeTest, BitsNoFieldShowsAreCountedNotTaken)
{
    TExeImage base;
    TExeImage theirs = base;
    // Bit 0 of a job's equipment word is no field's.
    const TUnitRef unit = *FindUnit(SchemaPart("jobs", "job"), JobId);
    // The unit's offset in the executable plus the field's offset within the record gives the
    // byte's absolute position.
    const uint32_t at = AreaInfo(unit.Area).UnitOffset(unit.Index) + TJobRecord::Equipment;
    theirs.SetByte(at, static_cast<uint8_t>(base.Bytes()[at] ^ 0x80));  // bit 0 is the byte's high bit
    const TMod mod = ModOf(base, theirs, "odd.xdelta");
    EXPECT_TRUE(mod.Cells.empty());
    EXPECT_TRUE(mod.Bytes.empty());
    // The lost change is still reported: one flipped bit makes one unseen byte, though it yields
    // neither a cell nor a byte change and so no row in a plan.
    EXPECT_EQ(mod.UnseenBytes, 1);
    EXPECT_TRUE(Plan({mod}, base).Rows.empty());
}

TEST(MergeTest, TwoModsConflictAndPreferencesChooseTheirSides)
{
    TExeImage base;
    SetMove(base, 4);
    TExeImage first = base, last = base, agreeing = base;
    SetMove(first, 5);
    SetMove(last, 6);
    SetMove(agreeing, 5);
    // The first preference settles theirs against ours: true for theirs, false for ours, empty for
    // undecided. The second picks the last mod over the first. Chosen is an index into the row's
    // offers, or one of the special values.
    struct TCase {
        const char* Name;
        int OursMove;  // 0: as the base
        TApplyPreferences Prefer;
        int Chosen;  // after the preferences
    } const cases[] = {
        {"nothing preferred", 0, {}, TApplyRow::NotChosen},
        {"first", 0, {std::nullopt, false}, 0},
        {"last", 0, {std::nullopt, true}, 1},
        {"last, but ours changed too and no side for it", 7, {std::nullopt, true}, TApplyRow::NotChosen},
        {"last, and theirs over ours", 7, {true, true}, 1},
        {"last, but ours over theirs", 7, {false, true}, TApplyRow::KeepOurs},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TExeImage ours = base;
        if (c.OursMove)
            SetMove(ours, c.OursMove);
        // The agreeing mod stands between the other two, so its 5 has to join the first mod's
        // offer. Three mods make two offers, and the last mod's is index 1, not 2.
        TApplyPlan plan =
            Plan({ModOf(base, first, "a.xdelta"), ModOf(base, agreeing, "b.csv"), ModOf(base, last, "c.ips")}, ours);
        ASSERT_EQ(plan.Rows.size(), 1u);
        const TApplyRow& row = plan.Rows[0];
        // Disagreeing mods take precedence in the row's kind: it is BetweenMods even in the cases
        // where ours holds 7.
        EXPECT_EQ(row.Conflict, TApplyConflict::BetweenMods);
        ASSERT_EQ(row.Offers.size(), 2u);
        EXPECT_EQ(OfferSources(plan, row.Offers[0]), "a.xdelta, b.csv");
        EXPECT_EQ(OfferSources(plan, row.Offers[1]), "c.ips");
        plan.Prefer(c.Prefer);
        EXPECT_EQ(plan.Rows[0].Chosen, c.Chosen);
        // Preferring the last mod does not close a row that ours changed too; without a side for
        // ours against theirs it stays open.
        EXPECT_EQ(plan.OpenConflicts(), c.Chosen == TApplyRow::NotChosen ? 1 : 0);
    }
}

TEST(MergeTest, ChangeSetsReadWithTheirOwnBaseAndRefuseWhatIsWrong)
{
    // The comparison's CSV is a change set: header a, b as well as original, current.
    TMod mod;
    // The input also carries a byte order mark, CRLF line ends and an id cell with a name after
    // the number, all of which must be accepted.
    ASSERT_TRUE(ReadChangeSet("mine.csv",
                              "\xEF\xBB\xBFtable,id,name,key,a,b\r\n"
                              "jobs,05,,move,4,6\r\n"
                              "jobs,06,,move,3,3\r\n"
                              "skills,10 name,,power,10,12\r\n",
                              &mod))
        << "";
    ASSERT_EQ(mod.Cells.size(), 2u);  // the unchanged row asks for nothing
    EXPECT_EQ(mod.Cells[0].Id, 5);
    EXPECT_EQ(mod.Cells[0].Original, 4);
    EXPECT_EQ(mod.Cells[0].Current, 6);
    EXPECT_EQ(mod.Cells[0].Line, 2);
    // Ids are hexadecimal: the cell "10 name" reads as 0x10, which is 16.
    EXPECT_EQ(mod.Cells[1].Id, 0x10);
    // 35 is the header's length with its line break and without the terminating zero; the 8 below
    // is counted the same way.
    EXPECT_TRUE(IsChangeSet(std::span(reinterpret_cast<const uint8_t*>("table,id,name,key,original,current\n"), 35)));
    EXPECT_FALSE(IsChangeSet(std::span(reinterpret_cast<const uint8_t*>("id,name\n"), 8)));

    struct TCase {
        const char* Row;
        const char* Problem;
    } const bad[] = {
        {"nosuch,05,,move,4,6", "bad.csv:2: no table nosuch"},
        {"jobs,05,,nosuch,4,6", "bad.csv:2: table jobs has no field nosuch"},
        {"jobs,FFF,,move,4,6", "bad.csv:2: FFF is not an id of jobs"},
        {"jobs,05,,move,4,six", "bad.csv:2: six is not a value of move"},
        {"jobs,05,,move,4,200", "bad.csv:2: 200 is outside the range of move (1 to 127)"},
        {"jobs,05,,move,4", "bad.csv:2: 5 cells where the header has 6"},
    };
    for (const TCase& c : bad) {
        SCOPED_TRACE(c.Row);
        TMod refused;
        const TStatus status =
            ReadChangeSet("bad.csv", std::string("table,id,name,key,original,current\n") + c.Row + "\n", &refused);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.Code(), TReason::MalformedPatch);
        EXPECT_NE(status.Reason().find(c.Problem), std::string::npos) << status.Reason();
        // A refused set leaves no cells behind in the mod.
        EXPECT_TRUE(refused.Cells.empty());
    }

    // Against ours: the set's own original is its base.
    TExeImage ours;
    // Ours equals the set's original 4, so the change to 6 counts as theirs alone.
    SetMove(ours, 4);
    TApplyPlan plan = Plan({mod}, ours);
    // Only the move is set up in ours, so the set's skills row may add a row of its own; the
    // checks look at the first.
    ASSERT_GE(plan.Rows.size(), 1u);
    EXPECT_EQ(plan.Rows[0].Key, "move");
    EXPECT_EQ(plan.Rows[0].Conflict, TApplyConflict::None);
    SetMove(ours, 8);  // the user changed it otherwise
    // A plan does not follow later edits to the image, so it is made anew. Ours at 8 is neither
    // the original 4 nor the offered 6, hence the conflict.
    plan = Plan({mod}, ours);
    EXPECT_EQ(plan.Rows[0].Conflict, TApplyConflict::WithOurs);
}

}  // namespace
