// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The few reusable controls of the editor's pages.
//
// Every setter here is "quiet": a change made by code never raises the
// signals that the pages connect their handlers to, so handlers run only for
// the user's own actions.

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QSpinBox>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// An edit with an up-down: the up-down holds the value (its position). The
// spin box carries the up-down's name ("UDMove") and its line edit the
// edit's name ("EditMove").
//
// The user enters values of the editable range only. A position set by code
// outside that range is shown as it is: the spin box widens to include it
// while it is shown, and the user may keep it or go into the range (a step
// towards the range lands on its nearest end), never to another value outside.
class TSpinner : public QSpinBox {
    Q_OBJECT
public:
    TSpinner(const QString& upDownName, const QString& editName, int minimum, int maximum, QWidget* parent);

    int Position() const { return value(); }
    // What a one-byte field stores: the low 8 bits of the position.
    uint8_t PositionByte() const { return static_cast<uint8_t>(value() & 0xFF); }
    // Shows position exactly, inside the editable range or not.
    void SetPosition(int position);
    int EditMinimum() const { return editMin_; }
    int EditMaximum() const { return editMax_; }

    QValidator::State validate(QString& input, int& pos) const override;
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    bool Editable(int v) const { return v >= editMin_ && v <= editMax_; }
    int editMin_;
    int editMax_;
    int kept_;  // the position set by code; the one value outside the range the user may keep
};

// A drop-down list without free text; row -1 means no row selected.
// `activated` is raised only by the user.
class TComboList : public QComboBox {
    Q_OBJECT
public:
    TComboList(const QString& name, QWidget* parent);
    // Shares rows with other controls: one model, separate selections. The
    // combo takes the rows when it is first shown or given a row: attaching a
    // model costs more than anything else in a combo, and most combos sit on
    // pages nobody has opened yet.
    TComboList(const QString& name, QAbstractItemModel* rows, QWidget* parent);

    QAbstractItemModel* Rows() const { return pendingRows_ ? pendingRows_ : model(); }
    int Row() const { return pendingRows_ ? -1 : currentIndex(); }
    void SetRow(int row);  // -1 or a row outside the list: no selection
    // Takes the shared rows now if it has not yet.
    void AttachRows();
    // Read-only, the combo shows its row and takes the focus, but neither
    // the mouse, the wheel nor a key changes the row or opens the list.
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool IsReadOnly() const { return readOnly_; }
    void showPopup() override;

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QAbstractItemModel* pendingRows_ = nullptr;
    bool readOnly_ = false;
};

// A list box. Clicked() is raised when the user clicks a row or moves the
// current row with the keyboard, never when code selects a row.
class TListBox : public QListView {
    Q_OBJECT
public:
    TListBox(const QString& name, QAbstractItemModel* rows, QWidget* parent);
    // A list box with its own rows.
    TListBox(const QString& name, const QStringList& rows, QWidget* parent);

    int Row() const;  // -1 when none is selected
    int RowCount() const;
    void SetRow(int row);  // quiet; -1 or a row outside the list clears the selection
    QString RowText(int row) const;
    void SetRows(const QStringList& rows);  // only for lists with their own rows

    // The find box over the list: typing keeps only the rows whose
    // hexadecimal id starts with the text or whose name contains it; Enter
    // or Down selects (as a click would), Esc (in the box or in the list)
    // closes it and keeps the selection. A row selected by code while hidden
    // closes it too.
    void OpenFind();
    void CloseFind();
    bool FindOpen() const;
    QLineEdit* FindBox() const { return findBox_; }
    // Whether a row text matches what the find box holds.
    static bool RowMatches(const QString& rowText, const QString& query);

    // Asked before the user's click, key or find moves away from the
    // selected row (or clicks it again): false keeps the row selected and
    // raises no Clicked().
    void SetLeaveGate(std::function<bool()> gate) { gate_ = std::move(gate); }

signals:
    void Clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Attach();
    void ApplyFilter();
    void SelectFirstFound();
    void SelectQuietly(int row);
    std::function<bool()> gate_;
    bool quiet_ = false;
    int changedTo_ = -2;
    QLineEdit* findBox_ = nullptr;
};

// A check list of several columns, filled top to bottom and then column by
// column. UserToggled(row) is raised when the user ticks or clears a row;
// during it the toggled row is the current row.
class TCheckList : public QListWidget {
    Q_OBJECT
public:
    TCheckList(const QString& name, const QStringList& rows, int columns, QWidget* parent);

    int RowsPerColumn() const;
    bool Checked(int row) const;
    void SetChecked(int row, bool checked);  // quiet
    // The height that shows every row, for a row height of the current font.
    int FittingHeight() const;

    // After the user ticked `row`: clears the other rows of its element among
    // the first `exclusiveKinds` kinds. Does nothing for a cleared row or a
    // row of a kind outside them.
    void KeepOneElementKind(int row, int kinds, int exclusiveKinds);
    // Read-only, the rows show their ticks and may be selected and scrolled,
    // but the user cannot tick or clear them.
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return readOnly_; }

signals:
    void UserToggled(int row);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateGrid();
    int RowHeight() const;
    int columns_;
    bool readOnly_ = false;
};

// Makes every control of a form that holds a value (spinners, combos, check
// lists, check boxes) read-only or editable again: read-only, each shows its
// value, takes the focus and lets its text be selected, but the user cannot
// change it. Lists of records and buttons that only move elsewhere stay as
// they are.
void SetValuesReadOnly(QWidget* form, bool readOnly);

// Sets the rows of a shared model that read differently now (texts from
// skipFirst on, row 0 onwards); the row count stays, and so do the
// selections of the controls that show them.
void UpdateRowTexts(QAbstractItemModel* model, const std::vector<std::string>& texts, size_t skipFirst = 0);
