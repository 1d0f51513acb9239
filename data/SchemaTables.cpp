// SPDX-License-Identifier: GPL-3.0-or-later
// The declaration of every editable field, its caption in each edition
// included: the bit names, the field builders, each table with its parts, id
// runs and fields, and the lookups over them.

#include "data/Schema.h"
#include "data/SchemaIds.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

using namespace SchemaIds;

namespace {

using enum TArea;

// ---- names of bits, in bit order: a descriptive key of this program and the
// row's text in each edition ----

struct TBitName {
    // Ends up as the tail of a field key such as "equip.dagger" or "element.fire". It has to be
    // unique within its list, because TPartDef::Field returns the first match and would hide a
    // second one.
    std::string_view Key;
    std::string_view Simplified;
    std::string_view Traditional;
};

// The position in the list is the bit number, counted from the high end of the byte: fire is mask
// 0x80, lightning 0x40, dark 0x01. Reordering the entries would attach the names to other stored
// bits.
constexpr TBitName ElementBits[] = {
    {"fire", "炎", "炎"},  {"lightning", "雷", "雷"}, {"ice", "冷", "冷"},  {"wind", "风", "風"},
    {"earth", "地", "地"}, {"water", "水", "水"},     {"holy", "圣", "聖"}, {"dark", "暗", "暗"},
};

// Statuses 0..39 of a status set; 0 and 14 are unnamed.
constexpr TBitName StatusBits[] = {
    {"unused0", "空", "空"},
    {"crystal", "水晶", "水晶"},
    {"dead", "战斗不能", "戰鬥不能"},
    {"undead", "死灵", "死靈"},
    {"charging", "蓄力中", "蓄力中"},
    {"jumping", "跳跃中", "跳躍中"},
    {"defending", "防御中", "防禦中"},
    {"performing", "歌舞中", "歌舞中"},
    {"petrified", "石化", "石化"},
    {"invited", "劝诱", "勸誘"},
    {"blind", "失明", "失明"},
    {"confused", "混乱", "混亂"},
    {"silenced", "沈默", "沈默"},
    {"vampire", "吸血", "吸血"},
    {"unused14", "空", "空"},
    {"treasure", "宝箱", "寶箱"},
    {"oiled", "油污", "油汙"},
    {"floating", "漂浮", "漂浮"},
    {"reraise", "自动复活", "自動復活"},
    {"invisible", "透明", "透明"},
    {"berserk", "狂暴", "狂暴"},
    {"chicken", "小鶏", "小雞"},
    {"frog", "青蛙", "青蛙"},
    {"critical", "濒死", "瀕死"},
    {"poisoned", "毒", "毒"},
    {"regen", "再生", "再生"},
    {"protect", "物防", "物防"},
    {"shell", "魔防", "魔防"},
    {"haste", "加速", "加速"},
    {"slow", "迟缓", "遲緩"},
    {"stop", "停止", "停止"},
    {"wall", "防御壁", "防禦壁"},
    {"faith", "信仰", "信仰"},
    {"innocent", "无知", "無知"},
    {"charm", "诱惑", "誘惑"},
    {"sleep", "睡眠", "睡眠"},
    {"immobile", "无法移动", "無法移動"},
    {"disabled", "无法行动", "無法行動"},
    {"reflect", "反射", "反射"},
    {"doom", "死之宣告", "死之宣告"},
};

// Equipment kinds 0..32 of a job's equipment rows.
constexpr TBitName EquipBits[] = {
    {"dagger", "匕首", "匕首"},
    {"ninja_blade", "忍者刀", "忍者刀"},
    {"sword", "剑", "劍"},
    {"knight_sword", "骑士剑", "騎士劍"},
    {"katana", "刀", "刀"},
    {"axe", "斧", "斧"},
    {"rod", "魔杖", "魔杖"},
    {"staff", "杖", "杖"},
    {"hammer", "鎚", "鎚"},
    {"gun", "铳", "銃"},
    {"crossbow", "自动弓", "自動弓"},
    {"bow", "弓", "弓"},
    {"harp", "竖琴", "豎琴"},
    {"book", "辞书", "辭書"},
    {"spear", "枪", "槍"},
    {"pole", "棒", "棒"},
    {"bag", "手袋", "手袋"},
    {"cloth", "反物", "反物"},
    {"shield", "盾", "盾"},
    {"helmet", "头盔", "頭盔"},
    {"hat", "帽子", "帽子"},
    {"ribbon", "缎带", "緞帶"},
    {"armour", "铠", "鎧"},
    {"clothes", "服", "服"},
    {"robe", "袍", "袍"},
    {"boots", "靴", "靴"},
    {"gauntlet", "护手", "護手"},
    {"ring", "戒指", "戒指"},
    {"armlet", "腕轮", "腕輪"},
    {"cloak", "披风", "披風"},
    {"perfume", "香水", "香水"},
    {"dark_sword", "暗黑剑", "暗黑劍"},
    {"onion_gear", "洋葱装", "洋蔥裝"},
};

// The 29 skill flags before the eight elements.
constexpr TBitName SkillFlagBits[] = {
    {"weapon_range", "射程同武器装备", "射程同武器裝備"},
    {"four_directions", "四方向攻击", "四方向攻擊"},
    {"vertical_fixed", "目标垂直范围限定", "目標垂直範圍限定"},
    {"weapon_required", "装备特定武器发动", "裝備特定武器發動"},
    {"self_centred", "以自身为中心发动", "以自身為中心發動"},
    {"range_excludes_self", "射程不包含自身", "射程不包含自身"},
    {"allies_only", "仅对我方有效", "僅對我方有效"},
    {"enemies_only", "仅对敌方有效", "僅對敵方有效"},
    {"needs_target", "仅有目标时发动", "僅有目標時發動"},
    {"random_hits", "范围内随机轰击", "範圍內隨機轟擊"},
    {"linear", "直线扫射", "直線掃射"},
    {"triangle", "倒三角喷射", "倒三角噴射"},
    {"excludes_caster", "范围排除发动者", "範圍排除發動者"},
    {"reflectable", "反射可", "反射可"},
    {"arithmetic", "算术可", "算術可"},
    {"silenceable", "魔法(可被沉默)", "魔法(可被沉默)"},
    {"not_mimicked", "不可模仿", "不可模仿"},
    {"normal_attack", "视同普通攻击", "視同普通攻擊"},
    {"performance", "诗歌舞蹈", "詩歌舞蹈"},
    {"chant_chance", "一定几率发生咏唱", "一定幾率發生詠唱"},
    {"partial_area_damage", "非全区域型伤害", "非全區域型傷害"},
    {"terrain_affected", "风水影响", "風水影響"},
    {"magic_counter", "可魔法反击", "可魔法反擊"},
    {"lobbed", "投石型抛射攻击", "投石型拋射攻擊"},
    {"physical_evadable", "可物理闪避", "可物理閃避"},
    {"sword_skill", "剑技(骑士剑)", "劍技(騎士劍)"},
    {"ultimate_skill", "极限技(古代剑)", "極限技(古代劍)"},
    {"magic_evadable", "可魔法闪避", "可魔法閃避"},
    {"unpredictable_hit", "无法预测命中率", "無法預測命中率"},
};

// Eight entries fill exactly one byte, from melee at 0x80 down to two_hands_only at 0x01. A ninth
// entry would spill into the byte after TWeapon::Flags.
constexpr TBitName WeaponFlagBits[] = {
    {"melee", "近战武器", "近戰武器"},          {"piercing", "穿击武器", "穿擊武器"},
    {"direct", "直线射击武器", "直線射擊武器"}, {"arc", "曲线射击武器", "曲線射擊武器"},
    {"dual_wield", "二刀流可", "二刀流可"},     {"two_hands", "两手持可", "兩手持可"},
    {"striking", "物攻武器", "物攻武器"},       {"two_hands_only", "两手专用", "兩手專用"},
};

// One byte again, ct at 0x80 and multiple3 at 0x01. The digits and Latin letters in the captions
// are full-width characters, so a search for plain ASCII text won't find them.
constexpr TBitName CalcBits[] = {
    {"ct", "ＣＴ", "ＣＴ"},    {"level", "等级", "等級"}, {"exp", "Ｅｘｐ", "Ｅｘｐ"}, {"height", "高度", "高度"},
    {"prime", "素数", "素數"}, {"multiple5", "５", "５"}, {"multiple4", "４", "４"},   {"multiple3", "３", "３"},
};

// ---- captions ----

TCaption Text(std::string_view simplified, std::string_view traditional)
{
    // Copies both views into strings, so the caption owns its text and doesn't depend on the
    // lifetime of what was passed in.
    return {std::string(simplified), std::string(traditional)};
}

TCaption Text(const TBitName& bit) { return Text(bit.Simplified, bit.Traditional); }

// first + between + second in each edition.
TCaption Joined(const TCaption& first, std::string_view between, const TCaption& second)
{
    // The view is copied into a string first because std::string has no operator+ that takes a
    // string_view.
    const std::string gap(between);
    return {first.Simplified + gap + second.Simplified, first.Traditional + gap + second.Traditional};
}

// The caption of field n of a numbered run ("常备技能 2").
TCaption Numbered(const TCaption& head, int n)
{
    // The digits are the same in both editions, so one string serves for both halves of the second
    // caption. The number is printed as given; callers with a zero-based index add 1 themselves.
    const std::string number = std::to_string(n);
    return Joined(head, " ", {number, number});
}

// ---- field builders ----

TFieldDef Number(std::string_view key, TCaption caption, int offset, int min, int max, int width = 1)
{
    // The other builders all go through here and then override what differs, so a default set here
    // reaches every kind of field.
    TFieldDef f;
    f.Key = key;
    f.Caption = std::move(caption);
    f.Offset = offset;
    f.Width = width;
    // The mask has to cover the full width, since NoteWritableBits takes its low half for the byte
    // at Offset and its high half for the byte at Offset + 1.
    f.Mask = width == 2 ? 0xFFFF : 0xFF;
    f.Min = min;
    f.Max = max;
    return f;
}

TFieldDef Masked(std::string_view key, TCaption caption, int offset, int mask, int min, int max)
{
    // The limits are for the field's value, not for the raw masked byte: Flag passes 0 to 1 even
    // when its mask is 0x80.
    TFieldDef f = Number(key, std::move(caption), offset, min, max);
    f.Mask = mask;
    return f;
}

TFieldDef Flag(std::string_view key, TCaption caption, int offset, int mask)
{
    TFieldDef f = Masked(key, std::move(caption), offset, mask, 0, 1);
    f.Kind = TFieldKind::Flag;
    return f;
}

TFieldDef IdField(std::string_view key, TCaption caption, int offset, int width, TRowSet rows, int max)
{
    // The width comes before the maximum in this signature but last in Number's, so the arguments
    // change places here. The maximum may be lower than the bytes could hold, as with two-byte
    // skill ids that stop at LastSkillId.
    TFieldDef f = Number(key, std::move(caption), offset, 0, max, width);
    f.Kind = TFieldKind::Id;
    f.Rows = rows;
    return f;
}

TFieldDef ChoiceField(std::string_view key, TCaption caption, int offset, TRowSet rows)
{
    // The limits admit the whole byte, not just the values the row set lists, so the range alone
    // doesn't tell whether a value is one of the choices.
    TFieldDef f = Number(key, std::move(caption), offset, 0, 255);
    f.Kind = TFieldKind::Choice;
    f.Rows = rows;
    return f;
}

// Bit n of a bit field that starts at byte `first` (bit n: byte n / 8, mask
// 0x80 >> n % 8, as data/Bits.h numbers them).
TFieldDef FieldBitFlag(std::string_view key, TCaption caption, int first, int n)
{
    // For n = 35 this gives byte first + 4 (35 / 8) and mask 0x10 (0x80 >> 3).
    return Flag(key, std::move(caption), first + n / 8, BitMask(n));
}

// A group's bits from bit firstBit of byte firstByte, one a row: key
// "group.row", caption "head: row" (the row's text alone without a head).
void AddBitFlags(std::vector<TFieldDef>& fields, std::string_view group, const TCaption& head,
                 std::span<const TBitName> bits, int firstByte, int firstBit = 0)
{
    // The bit number keeps counting past 7 and FieldBitFlag carries it into the following bytes,
    // so a 40-name list covers five bytes in one call.
    for (size_t i = 0; i < bits.size(); ++i) {
        const TCaption row = Text(bits[i]);
        // Only the simplified text is tested to decide whether there is a head, so a head needs
        // text in that edition to be shown at all.
        fields.push_back(FieldBitFlag(std::string(group) + "." + std::string(bits[i].Key),
                                      head.Simplified.empty() ? row : Joined(head, ": ", row), firstByte,
                                      firstBit + static_cast<int>(i)));
    }
}

// The eight elements of a skill or a weapon: "炎属性".
void AddElementFlags(std::vector<TFieldDef>& fields, int firstByte)
{
    // Here the shared word follows the element's name without a separator, whereas AddBitFlags
    // puts its head in front with a colon; that is why the elements have a loop of their own.
    const TCaption suffix = Text("属性", "屬性");
    for (size_t i = 0; i < std::size(ElementBits); ++i)
        fields.push_back(FieldBitFlag("element." + std::string(ElementBits[i].Key),
                                      Joined(Text(ElementBits[i]), "", suffix), firstByte, static_cast<int>(i)));
}

// The element kinds of a job or an attribute, four or five bytes of the
// eight elements each ("吸收: 炎").
struct TElementKind {
    // Serves as the group name in AddBitFlags, giving keys such as "absorb.fire".
    std::string_view Key;
    std::string_view Simplified;
    std::string_view Traditional;
};
// The order is the byte order of the stored block. "strengthen" must stay last, because jobs take
// just the first four kinds and attributes take all five.
constexpr TElementKind ElementKinds[] = {
    {"absorb", "吸收", "吸收"}, {"nullify", "无效", "無效"},    {"halve", "半减", "半減"},
    {"weak", "弱点", "弱點"},   {"strengthen", "强化", "強化"},
};

void AddElementKinds(std::vector<TFieldDef>& fields, int firstByte, int kinds)
{
    // The count must not exceed the five entries of ElementKinds, as the loop indexes it
    // unchecked. Kind k occupies byte firstByte + k, so "weak" sits three bytes after "absorb".
    for (int k = 0; k < kinds; ++k) {
        const TElementKind& kind = ElementKinds[k];
        AddBitFlags(fields, kind.Key, Text(kind.Simplified, kind.Traditional), ElementBits, firstByte + k);
    }
}

// The three status sets of a job or an attribute, each five bytes.
void AddStatusSets(std::vector<TFieldDef>& fields, int permanent, int immune, int atStart)
{
    // Each set has its own start, so the three needn't be adjacent or in this order. Within a set,
    // status 28 (haste) is byte 3, mask 0x08.
    AddBitFlags(fields, "status_permanent", Text("永久状态", "永久狀態"), StatusBits, permanent);
    AddBitFlags(fields, "status_immune", Text("状态耐性", "狀態耐性"), StatusBits, immune);
    AddBitFlags(fields, "status_at_start", Text("战斗初始状态", "戰鬥初始狀態"), StatusBits, atStart);
}

// A 9-bit skill id of a learn table: low byte at lowByte, ninth bit `slot` of
// the high-bit field at highByte.
TFieldDef LearnSlot(int slot, int lowByte, int highByte)
{
    // Slots count from 0 in the code but from 1 in key and caption: slot 0 is "slot1". The maximum
    // 511 is what nine bits can hold, a little above LastSkillId, and the width of 1 covers the
    // low byte only.
    TFieldDef f = IdField("slot" + std::to_string(slot + 1), Numbered(Text("习得表", "習得表"), slot + 1), lowByte, 1,
                          TRowSet::Skills, 511);
    // The ninth bits are packed eight to a byte, first slot highest: slot 10 uses highByte + 1
    // with mask 0x20. Skill 300 (0x12C) is stored as low byte 0x2C with that bit set.
    f.HighOffset = highByte + slot / 8;
    f.HighMask = BitMask(slot);
    return f;
}

// ---- the tables ----

TTableDef JobTable()
{
    // The run starts at unit FirstJobId, so a job's id is also its record index in the area.
    TPartDef job{"job", {{FirstJobId, LastJobId, TArea::Jobs, FirstJobId}}, {}, {}};
    auto& f = job.Fields;
    f.push_back(
        IdField("skill_set", Text("职业技能", "職業技能"), TJobRecord::SkillSet, 1, TRowSet::SkillSets, LastSkillSet));
    for (int k = 0; k < 4; ++k)
        f.push_back(IdField("innate" + std::to_string(k + 1), Numbered(Text("常备技能", "常備技能"), k + 1),
                            static_cast<int>(TJobRecord::InnateSkillOffset(k)), 2, TRowSet::Skills, LastSkillId));
    // Equipment rows 0..30 are bits 1..31 of the field; the dark sword and
    // onion gear rows bits 35 and 36. Bit 0 is not ours; bits 32..34 and
    // 37..39 are cleared by every write.
    const TCaption equip = Text("可用装备", "可用裝備");
    // Row 30 lands on bit 31, the last bit of the fourth byte. Rows 31 and 32 jump to bits 35 and
    // 36, which are masks 0x10 and 0x08 of the fifth byte.
    for (int row = 0; row < 33; ++row) {
        const TBitName& kind = EquipBits[row];
        f.push_back(FieldBitFlag("equip." + std::string(kind.Key), Joined(equip, ": ", Text(kind)),
                                 TJobRecord::Equipment, row < 31 ? row + 1 : row + 4));
    }
    // 0xE7 is 0xE0 for bits 32..34 plus 0x07 for bits 37..39. The 0x18 left out belongs to the
    // dark sword and onion gear flags, which must not be cleared along with the rest.
    job.ClearedOnWrite.push_back({TJobRecord::Equipment + 4, 0xE7});
    // Growth and multiplier of each stat: "HP成长率", "HP补正率".
    const TBitName stats[5] = {{"hp", "HP", "HP"},
                               {"mp", "MP", "MP"},
                               {"speed", "Speed", "Speed"},
                               {"pa", "物理AT", "物理AT"},
                               {"ma", "魔法AT", "魔法AT"}};
    const TCaption growth = Text("成长率", "成長率");
    const TCaption mult = Text("补正率", "補正率");
    // Growth and multiplier alternate byte by byte, so stat s has its growth at Growth + 2s and
    // its multiplier right after it. For "pa" (s = 3) those are bytes 6 and 7 of the block. The
    // stats list must therefore keep its order.
    for (int s = 0; s < 5; ++s) {
        const std::string key(stats[s].Key);
        f.push_back(Number(key + "_growth", Joined(Text(stats[s]), "", growth), TJobRecord::Growth + 2 * s, 0, 255));
        f.push_back(Number(key + "_mult", Joined(Text(stats[s]), "", mult), TJobRecord::Growth + 2 * s + 1, 0, 255));
    }
    f.push_back(Number("move", Text("Move", "Move"), TJobRecord::Move, 1, 127));
    // Jump shares its byte with the stepping stone flag: the low seven bits are the number, which
    // limits it to 127, and 0x80 is the flag. The two masks must not overlap, or changing one
    // would alter the other.
    f.push_back(Masked("jump", Text("Jump", "Jump"), TJobRecord::JumpRide, 0x7F, 1, 127));
    f.push_back(Flag("stepping_stone", Text("可作垫脚石", "可作墊腳石"), TJobRecord::JumpRide, 0x80));
    AddStatusSets(f, TJobRecord::StatusPermanent, TJobRecord::StatusImmune, TJobRecord::StatusAtStart);
    // Jobs have four element bytes, so the fifth kind, "strengthen", is left out.
    AddElementKinds(f, TJobRecord::ElementAbsorb, 4);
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
    // Each slot has a low byte of its own, while the ninth bits share the field at HighBits.
    // LearnSlot ties the two places together into one value.
    for (int slot = 0; slot < TLearnSet::SlotCount; ++slot)
        full.Fields.push_back(LearnSlot(slot, static_cast<int>(TLearnSet::LowBytes) + slot, TLearnSet::HighBits));
    // A write rebuilds the high-bit field, also the bits that belong to no slot.
    for (size_t b = TLearnSet::HighBits; b < TLearnSet::LowBytes; ++b)
        full.ClearedOnWrite.push_back({static_cast<int>(b), 0xFF});

    // Sets 176..223 fill units 0..47 of a separate area. The three runs of this table don't
    // overlap, so a set id finds either the long part or the short one, never both.
    TPartDef monster{"short", {{FirstMonsterSet, LastMonsterSet, TArea::MonsterSkillSets, 0}}, {}, {}};
    for (int slot = 0; slot < TMonsterSkillSet::SlotCount; ++slot)
        monster.Fields.push_back(
            LearnSlot(slot, static_cast<int>(TMonsterSkillSet::LowBytes) + slot, TMonsterSkillSet::HighBits));
    // The whole high-bit byte is declared as cleared, just as in the long table, including bits
    // that no slot uses.
    monster.ClearedOnWrite.push_back({TMonsterSkillSet::HighBits, 0xFF});
    return {"learn_sets", 1, LastSkillSet, TRowNames::SkillSets, {std::move(full), std::move(monster)}, {}};
}

TTableDef JpTable()
{
    TPartDef jp{"jp", {{1, LastSkillId, TArea::JpRecords, 1}}, {}, {}};
    // Kept in a variable because Number has no parameter for the sign. The entry range 0 to 9999
    // still applies, so a stored value that reads as negative lies outside it.
    TFieldDef cost = Number("jp", Text("学习该技能需要JP", "學習該技能需要JP"), TJpRecord::Jp, 0, 9999, 2);
    cost.Signed = true;  // 32768 and above read as negative
    jp.Fields = {cost, Number("hit_chance", Text("被击中后习得几率", "被擊中後習得幾率"), TJpRecord::HitChance, 0, 100),
                 Flag("only_by_hit", Text("不能学习只能通过被击中习得", "不能學習只能通過被擊中習得"), TJpRecord::Flags,
                      TJpRecord::OnlyByHitMask)};
    return {"jp", 1, LastSkillId, TRowNames::Skills, {std::move(jp)}, {}};
}

TTableDef SkillTable()
{
    // Turns a skill kind into its single id run. Index 1 of FirstSkillOfKind gives 368..381, one
    // less than the start of the next kind; changing a start there moves the end of the kind
    // before it as well.
    auto run = [](TSkillKind kind, TArea area, int firstIndex = 0) {
        const auto k = static_cast<size_t>(kind);
        // The last kind has no successor to read, so the size check makes it end at LastSkillId:
        // 422..509.
        const int last = k + 1 < FirstSkillOfKind.size() ? FirstSkillOfKind[k + 1] - 1 : LastSkillId;
        // A kind that starts at 0 is raised to 1, because the table has no row for id 0.
        return std::vector<TIdRun>{{std::max(1, FirstSkillOfKind[k]), last, area, firstIndex}};
    };
    // Unit 1 is named as the first, which matches a run starting at id 1. The other kinds leave
    // the index at 0, so their first id uses the first unit of its area.
    TPartDef full{"skill", run(TSkillKind::Full, TArea::Skills, 1), {}, {}};
    auto& f = full.Fields;
    // This assignment replaces the whole list, so it has to come before the flags and elements are
    // appended.
    f = {Number("range", Text("攻击距离", "攻擊距離"), TSkill::Range, 0, 255),
         Number("area", Text("水平范围", "水平範圍"), TSkill::Area, 0, 255),
         Number("vertical_area", Text("垂直范围", "垂直範圍"), TSkill::Vertical, 0, 255),
         Number("hit", Text("命中参数", "命中參數"), TSkill::Aim, 0, 255),
         Number("power", Text("追加WT", "追加WT"), TSkill::Power, 0, 255),
         Number("speed", Text("发动速度", "發動速度"), TSkill::Speed, 0, 100),
         Number("mp_cost", Text("消耗MP", "消耗MP"), TSkill::MpCost, 0, 255),
         IdField("effect", Text("附加状态", "附加狀態"), TSkill::Effect, 1, TRowSet::Effects, 255)};
    // Flags 0..28 run down bits 2..7 of byte 3, bits 0..1 and 3..7 of byte 4
    // and bytes 5 and 6 whole (bit n of the record from byte 0); the elements
    // are byte 7. Bits 6 and 7 of byte 3 and bit 5 of byte 4 are not ours.
    for (int n = 0; n < static_cast<int>(std::size(SkillFlagBits)); ++n) {
        // The flag number is turned into a bit number counted from the top of byte 0. The step
        // from n - 6 to n - 5 skips one bit of FlagsB, mask 0x20: flag 7 is mask 0x40 and flag 8
        // is mask 0x10. Flag 28 then ends on the lowest bit of byte 6, just before the elements.
        const int bit = n < 6   ? 8 * TSkill::FlagsA + 2 + n
                        : n < 8 ? 8 * TSkill::FlagsB + n - 6
                                : 8 * TSkill::FlagsB + n - 5;
        const TBitName& flag = SkillFlagBits[n];
        f.push_back(FieldBitFlag("flag." + std::string(flag.Key), Text(flag), 0, bit));
    }
    AddElementFlags(f, TSkill::Elements);

    // The item id is a single byte here, so items numbered 256 and above can't be chosen, although
    // the item table goes on beyond them.
    TPartDef item{"item_use",
                  run(TSkillKind::ItemUse, SkillItemIds),
                  {IdField("item", Text("使用物品", "使用物品"), 0, 1, TRowSet::Items, 255)},
                  {}};
    TPartDef thrown{"throw",
                    run(TSkillKind::Throw, SkillThrowTypes),
                    {ChoiceField("throw", Text("投掷物品类型", "投擲物品類型"), 0, TRowSet::ThrowKinds)},
                    {}};
    // Both distances are bytes of one unit, horizontal first, each limited to 0..8.
    TPartDef jump{"jump",
                  run(TSkillKind::Jump, SkillJumpRanges),
                  {Number("horizontal", Text("水平距离", "水平距離"), 0, 0, 8),
                   Number("vertical", Text("垂直距离", "垂直距離"), 1, 0, 8)},
                  {}};
    // The user enters a bonus of 1 to 100; a stored 0 is kept until changed.
    TPartDef charge{"charge",
                    run(TSkillKind::Charge, SkillChargeParams),
                    {Number("charge_speed", Text("蓄力速度", "蓄力速度"), 0, 0, 100),
                     Number("charge_bonus", Text("伤害加成", "傷害加成"), 1, 1, 100)},
                    {}};
    // The fields are appended after construction because AddBitFlags needs an existing list. The
    // eight types are independent bits, so several can be set on one skill.
    TPartDef calc{"calc", run(TSkillKind::Calc, SkillCalcTypes), {}, {}};
    AddBitFlags(calc.Fields, "calc", Text("算术类型", "算術類型"), CalcBits, 0);
    TPartDef passive{"passive",
                     run(TSkillKind::Passive, SkillPassiveAttrs),
                     {ChoiceField("passive", Text("被动技能属性", "被動技能屬性"), 0, TRowSet::PassiveValues)},
                     {}};
    // The kinds divide the ids between them, so a skill row has values from one part, and the
    // columns of the other parts stay without a value in it.
    return {"skills",
            1,
            LastSkillId,
            TRowNames::Skills,
            {std::move(full), std::move(item), std::move(thrown), std::move(jump), std::move(charge), std::move(calc),
             std::move(passive)},
            {}};
}

TTableDef ItemTable()
{
    // Every item has its record; ids from 256 lie in the area's second piece.
    TPartDef record{"item",
                    {{1, LastItemId, TArea::ItemRecords, 1}},
                    {ChoiceField("attribute", Text("附加数据", "附加數據"), TItemRecord::Attribute, TRowSet::ItemAttrs),
                     Number("price", Text("售价", "售價"), TItemRecord::Price, 0, 32767, 2),
                     ChoiceField("period", Text("遭遇战敌方装备出现时期", "遭遇戰敵方裝備出現時期"),
                                 TItemRecord::Period, TRowSet::Periods)},
                    {}};
    // Kind entries: the first block serves ids below 256, the second the rest.
    TPartDef weapon{"weapon", {{1, 127, WeaponData, 1}, {256, 287, WeaponData2, 0}}, {}, {}};
    // Item 1 uses unit 1 of the first block, while item 256 uses unit 0 of the second. The two
    // runs thus start at different indexes, and copying one's index to the other would shift every
    // weapon by one.
    weapon.Fields = {Number("range", Text("攻击距离", "攻擊距離"), TWeapon::Range, 0, 255),
                     Number("power", Text("武器威力", "武器威力"), TWeapon::Power, 0, 99),
                     Number("evade", Text("武器格挡", "武器格擋"), TWeapon::Evade, 0, 99)};
    AddBitFlags(weapon.Fields, "weapon", Text("武器类型", "武器類型"), WeaponFlagBits, TWeapon::Flags);
    AddElementFlags(weapon.Fields, TWeapon::Elements);
    // Shields and accessories share this two-byte layout, so one part covers four runs. Item 210,
    // for example, falls in the run from 208 and is unit 2 of AccessoryData.
    TPartDef evade{"evade",
                   {{128, 143, ShieldData, 0},
                    {208, 239, AccessoryData, 0},
                    {288, 291, ShieldData2, 0},
                    {308, 315, AccessoryData2, 0}},
                   {Number("phys_evade", Text("物理闪避", "物理閃避"), 0, 0, 99),
                    Number("magic_evade", Text("魔法闪避", "魔法閃避"), 1, 0, 99)},
                   {}};
    TPartDef bonus{
        "bonus",
        {{144, 207, ArmourData, 0}, {292, 307, ArmourData2, 0}},
        {Number("hp_bonus", Text("HP+", "HP+"), 0, 0, 255), Number("mp_bonus", Text("MP+", "MP+"), 1, 0, 255)},
        {}};
    // Most ids match two parts: item 150 has its record and the bonus part, where it is unit 6 of
    // ArmourData. Ids 240..255 match only the record.
    return {"items",
            1,
            LastItemId,
            TRowNames::Items,
            {std::move(record), std::move(weapon), std::move(evade), std::move(bonus)},
            {}};
}

TTableDef AttrTable()
{
    TPartDef attr{"attr", {{FirstAttrId, LastAttrId, TArea::ItemAttrs, FirstAttrId}}, {}, {}};
    auto& f = attr.Fields;
    // As in the skill table, the assignment comes first because it would discard fields appended
    // earlier.
    f = {Number("pa", Text("物理AT+", "物理AT+"), TItemAttr::PA, 0, 255),
         Number("ma", Text("魔法AT+", "魔法AT+"), TItemAttr::MA, 0, 255),
         Number("speed", Text("Speed+", "Speed+"), TItemAttr::Speed, 0, 255),
         Number("move", Text("Move+", "Move+"), TItemAttr::Move, 0, 127),
         Number("jump", Text("Jump+", "Jump+"), TItemAttr::Jump, 0, 127)};
    AddStatusSets(f, TItemAttr::StatusPermanent, TItemAttr::StatusImmune, TItemAttr::StatusAtStart);
    // Attributes use all five element kinds, one byte more than jobs.
    AddElementKinds(f, TItemAttr::ElementAbsorb, 5);
    // With no name list for these rows, TableRowIds can't filter by name and lists every id from
    // first to last.
    return {"item_attrs", FirstAttrId, LastAttrId, TRowNames::None, {std::move(attr)}, {}};
}

TTableDef PoachTable()
{
    constexpr int Last = 47;  // 48 monster types
    // The two poach items lie in separate areas, and a part's unit comes from one area, so each
    // gets its own part. Both serve every id 0..47.
    TPartDef first{"first",
                   {{0, Last, PoachItem1, 0}},
                   {IdField("poach1", Text("密猎1", "密獵1"), 0, 2, TRowSet::Items, LastItemId)},
                   {}};
    TPartDef second{"second",
                    {{0, Last, PoachItem2, 0}},
                    {IdField("poach2", Text("密猎2", "密獵2"), 0, 2, TRowSet::Items, LastItemId)},
                    {}};
    return {"poach", 0, Last, TRowNames::Hunts, {std::move(first), std::move(second)}, {}};
}

TTableDef SpecialTable()
{
    // One row of single values, each its own unit.
    TTableDef special{"special", 0, 0, TRowNames::None, {}, {}};
    // Built once outside the loop; Numbered adds the level to it.
    const TCaption levelJp = Text("职业升级所需Jp", "職業升級所需Jp");
    // Level is zero-based as a unit index and one-based in names: "level1_jp" reads unit 0 of
    // JobLevelJp and "level8_jp" unit 7. Separate parts let all eight stand as columns of the one
    // row with id 0.
    for (int level = 0; level < 8; ++level) {
        const std::string n = std::to_string(level + 1);
        special.Parts.push_back({"level" + n,
                                 {{0, 0, JobLevelJp, level}},
                                 {Number("level" + n + "_jp", Numbered(levelJp, level + 1), 0, 0, 9999, 2)},
                                 {}});
    }
    special.Parts.push_back(
        {"dark_knight",
         {{0, 0, DkKillCount, 0}},
         {Number("dark_knight_kills", Text("暗黑骑士升级所需杀人数", "暗黑騎士升級所需殺人數"), 0, 0, 255)},
         {}});
    // Switches have no offset or mask. They are read and written through the function pair given
    // here, so they belong to no part and NoteWritableBits doesn't see them.
    special.Switches = {
        {"brave_faith_kept", Text("Brave过低/Faith过高不警告不离队", "Brave過低/Faith過高不警告不離隊"),
         GetBraveFaithFlag, SetBraveFaithFlag},
        {"onion_knight_exp", Text("洋葱剑士可获得经验", "洋蔥劍士可獲得經驗"), GetExpFlag1, SetExpFlag1},
        {"true_onion_knight_exp", Text("真洋葱剑士可获得经验", "真洋蔥劍士可獲得經驗"), GetExpFlag2, SetExpFlag2}};
    return special;
}

// The bits of each unit byte that the part's fields and cleared bits cover.
void NoteWritableBits(TPartDef& part)
{
    // The size comes from the area of the first run only. All runs of a part must therefore have
    // units of the same size, and a part without any run would make front() invalid.
    part.WritableBits.assign(AreaInfo(part.Runs.front().Area).UnitSize, 0);
    auto mark = [&part](int offset, int mask) {
        // Bits are added with OR because fields may share a byte, as jump and stepping stone do.
        // The offset is not checked, so every field has to lie within the unit.
        part.WritableBits[static_cast<size_t>(offset)] |= static_cast<uint8_t>(mask);
    };
    for (const TFieldDef& f : part.Fields) {
        mark(f.Offset, f.Mask & 0xFF);
        if (f.Width == 2)
            mark(f.Offset + 1, f.Mask >> 8);
        // Learn slots have a ninth bit away from their low byte. An offset below 0 means the field
        // has no such part.
        if (f.HighOffset >= 0)
            mark(f.HighOffset, f.HighMask);
    }
    // Cleared bits change on a write just as field bits do, so they count as writable although no
    // field shows them.
    for (const TClearedBits& bits : part.ClearedOnWrite)
        mark(bits.Offset, bits.Mask);
}

std::vector<TTableDef> BuildTables()
{
    std::vector<TTableDef> tables = {JobTable(),  LearnTable(), JpTable(),    SkillTable(),
                                     ItemTable(), AttrTable(),  PoachTable(), SpecialTable()};
    // Runs last, when the fields and cleared bits of every part are complete; anything added to a
    // part later would be missing from its WritableBits.
    for (TTableDef& table : tables)
        for (TPartDef& part : table.Parts)
            NoteWritableBits(part);
    return tables;
}

const std::vector<TTableDef>& Tables()
{
    // Built on the first call and kept until the program ends. The pointers and references the
    // lookups hand out point into this vector, and it stays const so that they remain valid.
    static const std::vector<TTableDef> tables = BuildTables();
    return tables;
}

}  // namespace

// ---- declarations ----

const TFieldDef* TPartDef::Field(std::string_view key) const
{
    // A linear search that returns the first field with the key, or null. The pointer is into
    // Fields and lasts only as long as this part does.
    for (const TFieldDef& f : Fields)
        if (f.Key == key)
            return &f;
    return nullptr;
}

const TIdRun* TPartDef::RunOf(int id) const
{
    // Both ends of a run are included. For item 300 the "bonus" part returns its second run,
    // 292..307, while the "weapon" part returns null.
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
    // Keeps the declaration order: item 1 yields "item" and then "weapon". An id that no part
    // serves gives an empty list, not an error.
    std::vector<const TPartDef*> parts;
    for (const TPartDef& p : Parts)
        if (p.Serves(id))
            parts.push_back(&p);
    return parts;
}

std::span<const TTableDef> Schema() { return Tables(); }

const TTableDef* FindTable(std::string_view key)
{
    // Keys are compared exactly, and an unknown one gives null. Use this for keys that may not
    // exist, as SchemaPart ends the program instead.
    for (const TTableDef& t : Tables())
        if (t.Key == key)
            return &t;
    return nullptr;
}

const TPartDef& SchemaPart(std::string_view table, std::string_view part)
{
    const TTableDef* t = FindTable(table);
    const TPartDef* p = t ? t->Part(part) : nullptr;
    // An unknown table and an unknown part both arrive here as null. Aborting lets the function
    // return a reference, so it suits keys fixed in the source and not text read from outside.
    if (!p)
        std::abort();
    return *p;
}

const TFieldDef& SchemaField(std::string_view table, std::string_view part, std::string_view field)
{
    // SchemaPart has already aborted if the table or part is unknown, so only the field remains to
    // be checked.
    const TFieldDef* f = SchemaPart(table, part).Field(field);
    if (!f)
        std::abort();
    return *f;
}
