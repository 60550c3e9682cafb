// WINHELP <file> [<context>]: shows a help file at its contents or at one topic, in the
// viewer already open on that file when there is one (see instance.h); this process then
// ends at once. Exit code 1 when the file cannot be opened (the user has been told in a box).
#include "platform/gui/msgdlg.h"
#include "platform/winhelp/viewer.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>

namespace {

// End-to-end tests run this program with no one to close its boxes: with
// TOCALIS_MSGBOX_ECHO set, each box is written to stderr and answered with OK instead.
void EchoBoxesIfAsked()
{
    if (!qEnvironmentVariableIsSet("TOCALIS_MSGBOX_ECHO"))
        return;
    platform::SetMessageBoxHook([](const platform::MessageBoxRecord& box) {
        std::fprintf(stderr, "%s: %s\n", box.caption.toUtf8().constData(),
                     box.text.toUtf8().constData());
        std::fflush(stderr);
        return int(platform::mrOk);
    });
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("WINHELP"));
    QApplication::setApplicationDisplayName(QStringLiteral("Aide"));
    EchoBoxesIfAsked();

    const QStringList args = QApplication::arguments().mid(1);
    const QString file = args.value(0), context = args.value(1);
    winhelp::HelpViewer viewer;
    winhelp::ViewerInstance instance;
    QString error = QStringLiteral("Aucun fichier d'aide n'est indiqué.");
    const auto role =
        file.isEmpty() ? winhelp::ViewerInstance::Role::Failed : instance.Claim(file, context, [&] {
            error = viewer.Load(file, context);
            return error.isEmpty();
        });
    switch (role) {
    case winhelp::ViewerInstance::Role::Handed:
        return 0;
    case winhelp::ViewerInstance::Role::Failed:
        platform::MessageDlg(error, platform::TMsgDlgType::mtError, platform::mbOK, 0);
        return 1;
    case winhelp::ViewerInstance::Role::Serving:
    case winhelp::ViewerInstance::Role::Alone:
        break;
    }
    QObject::connect(&instance, &winhelp::ViewerInstance::Requested, &viewer,
                     &winhelp::HelpViewer::ShowRequest);
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &instance,
                     &winhelp::ViewerInstance::StopServing);
    viewer.show();
    return QApplication::exec();
}
