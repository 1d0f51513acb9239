#pragma once
// The JP page: how one skill is learned, chosen in JpList.

#include "ui/Page.h"

class QCheckBox;
class QPushButton;
class TListBox;
class TSpinner;

class TJpPage : public TPage {
    Q_OBJECT
public:
    explicit TJpPage(TMain& main);

    void ShowRecord() override;  // JpListClick
    TStatus WriteRecord() override;
    bool ShowsRecord() const override;
    void SelectRow(int row);  // a row of JpList (quietly)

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
};
