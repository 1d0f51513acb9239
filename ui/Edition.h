// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What makes an edition: its texts (the Traditional edition translates the
// Simplified source texts) and its look.

#include "data/Names.h"

#include <QFont>
#include <QIcon>

class QApplication;

// The dense fixed form is laid out for a 12-pixel Song face.
QFont EditionFont(TEdition edition);
// Installs the edition's translations and font on the application.
void InstallEdition(QApplication& app, TEdition edition);
// The program's icon, at every size it is drawn in (read when first drawn).
QIcon ProgramIcon();
// The edition installed last (Simplified before any): the language of the
// core's texts the window shows (captions, messages).
TEdition WindowEdition();
