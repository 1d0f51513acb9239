// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The differences between the open file and another one, one row a field:
// page, id, name, field, value here, value there. Double-clicking a row
// opens its page and record in the window.

#include "data/Tables.h"

#include <QDialog>

#include <vector>

class QTableWidget;
class TWindowHost;

class TCompareDialog : public QDialog {
    Q_OBJECT
public:
    // Against another file, or against the original of the open one (the
    // file before this program first changed it: every field changed since).
    enum TAgainst { OtherFile, Original };
    TCompareDialog(TWindowHost& window, const QString& otherFile, std::vector<TFieldDifference> differences,
                   TEdition edition, TAgainst against = OtherFile);

    QTableWidget* Table() const { return table_; }
    // Opens the page and record of a row (the double-click).
    void OpenRow(int row);

private:
    // Moves the dialog next to the window when it covers it and the screen has room.
    void MoveBeside(const QWidget* window);

    TWindowHost& window_;
    std::vector<TFieldDifference> differences_;
    QTableWidget* table_;
};
