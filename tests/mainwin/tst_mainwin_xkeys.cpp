// The main window's keys as the X server delivers them: presses and releases apart, real
// modal loops for the boxes and dialogs they open, and the keyboard focus after each modal,
// with or without a window manager (TOCALIS_TEST_WM=false).
#include "dialogs/reveil.h"
#include "mainwin/forms.h"
#include "mainwintest.h"
#include "tests/support/modals.h"
#include "tests/support/xsession.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QWindow>

#include <X11/keysym.h>

using namespace mainwin_tests;
using namespace testing_support;

Q_DECLARE_METATYPE(Tmode)

namespace {

const QString kWarning = QStringLiteral("le temps saisi doit être du type 23h 59' 59\"");
// How long a busy machine may take to hand on what the server sent.
constexpr int kPatience = 20000;

// Counts the key presses and releases the window system hands to the program's windows,
// the presses taken as shortcuts instead, and the mouse buttons let go (and on which window).
class Delivered : public QObject {
public:
    Delivered() { qApp->installEventFilter(this); }
    int presses = 0;
    int releases = 0;
    int shortcuts = 0;
    int buttonsUp = 0;
    QPointer<QWindow> releasedOn;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (auto* window = qobject_cast<QWindow*>(watched)) {
            if (event->type() == QEvent::KeyPress) {
                ++presses;
            } else if (event->type() == QEvent::KeyRelease) {
                ++releases;
            } else if (event->type() == QEvent::MouseButtonRelease) {
                ++buttonsUp;
                releasedOn = window;
            }
        } else if (event->type() == QEvent::Shortcut) {
            ++shortcuts;
        }
        return false;
    }
};

// The widget's window is shown, and the X server has it where Qt does: a window that the
// window manager is still placing, or that has just gone, takes a click elsewhere.
bool WhereQtHasIt(QWidget* widget)
{
    QWidget* top = widget->window();
    const QWindow* handle = top->windowHandle();
    return widget->isVisible() && handle && handle->isExposed() &&
           xsession::IsMapped(top->winId()) &&
           xsession::ClientGeometry(top->winId()) == QRect(top->mapToGlobal(QPoint()), top->size());
}

}  // namespace

class TestXKeys : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Env> env;
    std::unique_ptr<ModalAnswers> modals;
    std::unique_ptr<Delivered> delivered;
    TSDIAppForm* w = nullptr;

    // A click as a hand makes it: the next input only once the program has had this one.
    // Clicks that follow each other faster are sometimes lost between the server and the
    // window, with a window manager.
    // A click that does not arrive where it was aimed fails the step at once.
    void ClickAt(QWidget* widget, QPoint local)
    {
        // Settled: where Qt has it on two looks a little apart.
        QElapsedTimer since;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         if (!WhereQtHasIt(widget)) {
                             since.invalidate();
                             return false;
                         }
                         if (!since.isValid())
                             since.start();
                         return since.elapsed() >= 50;
                     },
                     kPatience),
                 qPrintable(widget->objectName() + QStringLiteral(": its window never settled")));
        QWindow* target = widget->window()->windowHandle();
        const int up = delivered->buttonsUp;
        xsession::Click(widget->mapToGlobal(local));
        QVERIFY2(QTest::qWaitFor([&] { return delivered->buttonsUp > up; }, kPatience),
                 qPrintable(widget->objectName() + QStringLiteral(": the click never came")));
        QVERIFY2(delivered->releasedOn == target,
                 qPrintable(widget->objectName() + QStringLiteral(": the click went to ") +
                            (delivered->releasedOn ? delivered->releasedOn->title()
                                                   : QStringLiteral("a window now gone"))));
    }
    void ClickOn(QWidget* widget) { ClickAt(widget, widget->rect().center()); }

    // Waits until the program has had `presses` key presses in all.
    bool Await(int presses)
    {
        return QTest::qWaitFor([&] { return delivered->presses >= presses; }, kPatience);
    }
    // Sends the keys and waits until the program has them all.
    bool Type(std::initializer_list<unsigned long> keysyms)
    {
        const int expected = delivered->presses + int(keysyms.size());
        for (unsigned long k : keysyms)
            xsession::Key(k);
        return Await(expected);
    }
    bool FocusByClick(QWidget* widget)
    {
        ClickOn(widget);
        return QTest::qWaitFor([widget] { return widget->hasFocus(); }, kPatience);
    }
    // The main window is active again and the server sends it the keys.
    bool KeyboardBack()
    {
        return QTest::qWaitFor(
            [this] {
                return w->isActiveWindow() && xsession::FocusWindow() == quintptr(w->winId());
            },
            kPatience);
    }
    void Countdown()
    {
        ClickOn(w->MinutBtn);
        QTRY_COMPARE(w->chrono->Mode, Tmode::MREboursStop);
        QVERIFY(w->MaskEdit1->isVisible());
    }
    void Stopwatch()
    {
        ClickOn(w->ChronoBtn);
        QTRY_COMPARE(w->chrono->Mode, Tmode::MChronoStop);
        QVERIFY(!w->MaskEdit1->isVisible());
    }
    // Opens a menu of the bar and clicks one of its items.
    void ChooseItem(QAction* entry, QAction* item)
    {
        QMenuBar* bar = w->menuBar();
        ClickAt(bar, bar->actionGeometry(entry).center());
        QMenu* menu = entry->menu();
        QTRY_VERIFY(menu->isVisible());
        ClickAt(menu, menu->actionGeometry(item).center());
    }

    // A user answering a box: lets go of the Enter that raised it, if held (the release
    // reaches the box, in its loop), then presses Enter on it.
    void ReleaseEnter()
    {
        const int releases = delivered->releases;
        xsession::KeyUp(XK_Return);
        // None comes when the key was not held.
        (void)QTest::qWaitFor([&] { return delivered->releases > releases; }, 2000);
    }
    void ReleaseThenEnter()
    {
        ReleaseEnter();
        xsession::Key(XK_Return);
    }
    // Everything sent so far has been handled: a key the window only passes on.
    bool Handled() { return Type({XK_Shift_L}); }
    // Where the mode keys are tried: from the stopwatch or countdown as the test names it,
    // reached from a stopwatch at zero.
    void Prepare(const QString& state)
    {
        // Through the countdown, which resets the stopwatch; a second click on a mode button
        // just clicked would be a double click.
        if (w->chrono->Mode != Tmode::MREboursStop)
            Countdown();
        Stopwatch();
        w->MaskEdit1->SetEditText(QStringLiteral("00h 01' 00\""));
        if (state.startsWith(QLatin1String("stopwatch "))) {
            QVERIFY(Type({XK_Return}));
            QTRY_COMPARE(w->chrono->Mode, Tmode::MChronoStart);
            for (int lap = 1; lap <= 2; ++lap) {
                env->clock.Advance(150);
                QVERIFY(Type({XK_space}));
                QTRY_COMPARE(int(w->NbLignes), lap);
            }
            if (state.endsWith(QLatin1String("kept"))) {
                env->clock.Advance(150);
                QVERIFY(Type({XK_Return}));
                QTRY_COMPARE(w->chrono->Mode, Tmode::MChronoCumul);
                QVERIFY(FocusByClick(w->StringGrid1));
            }
        } else if (state.startsWith(QLatin1String("countdown "))) {
            Countdown();
            if (state.endsWith(QLatin1String("running"))) {
                QVERIFY(Type({XK_Return}));
                QTRY_COMPARE(w->chrono->Mode, Tmode::MReboursStart);
                env->clock.Advance(150);
            } else {
                QVERIFY(FocusByClick(w->MaskEdit1));
            }
        }
        QVERIFY(Handled());
        env->beeps.Take();
    }
    // Everything a user sees of the window and hears, after a mode was chosen.
    QString Seen()
    {
        const auto onOff = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
        QWidget* focus = QApplication::focusWidget();
        return QStringList{
            QStringLiteral("mode %1").arg(int(w->chrono->Mode)),
            QStringLiteral("down ") + onOff(w->ChronoBtn->Down()) + onOff(w->MinutBtn->Down()),
            QStringLiteral("enabled ") + onOff(w->StartStopBtn->isEnabled()) +
                onOff(w->TInterBtn->isEnabled()) + onOff(w->AZeroBtn->isEnabled()),
            QStringLiteral("start ") + (GlyphIs(w->StartStopBtn, "BITMAP_6") ? "stop " : "play ") +
                w->StartStopBtn->Hint(),
            QStringLiteral("edit ") + onOff(w->MaskEdit1->isVisible()) + w->MaskEdit1->EditText(),
            QStringLiteral("runs ") + onOff(w->LabelRepet->isVisible()) +
                QString::number(w->chrono->NbRepet),
            QStringLiteral("rows %1 of %2").arg(w->NbLignes).arg(w->chrono->NbTempsInter),
            QStringLiteral("table ") + onOff(w->StringGrid1->isVisible()),
            QStringLiteral("focus ") + (focus ? focus->objectName() : QStringLiteral("none")),
            QStringLiteral("beeps %1").arg(env->beeps.Take()),
            QStringLiteral("boxes %1").arg(modals->boxes.size())}
            .join(u'\n');
    }

    // The pointer rests away from the window: the keyboard alone must reach it.
    void PointerAway()
    {
        xsession::MoveMouse(w->screen()->geometry().bottomRight() - QPoint(10, 10));
    }

private slots:
    void init()
    {
        if (!xsession::Active())
            QSKIP(qPrintable(xsession::SkipReason()));
        env = std::make_unique<Env>();
        delivered = std::make_unique<Delivered>();
        modals = std::make_unique<ModalAnswers>([this](QWidget*) { ReleaseThenEnter(); });
        CreateForms(env->SettingsDir());  // the main window and its four dialogs
        w = SDIAppForm;
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        PointerAway();
    }
    void cleanup()
    {
        modals.reset();
        delivered.reset();
        DestroyForms();
        env.reset();
        w = nullptr;
    }

    // Minuterie, a click in the edit, then Chrono: the hidden edit gives up the keyboard,
    // keeps its text, and the keys act on the window.
    void hiddenEditTakesNoKeys()
    {
        Countdown();
        QVERIFY(FocusByClick(w->MaskEdit1));
        QVERIFY(Type({XK_Home, XK_0, XK_1, XK_3, XK_0, XK_4, XK_5}));
        const QString typed = QStringLiteral("01h 30' 45\"");
        QCOMPARE(w->MaskEdit1->EditText(), typed);
        Stopwatch();
        QVERIFY(w->isActiveWindow());

        // Zero (which would also erase a digit), then keys that would make the hidden length
        // invalid, then Enter.
        QVERIFY(Type({XK_BackSpace}));
        QCOMPARE(w->MaskEdit1->EditText(), typed);
        QVERIFY(Type({XK_Home, XK_9, XK_9}));
        QCOMPARE(w->MaskEdit1->EditText(), typed);
        QVERIFY(Type({XK_Return}));
        QTRY_COMPARE(w->chrono->Mode, Tmode::MChronoStart);
        QVERIFY(modals->boxes.empty());
        QCOMPARE(qRound64(w->chrono->TRebours * 86400), 90 * 60 + 45);
        QVERIFY(!w->MaskEdit1->hasFocus());
        QVERIFY(w->focusWidget() != w->MaskEdit1);

        Countdown();
        QCOMPARE(w->MaskEdit1->EditText(), typed);
    }

    // Enter raises the warning of an invalid length; the box runs its own loop, receives the
    // key's release and is answered with Enter. The press acts once all the same.
    void enterThatWarnsActsOnce_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<Tmode>("mode");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("runs");
        // The warning leaves a zero length: the countdown started runs out at its first tick,
        // and was counted once.
        QTest::addRow("countdown, the edit focused")
            << "countdown" << Tmode::MREboursStop << 0 << 1;
        QTest::addRow("stopwatch from zero, after the edit had the focus")
            << "fromZero" << Tmode::MChronoStart << 0 << 0;
        QTest::addRow("running stopwatch, the grid focused")
            << "running" << Tmode::MChronoCumul << 2 << 0;
    }
    void enterThatWarnsActsOnce()
    {
        QFETCH(QString, situation);
        QFETCH(Tmode, mode);
        QFETCH(int, rows);
        QFETCH(int, runs);
        const QString invalid = QStringLiteral("24h 00' 00\"");
        if (situation == QLatin1String("running")) {
            ClickOn(w->StartStopBtn);
            QTRY_COMPARE(w->chrono->Mode, Tmode::MChronoStart);
            env->clock.Advance(150);
            ClickOn(w->TInterBtn);
            QTRY_COMPARE(int(w->NbLignes), 1);
            env->clock.Advance(150);
            QVERIFY(FocusByClick(w->StringGrid1));
            w->MaskEdit1->SetEditText(invalid);  // left in the hidden edit
        } else {
            Countdown();
            w->MaskEdit1->SetEditText(invalid);
            QVERIFY(FocusByClick(w->MaskEdit1));
            if (situation == QLatin1String("fromZero"))
                Stopwatch();
        }
        const int presses = delivered->presses;
        xsession::KeyDown(XK_Return);  // released once the box is up
        QTRY_COMPARE(int(modals->boxes.size()), 1);
        QTRY_VERIFY(delivered->presses >= presses + 2);  // Enter, and Enter on the box
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(KeyboardBack());
        QVERIFY(Type({XK_Shift_L}));  // everything before it has been handled
        Tick(w);
        QCOMPARE(modals->boxes[0].caption, QStringLiteral("Avertissement"));
        QCOMPARE(modals->boxes[0].text, kWarning);
        QCOMPARE(int(modals->boxes.size()), 1);
        QCOMPARE(w->chrono->Mode, mode);
        QCOMPARE(int(w->NbLignes), rows);
        QCOMPARE(w->chrono->NbRepet, runs);
        QCOMPARE(w->MaskEdit1->EditText(), QStringLiteral("00h 00' 00\""));
    }

    // A box closed with the mouse, then the focus moved to the window itself: the next Enter
    // is a new press and acts, though it comes to the window where the last one ended.
    void nextPressActsAfterABoxClosedByClick()
    {
        Countdown();
        w->MaskEdit1->SetEditText(QStringLiteral("24h 00' 00\""));
        QVERIFY(FocusByClick(w->MaskEdit1));
        modals->SetAnswer([this](QWidget* box) {
            ReleaseEnter();
            ClickOn(static_cast<QMessageBox*>(box)->buttons().value(0));
        });
        // Both presses are handed out from the same place, as the program's own loop does:
        // the second press may well be the same object as the first.
        const int presses = delivered->presses;
        xsession::KeyDown(XK_Return);
        QVERIFY(Await(presses + 1));
        QCOMPARE(int(modals->boxes.size()), 1);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(w->chrono->NbRepet, 1);
        Stopwatch();
        QVERIFY(KeyboardBack());
        xsession::Key(XK_Return);
        QVERIFY(Await(presses + 2));
        QTRY_COMPARE(w->chrono->Mode, Tmode::MChronoStart);
    }

    // Each modal window closed from the keyboard gives the keyboard back to the main window:
    // Enter starts and stops, F1 opens the help.
    void focusBackAfterModal_data()
    {
        QTest::addColumn<QString>("modal");
        QTest::addColumn<QStringList>("captions");  // each modal window, in order
        QTest::addColumn<unsigned long>("closeKey");
        const unsigned long esc = XK_Escape;
        const unsigned long enter = XK_Return;
        const auto one = [](const char* caption) { return QStringList{caption}; };
        QTest::addRow("countdown dialog, Esc") << "Minuterie1" << one("Minuterie") << esc;
        QTest::addRow("countdown dialog, Enter") << "Minuterie1" << one("Minuterie") << enter;
        QTest::addRow("alarm dialog, Esc") << "Reveil" << one("Reveil") << esc;
        QTest::addRow("alarm dialog, its warning, Enter")
            << "ReveilWarning" << QStringList{"Reveil", "Avertissement"} << enter;
        QTest::addRow("preferences dialog, Esc") << "Prfrences1" << one("Préférences") << esc;
        QTest::addRow("about box, Enter") << "About1" << one("A propos") << enter;
        QTest::addRow("warning box, Enter") << "warning" << one("Avertissement") << enter;
        QTest::addRow("close question, Esc") << "FileMenu" << one("Information") << esc;
    }
    void focusBackAfterModal()
    {
        QFETCH(QString, modal);
        QFETCH(QStringList, captions);
        QFETCH(unsigned long, closeKey);
        modals->SetAnswer([this, closeKey](QWidget*) {
            PointerAway();
            xsession::Key(closeKey);
        });
        if (modal == QLatin1String("warning")) {
            Countdown();
            w->MaskEdit1->SetEditText(QStringLiteral("24h 00' 00\""));
            ClickOn(w->StartStopBtn);
        } else if (modal == QLatin1String("FileMenu")) {
            QMenuBar* bar = w->menuBar();
            ClickAt(bar, bar->actionGeometry(w->FileMenu).center());
        } else {
            if (modal == QLatin1String("ReveilWarning"))
                ReveilDlg->MaskEdit2->SetEditText(QStringLiteral("25h 00' 00\""));
            QAction* item = nullptr;
            const std::pair<const char*, QAction*> items[] = {{"Minuterie1", w->Minuterie1},
                                                              {"Reveil", w->Reveil},
                                                              {"ReveilWarning", w->Reveil},
                                                              {"Prfrences1", w->Prfrences1},
                                                              {"About1", w->About1}};
            for (const auto& [name, action] : items)
                if (modal == QLatin1String(name))
                    item = action;
            QVERIFY(item);
            ChooseItem(item == w->About1 ? w->Help1 : w->Options1, item);
        }
        QTRY_COMPARE(modals->captions, captions);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(w->isVisible());

        QVERIFY(KeyboardBack());
        const Tmode before = w->chrono->Mode;
        QVERIFY(Type({XK_Return}));
        QTRY_VERIFY(w->chrono->Mode != before);
        const size_t launches = env->launches.size();
        xsession::Key(XK_F1);
        QTRY_COMPARE(env->launches.size(), launches + 1);
        QVERIFY(env->launches.back().program.endsWith(QStringLiteral("WINHELP")));
    }

    // F2 and F3 act exactly as a click on "Chrono" and on "Minuterie", whatever has the
    // focus: the same mode, buttons, group, edit, table and beeps, and the same focus but
    // for F3, which puts it at the start of the countdown's length, to be typed next.
    void modeKeysActAsClicks_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("button");
        QTest::addColumn<unsigned long>("key");
        QTest::addColumn<Tmode>("mode");
        const unsigned long f2 = XK_F2, f3 = XK_F3;
        QTest::addRow("F3 from a running stopwatch with laps")
            << "stopwatch running"
            << "MinutBtn" << f3 << Tmode::MREboursStop;
        QTest::addRow("F3 from a stopped stopwatch, the grid focused")
            << "stopwatch kept"
            << "MinutBtn" << f3 << Tmode::MREboursStop;
        QTest::addRow("F2 while the stopwatch runs") << "stopwatch running"
                                                     << "ChronoBtn" << f2 << Tmode::MChronoStop;
        QTest::addRow("F2 from a running countdown") << "countdown running"
                                                     << "ChronoBtn" << f2 << Tmode::MChronoStop;
        QTest::addRow("F2 from the countdown, the edit focused")
            << "countdown edited"
            << "ChronoBtn" << f2 << Tmode::MChronoStop;
        QTest::addRow("F3 on the countdown already chosen, running")
            << "countdown running"
            << "MinutBtn" << f3 << Tmode::MREboursStop;
        QTest::addRow("F3 on the countdown already chosen, the edit focused")
            << "countdown edited"
            << "MinutBtn" << f3 << Tmode::MREboursStop;
    }
    void modeKeysActAsClicks()
    {
        QFETCH(QString, state);
        QFETCH(QString, button);
        QFETCH(unsigned long, key);
        QFETCH(Tmode, mode);
        auto* target = w->findChild<platform::TSpeedButton*>(button);
        QVERIFY(target);

        Prepare(state);
        if (QTest::currentTestFailed())
            return;
        ClickOn(target);
        QTRY_COMPARE(w->chrono->Mode, mode);
        QVERIFY(Handled());
        QString byClick = Seen();
        if (key == XK_F3)
            byClick.replace(QRegularExpression(QStringLiteral("focus [^\n]*")),
                            QStringLiteral("focus MaskEdit1"));

        Prepare(state);
        if (QTest::currentTestFailed())
            return;
        const int shortcuts = delivered->shortcuts;
        xsession::Key(key);
        QTRY_VERIFY_WITH_TIMEOUT(delivered->shortcuts > shortcuts, kPatience);
        QVERIFY(Handled());
        QCOMPARE(Seen(), byClick);
        QCOMPARE(w->chrono->Mode, mode);
        QVERIFY(target->Down());
        if (key == XK_F3)
            QCOMPARE(w->MaskEdit1->cursorPosition(), 0);
    }

    // The keyboard all the way, real presses and releases: "F3, 000130, Enter" runs
    // 1 min 30 s; after it, "Tab, then type" gives the next length; and while the end rings,
    // Suppr silences without taking a digit off the length.
    void countdownByTheKeyboard()
    {
        PointerAway();
        w->chrono->SonHP = true;
        const int shortcuts = delivered->shortcuts;
        xsession::Key(XK_F3);  // taken as a shortcut, never delivered as a press
        QTRY_VERIFY_WITH_TIMEOUT(delivered->shortcuts > shortcuts, kPatience);
        QVERIFY(Type({XK_0, XK_0, XK_0, XK_1, XK_3, XK_0, XK_Return}));
        QTRY_COMPARE(w->chrono->Mode, Tmode::MReboursStart);
        QCOMPARE(qRound64(w->chrono->TRebours * 86400), 90);
        QVERIFY(Type({XK_Return, XK_Tab, XK_0, XK_0, XK_0, XK_0, XK_0, XK_2, XK_Return}));
        QTRY_COMPARE(w->chrono->Mode, Tmode::MReboursStart);
        QCOMPARE(qRound64(w->chrono->TRebours * 86400), 2);
        env->clock.Advance(100);
        Tick(w);
        env->clock.Advance(150);
        Tick(w);
        QVERIFY(w->chrono->Sonne());
        QCOMPARE(w->MaskEdit1->EditText(), QStringLiteral("00h 00' 02\""));
        QVERIFY(Type({XK_Home, XK_Delete}));
        QTRY_VERIFY(!w->chrono->Sonne());
        QCOMPARE(w->MaskEdit1->EditText(), QStringLiteral("00h 00' 02\""));
        QVERIFY(modals->boxes.empty());
    }

    // The mode buttons never take the keyboard focus, by click or by Tab.
    void modeButtonsTakeNoFocus()
    {
        Prepare(QStringLiteral("stopwatch kept"));
        if (QTest::currentTestFailed())
            return;
        ClickOn(w->MinutBtn);
        QTRY_COMPARE(w->chrono->Mode, Tmode::MREboursStop);
        QVERIFY(!w->MinutBtn->hasFocus());
        QVERIFY(FocusByClick(w->MaskEdit1));
        ClickOn(w->ChronoBtn);
        QTRY_COMPARE(w->chrono->Mode, Tmode::MChronoStop);
        QVERIFY(!w->ChronoBtn->hasFocus());
        // The stopwatch runs with a lap: the grid is there to go to.
        QVERIFY(Type({XK_Return, XK_space}));
        QTRY_COMPARE(int(w->NbLignes), 1);
        for (int i = 0; i < 6; ++i) {
            QVERIFY(Type({XK_Tab}));
            QVERIFY(!w->ChronoBtn->hasFocus());
            QVERIFY(!w->MinutBtn->hasFocus());
        }
        QCOMPARE(w->chrono->Mode, Tmode::MChronoStart);
    }
};

TOCALIS_XSESSION_TEST_MAIN(TestXKeys,
                           testing_support::xsession::FromEnvironment({QSize(1280, 1024), true}))
#include "tst_mainwin_xkeys.moc"
