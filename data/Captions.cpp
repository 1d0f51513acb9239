// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/Captions.h"

#include "data/Schema.h"

#include <span>

namespace {

struct TCaption {
    std::string_view Simplified;
    std::string_view Traditional;

    std::string_view In(TEdition edition) const { return edition == TEdition::Traditional ? Traditional : Simplified; }
};

// Row texts in bit order, as the schema's keys number the bits.
constexpr TCaption StatusCaptions[] = {
    {"空", "空"},
    {"水晶", "水晶"},
    {"战斗不能", "戰鬥不能"},
    {"死灵", "死靈"},
    {"蓄力中", "蓄力中"},
    {"跳跃中", "跳躍中"},
    {"防御中", "防禦中"},
    {"歌舞中", "歌舞中"},
    {"石化", "石化"},
    {"劝诱", "勸誘"},
    {"失明", "失明"},
    {"混乱", "混亂"},
    {"沈默", "沈默"},
    {"吸血", "吸血"},
    {"空", "空"},
    {"宝箱", "寶箱"},
    {"油污", "油汙"},
    {"漂浮", "漂浮"},
    {"自动复活", "自動復活"},
    {"透明", "透明"},
    {"狂暴", "狂暴"},
    {"小鶏", "小雞"},
    {"青蛙", "青蛙"},
    {"濒死", "瀕死"},
    {"毒", "毒"},
    {"再生", "再生"},
    {"物防", "物防"},
    {"魔防", "魔防"},
    {"加速", "加速"},
    {"迟缓", "遲緩"},
    {"停止", "停止"},
    {"防御壁", "防禦壁"},
    {"信仰", "信仰"},
    {"无知", "無知"},
    {"诱惑", "誘惑"},
    {"睡眠", "睡眠"},
    {"无法移动", "無法移動"},
    {"无法行动", "無法行動"},
    {"反射", "反射"},
    {"死之宣告", "死之宣告"},
};

constexpr TCaption ElementCaptions[] = {
    {"炎", "炎"},
    {"雷", "雷"},
    {"冷", "冷"},
    {"风", "風"},
    {"地", "地"},
    {"水", "水"},
    {"圣", "聖"},
    {"暗", "暗"},
};

constexpr TCaption EquipCaptions[] = {
    {"匕首", "匕首"},
    {"忍者刀", "忍者刀"},
    {"剑", "劍"},
    {"骑士剑", "騎士劍"},
    {"刀", "刀"},
    {"斧", "斧"},
    {"魔杖", "魔杖"},
    {"杖", "杖"},
    {"鎚", "鎚"},
    {"铳", "銃"},
    {"自动弓", "自動弓"},
    {"弓", "弓"},
    {"竖琴", "豎琴"},
    {"辞书", "辭書"},
    {"枪", "槍"},
    {"棒", "棒"},
    {"手袋", "手袋"},
    {"反物", "反物"},
    {"盾", "盾"},
    {"头盔", "頭盔"},
    {"帽子", "帽子"},
    {"缎带", "緞帶"},
    {"铠", "鎧"},
    {"服", "服"},
    {"袍", "袍"},
    {"靴", "靴"},
    {"护手", "護手"},
    {"戒指", "戒指"},
    {"腕轮", "腕輪"},
    {"披风", "披風"},
    {"香水", "香水"},
    {"暗黑剑", "暗黑劍"},
    {"洋葱装", "洋蔥裝"},
};

constexpr TCaption SkillFlagCaptions[] = {
    {"射程同武器装备", "射程同武器裝備"},
    {"四方向攻击", "四方向攻擊"},
    {"目标垂直范围限定", "目標垂直範圍限定"},
    {"装备特定武器发动", "裝備特定武器發動"},
    {"以自身为中心发动", "以自身為中心發動"},
    {"射程不包含自身", "射程不包含自身"},
    {"仅对我方有效", "僅對我方有效"},
    {"仅对敌方有效", "僅對敵方有效"},
    {"仅有目标时发动", "僅有目標時發動"},
    {"范围内随机轰击", "範圍內隨機轟擊"},
    {"直线扫射", "直線掃射"},
    {"倒三角喷射", "倒三角噴射"},
    {"范围排除发动者", "範圍排除發動者"},
    {"反射可", "反射可"},
    {"算术可", "算術可"},
    {"魔法(可被沉默)", "魔法(可被沉默)"},
    {"不可模仿", "不可模仿"},
    {"视同普通攻击", "視同普通攻擊"},
    {"诗歌舞蹈", "詩歌舞蹈"},
    {"一定几率发生咏唱", "一定幾率發生詠唱"},
    {"非全区域型伤害", "非全區域型傷害"},
    {"风水影响", "風水影響"},
    {"可魔法反击", "可魔法反擊"},
    {"投石型抛射攻击", "投石型拋射攻擊"},
    {"可物理闪避", "可物理閃避"},
    {"剑技(骑士剑)", "劍技(騎士劍)"},
    {"极限技(古代剑)", "極限技(古代劍)"},
    {"可魔法闪避", "可魔法閃避"},
    {"无法预测命中率", "無法預測命中率"},
};

constexpr TCaption WeaponFlagCaptions[] = {
    {"近战武器", "近戰武器"},
    {"穿击武器", "穿擊武器"},
    {"直线射击武器", "直線射擊武器"},
    {"曲线射击武器", "曲線射擊武器"},
    {"二刀流可", "二刀流可"},
    {"两手持可", "兩手持可"},
    {"物攻武器", "物攻武器"},
    {"两手专用", "兩手專用"},
};

constexpr TCaption CalcCaptions[] = {
    {"ＣＴ", "ＣＴ"},
    {"等级", "等級"},
    {"Ｅｘｐ", "Ｅｘｐ"},
    {"高度", "高度"},
    {"素数", "素數"},
    {"５", "５"},
    {"４", "４"},
    {"３", "３"},
};

// Captions of whole fields and of bit groups.
struct TKeyCaption {
    std::string_view Table;  // empty: any table
    std::string_view Key;
    TCaption Caption;
};

constexpr TKeyCaption KeyCaptions[] = {
    {"", "id", {"编号", "編號"}},
    {"jobs", "skill_set", {"职业技能", "職業技能"}},
    {"jobs", "innate", {"常备技能", "常備技能"}},
    {"jobs", "equip", {"可用装备", "可用裝備"}},
    {"jobs", "hp", {"HP", "HP"}},
    {"jobs", "mp", {"MP", "MP"}},
    {"jobs", "speed", {"Speed", "Speed"}},
    {"jobs", "pa", {"物理AT", "物理AT"}},
    {"jobs", "ma", {"魔法AT", "魔法AT"}},
    {"jobs", "growth", {"成长率", "成長率"}},
    {"jobs", "mult", {"补正率", "補正率"}},
    {"jobs", "move", {"Move", "Move"}},
    {"jobs", "jump", {"Jump", "Jump"}},
    {"jobs", "stepping_stone", {"可作垫脚石", "可作墊腳石"}},
    {"", "status_permanent", {"永久状态", "永久狀態"}},
    {"", "status_immune", {"状态耐性", "狀態耐性"}},
    {"", "status_at_start", {"战斗初始状态", "戰鬥初始狀態"}},
    {"", "absorb", {"吸收", "吸收"}},
    {"", "nullify", {"无效", "無效"}},
    {"", "halve", {"半减", "半減"}},
    {"", "weak", {"弱点", "弱點"}},
    {"", "strengthen", {"强化", "強化"}},
    {"learn_sets", "slot", {"习得表", "習得表"}},
    {"jp", "jp", {"学习该技能需要JP", "學習該技能需要JP"}},
    {"jp", "hit_chance", {"被击中后习得几率", "被擊中後習得幾率"}},
    {"jp", "only_by_hit", {"不能学习只能通过被击中习得", "不能學習只能通過被擊中習得"}},
    {"skills", "range", {"攻击距离", "攻擊距離"}},
    {"skills", "area", {"水平范围", "水平範圍"}},
    {"skills", "vertical_area", {"垂直范围", "垂直範圍"}},
    {"skills", "hit", {"命中参数", "命中參數"}},
    {"skills", "power", {"追加WT", "追加WT"}},
    {"skills", "speed", {"发动速度", "發動速度"}},
    {"skills", "mp_cost", {"消耗MP", "消耗MP"}},
    {"skills", "effect", {"附加状态", "附加狀態"}},
    {"skills", "item", {"使用物品", "使用物品"}},
    {"skills", "throw", {"投掷物品类型", "投擲物品類型"}},
    {"skills", "horizontal", {"水平距离", "水平距離"}},
    {"skills", "vertical", {"垂直距离", "垂直距離"}},
    {"skills", "charge_speed", {"蓄力速度", "蓄力速度"}},
    {"skills", "charge_bonus", {"伤害加成", "傷害加成"}},
    {"skills", "calc", {"算术类型", "算術類型"}},
    {"skills", "passive", {"被动技能属性", "被動技能屬性"}},
    {"items", "attribute", {"附加数据", "附加數據"}},
    {"items", "price", {"售价", "售價"}},
    {"items", "period", {"遭遇战敌方装备出现时期", "遭遇戰敵方裝備出現時期"}},
    {"items", "range", {"攻击距离", "攻擊距離"}},
    {"items", "power", {"武器威力", "武器威力"}},
    {"items", "evade", {"武器格挡", "武器格擋"}},
    {"items", "weapon", {"武器类型", "武器類型"}},
    {"items", "phys_evade", {"物理闪避", "物理閃避"}},
    {"items", "magic_evade", {"魔法闪避", "魔法閃避"}},
    {"items", "hp_bonus", {"HP+", "HP+"}},
    {"items", "mp_bonus", {"MP+", "MP+"}},
    {"item_attrs", "pa", {"物理AT+", "物理AT+"}},
    {"item_attrs", "ma", {"魔法AT+", "魔法AT+"}},
    {"item_attrs", "speed", {"Speed+", "Speed+"}},
    {"item_attrs", "move", {"Move+", "Move+"}},
    {"item_attrs", "jump", {"Jump+", "Jump+"}},
    {"poach", "poach1", {"密猎1", "密獵1"}},
    {"poach", "poach2", {"密猎2", "密獵2"}},
    {"special", "level", {"职业升级所需Jp", "職業升級所需Jp"}},
    {"special", "dark_knight_kills", {"暗黑骑士升级所需杀人数", "暗黑騎士升級所需殺人數"}},
    {"special", "brave_faith_kept", {"Brave过低/Faith过高不警告不离队", "Brave過低/Faith過高不警告不離隊"}},
    {"special", "onion_knight_exp", {"洋葱剑士可获得经验", "洋蔥劍士可獲得經驗"}},
    {"special", "true_onion_knight_exp", {"真洋葱剑士可获得经验", "真洋蔥劍士可獲得經驗"}},
};

constexpr TCaption ElementSuffix = {"属性", "屬性"};

const TCaption* FindKeyCaption(std::string_view table, std::string_view key)
{
    for (const TKeyCaption& c : KeyCaptions)
        if ((c.Table.empty() || c.Table == table) && c.Key == key)
            return &c.Caption;
    return nullptr;
}

// The row texts of a bit group, or nothing for a group without rows.
std::span<const TCaption> GroupRows(std::string_view group)
{
    if (group.starts_with("status_"))
        return StatusCaptions;
    if (group == "equip")
        return EquipCaptions;
    if (group == "flag")
        return SkillFlagCaptions;
    if (group == "weapon")
        return WeaponFlagCaptions;
    if (group == "calc")
        return CalcCaptions;
    if (group == "element" || group == "absorb" || group == "nullify" || group == "halve" || group == "weak" ||
        group == "strengthen")
        return ElementCaptions;
    return {};
}

// The row of a bit among its group: the schema declares a group's bits in
// row order.
int RowOfBit(std::string_view table, std::string_view group, std::string_view key)
{
    const TTableDef* def = FindTable(table);
    if (!def)
        return -1;
    const std::string prefix = std::string(group) + ".";
    int row = 0;
    for (const TPartDef& part : def->Parts)
        for (const TFieldDef& field : part.Fields) {
            if (field.Key == key)
                return row;
            if (field.Key.starts_with(prefix))
                ++row;
        }
    return -1;
}

std::string Text(const TCaption& caption, TEdition edition) { return std::string(caption.In(edition)); }

}  // namespace

std::string ColumnCaption(std::string_view table, std::string_view key, TEdition edition)
{
    if (const TCaption* whole = FindKeyCaption(table, key))
        return Text(*whole, edition);

    // A bit of a group: "group.row".
    if (const size_t dot = key.find('.'); dot != std::string_view::npos) {
        const std::string_view group = key.substr(0, dot);
        const std::span<const TCaption> rows = GroupRows(group);
        const int row = RowOfBit(table, group, key);
        if (row < 0 || static_cast<size_t>(row) >= rows.size())
            return std::string(key);
        std::string text;
        if (group == "element")  // "炎属性"
            return Text(rows[static_cast<size_t>(row)], edition) + Text(ElementSuffix, edition);
        if (const TCaption* head = FindKeyCaption(table, group))
            text = Text(*head, edition) + ": ";
        return text + Text(rows[static_cast<size_t>(row)], edition);
    }

    // A numbered field ("innate2", "slot7", "level3_jp") or a growth pair
    // ("hp_growth", "hp_mult").
    const size_t under = key.rfind('_');
    if (under != std::string_view::npos) {
        const TCaption* first = FindKeyCaption(table, key.substr(0, under));
        const TCaption* second = FindKeyCaption(table, key.substr(under + 1));
        if (first && second)
            return Text(*first, edition) + Text(*second, edition);
    }
    const std::string_view stem = key.substr(0, under == std::string_view::npos ? key.size() : under);
    const size_t digits = stem.find_first_of("0123456789");
    if (digits != std::string_view::npos && digits > 0)
        if (const TCaption* head = FindKeyCaption(table, stem.substr(0, digits)))
            return Text(*head, edition) + " " + std::string(stem.substr(digits));
    return std::string(key);
}
