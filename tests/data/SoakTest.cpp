// SPDX-License-Identifier: GPL-3.0-or-later
// Thousands of random writes through every setter, against a model of the
// file kept here: afterwards the file must equal the model byte for byte, and
// a fresh load must equal the copy in memory.

#include "base/FileIO.h"
#include "data/GameData.h"
#include "data/Schema.h"
#include "tests/data/DataTestSupport.h"
#include "tests/fixtures/ExeBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace {

// One setter, seen as "write these unit bytes at index of this area".
using TUnitSetter = std::function<TStatus(TGameData*, int index, std::span<const uint8_t> unit)>;

// The setter is a template argument, so the lambda captures nothing and each instance is tied to
// one setter. The unit must be no longer than the record's byte array, because the copy does not
// check.
template <typename TRecord, TStatus (*Setter)(TGameData*, int, const TRecord&)>
TUnitSetter RecordSetter()
{
    return [](TGameData* data, int index, std::span<const uint8_t> unit) {
        TRecord record;
        std::copy(unit.begin(), unit.end(), record.Bytes.begin());
        return Setter(data, index, record);
    };
}

template <typename TValue, TStatus (*Setter)(TGameData*, int, TValue)>
TUnitSetter ValueSetter()
{
    return [](TGameData* data, int index, std::span<const uint8_t> unit) {
        // The unit's size, not TValue, decides how many bytes are read. An area with two-byte
        // units therefore needs a uint16_t setter, or the cast would drop the upper byte.
        const TValue value = unit.size() == 2 ? static_cast<TValue>(LoadU16(unit, 0)) : static_cast<TValue>(unit[0]);
        return Setter(data, index, value);
    };
}

struct TSoakArea {
    TArea Area;
    int FirstIndex;  // the setter's index range within the area
    int LastIndex;
    TUnitSetter Set;
    // Unit index inside the area for a setter index (the learn sets' slot rule).
    std::function<int(int)> UnitOf = [](int index) { return index; };
};

std::vector<TSoakArea> SoakAreas()
{
    // Ranges start at 0, because the setters also accept the entry 0 that the schema gives to no
    // id. The learn sets must stay in second place, as they are adjusted through areas[1] below.
    std::vector<TSoakArea> areas = {
        {TArea::Jobs, 0, 168, RecordSetter<TJobRecord, SetJob>()},
        {TArea::LearnSets, 0, 178, RecordSetter<TLearnSet, SetLearnSet>()},
        {TArea::MonsterSkillSets, 0, 47, RecordSetter<TMonsterSkillSet, SetMonsterSkillSet>()},
        {TArea::Skills, 0, 367, RecordSetter<TSkill, SetSkill>()},
        {TArea::SkillItemIds, 0, 13, ValueSetter<uint8_t, SetSkillItem>()},
        {TArea::SkillThrowTypes, 0, 11, ValueSetter<uint8_t, SetSkillThrow>()},
        {TArea::SkillJumpRanges, 0, 11, ValueSetter<uint16_t, SetSkillJump>()},
        {TArea::SkillChargeParams, 0, 7, ValueSetter<uint16_t, SetSkillCharge>()},
        {TArea::SkillCalcTypes, 0, 7, ValueSetter<uint8_t, SetSkillCalc>()},
        {TArea::SkillPassiveAttrs, 0, 87, ValueSetter<uint8_t, SetSkillPassive>()},
        {TArea::WeaponData, 0, 127, RecordSetter<TWeapon, SetWeapon>()},
        {TArea::ShieldData, 0, 15, ValueSetter<uint16_t, SetShield>()},
        {TArea::ArmourData, 0, 63, ValueSetter<uint16_t, SetArmour>()},
        {TArea::AccessoryData, 0, 31, ValueSetter<uint16_t, SetAccessory>()},
        {TArea::WeaponData2, 0, 31, RecordSetter<TWeapon, SetWeapon2>()},
        {TArea::ShieldData2, 0, 3, ValueSetter<uint16_t, SetShield2>()},
        {TArea::ArmourData2, 0, 15, ValueSetter<uint16_t, SetArmour2>()},
        {TArea::AccessoryData2, 0, 7, ValueSetter<uint16_t, SetAccessory2>()},
        {TArea::ItemAttrs, 0, 100, RecordSetter<TItemAttr, SetItemAttr>()},
        {TArea::ItemRecords, 0, 315, RecordSetter<TItemRecord, SetItemRecord>()},
        {TArea::JpRecords, 0, 509, RecordSetter<TJpRecord, SetJpRecord>()},
        {TArea::PoachItem1, 0, 47, ValueSetter<uint16_t, SetPoachItem1>()},
        {TArea::PoachItem2, 0, 47, ValueSetter<uint16_t, SetPoachItem2>()},
        {TArea::JobLevelJp, 0, 7, ValueSetter<uint16_t, SetJobLevelJp>()},
        {TArea::DkKillCount, 0, 0,
         [](TGameData* data, int, std::span<const uint8_t> unit) { return SetDkKillCount(data, unit[0]); }},
    };
    // Learn sets: ids 0..175 and 224..226 only (176..223 are the monster sets).
    areas[1].LastIndex = 175 + 3;
    // The drawn index runs without a gap from 0 to 178, while SetLearnSet takes ids. Indexes up to
    // 175 are passed as they are, and 176 to 178 become 224 to 226 by adding 48.
    areas[1].Set = [](TGameData* data, int index, std::span<const uint8_t> unit) {
        TLearnSet set;
        std::copy(unit.begin(), unit.end(), set.Bytes.begin());
        return SetLearnSet(data, index <= 175 ? index : index + 48, set);
    };
    return areas;
}

class SoakTest : public ::testing::TestWithParam<int64_t> {};

TEST_P(SoakTest, RandomWritesKeepFileCopyAndModelEqual)
{
    const int64_t baseOffset = GetParam();
    testsupport::TTempDir dir;
    const std::filesystem::path file = dir / "soak.bin";
    const std::filesystem::path journal = JournalPathFor(file);
    std::filesystem::remove(journal);
    // Durability is tested elsewhere; thousands of syncs would only slow this down.
    SkipSyncsForTests(true);
    // A failed ASSERT returns from the test early. The destructor still runs then, so syncs are
    // switched on again for the tests that follow.
    struct TSyncsBack {
        ~TSyncsBack() { SkipSyncsForTests(false); }
    } syncsBack;
    fixtures::TExeImage exe;
    ASSERT_TRUE(baseOffset == 0 ? exe.WriteTo(file) : exe.WriteWrapped(file, baseOffset, 4096));
    // The model is taken before loading, so the comparison after Load shows whether loading itself
    // altered the file.
    std::vector<uint8_t> model = fixtures::ReadWholeFile(file);

    auto data = testsupport::Load(file, baseOffset);
    ASSERT_TRUE(data);
    ASSERT_EQ(fixtures::ReadWholeFile(file), model);  // a converted file is loaded as it is

    const std::vector<TSoakArea> areas = SoakAreas();
    // With a fixed seed the same areas, indexes and bytes come up on each run, so a failure can be
    // reproduced.
    std::mt19937 random(20261214);
    constexpr int Writes = 4000;
    for (int n = 0; n < Writes; ++n) {
        // The area is drawn first and the index second. With 25 areas and 4000 writes, each area
        // gets about 160 writes, so small areas are overwritten many times while large ones are
        // covered in part.
        const TSoakArea& area = areas[random() % areas.size()];
        const TAreaInfo& info = AreaInfo(area.Area);
        const int index = area.FirstIndex + static_cast<int>(random() % (area.LastIndex - area.FirstIndex + 1));
        std::vector<uint8_t> unit(info.UnitSize);
        for (uint8_t& byte : unit)
            byte = static_cast<uint8_t>(random());
        const TStatus status = area.Set(data.get(), index, unit);
        ASSERT_TRUE(status) << info.Name << " " << index << ": " << status.Reason();
        // The model needs the unit's place, not the setter's id. For learn sets the index is
        // turned into the same id as in the setter, and LearnSetSlot gives its slot. For the other
        // areas the index is already the unit's index.
        const int unitIndex = area.Area == TArea::LearnSets ? LearnSetSlot(index <= 175 ? index : index + 48) : index;
        const int64_t pos = baseOffset + info.UnitOffset(unitIndex);
        std::copy(unit.begin(), unit.end(), model.begin() + pos);
    }
    // The three switches, toggled at random, write their patterns.
    for (int n = 0; n < 200; ++n) {
        const bool on = random() & 1;
        ASSERT_TRUE(SetBraveFaithFlag(data.get(), on));
        // The first flag gets the opposite of the second, so a mix-up between the two would show
        // in the checks below.
        ASSERT_TRUE(SetExpFlag1(data.get(), !on));
        ASSERT_TRUE(SetExpFlag2(data.get(), on));
    }
    // Whatever the switches wrote, they wrote only their own bytes.
    std::vector<uint8_t> onDisk = fixtures::ReadWholeFile(file);
    // These positions are copied from the disk into the model, so the full comparison cannot judge
    // them. It still fails if a switch touched a byte outside this list. The three checks that
    // follow test one byte of each switch against the state in memory.
    for (uint32_t offset : {1328496u, 1328512u, 1328520u, 1328524u, 1328924u, 1328936u, 1329600u, 1330040u,
                            ExeOffsets::ExpFlag1Byte, ExeOffsets::ExpFlag2Byte})
        model[static_cast<size_t>(baseOffset + offset)] = onDisk[static_cast<size_t>(baseOffset + offset)];

    EXPECT_EQ(onDisk[static_cast<size_t>(baseOffset + ExeOffsets::ExpFlag1Byte)], data->ExpFlag1 ? 0x00 : 0xA1);
    EXPECT_EQ(onDisk[static_cast<size_t>(baseOffset + ExeOffsets::ExpFlag2Byte)], data->ExpFlag2 ? 0x00 : 0xA4);
    EXPECT_EQ(onDisk[static_cast<size_t>(baseOffset + 1330040)], data->BraveFaithFlag ? 0x70 : 0x5F);
    EXPECT_EQ(onDisk, model) << "the file differs from the model of the writes";
    auto reloaded = testsupport::Load(file, baseOffset);
    ASSERT_TRUE(reloaded);
    // Goes through the whole offset map rather than the list of setters, so areas without a setter
    // here are compared as well.
    for (const TAreaInfo& info : OffsetMap())
        EXPECT_TRUE(std::ranges::equal(AreaBytes(*reloaded, info.Area), AreaBytes(*data, info.Area))) << info.Name;
    EXPECT_EQ(reloaded->BraveFaithFlag, data->BraveFaithFlag);
    EXPECT_EQ(reloaded->ExpFlag1, data->ExpFlag1);
    EXPECT_EQ(reloaded->ExpFlag2, data->ExpFlag2);
    // Every change is in the journal, in order.
    const std::vector<TTransaction> changes = testsupport::AllTransactions(data.Document());
    EXPECT_EQ(testsupport::AllTransactions(reloaded.Document()), changes);
    // Nothing was undone during the run, so the undo model must count each change as done.
    EXPECT_EQ(BuildUndoModel(changes).Done.size(), changes.size());
    std::filesystem::remove(file);
    std::filesystem::remove(journal);
}

// Offset 0 uses the bare executable. The other value places it 0x2C000 bytes into a larger file,
// so a position computed without the base offset would hit the wrong bytes.
INSTANTIATE_TEST_SUITE_P(BareAndInImage, SoakTest, ::testing::Values(int64_t{0}, int64_t{0x2C000}));

}  // namespace
