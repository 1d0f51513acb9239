// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The job page: one job record at a time, chosen in JobList.

#include "ui/Binder.h"
#include "ui/Page.h"

#include <array>
#include <optional>

class QCheckBox;
class QTabWidget;
class QToolButton;
class TCheckList;
class TComboList;
class TListBox;
class TSpinner;

class TJobPage : public TListPage {
    Q_OBJECT
public:
    explicit TJobPage(TPageHost& host);

    void ShowRecord() override;  // JobListClick
    TStatus WriteRecord() override;
    bool ShowsRecord() const override;
    void Select(int jobId) override;

    // Handlers of the user's actions.
    void JobListClick();
    void SelMResClickCheck(int row);
    void SelASkillChange();
    void BtnToLearnClick();

signals:
    // The user chose another skill set: the learn page lists again the jobs
    // that use the set it shows.
    void SkillSetChanged();

protected:
    void Build() override;

private:
    void BuildPanel();
    int SelectedJob() const;  // -1 when JobList has no row

    TListBox* jobList_ = nullptr;
    QWidget* jobPanel_ = nullptr;
    TComboList* selASkill_ = nullptr;
    QToolButton* btnToLearn_ = nullptr;
    std::array<TComboList*, 4> selESkill_{};
    TCheckList* selEquip_ = nullptr;
    // The growth and multiplier up-downs: HP growth, HP multiplier, MP
    // growth, ... MA multiplier.
    std::array<TSpinner*, 10> growth_{};
    TSpinner* udMove_ = nullptr;
    TSpinner* udJump_ = nullptr;
    QCheckBox* checkRide_ = nullptr;
    QTabWidget* tabStatus_ = nullptr;
    std::array<TCheckList*, 3> selStatus_{};
    TCheckList* selMRes_ = nullptr;
    std::optional<TBinder> binder_;
};
