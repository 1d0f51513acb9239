#include "ui/pages/ItemStPage.h"

#include "ui/MainFrm.h"

// Placeholder until the page is built: an empty sheet that never shows a record.
TItemStPage::TItemStPage(TMain& main) : TPage(main, "SheetItemSt") {}

void TItemStPage::ShowRecord() { main_.SetActionsEnabled(false); }

TStatus TItemStPage::WriteRecord() { return TStatus::Failure("this page is not built yet"); }

bool TItemStPage::ShowsRecord() const { return false; }

void TItemStPage::SelectAttr(int attrId) {}

void TItemStPage::SelAAddChange() {}
