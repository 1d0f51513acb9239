#pragma once

#include "ui/Page.h"

class TSkillPage : public TPage {
    Q_OBJECT
public:
    explicit TSkillPage(TMain& main);

    void ShowRecord() override;
    TStatus WriteRecord() override;
    bool ShowsRecord() const override;
    void SelectRow(int row);  // a row of SkillList (quietly)
};
