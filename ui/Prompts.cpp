// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Prompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

QString TDialogPrompts::OpenFileName(QWidget* parent, const QString& filter)
{
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!filter.isEmpty())
        dialog.setNameFilter(filter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

QString TDialogPrompts::FolderName(QWidget* parent, const QString& title)
{
    return QFileDialog::getExistingDirectory(parent, title);
}

QString TDialogPrompts::SaveFileName(QWidget* parent, const QString& suggested, const QString& filter)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!filter.isEmpty())
        dialog.setNameFilter(filter);
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

void TDialogPrompts::Inform(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, QString(), text, QMessageBox::Ok);
}

bool TDialogPrompts::AskYesNo(QWidget* parent, const QString& text)
{
    return QMessageBox::question(parent, QString(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

QString TDialogPrompts::AskText(QWidget* parent, const QString& label, const QString& current)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, QString(), label, QLineEdit::Normal, current, &ok);
    return ok ? text : QString();
}

std::optional<TTableFormat> TDialogPrompts::TableFormat(QWidget* parent, bool import, TTableFormat current)
{
    TTableFormatDialog dialog(parent, import, current);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Chosen();
}
