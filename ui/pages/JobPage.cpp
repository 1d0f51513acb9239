#include "ui/pages/JobPage.h"

#include "data/GameData.h"
#include "ui/Controls.h"
#include "ui/MainFrm.h"
#include "ui/pages/FormGeometry.h"
#include "ui/RowTexts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

using FormGeometry::ListWidth;

namespace {

// Equipment field (bytes 9 to 13): rows 0 to 30 are bits 1 to 31; bit 0 is
// not shown and survives a write. Row 31 (dark sword) is byte 13 mask 0x10
// and row 32 (onion gear) byte 13 mask 0x08, bits 35 and 36 of the field;
// the rest of byte 13 is cleared by every write.
constexpr int EquipBitRows = 31;
constexpr int EquipFirstBit = 1;
constexpr int DarkSwordRow = 31;
constexpr int DarkSwordBit = 35;
constexpr int OnionGearRow = 32;
constexpr int OnionGearBit = 36;
constexpr uint8_t EquipHiddenBits = 0x80;  // byte 9: bit 0 of the field

// The skill sets whose learn table has the short form: a job that has one
// keeps it whatever the combo shows.
constexpr int FirstMonsterSet = 176;
constexpr int LastMonsterSet = 223;

constexpr uint8_t JumpMask = 0x7F;
constexpr uint8_t RideMask = 0x80;

// Geometry of the panel (494 x 355 beside the 201-pixel list).
constexpr int PanelWidth = 494;
constexpr int RowHeight = 20;   // combos, buttons and spinners
constexpr int LabelWidth = 50;  // a four-character caption and its gap

}  // namespace

TJobPage::TJobPage(TMain& main) : TPage(main, "SheetJob") {}

void TJobPage::Build()
{
    jobList_ = new TListBox("JobList", main_.Rows().Jobs, this);
    jobList_->setFixedWidth(ListWidth);
    jobPanel_ = new QWidget(this);
    jobPanel_->setObjectName("JobPanel");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(jobList_);
    layout->addWidget(jobPanel_, 1);
    BuildPanel();
    jobPanel_->setEnabled(false);

    connect(jobList_, &TListBox::Clicked, this, &TJobPage::JobListClick);
    connect(selASkill_, &QComboBox::activated, this, &TJobPage::SelASkillChange);
    connect(btnToLearn_, &QToolButton::clicked, this, &TJobPage::BtnToLearnClick);
    connect(selMRes_, &TCheckList::UserToggled, this, &TJobPage::SelMResClickCheck);
}

void TJobPage::BuildPanel()
{
    QWidget* panel = jobPanel_;
    auto label = [panel](const QString& text, int x, int y, int w, int h = RowHeight,
                         Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        auto* caption = new QLabel(text, panel);
        caption->setGeometry(x, y, w, h);
        caption->setAlignment(align);
        return caption;
    };

    // Action skill set and innate skills: two rows, captions at the left.
    const int row1 = 2;
    const int row2 = row1 + RowHeight + 2;
    label(tr("职业技能"), 2, row1, LabelWidth);
    selASkill_ = new TComboList("SelASkill", main_.Rows().SkillSets, panel);
    selASkill_->setGeometry(52, row1, 124, RowHeight);
    btnToLearn_ = new QToolButton(panel);
    btnToLearn_->setObjectName("BtnToLearn");
    btnToLearn_->setText(tr("->技能习得表"));
    btnToLearn_->setAutoRaise(true);
    btnToLearn_->setGeometry(52, row2, 124, RowHeight);
    label(tr("常备技能"), 182, row1, LabelWidth);
    for (int k = 0; k < 4; ++k) {
        selESkill_[k] = new TComboList(QString("SelESkill%1").arg(k + 1), main_.Rows().Skills, panel);
        selESkill_[k]->setGeometry(232 + (k % 2) * 131, k < 2 ? row1 : row2, 129, RowHeight);
    }

    // Equipment kinds, captioned at the left.
    const QStringList equipRows = EquipmentKindTexts();
    const int equipTop = row2 + RowHeight + 3;
    label(tr("可用装备"), 2, equipTop, LabelWidth, 14, Qt::AlignLeft | Qt::AlignTop);
    selEquip_ = new TCheckList("SelEquip", equipRows, 7, panel);
    selEquip_->setGeometry(52, equipTop, PanelWidth - 54, selEquip_->FittingHeight());

    // Growth and multiplier grid: column heads over two rows of spinners.
    const int headTop = equipTop + selEquip_->height() + 2;
    const int gridRow1 = headTop + 13;
    const int gridRow2 = gridRow1 + RowHeight + 1;
    const QString columns[5] = {tr("HP"), tr("MP"), tr("Speed"), tr("物理AT"), tr("魔法AT")};
    const char* names[5] = {"HP", "MP", "SP", "AT", "MA"};
    label(tr("成长率"), 2, gridRow1, 48);
    label(tr("补正率"), 2, gridRow2, 48);
    for (int c = 0; c < 5; ++c) {
        const int x = 52 + c * 56;
        label(columns[c], x, headTop, 52, 13, Qt::AlignHCenter | Qt::AlignBottom);
        for (int r = 0; r < 2; ++r) {
            const char* kind = r == 0 ? "D" : "C";
            auto* spinner = new TSpinner(QString("UD%1%2").arg(names[c], kind), QString("Edit%1%2").arg(names[c], kind), 0,
                                         255, panel);
            spinner->setGeometry(x, r == 0 ? gridRow1 : gridRow2, 52, RowHeight);
            growth_[static_cast<size_t>(2 * c + r)] = spinner;
        }
    }
    // Stepping stone, Move and Jump to the right of the grid.
    const int sideX = 52 + 5 * 56 + 6;
    checkRide_ = new QCheckBox(tr("可作垫脚石"), panel);
    checkRide_->setObjectName("CheckRide");
    checkRide_->setGeometry(sideX, gridRow1, 120, RowHeight);
    label(tr("Move"), sideX, gridRow2, 30);
    udMove_ = new TSpinner("UDMove", "EditMove", 1, 127, panel);
    udMove_->setGeometry(sideX + 30, gridRow2, 44, RowHeight);
    label(tr("Jump"), sideX + 80, gridRow2, 30);
    udJump_ = new TSpinner("UDJump", "EditJump", 1, 127, panel);
    udJump_->setGeometry(sideX + 110, gridRow2, 44, RowHeight);

    // Status sets, one check list on each tab.
    tabStatus_ = new QTabWidget(panel);
    tabStatus_->setObjectName("TabStatus");
    tabStatus_->setDocumentMode(true);
    const QString tabs[3] = {tr("永久状态"), tr("状态耐性"), tr("战斗初始状态")};
    int statusHeight = 0;
    for (int s = 0; s < 3; ++s) {
        auto* sheet = new QWidget;
        sheet->setObjectName(QString("TntTabSheet%1").arg(s + 1));
        selStatus_[s] = new TCheckList(QString("SelStatus%1").arg(s + 1), StatusRowTexts(), 7, sheet);
        statusHeight = selStatus_[s]->FittingHeight();
        auto* fill = new QVBoxLayout(sheet);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(selStatus_[s]);
        selStatus_[s]->setFixedHeight(statusHeight);
        tabStatus_->addTab(sheet, tabs[s]);
    }
    const int tabTop = gridRow2 + RowHeight + 3;
    tabStatus_->setGeometry(2, tabTop, PanelWidth - 4, tabStatus_->minimumSizeHint().height());

    // Element kinds: four rows per element, absorb, nullify, halve, weak.
    selMRes_ = new TCheckList("SelMRes", ElementKindRows({tr("吸收"), tr("无效"), tr("半减"), tr("弱点")}), 8, panel);
    selMRes_->setGeometry(2, tabStatus_->geometry().bottom() + 3, PanelWidth - 4, selMRes_->FittingHeight());
}

int TJobPage::SelectedJob() const { return main_.Maps().JobList.Map.IdOf(jobList_->Row()); }

void TJobPage::SelectJob(int jobId) { jobList_->SetRow(main_.Maps().JobList.Map.RowOf(jobId)); }

bool TJobPage::ShowsRecord() const { return jobPanel_->isEnabledTo(this); }

void TJobPage::JobListClick() { ShowRecord(); }

void TJobPage::ShowRecord()
{
    const int id = SelectedJob();
    const TJobRecord* rec = id > 0 ? GetJob(main_.Data(), id) : nullptr;
    if (!rec) {
        jobPanel_->setEnabled(false);
        main_.SetActionsEnabled(false);
        return;
    }
    jobPanel_->setEnabled(true);
    main_.SetActionsEnabled(true);

    const TListMaps& maps = main_.Maps();
    selASkill_->SetRow(maps.SkillSets.Map.RowOf((*rec)[TJobRecord::SkillSet]));
    for (int k = 0; k < 4; ++k)
        selESkill_[static_cast<size_t>(k)]->SetRow(maps.Skills.Map.RowOf(rec->U16(TJobRecord::InnateSkillOffset(k))));

    const auto equipment = rec->Field(TJobRecord::Equipment, 5);
    selEquip_->ShowBits(equipment, 0, EquipFirstBit, EquipBitRows);
    selEquip_->ShowBits(equipment, DarkSwordRow, DarkSwordBit, 1);
    selEquip_->ShowBits(equipment, OnionGearRow, OnionGearBit, 1);

    for (size_t i = 0; i < growth_.size(); ++i)
        growth_[i]->SetPosition((*rec)[TJobRecord::Growth + i]);
    udMove_->SetPosition((*rec)[TJobRecord::Move]);
    udJump_->SetPosition((*rec)[TJobRecord::JumpRide] & JumpMask);
    checkRide_->setChecked(((*rec)[TJobRecord::JumpRide] & RideMask) != 0);

    const size_t statusFields[3] = {TJobRecord::StatusPermanent, TJobRecord::StatusImmune, TJobRecord::StatusAtStart};
    for (size_t s = 0; s < 3; ++s)
        selStatus_[s]->ShowBits(rec->Field(statusFields[s], 5), 0, 0, 40);
    selMRes_->ShowElementKinds(rec->Field(TJobRecord::ElementAbsorb, 4));
}

TStatus TJobPage::WriteRecord()
{
    TGameData* data = main_.Data();
    const int id = SelectedJob();
    const TJobRecord* stored = id > 0 ? GetJob(data, id) : nullptr;
    if (!stored)
        return TStatus::Failure("no job is shown");
    TJobRecord rec = *stored;
    const TListMaps& maps = main_.Maps();

    const int storedSet = rec[TJobRecord::SkillSet];
    const int set = maps.SkillSets.Map.IdOf(selASkill_->Row());
    if ((storedSet < FirstMonsterSet || storedSet > LastMonsterSet) && set >= 0)
        rec[TJobRecord::SkillSet] = static_cast<uint8_t>(set);
    for (int k = 0; k < 4; ++k) {
        const int skill = maps.Skills.Map.IdOf(selESkill_[static_cast<size_t>(k)]->Row());
        if (skill >= 0)
            rec.SetU16(TJobRecord::InnateSkillOffset(k), static_cast<uint16_t>(skill));
    }

    const auto equipment = rec.Field(TJobRecord::Equipment, 5);
    equipment[0] &= EquipHiddenBits;
    std::fill(equipment.begin() + 1, equipment.end(), uint8_t{0});
    selEquip_->StoreBits(equipment, 0, EquipFirstBit, EquipBitRows);
    selEquip_->StoreBits(equipment, DarkSwordRow, DarkSwordBit, 1);
    selEquip_->StoreBits(equipment, OnionGearRow, OnionGearBit, 1);

    for (size_t i = 0; i < growth_.size(); ++i)
        rec[TJobRecord::Growth + i] = growth_[i]->PositionByte();
    rec[TJobRecord::Move] = udMove_->PositionByte();
    rec[TJobRecord::JumpRide] =
        static_cast<uint8_t>((udJump_->Position() & JumpMask) | (checkRide_->isChecked() ? RideMask : 0));

    const size_t statusFields[3] = {TJobRecord::StatusPermanent, TJobRecord::StatusImmune, TJobRecord::StatusAtStart};
    for (size_t s = 0; s < 3; ++s)
        selStatus_[s]->StoreBits(rec.Field(statusFields[s], 5), 0, 0, 40);
    selMRes_->StoreElementKinds(rec.Field(TJobRecord::ElementAbsorb, 4));

    return SetJob(data, id, rec);
}

void TJobPage::SelMResClickCheck(int row) { selMRes_->KeepOneElementKind(row, 4, 4); }

void TJobPage::SelASkillChange() { main_.RebuildJobsUsingSet(); }

void TJobPage::BtnToLearnClick()
{
    const int set = main_.Maps().SkillSets.Map.IdOf(selASkill_->Row());
    if (set <= 0)
        return;
    main_.JumpToLearnSet(set);
}
