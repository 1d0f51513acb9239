// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Application.h"

#include <QMessageBox>

#include <exception>
#include <new>

// Events pass through notify, which catches whatever a handler throws and gives Report a text for
// it; Report wraps the text and hands it to the reporter set beforehand, or without one to a
// message box over the active window.
TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        Report(QCoreApplication::translate("TApplication", "内存不足"));
    } catch (const std::exception& e) {
        Report(QString::fromUtf8(e.what()));
    } catch (...) {
        Report(QCoreApplication::translate("TApplication", "未知错误"));
    }
    // False tells the sender that the event was not handled.
    return false;
}

void TApplication::Report(const QString& what)
{
    const QString text = QCoreApplication::translate("TApplication", "程序内部出错，当前操作已中止:\n%1").arg(what);
    if (report_) {
        report_(text);
        return;
    }
    QMessageBox::critical(activeWindow(), QString(), text);
}
