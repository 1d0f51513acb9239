// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers over the record layouts: the 9-bit skill ids of the learn tables.

#include "data/Records.h"

namespace {

// The high-bit field runs from its start up to the low bytes.
template <class TSet>
constexpr size_t HighBitBytes = TSet::LowBytes - TSet::HighBits;

// Slot i's id: its low byte plus 256 when bit i of the high-bit field is set.
template <class TSet>
int SlotSkill(const TSet& set, int slot)
{
    const bool ninth = FieldBit(set.Field(TSet::HighBits, HighBitBytes<TSet>), slot);
    return set[TSet::LowBytes + static_cast<size_t>(slot)] + (ninth ? 256 : 0);
}

template <class TSet>
void SetSlots(TSet& set, std::span<const int, TSet::SlotCount> skills)
{
    std::span<uint8_t> high = set.Field(TSet::HighBits, HighBitBytes<TSet>);
    for (uint8_t& byte : high)
        byte = 0;  // also the bits that belong to no slot
    for (int slot = 0; slot < TSet::SlotCount; ++slot) {
        const int skill = skills[static_cast<size_t>(slot)];
        set[TSet::LowBytes + static_cast<size_t>(slot)] = static_cast<uint8_t>(skill & 0xFF);
        if (skill >= 256)
            SetFieldBit(high, slot, true);
    }
}

}  // namespace

int LearnSlotSkill(const TLearnSet& set, int slot) { return SlotSkill(set, slot); }

int MonsterSlotSkill(const TMonsterSkillSet& set, int slot) { return SlotSkill(set, slot); }

void SetLearnSlots(TLearnSet& set, std::span<const int, TLearnSet::SlotCount> skills) { SetSlots(set, skills); }

void SetMonsterSlots(TMonsterSkillSet& set, std::span<const int, TMonsterSkillSet::SlotCount> skills)
{
    SetSlots(set, skills);
}
