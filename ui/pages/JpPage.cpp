// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/JpPage.h"

#include "ui/Controls.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

TJpPage::TJpPage(TPageHost& host) : TListPage(host, "SheetJp") {}

void TJpPage::Build()
{
    // Row r of JpList is SkillMap row r + 1: the empty skill has no row here.
    jpList_ = new TListBox("JpList", host_.Rows().SkillsWithoutEmpty, this);
    SetList(jpList_);
    jpPanel_ = AddPanel("JpPanel");

    binder_.emplace(SchemaPart("jp", "jp"));
    const TFieldDef& jp = binder_->Field("jp");
    const TFieldDef& chance = binder_->Field("hit_chance");
    auto* jpCaption = new QLabel(binder_->Caption("jp"), jpPanel_);
    jpCaption->setGeometry(8, 8, 200, 14);
    udJp_ = new TSpinner("UDJp", "EditJP", jp.Min, jp.Max, jpPanel_);
    udJp_->setGeometry(8, 24, 80, 20);
    jpCaption->setBuddy(udJp_);
    auto* chanceCaption = new QLabel(binder_->Caption("hit_chance"), jpPanel_);
    chanceCaption->setGeometry(8, 52, 200, 14);
    udL2_ = new TSpinner("UDL2", "EditL2", chance.Min, chance.Max, jpPanel_);
    udL2_->setGeometry(8, 68, 80, 20);
    chanceCaption->setBuddy(udL2_);
    selL2_ = new QCheckBox(binder_->Caption("only_by_hit"), jpPanel_);
    selL2_->setObjectName("SelL2");
    selL2_->setGeometry(8, 96, 260, 20);
    btnToSkill_ = new QPushButton(tr("->技能数据"), jpPanel_);
    btnToSkill_->setObjectName("BtnToSkill");
    btnToSkill_->setGeometry(8, 124, 96, 22);
    jpPanel_->setEnabled(false);

    // The cost is read as a signed word: 32768 and above are negative and
    // show as such; a Write keeps them unless the user enters another cost.
    // The other bits of the flag byte and bytes 4 to 7 stay as stored.
    binder_->Bind(udJp_, "jp");
    binder_->Bind(udL2_, "hit_chance");
    binder_->Bind(selL2_, "only_by_hit");

    connect(jpList_, &TListBox::Clicked, this, &TJpPage::JpListClick);
    connect(btnToSkill_, &QPushButton::clicked, this, &TJpPage::BtnToSkillClick);
}

int TJpPage::SelectedSkill() const { return host_.Maps().Skills.Map.IdOfTrimmedRow(jpList_->Row()); }

void TJpPage::Select(int skillId) { jpList_->SetRow(host_.Maps().Skills.Map.TrimmedRowOf(skillId)); }

bool TJpPage::ShowsRecord() const { return jpPanel_->isEnabledTo(this); }

void TJpPage::JpListClick() { ShowRecord(); }

void TJpPage::ShowRecord()
{
    const int skill = SelectedSkill();
    const auto unit = PartUnit(host_.Data(), binder_->Part(), skill);
    if (unit.empty()) {
        jpPanel_->setEnabled(false);
        host_.SetActionsEnabled(false);
        return;
    }
    jpPanel_->setEnabled(true);
    host_.SetActionsEnabled(true);
    binder_->Show(host_.Data(), skill);
}

TStatus TJpPage::WriteRecord()
{
    TGameData* data = host_.Data();
    const int skill = SelectedSkill();
    const auto stored = PartUnit(data, binder_->Part(), skill);
    if (stored.empty())
        return TStatus::Failure("no skill is shown");
    return WritePart(data, binder_->Part(), skill, binder_->Changed(stored));
}

void TJpPage::BtnToSkillClick() { host_.JumpTo(PageSkill, SelectedSkill()); }
