// SPDX-License-Identifier: GPL-3.0-or-later
// The declaration of every editable field: the bit names, the field
// builders, each table with its parts, id runs and fields, and the lookups
// over them.

#include "data/Schema.h"
#include "data/SchemaIds.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

using namespace SchemaIds;

namespace {

using enum TArea;

// ---- names of bits, in bit order (descriptive keys of this program) ----

constexpr std::array<std::string_view, 8> ElementKeys = {"fire", "lightning", "ice", "wind",
                                                        "earth", "water", "holy", "dark"};

// Statuses 0..39 of a status set; 0 and 14 are unnamed.
constexpr std::array<std::string_view, 40> StatusKeys = {
    "unused0",   "crystal",  "dead",      "undead",       "charging",  "jumping",   "defending",
    "performing", "petrified", "invited",  "blind",        "confused",  "silenced",  "vampire",
    "unused14",  "treasure", "oiled",     "floating",     "reraise",   "invisible", "berserk",
    "chicken",   "frog",     "critical",  "poisoned",     "regen",     "protect",   "shell",
    "haste",     "slow",     "stop",      "wall",         "faith",     "innocent",  "charm",
    "sleep",     "immobile", "disabled",  "reflect",      "doom",
};

// Equipment kinds 0..32 of a job's equipment rows.
constexpr std::array<std::string_view, 33> EquipKeys = {
    "dagger",  "ninja_blade", "sword",  "knight_sword", "katana",  "axe",      "rod",      "staff",
    "hammer",  "gun",         "crossbow", "bow",        "harp",    "book",     "spear",    "pole",
    "bag",     "cloth",       "shield", "helmet",       "hat",     "ribbon",   "armour",   "clothes",
    "robe",    "boots",       "gauntlet", "ring",       "armlet",  "cloak",    "perfume",  "dark_sword",
    "onion_gear",
};

// The 29 skill flags before the eight elements.
constexpr std::array<std::string_view, 29> SkillFlagKeys = {
    "weapon_range",     "four_directions",   "vertical_fixed",   "weapon_required",  "self_centred",
    "range_excludes_self", "allies_only",    "enemies_only",     "needs_target",     "random_hits",
    "linear",           "triangle",          "excludes_caster",  "reflectable",      "arithmetic",
    "silenceable",      "not_mimicked",      "normal_attack",    "performance",      "chant_chance",
    "partial_area_damage", "terrain_affected", "magic_counter",  "lobbed",           "physical_evadable",
    "sword_skill",      "ultimate_skill",    "magic_evadable",   "unpredictable_hit",
};

constexpr std::array<std::string_view, 8> WeaponFlagKeys = {"melee",      "piercing",  "direct",  "arc",
                                                            "dual_wield", "two_hands", "striking", "two_hands_only"};

constexpr std::array<std::string_view, 8> CalcKeys = {"ct", "level", "exp", "height",
                                                      "prime", "multiple5", "multiple4", "multiple3"};

// ---- field builders ----

TFieldDef Number(std::string_view key, int offset, int min, int max, int width = 1)
{
    TFieldDef f;
    f.Key = key;
    f.Offset = offset;
    f.Width = width;
    f.Mask = width == 2 ? 0xFFFF : 0xFF;
    f.Min = min;
    f.Max = max;
    return f;
}

TFieldDef Masked(std::string_view key, int offset, int mask, int min, int max)
{
    TFieldDef f = Number(key, offset, min, max);
    f.Mask = mask;
    return f;
}

TFieldDef Flag(std::string key, int offset, int mask)
{
    TFieldDef f = Masked(key, offset, mask, 0, 1);
    f.Kind = TFieldKind::Flag;
    return f;
}

TFieldDef IdField(std::string_view key, int offset, int width, TRowSet rows, int max)
{
    TFieldDef f = Number(key, offset, 0, max, width);
    f.Kind = TFieldKind::Id;
    f.Rows = rows;
    return f;
}

TFieldDef ChoiceField(std::string_view key, int offset, TRowSet rows)
{
    TFieldDef f = Number(key, offset, 0, 255);
    f.Kind = TFieldKind::Choice;
    f.Rows = rows;
    return f;
}

// Bit n of a bit field that starts at byte `first` (bit n: byte n / 8, mask
// 0x80 >> n % 8, as data/Bits.h numbers them).
TFieldDef FieldBitFlag(std::string key, int first, int n)
{
    return Flag(std::move(key), first + n / 8, BitMask(n));
}

void AddBitFlags(std::vector<TFieldDef>& fields, std::string_view group, std::span<const std::string_view> keys,
                 int firstByte, int firstBit = 0)
{
    for (size_t i = 0; i < keys.size(); ++i)
        fields.push_back(FieldBitFlag(std::string(group) + "." + std::string(keys[i]), firstByte,
                                      firstBit + static_cast<int>(i)));
}

// A 9-bit skill id of a learn table: low byte at lowByte, ninth bit `slot` of
// the high-bit field at highByte.
TFieldDef LearnSlot(int slot, int lowByte, int highByte)
{
    TFieldDef f = IdField("slot" + std::to_string(slot + 1), lowByte, 1, TRowSet::Skills, 511);
    f.HighOffset = highByte + slot / 8;
    f.HighMask = BitMask(slot);
    return f;
}

// ---- the tables ----

TTableDef JobTable()
{
    TPartDef job{"job", {{FirstJobId, LastJobId, TArea::Jobs, FirstJobId}}, {}, {}};
    auto& f = job.Fields;
    f.push_back(IdField("skill_set", TJobRecord::SkillSet, 1, TRowSet::SkillSets, LastSkillSet));
    for (int k = 0; k < 4; ++k)
        f.push_back(IdField("innate" + std::to_string(k + 1), static_cast<int>(TJobRecord::InnateSkillOffset(k)), 2,
                            TRowSet::Skills, LastSkillId));
    // Equipment rows 0..30 are bits 1..31 of the field; the dark sword and
    // onion gear rows bits 35 and 36. Bit 0 is not ours; bits 32..34 and
    // 37..39 are cleared by every write.
    for (int row = 0; row < 33; ++row)
        f.push_back(FieldBitFlag("equip." + std::string(EquipKeys[static_cast<size_t>(row)]), TJobRecord::Equipment,
                                 row < 31 ? row + 1 : row + 4));
    job.ClearedOnWrite.push_back({TJobRecord::Equipment + 4, 0xE7});
    const std::string_view growth[5] = {"hp", "mp", "speed", "pa", "ma"};
    for (int s = 0; s < 5; ++s) {
        f.push_back(Number(std::string(growth[s]) + "_growth", TJobRecord::Growth + 2 * s, 0, 255));
        f.push_back(Number(std::string(growth[s]) + "_mult", TJobRecord::Growth + 2 * s + 1, 0, 255));
    }
    f.push_back(Number("move", TJobRecord::Move, 1, 127));
    f.push_back(Masked("jump", TJobRecord::JumpRide, 0x7F, 1, 127));
    f.push_back(Flag("stepping_stone", TJobRecord::JumpRide, 0x80));
    AddBitFlags(f, "status_permanent", StatusKeys, TJobRecord::StatusPermanent);
    AddBitFlags(f, "status_immune", StatusKeys, TJobRecord::StatusImmune);
    AddBitFlags(f, "status_at_start", StatusKeys, TJobRecord::StatusAtStart);
    const std::string_view kinds[4] = {"absorb", "nullify", "halve", "weak"};
    for (int k = 0; k < 4; ++k)
        AddBitFlags(f, kinds[k], ElementKeys, TJobRecord::ElementAbsorb + k);
    return {"jobs", FirstJobId, LastJobId, TRowNames::Jobs, {std::move(job)}, {}};
}

TTableDef LearnTable()
{
    // Long tables: sets 1..175 in slots 1..175, sets 224..226 in 176..178.
    TPartDef full{"long",
                  {{1, FirstMonsterSet - 1, TArea::LearnSets, 1},
                   {LastMonsterSet + 1, LastSkillSet, TArea::LearnSets, FirstMonsterSet}},
                  {},
                  {}};
    for (int slot = 0; slot < TLearnSet::SlotCount; ++slot)
        full.Fields.push_back(LearnSlot(slot, static_cast<int>(TLearnSet::LowBytes) + slot, TLearnSet::HighBits));
    // A write rebuilds the high-bit field, also the bits that belong to no slot.
    for (size_t b = TLearnSet::HighBits; b < TLearnSet::LowBytes; ++b)
        full.ClearedOnWrite.push_back({static_cast<int>(b), 0xFF});

    TPartDef monster{"short", {{FirstMonsterSet, LastMonsterSet, TArea::MonsterSkillSets, 0}}, {}, {}};
    for (int slot = 0; slot < TMonsterSkillSet::SlotCount; ++slot)
        monster.Fields.push_back(
            LearnSlot(slot, static_cast<int>(TMonsterSkillSet::LowBytes) + slot, TMonsterSkillSet::HighBits));
    monster.ClearedOnWrite.push_back({TMonsterSkillSet::HighBits, 0xFF});
    return {"learn_sets", 1, LastSkillSet, TRowNames::SkillSets, {std::move(full), std::move(monster)}, {}};
}

TTableDef JpTable()
{
    TPartDef jp{"jp", {{1, LastSkillId, TArea::JpRecords, 1}}, {}, {}};
    TFieldDef cost = Number("jp", TJpRecord::Jp, 0, 9999, 2);
    cost.Signed = true;  // 32768 and above read as negative
    jp.Fields = {cost, Number("hit_chance", TJpRecord::HitChance, 0, 100),
                 Flag("only_by_hit", TJpRecord::Flags, TJpRecord::OnlyByHitMask)};
    return {"jp", 1, LastSkillId, TRowNames::Skills, {std::move(jp)}, {}};
}

TTableDef SkillTable()
{
    auto run = [](TSkillKind kind, TArea area, int firstIndex = 0) {
        const auto k = static_cast<size_t>(kind);
        const int last = k + 1 < FirstSkillOfKind.size() ? FirstSkillOfKind[k + 1] - 1 : LastSkillId;
        return std::vector<TIdRun>{{std::max(1, FirstSkillOfKind[k]), last, area, firstIndex}};
    };
    TPartDef full{"skill", run(TSkillKind::Full, TArea::Skills, 1), {}, {}};
    auto& f = full.Fields;
    f = {Number("range", TSkill::Range, 0, 255), Number("area", TSkill::Area, 0, 255),
         Number("vertical_area", TSkill::Vertical, 0, 255), Number("hit", TSkill::Aim, 0, 255),
         Number("power", TSkill::Power, 0, 255), Number("speed", TSkill::Speed, 0, 100),
         Number("mp_cost", TSkill::MpCost, 0, 255),
         IdField("effect", TSkill::Effect, 1, TRowSet::Effects, 255)};
    // Flags 0..28 run down bits 2..7 of byte 3, bits 0..1 and 3..7 of byte 4
    // and bytes 5 and 6 whole (bit n of the record from byte 0); the elements
    // are byte 7. Bits 6 and 7 of byte 3 and bit 5 of byte 4 are not ours.
    for (int n = 0; n < static_cast<int>(SkillFlagKeys.size()); ++n) {
        const int bit = n < 6 ? 8 * TSkill::FlagsA + 2 + n : n < 8 ? 8 * TSkill::FlagsB + n - 6 : 8 * TSkill::FlagsB + n - 5;
        f.push_back(FieldBitFlag("flag." + std::string(SkillFlagKeys[static_cast<size_t>(n)]), 0, bit));
    }
    AddBitFlags(f, "element", ElementKeys, TSkill::Elements);

    TPartDef item{"item_use", run(TSkillKind::ItemUse, SkillItemIds), {IdField("item", 0, 1, TRowSet::Items, 255)}, {}};
    TPartDef thrown{"throw", run(TSkillKind::Throw, SkillThrowTypes), {ChoiceField("throw", 0, TRowSet::ThrowKinds)}, {}};
    TPartDef jump{"jump", run(TSkillKind::Jump, SkillJumpRanges),
                  {Number("horizontal", 0, 0, 8), Number("vertical", 1, 0, 8)}, {}};
    // The user enters a bonus of 1 to 100; a stored 0 is kept until changed.
    TPartDef charge{"charge", run(TSkillKind::Charge, SkillChargeParams),
                    {Number("charge_speed", 0, 0, 100), Number("charge_bonus", 1, 1, 100)}, {}};
    TPartDef calc{"calc", run(TSkillKind::Calc, SkillCalcTypes), {}, {}};
    AddBitFlags(calc.Fields, "calc", CalcKeys, 0);
    TPartDef passive{"passive", run(TSkillKind::Passive, SkillPassiveAttrs),
                     {ChoiceField("passive", 0, TRowSet::PassiveValues)}, {}};
    return {"skills", 1, LastSkillId, TRowNames::Skills,
            {std::move(full), std::move(item), std::move(thrown), std::move(jump), std::move(charge),
             std::move(calc), std::move(passive)},
            {}};
}

TTableDef ItemTable()
{
    // Every item has its record; ids from 256 lie in the area's second piece.
    TPartDef record{"item",
                    {{1, LastItemId, TArea::ItemRecords, 1}},
                    {ChoiceField("attribute", TItemRecord::Attribute, TRowSet::ItemAttrs),
                     Number("price", TItemRecord::Price, 0, 32767, 2),
                     ChoiceField("period", TItemRecord::Period, TRowSet::Periods)},
                    {}};
    // Kind entries: the first block serves ids below 256, the second the rest.
    TPartDef weapon{"weapon", {{1, 127, WeaponData, 1}, {256, 287, WeaponData2, 0}}, {}, {}};
    weapon.Fields = {Number("range", TWeapon::Range, 0, 255), Number("power", TWeapon::Power, 0, 99),
                     Number("evade", TWeapon::Evade, 0, 99)};
    AddBitFlags(weapon.Fields, "weapon", WeaponFlagKeys, TWeapon::Flags);
    AddBitFlags(weapon.Fields, "element", ElementKeys, TWeapon::Elements);
    TPartDef evade{"evade",
                   {{128, 143, ShieldData, 0}, {208, 239, AccessoryData, 0}, {288, 291, ShieldData2, 0},
                    {308, 315, AccessoryData2, 0}},
                   {Number("phys_evade", 0, 0, 99), Number("magic_evade", 1, 0, 99)},
                   {}};
    TPartDef bonus{"bonus",
                   {{144, 207, ArmourData, 0}, {292, 307, ArmourData2, 0}},
                   {Number("hp_bonus", 0, 0, 255), Number("mp_bonus", 1, 0, 255)},
                   {}};
    return {"items", 1, LastItemId, TRowNames::Items,
            {std::move(record), std::move(weapon), std::move(evade), std::move(bonus)}, {}};
}

TTableDef AttrTable()
{
    TPartDef attr{"attr", {{FirstAttrId, LastAttrId, TArea::ItemAttrs, FirstAttrId}}, {}, {}};
    auto& f = attr.Fields;
    f = {Number("pa", TItemAttr::PA, 0, 255), Number("ma", TItemAttr::MA, 0, 255),
         Number("speed", TItemAttr::Speed, 0, 255), Number("move", TItemAttr::Move, 0, 127),
         Number("jump", TItemAttr::Jump, 0, 127)};
    AddBitFlags(f, "status_permanent", StatusKeys, TItemAttr::StatusPermanent);
    AddBitFlags(f, "status_immune", StatusKeys, TItemAttr::StatusImmune);
    AddBitFlags(f, "status_at_start", StatusKeys, TItemAttr::StatusAtStart);
    const std::string_view kinds[5] = {"absorb", "nullify", "halve", "weak", "strengthen"};
    for (int k = 0; k < 5; ++k)
        AddBitFlags(f, kinds[k], ElementKeys, TItemAttr::ElementAbsorb + k);
    return {"item_attrs", FirstAttrId, LastAttrId, TRowNames::None, {std::move(attr)}, {}};
}

TTableDef PoachTable()
{
    constexpr int Last = 47;  // 48 monster types
    TPartDef first{"first", {{0, Last, PoachItem1, 0}}, {IdField("poach1", 0, 2, TRowSet::Items, LastItemId)}, {}};
    TPartDef second{"second", {{0, Last, PoachItem2, 0}}, {IdField("poach2", 0, 2, TRowSet::Items, LastItemId)}, {}};
    return {"poach", 0, Last, TRowNames::Hunts, {std::move(first), std::move(second)}, {}};
}

TTableDef SpecialTable()
{
    // One row of single values, each its own unit.
    TTableDef special{"special", 0, 0, TRowNames::None, {}, {}};
    for (int level = 0; level < 8; ++level) {
        const std::string n = std::to_string(level + 1);
        special.Parts.push_back(
            {"level" + n, {{0, 0, JobLevelJp, level}}, {Number("level" + n + "_jp", 0, 0, 9999, 2)}, {}});
    }
    special.Parts.push_back({"dark_knight", {{0, 0, DkKillCount, 0}}, {Number("dark_knight_kills", 0, 0, 255)}, {}});
    special.Switches = {{"brave_faith_kept", GetBraveFaithFlag, SetBraveFaithFlag},
                        {"onion_knight_exp", GetExpFlag1, SetExpFlag1},
                        {"true_onion_knight_exp", GetExpFlag2, SetExpFlag2}};
    return special;
}

// The bits of each unit byte that the part's fields and cleared bits cover.
void NoteWritableBits(TPartDef& part)
{
    part.WritableBits.assign(AreaInfo(part.Runs.front().Area).UnitSize, 0);
    auto mark = [&part](int offset, int mask) { part.WritableBits[static_cast<size_t>(offset)] |= static_cast<uint8_t>(mask); };
    for (const TFieldDef& f : part.Fields) {
        mark(f.Offset, f.Mask & 0xFF);
        if (f.Width == 2)
            mark(f.Offset + 1, f.Mask >> 8);
        if (f.HighOffset >= 0)
            mark(f.HighOffset, f.HighMask);
    }
    for (const TClearedBits& bits : part.ClearedOnWrite)
        mark(bits.Offset, bits.Mask);
}

std::vector<TTableDef> BuildTables()
{
    std::vector<TTableDef> tables = {JobTable(),  LearnTable(), JpTable(),   SkillTable(),
                                     ItemTable(), AttrTable(),  PoachTable(), SpecialTable()};
    for (TTableDef& table : tables)
        for (TPartDef& part : table.Parts)
            NoteWritableBits(part);
    return tables;
}

const std::vector<TTableDef>& Tables()
{
    static const std::vector<TTableDef> tables = BuildTables();
    return tables;
}

}  // namespace

// ---- declarations ----

const TFieldDef* TPartDef::Field(std::string_view key) const
{
    for (const TFieldDef& f : Fields)
        if (f.Key == key)
            return &f;
    return nullptr;
}

const TIdRun* TPartDef::RunOf(int id) const
{
    for (const TIdRun& run : Runs)
        if (id >= run.FirstId && id <= run.LastId)
            return &run;
    return nullptr;
}

const TPartDef* TTableDef::Part(std::string_view key) const
{
    for (const TPartDef& p : Parts)
        if (p.Key == key)
            return &p;
    return nullptr;
}

std::vector<const TPartDef*> TTableDef::PartsOf(int id) const
{
    std::vector<const TPartDef*> parts;
    for (const TPartDef& p : Parts)
        if (p.Serves(id))
            parts.push_back(&p);
    return parts;
}

std::span<const TTableDef> Schema() { return Tables(); }

const TTableDef* FindTable(std::string_view key)
{
    for (const TTableDef& t : Tables())
        if (t.Key == key)
            return &t;
    return nullptr;
}

const TPartDef& SchemaPart(std::string_view table, std::string_view part)
{
    const TTableDef* t = FindTable(table);
    const TPartDef* p = t ? t->Part(part) : nullptr;
    if (!p)
        std::abort();
    return *p;
}

const TFieldDef& SchemaField(std::string_view table, std::string_view part, std::string_view field)
{
    const TFieldDef* f = SchemaPart(table, part).Field(field);
    if (!f)
        std::abort();
    return *f;
}

