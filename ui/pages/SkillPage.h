#pragma once
// The skill page: one skill at a time, on the panel of its kind. Skills 0 to
// 367 have a full parameter record; the ids above carry one small value of a
// special kind each (item use, throw, jump, charge, arithmetic, passive).

#include "data/Schema.h"
#include "ui/Page.h"

#include <array>

class QLabel;
class TCheckList;
class TComboList;
class TListBox;
class TSpinner;

class TSkillPage : public TPage {
    Q_OBJECT
public:
    explicit TSkillPage(TMain& main);

    void ShowRecord() override;  // SkillListClick
    TStatus WriteRecord() override;
    bool ShowsRecord() const override;
    void SelectRow(int row);  // a row of SkillList (quietly)

protected:
    void Build() override;

private:
    QWidget* BuildSkillPanel();
    QWidget* BuildItemPanel();
    QWidget* BuildThrowPanel();
    QWidget* BuildJumpPanel();
    QWidget* BuildChargePanel();
    QWidget* BuildCalcPanel();
    QWidget* BuildPassivePanel();
    QWidget* NewPanel(const char* name);
    QLabel* NewCaption(const QString& text, QWidget* panel, int x, int y, int width);
    TSpinner* NewSpinner(const QString& caption, const char* name, int minimum, int maximum, QWidget* panel, int x,
                         int y, int captionWidth);

    int SelectedSkill() const;  // -1 without a selected row
    void ShowPanel(TSkillKind kind);  // TSkillKind::Count hides them all
    void ShowFullSkill(int id);
    TStatus WriteFullSkill(int id);
    TStatus WriteItemUse(int index);

    TListBox* skillList_ = nullptr;
    std::array<QWidget*, static_cast<size_t>(TSkillKind::Count)> panels_{};

    // SkillPanel
    TSpinner* udRange_ = nullptr;
    TSpinner* udArea_ = nullptr;
    TSpinner* udVert_ = nullptr;
    TSpinner* udAim_ = nullptr;
    TSpinner* udPower_ = nullptr;
    TSpinner* udSpeed_ = nullptr;
    TSpinner* udMpU_ = nullptr;
    TCheckList* selSFlag_ = nullptr;
    TComboList* selEffect_ = nullptr;
    // The panels of the special kinds
    TComboList* selItem_ = nullptr;
    TComboList* selThrow_ = nullptr;
    TSpinner* udJHorz_ = nullptr;
    TSpinner* udJVert_ = nullptr;
    TSpinner* udChSpeed_ = nullptr;
    TSpinner* udChBonus_ = nullptr;
    TCheckList* checkCalc_ = nullptr;
    TComboList* selSkillP_ = nullptr;
};
