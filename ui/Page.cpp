// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Page.h"

#include "ui/Controls.h"
#include "ui/pages/FormGeometry.h"

#include <QCoreApplication>
#include <QLayout>
#include <QResizeEvent>

TPage::TPage(TPageHost& host, const QString& sheetName) : host_(host) { setObjectName(sheetName); }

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

void TListPage::SetList(TListBox* list) { list_ = list; }

QWidget* TListPage::AddPanel(const char* name)
{
    auto* panel = new QWidget(this);
    panel->setObjectName(name);
    panels_.push_back(panel);
    return panel;
}

void TListPage::resizeEvent(QResizeEvent* event)
{
    TPage::resizeEvent(event);
    if (!IsBuilt() || !list_)
        return;
    // The list runs down the left edge; the panels fill the rest.
    const int listWidth = FormGeometry::ListWidthOnPage(width());
    list_->setGeometry(0, 0, listWidth, height());
    for (QWidget* panel : panels_)
        panel->setGeometry(listWidth, 0, width() - listWidth, height());
}
