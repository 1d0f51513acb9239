#include "ui/pages/HuntPage.h"

#include "ui/MainFrm.h"

// Placeholder until the page is built: an empty sheet that never shows a record.
THuntPage::THuntPage(TMain& main) : TPage(main, "SheetHunt") {}

void THuntPage::ShowRecord() { main_.SetActionsEnabled(false); }

TStatus THuntPage::WriteRecord() { return TStatus::Failure("this page is not built yet"); }

bool THuntPage::ShowsRecord() const { return false; }
