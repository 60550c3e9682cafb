// WINHELP <file> [<context>]: shows a help file at its contents or at one topic.
// Exit code 1 when the file cannot be opened (the user has been told in a box).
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
    winhelp::HelpViewer viewer;
    if (!viewer.Open(args.value(0), args.value(1)))
        return 1;
    viewer.show();
    return QApplication::exec();
}
