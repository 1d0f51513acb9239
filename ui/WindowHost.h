// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window's features (the history, the tables commands, the
// comparison) may use of the window: the open document, its names, the
// edition, the window as the parent of their dialogs, the status bar, the
// pages' captions and jumps, and showing or closing the file. They know this
// interface, not the window.

#include "data/Names.h"

class QString;
class QWidget;
class TDocument;
struct TGameData;

class TWindowHost {
public:
    virtual TDocument* Document() const = 0;  // the open file; nullptr while none is open
    virtual TGameData* Data() const = 0;
    virtual const TNameTables& Names() const = 0;
    virtual TEdition Edition() const = 0;
    virtual QWidget* Window() = 0;  // the parent of their dialogs and messages
    virtual QString PageCaption(int page) const = 0;
    virtual void SetStatusText(const QString& text) = 0;

    // Asked before anything replaces the shown record (see TPageHost).
    virtual bool MayLeaveRecord() = 0;
    // Selects id on a page, shows it and switches to the page.
    virtual void JumpTo(int page, int id) = 0;
    virtual void ShowRecordsAgain() = 0;  // every built page shows its record from the data again
    virtual void CloseFile() = 0;         // nothing is open afterwards

protected:
    ~TWindowHost() = default;
};
