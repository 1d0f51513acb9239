// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Long work on the open file (an import, the return to the original, a
// patch of a large disc image, an undo of a large change) runs on a thread
// of its own while the window's event loop keeps turning. A progress dialog
// shows how far it got once it takes a while; its 取消 asks the work to
// stop, which the core does only while nothing is written yet. While the
// work runs, the user's input to every other window is held back: the
// document belongs to the work until it ends.

#include "base/Status.h"
#include "document/Document.h"

#include <QString>

#include <functional>

class QWidget;

struct TLongWorkResult {
    TStatus Status;
    bool Cancelled = false;  // the user asked it to stop (it may have finished all the same)
};

// Runs `work` with a progress callback and waits for it, the event loop
// turning. An exception the work throws comes back as a failure.
TLongWorkResult RunLongWork(QWidget* parent, const QString& label,
                            const std::function<TStatus(const TProgress&)>& work);
