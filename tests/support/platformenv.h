// What the window tests share, installed for the lifetime of the object and put back after
// it: the regional settings pinned, the fonts' substitutes, every message box recorded and
// answered (the same box coming back for ever stops the test), every program start recorded,
// and a platform directory holding a stand-in help viewer and no multimedia library, so no
// sound card.
#pragma once

#include "platform/files/programs.h"
#include "platform/gui/fonts.h"
#include "platform/gui/msgdlg.h"
#include "platform/sound/library.h"
#include "platform/time/regional.h"
#include "tests/support/modals.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <vector>

namespace testing_support {

struct Launch {
    QString program;
    QStringList args;
};

class PlatformEnv {
public:
    explicit PlatformEnv(QChar decimal = u'.') : regional_(Regional(decimal))
    {
        platform::InstallFontSubstitutes();
        QFile viewer(platformDir.filePath(QStringLiteral("WINHELP")));
        if (viewer.open(QIODevice::WriteOnly)) {
            viewer.write("#!/bin/sh\nexit 0\n");
            viewer.close();
            viewer.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    PlatformEnv(const PlatformEnv&) = delete;
    PlatformEnv& operator=(const PlatformEnv&) = delete;

    QTemporaryDir platformDir;
    std::vector<platform::MessageBoxRecord> boxes;
    std::vector<Launch> launches;
    int answer = platform::mrOk;  // the button every box "presses"
    std::function<void(const platform::MessageBoxRecord&)> onBox;
    RepeatGuard boxGuard;

private:
    static platform::RegionalSettings Regional(QChar decimal)
    {
        platform::RegionalSettings regional;
        regional.DecimalSeparator = decimal;
        return regional;
    }

    // After the members they use; put back in the reverse order.
    platform::ScopedRegional regional_;
    platform::ScopedLibrarySearchDirs searchDirs_{{platformDir.path()}};
    platform::ScopedProgramLauncher launcher_{
        [this](const QString& program, const QStringList& args) {
            launches.push_back({program, args});
            return true;
        }};
    platform::ScopedMessageBoxHook boxHook_{[this](const platform::MessageBoxRecord& box) {
        boxGuard.Seen(box.caption, box.text);
        boxes.push_back(box);
        if (onBox)
            onBox(box);
        return answer;
    }};
};

}  // namespace testing_support
