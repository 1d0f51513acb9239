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
    QRect own = frameGeometry();
    if (!own.intersects(main))
        return;
    const QScreen* screen = window->screen();
    const QRect free = screen ? screen->availableGeometry() : main.united(own);
    // Right of the window, else left of it, else below it; on the screen.
    const int gap = 8;
    QPoint place;
    if (main.right() + gap + own.width() <= free.right())
        place = QPoint(main.right() + gap, main.top());
    else if (main.left() - gap - own.width() >= free.left())
        place = QPoint(main.left() - gap - own.width(), main.top());
    else if (main.bottom() + gap + own.height() <= free.bottom())
        place = QPoint(main.left(), main.bottom() + gap);
    else
        return;  // no room beside it: stay where the user put it
    place.setY(std::clamp(place.y(), free.top(), std::max(free.top(), free.bottom() - own.height())));
    move(place + (pos() - own.topLeft()));
}
