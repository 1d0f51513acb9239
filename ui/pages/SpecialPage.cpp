#include "ui/pages/SpecialPage.h"

#include "ui/MainFrm.h"

// Placeholder until the page is built: an empty sheet that never shows a record.
TSpecialPage::TSpecialPage(TMain& main) : TPage(main, "SheetSpecial") {}

void TSpecialPage::ShowRecord() { main_.SetActionsEnabled(false); }

TStatus TSpecialPage::WriteRecord() { return TStatus::Failure("this page is not built yet"); }

bool TSpecialPage::ShowsRecord() const { return false; }
