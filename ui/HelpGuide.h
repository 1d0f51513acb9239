// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The short guide of the 帮助 menu (F1): opening a file, writing, undo, the
// change journal and sharing a patch, in the edition's language.

#include <QDialog>

class QTextBrowser;

class THelpGuide : public QDialog {
    Q_OBJECT
public:
    explicit THelpGuide(QWidget* parent);

    // The guide's text (HTML), translated.
    static QString Text();

    // Shows the window's guide, one per window, beside it; the window stays usable.
    static void ShowFor(QWidget* window);
};
