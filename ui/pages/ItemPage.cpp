#include "ui/pages/ItemPage.h"

#include "ui/MainFrm.h"

// Placeholder until the page is built: an empty sheet that never shows a record.
TItemPage::TItemPage(TMain& main) : TPage(main, "SheetItem") {}

void TItemPage::ShowRecord() { main_.SetActionsEnabled(false); }

TStatus TItemPage::WriteRecord() { return TStatus::Failure("this page is not built yet"); }

bool TItemPage::ShowsRecord() const { return false; }

void TItemPage::SelectItem(int itemId) {}
