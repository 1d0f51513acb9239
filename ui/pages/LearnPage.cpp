#include "ui/pages/LearnPage.h"

#include "ui/MainFrm.h"

// Placeholder until the page is built: an empty sheet that never shows a record.
TLearnPage::TLearnPage(TMain& main) : TPage(main, "SheetLearn") {}

void TLearnPage::ShowRecord() { main_.SetActionsEnabled(false); }

TStatus TLearnPage::WriteRecord() { return TStatus::Failure("this page is not built yet"); }

bool TLearnPage::ShowsRecord() const { return false; }

void TLearnPage::SelectSet(int setId) {}

void TLearnPage::SelASkillChange() {}
