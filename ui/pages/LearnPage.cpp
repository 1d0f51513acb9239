// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/LearnPage.h"

#include "ui/Controls.h"

#include <QLabel>
#include <QResizeEvent>
#include <QToolButton>

namespace {

// Geometry: three columns of slots (8, 8, 6) in the 494-pixel panel.
constexpr int SlotsPerColumn = 8;
// A combo, a one-pixel gap and a button take 136 + 1 + 24 = 161 pixels, which leaves 2 between
// columns. The third column ends at 4 + 2 * 163 + 161 = 491, inside the panel.
constexpr int ColumnPitch = 163;
constexpr int ComboWidth = 136;
constexpr int ButtonWidth = 24;
constexpr int RowHeight = 20;
constexpr int RowPitch = 22;
constexpr int BottomMargin = 2;

}  // namespace

TLearnPage::TLearnPage(TPageHost& host) : TListPage(host, "SheetLearn") {}

// BuildPanel has to come before the bindings and connections, which use the combos and buttons it
// stores in selLearn_ and btnJp_.
void TLearnPage::Build()
{
    learnList_ = new TListBox("LearnList", host_.Rows().LearnSets, this);
    SetList(learnList_);
    learnPanel_ = AddPanel("LearnPanel");
    BuildPanel();
    learnPanel_->setEnabled(false);

    // Slot n of either form is combo n; a combo without a row keeps its
    // slot's stored skill.
    longForm_.emplace(SchemaPart("learn_sets", "long"));
    shortForm_.emplace(SchemaPart("learn_sets", "short"));
    // Both binders share the same combos, so a set must be shown and written through the one that
    // FormOf returns for it. Neither form may have more fields than there are combos, because n
    // indexes selLearn_ directly.
    for (TBinder* form : {&*longForm_, &*shortForm_})
        for (size_t n = 0; n < form->Part().Fields.size(); ++n)
            form->BindId(selLearn_[n], form->Part().Fields[n].Key, host_.Maps().Skills.Map, TMapRows::All);

    connect(learnList_, &TListBox::Clicked, this, &TLearnPage::LearnListClick);
    connect(btnToJob_, &QToolButton::clicked, this, &TLearnPage::BtnToJobClick);
    // A click in OrgJobList re-shows the job page's own selection.
    connect(orgJobList_, &TListBox::Clicked, this, &TLearnPage::JobListClicked);
    // The slot is captured by value, so each button keeps its own number after the loop has moved
    // on.
    for (int slot = 0; slot < SlotCombos; ++slot)
        connect(btnJp_[static_cast<size_t>(slot)], &QToolButton::clicked, this, [this, slot] { BtnJPClick(slot); });
}

void TLearnPage::BuildPanel()
{
    QWidget* panel = learnPanel_;
    auto* caption = new QLabel(tr("习得表"), panel);
    caption->setGeometry(4, 2, 120, 14);
    poachNote_ = new QLabel(panel);
    poachNote_->setObjectName("LearnPoachNote");
    poachNote_->setGeometry(4 + ColumnPitch, 2, 2 * ColumnPitch - 8, 14);
    poachNote_->hide();

    const int slotsTop = 18;
    QWidget* previous = nullptr;
    for (int n = 0; n < SlotCombos; ++n) {
        // Slots run down a column before going on to the next. For n = 17, the control SelLearn18,
        // the column is 2 and the row 1, so x = 4 + 326 = 330 and y = 18 + 22 = 40.
        const int x = 4 + (n / SlotsPerColumn) * ColumnPitch;
        const int y = slotsTop + (n % SlotsPerColumn) * RowPitch;
        auto* combo = new TComboList(QString("SelLearn%1").arg(n + 1), host_.Rows().Skills, panel);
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
    // With jobsTop at 18 + 8 * 22 + 6 = 200 this is 222, so the list starts out 131 pixels high
    // and ends at 353. Its width of 324 covers the first two columns.
    const int listTop = jobsTop + RowHeight + 2;
    // Its height follows the page's (resizeEvent).
    orgJobList_->setGeometry(4, listTop, ColumnPitch + ComboWidth + ButtonWidth + 1, 353 - listTop);
}

// A resize can arrive before Build, while the panel and the list are still null, hence the IsBuilt
// test. The base class handles the event first, so the panel height is read after its work.
void TLearnPage::resizeEvent(QResizeEvent* event)
{
    TListPage::resizeEvent(event);
    if (!IsBuilt())
        return;
    // Down to the panel's bottom edge, less a small margin.
    QRect list = orgJobList_->geometry();
    // setBottom moves the lower edge and keeps the top. QRect's bottom is the last row inside,
    // hence the extra 1: a panel 355 high gives 352 and leaves rows 353 and 354 free.
    list.setBottom(learnPanel_->height() - 1 - BottomMargin);
    orgJobList_->setGeometry(list);
}

// Without a selected row the id is negative, and callers test for set < 0 or set >= 0. Set 0
// counts as a real set here.
int TLearnPage::SelectedSet() const { return host_.Maps().LearnList.Map.IdOf(learnList_->Row()); }

void TLearnPage::Select(int setId) { learnList_->SetRow(host_.Maps().LearnList.Map.RowOf(setId)); }

bool TLearnPage::ShowsRecord() const { return learnPanel_->isEnabledTo(this); }

void TLearnPage::LearnListClick() { ShowRecord(); }

// Picks the form by set id alone, so ShowRecord and WriteRecord agree for the same selection. The
// pointer refers to a binder owned by the page, and null means that neither form serves the id.
const TBinder* TLearnPage::FormOf(int setId) const
{
    for (const TBinder* form : {&*longForm_, &*shortForm_})
        if (form->Part().Serves(setId))
            return form;
    return nullptr;
}

void TLearnPage::ShowLongForm(bool on)
{
    // Combos below the short form's field count belong to both forms and are left alone. Those
    // from there on are bound only in the long form, so what they hold while hidden takes no part
    // in writing a short set.
    for (size_t n = shortForm_->Part().Fields.size(); n < SlotCombos; ++n) {
        selLearn_[n]->setVisible(on);
        btnJp_[n]->setVisible(on);
    }
}

// Fills the slots first, then fits their visibility and enabled state to the set, and last lists
// its jobs. When there is nothing to show, the old contents stay in the disabled panel.
void TLearnPage::ShowRecord()
{
    const int set = SelectedSet();
    const TBinder* form = host_.Data() && set >= 0 ? FormOf(set) : nullptr;
    if (!form) {
        learnPanel_->setEnabled(false);
        host_.SetActionsEnabled(false);
        return;
    }
    learnPanel_->setEnabled(true);
    host_.SetActionsEnabled(true);
    // Comparing addresses below is enough to tell the forms apart, since FormOf returns one of the
    // page's two binders.
    form->Show(host_.Data(), set);
    ShowLongForm(form == &*longForm_);
    ShowPoachSlots(*form, set);
    SelASkillChange();
}

// Needs a loaded file, because Data() is dereferenced; ShowRecord has checked it. Each slot of the
// form is set either way, so a slot locked for an earlier set opens again when this one may edit
// it.
void TLearnPage::ShowPoachSlots(const TBinder& form, int setId)
{
    const std::vector<uint8_t> poach = PoachBits(*host_.Data(), form.Part(), setId);
    // These become the lowest and highest locked slot. If indexes 5, 6 and 7 are locked, first
    // stays at 6 while last goes from 6 to 8, and the note names slots 6 to 8.
    int first = 0, last = 0;  // 1-based slot numbers; 0 when none
    for (size_t n = 0; n < form.Part().Fields.size(); ++n) {
        const bool theirs = FieldInPoachBytes(poach, form.Part().Fields[n]);
        selLearn_[n]->setEnabled(!theirs);
        btnJp_[n]->setEnabled(!theirs);
        if (theirs) {
            first = first ? first : static_cast<int>(n) + 1;
            last = static_cast<int>(n) + 1;
        }
    }
    poachNote_->setText(first == 0 ? QString()
                                   : tr("第 %1–%2 格的字节存放密猎表（密猎2），在此只读").arg(first).arg(last));
    poachNote_->setVisible(first != 0);
}

TStatus TLearnPage::WriteRecord()
{
    TGameData* data = host_.Data();
    const int set = SelectedSet();
    const TBinder* form = data && set >= 0 ? FormOf(set) : nullptr;
    if (!form)
        return TStatus::Failure("no skill set is shown");
    // The write rebuilds the whole high-bit field (the part's cleared bits),
    // then every slot; bytes of the poach table stay as stored.
    const auto stored = PartUnit(data, form->Part(), set);
    // Changed works on a copy of the stored bytes. KeepPoachBits must come after it, as it needs
    // the rebuilt unit to put the stored poach bits back into, and before WritePart.
    std::vector<uint8_t> unit = form->Changed(stored);
    KeepPoachBits(PoachBits(*data, form->Part(), set), stored, unit);
    return WritePart(data, form->Part(), set, unit);
}

// Rebuilds the list of jobs from the loaded data and the name table. Rows and ids are cleared
// first, so that both are empty when no file or set is there.
void TLearnPage::SelASkillChange()
{
    orgJobList_->SetRows({});
    orgJobListIds_.clear();
    const TGameData* data = host_.Data();
    const int set = SelectedSet();
    if (!data || set < 0)
        return;
    const TNameTable& jobNames = host_.Names().JobNames;
    QStringList rows;
    for (int job : JobsUsingSkillSet(*data, set)) {
        // Job ids count from 1 and the names from 0, so job 1 reads entry 0. The ids have to lie
        // between 1 and the size of the table.
        const std::string& name = jobNames[static_cast<size_t>(job - 1)];
        // A job without a name is left out of both lists, which keeps row r matched with
        // orgJobListIds_[r]. If jobs 3, 5 and 9 use the set and 5 has no name, row 1 is job 9.
        if (name.empty())
            continue;
        rows.append(QString::fromStdString(FormatListEntry(job, name)));
        orgJobListIds_.push_back(job);
    }
    orgJobList_->SetRows(rows);
}

void TLearnPage::BtnToJobClick()
{
    const int row = orgJobList_->Row();
    // The row is negative when no job is selected, and the second test keeps the index within the
    // id list.
    if (row < 0 || static_cast<size_t>(row) >= orgJobListIds_.size())
        return;
    host_.JumpTo(PageJob, orgJobListIds_[static_cast<size_t>(row)]);
}

void TLearnPage::BtnJPClick(int slot)
{
    const int row = selLearn_[static_cast<size_t>(slot)]->Row();
    // Row 0 is the empty skill, which has no JP record on the JP page.
    if (row <= 0)
        return;
    // JumpTo takes an id, so the combo's row goes through the skill map first. The row is the one
    // now chosen, written or not.
    host_.JumpTo(PageJp, host_.Maps().Skills.Map.IdOf(row));
}

// The rows hold finished text with the names in it, and a job that gains or loses its name enters
// or leaves the list, so the whole list is built again.
void TLearnPage::NamesChanged() { SelASkillChange(); }
