// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a page may use of the window that holds it: the loaded data and the
// document, the name tables and list maps, the shared list rows, the Write
// and Restore buttons, and the jumps to other pages. Pages know this
// interface, not the window; what one page's user action means to another
// page, the page says with a signal, which the window connects. The window's
// features use WindowHost.h.

#include "data/GameData.h"
#include "data/Names.h"

class QString;
class QStringListModel;
class QWidget;
class TDocument;

// Tab indexes of the pages, the rows of the window's page table.
enum TPageIndex : int {
    PageJob = 0,
    PageLearn = 1,
    PageJp = 2,
    PageSkill = 3,
    PageItem = 4,
    PageItemSt = 5,
    PageHunt = 6,
    PageSpecial = 7,
    PageCount = 8
};

// The rows of the filled lists. Controls that show the same rows share one
// model and keep their own selections.
struct TRowModels {
    QStringListModel* Jobs = nullptr;                // JobList
    QStringListModel* SkillSets = nullptr;           // SelASkill
    QStringListModel* Skills = nullptr;              // SelESkill1..4, SelLearn1..22
    QStringListModel* SkillsWithoutEmpty = nullptr;  // JpList, SkillList (row r = SkillMap row r + 1)
    QStringListModel* Effects = nullptr;             // SelEffect
    QStringListModel* LearnSets = nullptr;           // LearnList
    QStringListModel* Items = nullptr;               // SelItem
    QStringListModel* ItemsWithoutNone = nullptr;    // ItemList, SelHunt1, SelHunt2 (row r = ItemMap row r + 1)
};

class TPageHost {
public:
    virtual TGameData* Data() const = 0;
    virtual TDocument* Document() const = 0;  // the open file; nullptr while none is open
    virtual const TNameTables& Names() const = 0;
    virtual const TListMaps& Maps() const = 0;
    virtual const TRowModels& Rows() const = 0;
    virtual void SetActionsEnabled(bool enabled) = 0;  // BtnWrite and BtnRestore

    // Every way of leaving the shown record (another row, a jump, another
    // page, another file, undo and redo, closing) asks this first. When the
    // form holds edits a Write would store, the user writes them, drops them
    // or stays; false means stay.
    virtual bool MayLeaveRecord() = 0;
    // A control of a page changed, or a page showed a record: the window's
    // title marks unwritten edits.
    virtual void FormEdited() = 0;

    // Selects id on a page (TPage::Select), shows it and switches to the page.
    virtual void JumpTo(int page, int id) = 0;

protected:
    ~TPageHost() = default;
};

// A page's caption in the edition's language, as its tab shows it (page k
// shows table k of the schema).
QString PageTitle(int page);
