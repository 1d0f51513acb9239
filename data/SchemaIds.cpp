// SPDX-License-Identifier: GPL-3.0-or-later
// The id rules of the tables: which sets are the monsters', which kind a
// skill or an item is, and the records that refer to an id.

#include "data/Schema.h"
#include "data/SchemaIds.h"

#include <algorithm>
#include <array>

using namespace SchemaIds;

// ---- id rules ----

bool IsMonsterSkillSet(int setId) { return setId >= FirstMonsterSet && setId <= LastMonsterSet; }

TSkillKind SkillKindOf(int skillId)
{
    if (skillId < 0 || skillId > LastSkillId)
        return TSkillKind::Count;
    // Starts at the last kind and steps down to the first whose starting id is not above skillId.
    // This needs FirstSkillOfKind in ascending order and Count as the last enumerator.
    int kind = static_cast<int>(TSkillKind::Count) - 1;
    while (kind > 0 && skillId < FirstSkillOfKind[static_cast<size_t>(kind)])
        --kind;
    return static_cast<TSkillKind>(kind);
}

int SkillEntryIndex(int skillId)
{
    const TSkillKind kind = SkillKindOf(skillId);
    // Each kind's table counts from 0, so its first skill has index 0; an id outside the range
    // gives -1.
    return kind == TSkillKind::Count ? -1 : skillId - FirstSkillOfKind[static_cast<size_t>(kind)];
}

int FirstPassiveSkill() { return FirstSkillOfKind[static_cast<size_t>(TSkillKind::Passive)]; }
// Holds because the passive kind is the last one and runs through LastSkillId inclusive.
int PassiveValueCount() { return LastSkillId - FirstPassiveSkill() + 1; }

TItemKind ItemKind(int itemId)
{
    // The second block (256..315) repeats the kinds of the first, without
    // consumables.
    struct TRange {
        int Last;
        TItemKind Kind;
    };
    // Each entry gives only its inclusive upper end, the lower one following from the entry
    // before, so the order must stay ascending. Item 260 passes 255 and stops at 287: a weapon.
    static constexpr TRange Ranges[] = {
        {127, TItemKind::Weapon},    {143, TItemKind::Shield},     {207, TItemKind::Armour},
        {239, TItemKind::Accessory}, {255, TItemKind::Consumable}, {287, TItemKind::Weapon},
        {291, TItemKind::Shield},    {307, TItemKind::Armour},     {315, TItemKind::Accessory},
    };
    // Without this a negative id would match the first range and count as a weapon.
    if (itemId < 0)
        return TItemKind::None;
    for (const TRange& range : Ranges)
        if (itemId <= range.Last)
            return range.Kind;
    return TItemKind::None;
}

const TPartDef* ItemKindPart(int itemId)
{
    const TTableDef& items = *FindTable("items");
    // The "item" part is skipped because it is the item record, not a kind entry.
    for (const TPartDef& part : items.Parts)
        if (part.Key != "item" && part.Serves(itemId))
            return &part;
    return nullptr;
}

std::vector<int> JobsUsingSkillSet(const TGameData& data, int setId)
{
    const TPartDef& job = SchemaPart("jobs", "job");
    const TFieldDef& set = *job.Field("skill_set");
    std::vector<int> jobs;
    // ReadField needs real bytes, so the job part must serve every id in this loop.
    for (int id = FirstJobId; id <= LastJobId; ++id)
        if (ReadField(set, PartUnit(&data, job, id)) == setId)
            jobs.push_back(id);
    return jobs;
}

std::vector<int> ItemsWithAttribute(const TGameData& data, int attrId)
{
    const TPartDef& item = SchemaPart("items", "item");
    const TFieldDef& attribute = *item.Field("attribute");
    std::vector<int> items;
    // Starts at 1, so item 0 is never listed. An attrId of 0 would list the items whose field is
    // 0.
    for (int id = 1; id <= LastItemId; ++id)
        if (ReadField(attribute, PartUnit(&data, item, id)) == attrId)
            items.push_back(id);
    return items;
}
