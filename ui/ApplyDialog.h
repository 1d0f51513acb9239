// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// 应用补丁: other people's patches and change sets, previewed before
// anything is written. One row a field the result changes (page, id, name,
// field, now, after, the mod it comes from), grouped by record with a check
// box each, so a record or a single field can be left out; bytes outside the
// tables are one row a stretch, with where they lie. A conflict (the user's
// own value, or two mods giving different values) has a choice of sides.
// 应用 writes the rows ticked as one change the history names and undo
// takes back. Also the commands of the 文件 menu that open it, and the view
// of every field changed since the original.

#include "data/patch/Merge.h"

#include <QDialog>

#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDocument;
class TWindowHost;
class TPrompts;

class TApplyDialog : public QDialog {
    Q_OBJECT
public:
    TApplyDialog(TWindowHost& window, TPrompts& prompts, TApplyPlan plan);

    QTreeWidget* Tree() const { return tree_; }
    const TApplyPlan& Plan() const { return plan_; }
    // The plan with the check boxes and choices of the dialog.
    TApplyPlan ChosenPlan() const;
    // Reads one more mod (the 添加补丁 button): false when cancelled or refused (the user is told).
    bool AddMod();
    // Writes the chosen rows (the 应用 button); true when written.
    bool ApplyChosen();
    // The choice box of a conflict row (nullptr for a row without one).
    class QComboBox* ChoiceOf(QTreeWidgetItem* item) const;
    // The tree item of plan row `row`.
    QTreeWidgetItem* ItemOfRow(size_t row) const;

private:
    void Fill();
    void FillTree();
    void Refresh();

    TWindowHost& window_;
    TPrompts& prompts_;
    TApplyPlan plan_;
    QLabel* mods_;
    QTreeWidget* tree_;
    QPushButton* apply_;
    std::vector<QTreeWidgetItem*> items_;  // per plan row
};

// Reads the file of a mod and makes it the document's: a change set or a
// patch. False when the user cancelled or the mod was refused (they are told).
bool ReadModFile(TWindowHost& window, TPrompts& prompts, TMod* mod);

// 应用补丁… and 与原始文件比较… in the 文件 menu. Each is enabled only while
// it can act: comparing needs an open file, applying one that may be written.
struct TApplyCommands {
    QAction* Apply = nullptr;
    QAction* CompareWithOriginal = nullptr;
    void FileChanged(const TDocument* document) const;
};
// Adds the two commands to the 文件 menu, before `before`, disabled until a
// file is open.
TApplyCommands AddApplyCommands(TWindowHost& window, TPrompts& prompts, QMenu* fileMenu, QAction* before);
// The two commands, for the menu and the tests.
void ApplyPatches(TWindowHost& window, TPrompts& prompts);
void CompareWithOriginal(TWindowHost& window, TPrompts& prompts);
