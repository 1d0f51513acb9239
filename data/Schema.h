// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tables as the editor sees them: every editable field declared once.
//
// A table (jobs, skills, items, ...) has rows named by ids. A row's bytes may
// lie in several units of the offset map: an item has its item record and,
// by id, a weapon record, an evade word or a bonus word; a skill set has a
// long or a short learn table. Each such unit layout is a part: the id runs
// it serves (each run starts at some unit of one area) and its fields.
//
// A field is a run of bits of a unit: a little-endian number of one or two
// bytes at Offset, the bits under Mask (shifted down), plus for the 9-bit
// skill ids of the learn tables a ninth bit elsewhere in the unit. Reading
// and storing a field go through its declaration only; storing changes
// nothing but the field's own bits.
//
// Everything a page can edit is declared here, caption included, and nothing
// else is writable through the schema. The id rules of the tables live beside it.

#include "data/Captions.h"
#include "data/GameData.h"

#include <bit>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What a field's value is.
enum class TFieldKind {
    Number,  // a count or amount, edited in [Min, Max]
    Flag,    // one bit, 0 or 1
    Id,      // an id of the row set named by Rows (through a list map)
    Choice,  // a value of a fixed list of choices (Rows), see ChoiceRowOf
};

// Which rows name a field's values.
enum class TRowSet {
    None,
    SkillSets,      // skill-set names
    Skills,         // skill names
    Items,          // item names
    Effects,        // effect names
    ItemAttrs,      // "none", then attributes 1..100
    Periods,        // "never", then periods 1..14
    ThrowKinds,     // the 36 kinds a throwing skill throws, values 1..36
    PassiveValues,  // the abilities of the passive skills, values 0..87
};

struct TFieldDef {
    std::string Key;  // stable ASCII, lower_snake, dots for groups ("equip.dagger")
    // What the user reads: the window's label, the column's caption, the
    // history's name of the field ("永久状态: 失明" for a bit of a group).
    TCaption Caption;
    int Offset = 0;       // byte of the unit where the number starts
    int Width = 1;        // 1 or 2 bytes, little-endian
    int Mask = 0xFF;      // the bits of the number that are the field's
    bool Signed = false;  // the whole number read as two's complement
    int Min = 0;          // the editable range
    int Max = 255;
    TFieldKind Kind = TFieldKind::Number;
    TRowSet Rows = TRowSet::None;
    // The ninth bit of a learn-table skill id: value + 256 when set.
    int HighOffset = -1;
    int HighMask = 0;
};

// A run of ids served by consecutive units of one area: id FirstId is unit
// FirstIndex.
struct TIdRun {
    int FirstId;
    int LastId;
    TArea Area;
    int FirstIndex;
};

// Bits that a write of the unit clears, whatever the fields hold.
struct TClearedBits {
    int Offset;
    int Mask;
};

struct TPartDef {
    TPartDef(std::string key, std::vector<TIdRun> runs, std::vector<TFieldDef> fields = {},
             std::vector<TClearedBits> cleared = {})
        : Key(std::move(key)), Runs(std::move(runs)), Fields(std::move(fields)), ClearedOnWrite(std::move(cleared))
    {
    }

    std::string Key;
    std::vector<TIdRun> Runs;
    std::vector<TFieldDef> Fields;
    std::vector<TClearedBits> ClearedOnWrite;
    // Per unit byte, the bits a write through the schema may change: the
    // fields' bits and the cleared ones.
    std::vector<uint8_t> WritableBits;

    const TFieldDef* Field(std::string_view key) const;
    const TIdRun* RunOf(int id) const;
    bool Serves(int id) const { return RunOf(id) != nullptr; }
};

// Which name table names a table's rows.
enum class TRowNames { None, Jobs, SkillSets, Skills, Items, Hunts };

// A switch of the special settings: a byte pattern of the game code, not a
// field of a unit; it goes through its own getter and setter.
struct TSwitchDef {
    std::string Key;
    TCaption Caption;
    int (*Get)(const TGameData*);
    TStatus (*Set)(TGameData*, bool);
};

struct TTableDef {
    std::string Key;
    int FirstId;  // the ids a page can show
    int LastId;
    TRowNames Names;
    std::vector<TPartDef> Parts;
    std::vector<TSwitchDef> Switches;

    const TPartDef* Part(std::string_view key) const;
    // The parts that serve id, in declaration order.
    std::vector<const TPartDef*> PartsOf(int id) const;
};

// Every table, in page order: jobs, learn_sets, jp, skills, items,
// item_attrs, poach, special.
std::span<const TTableDef> Schema();
const TTableDef* FindTable(std::string_view key);
// Shorthands for the pages: the part of a table, the field of a part. Both
// must exist (a missing one is a programming error and aborts).
const TPartDef& SchemaPart(std::string_view table, std::string_view part);
const TFieldDef& SchemaField(std::string_view table, std::string_view part, std::string_view field);

// ---- reading and storing fields ----

// (Inline: a page's Write runs them for every field of a record.)
inline int ReadField(const TFieldDef& field, std::span<const uint8_t> unit)
{
    const auto at = static_cast<size_t>(field.Offset);
    const int raw = field.Width == 2 ? (unit[at] | (unit[at + 1] << 8)) : unit[at];
    int value = (raw & field.Mask) >> std::countr_zero(static_cast<unsigned>(field.Mask));
    if (field.Signed) {
        const int bits = std::popcount(static_cast<unsigned>(field.Mask));
        if (value & (1 << (bits - 1)))
            value -= 1 << bits;
    }
    if (field.HighOffset >= 0 && (unit[static_cast<size_t>(field.HighOffset)] & field.HighMask) != 0)
        value += 256;
    return value;
}

// Stores value into the field's bits of unit (other bits untouched): the low
// bits of value that the field holds.
inline void StoreField(const TFieldDef& field, std::span<uint8_t> unit, int value)
{
    const auto at = static_cast<size_t>(field.Offset);
    const int raw = field.Width == 2 ? (unit[at] | (unit[at + 1] << 8)) : unit[at];
    const int stored =
        (raw & ~field.Mask) | ((value << std::countr_zero(static_cast<unsigned>(field.Mask))) & field.Mask);
    unit[at] = static_cast<uint8_t>(stored & 0xFF);
    if (field.Width == 2)
        unit[at + 1] = static_cast<uint8_t>((stored >> 8) & 0xFF);
    if (field.HighOffset >= 0) {
        uint8_t& high = unit[static_cast<size_t>(field.HighOffset)];
        high = (value & 0x100) ? static_cast<uint8_t>(high | field.HighMask)
                               : static_cast<uint8_t>(high & ~field.HighMask);
    }
}
// Clears the part's ClearedOnWrite bits.
void ClearForWrite(const TPartDef& part, std::span<uint8_t> unit);

// ---- units ----

struct TUnitRef {
    TArea Area;
    int Index;
};

// The unit of a part that holds id's fields; nothing when the part does not
// serve id.
std::optional<TUnitRef> FindUnit(const TPartDef& part, int id);

// The table, part and id of the unit (area, index); nothing when no part
// serves it.
struct TFieldOwner {
    const TTableDef* Table;
    const TPartDef* Part;
    int Id;
};
std::optional<TFieldOwner> OwnerOfUnit(TArea area, int index);

// The unit's bytes in the copy (empty without data or for an id the part
// does not serve), and the write of a changed copy through the setters.
// A write changes nothing but the part's WritableBits: a unit that differs
// from the stored one elsewhere is refused before the file is opened.
// A write changes nothing of the unit's poach bits either (PoachBits).
std::span<const uint8_t> PartUnit(const TGameData* data, const TPartDef& part, int id);
TStatus WritePart(TGameData* data, const TPartDef& part, int id, std::span<const uint8_t> unit);

// ---- bytes of the poach table inside the learn sets ----

// Once the file holds the converted poach table, PoachItem2 lies inside the
// long learn tables (sets 7E to 82): those bytes are the poach table's. Per
// byte of the part's unit for id, the bits that belong to it; empty for
// every other unit, and while neither the file nor the copy is converted.
std::vector<uint8_t> PoachBits(const TGameData& data, const TPartDef& part, int id);
// Whether any bit of the field lies in those bytes: the field is not the
// set's own there (shown read-only, exported empty, refused on import).
bool FieldInPoachBytes(std::span<const uint8_t> poachBits, const TFieldDef& field);
// Copies the poach bits of stored into unit, after a rebuild for a write.
void KeepPoachBits(std::span<const uint8_t> poachBits, std::span<const uint8_t> stored, std::span<uint8_t> unit);

// ---- changes by field ----

// A field whose value a change of its unit's bytes changed.
struct TFieldChange {
    const TTableDef* Table;
    const TPartDef* Part;
    int Id;
    const TFieldDef* Field;
    int Old;
    int New;
};
// The fields of unit (area, index) that differ between its old and new
// bytes, in declaration order; empty for a unit no part serves.
std::vector<TFieldChange> FieldChanges(TArea area, int index, std::span<const uint8_t> oldBytes,
                                       std::span<const uint8_t> newBytes);
// The area of the offset map that has this name ("Jobs").
std::optional<TArea> AreaNamed(std::string_view name);
// The page of a table: tables are declared in page order.
int PageOfTable(const TTableDef& table);

// ---- choice lists ----

// The row of a choice list that shows value; -1 for none.
int ChoiceRowOf(TRowSet rows, int value);
// The value a row stands for; row -1 (nothing chosen) gives what a write
// stores without a choice.
int ChoiceValueOf(TRowSet rows, int row);
int ChoiceRowCount(TRowSet rows);

// ---- id rules ----

// Job ids a page shows.
inline constexpr int FirstJobId = 1;
inline constexpr int LastJobId = 168;

// Skill sets 176..223 have the short learn table; a job that has one keeps
// it whatever its page shows.
bool IsMonsterSkillSet(int setId);
// (LearnSetSlot, the slot of a long-form set in its area, is in GameData.h.)

// The kinds of skills, in id order; each has its own table.
enum class TSkillKind { Full, ItemUse, Throw, Jump, Charge, Calc, Passive, Count };
TSkillKind SkillKindOf(int skillId);  // Count for an id outside 0..509
int SkillEntryIndex(int skillId);     // the index in its kind's table
// The first skill of the passive kind: passive value v names the ability
// of skill FirstPassiveSkill + v.
int FirstPassiveSkill();
int PassiveValueCount();

// Item ids 0..315 and their kinds (the second block, 256..315, repeats the
// kinds of the first without consumables).
enum class TItemKind { Weapon, Shield, Armour, Accessory, Consumable, None };
inline constexpr int LastItemId = 315;
TItemKind ItemKind(int itemId);
// The part of the items table that holds the item's kind entry ("weapon",
// "evade", "bonus"); nullptr for consumables and ids outside the table.
const TPartDef* ItemKindPart(int itemId);

// Attribute ids 1..100.
inline constexpr int FirstAttrId = 1;
inline constexpr int LastAttrId = 100;

// Jobs 1..168 whose action skill set is setId, in id order.
std::vector<int> JobsUsingSkillSet(const TGameData& data, int setId);
// Items 1..315 whose record carries attribute attrId, in id order.
std::vector<int> ItemsWithAttribute(const TGameData& data, int attrId);
