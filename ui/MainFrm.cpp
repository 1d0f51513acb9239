// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MainFrm.h"

#include "base/FileIO.h"
#include "data/Journal.h"
#include "document/OpenGameFile.h"
#include "ui/Binder.h"
#include "ui/Controls.h"
#include "ui/ApplyDialog.h"
#include "ui/EditHistory.h"
#include "ui/HelpGuide.h"
#include "ui/Page.h"
#include "ui/Paths.h"
#include "ui/Prompts.h"
#include "ui/ReasonText.h"
#include "ui/RecentFiles.h"
#include "ui/TablesCommands.h"
#include "ui/pages/HuntPage.h"
#include "ui/pages/ItemPage.h"
#include "ui/pages/ItemStPage.h"
#include "ui/pages/JobPage.h"
#include "ui/pages/JpPage.h"
#include "ui/pages/LearnPage.h"
#include "ui/pages/SkillPage.h"
#include "ui/pages/SpecialPage.h"
#include "ui/pages/FormGeometry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QSignalBlocker>
#include <QMenuBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>
#include <QStatusBar>
#include <QStringListModel>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <filesystem>

namespace {

// The window opens with a client area of 701 x 401 at (192, 114) and may grow.
constexpr int ClientWidth = 701;
constexpr int ClientHeight = 401;
constexpr int StatusBarHeight = 19;
constexpr QPoint DesignedPosition(192, 114);
// The Write and Restore buttons over the right end of the tab row, on the
// opening size. A wider window moves them with the right edge of the form
// (the list beside it grows up to twice its width), not with the window's.
constexpr QRect WriteButton(544, 0, 75, 17);
constexpr QRect RestoreButton(624, 0, 75, 17);
// Room a window manager takes around the client area (borders, title bar)
// before the window is shown and its frame is known.
constexpr QSize TypicalFrame(16, 40);

QStringList ToStringList(const std::vector<std::string>& texts, size_t skipFirst = 0)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(texts.size()));
    for (size_t i = skipFirst; i < texts.size(); ++i)
        list.append(QString::fromStdString(texts[i]));
    return list;
}

// The page table: one row per page, in tab order (TPageIndex).
struct TPageRow {
    TPage* (*Make)(TPageHost& host);
    const char* Caption;  // translated in the window's context
};

template <class TPageClass>
TPage* MakePage(TPageHost& host)
{
    return new TPageClass(host);
}

const TPageRow PageTable[PageCount] = {
    {MakePage<TJobPage>, QT_TRANSLATE_NOOP("TMain", "职业能力")},
    {MakePage<TLearnPage>, QT_TRANSLATE_NOOP("TMain", "技能习得表")},
    {MakePage<TJpPage>, QT_TRANSLATE_NOOP("TMain", "技能JP需求")},
    {MakePage<TSkillPage>, QT_TRANSLATE_NOOP("TMain", "技能数据")},
    {MakePage<TItemPage>, QT_TRANSLATE_NOOP("TMain", "物品数据")},
    {MakePage<TItemStPage>, QT_TRANSLATE_NOOP("TMain", "物品附加数据表")},
    {MakePage<THuntPage>, QT_TRANSLATE_NOOP("TMain", "密猎数据")},
    {MakePage<TSpecialPage>, QT_TRANSLATE_NOOP("TMain", "特殊修改")},
};

}  // namespace

QString PageTitle(int page)
{
    return page >= 0 && page < PageCount ? QCoreApplication::translate("TMain", PageTable[page].Caption) : QString();
}

namespace {

// Tabs with little space around their captions.
class TCompactTabStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_TabBarTabHSpace)
            return 12;
        if (metric == PM_TabBarTabVSpace)
            return 6;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// The client area: the page control fills it, and the two buttons keep to
// the right end of the form over the tab row. It never gets smaller than
// the opening size (the forms need it); a smaller window scrolls it.
class TClientArea : public QWidget {
public:
    explicit TClientArea(QWidget* parent = nullptr) : QWidget(parent)
    {
        setMinimumSize(ClientWidth, ClientHeight - StatusBarHeight);
    }
    QTabWidget* Pages = nullptr;
    QPushButton* Write = nullptr;
    QPushButton* Restore = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        Pages->setGeometry(rect());
        const int formWider = std::clamp(width() - ClientWidth, 0, FormGeometry::ListWidth);
        Write->setGeometry(WriteButton.translated(formWider, 0));
        Restore->setGeometry(RestoreButton.translated(formWider, 0));
    }
};

}  // namespace

TMain::TMain(TEdition edition, TPrompts* prompts) : edition_(edition), prompts_(prompts)
{
    if (!prompts_) {
        ownPrompts_ = std::make_unique<TDialogPrompts>();
        prompts_ = ownPrompts_.get();
    }
    std::vector<TNameProblem> nameProblems;
    names_ = LoadNameTables(edition, ToCorePath(UserNamesFolder()), &nameProblems);
    maps_ = BuildListMaps(names_, NameTables(edition));
    setObjectName("Main");
    setAcceptDrops(true);
    BuildRowModels();
    BuildFrame();
    // Alt+A is the mnemonic of both the Write button and the About menu; the
    // window takes it first (eventFilter) so that it writes, as the button
    // says. The menu stays reachable through F10 or Alt and the arrows.
    qApp->installEventFilter(this);
    ReportNameProblems(nameProblems, UserNamesFolder());
}

TMain::~TMain() { qApp->removeEventFilter(this); }

namespace {

bool IsAltA(const QEvent* event)
{
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_A && (key->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
}

}  // namespace

bool TMain::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The context menu of a page's list: rename the row under the pointer.
    if (type == QEvent::ContextMenu && pagesControl_->isEnabled()) {
        TListBox* list = PageList(pagesControl_->currentIndex());
        if (list && (watched == list->viewport() || watched == list)) {
            const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
            const QModelIndex row = list->indexAt(list->viewport()->mapFromGlobal(menuEvent->globalPos()));
            if (row.isValid() && pagesControl_->currentIndex() != PageItemSt) {
                if (list->Row() != row.row())
                    list->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
                QMenu menu;
                QAction* renameRow = menu.addAction(tr("重命名(&M)…"));
                renameRow->setObjectName("RenameRow");
                if (menu.exec(menuEvent->globalPos()) == renameRow)
                    RenameSelected();
                return true;
            }
        }
    }
    if ((type == QEvent::ShortcutOverride || type == QEvent::KeyPress) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this && IsAltA(event)) {
        // Overriding the shortcut sends the key press on to the focus
        // widget, where it arrives here again and writes.
        event->accept();
        if (type == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            WriteKey();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMain::BuildRowModels()
{
    auto model = [this](const TListRows& rows, size_t skipFirst = 0) {
        return new QStringListModel(ToStringList(rows.Texts, skipFirst), this);
    };
    rows_.Jobs = model(maps_.JobList);
    rows_.SkillSets = model(maps_.SkillSets);
    rows_.Skills = model(maps_.Skills);
    rows_.SkillsWithoutEmpty = model(maps_.Skills, 1);
    rows_.Effects = model(maps_.Effects);
    rows_.LearnSets = model(maps_.LearnList);
    rows_.Items = model(maps_.Items);
    rows_.ItemsWithoutNone = model(maps_.Items, 1);
}

void TMain::BuildFrame()
{
    setWindowTitle(DesignedTitle());

    QMenu* fileMenu = menuBar()->addMenu(tr("文件(&S)"));
    fileMenu->setObjectName("File1");
    QAction* open = fileMenu->addAction(tr("打开(&O)"));
    open->setObjectName("O1");
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(open, &QAction::triggered, this, &TMain::O1Click);
    QAction* closeFile = fileMenu->addAction(tr("关闭(&C)"));
    closeFile->setObjectName("C1");
    closeFile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(closeFile, &QAction::triggered, this, &TMain::C1Click);
    QMenu* recentMenu = fileMenu->addMenu(tr("最近打开(&R)"));
    recentMenu->setObjectName("RecentMenu");
    recent_ = new TRecentFiles(
        recentMenu, [this](const QString& path) { OpenFile(path); },
        [this](const QString& path) {
            prompts_->Warn(this, tr("文件已不存在，已从最近打开的列表中删除:\n%1").arg(QDir::toNativeSeparators(path)));
        },
        this);
    QMenu* namesMenu = fileMenu->addMenu(tr("名称表(&N)"));
    namesMenu->setObjectName("NamesMenu");
    QAction* importNames = namesMenu->addAction(tr("导入…(&I)"));
    importNames->setObjectName("ImportNames");
    connect(importNames, &QAction::triggered, this, &TMain::ImportNames);
    QAction* exportNames = namesMenu->addAction(tr("导出…(&E)"));
    exportNames->setObjectName("ExportNames");
    connect(exportNames, &QAction::triggered, this, &TMain::ExportNames);
    QAction* separator = fileMenu->addSeparator();
    separator->setObjectName("N1");
    tables_ = new TTablesCommands(this, prompts_, fileMenu, separator);
    applyCommands_ = AddApplyCommands(*this, *prompts_, fileMenu, separator);
    QAction* exit = fileMenu->addAction(tr("退出(&X)"));
    exit->setObjectName("X1");
    connect(exit, &QAction::triggered, this, &TMain::X1Click);
    QMenu* editMenu = menuBar()->addMenu(tr("编辑(&E)"));
    editMenu->setObjectName("Edit1");
    QAction* find = editMenu->addAction(tr("查找(&F)"));
    find->setObjectName("Find1");
    find->setShortcut(QKeySequence::Find);
    connect(find, &QAction::triggered, this, &TMain::FindInList);
    // The guide: how to open, write, undo, keep the journal and share a patch.
    QMenu* helpMenu = menuBar()->addMenu(tr("帮助(&H)"));
    helpMenu->setObjectName("Help1");
    QAction* guide = helpMenu->addAction(tr("使用说明(&G)"));
    guide->setObjectName("Guide1");
    guide->setShortcut(QKeySequence(Qt::Key_F1));
    connect(guide, &QAction::triggered, this, [this] { THelpGuide::ShowFor(this); });
    QAction* about = menuBar()->addAction(tr("关于本软件(&A)"));
    about->setObjectName("A1");
    connect(about, &QAction::triggered, this, &TMain::A1Click);
    menuBar()->setObjectName("MainMenu");
    history_ = new TEditHistory(*this, *prompts_, fileMenu, separator, editMenu);
    // Closing and finding need an open file.
    fileCommands_ = {closeFile, find};
    for (QAction* action : fileCommands_)
        action->setEnabled(false);

    // A screen too small for the form (a laptop at twice the scale) shows it
    // in a scroll area.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("ClientScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* client = new TClientArea;
    client->setObjectName("Client");
    scroll->setWidget(client);
    setCentralWidget(scroll);

    pagesControl_ = new QTabWidget(client);
    pagesControl_->setObjectName("Pages");
    client->Pages = pagesControl_;
    pagesControl_->setUsesScrollButtons(false);
    // Narrow tabs, as on the fixed form: the eight captions leave room for the
    // Write and Restore buttons at the right end of the tab row.
    auto* compactTabs = new TCompactTabStyle;
    compactTabs->setParent(pagesControl_);
    pagesControl_->tabBar()->setStyle(compactTabs);
    for (int i = 0; i < PageCount; ++i) {
        const TPageRow& row = PageTable[i];
        pages_[static_cast<size_t>(i)] = row.Make(*this);
        pagesControl_->addTab(pages_[static_cast<size_t>(i)], tr(row.Caption));
    }
    // What a user action on one page means to another (each page is built
    // when first needed, so the pages are taken as they are, unbuilt).
    const auto page = [this](int index) { return pages_[static_cast<size_t>(index)]; };
    connect(static_cast<TLearnPage*>(page(PageLearn)), &TLearnPage::JobListClicked, this,
            [this] { JobPage()->ShowRecord(); });
    connect(static_cast<TItemStPage*>(page(PageItemSt)), &TItemStPage::JobListClicked, this,
            [this] { JobPage()->ShowRecord(); });
    connect(static_cast<TJobPage*>(page(PageJob)), &TJobPage::SkillSetChanged, this,
            [this] { LearnPage()->SelASkillChange(); });
    connect(static_cast<TItemPage*>(page(PageItem)), &TItemPage::AttributeChanged, this,
            [this] { ItemStPage()->SelAAddChange(); });
    pagesControl_->setCurrentIndex(PageJob);
    pagesControl_->setEnabled(false);
    connect(pagesControl_, &QTabWidget::currentChanged, this, &TMain::PageSwitched);

    // The two buttons sit over the right end of the tab row.
    btnWrite_ = new QPushButton(tr("写入(&A)"), client);
    btnWrite_->setObjectName("BtnWrite");
    btnRestore_ = new QPushButton(tr("还原(&R)"), client);
    btnRestore_->setObjectName("BtnRestore");
    client->Write = btnWrite_;
    client->Restore = btnRestore_;
    for (QPushButton* button : {btnWrite_, btnRestore_}) {
        button->setEnabled(false);
        button->setFocusPolicy(Qt::TabFocus);
        button->raise();
    }
    connect(btnWrite_, &QPushButton::clicked, this, &TMain::BtnWriteClick);
    connect(btnRestore_, &QPushButton::clicked, this, &TMain::BtnRestoreClick);
    // Ctrl+S stores, as people expect of any editor.
    auto* save = new QShortcut(QKeySequence::Save, this);
    save->setObjectName("WriteShortcut");
    connect(save, &QShortcut::activated, this, &TMain::WriteKey);
    auto* rename = new QShortcut(QKeySequence(Qt::Key_F2), this);
    rename->setObjectName("RenameShortcut");
    connect(rename, &QShortcut::activated, this, &TMain::RenameSelected);
    // F10 opens the menu bar for the arrow keys, as on Windows.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setObjectName("MenuShortcut");
    connect(menuKey, &QShortcut::activated, this, [this] {
        menuBar()->setFocus(Qt::MenuBarFocusReason);
        menuBar()->setActiveAction(menuBar()->actions().value(0));
    });

    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar");
    bar->setFixedHeight(StatusBarHeight);
    statusText_ = new QLabel(bar);
    statusText_->setObjectName("StatusText");
    bar->addWidget(statusText_, 1);

    // Client area 701 x 401 under the menu bar, at the designed place. The
    // window may grow (the lists take the room) but not shrink below that
    // size, unless the screen is smaller (FitToScreen).
    resize(OpeningSize());
    move(DesignedPosition);
    FitToScreen();
}

QSize TMain::OpeningSize() const
{
    // Once laid out, with what the menu bar and the status bar really take
    // (on some systems the menu bar is taller once shown than its hint said).
    if (isVisible() && centralWidget())
        return QSize(ClientWidth, ClientHeight - StatusBarHeight) + (size() - centralWidget()->size());
    return {ClientWidth, menuBar()->sizeHint().height() + ClientHeight};
}

QSize TMain::ScreenRoom() const
{
    const QScreen* on = screen();
    if (!on)
        return OpeningSize();
    QSize frame = TypicalFrame;
    if (const QWindow* window = windowHandle(); window && window->isVisible()) {
        const QMargins margins = window->frameMargins();
        frame = frame.expandedTo(QSize(margins.left() + margins.right(), margins.top() + margins.bottom()));
    }
    return on->availableGeometry().size() - frame;
}

void TMain::FitToScreen()
{
    // The whole window, frame included, fits the screen's free area; the
    // forms scroll inside it where the opening size does not fit.
    const QSize room = ScreenRoom();
    const QSize minimum = OpeningSize().boundedTo(room);
    setMinimumSize(minimum);
    const QScreen* on = screen();
    if (isMaximized() || isFullScreen() || !on)
        return;
    const QSize fitted = size().boundedTo(room).expandedTo(minimum);
    if (fitted != size())
        resize(fitted);
    // The designed place, or as near to it as keeps the window on the screen.
    const QRect free = on->availableGeometry();
    const QSize frame = (free.size() - room).expandedTo(frameGeometry().size() - size());
    const QRect outer(frameGeometry().topLeft(), fitted + frame);
    if (free.contains(outer))
        return;
    const QPoint inside(std::clamp(outer.left(), free.left(), std::max(free.left(), free.right() + 1 - outer.width())),
                        std::clamp(outer.top(), free.top(), std::max(free.top(), free.bottom() + 1 - outer.height())));
    move(pos() + (inside - outer.topLeft()));
}

void TMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The bars as laid out now, and once more when the system has settled
    // the window's frame and fonts.
    FitToScreen();
    QTimer::singleShot(0, this, &TMain::FitToScreen);
    // Another screen (or a new resolution) may have room for more or less.
    if (QWindow* window = windowHandle(); window && !screenWatched_) {
        screenWatched_ = true;
        connect(window, &QWindow::screenChanged, this, [this](QScreen* to) {
            if (to)
                connect(to, &QScreen::availableGeometryChanged, this, &TMain::FitToScreen, Qt::UniqueConnection);
            FitToScreen();
        });
        if (QScreen* on = window->screen())
            connect(on, &QScreen::availableGeometryChanged, this, &TMain::FitToScreen, Qt::UniqueConnection);
    }
}

void TMain::SetActionsEnabled(bool enabled)
{
    // A file open for viewing only shows its records: nothing to write, and
    // no edit to throw away.
    const bool writable = enabled && document_ && document_->Writable();
    btnWrite_->setEnabled(writable);
    btnRestore_->setEnabled(writable);
}

void TMain::WriteKey()
{
    // The keys of Write say why nothing is written rather than nothing.
    if (document_ && !viewingReason_.isEmpty()) {
        SetStatusText(tr("只读，不能写入：%1").arg(viewingReason_));
        return;
    }
    btnWrite_->click();  // does nothing while Write is disabled
}

// ---- unwritten edits ----

bool TMain::Unwritten(int index) const
{
    if (!document_ || index < 0 || index >= PageCount || document_->InTransaction() || !document_->Writable())
        return false;
    TPage* page = pages_[static_cast<size_t>(index)];
    if (!page->IsBuilt() || !page->ShowsRecord())
        return false;
    // The page's Write, collected and dropped again: the file is not
    // touched, and units equal to the stored ones are not collected, so a
    // stored value shown as it is makes no difference.
    if (!document_->Begin(TChangeKind::Write))
        return false;
    // Bits every Write clears by rule are no edit of the user's.
    const TBinder::TKeepClearedBits keep;
    const TStatus status = page->WriteRecord();
    // A value the page refuses to store is the user's too.
    const bool differs = status.Refused() || (status && document_->HasStaged());
    document_->Abandon();
    return differs;
}

bool TMain::MayLeave(int index)
{
    if (!Unwritten(index))
        return true;
    switch (prompts_->AskUnwritten(this, tr("“%1”页上的修改还没有写入文件。\n是否写入？").arg(PageCaption(index)))) {
    case TUnwrittenAnswer::Write: return WritePage(index);
    case TUnwrittenAnswer::Discard:
        Page(index)->ShowRecord();
        if (index != pagesControl_->currentIndex())
            PagesChange();  // the page's show set the buttons for itself
        UpdateTitle();
        return true;
    case TUnwrittenAnswer::Cancel: break;
    }
    return false;
}

bool TMain::MayLeaveRecord() { return MayLeave(shownPage_); }

void TMain::FormEdited() { UpdateTitle(); }

QString TMain::DesignedTitle() const { return tr("Morvane (PSP) 静态修改器 v1.2"); }

void TMain::UpdateTitle()
{
    QString title = DesignedTitle();
    if (document_) {
        QString file = QFileInfo(FromCorePath(document_->FileName())).fileName();
        if (!document_->Writable())
            file += tr(" [只读]");
        title = file + " - " + title;
    }
    if (Unwritten(shownPage_))
        title.prepend('*');
    setWindowTitle(title);
}

void TMain::PageSwitched(int index)
{
    if (index != shownPage_ && !MayLeave(shownPage_)) {
        // Back to the page with the edits, as if the tab was never clicked.
        const QSignalBlocker quiet(pagesControl_);
        pagesControl_->setCurrentIndex(shownPage_);
        return;
    }
    shownPage_ = index;
    // A page seen for the first time since the open shows its first record.
    if (TPage* page = index >= 0 ? Page(index) : nullptr; page && !seenSinceOpen_[static_cast<size_t>(index)]) {
        seenSinceOpen_[static_cast<size_t>(index)] = document_ != nullptr;
        if (SelectFirstRow(*page))
            page->ShowRecord();
    }
    PagesChange();
    UpdateTitle();
}

bool TMain::SelectFirstRow(TPage& page)
{
    TListBox* list = page.List();
    if (!document_ || !list || list->Row() >= 0 || list->RowCount() == 0)
        return false;
    list->SetRow(0);
    return true;
}

QString TMain::StatusText() const { return statusText_->text(); }

QString TMain::PageCaption(int page) const { return pagesControl_->tabText(page); }

void TMain::SetStatusText(const QString& text) { statusText_->setText(text); }

TPage* TMain::Page(int index) const
{
    TPage* page = pages_[static_cast<size_t>(index)];
    page->EnsureBuilt();
    return page;
}

void TMain::BuildAllPages() const
{
    for (TPage* page : pages_)
        page->EnsureBuilt();
}

TJobPage* TMain::JobPage() const { return static_cast<TJobPage*>(Page(PageJob)); }
TLearnPage* TMain::LearnPage() const { return static_cast<TLearnPage*>(Page(PageLearn)); }
TJpPage* TMain::JpPage() const { return static_cast<TJpPage*>(Page(PageJp)); }
TSkillPage* TMain::SkillPage() const { return static_cast<TSkillPage*>(Page(PageSkill)); }
TItemPage* TMain::ItemPage() const { return static_cast<TItemPage*>(Page(PageItem)); }
TItemStPage* TMain::ItemStPage() const { return static_cast<TItemStPage*>(Page(PageItemSt)); }
THuntPage* TMain::HuntPage() const { return static_cast<THuntPage*>(Page(PageHunt)); }
TSpecialPage* TMain::SpecialPage() const { return static_cast<TSpecialPage*>(Page(PageSpecial)); }

// ---- opening a file ----

void TMain::O1Click()
{
    // Every file first: any file of the executable's size opens, whatever
    // its name (a copy of EBOOT.BIN is often renamed). Then the usual kinds.
    const QString filter = tr("所有文件 (*)") + ";;" + tr("光盘映像或可执行文件 (*.iso *.ISO EBOOT.BIN *.BIN *.bin)") +
                           ";;" + tr("光盘映像 (*.iso *.ISO)") + ";;" + tr("可执行文件 (EBOOT.BIN *.BIN *.bin)");
    const QString path = prompts_->OpenFileName(this, filter, tr("打开光盘映像或可执行文件"));
    if (path.isEmpty())
        return;
    OpenFile(path);
}

void TMain::C1Click()
{
    if (document_ && MayLeaveRecord())
        CloseFile();
}

void TMain::OpenFile(const QString& path)
{
    if (MayLeaveRecord())
        OpenAsked(path);
}

void TMain::OpenAsked(const QString& path)
{
    const TGameFileLocation where = LocateGameFile(ToCorePath(path));
    if (where.Kind == TGameFileLocation::Unreadable) {
        // The file, why, and what the user can do about it.
        QString text = tr("无法打开文件!") + "\n" + path + "\n" + ReasonText(where.Why);
        if (const QString next = WhatToDo(where.Why, path); !next.isEmpty())
            text += "\n\n" + next;
        prompts_->Warn(this, text);
        return;
    }

    ReleaseData();

    // An empty file (a copy cut short, a download not finished) is neither
    // the executable nor an image, whatever its name.
    if (where.FileSize == 0 && !where.Found()) {
        prompts_->Warn(this, tr("无法识别的文件!") + "\n" + tr("大小为 0 字节，不是游戏主程序也不是光盘映像"));
        return;
    }
    switch (where.Kind) {
    case TGameFileLocation::NotGameFile:
        // The second line says why: the size, against the executable's.
        prompts_->Warn(this, tr("无法识别的文件!") + "\n" +
                                 tr("大小为 %1 字节，不是游戏主程序（正好 %2 字节），也不是扩展名为 ISO 的光盘映像")
                                     .arg(where.FileSize)
                                     .arg(ExecutableSize));
        return;
    case TGameFileLocation::NoExecutable: {
        // The second line says why: what was looked for, or why the image
        // could not be read.
        const QString why =
            where.Why ? tr("映像中没有大小为 %1 字节、名为 EBOOT.BIN 或 BOOT.BIN 的文件。").arg(ExecutableSize)
                      : ReasonText(where.Why);
        prompts_->Warn(this, tr("无法定位ISO数据!") + "\n" + why);
        return;
    }
    case TGameFileLocation::BootBinOnly:
        if (!prompts_->AskYesNo(this,
                                tr("没有找到合适的EBOOT.BIN，但是找到合适的BOOT.BIN，是否就BOOT.BIN数据进行修改？")))
            return;
        break;
    case TGameFileLocation::Unreadable:
    case TGameFileLocation::Executable:
    case TGameFileLocation::EbootBin: break;
    }
    LoadAndShow(path, where.BaseOffset);
}

void TMain::ReleaseData()
{
    document_.reset();
    viewingReason_.clear();
    for (TPage* page : pages_)
        page->FollowAccess();
    history_->FileChanged();  // no dialog keeps the released file's journal
    tables_->FileChanged();
    applyCommands_.FileChanged(document_.get());
    for (QAction* action : fileCommands_)
        action->setEnabled(false);
    // Nothing is loaded now: no file may be named as opened.
    SetStatusText(QString());
    pagesControl_->setEnabled(false);
    // Without data nothing can be written, whatever a page showed before.
    PagesChange();
    UpdateTitle();
}

void TMain::LoadAndShow(const QString& path, int64_t baseOffset)
{
    TStatus status;
    TOpenRequest request;
    request.Path = ToCorePath(path);
    request.BaseOffset = baseOffset;
    request.ViewWhenNotWritable = true;
    document_ = TDocument::Open(request, &status);
    // A file the user may not write opens for viewing, and says why.
    viewingReason_.clear();
    if (document_)
        if (const TStatus writable = document_->Writable(); !writable)
            viewingReason_ =
                writable.Code() == TReason::PermissionDenied ? tr("没有写入该文件的权限") : ReasonText(writable);
    if (document_)
        document_->SetNames(names_);
    for (TPage* page : pages_)
        page->FollowAccess();
    ShowSpecial();
    pagesControl_->setEnabled(document_ != nullptr);
    if (document_) {
        // Every list page shows its selected record from the new file, so no
        // control keeps a value of the file that was released; a page with
        // nothing selected shows its first record rather than a grey form.
        seenSinceOpen_.fill(false);
        for (size_t i = 0; i < pages_.size(); ++i) {
            TPage* page = pages_[i];
            if (!page->IsBuilt())  // a page not built yet has nothing selected
                continue;
            SelectFirstRow(*page);
            page->ShowRecord();
            seenSinceOpen_[i] = page->isVisible();
        }
    }
    PagesChange();
    if (!document_) {
        QString text = tr("无法载入文件!\n%1\n%2").arg(path, ReasonText(status));
        if (const QString next = WhatToDo(status, path); !next.isEmpty())
            text += "\n\n" + next;
        prompts_->Warn(this, text);
        return;
    }
    SetStatusText(tr("已打开文件 ") + path +
                  (viewingReason_.isEmpty() ? QString() : tr("（只读：%1）").arg(viewingReason_)));
    tables_->FileChanged();
    applyCommands_.FileChanged(document_.get());
    for (QAction* action : fileCommands_)
        action->setEnabled(true);
    UpdateTitle();
    recent_->Add(path);
    history_->Opened();
}

QString TMain::WhatToDo(const TStatus& status, const QString& path) const
{
    switch (status.Code()) {
    case TReason::PermissionDenied: return tr("请确认您有读取该文件的权限。");
    case TReason::InUse: return tr("请关闭正在使用该文件的程序后再打开。");
    case TReason::NotFound: return tr("请确认文件仍在原处。");
    case TReason::JournalUnusable:
        return tr("请把修改记录 %1 移到别处后再打开。").arg(FromCorePath(JournalPathFor(ToCorePath(path))));
    default: return {};
    }
}

void TMain::CloseFile()
{
    ReleaseData();
    // Nothing of the closed file stays on the pages.
    for (TPage* page : pages_)
        page->Clear();
    UpdateTitle();
}

void TMain::PagesChange()
{
    const int index = pagesControl_->currentIndex();
    SetActionsEnabled(document_ && index >= 0 && Page(index)->ShowsRecord());
}

// ---- Write and Restore ----

void TMain::BtnWriteClick() { WritePage(pagesControl_->currentIndex()); }

bool TMain::WritePage(int index)
{
    TPage* page = index >= 0 ? Page(index) : nullptr;
    if (!document_ || !page || !page->ShowsRecord())
        return false;
    QElapsedTimer clock;  // monotonic
    clock.start();
    // Whatever units the page writes, they are one change: all or none.
    TStatus status = document_->Begin(TChangeKind::Write);
    if (status) {
        status = page->WriteRecord();
        if (status)
            status = document_->Commit();
        else
            document_->Abandon();
    }
    const qint64 elapsed = clock.elapsed();
    history_->JournalChanged();
    if (status.Refused()) {
        // The page would not store a value: the file was not touched.
        prompts_->Warn(this, tr("未写入!\n%1").arg(ReasonText(status)));
        return false;
    }
    if (!status) {
        const QString path = FromCorePath(document_->FileName());
        const QString text = tr("写入失败!\n文件: %1\n原因: %2").arg(path, ReasonText(status));
        // The file changed under the window: what it shows is stale, so offer
        // to load what the file holds now.
        if (status.Code() == TReason::ChangedOnDisk || status.Code() == TReason::SizeChanged) {
            if (prompts_->AskYesNo(this, text + "\n\n" + tr("是否重新打开该文件？")))
                OpenAsked(path);  // what the form held could not be written: it goes
            return false;
        }
        prompts_->Fail(this, text);
        return false;
    }
    // The form shows what the file now holds (the fields' tooltips too).
    page->ShowRecord();
    SetStatusText(tr("写入完毕! 用时 ") + QString::number(elapsed + 5) + "ms");
    UpdateTitle();
    return true;
}

void TMain::BtnRestoreClick()
{
    const int index = pagesControl_->currentIndex();
    if (index >= 0)
        Page(index)->ShowRecord();
    if (document_)
        SetStatusText(tr("已还原: 显示文件中的数据"));
    UpdateTitle();
}

void TMain::ShowSpecial() { SpecialPage()->ShowRecord(); }

// ---- jumps ----

void TMain::JumpTo(int page, int id)
{
    if (!MayLeaveRecord())
        return;
    TPage* target = Page(page);
    target->Select(id);
    target->ShowRecord();
    // The jump's record, even none: not the first row a page seen for the
    // first time would show.
    seenSinceOpen_[static_cast<size_t>(page)] = true;
    pagesControl_->setCurrentIndex(page);
    UpdateTitle();
}

void TMain::ShowRecordsAgain()
{
    history_->JournalChanged();  // a change that did not come from a page: 撤销 and the history name it
    ShowSpecial();
    for (TPage* page : pages_)
        if (page && page->IsBuilt())
            page->ShowRecord();
    UpdateTitle();
}

// ---- menu ----

void TMain::A1Click()
{
    prompts_->Inform(this, DesignedTitle() + "\r\n\r\n" + QString(17, ' ') + tr("Quarnel 开发组 编写") + "\r\n");
}

void TMain::X1Click() { close(); }

TListBox* TMain::PageList(int index) const { return index >= 0 ? Page(index)->List() : nullptr; }

void TMain::FindInList()
{
    if (!pagesControl_->isEnabled())
        return;
    if (TListBox* list = PageList(pagesControl_->currentIndex()))
        list->OpenFind();
}

void TMain::OpenArguments(const QStringList& arguments)
{
    // The program's own name comes first; a file named after it opens.
    if (arguments.size() > 1 && !arguments.at(1).isEmpty())
        OpenFile(arguments.at(1));
}

// A file dropped onto the window opens as if chosen in the open dialog.
namespace {

QString DroppedFile(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1 || !mime->urls().first().isLocalFile())
        return {};
    return mime->urls().first().toLocalFile();
}

}  // namespace

void TMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TMain::dropEvent(QDropEvent* event)
{
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    OpenFile(path);
}

void TMain::closeEvent(QCloseEvent* event)
{
    if (!MayLeaveRecord()) {
        event->ignore();
        return;
    }
    document_.reset();
    event->accept();
}
