// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Controls.h"

#include "data/Names.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

// Gives a form its edit controls: a spinner that can show a stored value outside its own range, a
// combo that takes its rows late, a list with a find box, and a check list in columns. Values set
// by the program stay apart from what the user does: SetPosition, SetRow, SetRows and SetChecked
// work quietly, while clicks, keys and ticks are reported. In the list, a gate may refuse to let
// the user leave the selected row, and Clicked is sent only once it agrees. SetValuesReadOnly
// locks the values of a whole form, and UpdateRowTexts renames rows in place, which an open find
// box picks up.
TSpinner::TSpinner(const QString& upDownName, const QString& editName, int minimum, int maximum, QWidget* parent)
    : QSpinBox(parent), editMin_(minimum), editMax_(maximum), kept_(minimum)
{
    setObjectName(upDownName);
    lineEdit()->setObjectName(editName);
    setRange(minimum, maximum);
    setGroupSeparatorShown(false);
    setAccelerated(true);
    SetPosition(minimum);
}

// Shows position exactly, even outside the edit range, by widening the spin box's range just
// enough. With an edit range of 0 to 99, position 200 gives the range 0 to 200, and the next
// position of 50 brings back 0 to 99.
void TSpinner::SetPosition(int position)
{
    const QSignalBlocker quiet(this);
    kept_ = position;
    // Must come before setValue, which would otherwise clamp the position to the old range.
    setRange(std::min(editMin_, position), std::max(editMax_, position));
    setValue(position);
}

// The range of the base class may be wider than the edit range, so its verdict is not enough. With
// 0 to 99 and a kept 200, the base accepts 150 and this refuses it; 200 itself can still be typed
// back, as kept_ holds until the next SetPosition.
QValidator::State TSpinner::validate(QString& input, int& pos) const
{
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state != QValidator::Acceptable)
        return state;
    const int v = valueFromText(input);
    if (Editable(v) || v == kept_)
        return QValidator::Acceptable;
    // Below the range more digits may still reach it; above, they never do.
    return v < editMin_ ? QValidator::Intermediate : QValidator::Invalid;
}

// Steps stay in the edit range, not in the widened one. From a kept 200 above a maximum of 99, a
// step down lands on 99, not on 199, and a step up stays at 200; a value below the minimum mirrors
// this.
void TSpinner::stepBy(int steps)
{
    const int v = value();
    int next = v;
    // The sum is made in 64 bits, so that a large step near the ends of int cannot overflow before
    // it is clamped.
    if (v > editMax_)
        next = steps < 0 ? editMax_ : v;
    else if (v < editMin_)
        next = steps > 0 ? editMin_ : v;
    else
        next = static_cast<int>(std::clamp<int64_t>(int64_t{v} + int64_t{steps} * singleStep(), editMin_, editMax_));
    setValue(next);
    selectAll();
}

// Compares with the edit range, since the base class would go by the widened one. A value above
// the range can thus only step down, and one below it only up, as stepBy moves them.
QAbstractSpinBox::StepEnabled TSpinner::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    StepEnabled enabled = StepNone;
    if (value() < editMax_)
        enabled |= StepUpEnabled;
    if (value() > editMin_)
        enabled |= StepDownEnabled;
    return enabled;
}

TComboList::TComboList(const QString& name, QWidget* parent) : QComboBox(parent)
{
    setObjectName(name);
    setEditable(false);
    setMaxVisibleItems(20);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

// The rows are only remembered here; AttachRows sets the model at the first show or the first
// SetRow, whichever comes first.
TComboList::TComboList(const QString& name, QAbstractItemModel* rows, QWidget* parent) : TComboList(name, parent)
{
    pendingRows_ = rows;
}

void TComboList::AttachRows()
{
    if (!pendingRows_)
        return;
    const QSignalBlocker quiet(this);
    // The exchange empties pendingRows_, so the model is attached once and later calls return
    // early.
    setModel(std::exchange(pendingRows_, nullptr));
    // setModel selects a first row by itself; without this the combo would show a value that
    // nobody set.
    setCurrentIndex(-1);
}

void TComboList::showEvent(QShowEvent* event)
{
    AttachRows();
    QComboBox::showEvent(event);
}

void TComboList::showPopup()
{
    if (!readOnly_)
        QComboBox::showPopup();
}

// A read-only combo still takes the focus, but the press ends here, so no popup opens.
void TComboList::mousePressEvent(QMouseEvent* event)
{
    if (readOnly_) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QComboBox::mousePressEvent(event);
}

void TComboList::wheelEvent(QWheelEvent* event)
{
    if (readOnly_) {
        event->ignore();  // the form around it may scroll
        return;
    }
    QComboBox::wheelEvent(event);
}

// An ignored key goes on to the parent widget; the arrows and typed letters therefore cannot
// change the row.
void TComboList::keyPressEvent(QKeyEvent* event)
{
    if (readOnly_) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TComboList::SetRow(int row)
{
    // Needed before count() is read: without its rows the combo counts 0, and any row asked for
    // would turn into -1.
    AttachRows();
    const QSignalBlocker quiet(this);
    setCurrentIndex(row >= 0 && row < count() ? row : -1);
}

TListBox::TListBox(const QString& name, QAbstractItemModel* rows, QWidget* parent) : QListView(parent)
{
    setObjectName(name);
    setModel(rows);
    // Comes after setModel, which gives the view a new selection model; a connection made earlier
    // would hang on the old one.
    Attach();
}

TListBox::TListBox(const QString& name, const QStringList& rows, QWidget* parent) : QListView(parent)
{
    setObjectName(name);
    // The list is the model's parent and so owns it; SetRows relies on this to know that it may
    // replace the rows.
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
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection&, const QItemSelection& deselected) {
                if (quiet_)
                    return;
                const int to = Row();
                // Noted before the gate is asked, so that the clicked signal of the same mouse
                // click is known as already handled. Going from row 2 to row 5 with a gate that
                // refuses leaves row 2 selected and changedTo_ at 5, and the click on 5 then does
                // nothing.
                changedTo_ = to;
                const int from = deselected.indexes().isEmpty() ? -1 : deselected.indexes().first().row();
                if (gate_ && from >= 0 && from != to) {
                    // The gate sees the record it is asked about: the row
                    // left stays selected until it lets the user go.
                    SelectQuietly(from);
                    if (!gate_())
                        return;  // the click that follows is swallowed (changedTo_)
                    // The move was undone for the gate, so it is made again before the handlers of
                    // Clicked read Row().
                    SelectQuietly(to);
                }
                emit Clicked();
            });
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (changedTo_ == index.row()) {
            changedTo_ = -2;
            return;
        }
        // -2 stands for no pending change: it equals no row, nor the -1 that Row() gives for an
        // empty selection.
        changedTo_ = -2;
        // A click on the selected row shows its record again.
        if (gate_ && !gate_())
            return;
        emit Clicked();
    });
}

int TListBox::Row() const
{
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

int TListBox::RowCount() const { return model()->rowCount(); }

// Selects a row for the program: no gate is asked and no Clicked sent. A row out of range, such as
// -1, clears the selection.
void TListBox::SetRow(int row)
{
    // A jump to a row the find box hides shows every row again.
    if (FindOpen() && row >= 0 && row < RowCount() && isRowHidden(row))
        CloseFind();
    // The handler in Attach listens to the selection model, so a flag is used: blocking this
    // widget's signals would not stop it, and blocking the selection model's would keep the view
    // from following the change.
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

// As SetRow, but leaves the scroll position and the find box alone, for moving the selection back
// and forth around the gate. The flag does not count nested calls: it is false afterwards in every
// case.
void TListBox::SelectQuietly(int row)
{
    quiet_ = true;
    if (row >= 0 && row < RowCount())
        selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
    else
        selectionModel()->clear();
    quiet_ = false;
}

QString TListBox::RowText(int row) const { return model()->index(row, 0).data().toString(); }

// Only for a list built from a QStringList. No row is selected afterwards, and no Clicked is sent
// for the lost selection; the caller sets a row again if it wants one.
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
    // setStyle does not take ownership, so the list becomes the parent and deletes the style.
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
    // Connected after the rows are filled, so that their first check states do not count as
    // toggles. A tick also makes its row the current one, before UserToggled is sent.
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int r = row(item);
        setCurrentRow(r);
        emit UserToggled(r);
    });
    UpdateGrid();
}

// Rounds up: 10 rows in 3 columns give (10 + 2) / 3 = 4 rows a column. columns_ must not be 0,
// here and in UpdateGrid.
int TCheckList::RowsPerColumn() const { return (count() + columns_ - 1) / columns_; }

int TCheckList::RowHeight() const { return std::max(fontMetrics().height(), 13) + 1; }

// For example, 4 rows of 14 pixels with a frame of 1 pixel need 4 * 14 + 2 + 1 = 59 pixels.
int TCheckList::FittingHeight() const { return RowsPerColumn() * RowHeight() + 2 * frameWidth() + 1; }

bool TCheckList::Checked(int r) const { return item(r)->checkState() == Qt::Checked; }

// Blocking the list's signals holds back itemChanged, so UserToggled is not sent for a tick the
// program sets.
void TCheckList::SetChecked(int r, bool checked)
{
    const QSignalBlocker quiet(this);
    item(r)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Rows lie in groups of kinds rows, one group an element, and the first exclusiveKinds rows of a
// group exclude each other. With kinds 5 and exclusiveKinds 3, ticking row 11 (group start 10,
// kind 1) clears rows 10 and 12 and leaves 13 and 14. An unticked row clears nothing.
void TCheckList::KeepOneElementKind(int r, int kinds, int exclusiveKinds)
{
    if (r < 0 || !Checked(r) || r % kinds >= exclusiveKinds)
        return;
    const int first = kinds * (r / kinds);
    for (int k = 0; k < exclusiveKinds; ++k)
        if (first + k != r)
            SetChecked(first + k, false);
}

void TCheckList::SetReadOnly(bool readOnly)
{
    if (readOnly == readOnly_)
        return;
    readOnly_ = readOnly;
    // A change of flags is no toggle of the user's.
    const QSignalBlocker quiet(this);
    for (int r = 0; r < count(); ++r)
        item(r)->setFlags(readOnly ? item(r)->flags() & ~Qt::ItemIsUserCheckable
                                   : item(r)->flags() | Qt::ItemIsUserCheckable);
}

namespace {

// Keeps a check box as it is: the clicks, the space bar and its mnemonic do
// not reach it; the focus does.
class TKeepChecked : public QObject {
public:
    explicit TKeepChecked(QObject* parent) : QObject(parent) { setObjectName("KeepChecked"); }

protected:
    // Returning true drops the event before the button sees it. Other keys, such as Tab, pass, and
    // a state set by the program still takes effect, as that comes through no event.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (auto* widget = qobject_cast<QWidget*>(watched))
                widget->setFocus(Qt::MouseFocusReason);
            return true;
        case QEvent::MouseButtonRelease:
        case QEvent::Shortcut: return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            return key == Qt::Key_Space || key == Qt::Key_Select;
        }
        default: return false;
        }
    }
};

}  // namespace

// Reaches the controls at any depth under form, but only those that exist at the time of the call.
void SetValuesReadOnly(QWidget* form, bool readOnly)
{
    for (QAbstractSpinBox* spinner : form->findChildren<QAbstractSpinBox*>())
        spinner->setReadOnly(readOnly);
    for (TComboList* combo : form->findChildren<TComboList*>())
        combo->SetReadOnly(readOnly);
    for (TCheckList* list : form->findChildren<TCheckList*>())
        list->SetReadOnly(readOnly);
    // One filter serves the whole form and is owned by it, found again by its name on later calls.
    // The class declares no Q_OBJECT, so the name is what tells it from other children: no other
    // direct child may bear it.
    auto* keep = form->findChild<TKeepChecked*>("KeepChecked", Qt::FindDirectChildrenOnly);
    if (readOnly && !keep)
        keep = new TKeepChecked(form);
    // No filter means the form was not made read-only before, so there is none to remove.
    if (!keep)
        return;
    // Buttons that cannot be checked hold no value and go on working.
    for (QAbstractButton* button : form->findChildren<QAbstractButton*>())
        if (button->isCheckable()) {
            if (readOnly)
                button->installEventFilter(keep);
            else
                button->removeEventFilter(keep);
        }
}

void TCheckList::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    UpdateGrid();
}

void TCheckList::UpdateGrid()
{
    // The division rounds down, so the columns fit side by side: 212 pixels in 3 columns give 70
    // each. The floor of 8 keeps the grid usable while the viewport has little or no width.
    const int width = std::max(viewport()->width() / columns_, 8);
    setGridSize(QSize(width, RowHeight()));
}

// ---- the find box ----

bool TListBox::RowMatches(const QString& rowText, const QString& query)
{
    // The id must start with the query, while the name may hold it anywhere. For "0A Fire", the
    // queries "0a" and "ir" match, but "A" does not, nor does "A F", as no match spans both parts.
    const QString wanted = query.trimmed();
    if (wanted.isEmpty())
        return true;
    // "0A name": the id up to the first space, when it is hexadecimal.
    const qsizetype space = rowText.indexOf(' ');
    bool hexId = false;
    if (space > 0)
        rowText.left(space).toUInt(&hexId, 16);
    if (hexId && rowText.left(space).startsWith(wanted, Qt::CaseInsensitive))
        return true;
    const QString name = hexId ? rowText.mid(space + 1) : rowText;
    if (!hexId && space < 0 && rowText.startsWith(wanted, Qt::CaseInsensitive))
        return true;  // rows that are only an id ("01")
    return name.contains(wanted, Qt::CaseInsensitive);
}

// The box is made on first use and kept afterwards with its text, so opening it again selects the
// old query and filters by it at once.
void TListBox::OpenFind()
{
    if (!findBox_) {
        findBox_ = new QLineEdit(this);
        findBox_->setObjectName(objectName() + "Find");
        findBox_->setPlaceholderText(tr("查找: 编号或名称"));
        findBox_->setClearButtonEnabled(true);
        findBox_->installEventFilter(this);
        connect(findBox_, &QLineEdit::textChanged, this, &TListBox::ApplyFilter);
        // Renamed rows are found by their new names.
        connect(model(), &QAbstractItemModel::dataChanged, this, [this] {
            if (FindOpen())
                ApplyFilter();
        });
    }
    const int height = findBox_->sizeHint().height();
    // The margin moves the rows down, so that the box lies above them and not over the first one.
    setViewportMargins(0, height, 0, 0);
    findBox_->setGeometry(frameWidth(), frameWidth(), width() - 2 * frameWidth(), height);
    findBox_->show();
    findBox_->setFocus(Qt::ShortcutFocusReason);
    findBox_->selectAll();
    ApplyFilter();
}

void TListBox::CloseFind()
{
    if (!FindOpen())
        return;
    // Hidden first, so that FindOpen is false from here on; the text stays for the next opening.
    findBox_->hide();
    setViewportMargins(0, 0, 0, 0);
    for (int row = 0; row < RowCount(); ++row)
        setRowHidden(row, false);
    setFocus(Qt::OtherFocusReason);
    if (Row() >= 0)
        scrollTo(model()->index(Row(), 0));
}

// isHidden asks about the box itself; isVisible would also be false while only a page around the
// list is hidden.
bool TListBox::FindOpen() const { return findBox_ && !findBox_->isHidden(); }

// Hides rows without touching the selection, so the page keeps its record while the user types.
void TListBox::ApplyFilter()
{
    const QString query = findBox_ ? findBox_->text() : QString();
    for (int row = 0; row < RowCount(); ++row)
        setRowHidden(row, !RowMatches(RowText(row), query));
}

// Keeps the selected row if the filter shows it, else takes the first visible one. With nothing
// found, only the focus moves to the list.
void TListBox::SelectFirstFound()
{
    int row = Row();
    if (row < 0 || isRowHidden(row)) {
        row = -1;
        for (int r = 0; r < RowCount() && row < 0; ++r)
            if (!isRowHidden(r))
                row = r;
    }
    setFocus(Qt::OtherFocusReason);
    if (row < 0)
        return;
    // The user's choice: the page shows the row as after a click.
    const QModelIndex index = model()->index(row, 0);
    // Selecting the selected row again changes nothing, so Clicked is sent by hand; another row
    // goes through the handler in Attach, with its gate.
    if (Row() == row)
        emit Clicked();
    else
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

bool TListBox::eventFilter(QObject* watched, QEvent* event)
{
    // The keys used here are consumed, so Enter does not go on to a form or dialog around the
    // list.
    if (watched == findBox_ && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Down: SelectFirstFound(); return true;
        case Qt::Key_Escape: CloseFind(); return true;
        default: break;
        }
    }
    return QListView::eventFilter(watched, event);
}

void TListBox::keyPressEvent(QKeyEvent* event)
{
    // Escape is taken only while the find box is open; otherwise the base class gets it as usual.
    if (event->key() == Qt::Key_Escape && FindOpen()) {
        CloseFind();
        return;
    }
    QListView::keyPressEvent(event);
}

void TListBox::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    if (FindOpen())
        findBox_->setGeometry(frameWidth(), frameWidth(), width() - 2 * frameWidth(), findBox_->height());
}

// Text i belongs to row i - skipFirst: with skipFirst 1, texts[1] goes to row 0. Texts past the
// last row are dropped, and rows without a text stay as they are.
void UpdateRowTexts(QAbstractItemModel* model, const std::vector<std::string>& texts, size_t skipFirst)
{
    if (!model)
        return;
    for (size_t i = skipFirst; i < texts.size(); ++i) {
        const QModelIndex index = model->index(static_cast<int>(i - skipFirst), 0);
        const QString text = QString::fromStdString(texts[i]);
        // Writing only changed texts, each in place, spares needless dataChanged signals and keeps
        // selections, which a model reset would lose.
        if (index.isValid() && index.data().toString() != text)
            model->setData(index, text);
    }
}
