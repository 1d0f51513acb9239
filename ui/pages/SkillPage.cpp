#include "ui/pages/SkillPage.h"

#include "data/Bits.h"
#include "data/GameData.h"
#include "ui/Controls.h"
#include "ui/MainFrm.h"
#include "ui/pages/FormGeometry.h"
#include "ui/RowTexts.h"

#include <QLabel>
#include <QStringListModel>

using FormGeometry::ListWidth;

namespace {

// The sheet: the list at the left, the panel of the shown kind beside it.
constexpr int SheetWidth = 695;
constexpr int SheetHeight = 355;
constexpr int PanelWidth = SheetWidth - ListWidth;
constexpr int Margin = 8;
constexpr int RowHeight = 20;  // spinners and drop-down lists

// The rows of SelSFlag over the record's bit field (bit n: byte n / 8, mask
// 0x80 >> n % 8). Bits 7 and 6 of byte 3 and bit 5 of byte 4 belong to no
// row, so a write keeps them; byte 8 lies outside every run.
struct TFlagRun {
    int FirstRow;
    int FirstBit;
    int Count;
};
constexpr TFlagRun SkillFlagRuns[] = {
    {0, 8 * TSkill::FlagsA + 2, 6},   // byte 3, masks 0x20 to 0x01
    {6, 8 * TSkill::FlagsB, 2},       // byte 4, masks 0x80 and 0x40
    {8, 8 * TSkill::FlagsB + 3, 29},  // byte 4 masks 0x10 to 0x01, then bytes 5, 6 and 7 whole
};
static_assert(SkillFlagRuns[2].FirstRow + SkillFlagRuns[2].Count == TSkill::FlagCount);
static_assert(SkillFlagRuns[2].FirstBit + SkillFlagRuns[2].Count == 8 * (TSkill::Elements + 1));

// Throw values 1 to 36 are rows 0 to 35; 0 is none.
constexpr int ThrowKinds = 36;
// Passive values 0 to 87 name the abilities of skills 422 to 509.
// A passive entry written without a chosen row.
constexpr uint8_t NoPassive = 255;
// The item-use entry is one byte.
constexpr int LastItemOfItemUse = 0xFF;

uint8_t Low8(int value) { return static_cast<uint8_t>(value & 0xFF); }

}  // namespace

TSkillPage::TSkillPage(TMain& main) : TPage(main, "SheetSkill") {}

void TSkillPage::Build()
{
    skillList_ = new TListBox("SkillList", main_.Rows().SkillsWithoutEmpty, this);
    skillList_->setGeometry(0, 0, ListWidth, SheetHeight);
    connect(skillList_, &TListBox::Clicked, this, &TSkillPage::ShowRecord);

    panels_ = {BuildSkillPanel(), BuildItemPanel(),  BuildThrowPanel(),  BuildJumpPanel(),
               BuildChargePanel(), BuildCalcPanel(), BuildPassivePanel()};
    ShowPanel(TSkillKind::Count);
}

// ---- building the panels ----

QWidget* TSkillPage::NewPanel(const char* name)
{
    auto* panel = new QWidget(this);
    panel->setObjectName(name);
    panel->setGeometry(ListWidth, 0, PanelWidth, SheetHeight);
    return panel;
}

QLabel* TSkillPage::NewCaption(const QString& text, QWidget* panel, int x, int y, int width)
{
    auto* label = new QLabel(text, panel);
    label->setGeometry(x, y, width, RowHeight);
    return label;
}

TSpinner* TSkillPage::NewSpinner(const QString& caption, const char* name, int minimum, int maximum, QWidget* panel,
                                 int x, int y, int captionWidth)
{
    const QString upDown = QString::fromLatin1(name);
    auto* spinner = new TSpinner("UD" + upDown, "Edit" + upDown, minimum, maximum, panel);
    QLabel* label = NewCaption(caption, panel, x, y, captionWidth);
    label->setBuddy(spinner);
    spinner->setGeometry(x + captionWidth, y, 52, RowHeight);
    return spinner;
}

QWidget* TSkillPage::BuildSkillPanel()
{
    QWidget* panel = NewPanel("SkillPanel");
    // Two rows of spinners, four cells a row.
    constexpr int CellWidth = 118, CaptionWidth = 56;
    auto cellX = [](int column) { return Margin + column * CellWidth; };
    constexpr int Row1 = Margin, Row2 = Margin + RowHeight + 6;
    udRange_ = NewSpinner(tr("攻击距离"), "Range", 0, 255, panel, cellX(0), Row1, CaptionWidth);
    udArea_ = NewSpinner(tr("水平范围"), "Area", 0, 255, panel, cellX(1), Row1, CaptionWidth);
    udVert_ = NewSpinner(tr("垂直范围"), "Vert", 0, 255, panel, cellX(2), Row1, CaptionWidth);
    udAim_ = NewSpinner(tr("命中参数"), "Aim", 0, 255, panel, cellX(3), Row1, CaptionWidth);
    udPower_ = NewSpinner(tr("追加WT"), "Power", 0, 255, panel, cellX(0), Row2, CaptionWidth);
    udSpeed_ = NewSpinner(tr("发动速度"), "Speed", 0, 100, panel, cellX(1), Row2, CaptionWidth);
    udMpU_ = NewSpinner(tr("消耗MP"), "MpU", 0, 255, panel, cellX(2), Row2, CaptionWidth);

    const QStringList flags = QStringList{
        tr("射程同武器装备"), tr("四方向攻击"),     tr("目标垂直范围限定"), tr("装备特定武器发动"),
        tr("以自身为中心发动"), tr("射程不包含自身"), tr("仅对我方有效"),     tr("仅对敌方有效"),
        tr("仅有目标时发动"), tr("范围内随机轰击"), tr("直线扫射"),         tr("倒三角喷射"),
        tr("范围排除发动者"), tr("反射可"),         tr("算术可"),           tr("魔法(可被沉默)"),
        tr("不可模仿"),       tr("视同普通攻击"),   tr("诗歌舞蹈"),         tr("一定几率发生咏唱"),
        tr("非全区域型伤害"), tr("风水影响"),       tr("可魔法反击"),       tr("投石型抛射攻击"),
        tr("可物理闪避"),     tr("剑技(骑士剑)"),   tr("极限技(古代剑)"),   tr("可魔法闪避"),
        tr("无法预测命中率"),
    } + ElementAttributeTexts();
    Q_ASSERT(flags.size() == TSkill::FlagCount);
    constexpr int FlagsTop = Row2 + RowHeight + 8;
    selSFlag_ = new TCheckList("SelSFlag", flags, 3, panel);
    selSFlag_->setGeometry(Margin, FlagsTop, PanelWidth - 2 * Margin, selSFlag_->FittingHeight());

    // The effect names can be long: the list takes the whole width under its caption.
    const int effectTop = selSFlag_->geometry().bottom() + 8;
    QLabel* caption = NewCaption(tr("附加状态"), panel, Margin, effectTop, PanelWidth - 2 * Margin);
    selEffect_ = new TComboList("SelEffect", main_.Rows().Effects, panel);
    selEffect_->setGeometry(Margin, effectTop + RowHeight, PanelWidth - 2 * Margin, RowHeight);
    caption->setBuddy(selEffect_);
    return panel;
}

QWidget* TSkillPage::BuildItemPanel()
{
    QWidget* panel = NewPanel("SkillIPanel");
    QLabel* caption = NewCaption(tr("使用物品"), panel, Margin, Margin, 60);
    selItem_ = new TComboList("SelItem", main_.Rows().Items, panel);
    selItem_->setGeometry(Margin + 60, Margin, 200, RowHeight);
    caption->setBuddy(selItem_);
    return panel;
}

QWidget* TSkillPage::BuildThrowPanel()
{
    QWidget* panel = NewPanel("SkillTPanel");
    const QStringList kinds = ThrowKindTexts();
    Q_ASSERT(kinds.size() == ThrowKinds);
    QLabel* caption = NewCaption(tr("投掷物品类型"), panel, Margin, Margin, 84);
    selThrow_ = new TComboList("SelThrow", new QStringListModel(kinds, panel), panel);
    selThrow_->setGeometry(Margin + 84, Margin, 120, RowHeight);
    caption->setBuddy(selThrow_);
    return panel;
}

QWidget* TSkillPage::BuildJumpPanel()
{
    QWidget* panel = NewPanel("SkillJPanel");
    udJHorz_ = NewSpinner(tr("水平距离"), "JHorz", 0, 8, panel, Margin, Margin, 60);
    udJVert_ = NewSpinner(tr("垂直距离"), "JVert", 0, 8, panel, Margin, Margin + RowHeight + 6, 60);
    return panel;
}

QWidget* TSkillPage::BuildChargePanel()
{
    QWidget* panel = NewPanel("SkillChPanel");
    udChSpeed_ = NewSpinner(tr("蓄力速度"), "ChSpeed", 0, 100, panel, Margin, Margin, 60);
    // A stored bonus of 0 shows, and is written back, as 1.
    udChBonus_ = NewSpinner(tr("伤害加成"), "ChBonus", 1, 100, panel, Margin, Margin + RowHeight + 6, 60);
    return panel;
}

QWidget* TSkillPage::BuildCalcPanel()
{
    QWidget* panel = NewPanel("SkillCaPanel");
    NewCaption(tr("算术类型"), panel, Margin, Margin, 120);
    // Also the names of skills 414 to 421, in the same order.
    const QStringList types = {tr("ＣＴ"), tr("等级"), tr("Ｅｘｐ"), tr("高度"), tr("素数"), tr("５"), tr("４"), tr("３")};
    checkCalc_ = new TCheckList("CheckCalc", types, 1, panel);
    checkCalc_->setGeometry(Margin, Margin + RowHeight + 2, 120, checkCalc_->FittingHeight());
    return panel;
}

QWidget* TSkillPage::BuildPassivePanel()
{
    QWidget* panel = NewPanel("SkillPPanel");
    QLabel* caption = NewCaption(tr("被动技能属性"), panel, Margin, Margin, 84);
    // Row v is passive value v: the name of skill 422 + v (blank for the unnamed ones).
    const TNameTable& skills = main_.Names().SkillNames;
    QStringList abilities;
    for (int v = 0; v < PassiveValueCount(); ++v)
        abilities.append(QString::fromStdString(skills[static_cast<size_t>(FirstPassiveSkill() + v)]));
    selSkillP_ = new TComboList("SelSkillP", new QStringListModel(abilities, panel), panel);
    selSkillP_->setGeometry(Margin + 84, Margin, 160, RowHeight);
    caption->setBuddy(selSkillP_);
    return panel;
}

// ---- showing ----

int TSkillPage::SelectedSkill() const
{
    const int row = skillList_->Row();
    // SkillList lacks the first row of the skill map (skill 0).
    return main_.Maps().Skills.Map.IdOfTrimmedRow(row);
}

void TSkillPage::SelectRow(int row) { skillList_->SetRow(row); }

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
    const TGameData* data = main_.Data();
    const int id = SelectedSkill();
    if (!data || id < 0) {
        ShowPanel(TSkillKind::Count);
        main_.SetActionsEnabled(false);
        return;
    }
    main_.SetActionsEnabled(true);
    const TSkillKind kind = SkillKindOf(id);
    const int index = SkillEntryIndex(id);
    ShowPanel(kind);
    switch (kind) {
    case TSkillKind::Full:
        ShowFullSkill(id);
        break;
    case TSkillKind::ItemUse:
        selItem_->SetRow(main_.Maps().Items.Map.RowOf(GetSkillItem(data, index)));
        break;
    case TSkillKind::Throw:
        // Value 0 (none) and values above the last kind select no row.
        selThrow_->SetRow(GetSkillThrow(data, index) - 1);
        break;
    case TSkillKind::Jump: {
        const auto word = static_cast<uint16_t>(GetSkillJump(data, index));
        udJHorz_->SetPosition(LowByte(word));
        udJVert_->SetPosition(HighByte(word));
        break;
    }
    case TSkillKind::Charge: {
        const auto word = static_cast<uint16_t>(GetSkillCharge(data, index));
        udChSpeed_->SetPosition(LowByte(word));
        udChBonus_->SetPosition(HighByte(word));
        break;
    }
    case TSkillKind::Calc:
        checkCalc_->ShowByte(static_cast<uint8_t>(GetSkillCalc(data, index)));
        break;
    case TSkillKind::Passive:
        selSkillP_->SetRow(GetSkillPassive(data, index));
        break;
    case TSkillKind::Count:
        break;
    }
}

void TSkillPage::ShowFullSkill(int id)
{
    const TSkill& skill = *GetSkill(main_.Data(), id);
    udRange_->SetPosition(skill[TSkill::Range]);
    udArea_->SetPosition(skill[TSkill::Area]);
    udVert_->SetPosition(skill[TSkill::Vertical]);
    udAim_->SetPosition(skill[TSkill::Aim]);
    udPower_->SetPosition(skill[TSkill::Power]);
    udSpeed_->SetPosition(skill[TSkill::Speed]);
    udMpU_->SetPosition(skill[TSkill::MpCost]);
    for (const TFlagRun& run : SkillFlagRuns)
        selSFlag_->ShowBits(skill.Span(), run.FirstRow, run.FirstBit, run.Count);
    selEffect_->SetRow(main_.Maps().Effects.Map.RowOf(skill[TSkill::Effect]));
}

// ---- writing ----

TStatus TSkillPage::WriteRecord()
{
    TGameData* data = main_.Data();
    const int id = SelectedSkill();
    if (!data || id < 0)
        return TStatus::Failure("no skill is shown");
    const int index = SkillEntryIndex(id);
    switch (SkillKindOf(id)) {
    case TSkillKind::Full:
        return WriteFullSkill(id);
    case TSkillKind::ItemUse:
        return WriteItemUse(index);
    case TSkillKind::Throw:
        // Without a chosen kind the entry becomes 0, none.
        return SetSkillThrow(data, index, static_cast<uint8_t>(selThrow_->Row() + 1));
    case TSkillKind::Jump:
        return SetSkillJump(data, index, MakeWord(udJHorz_->PositionByte(), udJVert_->PositionByte()));
    case TSkillKind::Charge:
        return SetSkillCharge(data, index, MakeWord(udChSpeed_->PositionByte(), udChBonus_->PositionByte()));
    case TSkillKind::Calc:
        // Built from the eight rows alone.
        return SetSkillCalc(data, index, checkCalc_->ByteOfRows());
    case TSkillKind::Passive: {
        const int row = selSkillP_->Row();
        return SetSkillPassive(data, index, row < 0 ? NoPassive : Low8(row));
    }
    case TSkillKind::Count:
        break;
    }
    return TStatus::Failure("unknown skill kind");
}

TStatus TSkillPage::WriteFullSkill(int id)
{
    TGameData* data = main_.Data();
    // A changed copy of the record as it stands now (another file may have
    // been opened since it was shown); a failed write leaves the loaded one.
    TSkill skill = *GetSkill(data, id);
    skill[TSkill::Range] = udRange_->PositionByte();
    skill[TSkill::Area] = udArea_->PositionByte();
    skill[TSkill::Vertical] = udVert_->PositionByte();
    skill[TSkill::Aim] = udAim_->PositionByte();
    skill[TSkill::Power] = udPower_->PositionByte();
    skill[TSkill::Speed] = udSpeed_->PositionByte();
    skill[TSkill::MpCost] = udMpU_->PositionByte();
    // An effect without a row keeps its byte.
    if (const int row = selEffect_->Row(); row >= 0)
        skill[TSkill::Effect] = Low8(main_.Maps().Effects.Map.IdOf(row));
    for (const TFlagRun& run : SkillFlagRuns)
        selSFlag_->StoreBits(skill.Span(), run.FirstRow, run.FirstBit, run.Count);
    return SetSkill(data, id, skill);
}

TStatus TSkillPage::WriteItemUse(int index)
{
    // Without a chosen item the entry stays as it is.
    const int row = selItem_->Row();
    if (row < 0)
        return TStatus::Success();
    const int item = main_.Maps().Items.Map.IdOf(row);
    // The list offers every item, but the entry is one byte: storing the low
    // byte would name a different item.
    if (item > LastItemOfItemUse)
        return TStatus::Refusal(tr("物品使用技能只能指定00到FF号物品").toStdString());
    return SetSkillItem(main_.Data(), index, Low8(item));
}
