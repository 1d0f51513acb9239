#include "ui/pages/LearnPage.h"

#include "data/GameData.h"
#include "ui/Controls.h"
#include "ui/MainFrm.h"
#include "ui/pages/FormGeometry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

using FormGeometry::ListWidth;

namespace {

// Sets 176 to 223 have the short learn table of four slots.
constexpr int FirstMonsterSet = 176;
constexpr int LastMonsterSet = 223;
bool IsMonsterSet(int set) { return set >= FirstMonsterSet && set <= LastMonsterSet; }

// Geometry: three columns of slots (8, 8, 6) in the 494-pixel panel.
constexpr int SlotsPerColumn = 8;
constexpr int ColumnPitch = 163;
constexpr int ComboWidth = 136;
constexpr int ButtonWidth = 24;
constexpr int RowHeight = 20;
constexpr int RowPitch = 22;

}  // namespace

TLearnPage::TLearnPage(TMain& main) : TPage(main, "SheetLearn") {}

void TLearnPage::Build()
{
    learnList_ = new TListBox("LearnList", main_.Rows().LearnSets, this);
    learnList_->setFixedWidth(ListWidth);
    learnPanel_ = new QWidget(this);
    learnPanel_->setObjectName("LearnPanel");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(learnList_);
    layout->addWidget(learnPanel_, 1);
    BuildPanel();
    learnPanel_->setEnabled(false);

    connect(learnList_, &TListBox::Clicked, this, &TLearnPage::LearnListClick);
    connect(btnToJob_, &QToolButton::clicked, this, &TLearnPage::BtnToJobClick);
    // A click in OrgJobList re-shows the job page's own selection.
    connect(orgJobList_, &TListBox::Clicked, &main_, &TMain::ShowSelectedJob);
    for (int slot = 0; slot < SlotCombos; ++slot)
        connect(btnJp_[static_cast<size_t>(slot)], &QToolButton::clicked, this, [this, slot] { BtnJPClick(slot); });
}

void TLearnPage::BuildPanel()
{
    QWidget* panel = learnPanel_;
    auto* caption = new QLabel(tr("习得表"), panel);
    caption->setGeometry(4, 2, 120, 14);

    const int slotsTop = 18;
    QWidget* previous = nullptr;
    for (int n = 0; n < SlotCombos; ++n) {
        const int x = 4 + (n / SlotsPerColumn) * ColumnPitch;
        const int y = slotsTop + (n % SlotsPerColumn) * RowPitch;
        auto* combo = new TComboList(QString("SelLearn%1").arg(n + 1), main_.Rows().Skills, panel);
        combo->setGeometry(x, y, ComboWidth, RowHeight);
        auto* button = new QToolButton(panel);
        button->setObjectName(QString("BtnJP%1").arg(n + 1));
        button->setText(tr("->"));
        button->setAutoRaise(true);
        button->setGeometry(x + ComboWidth + 1, y, ButtonWidth, RowHeight);
        selLearn_[static_cast<size_t>(n)] = combo;
        btnJp_[static_cast<size_t>(n)] = button;
        // Tab order follows the slot numbers.
        if (previous)
            QWidget::setTabOrder(previous, combo);
        previous = combo;
    }

    // Under the first column: the jobs that use the shown set.
    const int jobsTop = slotsTop + SlotsPerColumn * RowPitch + 6;
    auto* jobsCaption = new QLabel(tr("拥有该技能的职业"), panel);
    jobsCaption->setGeometry(4, jobsTop, 100, RowHeight);
    btnToJob_ = new QToolButton(panel);
    btnToJob_->setObjectName("BtnToJob");
    btnToJob_->setText(tr("->职业能力"));
    btnToJob_->setAutoRaise(true);
    btnToJob_->setGeometry(106, jobsTop, 80, RowHeight);
    orgJobList_ = new TListBox("OrgJobList", QStringList(), panel);
    const int listTop = jobsTop + RowHeight + 2;
    orgJobList_->setGeometry(4, listTop, ColumnPitch + ComboWidth + ButtonWidth + 1, 353 - listTop);
}

int TLearnPage::SelectedSet() const { return main_.Maps().LearnList.Map.IdOf(learnList_->Row()); }

void TLearnPage::SelectSet(int setId) { learnList_->SetRow(main_.Maps().LearnList.Map.RowOf(setId)); }

bool TLearnPage::ShowsRecord() const { return learnPanel_->isEnabledTo(this); }

void TLearnPage::LearnListClick() { ShowRecord(); }

void TLearnPage::ShowLongForm(bool on)
{
    for (size_t n = TMonsterSkillSet::SlotCount; n < SlotCombos; ++n) {
        selLearn_[n]->setVisible(on);
        btnJp_[n]->setVisible(on);
    }
}

void TLearnPage::ShowRecord()
{
    const TGameData* data = main_.Data();
    const int set = SelectedSet();
    if (!data || set < 0) {
        learnPanel_->setEnabled(false);
        main_.SetActionsEnabled(false);
        return;
    }
    learnPanel_->setEnabled(true);
    main_.SetActionsEnabled(true);

    const TListMap& skills = main_.Maps().Skills.Map;
    if (IsMonsterSet(set)) {
        const TMonsterSkillSet& rec = *GetMonsterSkillSet(data, set - FirstMonsterSet);
        for (int slot = 0; slot < TMonsterSkillSet::SlotCount; ++slot)
            selLearn_[static_cast<size_t>(slot)]->SetRow(skills.RowOf(MonsterSlotSkill(rec, slot)));
        ShowLongForm(false);
    } else {
        const TLearnSet& rec = *GetLearnSet(data, set);
        for (int slot = 0; slot < TLearnSet::SlotCount; ++slot)
            selLearn_[static_cast<size_t>(slot)]->SetRow(skills.RowOf(LearnSlotSkill(rec, slot)));
        ShowLongForm(true);
    }
    SelASkillChange();
}

TStatus TLearnPage::WriteRecord()
{
    TGameData* data = main_.Data();
    const int set = SelectedSet();
    if (!data || set < 0)
        return TStatus::Failure("no skill set is shown");
    const TListMap& skills = main_.Maps().Skills.Map;
    // A combo without a row keeps its slot's stored skill.
    auto slotSkill = [&](int slot, int stored) {
        const int chosen = skills.IdOf(selLearn_[static_cast<size_t>(slot)]->Row());
        return chosen >= 0 ? chosen : stored;
    };

    if (IsMonsterSet(set)) {
        const int index = set - FirstMonsterSet;
        TMonsterSkillSet rec = *GetMonsterSkillSet(data, index);
        std::array<int, TMonsterSkillSet::SlotCount> ids{};
        for (int slot = 0; slot < TMonsterSkillSet::SlotCount; ++slot)
            ids[static_cast<size_t>(slot)] = slotSkill(slot, MonsterSlotSkill(rec, slot));
        SetMonsterSlots(rec, ids);
        return SetMonsterSkillSet(data, index, rec);
    }
    TLearnSet rec = *GetLearnSet(data, set);
    std::array<int, TLearnSet::SlotCount> ids{};
    for (int slot = 0; slot < TLearnSet::SlotCount; ++slot)
        ids[static_cast<size_t>(slot)] = slotSkill(slot, LearnSlotSkill(rec, slot));
    SetLearnSlots(rec, ids);
    return SetLearnSet(data, set, rec);
}

void TLearnPage::SelASkillChange()
{
    orgJobList_->SetRows({});
    orgJobListIds_.clear();
    const TGameData* data = main_.Data();
    const int set = SelectedSet();
    if (!data || set < 0)
        return;
    const TNameTable& jobNames = main_.Names().JobNames;
    QStringList rows;
    for (int job = 1; job <= 168; ++job) {
        const std::string& name = jobNames[static_cast<size_t>(job - 1)];
        if (name.empty() || (*GetJob(data, job))[TJobRecord::SkillSet] != set)
            continue;
        rows.append(QString::fromStdString(FormatListEntry(job, name)));
        orgJobListIds_.push_back(job);
    }
    orgJobList_->SetRows(rows);
}

void TLearnPage::BtnToJobClick()
{
    const int row = orgJobList_->Row();
    if (row < 0 || static_cast<size_t>(row) >= orgJobListIds_.size())
        return;
    main_.JumpToJob(orgJobListIds_[static_cast<size_t>(row)]);
}

void TLearnPage::BtnJPClick(int slot)
{
    const int row = selLearn_[static_cast<size_t>(slot)]->Row();
    // Row 0 is the empty skill, which has no JP record on the JP page.
    if (row <= 0)
        return;
    main_.JumpToJpRow(row - 1);
}
