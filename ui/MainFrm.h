#pragma once
// The main window: the frame around the eight pages, the open command, and
// the Write and Restore commands dispatched to the active page.

#include "data/GameData.h"
#include "data/Names.h"

#include <QMainWindow>

#include <array>
#include <memory>

class QAction;
class QLabel;
class QPushButton;
class QStringListModel;
class QTabWidget;
class TPage;
class TEditHistory;
class TPrompts;
class TRecentFiles;
class TJobPage;
class TLearnPage;
class TJpPage;
class TSkillPage;
class TItemPage;
class TItemStPage;
class THuntPage;
class TSpecialPage;

// Tab indexes of the pages.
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

class TMain : public QMainWindow {
    Q_OBJECT
public:
    // prompts: the dialogs to use; nullptr for the real ones.
    explicit TMain(TEdition edition, TPrompts* prompts = nullptr);
    ~TMain() override;

    // What the pages use.
    TGameData* Data() const { return gameData_.get(); }
    const TNameTables& Names() const { return names_; }
    const TListMaps& Maps() const { return maps_; }
    const TRowModels& Rows() const { return rows_; }
    void SetActionsEnabled(bool enabled);  // BtnWrite and BtnRestore

    // Jumps between pages: select the target row, show it, switch the page.
    void JumpToLearnSet(int setId);
    void JumpToJob(int jobId);
    void JumpToJpRow(int row);
    void JumpToSkillRow(int row);
    void JumpToItemAttr(int attrId);
    void JumpToItem(int itemId);
    // Handlers that other pages' lists are bound to.
    void ShowSelectedJob();        // the job page's list click, from OrgJobList and ItemSrcList
    void RebuildJobsUsingSet();    // the learn page's job list, after the user changed SelASkill
    void RebuildItemsWithAttr();   // the attribute page's item list, after an attribute combo changed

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
    void SetStatusText(const QString& text);
    void CloseFile();  // nothing loaded afterwards
    TEditHistory* History() const { return history_; }

    // Handlers.
    void O1Click();
    void OpenFile(const QString& path);  // the open command after the dialog
    void OpenArguments(const QStringList& arguments);  // "quarnel FILE": opens FILE
    void PagesChange();
    void BtnWriteClick();
    void BtnRestoreClick();
    void A1Click();
    void X1Click();
    void ShowSpecial();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildFrame();
    void BuildRowModels();
    void LoadAndShow(const QString& path, int64_t baseOffset);
    void ReleaseData();

    const TNameTables& names_;
    TListMaps maps_;
    TRowModels rows_;
    std::unique_ptr<TPrompts> ownPrompts_;
    TPrompts* prompts_;
    std::unique_ptr<TGameData> gameData_;


    QTabWidget* pagesControl_ = nullptr;
    std::array<TPage*, PageCount> pages_{};
    QPushButton* btnWrite_ = nullptr;
    QPushButton* btnRestore_ = nullptr;
    QLabel* statusText_ = nullptr;
    TRecentFiles* recent_ = nullptr;
    TEditHistory* history_ = nullptr;
};
