// What the dialog tests share: pinned regional settings and fonts, a recorded message box
// and help viewer, a modal showing driven from inside its loop, the tab chain, screenshots.
#pragma once

#include "platform/gui/fonts.h"
#include "platform/gui/msgdlg.h"
#include "platform/gui/winhelp.h"
#include "platform/sound/library.h"
#include "platform/time/regional.h"
#include "tests/support/modals.h"
#include "tests/support/platformenv.h"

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

using testing_support::Launch;

// Installed for the lifetime of the object.
class DialogTestEnv : public testing_support::PlatformEnv {
public:
    void Clear()
    {
        boxes.clear();
        launches.clear();
        onBox = nullptr;
        boxGuard.Reset();
    }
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
