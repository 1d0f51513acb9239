// SPDX-License-Identifier: GPL-3.0-or-later
// Record helpers: the 9-bit skill ids of the learn tables, the skill flags,
// item kinds, the learn-set slot rule, and the getters without game data.

#include "data/GameData.h"
#include "data/Records.h"
#include "data/Schema.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <utility>

namespace {

// Where each slot's ninth bit lives in the long form.
struct TNinthBit {
    // Slots count from the top bit down, eight to a byte, so Byte is Slot / 8 and Mask is 0x80 >>
    // (Slot % 8). Slot 21 gives byte 2 and 0x80 >> 5 = 0x04.
    int Slot;
    size_t Byte;
    uint8_t Mask;
};

// Adds nothing to the gtest base; it only carries the parameter, so each TNinthBit runs as its own
// test.
class LearnSlotBit : public ::testing::TestWithParam<TNinthBit> {};

TEST_P(LearnSlotBit, ASkillAbove255SetsOnlyItsSlotsBit)
{
    const TNinthBit& p = GetParam();
    TLearnSet set;
    set.Bytes.fill(0xFF);  // bits of other slots and the unused bits 22 and 23 must all go
    std::array<int, TLearnSet::SlotCount> skills{};
    // 300 is 256 + 44, so it needs both the ninth bit and a nonzero low byte. The other slots stay
    // 0.
    skills[static_cast<size_t>(p.Slot)] = 300;

    SetLearnSlots(set, skills);

    // Comparing all three bytes at once also proves that no neighbouring slot's bit was set or
    // left over.
    std::array<uint8_t, 3> high{};
    high[p.Byte] = p.Mask;
    EXPECT_EQ((std::array<uint8_t, 3>{set[0], set[1], set[2]}), high);
    // The low bytes follow the three bytes of ninth bits, so slot s keeps its low byte at 3 + s.
    EXPECT_EQ(set[3 + static_cast<size_t>(p.Slot)], 44);
    for (int slot = 0; slot < TLearnSet::SlotCount; ++slot)
        EXPECT_EQ(LearnSlotSkill(set, slot), slot == p.Slot ? 300 : 0) << "slot " << slot;
}

// The first and last slot of each ninth-bit byte, where a wrong shift or byte index would show.
// The test name is built from Slot alone and gtest needs unique names, so a slot may be listed
// only once.
INSTANTIATE_TEST_SUITE_P(Slots, LearnSlotBit,
                         ::testing::Values(TNinthBit{0, 0, 0x80}, TNinthBit{7, 0, 0x01}, TNinthBit{8, 1, 0x80},
                                           TNinthBit{15, 1, 0x01}, TNinthBit{16, 2, 0x80}, TNinthBit{21, 2, 0x04}),
                         [](const auto& info) { return "Slot" + std::to_string(info.param.Slot); });

TEST(LearnSlots, IdsAroundTheNinthBitRoundTrip)
{
    // skill -> low byte, ninth bit
    const std::pair<int, std::pair<uint8_t, bool>> cases[] = {
        {0, {0, false}}, {255, {255, false}}, {256, {0, true}}, {300, {44, true}}, {511, {255, true}}};
    for (const auto& [skill, stored] : cases) {
        // One slot for each of the three ninth-bit bytes: 0 is in byte 0, 13 in byte 1 and 21 in
        // byte 2.
        for (int slot : {0, 13, 21}) {
            TLearnSet set;
            std::array<int, TLearnSet::SlotCount> skills{};
            skills[static_cast<size_t>(slot)] = skill;
            SetLearnSlots(set, skills);
            EXPECT_EQ(set[3 + static_cast<size_t>(slot)], stored.first) << skill;
            EXPECT_EQ(FieldBit(set.Field(0, 3), slot), stored.second) << skill;
            EXPECT_EQ(LearnSlotSkill(set, slot), skill);
        }
    }

    // All slots at once, with neighbours on both sides of 256.
    TLearnSet set;
    std::array<int, TLearnSet::SlotCount> skills{};
    // Gives 250, 347, 444, 29 and so on. 97 is odd and so shares no factor with 512, which makes
    // all the ids differ: a slot that reads another's value fails.
    for (int i = 0; i < TLearnSet::SlotCount; ++i)
        skills[static_cast<size_t>(i)] = (i * 97 + 250) % 512;
    SetLearnSlots(set, skills);
    for (int i = 0; i < TLearnSet::SlotCount; ++i)
        EXPECT_EQ(LearnSlotSkill(set, i), skills[static_cast<size_t>(i)]) << "slot " << i;
    EXPECT_EQ(set[2] & 0x03, 0) << "bits 22 and 23 belong to no slot";
}

TEST(MonsterSlots, NinthBitsSitInTheHighNibbleOfTheFirstByte)
{
    TMonsterSkillSet set;
    // With all ninth bits set, slot 0 reads 256 + 1 and slot 3 reads 256 + 4. The low nibble is
    // set too and must not affect the result.
    set.Bytes = {0xFF, 1, 2, 3, 4};
    EXPECT_EQ(MonsterSlotSkill(set, 0), 257);
    EXPECT_EQ(MonsterSlotSkill(set, 3), 260);

    const std::array<int, 4> skills{257, 2, 300, 4};
    SetMonsterSlots(set, skills);
    // Slots 0 and 2 hold ids above 255, so the first byte is 0x80 | 0x20 = 0xA0; the old 0xFF must
    // leave nothing behind, low nibble included. 300 leaves 44 as its low byte.
    EXPECT_EQ(set.Bytes, (std::array<uint8_t, 5>{0xA0, 1, 2, 44, 4}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(MonsterSlotSkill(set, i), skills[static_cast<size_t>(i)]);
}

// The skill's flag n (0..36): the byte and mask of the n-th flag field of
// the skill record, in declaration order.
struct TSkillFlagBit {
    size_t Byte;
    uint8_t Mask;
};

// Walks the schema instead of using a table of its own, so the tests below check the declared
// field order. Moving or inserting a flag field renumbers those after it.
TSkillFlagBit SkillFlagBit(int n)
{
    int seen = 0;
    // The kind test comes first so that seen advances on flag fields only; other fields do not use
    // up a number.
    for (const TFieldDef& f : SchemaPart("skills", "skill").Fields)
        if (f.Kind == TFieldKind::Flag && seen++ == n)
            return {static_cast<size_t>(f.Offset), static_cast<uint8_t>(f.Mask)};
    // No such flag. The zero mask matches no real bit, so the expectations below fail on it.
    return {0, 0};
}

TEST(SkillFlags, TheThirtySevenFlagsSkipTheBitsNoFlagCovers)
{
    // The turning points of the layout.
    const std::pair<int, TSkillFlagBit> points[] = {
        {0, {3, 0x20}},  {5, {3, 0x01}},  {6, {4, 0x80}},  {7, {4, 0x40}},  {8, {4, 0x10}},  {12, {4, 0x01}},
        {13, {5, 0x80}}, {20, {5, 0x01}}, {21, {6, 0x80}}, {28, {6, 0x01}}, {29, {7, 0x80}}, {36, {7, 0x01}},
    };
    // Flags 7 and 8 show a gap: the mask goes from 0x40 to 0x10, passing over 0x20. Flags 5 and 6
    // show the step from byte 3 to byte 4.
    for (const auto& [n, bit] : points) {
        EXPECT_EQ(SkillFlagBit(n).Byte, bit.Byte) << "flag " << n;
        EXPECT_EQ(SkillFlagBit(n).Mask, bit.Mask) << "flag " << n;
    }

    // Every flag its own bit; together they cover bytes 3 to 7 but for bits
    // 7 and 6 of byte 3 and bit 5 of byte 4.
    std::array<uint8_t, 8> covered{};
    std::set<std::pair<size_t, uint8_t>> seen;
    for (int n = 0; n < TSkill::FlagCount; ++n) {
        const TSkillFlagBit bit = SkillFlagBit(n);
        // Must stop the test, not just record a failure, because the byte indexes covered below.
        ASSERT_LT(bit.Byte, covered.size());
        EXPECT_TRUE(seen.insert({bit.Byte, bit.Mask}).second) << "flag " << n << " repeats a bit";
        covered[bit.Byte] |= bit.Mask;
    }
    // 0x3F has 6 bits, 0xDF has 7 and the three full bytes have 24, which adds up to the 37 flags.
    EXPECT_EQ(covered, (std::array<uint8_t, 8>{0, 0, 0, 0x3F, 0xDF, 0xFF, 0xFF, 0xFF}));
}

TEST(ItemKinds, EveryBoundaryOfBothBlocks)
{
    using enum TItemKind;
    // Lists the first and last id of each range, plus the ids just outside. The first block is 0
    // to 255, the second 256 to 315, and the second has no consumables.
    const std::pair<int, TItemKind> cases[] = {
        {-1, None},        {0, Weapon},   {127, Weapon},    {128, Shield},    {143, Shield},
        {144, Armour},     {207, Armour}, {208, Accessory}, {239, Accessory}, {240, Consumable},
        {255, Consumable}, {256, Weapon}, {287, Weapon},    {288, Shield},    {291, Shield},
        {292, Armour},     {307, Armour}, {308, Accessory}, {315, Accessory}, {316, None},
    };
    for (const auto& [id, kind] : cases)
        EXPECT_EQ(ItemKind(id), kind) << "item " << id;
}

TEST(LearnSets, SetIdsAbove223TakeTheSlotsAfter175)
{
    // Ids up to 175 are their own slot; from 224 on the slot is the id less 48, so 224 gives 176
    // and follows 175 without a gap.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {175, 175}, {224, 176}, {225, 177}, {226, 178}};
    for (const auto& [id, slot] : cases)
        EXPECT_EQ(LearnSetSlot(id), slot) << "set " << id;
}

TEST(Getters, WithoutGameDataGiveNullOrZero)
{
    const TGameData* none = nullptr;
    EXPECT_EQ(GetJob(none, 1), nullptr);
    EXPECT_EQ(GetLearnSet(none, 224), nullptr);
    EXPECT_EQ(GetMonsterSkillSet(none, 0), nullptr);
    EXPECT_EQ(GetSkill(none, 1), nullptr);
    EXPECT_EQ(GetJpRecord(none, 1), nullptr);
    EXPECT_EQ(GetWeapon(none, 1), nullptr);
    EXPECT_EQ(GetWeapon2(none, 1), nullptr);
    EXPECT_EQ(GetItemAttr(none, 80), nullptr);
    EXPECT_EQ(GetItemRecord(none, 256), nullptr);

    // These getters share one signature, so a table of function pointers can run them all. One
    // with another return type or parameter list would not compile here and needs its own line,
    // like the four below.
    int (*const values[])(const TGameData*, int) = {GetSkillItem,  GetSkillThrow,   GetSkillJump, GetSkillCharge,
                                                    GetSkillCalc,  GetSkillPassive, GetShield,    GetArmour,
                                                    GetAccessory,  GetShield2,      GetArmour2,   GetAccessory2,
                                                    GetPoachItem1, GetPoachItem2,   GetJobLevelJp};
    for (auto get : values)
        EXPECT_EQ(get(none, 1), 0);
    EXPECT_EQ(GetDkKillCount(none), 0);
    EXPECT_EQ(GetBraveFaithFlag(none), 0);
    EXPECT_EQ(GetExpFlag1(none), 0);
    EXPECT_EQ(GetExpFlag2(none), 0);
}

}  // namespace
