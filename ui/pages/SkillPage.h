// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The skill page: one skill at a time, on the panel of its kind. Skills 0 to
// 367 have a full parameter record; the ids above carry one small value of a
// special kind each (item use, throw, jump, charge, arithmetic, passive).

#include "data/Schema.h"
#include "ui/Binder.h"
#include "ui/Page.h"

#include <array>
#include <optional>

class QLabel;
class TCheckList;
class TComboList;
class TListBox;
class TSpinner;

class TSkillPage : public TListPage {
    Q_OBJECT
public:
    explicit TSkillPage(TPageHost& host);

    void ShowRecord() override;  // SkillListClick
    TStatus WriteRecord() override;
    bool ShowsRecord() const override;
    void Select(int skillId) override;

    void NamesChanged() override;  // the passive abilities (the passive skills' names)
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
    // A kind's panel and the binder of its part.
    QWidget* NewPanel(TSkillKind kind, const char* name, const char* part);
    QLabel* NewCaption(const QString& text, QWidget* panel, int x, int y, int width);
    // A spinner over the field `key` of the kind's part, with the field's
    // range, captioned by the field.
    TSpinner* NewSpinner(TSkillKind kind, const char* name, const char* key, QWidget* panel, int x, int y,
                         int captionWidth);
    TBinder& BinderOf(TSkillKind kind) { return *binders_[static_cast<size_t>(kind)]; }

    int SelectedSkill() const;        // -1 without a selected row
    void ShowPanel(TSkillKind kind);  // TSkillKind::Count hides them all
    TStatus WriteItemUse(int id);

    TListBox* skillList_ = nullptr;
    std::array<QWidget*, static_cast<size_t>(TSkillKind::Count)> panels_{};
    std::array<std::optional<TBinder>, static_cast<size_t>(TSkillKind::Count)> binders_;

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
