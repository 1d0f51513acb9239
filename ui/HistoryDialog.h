// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// 修改记录: every change (transaction) of the opened file's journal, newest
// first, one row each (time, what, how many records), that opens to the
// records it changed and their fields (caption, old and new value), with
// "撤销所选" (undo the selected change while it is still in effect) and
// "全部还原" (the file as it was before the program first changed it).
//
// The dialog stays open while the user works in the window and follows the
// file that is open: it asks for the document whenever it lists, and lists
// nothing while no file is open. It reads what it shows (THistoryModel): a
// history of any length opens at once.

#include "data/Names.h"
#include "ui/HistoryModel.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QPushButton;
class QTreeView;
class TDocument;

class THistoryDialog : public QDialog {
    Q_OBJECT
public:
    // The tree's columns.
    enum TColumn {
        ColumnTime = THistoryModel::ColumnTime,
        ColumnWhat = THistoryModel::ColumnWhat,
        ColumnRecords = THistoryModel::ColumnRecords,
        ColumnOld = THistoryModel::ColumnOld,
        ColumnNew = THistoryModel::ColumnNew,
        ColumnCount = THistoryModel::ColumnCount
    };

    // document gives the open file (nullptr for none); names are the names
    // in effect and edition gives the fields' captions; undoChange and
    // revertAll do the work (and tell the user); the dialog lists the journal
    // again after each.
    THistoryDialog(QWidget* parent, std::function<const TDocument*()> document, const TNameTables& names,
                   TEdition edition, std::function<void(uint64_t)> undoChange, std::function<void()> revertAll);
    ~THistoryDialog() override;

    // Lists the journal of the file open now.
    void Fill();
    // The change of the selected row (a change, one of its records or
    // fields); 0 when no row is selected.
    uint64_t SelectedChange() const;
    QTreeView* Tree() const { return tree_; }
    THistoryModel* Model() const { return model_; }

signals:
    // A row was double-clicked: a change shows its (first) record, a record
    // or a field that record, on its page.
    void OpenRecord(uint64_t sequence);
    void OpenRecordAt(int page, int id);

private:
    std::function<const TDocument*()> document_;
    THistoryModel* model_ = nullptr;
    QTreeView* tree_ = nullptr;
    QPushButton* undoSelected_ = nullptr;
    QPushButton* revertAll_ = nullptr;
};
