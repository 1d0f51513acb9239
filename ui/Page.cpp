// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Page.h"

#include "document/Document.h"
#include "ui/Controls.h"
#include "ui/pages/FormGeometry.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QLayout>
#include <QResizeEvent>
#include <QSignalBlocker>

TPage::TPage(TPageHost& host, const QString& sheetName) : host_(host) { setObjectName(sheetName); }

void TPage::EnsureBuilt()
{
    if (built_)
        return;
    built_ = true;
    Build();
    WatchEdits();
    FollowAccess();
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

void TPage::FollowAccess()
{
    if (built_)
        SetValuesReadOnly(this, host_.Document() && !host_.Document()->Writable());
}

void TPage::Clear()
{
    if (!built_)
        return;
    for (TListBox* list : findChildren<TListBox*>())
        list->SetRow(-1);
    for (TSpinner* spinner : findChildren<TSpinner*>())
        spinner->SetPosition(spinner->EditMinimum());
    for (TComboList* combo : findChildren<TComboList*>()) {
        combo->SetRow(-1);
        combo->setPlaceholderText(QString());
    }
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        const QSignalBlocker quiet(button);
        if (button->isCheckable())
            button->setChecked(false);
    }
    for (TCheckList* list : findChildren<TCheckList*>()) {
        const QSignalBlocker quiet(list);
        for (int row = 0; row < list->count(); ++row) {
            list->SetChecked(row, false);
            list->item(row)->setToolTip(QString());
        }
    }
    // The fields' tooltips told about the closed file.
    for (QWidget* control : findChildren<QWidget*>())
        control->setToolTip(QString());
    ShowRecord();
}

void TPage::WatchEdits()
{
    // Every user edit (the controls' own setters are quiet) and every record
    // shown after a click tells the window, which marks unwritten edits.
    const auto edited = [this] { host_.FormEdited(); };
    for (QSpinBox* box : findChildren<QSpinBox*>())
        connect(box, &QSpinBox::valueChanged, this, edited);
    for (QComboBox* box : findChildren<QComboBox*>())
        connect(box, &QComboBox::currentIndexChanged, this, edited);
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        if (button->isCheckable())
            connect(button, &QAbstractButton::toggled, this, edited);
    for (QListWidget* list : findChildren<QListWidget*>())
        connect(list, &QListWidget::itemChanged, this, edited);
    for (TListBox* list : findChildren<TListBox*>())
        connect(list, &TListBox::Clicked, this, edited);
    // The page's own list asks before it leaves the shown record.
    if (TListBox* own = List())
        own->SetLeaveGate([this] { return host_.MayLeaveRecord(); });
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
