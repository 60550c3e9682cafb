/*
 * Runs the help viewer as a program, taking the file and an optional context from the command
 * line. Claim decides what this process becomes: it ends at once if an open viewer took the
 * request, shows an error if the file cannot be opened, and otherwise shows its window and enters
 * the event loop.
 */
#include "platform/winhelp/program.h"

#include "platform/gui/msgdlg.h"
#include "platform/gui/sessionbus.h"
#include "platform/winhelp/viewer.h"

#include <QApplication>
#include <QStringList>

namespace winhelp {

int Main(int argc, char** argv)
{
    platform::KeepFromSilentSessionBus();  // before anything waits on it
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("WINHELP"));
    QApplication::setApplicationDisplayName(QStringLiteral("Aide"));

    const QStringList args = QApplication::arguments().mid(1);
    const QString file = args.value(0), context = args.value(1);
    HelpViewer viewer;
    ViewerInstance instance;
    // This text is shown when no file was given, as Claim is then skipped. Once the lambda runs,
    // Load's result replaces it, empty on success.
    QString error = QStringLiteral("Aucun fichier d'aide n'est indiqué.");
    const auto role =
        file.isEmpty() ? ViewerInstance::Role::Failed : instance.Claim(file, context, [&] {
            error = viewer.Load(file, context);
            return error.isEmpty();
        });
    switch (role) {
    case ViewerInstance::Role::Handed:
        return 0;
    case ViewerInstance::Role::Failed:
        platform::MessageDlg(error, platform::TMsgDlgType::mtError, platform::mbOK, 0);
        return 1;
    case ViewerInstance::Role::Serving:
    case ViewerInstance::Role::Alone:
        break;
    }
    QObject::connect(&instance, &ViewerInstance::Requested, &viewer, &HelpViewer::ShowRequest);
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &instance,
                     &ViewerInstance::StopServing);
    viewer.show();
    return QApplication::exec();
}

}  // namespace winhelp
