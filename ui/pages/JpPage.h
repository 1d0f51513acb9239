// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The JP page: how one skill is learned, chosen in JpList.

#include "ui/Binder.h"
#include "ui/Page.h"

#include <optional>

class QCheckBox;
class QPushButton;
class TListBox;
class TSpinner;

class TJpPage : public TListPage {
    Q_OBJECT
public:
    explicit TJpPage(TPageHost& host);

    void ShowRecord() override;  // JpListClick
    TStatus WriteRecord() override;
    bool ShowsRecord() const override;
    void Select(int skillId) override;

    // Handlers of the user's actions.
    void JpListClick();
    void BtnToSkillClick();

protected:
    void Build() override;

private:
    int SelectedSkill() const;  // -1 when JpList has no row

    TListBox* jpList_ = nullptr;
    QWidget* jpPanel_ = nullptr;
    TSpinner* udJp_ = nullptr;
    TSpinner* udL2_ = nullptr;
    QCheckBox* selL2_ = nullptr;
    QPushButton* btnToSkill_ = nullptr;
    std::optional<TBinder> binder_;
};
