// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dialogs of the window, behind one seam so that tests can answer them.

#include "ui/TableFormatDialog.h"

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// How grave an error is, which its message box shows by its icon: a warning
// for what the user can set right (a file of no known kind, a file another
// program holds, errors in a table, a journal that is not used), critical
// for a failure to read or write what the program was asked to.
enum class TErrorKind { Warning, Critical };

// The answers to "the form holds edits that are not written": write them and
// go on, drop them and go on, or stay.
enum class TUnwrittenAnswer { Write, Discard, Cancel };

class TPrompts {
public:
    virtual ~TPrompts() = default;
    // The file-open dialog: existing files only, with a filter ("Excel 工作簿
    // (*.xlsx)", several separated by ";;") or none, and a title saying what
    // is opened. Empty when cancelled.
    virtual QString OpenFileName(QWidget* parent, const QString& filter = QString(),
                                 const QString& title = QString()) = 0;
    // A folder dialog (existing folders, or a new one made in it). Empty when
    // cancelled.
    virtual QString FolderName(QWidget* parent, const QString& title = QString()) = 0;
    // The file-save dialog, starting at `suggested`, with a filter or none;
    // asks before replacing a file. Empty when cancelled.
    virtual QString SaveFileName(QWidget* parent, const QString& suggested, const QString& filter = QString(),
                                 const QString& title = QString()) = 0;
    // The format of a table export or import (TTableFormatDialog), starting
    // at `current`; nothing when cancelled.
    virtual std::optional<TTableFormat> TableFormat(QWidget* parent, bool import, TTableFormat current) = 0;
    // A message box with an empty title and an OK button, for information.
    virtual void Inform(QWidget* parent, const QString& text) = 0;
    // The same for an error, with the icon of its kind.
    virtual void ShowError(QWidget* parent, const QString& text, TErrorKind kind) = 0;
    void Warn(QWidget* parent, const QString& text) { ShowError(parent, text, TErrorKind::Warning); }
    void Fail(QWidget* parent, const QString& text) { ShowError(parent, text, TErrorKind::Critical); }
    // A message box with an empty title and Yes/No buttons; true for Yes.
    virtual bool AskYesNo(QWidget* parent, const QString& text) = 0;
    // A question with a button for each choice and 取消: the index of the
    // choice, or -1 when cancelled.
    virtual int AskChoice(QWidget* parent, const QString& text, const QStringList& choices) = 0;
    // A one-line text to edit, starting from `current`; a null string when cancelled.
    virtual QString AskText(QWidget* parent, const QString& label, const QString& current) = 0;
    // The question before leaving a record with unwritten edits: 写入 / 放弃 /
    // 取消 (Esc and closing the box cancel).
    virtual TUnwrittenAnswer AskUnwritten(QWidget* parent, const QString& text) = 0;
};

// The real dialogs. Their texts are plain text (a path shows its "_", "&"
// and "<" as they are); the file and folder dialogs start in the folder
// used last (kept in the settings).
class TDialogPrompts : public TPrompts {
public:
    QString OpenFileName(QWidget* parent, const QString& filter = QString(), const QString& title = QString()) override;
    QString FolderName(QWidget* parent, const QString& title = QString()) override;
    QString SaveFileName(QWidget* parent, const QString& suggested, const QString& filter = QString(),
                         const QString& title = QString()) override;
    int AskChoice(QWidget* parent, const QString& text, const QStringList& choices) override;
    std::optional<TTableFormat> TableFormat(QWidget* parent, bool import, TTableFormat current) override;
    void Inform(QWidget* parent, const QString& text) override;
    void ShowError(QWidget* parent, const QString& text, TErrorKind kind) override;
    bool AskYesNo(QWidget* parent, const QString& text) override;
    QString AskText(QWidget* parent, const QString& label, const QString& current) override;
    TUnwrittenAnswer AskUnwritten(QWidget* parent, const QString& text) override;
};
