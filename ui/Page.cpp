#include "ui/Page.h"

TPage::TPage(TMain& main, const QString& sheetName) : main_(main) { setObjectName(sheetName); }
