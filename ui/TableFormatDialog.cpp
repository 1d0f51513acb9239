// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TableFormatDialog.h"

#include "data/Workbook.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

// Both radio buttons have the dialog as parent, and Qt makes such siblings exclusive, so checking
// one clears the other without a button group.
TTableFormatDialog::TTableFormatDialog(QWidget* parent, bool import, TTableFormat current)
    : QDialog(parent), csv_(new QRadioButton(this)), workbook_(new QRadioButton(this))
{
    setObjectName("TableFormatDialog");
    setWindowTitle(import ? tr("导入表格") : tr("导出表格"));
    // A dialog is a window of its own and does not inherit its parent's font.
    if (parent)
        setFont(parent->font());
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(import ? tr("从哪里读取表格:") : tr("把表格写成:"), this);
    layout->addWidget(caption);

    csv_->setObjectName("FormatCsv");
    csv_->setText(import ? tr("CSV 文件: 选择一个文件夹, 读取其中每个表格的 .csv 文件")
                         : tr("CSV 文件: 选择一个文件夹, 每个表格写成一个 .csv 文件"));
    workbook_->setObjectName("FormatWorkbook");
    workbook_->setText(import ? tr("Excel 工作簿: 选择一个 .xlsx 文件, 读取其中每个表格的工作表")
                              : tr("Excel 工作簿: 一个 .xlsx 文件, 每个表格一个工作表, 带下拉列表"));
    layout->addWidget(csv_);
    layout->addWidget(workbook_);
    if (!WorkbookSupported()) {
        workbook_->setEnabled(false);
        auto* note = new QLabel(tr("(此版本不支持 Excel 工作簿)"), this);
        note->setObjectName("WorkbookUnsupported");
        layout->addWidget(note);
        // Overrides a Workbook preset, so that the disabled button is not the checked one and
        // Chosen() gives CsvFolder unless the user could really pick otherwise.
        current = TTableFormat::CsvFolder;
    }
    (current == TTableFormat::Workbook ? workbook_ : csv_)->setChecked(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Holds the dialog at its layout's size hint, with or without the note, and the user cannot
    // resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TTableFormat TTableFormatDialog::Chosen() const
{
    // Reads the live button, so it can be asked after exec() while the dialog object exists.
    return workbook_->isChecked() ? TTableFormat::Workbook : TTableFormat::CsvFolder;
}
