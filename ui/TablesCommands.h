// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 文件 menu's table commands: export every table to CSV files or an
// Excel workbook, import edited ones (the errors, or a summary with the
// warnings and a question before writing), and the comparison with another
// file. Over the core's data/Tables.h and data/Workbook.h.

#include "ui/TableFormatDialog.h"

#include <QObject>
#include <QPointer>

#include <vector>

class QMenu;
class TCompareDialog;
class TWindowHost;
class TPrompts;
struct TTableSheet;

class TTablesCommands : public QObject {
    Q_OBJECT
public:
    // Adds the three commands to the menu, before `before`.
    TTablesCommands(TWindowHost* window, TPrompts* prompts, QMenu* fileMenu, QAction* before);

    void ExportTables();
    void ImportTables();
    void CompareWithFile();
    // The open file changed: every command needs one, an import one that may be written.
    void FileChanged();
    // The last comparison shown (nullptr once closed).
    TCompareDialog* Comparison() const;

private:
    // The format the user chose; nothing when no file is open (they are told) or cancelled.
    std::optional<TTableFormat> ChosenFormat(bool import);
    void ExportWorkbookFile();
    static QString WorkbookFilter();
    // The tables to import from the user's choice; false when cancelled or unreadable (they are told).
    bool ReadSheets(TTableFormat format, std::vector<TTableSheet>* sheets);
    TWindowHost* window_;
    TPrompts* prompts_;
    QAction* export_ = nullptr;
    QAction* import_ = nullptr;
    QAction* compare_ = nullptr;
    QPointer<TCompareDialog> comparison_;
    TTableFormat format_ = TTableFormat::CsvFolder;  // the last one chosen
};
