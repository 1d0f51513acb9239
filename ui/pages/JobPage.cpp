// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/JobPage.h"

#include "ui/Controls.h"
#include "ui/pages/FormGeometry.h"
#include "ui/RowTexts.h"

#include <QCheckBox>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

namespace {

// Geometry of the panel (494 x 355 beside the 201-pixel list).
using FormGeometry::PanelWidth;
constexpr int RowHeight = 20;   // combos, buttons and spinners
constexpr int LabelWidth = 50;  // a four-character caption and its gap

}  // namespace

// The control pointers stay null and binder_ stays empty until Build runs, so Select, ShowRecord
// and the other methods that dereference them are valid only after it.
TJobPage::TJobPage(TPageHost& host) : TListPage(host, "SheetJob") {}

void TJobPage::Build()
{
    jobList_ = new TListBox("JobList", host_.Rows().Jobs, this);
    SetList(jobList_);
    jobPanel_ = AddPanel("JobPanel");
    // The binder must exist before BuildPanel, which reads captions and spinner ranges from it and
    // binds the controls to it.
    binder_.emplace(SchemaPart("jobs", "job"));
    BuildPanel();
    // The panel's enabled state doubles as the page's record of whether a job is shown: ShowRecord
    // sets it and ShowsRecord reads it.
    jobPanel_->setEnabled(false);

    connect(jobList_, &TListBox::Clicked, this, &TJobPage::JobListClick);
    // activated comes from a choice by the user, not from an index set by code, so filling the
    // combo for another job does not run the handler.
    connect(selASkill_, &QComboBox::activated, this, &TJobPage::SelASkillChange);
    connect(btnToLearn_, &QToolButton::clicked, this, &TJobPage::BtnToLearnClick);
    connect(selMRes_, &TCheckList::UserToggled, this, &TJobPage::SelMResClickCheck);
}

// Lays the panel out from top to bottom, each block starting where the one above ends: row1 is 2,
// row2 is 2 + 20 + 2 = 24 and the equipment list starts at 24 + 20 + 3 = 47. A change of height in
// one block therefore moves everything below it. The field bindings at the end need the controls
// already created.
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
    QLabel* skillSetCaption = label(binder_->Caption("skill_set"), 2, row1, LabelWidth);
    selASkill_ = new TComboList("SelASkill", host_.Rows().SkillSets, panel);
    skillSetCaption->setBuddy(selASkill_);
    selASkill_->setGeometry(52, row1, 124, RowHeight);
    btnToLearn_ = new QToolButton(panel);
    btnToLearn_->setObjectName("BtnToLearn");
    btnToLearn_->setText(tr("->技能习得表"));
    btnToLearn_->setAutoRaise(true);
    btnToLearn_->setGeometry(52, row2, 124, RowHeight);
    label(tr("常备技能"), 182, row1, LabelWidth);
    for (int k = 0; k < 4; ++k) {
        selESkill_[k] = new TComboList(QString("SelESkill%1").arg(k + 1), host_.Rows().Skills, panel);
        // Innate skills 1 and 2 go on the upper row, 3 and 4 on the lower. For k = 3 the x is 232
        // + 131 = 363, and the combo ends at 492, just inside the 494-pixel panel.
        selESkill_[k]->setGeometry(232 + (k % 2) * 131, k < 2 ? row1 : row2, 129, RowHeight);
    }

    // Equipment kinds, captioned at the left.
    const QStringList equipRows = EquipmentKindTexts();
    const int equipTop = row2 + RowHeight + 3;
    label(tr("可用装备"), 2, equipTop, LabelWidth, 14, Qt::AlignLeft | Qt::AlignTop);
    selEquip_ = new TCheckList("SelEquip", equipRows, 7, panel);
    // The grid below takes its top from this list's height(), so the geometry has to be set before
    // that is read.
    selEquip_->setGeometry(52, equipTop, PanelWidth - 54, selEquip_->FittingHeight());

    // Growth and multiplier grid: column heads over two rows of spinners.
    const int headTop = equipTop + selEquip_->height() + 2;
    const int gridRow1 = headTop + 13;
    const int gridRow2 = gridRow1 + RowHeight + 1;
    const QString columns[5] = {tr("HP"), tr("MP"), tr("Speed"), tr("物理AT"), tr("魔法AT")};
    const char* names[5] = {"HP", "MP", "SP", "AT", "MA"};
    // A key and a suffix make the schema field name, and the same column and row place the spinner
    // in growth_. For c = 3, r = 1 the field is "pa_mult", the control is "UDATC" and the index is
    // 2 * 3 + 1 = 7.
    const char* keys[5] = {"hp", "mp", "speed", "pa", "ma"};
    label(tr("成长率"), 2, gridRow1, 48);
    label(tr("补正率"), 2, gridRow2, 48);
    for (int c = 0; c < 5; ++c) {
        const int x = 52 + c * 56;
        label(columns[c], x, headTop, 52, 13, Qt::AlignHCenter | Qt::AlignBottom);
        for (int r = 0; r < 2; ++r) {
            const char* kind = r == 0 ? "D" : "C";
            const TFieldDef& field = binder_->Field(std::string(keys[c]) + (r == 0 ? "_growth" : "_mult"));
            auto* spinner = new TSpinner(QString("UD%1%2").arg(names[c], kind), QString("Edit%1%2").arg(names[c], kind),
                                         field.Min, field.Max, panel);
            spinner->setGeometry(x, r == 0 ? gridRow1 : gridRow2, 52, RowHeight);
            binder_->Bind(spinner, field.Key);
            growth_[static_cast<size_t>(2 * c + r)] = spinner;
        }
    }
    // Stepping stone, Move and Jump to the right of the grid.
    const int sideX = 52 + 5 * 56 + 6;
    checkRide_ = new QCheckBox(binder_->Caption("stepping_stone"), panel);
    checkRide_->setObjectName("CheckRide");
    checkRide_->setGeometry(sideX, gridRow1, 120, RowHeight);
    QLabel* moveCaption = label(binder_->Caption("move"), sideX, gridRow2, 30);
    const TFieldDef& move = binder_->Field("move");
    udMove_ = new TSpinner("UDMove", "EditMove", move.Min, move.Max, panel);
    moveCaption->setBuddy(udMove_);
    udMove_->setGeometry(sideX + 30, gridRow2, 44, RowHeight);
    QLabel* jumpCaption = label(binder_->Caption("jump"), sideX + 80, gridRow2, 30);
    const TFieldDef& jump = binder_->Field("jump");
    udJump_ = new TSpinner("UDJump", "EditJump", jump.Min, jump.Max, panel);
    jumpCaption->setBuddy(udJump_);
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
        // The fixed height enters the sheet's layout minimum, and through it the minimumSizeHint
        // that sets the height of the whole tab control below. That is why the tabs are filled
        // before the control gets its geometry.
        selStatus_[s]->setFixedHeight(statusHeight);
        tabStatus_->addTab(sheet, tabs[s]);
    }
    const int tabTop = gridRow2 + RowHeight + 3;
    tabStatus_->setGeometry(2, tabTop, PanelWidth - 4, tabStatus_->minimumSizeHint().height());

    // Element kinds: four rows per element, absorb, nullify, halve, weak.
    selMRes_ = new TCheckList("SelMRes", ElementKindRows({tr("吸收"), tr("无效"), tr("半减"), tr("弱点")}), 8, panel);
    // QRect::bottom() is the last pixel row inside the rectangle, so adding 3 leaves two free rows
    // between the tabs and this list.
    selMRes_->setGeometry(2, tabStatus_->geometry().bottom() + 3, PanelWidth - 4, selMRes_->FittingHeight());

    // Every field the page edits, bound to its control.
    const TListMaps& maps = host_.Maps();
    binder_->BindId(selASkill_, "skill_set", maps.SkillSets.Map, TMapRows::All);
    for (int k = 0; k < 4; ++k)
        binder_->BindId(selESkill_[static_cast<size_t>(k)], "innate" + std::to_string(k + 1), maps.Skills.Map,
                        TMapRows::All);
    binder_->BindRows(selEquip_, GroupKeys(binder_->Part(), "equip"));
    binder_->Bind(udMove_, "move");
    binder_->Bind(udJump_, "jump");
    binder_->Bind(checkRide_, "stepping_stone");
    // Index s joins a tab title, a check list and a field group, so this order has to match the
    // order of the tab titles above.
    const char* statusGroups[3] = {"status_permanent", "status_immune", "status_at_start"};
    for (size_t s = 0; s < 3; ++s)
        binder_->BindRows(selStatus_[s], GroupKeys(binder_->Part(), statusGroups[s]));
    // The order has to match the row captions given to SelMRes: row 4e + k is kind k of element e,
    // so row 6 is "halve" of element 1.
    const std::string_view elementKinds[4] = {"absorb", "nullify", "halve", "weak"};
    binder_->BindRows(selMRes_, ElementGridKeys(binder_->Part(), elementKinds));
}

// Rows are turned into job ids through the JobList map, and Select uses the same map the other
// way. Code that needs an id must not use the row number in its place.
int TJobPage::SelectedJob() const { return host_.Maps().JobList.Map.IdOf(jobList_->Row()); }

void TJobPage::Select(int jobId) { jobList_->SetRow(host_.Maps().JobList.Map.RowOf(jobId)); }

// isEnabledTo leaves the page and its parents out of the test, so a page disabled as a whole still
// reports whether its panel holds a record.
bool TJobPage::ShowsRecord() const { return jobPanel_->isEnabledTo(this); }

void TJobPage::JobListClick() { ShowRecord(); }

void TJobPage::ShowRecord()
{
    // The file pointer and the id go to PartUnit unchecked; an empty span is the one sign used
    // here that there is nothing to show.
    const auto unit = PartUnit(host_.Data(), binder_->Part(), SelectedJob());
    if (unit.empty()) {
        jobPanel_->setEnabled(false);
        host_.SetActionsEnabled(false);
        return;
    }
    jobPanel_->setEnabled(true);
    host_.SetActionsEnabled(true);
    binder_->Show(host_.Data(), SelectedJob());
}

// Works on a copy: Changed takes the stored bytes and puts the bound controls' values in, and the
// loaded data is touched only by WritePart at the end. With no record it fails before anything is
// written.
TStatus TJobPage::WriteRecord()
{
    TGameData* data = host_.Data();
    const int id = SelectedJob();
    const auto stored = PartUnit(data, binder_->Part(), id);
    if (stored.empty())
        return TStatus::Failure("no job is shown");
    // Combos without a row keep their stored ids (the binds say so). A job
    // whose skill set has the short learn form keeps it whatever the combo
    // shows.
    std::vector<uint8_t> rec = binder_->Changed(stored);
    const TFieldDef& set = binder_->Field("skill_set");
    // The test looks at the stored set, not at the one in the combo. It has to follow Changed,
    // which may have put the combo's id into rec; only this field is put back, and the other edits
    // stay.
    if (IsMonsterSkillSet(ReadField(set, stored)))
        StoreField(set, rec, ReadField(set, stored));
    return WritePart(data, binder_->Part(), id, rec);
}

// The first 4 is the number of kinds per element, the second the number of kinds that exclude each
// other, here all of them. A click on row 6 thus concerns rows 4 to 7. The item attribute page
// passes 5 and 4, as its fifth kind may be combined.
void TJobPage::SelMResClickCheck(int row) { selMRes_->KeepOneElementKind(row, 4, 4); }

// Nothing is stored here; the chosen set enters the record in WriteRecord.
void TJobPage::SelASkillChange() { emit SkillSetChanged(); }

void TJobPage::BtnToLearnClick()
{
    // Reads the combo rather than the record, so the jump goes to the set now chosen even when it
    // has not been written. An id of 0 or below, as for a combo without a row, leads nowhere.
    const int set = host_.Maps().SkillSets.Map.IdOf(selASkill_->Row());
    if (set <= 0)
        return;
    host_.JumpTo(PageLearn, set);
}
