// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// 导出表格 / 导入表格: the choice between CSV files in a folder and one
// Excel workbook. The workbook is offered only where the build has it.

#include <QDialog>

class QRadioButton;

enum class TTableFormat { CsvFolder, Workbook };

class TTableFormatDialog : public QDialog {
    Q_OBJECT
public:
    // `current`: the choice shown first (a workbook falls back to CSV in a
    // build without workbooks).
    TTableFormatDialog(QWidget* parent, bool import, TTableFormat current);

    TTableFormat Chosen() const;

private:
    QRadioButton* csv_ = nullptr;
    QRadioButton* workbook_ = nullptr;
};
