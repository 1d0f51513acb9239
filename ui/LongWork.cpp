// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LongWork.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <exception>
#include <functional>
#include <new>
#include <thread>
#include <utility>

namespace {

// Holds back the user's input to everything but the progress dialog. Input
// from the system reaches a window object first (the dialog's own, or the
// main window's), which hands it on to the widget under the pointer or with
// the focus, and a key may go to a shortcut instead: the dialog's window,
// its widgets and its shortcut (Esc) are let through. Esc held back from
// another window still asks the work to stop: before the dialog shows, the
// main window has the keyboard, and the user's Esc must not be lost.
class TInputHold : public QObject {
public:
    TInputHold(QWidget* allowed, std::function<void()> onEscape) : allowed_(allowed), onEscape_(std::move(onEscape))
    {
        qApp->installEventFilter(this);
    }
    ~TInputHold() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Close: break;
        default: return false;
        }
        if (watched == allowed_->windowHandle())
            return false;
        // The dialog, its widgets and its own objects (the shortcut of Esc).
        for (const QObject* object = watched; object; object = object->parent())
            if (object == allowed_)
                return false;
        // Held at the first object it reaches, so each press counts once.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            onEscape_();
        event->ignore();
        return true;
    }

private:
    QWidget* allowed_;
    std::function<void()> onEscape_;
};

// How often the dialog shows the work's progress.
constexpr int TickMs = 40;
// The dialog appears only when the work takes longer than this.
constexpr int ShowAfterMs = 400;

}  // namespace

TLongWorkResult RunLongWork(QWidget* parent, const QString& label, const std::function<TStatus(const TProgress&)>& work)
{
    std::atomic<int64_t> done{0}, total{0};
    std::atomic<bool> cancel{false}, finished{false};

    QProgressDialog dialog(label, QCoreApplication::translate("TLongWork", "取消"), 0, 1000, parent);
    dialog.setObjectName("ProgressDialog");
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumDuration(ShowAfterMs);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] { cancel = true; });
    dialog.setValue(0);  // starts the wait before the dialog appears
    // As 取消 does: the dialog stops waiting to show, the work is asked to stop.
    TInputHold hold(&dialog, [&] {
        if (!dialog.wasCanceled())
            dialog.cancel();
        cancel = true;
    });
    // One turn before the work starts: a cancel already asked for counts.
    QCoreApplication::processEvents();
    if (dialog.wasCanceled())
        cancel = true;

    QEventLoop loop;
    TLongWorkResult result;
    const TProgress progress = [&](int64_t now, int64_t all) {
        done = now;
        total = all;
        return !cancel.load();
    };
    std::thread worker([&] {
        try {
            result.Status = work(progress);
        } catch (const std::bad_alloc&) {
            result.Status = TStatus::Failure("out of memory");
        } catch (const std::exception& e) {
            result.Status = TStatus::Failure(e.what());
        } catch (...) {
            result.Status = TStatus::Failure("unexpected failure");
        }
        finished = true;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    QTimer tick;
    tick.setInterval(TickMs);
    QObject::connect(&tick, &QTimer::timeout, &dialog, [&] {
        const int64_t all = total.load();
        if (all > 0 && !cancel)
            dialog.setValue(static_cast<int>(std::min<int64_t>(999, done.load() * 1000 / all)));
        else
            dialog.setValue(dialog.value());  // lets the dialog appear after its wait
    });
    tick.start();
    if (!finished)
        loop.exec();
    worker.join();
    tick.stop();
    result.Cancelled = cancel;
    return result;
}
