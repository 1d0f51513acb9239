#include "ui/pages/JobPage.h"

#include "ui/MainFrm.h"

// Placeholder until the page is built: an empty sheet that never shows a record.
TJobPage::TJobPage(TMain& main) : TPage(main, "SheetJob") {}

void TJobPage::ShowRecord() { main_.SetActionsEnabled(false); }

TStatus TJobPage::WriteRecord() { return TStatus::Failure("this page is not built yet"); }

bool TJobPage::ShowsRecord() const { return false; }

void TJobPage::SelectJob(int jobId) {}
