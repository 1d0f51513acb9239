// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/RecentFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

constexpr const char* SettingsKey = "RecentFiles";

}  // namespace

TRecentFiles::TRecentFiles(QMenu* menu, std::function<void(const QString&)> open,
                           std::function<void(const QString&)> gone, QObject* parent)
    : QObject(parent), menu_(menu), open_(std::move(open)), gone_(std::move(gone))
{
    // Fills the menu from the settings at once, before any file is opened in this run.
    Rebuild();
}

QStringList TRecentFiles::Files() const
{
    QStringList files = QSettings().value(SettingsKey).toStringList();
    // Empty entries are dropped before the cut, so they take no place among the eight.
    files.removeAll(QString());
    return files.mid(0, Kept);
}

void TRecentFiles::Add(const QString& path)
{
    // The absolute form lets a file opened by a relative path match its earlier entry.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList files = Files();
    // Removing before prepending moves an entry instead of doubling it: A, B, C with C added
    // becomes C, A, B. A ninth file pushes the oldest out.
    files.removeAll(absolute);
    files.prepend(absolute);
    Store(files.mid(0, Kept));
}

void TRecentFiles::Remove(const QString& path)
{
    QStringList files = Files();
    files.removeAll(path);
    Store(files);
}

void TRecentFiles::Store(const QStringList& files)
{
    QSettings().setValue(SettingsKey, files);
    // Add and Remove both write through here, which keeps menu and settings in step.
    Rebuild();
}

void TRecentFiles::Rebuild()
{
    menu_->clear();
    const QStringList files = Files();
    menu_->setEnabled(!files.isEmpty());
    for (int i = 0; i < files.size(); ++i) {
        // The number is filled in before the path, so a "%1" inside a path stays as it is.
        const QString path = files[i];
        // "&1 name" for the keyboard; the full path where the status tip shows.
        QAction* action = menu_->addAction(QString("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(path)));
        action->setObjectName(QString("Recent%1").arg(i + 1));
        connect(action, &QAction::triggered, this, [this, path] {
            if (QFileInfo::exists(path)) {
                open_(path);
                return;
            }
            Remove(path);
            gone_(path);
        });
    }
}
