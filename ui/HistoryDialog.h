// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// 修改记录: every change (transaction) of the opened file's journal, newest
// first, with the fields of its records, with
// "撤销所选" (undo the selected change while it is still in effect) and
// "全部还原" (the file as it was before the program first changed it).
//
// The dialog stays open while the user works in the window and follows the
// file that is open: it asks for the game data whenever it lists, and lists
// nothing while no file is open.

#include "data/Names.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QPushButton;
class QTableWidget;
class TDocument;

class THistoryDialog : public QDialog {
    Q_OBJECT
public:
    // document gives the open file (nullptr for none); undoChange and
    // revertAll do the work (and tell the user); the dialog lists the journal
    // again after each.
    THistoryDialog(QWidget* parent, std::function<const TDocument*()> document, const TNameTables& names,
                   std::function<void(uint64_t)> undoChange, std::function<void()> revertAll);

    // Lists the journal of the file open now.
    void Fill();
    uint64_t SelectedChange() const;  // 0 when no row is selected

signals:
    // A row was double-clicked: show the record of that change.
    void OpenRecord(uint64_t sequence);

private:
    std::function<const TDocument*()> document_;
    const TNameTables& names_;
    QTableWidget* table_ = nullptr;
    QPushButton* undoSelected_ = nullptr;
    QPushButton* revertAll_ = nullptr;
};
