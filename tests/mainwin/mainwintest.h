// What the main window's tests share: the injected clock and beep sink, recorded message
// boxes and help launches, pinned regional settings and fonts, a settings directory, and
// helpers that drive the window through its real widgets.
#pragma once

#include <initializer_list>

#include "mainwin/sdimain.h"
#include "platform/gui/application.h"
#include "platform/gui/bitmaps.h"
#include "platform/gui/fonts.h"
#include "platform/gui/msgdlg.h"
#include "platform/files/programs.h"
#include "platform/gui/winhelp.h"
#include "platform/sound/library.h"
#include "platform/time/regional.h"
#include "platform/time/timevalue.h"
#include "tests/support/countingbeep.h"
#include "tests/support/fakeclock.h"
#include "tests/support/modals.h"
#include "tests/support/platformenv.h"

#include <QApplication>
#include <QList>
#include <QResizeEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace mainwin_tests {

using testing_support::Hms;

using testing_support::Launch;

inline platform::TDateTime Seconds(double s) { return s / 86400.0; }

// The offscreen platform says so each time the window's height limits change; a real
// windowing system takes them as size hints.
inline QtMessageHandler& PreviousHandler()
{
    static QtMessageHandler previous = nullptr;
    return previous;
}
inline void DropSizeHintNotes(QtMsgType type, const QMessageLogContext& context,
                              const QString& text)
{
    if (text.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    if (PreviousHandler())
        PreviousHandler()(type, context, text);
}

// Installed for the lifetime of the object: one per test function.
class Env : public testing_support::PlatformEnv {
public:
    // The clock starts at `startCs` (hundredths of the day).
    explicit Env(QChar decimal = u'.', long long startCs = Hms(12, 0, 0))
        : PlatformEnv(decimal), clock(738000, startCs)
    {
        PreviousHandler() = qInstallMessageHandler(DropSizeHintNotes);
        platform::Application().SetTitle(QStringLiteral("Tocalis"));
        platform::Application().SetHelpFile(QStringLiteral("TOCALIHP.HLP"));
        QApplication::setQuitOnLastWindowClosed(false);
    }
    ~Env()
    {
        window.reset();
        qInstallMessageHandler(PreviousHandler());
    }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

    QString SettingsDir() const { return settingsDir.path(); }
    QString SettingsFile(const QString& name = QStringLiteral("Tocalis.ini")) const
    {
        return settingsDir.filePath(name);
    }
    void WriteSettings(const QByteArray& text, const QString& name = QStringLiteral("Tocalis.ini"))
    {
        QFile f(SettingsFile(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QByteArray ReadSettings(const QString& name = QStringLiteral("Tocalis.ini")) const
    {
        QFile f(SettingsFile(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A new main window on the settings directory, shown and exposed.
    TSDIAppForm* Open()
    {
        window = std::make_unique<TSDIAppForm>(SettingsDir());
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("main window not exposed");
        // Its placement once exposed (made smaller to fit the screen) is part of its opening.
        QCoreApplication::sendPostedEvents();
        return window.get();
    }

    QTemporaryDir settingsDir;
    testing_support::FakeClock clock;
    testing_support::CountingBeep beeps;
    std::unique_ptr<TSDIAppForm> window;
};

// --- driving the window -----------------------------------------------------------------

inline void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

// A key as the platform delivers it: to the focused widget of the window, or the window.
inline void Press(TSDIAppForm* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    QWidget* target = focus && focus->window() == w ? focus : w;
    QTest::keyClick(target, key, mods);
}

// What the frame adds to the window's own size (the offscreen platform draws a thin one).
inline QSize FrameExtra(const QWidget* w) { return w->frameGeometry().size() - w->size(); }

// The window's outer sizes as its resize events report them, frame added, and whether each
// came from the windowing system (spontaneous) or from the window's own correction.
class SizeRecorder : public QObject {
public:
    explicit SizeRecorder(QWidget* window) : window_(window) { window->installEventFilter(this); }
    ~SizeRecorder() override { window_->removeEventFilter(this); }
    struct Size {
        QSize outer;
        bool fromSystem;
    };
    QList<Size> sizes;
    int Corrections() const
    {
        return int(
            std::count_if(sizes.begin(), sizes.end(), [](const Size& s) { return !s.fromSystem; }));
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize)
            sizes.push_back(
                {static_cast<QResizeEvent*>(e)->size() + FrameExtra(window_), e->spontaneous()});
        return false;
    }

private:
    QWidget* window_;
};

// The height that `rapport` gives a window `width` wide, rounded as the layout rounds.
inline int Proportional(int width, double rapport) { return platform::Nearest(width * rapport); }

// Sizes the window from outside so that its outer size is width x height, as a drag does.
inline void DragTo(QWidget* w, int width, int height)
{
    const QSize extra = FrameExtra(w);
    w->resize(width - extra.width(), height - extra.height());
    QCoreApplication::processEvents();
}

// One tick of chrono (it fires chronoTimer first, then computes), and of Timer1.
inline void Tick(TSDIAppForm* w) { w->chrono->Timer(); }

// Starts the stopwatch and takes a lap at each elapsed time given in hundredths.
inline void Laps(Env& env, TSDIAppForm* w, std::initializer_list<long long> at)
{
    Click(w->StartStopBtn);
    long long now = 0;
    for (long long cs : at) {
        env.clock.Advance(cs - now);
        now = cs;
        Click(w->TInterBtn);
    }
}
inline void TickUi(TSDIAppForm* w) { w->Timer1->Timer(); }

inline bool GlyphIs(const platform::TSpeedButton* button, const char* bitmap)
{
    return button->Glyph().toImage() == platform::LoadBitmap(QString::fromLatin1(bitmap)).toImage();
}

inline QString Row(const TSDIAppForm* w, int row)
{
    return w->StringGrid1->Cells(0, row) + u'|' + w->StringGrid1->Cells(1, row) + u'|' +
           w->StringGrid1->Cells(2, row);
}

// " 00h 00' 17\" 50  ": the duration text of a number of hundredths.
inline QString Duree(long long cs)
{
    return QStringLiteral(" %1h %2' %3\" %4  ")
        .arg(cs / 360000, 2, 10, QLatin1Char('0'))
        .arg(cs / 6000 % 60, 2, 10, QLatin1Char('0'))
        .arg(cs / 100 % 60, 2, 10, QLatin1Char('0'))
        .arg(cs % 100, 2, 10, QLatin1Char('0'));
}

// Opens a menu of the bar with a click on its title; returns the popup once shown.
inline QMenu* OpenMenu(TSDIAppForm* w, QAction* entry)
{
    QMenuBar* bar = w->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(entry).center());
    QMenu* menu = entry->menu();
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }))
        return nullptr;
    return menu;
}

inline bool SaveScreenshot(QWidget* window, const QString& name)
{
    QDir().mkpath(QStringLiteral(TOCALIS_SCREENSHOT_DIR));
    return window->grab().save(QStringLiteral(TOCALIS_SCREENSHOT_DIR "/") + name);
}

}  // namespace mainwin_tests
