// SPDX-License-Identifier: GPL-3.0-or-later
// The window names a field as the tables do: the label of every control
// that edits one field (the label whose buddy it is, or the check box's own
// text) is the field's column caption, in each edition, and stays the form's
// text.

#include "support/UiTest.h"

#include "data/Captions.h"

#include <QCheckBox>
#include <QLabel>

namespace {

struct TCaptionCase {
    const char* Control;
    const char* Table;
    const char* Key;
    const char* Simplified;  // the form's own text
    const char* Traditional;
};

// Every page's controls of single fields.
constexpr TCaptionCase Cases[] = {
    {"SelASkill", "jobs", "skill_set", "职业技能", "職業技能"},
    {"CheckRide", "jobs", "stepping_stone", "可作垫脚石", "可作墊腳石"},
    {"UDMove", "jobs", "move", "Move", "Move"},
    {"UDJump", "jobs", "jump", "Jump", "Jump"},
    {"UDJp", "jp", "jp", "学习该技能需要JP", "學習該技能需要JP"},
    {"UDL2", "jp", "hit_chance", "被击中后习得几率", "被擊中後習得幾率"},
    {"SelL2", "jp", "only_by_hit", "不能学习只能通过被击中习得", "不能學習只能通過被擊中習得"},
    {"UDRange", "skills", "range", "攻击距离", "攻擊距離"},
    {"UDArea", "skills", "area", "水平范围", "水平範圍"},
    {"UDVert", "skills", "vertical_area", "垂直范围", "垂直範圍"},
    {"UDAim", "skills", "hit", "命中参数", "命中參數"},
    {"UDPower", "skills", "power", "追加WT", "追加WT"},
    {"UDSpeed", "skills", "speed", "发动速度", "發動速度"},
    {"UDMpU", "skills", "mp_cost", "消耗MP", "消耗MP"},
    {"SelEffect", "skills", "effect", "附加状态", "附加狀態"},
    {"SelItem", "skills", "item", "使用物品", "使用物品"},
    {"SelThrow", "skills", "throw", "投掷物品类型", "投擲物品類型"},
    {"UDJHorz", "skills", "horizontal", "水平距离", "水平距離"},
    {"UDJVert", "skills", "vertical", "垂直距离", "垂直距離"},
    {"UDChSpeed", "skills", "charge_speed", "蓄力速度", "蓄力速度"},
    {"UDChBonus", "skills", "charge_bonus", "伤害加成", "傷害加成"},
    {"SelSkillP", "skills", "passive", "被动技能属性", "被動技能屬性"},
    {"UDPrice", "items", "price", "售价", "售價"},
    {"SelAppear", "items", "period", "遭遇战敌方装备出现时期", "遭遇戰敵方裝備出現時期"},
    {"SelAdd", "items", "attribute", "附加数据", "附加數據"},
    {"UDSPrice", "items", "price", "售价", "售價"},
    {"SelAAdd", "items", "attribute", "附加数据", "附加數據"},
    {"SelIAppear", "items", "period", "遭遇战敌方装备出现时期", "遭遇戰敵方裝備出現時期"},
    {"UDWRange", "items", "range", "攻击距离", "攻擊距離"},
    {"UDWp", "items", "power", "武器威力", "武器威力"},
    {"UDWEv", "items", "evade", "武器格挡", "武器格擋"},
    {"UDPEV", "items", "phys_evade", "物理闪避", "物理閃避"},
    {"UDMEV", "items", "magic_evade", "魔法闪避", "魔法閃避"},
    {"UDHPP", "items", "hp_bonus", "HP+", "HP+"},
    {"UDMPP", "items", "mp_bonus", "MP+", "MP+"},
    {"UDIAT", "item_attrs", "pa", "物理AT+", "物理AT+"},
    {"UDIMT", "item_attrs", "ma", "魔法AT+", "魔法AT+"},
    {"UDISP", "item_attrs", "speed", "Speed+", "Speed+"},
    {"UDIMV", "item_attrs", "move", "Move+", "Move+"},
    {"UDIJMP", "item_attrs", "jump", "Jump+", "Jump+"},
    {"SelHunt1", "poach", "poach1", "密猎1", "密獵1"},
    {"SelHunt2", "poach", "poach2", "密猎2", "密獵2"},
    {"UDDkKill", "special", "dark_knight_kills", "暗黑骑士升级所需杀人数", "暗黑騎士升級所需殺人數"},
    {"CheckBF", "special", "brave_faith_kept", "Brave过低/Faith过高不警告不离队", "Brave過低/Faith過高不警告不離隊"},
    {"CheckY1", "special", "onion_knight_exp", "洋葱剑士可获得经验", "洋蔥劍士可獲得經驗"},
    {"CheckY2", "special", "true_onion_knight_exp", "真洋葱剑士可获得经验", "真洋蔥劍士可獲得經驗"},
};

// The text that names control: a check box's own, else the labels whose
// buddy it is (all of them: a control named twice is a fault too).
QStringList NamingTexts(const TWindow& w, QWidget* control)
{
    if (auto* box = qobject_cast<QCheckBox*>(control))
        return {box->text()};
    QStringList texts;
    for (const QLabel* label : w.Main->findChildren<QLabel*>())
        if (label->buddy() == control)
            texts << label->text();
    return texts;
}

}  // namespace

class FieldCaptionsTest : public QObject {
    Q_OBJECT

private slots:
    void labelsAreTheColumnCaptions_data();
    void labelsAreTheColumnCaptions();
};

void FieldCaptionsTest::labelsAreTheColumnCaptions_data()
{
    QTest::addColumn<int>("edition");
    QTest::newRow("zh-Hans") << int(TEdition::Simplified);
    QTest::newRow("zh-Hant") << int(TEdition::Traditional);
}

void FieldCaptionsTest::labelsAreTheColumnCaptions()
{
    QFETCH(int, edition);
    const auto ed = static_cast<TEdition>(edition);
    TWindow w(ed);
    w.Main->BuildAllPages();
    for (const TCaptionCase& c : Cases) {
        const QString where = QString("%1 (%2.%3)").arg(c.Control, c.Table, c.Key);
        auto* control = w.Find<QWidget>(c.Control);
        QVERIFY2(control, qPrintable(where));
        const QString expected = QString::fromUtf8(ed == TEdition::Traditional ? c.Traditional : c.Simplified);
        // What columns.csv, the workbook and the history call the field.
        const QString column = QString::fromStdString(ColumnCaption(c.Table, c.Key, ed));
        QVERIFY2(column == expected, qPrintable(where + ": the column is " + column));
        const QStringList naming = NamingTexts(w, control);
        QVERIFY2(naming == QStringList{expected}, qPrintable(where + ": named by " + naming.join(" | ")));
    }
}

QTEST_MAIN(FieldCaptionsTest)
#include "tst_FieldCaptions.moc"
