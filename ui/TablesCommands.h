// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 文件 menu's table commands: export every table to CSV files, import
// edited files (the errors, or a summary and a question before writing), and
// the comparison with another file. Over the core's data/Tables.h.

#include <QObject>
#include <QPointer>

class QMenu;
class TCompareDialog;
class TPageHost;
class TPrompts;

class TTablesCommands : public QObject {
    Q_OBJECT
public:
    // Adds the three commands to the menu, before `before`.
    TTablesCommands(TPageHost* main, TPrompts* prompts, QMenu* fileMenu, QAction* before);

    void ExportTables();
    void ImportTables();
    void CompareWithFile();
    // The last comparison shown (nullptr once closed).
    TCompareDialog* Comparison() const;

private:
    // The folder the user chose; empty when no file is open (they are told) or cancelled.
    QString ChosenFolder();
    TPageHost* main_;
    TPrompts* prompts_;
    QPointer<TCompareDialog> comparison_;
};
