// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/HistoryDialog.h"

#include "data/History.h"
#include "doc/Document.h"
#include "ui/ChangeTexts.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The bytes a change changed, piece by piece: "+24: 09" is the byte 24
// bytes into the piece (the record). At most 16 bytes of a piece are shown.
QString HexOf(const TTransaction& change, bool newSide)
{
    constexpr size_t Shown = 16;
    QStringList pieces;
    for (const TJournalEntry& entry : change.Entries) {
        for (const TJournalPiece& piece : entry.Pieces) {
            size_t first = 0, last = piece.New.size();
            while (first < last && piece.Old[first] == piece.New[first])
                ++first;
            while (last > first && piece.Old[last - 1] == piece.New[last - 1])
                --last;
            if (first == last)
                continue;  // written unchanged
            const std::vector<uint8_t>& bytes = newSide ? piece.New : piece.Old;
            QString hex = QStringLiteral("+%1:").arg(first);
            for (size_t i = first; i < std::min(last, first + Shown); ++i)
                hex += QString::asprintf(" %02X", bytes[i]);
            if (last - first > Shown)
                hex += QStringLiteral(" …");
            pieces.append(hex);
        }
    }
    return pieces.join(QStringLiteral(" | "));
}

}  // namespace

THistoryDialog::THistoryDialog(QWidget* parent, std::function<const TDocument*()> document, const TNameTables& names,
                               std::function<void(uint64_t)> undoChange, std::function<void()> revertAll)
    : QDialog(parent), document_(std::move(document)), names_(names)
{
    setObjectName("HistoryDialog");
    setWindowTitle(tr("修改记录"));
    table_ = new QTableWidget(0, 5, this);
    table_->setObjectName("HistoryTable");
    table_->setHorizontalHeaderLabels({tr("时间"), tr("修改"), tr("字段"), tr("旧值"), tr("新值")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    connect(table_, &QTableWidget::itemDoubleClicked, this, [this](QTableWidgetItem* item) {
        emit OpenRecord(item->data(Qt::UserRole).toULongLong());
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
    layout->addWidget(table_);
    layout->addLayout(buttons);
    resize(680, 360);
    layout->activate();
    Fill();
}

void THistoryDialog::Fill()
{
    const TDocument* document = document_();
    static const std::vector<TTransaction> none;
    const std::vector<TTransaction>& entries = document ? document->Transactions() : none;
    table_->setRowCount(static_cast<int>(entries.size()));
    // Newest first: the change an undo takes next is at the top.
    int row = 0;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry, ++row) {
        // A record's change by field (key, old value, new value, one line a
        // field); the conversion, a switch or a revert-all by its bytes.
        QStringList keys, olds, news;
        for (const TRecordChange& record : RecordChanges(*entry))
            for (const TFieldChange& change : record.Fields) {
                keys.append(record.Table ? ColumnText(record.Table->Key, change.Field->Key)
                                         : QString::fromStdString(change.Field->Key));
                olds.append(FieldValueText(*change.Field, change.Old));
                news.append(FieldValueText(*change.Field, change.New));
            }
        const bool byField = !keys.isEmpty();
        const QString texts[] = {QDateTime::fromMSecsSinceEpoch(entry->TimeMs).toString("yyyy-MM-dd HH:mm:ss"),
                                 DescribeChange(*entry, entries, &names_), keys.join('\n'),
                                 byField ? olds.join('\n') : HexOf(*entry, false),
                                 byField ? news.join('\n') : HexOf(*entry, true)};
        for (int column = 0; column < 5; ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            item->setToolTip(texts[column]);  // the value columns may be cut short
            item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(entry->Sequence));
            table_->setItem(row, column, item);
        }
    }
    table_->resizeColumnsToContents();
    table_->resizeRowsToContents();
    // The old and the new values share what is left, side by side.
    const int left = table_->viewport()->width() - table_->columnWidth(0) - table_->columnWidth(1) - table_->columnWidth(2);
    table_->setColumnWidth(3, std::max(80, left / 2));
    undoSelected_->setEnabled(!entries.empty());
    revertAll_->setEnabled(document != nullptr);
}

uint64_t THistoryDialog::SelectedChange() const
{
    const QList<QTableWidgetItem*> selected = table_->selectedItems();
    return selected.isEmpty() ? 0 : selected.first()->data(Qt::UserRole).toULongLong();
}
