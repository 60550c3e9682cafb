// WINHELP for tests that start it as a program with no one to close its boxes: each box is
// written to stderr and answered with OK, so a viewer that cannot open its file ends.
#include "platform/gui/msgdlg.h"
#include "platform/winhelp/program.h"

#include <cstdio>

int main(int argc, char** argv)
{
    platform::SetMessageBoxHook([](const platform::MessageBoxRecord& box) {
        std::fprintf(stderr, "%s: %s\n", box.caption.toUtf8().constData(),
                     box.text.toUtf8().constData());
        std::fflush(stderr);
        return int(platform::mrOk);
    });
    return winhelp::Main(argc, argv);
}
