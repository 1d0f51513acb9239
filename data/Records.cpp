// Helpers over the record layouts: the skill flags, the 9-bit skill ids of
// the learn tables, the kind of an item id.

#include "data/Records.h"

TSkillFlagBit SkillFlagBit(int n)
{
    // Flags run down the bits of bytes 3 to 7, skipping bits 7 and 6 of
    // byte 3 and bit 5 of byte 4, which the game uses for something else.
    auto down = [](size_t byte, uint8_t first, int k) {
        return TSkillFlagBit{byte, static_cast<uint8_t>(first >> k)};
    };
    if (n < 0 || n >= TSkill::FlagCount)
        return {TSkill::FlagsA, 0};
    if (n < 6)
        return down(TSkill::FlagsA, 0x20, n);
    if (n < 8)
        return down(TSkill::FlagsB, 0x80, n - 6);
    if (n < 13)
        return down(TSkill::FlagsB, 0x10, n - 8);
    if (n < 21)
        return down(TSkill::FlagsC, 0x80, n - 13);
    if (n < 29)
        return down(TSkill::FlagsD, 0x80, n - 21);
    return down(TSkill::Elements, 0x80, n - 29);
}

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

int MonsterSlotSkill(const TMonsterSkillSet& set, int slot)
{
    return SlotSkill(set, slot);
}

void SetLearnSlots(TLearnSet& set, std::span<const int, TLearnSet::SlotCount> skills)
{
    SetSlots(set, skills);
}

void SetMonsterSlots(TMonsterSkillSet& set, std::span<const int, TMonsterSkillSet::SlotCount> skills)
{
    SetSlots(set, skills);
}

TItemKind ItemKind(int itemId)
{
    // The second block (256..315) repeats the kinds of the first, without
    // consumables.
    struct TRange {
        int Last;
        TItemKind Kind;
    };
    static constexpr TRange Ranges[] = {
        {127, TItemKind::Weapon},    {143, TItemKind::Shield},     {207, TItemKind::Armour},
        {239, TItemKind::Accessory}, {255, TItemKind::Consumable}, {287, TItemKind::Weapon},
        {291, TItemKind::Shield},    {307, TItemKind::Armour},     {315, TItemKind::Accessory},
    };
    if (itemId < 0)
        return TItemKind::None;
    for (const TRange& range : Ranges)
        if (itemId <= range.Last)
            return range.Kind;
    return TItemKind::None;
}
