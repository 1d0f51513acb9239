// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/HistoryModel.h"

#include "data/Captions.h"
#include "data/History.h"
#include "data/Tables.h"
#include "ui/PageHost.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// The dialog's texts, translated in its context.
constexpr const char* UndoneText = QT_TRANSLATE_NOOP("THistoryDialog", "（已撤销）");
// Here and below, %1 is the place in hex and %2 the number of bytes. The macro only marks the text
// for translation; Text looks it up when a row is made, in the language then in effect.
constexpr const char* BytesText = QT_TRANSLATE_NOOP("THistoryDialog", "可执行文件 %1（%2 字节）");
constexpr const char* ImageBytesText = QT_TRANSLATE_NOOP("THistoryDialog", "光盘映像 %1（%2 字节）");

QString Text(const char* source) { return QCoreApplication::translate("THistoryDialog", source); }

// So many rows of changes are kept read; scrolling further reads again.
constexpr size_t SummariesKept = 512;

// The bytes of a piece that changed: "+24: 09" is the byte 24 bytes into
// the piece. At most 16 bytes are shown.
QString HexOf(const TJournalPiece& piece, bool newSide)
{
    constexpr size_t Shown = 16;
    // Narrows the piece to the span from the first to the last differing byte. Old must be at
    // least as long as New, whose length bounds both loops. Old 01 02 03 and New 01 09 03 give
    // first 1 and last 2: "+1: 02" for the old side, "+1: 09" for the new.
    size_t first = 0, last = piece.New.size();
    while (first < last && piece.Old[first] == piece.New[first])
        ++first;
    while (last > first && piece.Old[last - 1] == piece.New[last - 1])
        --last;
    if (first == last)
        return QString();
    // Both sides use the same span, so the old and new cells line up byte for byte.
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

// Whether a change has a row inside it: a record, or a run of bytes.
bool HasRows(const std::vector<TRecordChange>& records)
{
    // Unit is followed only for a record without a table, which counts only if it has pieces to
    // list.
    return std::any_of(records.begin(), records.end(),
                       [](const TRecordChange& record) { return record.Table || !record.Unit->Pieces.empty(); });
}

}  // namespace

// Row is taken before the node is appended, so it equals the node's place in Children, which
// Holder and parent rely on. Nodes are held by pointer, so their addresses, which model indexes
// carry, survive the growth of the list.
THistoryModel::TNode* THistoryModel::TNode::Add(QStringList texts, int page, int id)
{
    auto node = std::make_unique<TNode>();
    node->Parent = this;
    node->Row = static_cast<int>(Children.size());
    node->Sequence = Sequence;
    node->Texts = std::move(texts);
    node->Page = page;
    node->Id = id;
    Children.push_back(std::move(node));
    return Children.back().get();
}

THistoryModel::THistoryModel(const TNameTables& names, TEdition edition, QObject* parent)
    : QAbstractItemModel(parent), names_(names), edition_(edition)
{
}

THistoryModel::~THistoryModel() = default;

void THistoryModel::Reset(uint64_t count, TTransactionLookup lookup, std::vector<uint64_t> undone)
{
    // Indexes carry raw pointers to the nodes freed below, so views must be told to drop theirs
    // before and after the change.
    beginResetModel();
    // A view shows at most int rows; the oldest beyond them are not listed.
    count_ = std::min<uint64_t>(count, static_cast<uint64_t>(std::numeric_limits<int>::max()));
    lookup_ = std::move(lookup);
    undone_ = std::move(undone);
    // SummaryOf finds undone changes by binary search, which needs them sorted.
    std::sort(undone_.begin(), undone_.end());
    summaries_.clear();
    details_.clear();
    endResetModel();
}

QModelIndex THistoryModel::IndexOfChange(uint64_t sequence) const
{
    if (sequence == 0 || sequence > count_)
        return {};
    // The inverse of SequenceAt: with 10 changes, change 10 is row 0 and change 1 is row 9.
    return index(static_cast<int>(count_ - sequence), 0);
}

std::vector<uint64_t> THistoryModel::ChangesWithRecordsRead() const
{
    std::vector<uint64_t> read;
    for (const auto& [sequence, node] : details_)
        read.push_back(sequence);
    return read;
}

// Reads a change's own row once and keeps it. The reference lasts only until the cache is cleared,
// which a later call or Reset may do, so use it at once.
const THistoryModel::TSummary& THistoryModel::SummaryOf(uint64_t sequence) const
{
    if (const auto found = summaries_.find(sequence); found != summaries_.end())
        return found->second;
    // The whole cache goes when it is full: reading a 513th change empties it and starts again. No
    // index points into it, so this is harmless to the views.
    if (summaries_.size() >= SummariesKept)
        summaries_.clear();
    TSummary summary;
    summary.Undone = std::binary_search(undone_.begin(), undone_.end(), sequence);
    // The lookup is empty before the first Reset and after one that passes none.
    const std::optional<TTransaction> change = lookup_ ? lookup_(sequence) : std::nullopt;
    if (!change) {
        // Not readable now: its number alone, nothing inside.
        summary.Texts = QStringList{QString(), QStringLiteral("#%1").arg(sequence), QString(), QString(), QString()};
        return summaries_.emplace(sequence, std::move(summary)).first->second;
    }
    summary.Texts =
        QStringList{QDateTime::fromMSecsSinceEpoch(change->TimeMs).toString("yyyy-MM-dd HH:mm:ss"),
                    DescribeChange(*change, lookup_, &names_) + (summary.Undone ? Text(UndoneText) : QString()),
                    QString::number(RecordCount(*change)), QString(), QString()};
    // Lets hasChildren correct its first assumption once the row has been read.
    summary.HasRecords = HasRows(RecordChanges(*change));
    return summaries_.emplace(sequence, std::move(summary)).first->second;
}

// Builds the tree inside a change on first need. Unlike the summaries it is kept until Reset,
// because indexes point to its nodes.
THistoryModel::TNode* THistoryModel::DetailsOf(uint64_t sequence) const
{
    std::unique_ptr<TNode>& details = details_[sequence];
    if (details)
        return details.get();
    // Stored before the lookup, so a change that cannot be read keeps an empty node and is not
    // tried again until Reset.
    details = std::make_unique<TNode>();
    details->Sequence = sequence;
    const std::optional<TTransaction> change = lookup_ ? lookup_(sequence) : std::nullopt;
    if (!change)
        return details.get();
    // Its records, one row each (a record may span several units), with
    // their fields; bytes no table names by their place and bytes.
    std::map<std::pair<const TTableDef*, int>, TNode*> records;
    for (const TRecordChange& record : RecordChanges(*change)) {
        if (!record.Table) {
            // A piece inside the executable is named by its offset there, in six digits: 0x1A2B
            // shows as 001A2B. Any other is named by its place in the image: base 0x8000 with
            // offset -0x100 shows as 7F00.
            for (const TJournalPiece& piece : record.Unit->Pieces)
                details->Add({QString(),
                              piece.ExeOffset >= 0 && piece.ExeOffset < ExecutableSize
                                  ? Text(BytesText)
                                        .arg(QString::asprintf("%06X", static_cast<unsigned>(piece.ExeOffset)))
                                        .arg(piece.New.size())
                                  : Text(ImageBytesText)
                                        .arg(QString::number(change->BaseOffset + piece.ExeOffset, 16).toUpper())
                                        .arg(piece.New.size()),
                              QString(), HexOf(piece, false), HexOf(piece, true)});
            continue;
        }
        const int page = PageOfTable(*record.Table);
        // A new key starts as a null pointer. When a later unit has the same table and id, the row
        // made earlier is found and its fields are added there.
        TNode*& item = records[{record.Table, record.Id}];
        if (!item)
            item = details->Add({QString(), RecordText(*record.Table, record.Id, &names_)}, page, record.Id);
        const auto caption = [&](const std::string& key) {
            return QString::fromStdString(ColumnCaption(record.Table->Key, key, edition_));
        };
        // The switch is listed before the fields, as a plain number.
        if (record.Switch)
            item->Add({QString(), caption(record.Switch->Key), QString(), QString::number(record.SwitchOld),
                       QString::number(record.SwitchNew)},
                      page, record.Id);
        for (const TFieldChange& field : record.Fields)
            item->Add({QString(), caption(field.Field->Key), QString(), ValueText(*field.Field, field.Old, names_),
                       ValueText(*field.Field, field.New, names_)},
                      page, record.Id);
        if (!record.Switch && record.Fields.empty())  // bits no field declares
            for (const TJournalPiece& piece : record.Unit->Pieces)
                item->Add({QString(), QString(), QString(), HexOf(piece, false), HexOf(piece, true)}, page, record.Id);
    }
    return details.get();
}

// Takes a valid index. A null pointer marks a change's row, whose details are read here if need
// be; otherwise the pointer is the containing node and the row picks its child.
THistoryModel::TNode* THistoryModel::Holder(const QModelIndex& index) const
{
    if (!index.internalPointer())
        return DetailsOf(SequenceAt(index.row()));
    return static_cast<TNode*>(index.internalPointer())->Children[static_cast<size_t>(index.row())].get();
}

// An index stores the node that contains its row, not the row's own node, and null for a change.
// Making indexes for changes therefore reads nothing, while asking for a row inside a change reads
// that change.
QModelIndex THistoryModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount)
        return {};
    if (!parent.isValid())
        return static_cast<uint64_t>(row) < count_ ? createIndex(row, column, nullptr) : QModelIndex();
    // Only column 0 has rows inside it, as Qt's tree views expect; rowCount and hasChildren keep
    // the same rule.
    if (parent.column() != 0)
        return {};
    TNode* holder = Holder(parent);
    return static_cast<size_t>(row) < holder->Children.size() ? createIndex(row, column, holder) : QModelIndex();
}

// A change has no parent. A row held by a change's own node belongs to that change's row; a deeper
// one, such as a field, belongs to the row of the node holding it.
QModelIndex THistoryModel::parent(const QModelIndex& child) const
{
    const auto* holder = static_cast<const TNode*>(child.internalPointer());
    if (!holder)
        return {};
    if (!holder->Parent)
        return IndexOfChange(holder->Sequence);
    return createIndex(holder->Row, 0, holder->Parent);
}

int THistoryModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return static_cast<int>(count_);
    if (parent.column() != 0)
        return 0;
    // For a change this reads its records, so hasChildren must not be answered through it.
    return static_cast<int>(Holder(parent)->Children.size());
}

int THistoryModel::columnCount(const QModelIndex&) const { return ColumnCount; }

bool THistoryModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return count_ != 0;
    if (parent.column() != 0)
        return false;
    // The view asks this of every change's row when it lays them out: a
    // change not read yet is taken to have records (every change the program
    // writes has some), so that only the rows shown are read.
    if (!parent.internalPointer()) {
        // Looks only in the cache, without calling SummaryOf, which would read the change.
        const auto read = summaries_.find(SequenceAt(parent.row()));
        return read == summaries_.end() || read->second.HasRecords;
    }
    return !Holder(parent)->Children.empty();
}

QVariant THistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const auto* holder = static_cast<const TNode*>(index.internalPointer());
    // Stays null for a change's row, whose texts come from its summary instead.
    const TNode* node = holder ? holder->Children[static_cast<size_t>(index.row())].get() : nullptr;
    switch (role) {
    case SequenceRole: return QVariant::fromValue<qulonglong>(node ? node->Sequence : SequenceAt(index.row()));
    // -1 tells the caller that the row has no record to open, as for a change or a run of bytes
    // outside the tables.
    case PageRole: return node ? node->Page : -1;
    case IdRole: return node ? node->Id : -1;
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {  // a column may be cut short
        const QStringList& texts = node ? node->Texts : SummaryOf(SequenceAt(index.row())).Texts;
        // A record's row has only two texts; value gives an empty string for the columns after
        // them.
        return texts.value(index.column());
    }
    case Qt::ForegroundRole:
        // Only the change's own row gets the brush; the rows inside it keep the view's colour.
        if (!node && SummaryOf(SequenceAt(index.row())).Undone)
            return undoneBrush_;
        return {};
    default: return {};
    }
}

QVariant THistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return headers_.value(section);
    return {};
}

Qt::ItemFlags THistoryModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
