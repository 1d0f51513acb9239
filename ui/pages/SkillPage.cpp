#include "ui/pages/SkillPage.h"

#include "ui/MainFrm.h"

// Placeholder until the page is built: an empty sheet that never shows a record.
TSkillPage::TSkillPage(TMain& main) : TPage(main, "SheetSkill") {}

void TSkillPage::ShowRecord() { main_.SetActionsEnabled(false); }

TStatus TSkillPage::WriteRecord() { return TStatus::Failure("this page is not built yet"); }

bool TSkillPage::ShowsRecord() const { return false; }

void TSkillPage::SelectRow(int row) {}
