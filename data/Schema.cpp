// SPDX-License-Identifier: GPL-3.0-or-later
// What the schema does with the declarations: clearing fields for a write,
// finding and writing units, the poach table's bytes inside the learn sets,
// the rows of choice lists, and a unit's change told field by field.

#include "data/Schema.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

// ---- fields ----

void ClearForWrite(const TPartDef& part, std::span<uint8_t> unit)
{
    // Mask names the bits to drop, so its complement is what stays: a mask of 0x80 turns a byte
    // 0xC1 into 0x41.
    for (const TClearedBits& bits : part.ClearedOnWrite)
        unit[static_cast<size_t>(bits.Offset)] &= static_cast<uint8_t>(~bits.Mask);
}

// ---- units ----

std::optional<TUnitRef> FindUnit(const TPartDef& part, int id)
{
    const TIdRun* run = part.RunOf(id);
    if (!run)
        return std::nullopt;
    // Ids and units advance together within a run: if FirstId is 100 and FirstIndex is 4, id 103
    // is unit 7.
    return TUnitRef{run->Area, run->FirstIndex + (id - run->FirstId)};
}

// The inverse of FindUnit. The search takes the first match in declaration order, and the pointers
// it returns refer to the schema's own tables and parts.
std::optional<TFieldOwner> OwnerOfUnit(TArea area, int index)
{
    for (const TTableDef& table : Schema())
        for (const TPartDef& part : table.Parts)
            for (const TIdRun& run : part.Runs)
                if (run.Area == area && index >= run.FirstIndex && index <= run.FirstIndex + (run.LastId - run.FirstId))
                    return TFieldOwner{&table, &part, run.FirstId + (index - run.FirstIndex)};
    return std::nullopt;
}

std::span<const uint8_t> PartUnit(const TGameData* data, const TPartDef& part, int id)
{
    // Callers must check for the empty result before ReadField, which indexes the bytes without a
    // bounds check.
    const std::optional<TUnitRef> unit = FindUnit(part, id);
    if (!data || !unit)
        return {};
    return UnitBytes(*data, unit->Area, unit->Index);
}

TStatus WritePart(TGameData* data, const TPartDef& part, int id, std::span<const uint8_t> unit)
{
    const std::optional<TUnitRef> ref = FindUnit(part, id);
    if (!data || !ref)
        return TStatus::Failure("no " + part.Key + " entry for id " + std::to_string(id));
    const std::span<const uint8_t> stored = UnitBytes(*data, ref->Area, ref->Index);
    // The sizes must match before the loops below, which use one index for both spans and the
    // masks.
    if (unit.size() != stored.size())
        return TStatus::Failure("a " + part.Key + " entry has " + std::to_string(stored.size()) + " bytes");
    // XOR leaves the changed bits. Stored 0x05 and new 0x85 differ in 0x80, which is refused if
    // WritableBits is 0x7F; an unwritable bit that keeps its value passes.
    for (size_t b = 0; b < unit.size(); ++b)
        if (((unit[b] ^ stored[b]) & ~part.WritableBits[b]) != 0)
            return TStatus::Failure("byte " + std::to_string(b) + " of a " + part.Key + " entry holds no field");
    // These bits can also belong to declared fields, so the test above may let them through. The
    // list is empty for units without poach bytes, and the loop then does nothing.
    const std::vector<uint8_t> poach = PoachBits(*data, part, id);
    for (size_t b = 0; b < poach.size(); ++b)
        if (((unit[b] ^ stored[b]) & poach[b]) != 0)
            return TStatus::Failure("byte " + std::to_string(b) + " of " + part.Key + " entry " + std::to_string(id) +
                                    " belongs to the poach table");
    return SetUnit(data, ref->Area, ref->Index, unit);
}

std::vector<uint8_t> PoachBits(const TGameData& data, const TPartDef& part, int id)
{
    const bool poachOwnsThem = data.PoachConvertedInFile || data.PoachConvertedInCopy;
    const std::optional<TUnitRef> ref = poachOwnsThem ? FindUnit(part, id) : std::nullopt;
    if (!ref || ref->Area != TArea::LearnSets)
        return {};
    const TAreaInfo& area = AreaInfo(ref->Area);
    const TAreaInfo& poach = AreaInfo(TArea::PoachItem2);
    // The range is half-open, and it relies on the poach area running unbroken from its first
    // piece.
    const uint32_t first = poach.Pieces[0].ExeOffset, end = first + poach.Bytes();
    const uint32_t at = area.UnitOffset(ref->Index);
    if (at >= end || at + area.UnitSize <= first)
        return {};
    std::vector<uint8_t> bits(area.UnitSize, 0);
    // With a 25-byte unit at 100 and a poach range from 110 to 200, bytes 10 to 24 are marked
    // whole and bytes 0 to 9 stay 0.
    for (uint32_t b = 0; b < area.UnitSize; ++b)
        if (at + b >= first && at + b < end)
            bits[b] = 0xFF;
    return bits;
}

bool FieldInPoachBytes(std::span<const uint8_t> poachBits, const TFieldDef& field)
{
    if (poachBits.empty())
        return false;
    const auto at = static_cast<size_t>(field.Offset);
    // The mask's low half is tested against the first byte and its high half against the second,
    // which is read only for two-byte fields so that a one-byte field at the unit's end stays in
    // bounds.
    if ((poachBits[at] & field.Mask & 0xFF) != 0 || (field.Width == 2 && (poachBits[at + 1] & (field.Mask >> 8)) != 0))
        return true;
    // A skill id's ninth bit lies apart from its low byte, so it alone can put the field in the
    // poach bytes.
    return field.HighOffset >= 0 && (poachBits[static_cast<size_t>(field.HighOffset)] & field.HighMask) != 0;
}

void KeepPoachBits(std::span<const uint8_t> poachBits, std::span<const uint8_t> stored, std::span<uint8_t> unit)
{
    // After this merge the poach bits equal the stored ones, so WritePart finds no change in them.
    // Empty poachBits leave the unit as it is.
    for (size_t b = 0; b < poachBits.size() && b < unit.size(); ++b)
        unit[b] = static_cast<uint8_t>((unit[b] & ~poachBits[b]) | (stored[b] & poachBits[b]));
}

// ---- choice lists ----

namespace {
constexpr int PeriodCount = 14;
constexpr int PeriodNever = 20;
constexpr int ThrowKinds = 36;
// 255 lies past the last row, so ChoiceRowOf turns it back into -1.
constexpr int AttributeWithoutRow = 255;
constexpr int PassiveWithoutRow = 255;
}  // namespace

int ChoiceRowCount(TRowSet rows)
{
    switch (rows) {
    // One row more than there are periods, because row 0 is "never".
    case TRowSet::Periods: return PeriodCount + 1;
    case TRowSet::ItemAttrs: return LastAttrId + 1;
    case TRowSet::ThrowKinds: return ThrowKinds;
    case TRowSet::PassiveValues: return PassiveValueCount();
    default: return 0;
    }
}

int ChoiceRowOf(TRowSet rows, int value)
{
    switch (rows) {
    // Since 0, 15 and 20 all show as row 0, storing that row again through ChoiceValueOf writes 20
    // whatever the old value was.
    case TRowSet::Periods: return value >= 1 && value <= PeriodCount ? value : 0;         // every other value: never
    case TRowSet::ThrowKinds: return value >= 1 && value <= ThrowKinds ? value - 1 : -1;  // 0 is none
    case TRowSet::ItemAttrs:
    case TRowSet::PassiveValues: return value >= 0 && value < ChoiceRowCount(rows) ? value : -1;
    default: return -1;
    }
}

int ChoiceValueOf(TRowSet rows, int row)
{
    switch (rows) {
    case TRowSet::Periods: return row >= 1 && row <= PeriodCount ? row : PeriodNever;
    // Undoes the shift by one in ChoiceRowOf: row 35 gives value 36, and no row gives 0.
    case TRowSet::ThrowKinds: return row >= 0 ? row + 1 : 0;
    case TRowSet::ItemAttrs: return row >= 0 ? row : AttributeWithoutRow;
    case TRowSet::PassiveValues: return row >= 0 ? row : PassiveWithoutRow;
    default: return row;
    }
}

// ---- changes by field ----

std::vector<TFieldChange> FieldChanges(TArea area, int index, std::span<const uint8_t> oldBytes,
                                       std::span<const uint8_t> newBytes)
{
    std::vector<TFieldChange> changes;
    const std::optional<TFieldOwner> owner = OwnerOfUnit(area, index);
    // Equal sizes that match the area's unit keep the reads below in bounds.
    if (!owner || oldBytes.size() != newBytes.size() || oldBytes.size() != AreaInfo(area).UnitSize)
        return changes;
    // Values are compared, not bytes: a skill id going from 255 to 256 changes its low byte and
    // its ninth bit but gives one entry. Changed bits outside the declared fields give none.
    for (const TFieldDef& field : owner->Part->Fields) {
        const int before = ReadField(field, oldBytes), after = ReadField(field, newBytes);
        if (before != after)
            changes.push_back({owner->Table, owner->Part, owner->Id, &field, before, after});
    }
    return changes;
}

std::optional<TArea> AreaNamed(std::string_view name)
{
    for (const TAreaInfo& info : OffsetMap())
        if (info.Name == name)
            return info.Area;
    return std::nullopt;
}

// The table must be an element of Schema() itself, not a copy, because the page is its distance
// from the first element.
int PageOfTable(const TTableDef& table) { return static_cast<int>(&table - Schema().data()); }
