// SPDX-License-Identifier: GPL-3.0-or-later
// Program entry of both editions; QUARNEL_TRADITIONAL selects the edition.

#include "ui/Application.h"
#include "ui/Edition.h"
#include "ui/MainFrm.h"

#ifndef QUARNEL_TRADITIONAL
#define QUARNEL_TRADITIONAL 0
#endif

int main(int argc, char* argv[])
{
    // Nothing thrown while an event is handled leaves the event loop.
    TApplication app(argc, argv);
    // The application's own name (taskbar grouping, window class); the window
    // keeps its caption as it is.
    QApplication::setApplicationName(ApplicationName);
    // Where the settings (the recently opened files) and the user's name
    // files are kept; quarnel-tables finds the name files by the same names.
    QApplication::setOrganizationName(OrganizationName);
    const TEdition edition = QUARNEL_TRADITIONAL ? TEdition::Traditional : TEdition::Simplified;
    InstallEdition(app, edition);
    // Each edition is its own desktop entry, so that the desktop matches the
    // window to it.
    QGuiApplication::setDesktopFileName(edition == TEdition::Traditional ? "io.github.quarnel.Quarnel.zhHant"
                                                                         : "io.github.quarnel.Quarnel");
    // The window's and every dialog's, on each system (Windows takes the
    // taskbar's from the .exe).
    QApplication::setWindowIcon(ProgramIcon());
    TMain window(edition);
    window.show();
    window.OpenArguments(QApplication::arguments());
    return app.exec();
}
