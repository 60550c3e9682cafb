// settings_close <settings file>: reads the settings as the main window's creation does,
// turns every flag over, and writes them as its close does. Exit 0 when written, 2 when
// the write was refused. The kill test runs it under fault injection.
#include "mainwin/reglages.h"
#include "platform/errors.h"
#include "platform/sound/library.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 64;
    const QString path = QString::fromLocal8Bit(argv[1]);
    // No sound library: its audio threads would make file calls of their own.
    const platform::ScopedLibrarySearchDirs noSoundCard({QStringLiteral("/nonexistent")});
    Tchrono1 chrono;
    LitReglages(path, chrono);
    for (const Reglage& r : kReglages)
        chrono.*r.propriete = !(chrono.*r.propriete);
    try {
        EcritReglages(path, chrono);
    } catch (const platform::EIniFileError& error) {
        std::fprintf(stderr, "%s\n", error.Message().toUtf8().constData());
        return 2;
    }
    return 0;
}
