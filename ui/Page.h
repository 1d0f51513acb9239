// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A page of the main window's page control: it knows its controls and its
// records; jumps to other pages go through its host, the window.
//
// A page builds its controls the first time it is shown or the window needs
// it (TMain's page accessors), not when the window is created: the window
// comes up with one page built instead of eight.

#include "base/Status.h"
#include "ui/PageHost.h"

#include <QWidget>

#include <vector>

class TListBox;

class TPage : public QWidget {
    Q_OBJECT
public:
    TPage(TPageHost& host, const QString& sheetName);

    // The page's list click handler: shows the selected record, or disables
    // the page's panel and the Write and Restore buttons. Restore runs it.
    virtual void ShowRecord() = 0;
    // The page's Write case: stores the controls into a changed copy of the
    // shown record and hands it to the setters. Runs only while ShowsRecord().
    virtual TStatus WriteRecord() = 0;
    // Whether the page shows a record now (decides the Write and Restore
    // buttons when the page becomes active).
    virtual bool ShowsRecord() const = 0;
    // Selects the row of a record id in the page's list (quietly); no row
    // when the id has none. Pages without a list ignore it.
    virtual void Select(int id) { (void)id; }
    // The page's record list; nullptr for a page without one.
    virtual TListBox* List() const { return nullptr; }
    // The names in effect changed (a rename, names taken in): rows the page
    // keeps of its own read them again. The shared row models are the
    // window's. Runs only on a built page.
    virtual void NamesChanged() {}

    // Empties the form when the file is closed: no row selected, every
    // value at its lowest, nothing ticked, then ShowRecord (no record).
    void Clear();

    bool IsBuilt() const { return built_; }
    void EnsureBuilt();
    // The controls take the user's changes exactly while the open file may
    // be written: for a file open for viewing they are read-only. Runs when
    // the page is built and whenever a file is opened or closed.
    void FollowAccess();

protected:
    // Creates the page's controls, once.
    virtual void Build() = 0;
    void showEvent(QShowEvent* event) override;

    TPageHost& host_;

private:
    void WatchEdits();
    bool built_ = false;
};

// A page with a record list down its left edge and a panel beside it (or
// several panels in the same place, one shown at a time).
class TListPage : public TPage {
    Q_OBJECT
public:
    using TPage::TPage;
    TListBox* List() const override { return list_; }

protected:
    // The list and the panels; call from Build.
    void SetList(TListBox* list);
    QWidget* AddPanel(const char* name);
    void resizeEvent(QResizeEvent* event) override;

private:
    TListBox* list_ = nullptr;
    std::vector<QWidget*> panels_;
};
