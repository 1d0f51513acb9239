// SPDX-License-Identifier: GPL-3.0-or-later
// Every setter writes exactly its unit, at the place the layout tables give,
// and nothing else: checked at the first and last index of every range and on
// both sides of every piece boundary, in a bare executable and inside an image.

#include "data/GameData.h"
#include "tests/data/DataTestSupport.h"
#include "tests/fixtures/ExeBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using fixtures::ReadWholeFile;
using fixtures::TExeImage;
using testsupport::Difference;

using TSetFn = TStatus (*)(TGameData*, int, std::span<const uint8_t>);
using TGetFn = std::vector<uint8_t> (*)(const TGameData*, int);

template <class TRecord, TStatus (*Setter)(TGameData*, int, const TRecord&)>
TStatus SetRecord(TGameData* data, int index, std::span<const uint8_t> bytes)
{
    TRecord record;
    std::copy(bytes.begin(), bytes.end(), record.Bytes.begin());
    return Setter(data, index, record);
}

template <TStatus (*Setter)(TGameData*, int, uint8_t)>
TStatus SetByte(TGameData* data, int index, std::span<const uint8_t> bytes)
{
    return Setter(data, index, bytes[0]);
}

template <TStatus (*Setter)(TGameData*, int, uint16_t)>
TStatus SetWord(TGameData* data, int index, std::span<const uint8_t> bytes)
{
    return Setter(data, index, MakeWord(bytes[0], bytes[1]));
}

template <class TRecord, const TRecord* (*Getter)(const TGameData*, int)>
std::vector<uint8_t> GetRecord(const TGameData* data, int index)
{
    const TRecord* record = Getter(data, index);
    return record ? std::vector<uint8_t>(record->Bytes.begin(), record->Bytes.end()) : std::vector<uint8_t>{};
}

template <int (*Getter)(const TGameData*, int)>
std::vector<uint8_t> GetByte(const TGameData* data, int index)
{
    return {static_cast<uint8_t>(Getter(data, index))};
}

template <int (*Getter)(const TGameData*, int)>
std::vector<uint8_t> GetWord(const TGameData* data, int index)
{
    const int value = Getter(data, index);
    return {LowByte(static_cast<uint16_t>(value)), HighByte(static_cast<uint16_t>(value))};
}

struct TSetterCase {
    const char* Name;
    int Index;           // what the setter and getter take
    uint32_t ExeOffset;  // where the unit lies, from the layout tables
    size_t Size;
    TSetFn Set;
    TGetFn Get;
};

#define RECORD(T, name) SetRecord<T, Set##name>, GetRecord<T, Get##name>
#define BYTE(name) SetByte<Set##name>, GetByte<Get##name>
#define WORD(name) SetWord<Set##name>, GetWord<Get##name>

const TSetterCase SetterCases[] = {
    {"Job0", 0, 2561388, 49, RECORD(TJobRecord, Job)},
    {"Job168", 168, 2569620, 49, RECORD(TJobRecord, Job)},
    {"LearnSet0", 0, 2569672, 25, RECORD(TLearnSet, LearnSet)},
    {"LearnSet175", 175, 2574047, 25, RECORD(TLearnSet, LearnSet)},
    {"LearnSet224", 224, 2574072, 25, RECORD(TLearnSet, LearnSet)},
    {"LearnSet226", 226, 2574122, 25, RECORD(TLearnSet, LearnSet)},
    {"MonsterSkillSet0", 0, 2574148, 5, RECORD(TMonsterSkillSet, MonsterSkillSet)},
    {"MonsterSkillSet47", 47, 2574383, 5, RECORD(TMonsterSkillSet, MonsterSkillSet)},
    {"Skill0", 0, 2556068, 14, RECORD(TSkill, Skill)},
    {"Skill367", 367, 2561206, 14, RECORD(TSkill, Skill)},
    {"SkillItem0", 0, 2561220, 1, BYTE(SkillItem)},
    {"SkillItem13", 13, 2561233, 1, BYTE(SkillItem)},
    {"SkillThrow0", 0, 2561236, 1, BYTE(SkillThrow)},
    {"SkillThrow11", 11, 2561247, 1, BYTE(SkillThrow)},
    {"SkillJump0", 0, 2561248, 2, WORD(SkillJump)},
    {"SkillJump11", 11, 2561270, 2, WORD(SkillJump)},
    {"SkillCharge0", 0, 2561272, 2, WORD(SkillCharge)},
    {"SkillCharge7", 7, 2561286, 2, WORD(SkillCharge)},
    {"SkillCalc0", 0, 2561288, 1, BYTE(SkillCalc)},
    {"SkillCalc7", 7, 2561295, 1, BYTE(SkillCalc)},
    {"SkillPassive0", 0, 2561296, 1, BYTE(SkillPassive)},
    {"SkillPassive87", 87, 2561383, 1, BYTE(SkillPassive)},
    {"JpRecord0", 0, 2551972, 8, RECORD(TJpRecord, JpRecord)},
    {"JpRecord509", 509, 2556044, 8, RECORD(TJpRecord, JpRecord)},
    {"Weapon0", 0, 3191860, 8, RECORD(TWeapon, Weapon)},
    {"Weapon127", 127, 3192876, 8, RECORD(TWeapon, Weapon)},
    {"Shield0", 0, 3192884, 2, WORD(Shield)},
    {"Shield15", 15, 3192914, 2, WORD(Shield)},
    {"Armour0", 0, 3192916, 2, WORD(Armour)},
    {"Armour63", 63, 3193042, 2, WORD(Armour)},
    {"Accessory0", 0, 3193044, 2, WORD(Accessory)},
    {"Accessory31", 31, 3193106, 2, WORD(Accessory)},
    {"Weapon2_0", 0, 2444912, 8, RECORD(TWeapon, Weapon2)},
    {"Weapon2_31", 31, 2445160, 8, RECORD(TWeapon, Weapon2)},
    {"Shield2_0", 0, 2445168, 2, WORD(Shield2)},
    {"Shield2_3", 3, 2445174, 2, WORD(Shield2)},
    {"Armour2_0", 0, 2445176, 2, WORD(Armour2)},
    {"Armour2_15", 15, 2445206, 2, WORD(Armour2)},
    {"Accessory2_0", 0, 2445208, 2, WORD(Accessory2)},
    {"Accessory2_7", 7, 2445222, 2, WORD(Accessory2)},
    {"ItemAttr0", 0, 3193920, 25, RECORD(TItemAttr, ItemAttr)},
    {"ItemAttr79", 79, 3195895, 25, RECORD(TItemAttr, ItemAttr)},
    {"ItemAttr80", 80, 2445228, 25, RECORD(TItemAttr, ItemAttr)},
    {"ItemAttr100", 100, 2445728, 25, RECORD(TItemAttr, ItemAttr)},
    {"ItemRecord0", 0, 3188788, 12, RECORD(TItemRecord, ItemRecord)},
    {"ItemRecord255", 255, 3191848, 12, RECORD(TItemRecord, ItemRecord)},
    {"ItemRecord256", 256, 2444192, 12, RECORD(TItemRecord, ItemRecord)},
    {"ItemRecord315", 315, 2444900, 12, RECORD(TItemRecord, ItemRecord)},
    {"PoachItem1_0", 0, 2575284, 2, WORD(PoachItem1)},
    {"PoachItem1_47", 47, 2575378, 2, WORD(PoachItem1)},
    {"PoachItem2_0", 0, 2572832, 2, WORD(PoachItem2)},
    {"PoachItem2_47", 47, 2572926, 2, WORD(PoachItem2)},
    {"JobLevelJp0", 0, 2575644, 2, WORD(JobLevelJp)},
    {"JobLevelJp7", 7, 2575658, 2, WORD(JobLevelJp)},
    {"DkKillCount", 0, 2191044, 1,
     [](TGameData* data, int, std::span<const uint8_t> bytes) { return SetDkKillCount(data, bytes[0]); },
     [](const TGameData* data, int) { return std::vector<uint8_t>{static_cast<uint8_t>(GetDkKillCount(data))}; }},
};

#undef RECORD
#undef BYTE
#undef WORD

// Where the executable lies in the file: a bare executable, or inside an
// image at a sector boundary with padding on both sides.
constexpr int64_t ImageBase = 1234 * 2048;

class SetterWrite : public ::testing::TestWithParam<std::tuple<TSetterCase, int64_t>> {
protected:
    testsupport::TTempDir dir;
    testsupport::TSeamGuard seams;
};

TEST_P(SetterWrite, ChangesExactlyItsUnitAndTheCopy)
{
    const auto& [c, base] = GetParam();
    const auto path = dir / "image.bin";
    TExeImage exe;
    ASSERT_TRUE(base == 0 ? exe.WriteTo(path) : exe.WriteWrapped(path, base, 4096));

    TStatus status;
    auto data = testsupport::Load(path, base, &status);
    ASSERT_TRUE(data) << status.Reason();

    const std::vector<uint8_t> before = ReadWholeFile(path);
    const auto unitAt = before.begin() + base + c.ExeOffset;
    const std::vector<uint8_t> old(unitAt, unitAt + static_cast<ptrdiff_t>(c.Size));
    ASSERT_EQ(c.Get(data.get(), c.Index), old) << "the load put the unit elsewhere";

    // Every byte of the new unit differs from the old one, so a byte left
    // unwritten shows as well as a byte written elsewhere.
    std::vector<uint8_t> fresh(old);
    for (uint8_t& b : fresh)
        b ^= 0xFF;

    std::vector<TFileEvent> trace;
    TraceFileOps(&trace);
    status = c.Set(data.get(), c.Index, fresh);
    TraceFileOps(nullptr);
    ASSERT_TRUE(status) << status.Reason();

    std::vector<uint8_t> expected(before);
    std::copy(fresh.begin(), fresh.end(), expected.begin() + base + c.ExeOffset);
    const std::vector<uint8_t> after = ReadWholeFile(path);
    EXPECT_EQ(Difference(expected, after), "");
    EXPECT_EQ(c.Get(data.get(), c.Index), fresh);
    // Also the areas that share the unit's bytes, if any.
    EXPECT_EQ(testsupport::CopyDiffersFromFile(*data, after, base), "");

    // One open for reading and writing; a read of the unit (is it still what
    // was loaded?); the journal's transaction, complete and durable; the same
    // read again (the file may have changed while the journal waited for the
    // disk); one write of the unit, read back, made durable; one close.
    const std::vector<TFileEvent> image = testsupport::ImageOps(trace);
    const std::vector<TFileEvent::TKind> imageOps = {TFileEvent::Open,  TFileEvent::Read, TFileEvent::Read,
                                                     TFileEvent::Write, TFileEvent::Read, TFileEvent::Sync,
                                                     TFileEvent::Close};
    ASSERT_EQ(image.size(), imageOps.size());
    for (size_t i = 0; i < imageOps.size(); ++i)
        EXPECT_EQ(image[i].Kind, imageOps[i]) << "operation " << i;
    EXPECT_EQ(image[0].Mode, TOpenMode::ReadWriteExclusive);
    for (size_t i : {1, 2, 3, 4}) {
        EXPECT_EQ(image[i].Pos, base + c.ExeOffset) << "operation " << i;
        EXPECT_EQ(image[i].Size, c.Size) << "operation " << i;
    }
    // The journal is new: its folder is made durable too, once.
    const std::vector<TFileEvent::TKind> journalOps = {TFileEvent::Open, TFileEvent::Write, TFileEvent::Sync,
                                                       TFileEvent::SyncDirectory, TFileEvent::Close};
    ASSERT_EQ(trace.size(), image.size() + journalOps.size());
    for (size_t i = 0; i < journalOps.size(); ++i)
        EXPECT_EQ(trace[2 + i].Kind, journalOps[i]) << "journal operation " << i;
}

INSTANTIATE_TEST_SUITE_P(EveryArea, SetterWrite,
                         ::testing::Combine(::testing::ValuesIn(SetterCases), ::testing::Values(0, ImageBase)),
                         [](const ::testing::TestParamInfo<SetterWrite::ParamType>& info) {
                             return std::string(std::get<0>(info.param).Name) +
                                    (std::get<1>(info.param) == 0 ? "_Bare" : "_InImage");
                         });

// A page may hand back the very record the getter gave it.
TEST(SetterWrite, TheCopysOwnRecordCanBeWrittenBack)
{
    testsupport::TTempDir dir;
    const auto path = dir / "exe.bin";
    TExeImage exe;
    ASSERT_TRUE(exe.WriteTo(path));
    auto data = testsupport::Load(path, 0);
    ASSERT_TRUE(data);
    const std::vector<uint8_t> before = ReadWholeFile(path);
    const TJobRecord shown = *GetJob(data.get(), 7);

    ASSERT_TRUE(SetJob(data.get(), 7, *GetJob(data.get(), 7)));

    EXPECT_EQ(Difference(before, ReadWholeFile(path)), "");
    EXPECT_EQ(*GetJob(data.get(), 7), shown);
}

// The whole table through the map: every unit of every area, both pieces,
// comes from its place in the file.
TEST(GameDataLoad, EveryUnitOfEveryAreaComesFromItsPlace)
{
    testsupport::TTempDir dir;
    const auto path = dir / "image.bin";
    TExeImage exe;
    ASSERT_TRUE(exe.WriteWrapped(path, ImageBase, 512));
    auto data = testsupport::Load(path, ImageBase);
    ASSERT_TRUE(data);

    for (const TAreaInfo& info : OffsetMap())
        EXPECT_EQ(AreaBytes(std::as_const(*data), info.Area).size(), info.Bytes()) << info.Name;
    EXPECT_EQ(testsupport::CopyDiffersFromFile(*data, ReadWholeFile(path), ImageBase), "");
}

// The map's areas lie inside the executable and apart from each other, but
// for the two overlaps of the layout: the 317th item record slot is the start
// of the second weapon table, and the converted PoachItem2 table lies inside
// the learn sets (slots 126 to 130).
TEST(OffsetMap, AreasLieInsideTheExecutableAndApartButForTheKnownOverlaps)
{
    struct TRun {
        uint32_t Begin, End;
        std::string Name;
    };
    std::vector<TRun> runs;
    for (const TAreaInfo& info : OffsetMap())
        for (const TAreaPiece& piece : info.Pieces)
            if (piece.Units)
                runs.push_back(
                    {piece.ExeOffset, piece.ExeOffset + piece.Units * info.UnitSize, std::string(info.Name)});

    std::map<std::string, uint32_t> overlaps;
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_LE(runs[i].End, static_cast<uint32_t>(ExecutableSize)) << runs[i].Name;
        for (size_t j = i + 1; j < runs.size(); ++j) {
            const uint32_t from = std::max(runs[i].Begin, runs[j].Begin), to = std::min(runs[i].End, runs[j].End);
            if (from < to)
                overlaps[std::min(runs[i].Name, runs[j].Name) + "/" + std::max(runs[i].Name, runs[j].Name)] +=
                    to - from;
        }
    }
    EXPECT_EQ(overlaps,
              (std::map<std::string, uint32_t>{{"ItemRecords/WeaponData2", 12}, {"LearnSets/PoachItem2", 96}}));
}

// Writing one of two areas that share bytes shows in the other as well.
TEST(SharedBytes, AWriteShowsInEveryAreaThatHoldsTheBytes)
{
    testsupport::TTempDir dir;
    const auto path = dir / "exe.bin";
    TExeImage exe;
    ASSERT_TRUE(exe.WriteTo(path));
    auto data = testsupport::Load(path, 0);
    ASSERT_TRUE(data);

    // PoachItem2 entry 0 is learn set slot 126, bytes 10 and 11.
    ASSERT_TRUE(SetPoachItem2(data.get(), 0, 0x0123));
    EXPECT_EQ((*GetLearnSet(data.get(), 126))[10], 0x23);
    EXPECT_EQ((*GetLearnSet(data.get(), 126))[11], 0x01);

    TLearnSet set = *GetLearnSet(data.get(), 127);
    set[0] = 0x44;  // bytes 15 and 16 of PoachItem2: the high byte of entry 7,
    set[1] = 0x02;  // the low byte of entry 8
    ASSERT_TRUE(SetLearnSet(data.get(), 127, set));
    EXPECT_EQ(HighByte(static_cast<uint16_t>(GetPoachItem2(data.get(), 7))), 0x44);
    EXPECT_EQ(LowByte(static_cast<uint16_t>(GetPoachItem2(data.get(), 8))), 0x02);

    TWeapon weapon = *GetWeapon2(data.get(), 0);
    weapon[3] = 0x5A;
    ASSERT_TRUE(SetWeapon2(data.get(), 0, weapon));
    EXPECT_EQ((*GetItemRecord(data.get(), 316))[3], 0x5A);

    EXPECT_EQ(testsupport::CopyDiffersFromFile(*data, ReadWholeFile(path), 0), "");
}

}  // namespace
