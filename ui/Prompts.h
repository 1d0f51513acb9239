// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dialogs of the window, behind one seam so that tests can answer them.

#include "ui/TableFormatDialog.h"

#include <QString>

#include <optional>

class QWidget;

class TPrompts {
public:
    virtual ~TPrompts() = default;
    // The file-open dialog: existing files only, with a filter ("Excel 工作簿
    // (*.xlsx)") or none. Empty when cancelled.
    virtual QString OpenFileName(QWidget* parent, const QString& filter = QString()) = 0;
    // A folder dialog (existing folders, or a new one made in it). Empty when
    // cancelled.
    virtual QString FolderName(QWidget* parent, const QString& title = QString()) = 0;
    // The file-save dialog, starting at `suggested`, with a filter or none;
    // asks before replacing a file. Empty when cancelled.
    virtual QString SaveFileName(QWidget* parent, const QString& suggested, const QString& filter = QString()) = 0;
    // The format of a table export or import (TTableFormatDialog), starting
    // at `current`; nothing when cancelled.
    virtual std::optional<TTableFormat> TableFormat(QWidget* parent, bool import, TTableFormat current) = 0;
    // A message box with an empty title and an OK button.
    virtual void Inform(QWidget* parent, const QString& text) = 0;
    // A message box with an empty title and Yes/No buttons; true for Yes.
    virtual bool AskYesNo(QWidget* parent, const QString& text) = 0;
    // A one-line text to edit, starting from `current`; a null string when cancelled.
    virtual QString AskText(QWidget* parent, const QString& label, const QString& current) = 0;
};

// The real dialogs.
class TDialogPrompts : public TPrompts {
public:
    QString OpenFileName(QWidget* parent, const QString& filter = QString()) override;
    QString FolderName(QWidget* parent, const QString& title = QString()) override;
    QString SaveFileName(QWidget* parent, const QString& suggested, const QString& filter = QString()) override;
    std::optional<TTableFormat> TableFormat(QWidget* parent, bool import, TTableFormat current) override;
    void Inform(QWidget* parent, const QString& text) override;
    bool AskYesNo(QWidget* parent, const QString& text) override;
    QString AskText(QWidget* parent, const QString& label, const QString& current) override;
};
