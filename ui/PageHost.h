// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a page may use of the window that holds it: the loaded data, the name
// tables and list maps, the shared list rows, the Write and Restore buttons,
// and the jumps to other pages. Pages know this interface, not the window;
// so do the window's features (history, tables, comparison), which also
// reach the open document through it.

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
    // Handlers that other pages' lists are bound to.
    virtual void ShowSelectedJob() = 0;       // the job page's list click, from OrgJobList and ItemSrcList
    virtual void RebuildJobsUsingSet() = 0;   // the learn page's job list, after the user changed SelASkill
    virtual void RebuildItemsWithAttr() = 0;  // the attribute page's item list, after an attribute combo changed

    // What the window's features use.
    virtual TDocument* Document() const = 0;  // the open file; nullptr while none is open
    virtual TEdition Edition() const = 0;
    virtual QWidget* Window() = 0;            // the parent of their dialogs and messages
    virtual QString PageCaption(int page) const = 0;
    virtual void ShowRecordsAgain() = 0;      // every built page shows its record from the data again
    virtual void SetStatusText(const QString& text) = 0;
    virtual void CloseFile() = 0;             // nothing is open afterwards

protected:
    ~TPageHost() = default;
};

// A page's caption in the edition's language, as its tab shows it (page k
// shows table k of the schema).
QString PageTitle(int page);
