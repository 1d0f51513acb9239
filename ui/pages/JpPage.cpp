#include "ui/pages/JpPage.h"

#include "data/GameData.h"
#include "ui/Controls.h"
#include "ui/MainFrm.h"
#include "ui/pages/FormGeometry.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using FormGeometry::ListWidth;

namespace {

constexpr int MaxJp = 9999;
constexpr int MaxHitChance = 100;

}  // namespace

TJpPage::TJpPage(TMain& main) : TPage(main, "SheetJp") {}

void TJpPage::Build()
{
    // Row r of JpList is SkillMap row r + 1: the empty skill has no row here.
    jpList_ = new TListBox("JpList", main_.Rows().SkillsWithoutEmpty, this);
    jpList_->setFixedWidth(ListWidth);
    jpPanel_ = new QWidget(this);
    jpPanel_->setObjectName("JpPanel");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(jpList_);
    layout->addWidget(jpPanel_, 1);

    auto* jpCaption = new QLabel(tr("学习该技能需要JP"), jpPanel_);
    jpCaption->setGeometry(8, 8, 200, 14);
    udJp_ = new TSpinner("UDJp", "EditJP", 0, MaxJp, jpPanel_);
    udJp_->setGeometry(8, 24, 80, 20);
    auto* chanceCaption = new QLabel(tr("被击中后习得几率"), jpPanel_);
    chanceCaption->setGeometry(8, 52, 200, 14);
    udL2_ = new TSpinner("UDL2", "EditL2", 0, MaxHitChance, jpPanel_);
    udL2_->setGeometry(8, 68, 80, 20);
    selL2_ = new QCheckBox(tr("不能学习只能通过被击中习得"), jpPanel_);
    selL2_->setObjectName("SelL2");
    selL2_->setGeometry(8, 96, 260, 20);
    btnToSkill_ = new QPushButton(tr("->技能数据"), jpPanel_);
    btnToSkill_->setObjectName("BtnToSkill");
    btnToSkill_->setGeometry(8, 124, 96, 22);
    jpPanel_->setEnabled(false);

    connect(jpList_, &TListBox::Clicked, this, &TJpPage::JpListClick);
    connect(btnToSkill_, &QPushButton::clicked, this, &TJpPage::BtnToSkillClick);
}

int TJpPage::SelectedSkill() const
{
    const int row = jpList_->Row();
    return main_.Maps().Skills.Map.IdOfTrimmedRow(row);
}

void TJpPage::SelectRow(int row) { jpList_->SetRow(row); }

bool TJpPage::ShowsRecord() const { return jpPanel_->isEnabledTo(this); }

void TJpPage::JpListClick() { ShowRecord(); }

void TJpPage::ShowRecord()
{
    const int skill = SelectedSkill();
    const TJpRecord* rec = skill > 0 ? GetJpRecord(main_.Data(), skill) : nullptr;
    if (!rec) {
        jpPanel_->setEnabled(false);
        main_.SetActionsEnabled(false);
        return;
    }
    jpPanel_->setEnabled(true);
    main_.SetActionsEnabled(true);
    // The cost is read as a signed word: 32768 and above are negative and
    // show as 0, the near end of the range.
    udJp_->SetPosition(static_cast<int16_t>(rec->U16(TJpRecord::Jp)));
    udL2_->SetPosition((*rec)[TJpRecord::HitChance]);
    selL2_->setChecked(((*rec)[TJpRecord::Flags] & TJpRecord::OnlyByHitMask) != 0);
}

TStatus TJpPage::WriteRecord()
{
    TGameData* data = main_.Data();
    const int skill = SelectedSkill();
    const TJpRecord* stored = skill > 0 ? GetJpRecord(data, skill) : nullptr;
    if (!stored)
        return TStatus::Failure("no skill is shown");
    TJpRecord rec = *stored;
    rec.SetU16(TJpRecord::Jp, static_cast<uint16_t>(udJp_->Position()));
    rec[TJpRecord::HitChance] = udL2_->PositionByte();
    // Only the top bit of byte 3 is ours; the other bits and bytes 4 to 7 stay.
    rec[TJpRecord::Flags] = static_cast<uint8_t>((rec[TJpRecord::Flags] & ~TJpRecord::OnlyByHitMask) |
                                                 (selL2_->isChecked() ? TJpRecord::OnlyByHitMask : 0));
    return SetJpRecord(data, skill, rec);
}

void TJpPage::BtnToSkillClick() { main_.JumpToSkillRow(jpList_->Row()); }
