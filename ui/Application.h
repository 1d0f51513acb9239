// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application object of both editions: nothing thrown while an event is
// handled leaves the event loop. It is reported, the action it interrupted
// is given up, and the program goes on.

#include <QApplication>
#include <QString>

#include <functional>

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
    // How a caught failure is told: by default in a message box.
    void SetReporter(std::function<void(const QString& what)> report) { report_ = std::move(report); }

private:
    void Report(const QString& what);

    std::function<void(const QString&)> report_;
};
