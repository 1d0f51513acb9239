#pragma once
// The window's side of the change journal: the 编辑 menu (撤销, 重做), 文件 →
// 修改记录… and 文件 → 导出补丁…, and what the load found in the journal
// (a change a crash left half done, a journal that cannot be used).

#include "data/Journal.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <span>

class QAction;
class QMenu;
class TMain;
class TPrompts;
class THistoryDialog;

class TEditHistory : public QObject {
    Q_OBJECT
public:
    // Adds its commands to fileMenu before `beforeInFileMenu`, and the 编辑
    // menu to the menu bar before `beforeInMenuBar`.
    TEditHistory(TMain& main, TPrompts& prompts, QMenu* fileMenu, QAction* beforeInFileMenu, QMenu* editMenu);
    ~TEditHistory() override;

    // After a file was loaded: tells the user about a journal that is not
    // used, and asks about a last change the file's bytes do not settle.
    void Opened();

    void UndoLast();
    void RedoLast();
    void UndoChange(uint64_t sequence);
    void ShowHistory();
    void RevertAll();
    void ExportPatch();

    THistoryDialog* Dialog() const;  // the open history dialog, if any

    // "#12 Jobs 5", "#13 撤销 #12（Jobs 5）": what a change did, for lists
    // and messages.
    static QString Describe(const TJournalEntry& entry, std::span<const TJournalEntry> entries);

protected:
    // The pages' edit fields keep Ctrl+Z and Ctrl+Y for their own text;
    // in this window the keys undo and redo changes of the file, as the
    // menu says.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // After an undo or redo: the pages show what the file holds now.
    void Changed(const QString& statusText);

    TMain& main_;
    TPrompts& prompts_;
    QPointer<THistoryDialog> dialog_;
    QList<QKeySequence> keys_;  // undo's and redo's
};
