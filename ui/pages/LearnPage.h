#pragma once

#include "ui/Page.h"

class TLearnPage : public TPage {
    Q_OBJECT
public:
    explicit TLearnPage(TMain& main);

    void ShowRecord() override;
    TStatus WriteRecord() override;
    bool ShowsRecord() const override;
    // Selects the row of a skill-set id in LearnList (quietly).
    void SelectSet(int setId);
    // Rebuilds OrgJobList: the named jobs whose action skill set is the shown set.
    void SelASkillChange();
};
