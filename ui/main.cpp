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
    const TEdition edition = QUARNEL_TRADITIONAL ? TEdition::Traditional : TEdition::Simplified;
    InstallEdition(app, edition);
    QApplication::setApplicationDisplayName("Zelk Static Editor");
    TMain window(edition);
    window.show();
    return app.exec();
}
