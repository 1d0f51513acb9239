// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rows of 修改记录 over a journal of any length, newest first: the model
// knows how many changes there are and reads a change only when its row is
// shown (the last few hundred read are kept), and its records and fields
// only when its row is opened. Row 0 is the newest change.
//
// A change's row: its time, what it did, how many records; inside it one row
// per record it changed (or per run of bytes no table names), and inside a
// record one row per field with its caption, old and new value.

#include "data/Names.h"
#include "data/Schema.h"
#include "ui/ChangeTexts.h"

#include <QAbstractItemModel>
#include <QBrush>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class THistoryModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum TColumn { ColumnTime, ColumnWhat, ColumnRecords, ColumnOld, ColumnNew, ColumnCount };
    // Every row answers these (in every column): the change it belongs to,
    // and the page and id of its record (-1 for none).
    enum TRole { SequenceRole = Qt::UserRole, PageRole, IdRole };

    THistoryModel(const TNameTables& names, TEdition edition, QObject* parent = nullptr);
    ~THistoryModel() override;

    // Lists the changes 1 to `count`, each read through `lookup` when it is
    // shown; those in `undone` are marked undone (in `undoneBrush`).
    void Reset(uint64_t count, TTransactionLookup lookup, std::vector<uint64_t> undone);
    void SetHeaders(const QStringList& headers) { headers_ = headers; }
    void SetUndoneBrush(const QBrush& brush) { undoneBrush_ = brush; }
    uint64_t Count() const { return count_; }
    // The row of change `sequence` (invalid when there is none).
    QModelIndex IndexOfChange(uint64_t sequence) const;
    // Whether the records of change `sequence` have been read.
    bool RecordsRead(uint64_t sequence) const { return details_.count(sequence) != 0; }
    // The changes whose records have been read, oldest first.
    std::vector<uint64_t> ChangesWithRecordsRead() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // A row inside a change (a record, a field, a run of bytes); a change's
    // own node holds its records and no texts.
    struct TNode {
        TNode* Parent = nullptr;  // nullptr: the change's own node
        int Row = 0;              // among its parent's children
        uint64_t Sequence = 0;
        QStringList Texts;
        int Page = -1, Id = -1;
        std::vector<std::unique_ptr<TNode>> Children;
        TNode* Add(QStringList texts, int page = -1, int id = -1);
    };
    struct TSummary {
        QStringList Texts;
        bool Undone = false;
        bool HasRecords = false;
    };

    uint64_t SequenceAt(int row) const { return count_ - static_cast<uint64_t>(row); }
    const TSummary& SummaryOf(uint64_t sequence) const;
    TNode* DetailsOf(uint64_t sequence) const;
    // The node whose children are the rows inside `index`.
    TNode* Holder(const QModelIndex& index) const;

    const TNameTables& names_;
    TEdition edition_;
    QStringList headers_;
    QBrush undoneBrush_;
    uint64_t count_ = 0;
    TTransactionLookup lookup_;
    std::vector<uint64_t> undone_;  // sorted
    mutable std::unordered_map<uint64_t, TSummary> summaries_;
    mutable std::map<uint64_t, std::unique_ptr<TNode>> details_;
};
