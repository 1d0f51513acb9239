#include "ui/pages/JpPage.h"

#include "ui/MainFrm.h"

// Placeholder until the page is built: an empty sheet that never shows a record.
TJpPage::TJpPage(TMain& main) : TPage(main, "SheetJp") {}

void TJpPage::ShowRecord() { main_.SetActionsEnabled(false); }

TStatus TJpPage::WriteRecord() { return TStatus::Failure("this page is not built yet"); }

bool TJpPage::ShowsRecord() const { return false; }

void TJpPage::SelectRow(int row) {}
