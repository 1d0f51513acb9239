// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: the frame around the eight pages, the open command, and
// the Write and Restore commands dispatched to the active page.

#include "data/GameData.h"
#include "document/Document.h"
#include "data/Names.h"
#include "ui/ApplyDialog.h"
#include "ui/PageHost.h"
#include "ui/WindowHost.h"

#include <QMainWindow>

#include <array>
#include <memory>

class QAction;
class QLabel;
class QPushButton;
class QTabWidget;
class TPage;
class TEditHistory;
class TTablesCommands;
class TPrompts;
class TRecentFiles;
class TListBox;
class TJobPage;
class TLearnPage;
class TJpPage;
class TSkillPage;
class TItemPage;
class TItemStPage;
class THuntPage;
class TSpecialPage;

class TMain : public QMainWindow, public TPageHost, public TWindowHost {
    Q_OBJECT
public:
    // prompts: the dialogs to use; nullptr for the real ones.
    explicit TMain(TEdition edition, TPrompts* prompts = nullptr);
    ~TMain() override;

    // What the pages use (TPageHost) and the window's features (TWindowHost).
    TGameData* Data() const override { return document_ ? &document_->Data() : nullptr; }
    TDocument* Document() const override { return document_.get(); }
    QWidget* Window() override { return this; }
    QString PageCaption(int page) const override;
    const TNameTables& Names() const override { return names_; }
    TEdition Edition() const override { return edition_; }
    const TListMaps& Maps() const override { return maps_; }
    const TRowModels& Rows() const override { return rows_; }
    void SetActionsEnabled(bool enabled) override;
    bool MayLeaveRecord() override;
    void FormEdited() override;
    void JumpTo(int page, int id) override;

    TJobPage* JobPage() const;
    TLearnPage* LearnPage() const;
    TJpPage* JpPage() const;
    TSkillPage* SkillPage() const;
    TItemPage* ItemPage() const;
    TItemStPage* ItemStPage() const;
    THuntPage* HuntPage() const;
    TSpecialPage* SpecialPage() const;
    TPage* Page(int index) const;  // built on first use, like the typed accessors above
    void BuildAllPages() const;

    QString StatusText() const;
    void SetStatusText(const QString& text) override;
    void CloseFile() override;  // nothing loaded afterwards
    // Whether the page's controls hold edits that a Write would store: what
    // its Write would write differs from the stored units.
    bool Unwritten(int page) const;
    TEditHistory* History() const { return history_; }

    // Handlers.
    void O1Click();
    void OpenFile(const QString& path);  // the open command after the dialog
    void C1Click();                      // 文件 → 关闭: asks about unwritten edits, then closes the file
    void OpenArguments(const QStringList& arguments);  // "quarnel FILE": opens FILE
    void FindInList();                                 // opens the find box over the active page's list
    // Names: F2 or a list's context menu renames the selected row; the name
    // files of the user's folder, copied in or out as a set.
    void RenameSelected();
    void ImportNames();
    void ExportNames();
    QString UserNamesFolder() const;
    TListBox* PageList(int index) const;  // nullptr for a page without a list
    void PagesChange();
    void BtnWriteClick();
    void BtnRestoreClick();
    void A1Click();
    void X1Click();
    void ShowSpecial();
    // Every built page shows its record again from the data (after a write
    // that did not come from the page).
    void ShowRecordsAgain() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildFrame();
    QSize OpeningSize() const;  // the designed client area under the menu bar
    QSize ScreenRoom() const;   // what the window may take of its screen, frame excluded
    void FitToScreen();
    void OpenAsked(const QString& path);  // OpenFile once unwritten edits were settled
    bool MayLeave(int page);
    bool WritePage(int page);  // the Write command on a page; true when it wrote
    void WriteKey();           // Ctrl+S and Alt+A: Write, or why a file open for viewing is not written
    void PageSwitched(int index);
    // Selects the first row of a page's list when nothing is selected and a
    // file is open; true when it did.
    bool SelectFirstRow(TPage& page);
    void UpdateTitle();
    QString DesignedTitle() const;
    // What the user can do about a file that did not open; empty when nothing.
    QString WhatToDo(const TStatus& status, const QString& path) const;
    void BuildRowModels();
    void LoadAndShow(const QString& path, int64_t baseOffset);
    void ReleaseData();
    void RefreshNames();
    void ReportNameProblems(const std::vector<TNameProblem>& problems, const QString& folder);
    QString NameProblemText(const TNameProblem& problem) const;
    static TNameTable TNameTables::*NameTableOf(const std::string& fileName);

    TEdition edition_;
    TNameTables names_;  // in effect: the user's files where good, else the built-in tables
    TListMaps maps_;
    TRowModels rows_;
    std::unique_ptr<TPrompts> ownPrompts_;
    TPrompts* prompts_;
    std::unique_ptr<TDocument> document_;
    QString viewingReason_;  // why the open file is for viewing only; empty when it may be written

    QTabWidget* pagesControl_ = nullptr;
    std::array<TPage*, PageCount> pages_{};
    int shownPage_ = PageJob;  // the page the user is on, until a switch away from it is let go
    QPushButton* btnWrite_ = nullptr;
    QPushButton* btnRestore_ = nullptr;
    QLabel* statusText_ = nullptr;
    TRecentFiles* recent_ = nullptr;
    TEditHistory* history_ = nullptr;
    TTablesCommands* tables_ = nullptr;
    TApplyCommands applyCommands_;
    bool screenWatched_ = false;
    // The pages shown since the file was opened; one shown the first time
    // shows its first record.
    std::array<bool, PageCount> seenSinceOpen_{};
    QList<QAction*> fileCommands_;  // enabled exactly while a file is open
};
