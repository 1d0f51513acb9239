// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/HistoryDialog.h"

#include "document/Document.h"
#include "ui/ChangeTexts.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

THistoryDialog::THistoryDialog(QWidget* parent, std::function<const TDocument*()> document, const TNameTables& names,
                               TEdition edition, std::function<void(uint64_t)> undoChange,
                               std::function<void()> revertAll)
    : QDialog(parent), document_(std::move(document))
{
    setObjectName("HistoryDialog");
    setWindowTitle(tr("修改记录"));
    model_ = new THistoryModel(names, edition, this);
    model_->SetHeaders({tr("时间"), tr("修改"), tr("记录数"), tr("旧值"), tr("新值")});
    model_->SetUndoneBrush(palette().brush(QPalette::Disabled, QPalette::Text));
    tree_ = new QTreeView(this);
    tree_->setObjectName("HistoryTree");
    tree_->setModel(model_);
    // Every row is one line: the view then lays out a history of any
    // length without asking for its rows.
    tree_->setUniformRowHeights(true);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setExpandsOnDoubleClick(false);  // a double-click opens the record
    tree_->header()->setStretchLastSection(true);
    connect(tree_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        const int page = index.data(THistoryModel::PageRole).toInt();
        if (page >= 0)
            emit OpenRecordAt(page, index.data(THistoryModel::IdRole).toInt());
        else
            emit OpenRecord(index.data(THistoryModel::SequenceRole).toULongLong());
    });

    undoSelected_ = new QPushButton(tr("撤销所选"), this);
    undoSelected_->setObjectName("BtnUndoSelected");
    revertAll_ = new QPushButton(tr("全部还原"), this);
    revertAll_->setObjectName("BtnRevertAll");
    auto* close = new QPushButton(tr("关闭"), this);
    close->setObjectName("BtnClose");
    connect(undoSelected_, &QPushButton::clicked, this, [this, undoChange] {
        if (const uint64_t change = SelectedChange())
            undoChange(change);
        Fill();
    });
    connect(revertAll_, &QPushButton::clicked, this, [revertAll] { revertAll(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(undoSelected_);
    buttons->addWidget(revertAll_);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tree_);
    layout->addLayout(buttons);
    resize(680, 360);
    layout->activate();
    Fill();
}

// The window that owns the dialog may be gone with its document: the dialog
// hides on the way out and reads nothing more.
THistoryDialog::~THistoryDialog() { model_->Reset(0, {}, {}); }

void THistoryDialog::Fill()
{
    const TDocument* document = document_();
    // The changes that were open stay open when the list is made again.
    std::vector<uint64_t> expanded;
    for (uint64_t sequence : model_->ChangesWithRecordsRead())
        if (tree_->isExpanded(model_->IndexOfChange(sequence)))
            expanded.push_back(sequence);
    // The rows read the document they were listed from, and nothing once
    // another file is open (until the list is made again for it).
    TTransactionLookup lookup;
    if (document)
        lookup = [this, document](uint64_t sequence) {
            const TDocument* now = document_();
            return now == document ? now->Transaction(sequence) : std::nullopt;
        };
    const uint64_t count = document ? document->TransactionCount() : 0;
    model_->Reset(count, std::move(lookup), document ? document->UndoState().Undone : std::vector<uint64_t>{});
    for (uint64_t sequence : expanded)
        if (sequence <= count)
            tree_->expand(model_->IndexOfChange(sequence));
    // The columns fit their texts without reading every row: a time, a
    // count of records.
    const int padding = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree_) + 8;
    const QFontMetrics metrics(tree_->font());
    const QString time = QDateTime(QDate(2000, 12, 28), QTime(20, 58, 58)).toString("yyyy-MM-dd HH:mm:ss");
    tree_->setColumnWidth(ColumnTime, std::max(tree_->header()->sectionSizeHint(ColumnTime),
                                               tree_->indentation() + metrics.horizontalAdvance(time) + padding));
    tree_->setColumnWidth(ColumnRecords, std::max(tree_->header()->sectionSizeHint(ColumnRecords),
                                                  metrics.horizontalAdvance(QStringLiteral("00000")) + padding));
    tree_->setColumnWidth(ColumnWhat, std::max(tree_->columnWidth(ColumnWhat), 220));
    // Both write: a file open for viewing has neither, nor has a file
    // without changes.
    const bool writable = document && document->Writable();
    undoSelected_->setEnabled(writable && count != 0);
    revertAll_->setEnabled(writable && count != 0);
}

uint64_t THistoryDialog::SelectedChange() const
{
    const QModelIndexList selected = tree_->selectionModel()->selectedRows();
    return selected.isEmpty() ? 0 : selected.first().data(THistoryModel::SequenceRole).toULongLong();
}
