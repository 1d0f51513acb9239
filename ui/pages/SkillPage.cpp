// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/SkillPage.h"

#include "ui/Controls.h"
#include "ui/pages/FormGeometry.h"
#include "ui/RowTexts.h"

#include <QLabel>
#include <QStringListModel>

using FormGeometry::PanelWidth;

namespace {

// The sheet: the list at the left, the panel of the shown kind beside it.
constexpr int Margin = 8;
constexpr int RowHeight = 20;  // spinners and drop-down lists

}  // namespace

TSkillPage::TSkillPage(TPageHost& host) : TListPage(host, "SheetSkill") {}

void TSkillPage::Build()
{
    skillList_ = new TListBox("SkillList", host_.Rows().SkillsWithoutEmpty, this);
    SetList(skillList_);
    connect(skillList_, &TListBox::Clicked, this, &TSkillPage::ShowRecord);

    panels_ = {BuildSkillPanel(),  BuildItemPanel(), BuildThrowPanel(),  BuildJumpPanel(),
               BuildChargePanel(), BuildCalcPanel(), BuildPassivePanel()};
    ShowPanel(TSkillKind::Count);
}

// ---- building the panels ----

QWidget* TSkillPage::NewPanel(TSkillKind kind, const char* name, const char* part)
{
    binders_[static_cast<size_t>(kind)].emplace(SchemaPart("skills", part));
    return AddPanel(name);
}

QLabel* TSkillPage::NewCaption(const QString& text, QWidget* panel, int x, int y, int width)
{
    auto* label = new QLabel(text, panel);
    label->setGeometry(x, y, width, RowHeight);
    return label;
}

TSpinner* TSkillPage::NewSpinner(TSkillKind kind, const char* name, const char* key, QWidget* panel, int x, int y,
                                 int captionWidth)
{
    const QString upDown = QString::fromLatin1(name);
    TBinder& binder = BinderOf(kind);
    const TFieldDef& field = binder.Field(key);
    auto* spinner = new TSpinner("UD" + upDown, "Edit" + upDown, field.Min, field.Max, panel);
    QLabel* label = NewCaption(binder.Caption(key), panel, x, y, captionWidth);
    label->setBuddy(spinner);
    spinner->setGeometry(x + captionWidth, y, 52, RowHeight);
    binder.Bind(spinner, key);
    return spinner;
}

QWidget* TSkillPage::BuildSkillPanel()
{
    using enum TSkillKind;
    QWidget* panel = NewPanel(Full, "SkillPanel", "skill");
    // Two rows of spinners, four cells a row.
    constexpr int CellWidth = 118, CaptionWidth = 56;
    auto cellX = [](int column) { return Margin + column * CellWidth; };
    constexpr int Row1 = Margin, Row2 = Margin + RowHeight + 6;
    udRange_ = NewSpinner(Full, "Range", "range", panel, cellX(0), Row1, CaptionWidth);
    udArea_ = NewSpinner(Full, "Area", "area", panel, cellX(1), Row1, CaptionWidth);
    udVert_ = NewSpinner(Full, "Vert", "vertical_area", panel, cellX(2), Row1, CaptionWidth);
    udAim_ = NewSpinner(Full, "Aim", "hit", panel, cellX(3), Row1, CaptionWidth);
    udPower_ = NewSpinner(Full, "Power", "power", panel, cellX(0), Row2, CaptionWidth);
    udSpeed_ = NewSpinner(Full, "Speed", "speed", panel, cellX(1), Row2, CaptionWidth);
    udMpU_ = NewSpinner(Full, "MpU", "mp_cost", panel, cellX(2), Row2, CaptionWidth);

    const QStringList flags =
        QStringList{
            tr("射程同武器装备"),   tr("四方向攻击"),     tr("目标垂直范围限定"), tr("装备特定武器发动"),
            tr("以自身为中心发动"), tr("射程不包含自身"), tr("仅对我方有效"),     tr("仅对敌方有效"),
            tr("仅有目标时发动"),   tr("范围内随机轰击"), tr("直线扫射"),         tr("倒三角喷射"),
            tr("范围排除发动者"),   tr("反射可"),         tr("算术可"),           tr("魔法(可被沉默)"),
            tr("不可模仿"),         tr("视同普通攻击"),   tr("诗歌舞蹈"),         tr("一定几率发生咏唱"),
            tr("非全区域型伤害"),   tr("风水影响"),       tr("可魔法反击"),       tr("投石型抛射攻击"),
            tr("可物理闪避"),       tr("剑技(骑士剑)"),   tr("极限技(古代剑)"),   tr("可魔法闪避"),
            tr("无法预测命中率"),
        } +
        ElementAttributeTexts();
    // Rows 0..28 are the flags, 29..36 the elements.
    std::vector<std::string> flagKeys = GroupKeys(BinderOf(Full).Part(), "flag");
    for (std::string& key : GroupKeys(BinderOf(Full).Part(), "element"))
        flagKeys.push_back(std::move(key));
    Q_ASSERT(flags.size() == static_cast<qsizetype>(flagKeys.size()));
    constexpr int FlagsTop = Row2 + RowHeight + 8;
    selSFlag_ = new TCheckList("SelSFlag", flags, 3, panel);
    BinderOf(Full).BindRows(selSFlag_, flagKeys);
    selSFlag_->setGeometry(Margin, FlagsTop, PanelWidth - 2 * Margin, selSFlag_->FittingHeight());

    // The effect names can be long: the list takes the whole width under its caption.
    const int effectTop = selSFlag_->geometry().bottom() + 8;
    QLabel* caption = NewCaption(BinderOf(Full).Caption("effect"), panel, Margin, effectTop, PanelWidth - 2 * Margin);
    selEffect_ = new TComboList("SelEffect", host_.Rows().Effects, panel);
    selEffect_->setGeometry(Margin, effectTop + RowHeight, PanelWidth - 2 * Margin, RowHeight);
    caption->setBuddy(selEffect_);
    // An effect without a row keeps its byte.
    BinderOf(Full).BindId(selEffect_, "effect", host_.Maps().Effects.Map, TMapRows::All);
    return panel;
}

QWidget* TSkillPage::BuildItemPanel()
{
    QWidget* panel = NewPanel(TSkillKind::ItemUse, "SkillIPanel", "item_use");
    QLabel* caption = NewCaption(BinderOf(TSkillKind::ItemUse).Caption("item"), panel, Margin, Margin, 60);
    selItem_ = new TComboList("SelItem", host_.Rows().Items, panel);
    selItem_->setGeometry(Margin + 60, Margin, 200, RowHeight);
    caption->setBuddy(selItem_);
    BinderOf(TSkillKind::ItemUse).BindId(selItem_, "item", host_.Maps().Items.Map, TMapRows::All);
    return panel;
}

QWidget* TSkillPage::BuildThrowPanel()
{
    QWidget* panel = NewPanel(TSkillKind::Throw, "SkillTPanel", "throw");
    const QStringList kinds = ThrowKindTexts();
    Q_ASSERT(kinds.size() == ChoiceRowCount(TRowSet::ThrowKinds));
    QLabel* caption = NewCaption(BinderOf(TSkillKind::Throw).Caption("throw"), panel, Margin, Margin, 84);
    selThrow_ = new TComboList("SelThrow", new QStringListModel(kinds, panel), panel);
    selThrow_->setGeometry(Margin + 84, Margin, 120, RowHeight);
    caption->setBuddy(selThrow_);
    // Without a chosen kind the entry becomes 0, none.
    BinderOf(TSkillKind::Throw).BindChoice(selThrow_, "throw");
    return panel;
}

QWidget* TSkillPage::BuildJumpPanel()
{
    using enum TSkillKind;
    QWidget* panel = NewPanel(Jump, "SkillJPanel", "jump");
    udJHorz_ = NewSpinner(Jump, "JHorz", "horizontal", panel, Margin, Margin, 60);
    udJVert_ = NewSpinner(Jump, "JVert", "vertical", panel, Margin, Margin + RowHeight + 6, 60);
    return panel;
}

QWidget* TSkillPage::BuildChargePanel()
{
    using enum TSkillKind;
    QWidget* panel = NewPanel(Charge, "SkillChPanel", "charge");
    udChSpeed_ = NewSpinner(Charge, "ChSpeed", "charge_speed", panel, Margin, Margin, 60);
    // A stored bonus of 0 shows, and is kept, as 0; the user enters 1 to 100.
    udChBonus_ = NewSpinner(Charge, "ChBonus", "charge_bonus", panel, Margin, Margin + RowHeight + 6, 60);
    return panel;
}

QWidget* TSkillPage::BuildCalcPanel()
{
    QWidget* panel = NewPanel(TSkillKind::Calc, "SkillCaPanel", "calc");
    NewCaption(tr("算术类型"), panel, Margin, Margin, 120);
    // Also the names of skills 414 to 421, in the same order.
    const QStringList types = {tr("ＣＴ"), tr("等级"), tr("Ｅｘｐ"), tr("高度"),
                               tr("素数"), tr("５"),   tr("４"),     tr("３")};
    checkCalc_ = new TCheckList("CheckCalc", types, 1, panel);
    checkCalc_->setGeometry(Margin, Margin + RowHeight + 2, 120, checkCalc_->FittingHeight());
    // Built from the eight rows alone.
    BinderOf(TSkillKind::Calc).BindRows(checkCalc_, GroupKeys(BinderOf(TSkillKind::Calc).Part(), "calc"));
    return panel;
}

QWidget* TSkillPage::BuildPassivePanel()
{
    QWidget* panel = NewPanel(TSkillKind::Passive, "SkillPPanel", "passive");
    QLabel* caption = NewCaption(BinderOf(TSkillKind::Passive).Caption("passive"), panel, Margin, Margin, 84);
    // Row v is passive value v: the name of the v-th passive skill (blank for the unnamed ones).
    const TNameTable& skills = host_.Names().SkillNames;
    QStringList abilities;
    for (int v = 0; v < PassiveValueCount(); ++v)
        abilities.append(QString::fromStdString(skills[static_cast<size_t>(FirstPassiveSkill() + v)]));
    selSkillP_ = new TComboList("SelSkillP", new QStringListModel(abilities, panel), panel);
    selSkillP_->setGeometry(Margin + 84, Margin, 160, RowHeight);
    caption->setBuddy(selSkillP_);
    // Without a chosen row the entry becomes the list's "no row" value.
    BinderOf(TSkillKind::Passive).BindChoice(selSkillP_, "passive");
    return panel;
}

// ---- showing ----

int TSkillPage::SelectedSkill() const
{
    // SkillList lacks the first row of the skill map (skill 0).
    return host_.Maps().Skills.Map.IdOfTrimmedRow(skillList_->Row());
}

void TSkillPage::Select(int skillId) { skillList_->SetRow(host_.Maps().Skills.Map.TrimmedRowOf(skillId)); }

bool TSkillPage::ShowsRecord() const
{
    for (const QWidget* panel : panels_)
        if (!panel->isHidden())
            return true;
    return false;
}

void TSkillPage::ShowPanel(TSkillKind kind)
{
    for (size_t k = 0; k < panels_.size(); ++k)
        panels_[k]->setVisible(static_cast<TSkillKind>(k) == kind);
}

void TSkillPage::ShowRecord()
{
    const int id = SelectedSkill();
    const TSkillKind kind = SkillKindOf(id);
    const auto unit =
        kind == TSkillKind::Count ? std::span<const uint8_t>() : PartUnit(host_.Data(), BinderOf(kind).Part(), id);
    if (unit.empty()) {
        ShowPanel(TSkillKind::Count);
        host_.SetActionsEnabled(false);
        return;
    }
    host_.SetActionsEnabled(true);
    ShowPanel(kind);
    BinderOf(kind).Show(host_.Data(), id);
}

// ---- writing ----

TStatus TSkillPage::WriteRecord()
{
    TGameData* data = host_.Data();
    const int id = SelectedSkill();
    const TSkillKind kind = SkillKindOf(id);
    if (!data || kind == TSkillKind::Count)
        return TStatus::Failure("no skill is shown");
    if (kind == TSkillKind::ItemUse)
        return WriteItemUse(id);
    // A changed copy of the entry as it stands now (another file may have
    // been opened since it was shown); a failed write leaves the loaded one.
    const TBinder& binder = BinderOf(kind);
    return WritePart(data, binder.Part(), id, binder.Changed(PartUnit(data, binder.Part(), id)));
}

TStatus TSkillPage::WriteItemUse(int id)
{
    // Without a chosen item the entry stays as it is.
    if (selItem_->Row() < 0)
        return TStatus::Success();
    const TBinder& binder = BinderOf(TSkillKind::ItemUse);
    const TFieldDef& field = binder.Field("item");
    // The list offers every item, but the entry is one byte: storing the low
    // byte would name a different item.
    if (host_.Maps().Items.Map.IdOf(selItem_->Row()) > field.Max)
        return TStatus::Refusal(tr("物品使用技能只能指定00到FF号物品").toStdString());
    TGameData* data = host_.Data();
    return WritePart(data, binder.Part(), id, binder.Changed(PartUnit(data, binder.Part(), id)));
}

void TSkillPage::NamesChanged()
{
    const TNameTable& skills = host_.Names().SkillNames;
    const std::vector<std::string> abilities(skills.end() - selSkillP_->count(), skills.end());
    UpdateRowTexts(selSkillP_->model(), abilities);
}
