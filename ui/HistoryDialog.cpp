// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/HistoryDialog.h"

#include "data/Captions.h"
#include "data/History.h"
#include "data/Tables.h"
#include "document/Document.h"
#include "ui/ChangeTexts.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <utility>

namespace {

constexpr int SequenceRole = Qt::UserRole;
constexpr int PageRole = Qt::UserRole + 1;  // a record's page, -1 for none
constexpr int IdRole = Qt::UserRole + 2;

// The bytes of a piece that changed: "+24: 09" is the byte 24 bytes into
// the piece. At most 16 bytes are shown.
QString HexOf(const TJournalPiece& piece, bool newSide)
{
    constexpr size_t Shown = 16;
    size_t first = 0, last = piece.New.size();
    while (first < last && piece.Old[first] == piece.New[first])
        ++first;
    while (last > first && piece.Old[last - 1] == piece.New[last - 1])
        --last;
    if (first == last)
        return QString();
    const std::vector<uint8_t>& bytes = newSide ? piece.New : piece.Old;
    QString hex = QStringLiteral("+%1:").arg(first);
    for (size_t i = first; i < std::min(last, first + Shown); ++i)
        hex += QString::asprintf(" %02X", bytes[i]);
    if (last - first > Shown)
        hex += QStringLiteral(" …");
    return hex;
}

// A field's value as the pages and the tables show it: an id in hex with
// its name in effect, a number in decimal.
QString ValueText(const TFieldDef& field, int value, const TNameTables& names)
{
    if (field.Kind == TFieldKind::Id)
        return QString::fromStdString(IdCellText(value, IdName(field.Rows, value, names), names.Edition));
    return QString::number(value);
}

QTreeWidgetItem* AddRow(QTreeWidgetItem* parent, const QStringList& texts, uint64_t sequence, int page = -1,
                        int id = -1)
{
    auto* item = new QTreeWidgetItem(parent, texts);
    for (int column = 0; column < texts.size(); ++column)
        item->setToolTip(column, texts[column]);  // a column may be cut short
    item->setData(0, SequenceRole, QVariant::fromValue<qulonglong>(sequence));
    item->setData(0, PageRole, page);
    item->setData(0, IdRole, id);
    return item;
}

}  // namespace

THistoryDialog::THistoryDialog(QWidget* parent, std::function<const TDocument*()> document, const TNameTables& names,
                               TEdition edition, std::function<void(uint64_t)> undoChange,
                               std::function<void()> revertAll)
    : QDialog(parent), document_(std::move(document)), names_(names), edition_(edition)
{
    setObjectName("HistoryDialog");
    setWindowTitle(tr("修改记录"));
    tree_ = new QTreeWidget(this);
    tree_->setObjectName("HistoryTree");
    tree_->setColumnCount(ColumnCount);
    tree_->setHeaderLabels({tr("时间"), tr("修改"), tr("记录数"), tr("旧值"), tr("新值")});
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setExpandsOnDoubleClick(false);  // a double-click opens the record
    tree_->header()->setStretchLastSection(true);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const int page = item->data(0, PageRole).toInt();
        if (page >= 0)
            emit OpenRecordAt(page, item->data(0, IdRole).toInt());
        else
            emit OpenRecord(item->data(0, SequenceRole).toULongLong());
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

void THistoryDialog::Fill()
{
    const TDocument* document = document_();
    static const std::vector<TTransaction> none;
    const std::vector<TTransaction>& changes = document ? document->Transactions() : none;
    const TUndoModel model = document ? document->UndoState() : TUndoModel{};
    // The changes that were open stay open when the list is made again.
    std::vector<qulonglong> expanded;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i)
        if (tree_->topLevelItem(i)->isExpanded())
            expanded.push_back(tree_->topLevelItem(i)->data(0, SequenceRole).toULongLong());
    tree_->clear();
    QTreeWidgetItem* root = tree_->invisibleRootItem();
    // Newest first: the change an undo takes next is at the top.
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
        const uint64_t sequence = change->Sequence;
        const bool undone = std::find(model.Undone.begin(), model.Undone.end(), sequence) != model.Undone.end();
        QTreeWidgetItem* top =
            AddRow(root,
                   {QDateTime::fromMSecsSinceEpoch(change->TimeMs).toString("yyyy-MM-dd HH:mm:ss"),
                    DescribeChange(*change, changes, &names_) + (undone ? tr("（已撤销）") : QString()),
                    QString::number(RecordCount(*change)), QString(), QString()},
                   sequence);
        if (undone)
            for (int column = 0; column < ColumnCount; ++column)
                top->setForeground(column, palette().brush(QPalette::Disabled, QPalette::Text));
        // Its records, one row each (a record may span several units), with
        // their fields; bytes no table names by their place and bytes.
        std::map<std::pair<const TTableDef*, int>, QTreeWidgetItem*> records;
        for (const TRecordChange& record : RecordChanges(*change)) {
            if (!record.Table) {
                for (const TJournalPiece& piece : record.Unit->Pieces)
                    AddRow(top,
                           {QString(),
                            tr("可执行文件 %1（%2 字节）")
                                .arg(QString::asprintf("%06X", static_cast<unsigned>(piece.ExeOffset)))
                                .arg(piece.New.size()),
                            QString(), HexOf(piece, false), HexOf(piece, true)},
                           sequence);
                continue;
            }
            const int page = PageOfTable(*record.Table);
            QTreeWidgetItem*& item = records[{record.Table, record.Id}];
            if (!item)
                item =
                    AddRow(top, {QString(), RecordText(*record.Table, record.Id, &names_)}, sequence, page, record.Id);
            const auto caption = [&](const std::string& key) {
                return QString::fromStdString(ColumnCaption(record.Table->Key, key, edition_));
            };
            if (record.Switch)
                AddRow(item,
                       {QString(), caption(record.Switch->Key), QString(), QString::number(record.SwitchOld),
                        QString::number(record.SwitchNew)},
                       sequence, page, record.Id);
            for (const TFieldChange& field : record.Fields)
                AddRow(item,
                       {QString(), caption(field.Field->Key), QString(), ValueText(*field.Field, field.Old, names_),
                        ValueText(*field.Field, field.New, names_)},
                       sequence, page, record.Id);
            if (!record.Switch && record.Fields.empty())  // bits no field declares
                for (const TJournalPiece& piece : record.Unit->Pieces)
                    AddRow(item, {QString(), QString(), QString(), HexOf(piece, false), HexOf(piece, true)}, sequence,
                           page, record.Id);
        }
        if (std::find(expanded.begin(), expanded.end(), sequence) != expanded.end())
            top->setExpanded(true);
    }
    for (int column : {ColumnTime, ColumnRecords})
        tree_->resizeColumnToContents(column);
    tree_->setColumnWidth(ColumnWhat, std::max(tree_->columnWidth(ColumnWhat), 220));
    // Both write: a file open for viewing has neither, nor has a file
    // without changes.
    const bool writable = document && document->Writable();
    undoSelected_->setEnabled(writable && !changes.empty());
    revertAll_->setEnabled(writable && !changes.empty());
}

uint64_t THistoryDialog::SelectedChange() const
{
    const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
    return selected.isEmpty() ? 0 : selected.first()->data(0, SequenceRole).toULongLong();
}
