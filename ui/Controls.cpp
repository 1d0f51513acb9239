#include "ui/Controls.h"

#include "data/Names.h"

#include <QLineEdit>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringListModel>

#include <algorithm>
#include <utility>

TSpinner::TSpinner(const QString& upDownName, const QString& editName, int minimum, int maximum, QWidget* parent)
    : QSpinBox(parent)
{
    setObjectName(upDownName);
    lineEdit()->setObjectName(editName);
    setRange(minimum, maximum);
    setGroupSeparatorShown(false);
    setAccelerated(true);
    SetPosition(minimum);
}

void TSpinner::SetPosition(int position)
{
    const QSignalBlocker quiet(this);
    setValue(std::clamp(position, minimum(), maximum()));
}

TComboList::TComboList(const QString& name, QWidget* parent) : QComboBox(parent)
{
    setObjectName(name);
    setEditable(false);
    setMaxVisibleItems(20);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

TComboList::TComboList(const QString& name, QAbstractItemModel* rows, QWidget* parent)
    : TComboList(name, parent)
{
    pendingRows_ = rows;
}

void TComboList::AttachRows()
{
    if (!pendingRows_)
        return;
    const QSignalBlocker quiet(this);
    setModel(std::exchange(pendingRows_, nullptr));
    setCurrentIndex(-1);
}

void TComboList::showEvent(QShowEvent* event)
{
    AttachRows();
    QComboBox::showEvent(event);
}

void TComboList::SetRow(int row)
{
    AttachRows();
    const QSignalBlocker quiet(this);
    setCurrentIndex(row >= 0 && row < count() ? row : -1);
}

TListBox::TListBox(const QString& name, QAbstractItemModel* rows, QWidget* parent) : QListView(parent)
{
    setObjectName(name);
    setModel(rows);
    Attach();
}

TListBox::TListBox(const QString& name, const QStringList& rows, QWidget* parent) : QListView(parent)
{
    setObjectName(name);
    setModel(new QStringListModel(rows, this));
    Attach();
}

void TListBox::Attach()
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    // A change of the selected row by the user (mouse or keyboard) is a click;
    // a mouse click on the row that is already selected is one as well. The
    // selection, not the current row, is what the handlers read: a mouse press
    // moves the current row before it selects, so only selectionChanged comes
    // after Row() has the new row.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (quiet_)
            return;
        changedTo_ = Row();
        emit Clicked();
    });
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (changedTo_ == index.row()) {
            changedTo_ = -2;
            return;
        }
        changedTo_ = -2;
        emit Clicked();
    });
}

int TListBox::Row() const
{
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

int TListBox::RowCount() const { return model()->rowCount(); }

void TListBox::SetRow(int row)
{
    quiet_ = true;
    if (row >= 0 && row < RowCount()) {
        const QModelIndex index = model()->index(row, 0);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        scrollTo(index);
    } else {
        selectionModel()->clear();
    }
    quiet_ = false;
}

QString TListBox::RowText(int row) const { return model()->index(row, 0).data().toString(); }

void TListBox::SetRows(const QStringList& rows)
{
    auto* own = qobject_cast<QStringListModel*>(model());
    Q_ASSERT(own && own->parent() == this);
    quiet_ = true;
    selectionModel()->clear();
    own->setStringList(rows);
    quiet_ = false;
}

namespace {

// Check-list rows as tight as on the fixed form: the box, a small gap, the
// text. The usual item margins leave a four-character text too little room
// in a 70-pixel column.
class TCompactItemStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_FocusFrameHMargin)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

}  // namespace

TCheckList::TCheckList(const QString& name, const QStringList& rows, int columns, QWidget* parent)
    : QListWidget(parent), columns_(columns)
{
    setObjectName(name);
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Every column fits the width; a horizontal scroll bar would only take
    // room from the rows (the list lays its columns out short of one).
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* compact = new TCompactItemStyle;
    compact->setParent(this);
    setStyle(compact);
    // Some status texts end in ideographic spaces: cut, not elided, where the
    // column ends, so that only the blanks are lost.
    setTextElideMode(Qt::ElideNone);
    for (const QString& text : rows) {
        auto* item = new QListWidgetItem(text, this);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int r = row(item);
        setCurrentRow(r);
        emit UserToggled(r);
    });
    UpdateGrid();
}

int TCheckList::RowsPerColumn() const { return (count() + columns_ - 1) / columns_; }

int TCheckList::RowHeight() const { return std::max(fontMetrics().height(), 13) + 1; }

int TCheckList::FittingHeight() const { return RowsPerColumn() * RowHeight() + 2 * frameWidth() + 1; }

bool TCheckList::Checked(int r) const { return item(r)->checkState() == Qt::Checked; }

void TCheckList::SetChecked(int r, bool checked)
{
    const QSignalBlocker quiet(this);
    item(r)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TCheckList::KeepOneElementKind(int r, int kinds, int exclusiveKinds)
{
    if (r < 0 || !Checked(r) || r % kinds >= exclusiveKinds)
        return;
    const int first = kinds * (r / kinds);
    for (int k = 0; k < exclusiveKinds; ++k)
        if (first + k != r)
            SetChecked(first + k, false);
}

void TCheckList::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    UpdateGrid();
}

void TCheckList::UpdateGrid()
{
    const int width = std::max(viewport()->width() / columns_, 8);
    setGridSize(QSize(width, RowHeight()));
}
