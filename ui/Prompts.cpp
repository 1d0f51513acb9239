// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Prompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

namespace {

constexpr const char* LastFolderKey = "Dialogs/LastFolder";

// Before a first folder is stored the value is invalid and toString() gives an empty string, with
// which Qt's dialogs start in the working directory.
QString LastFolder() { return QSettings().value(LastFolderKey).toString(); }

// Keeps the old folder when path is empty, which is how a cancelled folder dialog arrives. For a
// file, /a/b.bin stores /a; a chosen folder /a/b must be stored whole, since absolutePath() would
// cut it to /a as well.
void RememberFolderOf(const QString& path, bool isFolder)
{
    if (!path.isEmpty())
        QSettings().setValue(LastFolderKey, isFolder ? path : QFileInfo(path).absolutePath());
}

}  // namespace

QString TDialogPrompts::OpenFileName(QWidget* parent, const QString& filter, const QString& title)
{
    QFileDialog dialog(parent, title, LastFolder());
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!filter.isEmpty())
        dialog.setNameFilter(filter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // The remembered folder is taken from Qt's own form of the path, with forward slashes; only
    // the returned string gets the platform's separators.
    RememberFolderOf(dialog.selectedFiles().first(), false);
    return QDir::toNativeSeparators(dialog.selectedFiles().first());
}

QString TDialogPrompts::FolderName(QWidget* parent, const QString& title)
{
    // Cancelling gives an empty string, which needs no branch here: RememberFolderOf skips it and
    // toNativeSeparators returns it empty.
    const QString folder = QFileDialog::getExistingDirectory(parent, title, LastFolder());
    RememberFolderOf(folder, true);
    return QDir::toNativeSeparators(folder);
}

QString TDialogPrompts::SaveFileName(QWidget* parent, const QString& suggested, const QString& filter,
                                     const QString& title)
{
    // No start folder is passed, unlike in the other two dialogs: selectFile below takes it from
    // suggested when that holds a path. The folder saved to is still remembered, so the next open
    // dialog starts there.
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile admits a name that does not exist yet, which ExistingFile would refuse.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!filter.isEmpty())
        dialog.setNameFilter(filter);
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    RememberFolderOf(dialog.selectedFiles().first(), false);
    return QDir::toNativeSeparators(dialog.selectedFiles().first());
}

void TDialogPrompts::Inform(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Information, QString(), text, QMessageBox::Ok, parent);
    // Left at its default, the box would guess the format and could read a "<" in a path as
    // markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TDialogPrompts::ShowError(QWidget* parent, const QString& text, TErrorKind kind)
{
    QMessageBox box(kind == TErrorKind::Critical ? QMessageBox::Critical : QMessageBox::Warning, QString(), text,
                    QMessageBox::Ok, parent);
    box.setObjectName("ErrorMessage");
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool TDialogPrompts::AskYesNo(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    // Enter on an unread question answers No. Esc does too, as No is the one button with a
    // rejecting role, so only a deliberate Yes returns true.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

int TDialogPrompts::AskChoice(QWidget* parent, const QString& text, const QStringList& choices)
{
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QList<QPushButton*> buttons;
    for (const QString& choice : choices)
        buttons.append(box.addButton(choice, QMessageBox::AcceptRole));
    QPushButton* cancel = box.addButton(QCoreApplication::translate("TPrompts", "取消"), QMessageBox::RejectRole);
    // Esc and closing the box count as a click on this button, so clickedButton() below returns
    // it.
    box.setEscapeButton(cancel);
    // choices may be empty, and first() must not be called on an empty list; cancel is then the
    // only button.
    if (!buttons.isEmpty())
        box.setDefaultButton(buttons.first());
    box.exec();
    // The cancel button was not put into buttons, so indexOf gives -1 for it. With choices A, B, C
    // a click on B gives 1.
    return static_cast<int>(buttons.indexOf(static_cast<QPushButton*>(box.clickedButton())));
}

QString TDialogPrompts::AskText(QWidget* parent, const QString& label, const QString& current)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, QString(), label, QLineEdit::Normal, current, &ok);
    // A caller tells cancelling by isNull(); isEmpty() is also true for a line the user cleared
    // and accepted.
    return ok ? text : QString();
}

std::optional<TTableFormat> TDialogPrompts::TableFormat(QWidget* parent, bool import, TTableFormat current)
{
    TTableFormatDialog dialog(parent, import, current);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Chosen();
}

TUnwrittenAnswer TDialogPrompts::AskUnwritten(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::NoButton, parent);
    box.setObjectName("UnwrittenQuestion");
    box.setTextFormat(Qt::PlainText);
    QPushButton* write = box.addButton(QCoreApplication::translate("TPrompts", "写入"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QCoreApplication::translate("TPrompts", "放弃"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QCoreApplication::translate("TPrompts", "取消"), QMessageBox::RejectRole);
    write->setObjectName("UnwrittenWrite");
    discard->setObjectName("UnwrittenDiscard");
    cancel->setObjectName("UnwrittenCancel");
    box.setDefaultButton(write);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == write)
        return TUnwrittenAnswer::Write;
    if (box.clickedButton() == discard)
        return TUnwrittenAnswer::Discard;
    // Whatever is neither of the two explicit answers ends here, so an unclear outcome keeps the
    // user on the record and drops no edits.
    return TUnwrittenAnswer::Cancel;
}
