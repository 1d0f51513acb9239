#pragma once
// A page of the main window's page control: it knows its controls and its
// records; jumps to other pages go through the main window.
//
// A page builds its controls the first time it is shown or the window needs
// it (TMain's page accessors), not when the window is created: the window
// comes up with one page built instead of eight.

#include "data/Status.h"

#include <QWidget>

class TMain;

class TPage : public QWidget {
    Q_OBJECT
public:
    TPage(TMain& main, const QString& sheetName);

    // The page's list click handler: shows the selected record, or disables
    // the page's panel and the Write and Restore buttons. Restore runs it.
    virtual void ShowRecord() = 0;
    // The page's Write case: stores the controls into a changed copy of the
    // shown record and hands it to the setters. Runs only while ShowsRecord().
    virtual TStatus WriteRecord() = 0;
    // Whether the page shows a record now (decides the Write and Restore
    // buttons when the page becomes active).
    virtual bool ShowsRecord() const = 0;

    bool IsBuilt() const { return built_; }
    void EnsureBuilt();

protected:
    // Creates the page's controls, once.
    virtual void Build() = 0;
    void showEvent(QShowEvent* event) override;

    TMain& main_;

private:
    bool built_ = false;
};
