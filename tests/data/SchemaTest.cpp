// SPDX-License-Identifier: GPL-3.0-or-later
// The table declarations: every field lies inside its unit and apart from
// the others, every id finds its unit at the place the layout tables give
// and back, a stored field changes only its own bits, and the id rules.

#include "data/Captions.h"
#include "data/Schema.h"
#include "tests/data/DataTestSupport.h"
#include "tests/fixtures/ExeBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The bits of a unit that a field occupies, as a byte mask per unit byte.
std::vector<uint8_t> FieldBits(const TFieldDef& f, size_t unitSize)
{
    // The vector starts as zeros, so a bit stays 0 unless the field claims it. The low byte of
    // Mask marks Offset and, for a two-byte field, the high byte marks Offset + 1, which is
    // little-endian order. A HighOffset of 0 or more adds a bit kept apart from the rest of the
    // value. With slot22 of a long learn set, the low part is in byte 24 and the ninth bit is 0x04
    // of byte 2. Offsets are not checked here, so a caller must know that they fit unitSize.
    std::vector<uint8_t> bits(unitSize);
    bits[static_cast<size_t>(f.Offset)] |= static_cast<uint8_t>(f.Mask & 0xFF);
    if (f.Width == 2)
        bits[static_cast<size_t>(f.Offset) + 1] |= static_cast<uint8_t>(f.Mask >> 8);
    if (f.HighOffset >= 0)
        bits[static_cast<size_t>(f.HighOffset)] |= static_cast<uint8_t>(f.HighMask);
    return bits;
}

// Reads the size from the first run alone. That needs a non-empty run list, since front() of an
// empty one is undefined, and runs that agree on their unit size. The first test below checks both
// conditions, and the later tests rely on them.
size_t UnitSizeOf(const TPartDef& part) { return AreaInfo(part.Runs.front().Area).UnitSize; }

TEST(Schema, EveryFieldLiesInsideItsUnitAndApartFromTheOthers)
{
    for (const TTableDef& table : Schema()) {
        for (const TPartDef& part : table.Parts) {
            SCOPED_TRACE(table.Key + "/" + part.Key);
            // This has to stop the test before UnitSizeOf takes the first run.
            ASSERT_FALSE(part.Runs.empty());
            const size_t size = UnitSizeOf(part);
            for (const TIdRun& run : part.Runs)
                EXPECT_EQ(AreaInfo(run.Area).UnitSize, size) << "every run of a part has one unit layout";
            // Collects the bits claimed by the fields handled so far. It starts afresh for each
            // part, because parts that serve the same id have separate units.
            std::vector<uint8_t> taken(size);
            for (const TFieldDef& f : part.Fields) {
                SCOPED_TRACE(f.Key);
                // The checks on width and offsets are ASSERTs because FieldBits uses these numbers
                // as indexes further down. Going on after a failure would write outside its
                // vector.
                ASSERT_TRUE(f.Width == 1 || f.Width == 2);
                ASSERT_GE(f.Offset, 0);
                ASSERT_LE(static_cast<size_t>(f.Offset + f.Width), size);
                // The comparison is signed on purpose: a negative HighOffset means the field has
                // no separate high bit and must pass. Cast to size_t, it would become a huge
                // number and fail.
                ASSERT_LT(f.HighOffset, static_cast<int>(size));
                EXPECT_NE(f.Mask, 0);
                // A one-byte field may not have mask bits above 0xFF, because FieldBits reads the
                // upper byte of the mask for two-byte fields alone.
                EXPECT_EQ(f.Mask & ~(f.Width == 2 ? 0xFFFF : 0xFF), 0);
                EXPECT_LE(f.Min, f.Max);
                // The equality works in both directions. A Flag must have a one-bit mask and a Max
                // of 1, and a field with that shape must be declared as a Flag. A one-bit mask
                // such as 0x40 gives a popcount of 1, while 0x18 gives 2.
                EXPECT_EQ(f.Kind == TFieldKind::Flag, std::popcount(static_cast<unsigned>(f.Mask)) == 1 && f.Max == 1);
                // Also a two-way rule: an Id or Choice field needs a row set to pick from, and a
                // field of another kind must not name one.
                EXPECT_EQ(f.Kind == TFieldKind::Id || f.Kind == TFieldKind::Choice, f.Rows != TRowSet::None);
                const std::vector<uint8_t> bits = FieldBits(f, size);
                // Two fields may share a byte but not a bit. Masks 0x10 and 0x08 in one byte pass
                // and leave 0x18 taken; a later field with 0x08 there would then fail.
                for (size_t b = 0; b < size; ++b) {
                    EXPECT_EQ(taken[b] & bits[b], 0) << "byte " << b << " shared with an earlier field";
                    taken[b] |= bits[b];
                }
            }
            for (const TClearedBits& cleared : part.ClearedOnWrite)
                EXPECT_LT(static_cast<size_t>(cleared.Offset), size);
        }
    }
}

TEST(Schema, EveryIdHasItsPartsAndEachKeyOnce)
{
    std::set<std::string> tableKeys;
    for (const TTableDef& table : Schema()) {
        EXPECT_TRUE(tableKeys.insert(table.Key).second) << table.Key;
        std::set<std::string> partKeys;
        for (const TPartDef& part : table.Parts)
            EXPECT_TRUE(partKeys.insert(part.Key).second) << table.Key << "/" << part.Key;
        // The id range is inclusive at both ends, and a gap in the runs shows up as an id without
        // parts.
        for (int id = table.FirstId; id <= table.LastId; ++id) {
            const auto parts = table.PartsOf(id);
            EXPECT_FALSE(parts.empty()) << table.Key << " id " << id;
            // The set is per id, not per table. Different parts may use the same field key as long
            // as no id is served by both, as with the long and short learn sets, which both have
            // slots. Two parts that meet at one id, such as item and weapon, must keep their keys
            // apart.
            std::set<std::string> keys;
            for (const TPartDef* part : parts)
                for (const TFieldDef& f : part->Fields)
                    EXPECT_TRUE(keys.insert(f.Key).second) << table.Key << " id " << id << " key " << f.Key;
        }
        // Parts serve no id outside the table.
        for (const TPartDef& part : table.Parts)
            for (const TIdRun& run : part.Runs) {
                EXPECT_GE(run.FirstId, table.FirstId) << part.Key;
                EXPECT_LE(run.LastId, table.LastId) << part.Key;
            }
    }
}

// A column's caption is what the user reads for it in the window, the
// tables and the history: every field and switch has one in each edition,
// the same for a key that several parts share, and no two columns of a table
// read alike (but the two unnamed statuses, both rows "空" of the form).
TEST(Schema, EveryColumnHasACaptionOfItsOwnInEachEdition)
{
    for (const TEdition edition : {TEdition::Simplified, TEdition::Traditional})
        for (const TTableDef& table : Schema()) {
            // The id column is put in first although no part declares it, so that its caption
            // takes part in the search for duplicates below.
            std::map<std::string, std::string> captionOfKey = {{"id", ColumnCaption(table.Key, "id", edition)}};
            auto note = [&](const std::string& key, const TCaption& caption) {
                const std::string& text = caption.In(edition);
                EXPECT_FALSE(text.empty()) << table.Key << "." << key;
                EXPECT_EQ(ColumnCaption(table.Key, key, edition), text) << table.Key << "." << key;
                // emplace leaves an existing entry alone, so at->second is the text first seen for
                // this key. When a second part brings the same key, its caption is compared with
                // that text.
                const auto [at, added] = captionOfKey.emplace(key, text);
                EXPECT_EQ(at->second, text) << table.Key << "." << key << " has two captions";
            };
            for (const TPartDef& part : table.Parts)
                for (const TFieldDef& field : part.Fields)
                    note(field.Key, field.Caption);
            for (const TSwitchDef& setting : table.Switches)
                note(setting.Key, setting.Caption);
            std::map<std::string, std::string> keyOfCaption;
            for (const auto& [key, text] : captionOfKey) {
                // Keys with ".unused" in them are left out of the uniqueness check, but they have
                // already passed the checks in note for a non-empty and consistent caption.
                if (key.find(".unused") != std::string::npos)
                    continue;
                // The map is now turned round, from text to key. A failed insert means two
                // different keys have one text, and at->second names the key that came first.
                const auto [at, added] = keyOfCaption.emplace(text, key);
                EXPECT_TRUE(added) << table.Key << ": " << key << " and " << at->second << " both read " << text;
            }
        }
}

// Captions of a group's bits, of numbered fields and of the id, as the
// tables' headers show them; a key no table has is named as it is.
TEST(Schema, ComposedCaptionsNameTheGroupAndTheRow)
{
    struct TCase {
        const char* Table;
        const char* Key;
        const char* Simplified;
        const char* Traditional;
    };
    // A status, equipment or nullify key joins the group's caption and the row's with a colon,
    // while an element key gives the row's text alone. A numbered field ends in a space and its
    // number, as slot16 does. The last two rows cover the fallback: an unknown field in a known
    // table, and a known field name in an unknown table, both come back as the key itself.
    const TCase cases[] = {
        {"jobs", "status_permanent.blind", "永久状态: 失明", "永久狀態: 失明"},
        {"item_attrs", "status_at_start.critical", "战斗初始状态: 濒死", "戰鬥初始狀態: 瀕死"},
        {"jobs", "equip.onion_gear", "可用装备: 洋葱装", "可用裝備: 洋蔥裝"},
        {"jobs", "nullify.holy", "无效: 圣", "無效: 聖"},
        {"item_attrs", "strengthen.dark", "强化: 暗", "強化: 暗"},
        {"skills", "element.wind", "风属性", "風屬性"},
        {"items", "element.fire", "炎属性", "炎屬性"},
        {"items", "weapon.two_hands_only", "武器类型: 两手专用", "武器類型: 兩手專用"},
        {"skills", "flag.unpredictable_hit", "无法预测命中率", "無法預測命中率"},
        {"skills", "calc.multiple5", "算术类型: ５", "算術類型: ５"},
        {"jobs", "innate3", "常备技能 3", "常備技能 3"},
        {"jobs", "ma_mult", "魔法AT补正率", "魔法AT補正率"},
        {"jobs", "speed_growth", "Speed成长率", "Speed成長率"},
        {"learn_sets", "slot16", "习得表 16", "習得表 16"},
        {"special", "level8_jp", "职业升级所需Jp 8", "職業升級所需Jp 8"},
        {"poach", "id", "编号", "編號"},
        {"jobs", "innate9", "innate9", "innate9"},
        {"nowhere", "move", "move", "move"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ColumnCaption(c.Table, c.Key, TEdition::Simplified), c.Simplified) << c.Table << "." << c.Key;
        EXPECT_EQ(ColumnCaption(c.Table, c.Key, TEdition::Traditional), c.Traditional) << c.Table << "." << c.Key;
    }
}

TEST(Schema, EveryRunLiesInsideItsAreaAndNoUnitHasTwoOwners)
{
    // Keyed by area and index, not by id, because two different ids that lead to the same unit are
    // exactly the clash to be found. The text names the part that claimed the unit first.
    std::map<std::pair<TArea, int>, std::string> owners;
    for (const TTableDef& table : Schema())
        for (const TPartDef& part : table.Parts)
            for (const TIdRun& run : part.Runs) {
                // Must hold before the inclusive index loop below; a reversed run would pass
                // through it without claiming a unit.
                ASSERT_LE(run.FirstId, run.LastId);
                ASSERT_GE(run.FirstIndex, 0);
                // A run maps ids to consecutive indexes, so its last index is FirstIndex + LastId
                // - FirstId. For learn set ids 224 to 226 starting at index 176 that is 178.
                EXPECT_LE(static_cast<uint32_t>(run.FirstIndex + run.LastId - run.FirstId),
                          AreaInfo(run.Area).Units() - 1)
                    << table.Key << "/" << part.Key << " from id " << run.FirstId;
                EXPECT_NE(run.Area, TArea::KindTrailer);
                for (int index = run.FirstIndex; index <= run.FirstIndex + run.LastId - run.FirstId; ++index) {
                    const auto [at, fresh] = owners.emplace(std::pair{run.Area, index}, table.Key + "/" + part.Key);
                    EXPECT_TRUE(fresh) << at->second << " and " << part.Key << " share unit " << index;
                }
            }
}

// First and last ids of every run, with the unit and its place in the
// executable as the layout tables give them.
struct TUnitCase {
    const char* Table;
    const char* Part;
    int Id;
    TArea Area;
    int Index;
    // Counted from the start of the executable itself. When the executable sits inside a larger
    // file, its base offset has to be added.
    uint32_t ExeOffset;
};

using enum TArea;
// Id and index can drift apart, and areas can be split in the executable. Learn set 224 has index
// 176 because ids 176 to 223 belong to the short part. Item records are 12 bytes apart, yet record
// 256 lies at 2444192, far before record 255 at 3191848. WritingAPartChangesExactlyItsUnit picks
// rows 0, 26 and 38 by position, so a row inserted before them changes what that test covers.
const TUnitCase UnitCases[] = {
    {"jobs", "job", 1, Jobs, 1, 2561437},
    {"jobs", "job", 168, Jobs, 168, 2569620},
    {"learn_sets", "long", 1, LearnSets, 1, 2569697},
    {"learn_sets", "long", 175, LearnSets, 175, 2574047},
    {"learn_sets", "long", 224, LearnSets, 176, 2574072},
    {"learn_sets", "long", 226, LearnSets, 178, 2574122},
    {"learn_sets", "short", 176, MonsterSkillSets, 0, 2574148},
    {"learn_sets", "short", 223, MonsterSkillSets, 47, 2574383},
    {"jp", "jp", 1, JpRecords, 1, 2551980},
    {"jp", "jp", 509, JpRecords, 509, 2556044},
    {"skills", "skill", 1, Skills, 1, 2556082},
    {"skills", "skill", 367, Skills, 367, 2561206},
    {"skills", "item_use", 368, SkillItemIds, 0, 2561220},
    {"skills", "item_use", 381, SkillItemIds, 13, 2561233},
    {"skills", "throw", 382, SkillThrowTypes, 0, 2561236},
    {"skills", "throw", 393, SkillThrowTypes, 11, 2561247},
    {"skills", "jump", 394, SkillJumpRanges, 0, 2561248},
    {"skills", "jump", 405, SkillJumpRanges, 11, 2561270},
    {"skills", "charge", 406, SkillChargeParams, 0, 2561272},
    {"skills", "charge", 413, SkillChargeParams, 7, 2561286},
    {"skills", "calc", 414, SkillCalcTypes, 0, 2561288},
    {"skills", "calc", 421, SkillCalcTypes, 7, 2561295},
    {"skills", "passive", 422, SkillPassiveAttrs, 0, 2561296},
    {"skills", "passive", 509, SkillPassiveAttrs, 87, 2561383},
    {"items", "item", 1, ItemRecords, 1, 3188800},
    {"items", "item", 255, ItemRecords, 255, 3191848},
    {"items", "item", 256, ItemRecords, 256, 2444192},
    {"items", "item", 315, ItemRecords, 315, 2444900},
    {"items", "weapon", 1, WeaponData, 1, 3191868},
    {"items", "weapon", 127, WeaponData, 127, 3192876},
    {"items", "weapon", 256, WeaponData2, 0, 2444912},
    {"items", "weapon", 287, WeaponData2, 31, 2445160},
    {"items", "evade", 128, ShieldData, 0, 3192884},
    {"items", "evade", 143, ShieldData, 15, 3192914},
    {"items", "evade", 208, AccessoryData, 0, 3193044},
    {"items", "evade", 239, AccessoryData, 31, 3193106},
    {"items", "evade", 288, ShieldData2, 0, 2445168},
    {"items", "evade", 291, ShieldData2, 3, 2445174},
    {"items", "evade", 308, AccessoryData2, 0, 2445208},
    {"items", "evade", 315, AccessoryData2, 7, 2445222},
    {"items", "bonus", 144, ArmourData, 0, 3192916},
    {"items", "bonus", 207, ArmourData, 63, 3193042},
    {"items", "bonus", 292, ArmourData2, 0, 2445176},
    {"items", "bonus", 307, ArmourData2, 15, 2445206},
    {"item_attrs", "attr", 1, ItemAttrs, 1, 3193945},
    {"item_attrs", "attr", 79, ItemAttrs, 79, 3195895},
    {"item_attrs", "attr", 80, ItemAttrs, 80, 2445228},
    {"item_attrs", "attr", 100, ItemAttrs, 100, 2445728},
    {"poach", "first", 0, PoachItem1, 0, 2575284},
    {"poach", "first", 47, PoachItem1, 47, 2575378},
    {"poach", "second", 0, PoachItem2, 0, 2572832},
    {"poach", "second", 47, PoachItem2, 47, 2572926},
    {"special", "level1", 0, JobLevelJp, 0, 2575644},
    {"special", "level8", 0, JobLevelJp, 7, 2575658},
    {"special", "dark_knight", 0, DkKillCount, 0, 2191044},
};

TEST(Schema, FirstAndLastIdOfEveryRunFindTheirUnitAndBack)
{
    for (const TUnitCase& c : UnitCases) {
        SCOPED_TRACE(std::string(c.Table) + "/" + c.Part + " id " + std::to_string(c.Id));
        // Kept as a reference because the address is compared with owner->Part below. A copy would
        // have equal contents but fail that check.
        const TPartDef& part = SchemaPart(c.Table, c.Part);
        const auto unit = FindUnit(part, c.Id);
        ASSERT_TRUE(unit);
        EXPECT_EQ(unit->Area, c.Area);
        EXPECT_EQ(unit->Index, c.Index);
        EXPECT_EQ(AreaInfo(unit->Area).UnitOffset(unit->Index), c.ExeOffset);

        // The way back starts from the area and index in the table, not from the unit just found,
        // so a mistake in FindUnit cannot cancel out a matching one in OwnerOfUnit.
        const auto owner = OwnerOfUnit(c.Area, c.Index);
        ASSERT_TRUE(owner);
        EXPECT_EQ(owner->Table->Key, c.Table);
        EXPECT_EQ(owner->Part, &part);
        EXPECT_EQ(owner->Id, c.Id);
    }
    // Units no page shows or writes have no owner.
    const std::pair<TArea, int> unowned[] = {{Jobs, 0},       {LearnSets, 0},   {JpRecords, 0},
                                             {Skills, 0},     {ItemRecords, 0}, {ItemRecords, 316},
                                             {WeaponData, 0}, {ItemAttrs, 0},   {KindTrailer, 0}};
    // Most of these are entry 0 of an area whose ids start at 1. Item record 316 lies just past
    // the last item id, 315.
    for (const auto& [area, index] : unowned)
        EXPECT_FALSE(OwnerOfUnit(area, index)) << AreaInfo(area).Name << " " << index;
    // Ids just outside a part's runs find no unit.
    EXPECT_FALSE(FindUnit(SchemaPart("learn_sets", "long"), 176));
    // The ids are chosen at the seams: 176 and 224 belong to the other learn set part, weapon 128
    // is the first evade item, and 240 falls in the gap after evade item 239.
    EXPECT_FALSE(FindUnit(SchemaPart("learn_sets", "short"), 224));
    EXPECT_FALSE(FindUnit(SchemaPart("items", "weapon"), 128));
    EXPECT_FALSE(FindUnit(SchemaPart("items", "evade"), 240));
}

// Storing a field into a unit of random bytes: the field reads back what was
// stored (as its bits hold it), and every other bit stays.
TEST(Schema, StoringAFieldChangesOnlyItsBits)
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(11);
    for (const TTableDef& table : Schema())
        for (const TPartDef& part : table.Parts) {
            const size_t size = UnitSizeOf(part);
            for (const TFieldDef& f : part.Fields) {
                SCOPED_TRACE(table.Key + "/" + part.Key + "/" + f.Key);
                const std::vector<uint8_t> bits = FieldBits(f, size);
                // Both ends of the range and its middle are stored, each into a new random unit. A
                // field from 0 to 255 would be tried with 0, 255 and 127.
                for (int value : {f.Min, f.Max, (f.Min + f.Max) / 2}) {
                    std::vector<uint8_t> before(size);
                    for (uint8_t& b : before)
                        b = static_cast<uint8_t>(random());
                    std::vector<uint8_t> unit = before;
                    StoreField(f, unit, value);
                    EXPECT_EQ(ReadField(f, unit), value);
                    // The field's own bits are masked out on both sides, which leaves its
                    // neighbours in the same byte. This covers the separate high bit too, since
                    // FieldBits marks it.
                    for (size_t b = 0; b < size; ++b)
                        EXPECT_EQ(unit[b] & ~bits[b], before[b] & ~bits[b]) << "byte " << b;
                }
            }
        }
}

TEST(Schema, FieldsReadTheirBitsAsTheLayoutSays)
{
    struct TReadCase {
        const char* Table;
        const char* Part;
        const char* Field;
        std::vector<uint8_t> Bytes;  // the unit's first bytes, the rest 0
        int Value;
    };
    // The bytes are chosen to show order, sign and mask. For jp, 0F 27 is 0x270F, or 9999, and 00
    // 80 is negative, so the field is signed. A byte of 0xFF reads as 127 for jump, so the top bit
    // is not part of it. For slot22 the bit 0x04 in byte 2 adds 256 to the 44 in its own byte,
    // giving 300. Flags read as 1 even when other bits in the byte are set, as with 0x81.
    const TReadCase cases[] = {
        {"jp", "jp", "jp", {0x00, 0x80}, -32768},
        {"jp", "jp", "jp", {0x0F, 0x27}, 9999},
        {"jp", "jp", "only_by_hit", {0, 0, 0, 0x7F}, 0},
        {"jobs", "job", "jump", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF}, 127},
        {"jobs", "job", "innate2", {0, 0, 0, 0xFD, 0x01}, 509},
        {"jobs", "job", "equip.dagger", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40}, 1},
        {"jobs", "job", "equip.dark_sword", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10}, 1},
        {"jobs", "job", "equip.onion_gear", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08}, 1},
        {"learn_sets",
         "long",
         "slot22",
         {0x00, 0x00, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 44},
         300},
        {"learn_sets", "long", "slot9", {0x00, 0x80, 0x00}, 256},
        {"learn_sets", "short", "slot4", {0x10, 0, 0, 0, 0xFF}, 511},
        {"skills", "jump", "vertical", {0x03, 0x05}, 5},
        {"items", "item", "price", {0, 0, 0, 0, 0, 0, 0, 0, 0xE8, 0x03}, 1000},
        {"items", "weapon", "weapon.two_hands_only", {0, 0x81}, 1},
        {"items", "weapon", "element.holy", {0, 0, 0, 0, 0, 0, 0x03}, 1},
        {"item_attrs", "attr", "status_permanent.doom", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, 1},
        {"item_attrs",
         "attr",
         "nullify.dark",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x81},
         1},
        {"skills", "calc", "calc.height", {0x90}, 1},
    };
    for (const TReadCase& c : cases) {
        const TPartDef& part = SchemaPart(c.Table, c.Part);
        // The unit has its full size and starts as zeros, so a case needs to list bytes only up to
        // the last one that matters. A case longer than the unit would overrun the copy.
        std::vector<uint8_t> unit(UnitSizeOf(part));
        std::copy(c.Bytes.begin(), c.Bytes.end(), unit.begin());
        EXPECT_EQ(ReadField(SchemaField(c.Table, c.Part, c.Field), unit), c.Value) << c.Field;
    }
}

TEST(Schema, AWriteClearsTheBitsNoFieldKeeps)
{
    // Job: byte 13 keeps only the dark sword and onion gear rows.
    TJobRecord job;
    // With each bit set beforehand, whatever reads 0 afterwards was cleared by ClearForWrite.
    job.Bytes.fill(0xFF);
    ClearForWrite(SchemaPart("jobs", "job"), job.Span());
    // 0x18 is 0x10 for the dark sword plus 0x08 for the onion gear. Byte 9 stays whole, so being
    // outside the fields is not enough for a bit to be cleared: the part must list it.
    EXPECT_EQ(job[13], 0x18);
    EXPECT_EQ(job[9], 0xFF);
    // Learn tables: the whole high-bit field, also the bits of no slot.
    TLearnSet set;
    set.Bytes.fill(0xFF);
    ClearForWrite(SchemaPart("learn_sets", "long"), set.Span());
    // The 22 slots of a long set need 22 high bits, but the three bytes hold 24, and the two spare
    // bits are cleared as well. Byte 3, the low part of the first slot, stays.
    EXPECT_EQ((std::array<uint8_t, 4>{set[0], set[1], set[2], set[3]}), (std::array<uint8_t, 4>{0, 0, 0, 0xFF}));
    TMonsterSkillSet monster;
    monster.Bytes.fill(0xFF);
    ClearForWrite(SchemaPart("learn_sets", "short"), monster.Span());
    EXPECT_EQ(monster.Bytes, (std::array<uint8_t, 5>{0, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(Schema, ChoiceListsMapValuesToRowsAndBack)
{
    struct TChoiceCase {
        TRowSet Rows;
        int Value;
        int Row;         // shown for Value
        int StoredBack;  // what writing that row stores
    };
    using enum TRowSet;
    // Going to a row and back need not return the same value. Periods 0, 15 and 20 all show row 0,
    // and writing that row stores 20. ThrowKinds rows start at value 1, so value 36 is row 35. A
    // value without a row gives -1, and writing -1 stores 255 or 0 depending on the list.
    // ItemAttrs here is the row set, since the using enum inside this function hides the area of
    // the same name.
    const TChoiceCase cases[] = {
        {Periods, 0, 0, 20},      {Periods, 1, 1, 1},          {Periods, 14, 14, 14},        {Periods, 15, 0, 20},
        {Periods, 20, 0, 20},     {ItemAttrs, 0, 0, 0},        {ItemAttrs, 100, 100, 100},   {ItemAttrs, 101, -1, 255},
        {ThrowKinds, 0, -1, 0},   {ThrowKinds, 1, 0, 1},       {ThrowKinds, 36, 35, 36},     {ThrowKinds, 37, -1, 0},
        {PassiveValues, 0, 0, 0}, {PassiveValues, 87, 87, 87}, {PassiveValues, 88, -1, 255},
    };
    for (const TChoiceCase& c : cases) {
        EXPECT_EQ(ChoiceRowOf(c.Rows, c.Value), c.Row) << static_cast<int>(c.Rows) << " value " << c.Value;
        // Takes the expected row, not the result of the call above, so the two directions are
        // checked independently.
        EXPECT_EQ(ChoiceValueOf(c.Rows, c.Row), c.StoredBack) << static_cast<int>(c.Rows) << " value " << c.Value;
    }
}

TEST(IdRules, SkillKindsAndMonsterSets)
{
    // The index counts from the first id of the kind: 381 is 13 places after 368, and 509 is 87
    // after 422. Id 510 lies past the last skill and gives Count with index -1.
    const std::tuple<int, TSkillKind, int> skills[] = {
        {0, TSkillKind::Full, 0},       {367, TSkillKind::Full, 367},   {368, TSkillKind::ItemUse, 0},
        {381, TSkillKind::ItemUse, 13}, {382, TSkillKind::Throw, 0},    {394, TSkillKind::Jump, 0},
        {406, TSkillKind::Charge, 0},   {413, TSkillKind::Charge, 7},   {414, TSkillKind::Calc, 0},
        {422, TSkillKind::Passive, 0},  {509, TSkillKind::Passive, 87}, {510, TSkillKind::Count, -1},
    };
    for (const auto& [id, kind, index] : skills) {
        EXPECT_EQ(SkillKindOf(id), kind) << id;
        EXPECT_EQ(SkillEntryIndex(id), index) << id;
    }
    for (const auto& [id, monster] : {std::pair{175, false}, {176, true}, {223, true}, {224, false}})
        EXPECT_EQ(IsMonsterSkillSet(id), monster) << id;
    // A null key stands for an id without a kind part: the gap from 240 to 255, and 316 past the
    // last item.
    const std::pair<int, const char*> kindParts[] = {{1, "weapon"},  {127, "weapon"}, {128, "evade"}, {144, "bonus"},
                                                     {208, "evade"}, {240, nullptr},  {255, nullptr}, {256, "weapon"},
                                                     {291, "evade"}, {307, "bonus"},  {315, "evade"}, {316, nullptr}};
    for (const auto& [id, key] : kindParts) {
        const TPartDef* part = ItemKindPart(id);
        // Both sides turn a null pointer into "none" before the comparison, and since the left
        // side is a std::string, the text is compared and not the pointers.
        EXPECT_EQ(part ? part->Key : std::string("none"), key ? key : "none") << "item " << id;
    }
}

TEST(IdRules, JobsOfASkillSetAndItemsOfAnAttribute)
{
    // make_unique value-initialises the data, and the test then sets just the records it expects
    // to find or to see ignored.
    auto data = std::make_unique<TGameData>();
    data->Jobs[1][TJobRecord::SkillSet] = 5;
    data->Jobs[168][TJobRecord::SkillSet] = 5;
    data->Jobs[0][TJobRecord::SkillSet] = 5;  // job 0 is no page's
    data->Jobs[7][TJobRecord::SkillSet] = 6;
    EXPECT_EQ(JobsUsingSkillSet(*data, 5), (std::vector<int>{1, 168}));
    EXPECT_EQ(JobsUsingSkillSet(*data, 6), (std::vector<int>{7}));

    data->ItemRecords[255][TItemRecord::Attribute] = 9;
    data->ItemRecords[256][TItemRecord::Attribute] = 9;
    data->ItemRecords[315][TItemRecord::Attribute] = 9;
    data->ItemRecords[316][TItemRecord::Attribute] = 9;  // no item's record
    data->ItemRecords[0][TItemRecord::Attribute] = 9;
    // The result crosses from 255 to 256, where the item records change place in the executable,
    // and leaves out records 0 and 316 although they hold the same attribute.
    EXPECT_EQ(ItemsWithAttribute(*data, 9), (std::vector<int>{255, 256, 315}));
}

// A part's write goes through the setters: exactly its unit reaches the file.
TEST(Schema, WritingAPartChangesExactlyItsUnit)
{
    testsupport::TTempDir dir;
    const auto path = dir / "exe.bin";
    fixtures::TExeImage exe;
    ASSERT_TRUE(exe.WriteTo(path));
    auto data = testsupport::Load(path, 0);
    ASSERT_TRUE(data);

    // Picks job 1, item 256 and evade item 308: a plain record, the first record of the second
    // item block, and a two-byte unit from a small area.
    for (const TUnitCase& c : {UnitCases[0], UnitCases[26], UnitCases[38]}) {
        const TPartDef& part = SchemaPart(c.Table, c.Part);
        const std::vector<uint8_t> before = fixtures::ReadWholeFile(path);
        const std::span<const uint8_t> shown = PartUnit(data.get(), part, c.Id);
        // A span does not own its bytes, so the unit is copied before it is edited; the data in
        // memory must change through WritePart alone.
        std::vector<uint8_t> unit(shown.begin(), shown.end());
        for (size_t b = 0; b < unit.size(); ++b)
            unit[b] ^= part.WritableBits[b];
        ASSERT_TRUE(WritePart(data.get(), part, c.Id, unit));
        std::vector<uint8_t> expected = before;
        // The executable was loaded at base offset 0, so ExeOffset is directly the position in the
        // file.
        std::copy(unit.begin(), unit.end(), expected.begin() + c.ExeOffset);
        EXPECT_EQ(testsupport::Difference(expected, fixtures::ReadWholeFile(path)), "") << c.Part << " " << c.Id;
        const std::span<const uint8_t> now = PartUnit(data.get(), part, c.Id);
        EXPECT_TRUE(std::equal(now.begin(), now.end(), unit.begin(), unit.end()));
    }
    // Ids a part does not serve, bits no field holds and the loaded-only
    // trailer are not written.
    const std::vector<uint8_t> before = fixtures::ReadWholeFile(path);
    // Eight bytes is the right size for a weapon unit, so the refusal comes from the id: item 128
    // has an evade unit instead.
    EXPECT_FALSE(WritePart(data.get(), SchemaPart("items", "weapon"), 128, std::vector<uint8_t>(8)));
    const std::pair<const char*, size_t> fieldless[] = {{"job", 26}, {"job", 9}, {"item", 0}};
    for (const auto& [key, byte] : fieldless) {
        const TPartDef& part = SchemaPart(key == std::string("job") ? "jobs" : "items", key);
        const std::span<const uint8_t> shown = PartUnit(data.get(), part, 1);
        std::vector<uint8_t> unit(shown.begin(), shown.end());
        // Flips exactly the bits outside WritableBits and leaves the rest as shown. Job byte 9 has
        // fields of its own, so it tests a byte that is partly writable. The cast drops the upper
        // bits that ~ sets after promotion to int.
        unit[byte] ^= static_cast<uint8_t>(~part.WritableBits[byte]);
        EXPECT_FALSE(WritePart(data.get(), part, 1, unit)) << key << " byte " << byte;
    }
    EXPECT_FALSE(SetUnit(data.get(), TArea::KindTrailer, 0, std::vector<uint8_t>(2)));
    // Job records are 49 bytes apart, as the offsets of jobs 1 and 168 show (8183 bytes over 167
    // steps), so 48 bytes is one short and must be refused.
    EXPECT_FALSE(SetUnit(data.get(), TArea::Jobs, 1, std::vector<uint8_t>(48)));
    EXPECT_EQ(testsupport::Difference(before, fixtures::ReadWholeFile(path)), "");
}

}  // namespace
