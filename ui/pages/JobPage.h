#pragma once
// The job page: one job record at a time, chosen in JobList.

#include "ui/Page.h"

#include <array>

class QCheckBox;
class QTabWidget;
class QToolButton;
class TCheckList;
class TComboList;
class TListBox;
class TSpinner;

class TJobPage : public TPage {
    Q_OBJECT
public:
    explicit TJobPage(TMain& main);

    void ShowRecord() override;  // JobListClick
    TStatus WriteRecord() override;
    bool ShowsRecord() const override;
    // Selects the row of a job id in JobList (quietly); no row when it has none.
    void SelectJob(int jobId);

    // Handlers of the user's actions.
    void JobListClick();
    void SelMResClickCheck(int row);
    void SelASkillChange();
    void BtnToLearnClick();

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
    // The growth and multiplier up-downs in record order, bytes 14 to 23:
    // HP growth, HP multiplier, MP growth, ... MA multiplier.
    std::array<TSpinner*, 10> growth_{};
    TSpinner* udMove_ = nullptr;
    TSpinner* udJump_ = nullptr;
    QCheckBox* checkRide_ = nullptr;
    QTabWidget* tabStatus_ = nullptr;
    std::array<TCheckList*, 3> selStatus_{};
    TCheckList* selMRes_ = nullptr;
};
