// What the dialog tests share: pinned regional settings and fonts, a recorded message box
// and help viewer, a modal showing driven from inside its loop, the tab chain, screenshots.
#pragma once

#include "dialogs/about.h"
#include "dialogs/minut.h"
#include "dialogs/prefer.h"
#include "dialogs/reveil.h"
#include "platform/gui/fonts.h"
#include "platform/gui/msgdlg.h"
#include "platform/files/programs.h"
#include "platform/gui/winhelp.h"
#include "platform/sound/library.h"
#include "platform/time/regional.h"
#include "tests/support/modals.h"
#include "tests/support/platformenv.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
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

// The four dialogs as the entry point makes them, in the program's order after the main
// window (a plain widget here, holding the alarm mark), on one component; gone in the
// reverse order.
struct DialogSet {
    DialogTestEnv env;
    std::unique_ptr<QWidget> mainWindow = std::make_unique<QWidget>();
    QLabel* labelAl = new QLabel(QStringLiteral("Al"), mainWindow.get());
    std::unique_ptr<Tchrono1> chrono = std::make_unique<Tchrono1>();
    std::unique_ptr<TAboutBox> about = std::make_unique<TAboutBox>(mainWindow.get());
    std::unique_ptr<TMinuterieDlg> minut =
        std::make_unique<TMinuterieDlg>(chrono.get(), mainWindow.get());
    std::unique_ptr<TReveilDlg> reveil =
        std::make_unique<TReveilDlg>(chrono.get(), labelAl, mainWindow.get());
    std::unique_ptr<TpreferencesDlg> prefs =
        std::make_unique<TpreferencesDlg>(chrono.get(), mainWindow.get());

    QDialog* Named(const QString& name) const
    {
        for (QDialog* d : {static_cast<QDialog*>(about.get()), static_cast<QDialog*>(minut.get()),
                           static_cast<QDialog*>(reveil.get()), static_cast<QDialog*>(prefs.get())})
            if (d->objectName() == name)
                return d;
        return nullptr;
    }
    // Shows `d` through its own ShowModal, running `action` inside its loop (RunModal).
    int ShowModalOf(QDialog* d, const std::function<void()>& action) const
    {
        if (d == minut.get())
            return RunModal(minut.get(), action);
        if (d == reveil.get())
            return RunModal(reveil.get(), action);
        if (d == prefs.get())
            return RunModal(prefs.get(), action);
        return RunModal(about.get(), action);
    }
};

// A set's parts under the names the dialog tests use, for a test class to inherit.
struct DialogParts {
    void Bind(DialogSet& set)
    {
        env = &set.env;
        mainWindow = set.mainWindow.get();
        labelAl = set.labelAl;
        chrono = set.chrono.get();
        about = set.about.get();
        minut = set.minut.get();
        reveil = set.reveil.get();
        prefs = set.prefs.get();
    }
    DialogTestEnv* env = nullptr;
    QWidget* mainWindow = nullptr;  // stands for the main window and its alarm mark
    QLabel* labelAl = nullptr;
    Tchrono1* chrono = nullptr;
    TAboutBox* about = nullptr;
    TMinuterieDlg* minut = nullptr;
    TReveilDlg* reveil = nullptr;
    TpreferencesDlg* prefs = nullptr;
};

}  // namespace dialog_tests
