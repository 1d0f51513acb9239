// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The skill-learn page: the learn table of one action skill set, chosen in
// LearnList, and the named jobs that use the set.

#include "ui/Binder.h"
#include "ui/Page.h"

#include <array>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;
class TComboList;
class TListBox;

class TLearnPage : public TListPage {
    Q_OBJECT
public:
    static constexpr int SlotCombos = 22;

    explicit TLearnPage(TPageHost& host);

    void ShowRecord() override;  // LearnListClick
    TStatus WriteRecord() override;
    bool ShowsRecord() const override;
    void Select(int setId) override;
    // Rebuilds OrgJobList: the named jobs whose action skill set is the shown set.
    void SelASkillChange();
    // The job ids of OrgJobList's rows.
    const std::vector<int>& OrgJobListIds() const { return orgJobListIds_; }

    // Handlers of the user's actions.
    void LearnListClick();
    void BtnToJobClick();
    void BtnJPClick(int slot);  // BtnJP1Click .. BtnJP22Click: slot 0 .. 21

    void NamesChanged() override;  // the jobs of the set read their names again

signals:
    // A click in OrgJobList: the form binds it to the job page's list handler.
    void JobListClicked();

protected:
    void Build() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildPanel();
    int SelectedSet() const;  // -1 when LearnList has no row
    void ShowLongForm(bool on);
    // Slots whose bytes hold the poach table are read-only, and the note says why.
    void ShowPoachSlots(const TBinder& form, int setId);
    // The form of the set's learn table: long or short.
    const TBinder* FormOf(int setId) const;

    TListBox* learnList_ = nullptr;
    QWidget* learnPanel_ = nullptr;
    std::array<TComboList*, SlotCombos> selLearn_{};
    std::array<QToolButton*, SlotCombos> btnJp_{};
    QLabel* poachNote_ = nullptr;  // LearnPoachNote: why slots are read-only
    QToolButton* btnToJob_ = nullptr;
    TListBox* orgJobList_ = nullptr;
    std::vector<int> orgJobListIds_;
    std::optional<TBinder> longForm_;
    std::optional<TBinder> shortForm_;
};
