#include "ui/Page.h"

#include <QCoreApplication>
#include <QLayout>
#include <QResizeEvent>

TPage::TPage(TMain& main, const QString& sheetName) : main_(main) { setObjectName(sheetName); }

void TPage::EnsureBuilt()
{
    if (built_)
        return;
    built_ = true;
    Build();
    // Built while already on screen: show what a page built beforehand would
    // show, that is every control not hidden on purpose.
    if (isVisible()) {
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->isWindow() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
                child->show();
    }
    // Lay the new controls out for the size the page has, now rather than at
    // the next turn of the event loop.
    if (QLayout* own = layout())
        own->activate();
    QResizeEvent resized(size(), size());
    QCoreApplication::sendEvent(this, &resized);
}

void TPage::showEvent(QShowEvent* event)
{
    EnsureBuilt();
    QWidget::showEvent(event);
}
