// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's side of the change journal: the 编辑 menu (撤销, 重做), 文件 →
// 修改记录… and 文件 → 导出补丁…, and what the load found in the journal
// (a change a crash left half done, a journal that cannot be used).

#include "data/Journal.h"
#include "data/Names.h"
#include "data/Schema.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <span>

class QAction;
class QMenu;
class TWindowHost;
class TPrompts;
class THistoryDialog;

class TEditHistory : public QObject {
    Q_OBJECT
public:
    // Adds its commands to fileMenu before `beforeInFileMenu`, and the 编辑
    // menu to the menu bar before `beforeInMenuBar`.
    TEditHistory(TWindowHost& window, TPrompts& prompts, QMenu* fileMenu, QAction* beforeInFileMenu, QMenu* editMenu);
    ~TEditHistory() override;

    // After a file was loaded: tells the user about a journal that is not
    // used, and about an unfinished last change the open settled.
    void Opened();
    // The open file changed (opened, released): the history dialog lists
    // the journal of the file open now.
    void FileChanged();
    // 撤销 and 重做 are enabled exactly when there is a change for them, and
    // name it; the history and the patch need an open file.
    void UpdateCommands();
    // After any change of the open file's journal (a write, an import): the
    // commands and an open history dialog follow it.
    void JournalChanged();

    void UndoLast();
    void RedoLast();
    void UndoChange(uint64_t sequence);
    void ShowHistory();
    void RevertAll();
    void ExportPatch();

    THistoryDialog* Dialog() const;  // the open history dialog, if any

    // Shows the (first) record a change wrote on its page; false when it
    // wrote none.
    bool OpenRecordOf(const TTransaction& change);

protected:
    // Ctrl+Z and Ctrl+Y undo and redo the typing of the field that has
    // the focus while it has any; then, or anywhere else in the window,
    // changes of the file, as the menu says.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // After an undo or redo: the pages show what the file holds now.
    void Changed(const QString& statusText, const TTransaction* change);

    TWindowHost& window_;
    TPrompts& prompts_;
    QPointer<THistoryDialog> dialog_;
    QList<QKeySequence> keys_;  // undo's and redo's
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QAction* history_ = nullptr;
    QAction* patch_ = nullptr;
};
