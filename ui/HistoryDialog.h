// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// 修改记录: every change (transaction) of the opened file's journal, newest
// first, with the fields of its records, with
// "撤销所选" (undo the selected change while it is still in effect) and
// "全部还原" (the file as it was before the program first changed it).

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
    // undoChange and revertAll do the work (and tell the user); the dialog
    // lists the journal again after each.
    THistoryDialog(QWidget* parent, const TDocument& document, const TNameTables& names,
                   std::function<void(uint64_t)> undoChange, std::function<void()> revertAll);

    void Fill();
    uint64_t SelectedChange() const;  // 0 when no row is selected

signals:
    // A row was double-clicked: show the record of that change.
    void OpenRecord(uint64_t sequence);

private:
    const TDocument& document_;
    const TNameTables& names_;
    QTableWidget* table_ = nullptr;
    QPushButton* undoSelected_ = nullptr;
};
