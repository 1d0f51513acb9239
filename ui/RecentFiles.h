// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The files opened last, newest first, kept between runs in the program's
// settings, and the menu that lists them.

#include <QMenu>
#include <QStringList>

#include <functional>

class TRecentFiles : public QObject {
    Q_OBJECT
public:
    static constexpr int Kept = 8;

    // open: what choosing a listed file that still exists does. gone: what
    // the user is told about one that no longer exists (it leaves the list).
    TRecentFiles(QMenu* menu, std::function<void(const QString&)> open, std::function<void(const QString&)> gone,
                 QObject* parent);

    QStringList Files() const;
    // A file opened just now moves to the top.
    void Add(const QString& path);
    void Remove(const QString& path);

private:
    void Store(const QStringList& files);
    void Rebuild();

    QMenu* menu_;
    std::function<void(const QString&)> open_;
    std::function<void(const QString&)> gone_;
};
