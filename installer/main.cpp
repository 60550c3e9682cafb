// INSTALL: copies Tocalis from the installation disk in the current directory. It reads
// no arguments and sets no application title.
#include "installer/installe.h"
#include "platform/gui/fonts.h"
#include "platform/gui/sessionbus.h"

#include <QApplication>

int main(int argc, char** argv)
{
    platform::KeepFromSilentSessionBus();  // before anything waits on it
    QApplication app(argc, argv);
    platform::InstallFontSubstitutes();
    QGuiApplication::setApplicationDisplayName(QString());
    TForm1 Form1;
    Form1.show();
    return app.exec();
}
