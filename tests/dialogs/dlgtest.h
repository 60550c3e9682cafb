// What the dialog tests share: pinned regional settings and fonts, a recorded message box
// and help viewer, a modal showing driven from inside its loop, the tab chain, screenshots.
#pragma once

#include "platform/gui/fonts.h"
#include "platform/gui/msgdlg.h"
#include "platform/files/programs.h"
#include "platform/gui/winhelp.h"
#include "platform/sound/library.h"
#include "platform/time/regional.h"
#include "tests/support/modals.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace dialog_tests {

// The result ShowModal gives when the action inside the loop left the dialog open.
inline constexpr int kLeftOpen = -77;

struct Launch {
    QString program;
    QStringList args;
};

// Installed for the lifetime of the object.
class DialogTestEnv {
public:
    DialogTestEnv()
    {
        platform::InstallFontSubstitutes();
        // Only a stand-in viewer here, and no multimedia library: no sound card.
        QFile viewer(dir.filePath(QStringLiteral("WINHELP")));
        if (viewer.open(QIODevice::WriteOnly)) {
            viewer.write("#!/bin/sh\nexit 0\n");
            viewer.close();
            viewer.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }
    DialogTestEnv(const DialogTestEnv&) = delete;
    DialogTestEnv& operator=(const DialogTestEnv&) = delete;

    void Clear()
    {
        boxes.clear();
        launches.clear();
        onBox = nullptr;
        boxGuard.Reset();
    }

    QTemporaryDir dir;
    std::vector<platform::MessageBoxRecord> boxes;
    std::vector<Launch> launches;
    std::function<void(const platform::MessageBoxRecord&)> onBox;
    testing_support::RepeatGuard boxGuard;

private:
    static platform::RegionalSettings Regional()
    {
        platform::RegionalSettings regional;
        regional.TimeSeparator = u':';
        return regional;
    }

    platform::ScopedRegional regional_{Regional()};
    platform::ScopedLibrarySearchDirs searchDirs_{{dir.path()}};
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
        return static_cast<int>(platform::mrOk);
    }};
};

// Shows `dialog` modally through `showModal` and runs `action` inside its loop, once it is
// shown. A dialog the action leaves open is ended with kLeftOpen.
template <typename Dialog>
int RunModal(Dialog* dialog, const std::function<void()>& action)
{
    QTimer::singleShot(0, dialog, [dialog, action] {
        if (action)
            action();
        if (dialog->isVisible())
            dialog->done(kLeftOpen);
    });
    return dialog->ShowModal();
}

// Makes the window the active one, as a click on it would.
inline bool Activate(QWidget* window)
{
    window->activateWindow();
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

// The object names of the widgets that Tab visits, in the focus chain's order from `first`.
inline QStringList TabChain(QWidget* first)
{
    QStringList names;
    QWidget* window = first->window();
    QWidget* w = first;
    do {
        if (w != window && window->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus))
            names << w->objectName();
        w = w->nextInFocusChain();
    } while (w && w != first && names.size() < 50);
    return names;
}

// Object names of the widgets that hold the focus as Tab is pressed `count` times.
inline QStringList TabVisits(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        names << (focus ? focus->objectName() : QStringLiteral("<none>"));
    }
    return names;
}

// A click on a check box or radio button, on its mark (Qt takes clicks on the mark and
// the caption only).
inline void ClickMark(QWidget* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Writes the window's picture to the build's screenshot folder.
inline bool SaveScreenshot(QWidget* window, const QString& name)
{
    QDir().mkpath(QStringLiteral(TOCALIS_SCREENSHOT_DIR));
    return window->grab().save(QStringLiteral(TOCALIS_SCREENSHOT_DIR "/") + name);
}

}  // namespace dialog_tests
