// Program entry of both editions; QUARNEL_TRADITIONAL selects the edition.

#include "ui/Edition.h"
#include "ui/MainFrm.h"

#include <QApplication>

#ifndef QUARNEL_TRADITIONAL
#define QUARNEL_TRADITIONAL 0
#endif

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The application's own name (taskbar grouping, window class); the window
    // keeps its caption as it is.
    QApplication::setApplicationName("Zelk Static Editor");
    const TEdition edition = QUARNEL_TRADITIONAL ? TEdition::Traditional : TEdition::Simplified;
    InstallEdition(app, edition);
    TMain window(edition);
    window.show();
    return app.exec();
}
