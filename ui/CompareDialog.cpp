// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CompareDialog.h"

#include "data/Captions.h"
#include "ui/PageHost.h"
#include "ui/WindowHost.h"

#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The schema lists the tables in page order.
int PageOfTable(const std::string& key)
{
    const std::span<const TTableDef> tables = Schema();
    for (size_t i = 0; i < tables.size(); ++i)
        if (tables[i].Key == key)
            return static_cast<int>(i);
    return -1;
}

// A value as its page shows it: an id with its name in effect ("1E0 火焰").
QString ValueText(const TFieldDifference& d, const std::string& value, const TNameTables& names)
{
    const TTableDef* table = FindTable(d.Table);
    if (value.empty() || !table)
        return QString::fromStdString(value);
    for (const TTableColumn& column : TableColumns(*table))
        if (column.Key == d.Key && IsIdColumn(column)) {
            const int id = std::stoi(value, nullptr, 16);
            return QString::fromStdString(IdCellText(id, IdName(column.Field->Rows, id, names), names.Edition));
        }
    return QString::fromStdString(ShownValue(d.Table, d.Key, value));
}

}  // namespace

TCompareDialog::TCompareDialog(TWindowHost& window, const QString& otherFile, std::vector<TFieldDifference> differences,
                               TEdition edition, TAgainst against)
    : QDialog(window.Window()), window_(window), differences_(std::move(differences)), table_(new QTableWidget(this))
{
    setObjectName("CompareDialog");
    const bool original = against == Original;
    setWindowTitle(original ? tr("与原始文件比较") : tr("与另一文件比较"));
    setFont(window.Window()->font());
    auto* layout = new QVBoxLayout(this);
    auto* caption =
        new QLabel(original ? tr("自原始文件以来修改的字段: %1 处 (双击打开记录)").arg(differences_.size())
                            : tr("另一文件: %1 (%2 处差别, 双击打开记录)").arg(otherFile).arg(differences_.size()),
                   this);
    caption->setObjectName("CompareCaption");
    // A path is plain text (no markup, no mnemonic), and the form's 12-pixel
    // face draws "_" below its one-pixel descent: room under the line keeps it.
    caption->setTextFormat(Qt::PlainText);
    caption->setContentsMargins(0, 0, 0, 2);
    layout->addWidget(caption);
    layout->addWidget(table_);

    table_->setObjectName("CompareTable");
    table_->setColumnCount(6);
    table_->setHorizontalHeaderLabels({tr("页面"), tr("编号"), tr("名称"), tr("字段"),
                                       original ? tr("原始文件") : tr("本文件"),
                                       original ? tr("本文件") : tr("另一文件")});
    table_->setRowCount(static_cast<int>(differences_.size()));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    for (int row = 0; row < table_->rowCount(); ++row) {
        const TFieldDifference& d = differences_[static_cast<size_t>(row)];
        const int page = PageOfTable(d.Table);
        const QStringList cells = {page >= 0 ? window_.PageCaption(page) : QString::fromStdString(d.Table),
                                   QString::fromStdString(d.IdText),
                                   QString::fromStdString(d.Name),
                                   QString::fromStdString(ColumnCaption(d.Table, d.Key, edition)),
                                   ValueText(d, d.ValueA, window.Names()),
                                   ValueText(d, d.ValueB, window.Names())};
        for (int column = 0; column < cells.size(); ++column)
            table_->setItem(row, column, new QTableWidgetItem(cells[column]));
        table_->item(row, 3)->setToolTip(QString::fromStdString(d.Key));
    }
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { OpenRow(row); });
    resize(640, 360);
}

void TCompareDialog::OpenRow(int row)
{
    if (row < 0 || static_cast<size_t>(row) >= differences_.size())
        return;
    const TFieldDifference& d = differences_[static_cast<size_t>(row)];
    const int page = PageOfTable(d.Table);
    if (page < 0)
        return;
    window_.JumpTo(page, d.Id);
    // The record is in the window: bring it forward, and keep the list beside
    // it rather than over it.
    QWidget* window = window_.Window();
    window->raise();
    window->activateWindow();
    MoveBeside(window);
}

void TCompareDialog::MoveBeside(const QWidget* window)
{
    const QRect main = window->frameGeometry();
    const QRect own = frameGeometry();
    if (!own.intersects(main))
        return;
    const QScreen* screen = window->screen();
    const QRect free = screen ? screen->availableGeometry() : main.united(own);
    // The room right of the window, left of it, below and above it. A
    // dialog stays above its window whatever is raised, so it goes where it
    // fits as it is; else into the largest room that holds a few rows,
    // made as small as that room; else it stays where the user put it.
    const int gap = 8;
    const QRect rooms[] = {
        QRect(QPoint(main.right() + 1 + gap, free.top()), free.bottomRight()),
        QRect(free.topLeft(), QPoint(main.left() - 1 - gap, free.bottom())),
        QRect(QPoint(free.left(), main.bottom() + 1 + gap), free.bottomRight()),
        QRect(free.topLeft(), QPoint(free.right(), main.top() - 1 - gap)),
    };
    const QSize frame = own.size() - size();
    const QSize smallest = (minimumSizeHint().expandedTo(QSize(240, 120)) + frame).boundedTo(own.size());
    const auto holds = [](const QRect& room, QSize size) {
        return room.width() >= size.width() && room.height() >= size.height();
    };
    int side = -1;
    for (int i = 0; i < 4 && side < 0; ++i)
        if (holds(rooms[i], own.size()))
            side = i;
    if (side < 0) {
        int largest = 0;
        for (int i = 0; i < 4; ++i) {
            const QSize shrunk = own.size().boundedTo(rooms[i].size());
            if (holds(rooms[i], smallest) && shrunk.width() * shrunk.height() > largest) {
                largest = shrunk.width() * shrunk.height();
                side = i;
            }
        }
    }
    if (side < 0)
        return;
    const QRect room = rooms[side];
    const QSize placed = own.size().boundedTo(room.size());
    // Next to the window: level with its top (or its left edge), on the screen.
    const int x = side == 0   ? room.left()
                  : side == 1 ? room.right() + 1 - placed.width()
                              : std::clamp(main.left(), room.left(), room.right() + 1 - placed.width());
    const int y = side == 2   ? room.top()
                  : side == 3 ? room.bottom() + 1 - placed.height()
                              : std::clamp(main.top(), room.top(), room.bottom() + 1 - placed.height());
    if (placed != own.size())
        resize(placed - frame);
    move(QPoint(x, y) + (pos() - own.topLeft()));
}
