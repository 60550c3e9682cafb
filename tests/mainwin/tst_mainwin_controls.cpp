// The stopwatch and countdown controls through the real buttons: the state after every
// situation of the stopwatch and the countdown, and the countdown end.
#include "mainwintest.h"

#include <QLineEdit>

using namespace mainwin_tests;

// Lets a Tmode travel through the QVariant that holds a test data column.
Q_DECLARE_METATYPE(Tmode)

class TestControls : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Env> env;
    // Points into env, which owns the window; it is valid only between init and cleanup.
    TSDIAppForm* w = nullptr;

    // S Start/Stop, L lap, Z zero, C "Chrono", M "Minuterie"; one second between them.
    void Play(const QString& actions)
    {
        for (QChar a : actions) {
            // The second passes before the action, so laps fall on whole seconds after the start:
            // in "SLL" they are taken at 1.00 and 2.00 s.
            env->clock.Advance(100);
            switch (a.unicode()) {
            case 'S':
                Click(w->StartStopBtn);
                break;
            case 'L':
                Click(w->TInterBtn);
                break;
            case 'Z':
                Click(w->AZeroBtn);
                break;
            case 'C':
                Click(w->ChronoBtn);
                break;
            case 'M':
                Click(w->MinutBtn);
                break;
            default:
                QFAIL("unknown action");
            }
            // Makes chrono compute after each action, so the next one starts from a settled state
            // and not from whatever the real timer had time to do.
            Tick(w);
        }
    }

private slots:
    void init()
    {
        env = std::make_unique<Env>();
        w = env->Open();
    }
    void cleanup()
    {
        env.reset();
        w = nullptr;
    }

    void stopwatch_data()
    {
        QTest::addColumn<QString>("actions");
        QTest::addColumn<Tmode>("mode");
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("lap");
        QTest::addColumn<bool>("zero");
        QTest::addColumn<int>("rows");  // -1: table hidden
        const auto start = Tmode::MChronoStart;
        const auto stop = Tmode::MChronoStop;
        const auto cumul = Tmode::MChronoCumul;
        // The only row where both the lap and the zero buttons are disabled: nothing has been
        // pressed yet. Compare "Chrono at start", where one click on the mode button already
        // enables zero.
        QTest::addRow("program start") << "" << stop << "BITMAP_5"
                                       << "Départ" << false << false << -1;
        QTest::addRow("Start/Stop from zero") << "S" << start << "BITMAP_6"
                                              << "Stop" << true << false << -1;
        QTest::addRow("lap") << "SL" << start << "BITMAP_6"
                             << "Stop" << true << false << 1;
        QTest::addRow("second lap") << "SLL" << start << "BITMAP_6"
                                    << "Stop" << true << false << 2;
        // Stopping keeps the two laps and swaps the enabled buttons: lap goes off, zero comes on.
        // The mode is the cumulative one, not the plain stop that the zero and Chrono buttons lead
        // to.
        QTest::addRow("Start/Stop while running") << "SLS" << cumul << "BITMAP_5"
                                                  << "Temps cumulé" << false << true << 2;
        // Resuming keeps the table, so the two laps taken before the stop are still counted.
        QTest::addRow("Start/Stop while stopped resumes") << "SLSS" << start << "BITMAP_6"
                                                          << "Stop" << true << false << 2;
        // Zero brings back the "Départ" hint of the program start but leaves its own button
        // enabled, so a second press is possible.
        QTest::addRow("zero while stopped") << "SSZ" << stop << "BITMAP_5"
                                            << "Départ" << false << true << -1;
        // Same mode as after zero, but the lap stays in the table and the hint is "Temps cumulé":
        // the mode alone does not tell whether times are still held.
        QTest::addRow("Chrono while running keeps the times")
            << "SLC" << stop << "BITMAP_5"
            << "Temps cumulé" << false << true << 1;
        QTest::addRow("Chrono at start") << "C" << stop << "BITMAP_5"
                                         << "Temps cumulé" << false << true << -1;
        QTest::addRow("Chrono pressed twice") << "SLCC" << stop << "BITMAP_5"
                                              << "Temps cumulé" << false << true << 1;
        // Passing through the countdown and back ends in the same state as a single press on
        // "Chrono" at the start.
        QTest::addRow("back from the countdown") << "MC" << stop << "BITMAP_5"
                                                 << "Temps cumulé" << false << true << -1;
    }
    void stopwatch()
    {
        QFETCH(QString, actions);
        QFETCH(Tmode, mode);
        QFETCH(QString, glyph);
        QFETCH(QString, hint);
        QFETCH(bool, lap);
        QFETCH(bool, zero);
        QFETCH(int, rows);
        Play(actions);
        TickUi(w);  // Timer1 rearranges the buttons only in the stopped countdown
        QCOMPARE(w->chrono->Mode, mode);
        QVERIFY(GlyphIs(w->StartStopBtn, glyph.toLatin1().constData()));
        QCOMPARE(w->StartStopBtn->Hint(), hint);
        // The hint must reach Qt's tooltip as well, since that is what the user sees when the
        // mouse rests on the button.
        QCOMPARE(w->StartStopBtn->toolTip(), hint);
        QVERIFY(w->StartStopBtn->isEnabled());
        QCOMPARE(w->TInterBtn->isEnabled(), lap);
        QCOMPARE(w->AZeroBtn->isEnabled(), zero);
        QCOMPARE(w->StringGrid1->isVisible(), rows >= 0);
        // A hidden table is written -1 in the data but holds no lines, so -1 is raised to 0 here;
        // the visibility check above tells the two apart from a visible table.
        QCOMPARE(int(w->NbLignes), std::max(rows, 0));
        QVERIFY(!w->MaskEdit1->isVisible());
        QVERIFY(!w->LabelRepet->isVisible());
        QVERIFY(w->ChronoBtn->Down());
        QVERIFY(!w->MinutBtn->Down());
    }

    void countdown_data()
    {
        QTest::addColumn<QString>("actions");
        QTest::addColumn<Tmode>("mode");
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<QString>("hint");
        // The run counter as shown in LabelRepet: "0" while the countdown is stopped by a button,
        // "1" during its first run.
        QTest::addColumn<QString>("counter");
        QTest::addRow("Minuterie pressed") << "M" << Tmode::MREboursStop << "BITMAP_5"
                                           << "Départ"
                                           << "0";
        QTest::addRow("Start/Stop while stopped") << "MS" << Tmode::MReboursStart << "BITMAP_6"
                                                  << "Stop"
                                                  << "1";
        QTest::addRow("Start/Stop while running") << "MSS" << Tmode::MREboursStop << "BITMAP_5"
                                                  << "Départ"
                                                  << "0";
        // The counter reads "1" again, not "2": a stop by hand puts it back to zero, and only an
        // automatic repetition counts further.
        QTest::addRow("started again") << "MSSS" << Tmode::MReboursStart << "BITMAP_6"
                                       << "Stop"
                                       << "1";
        QTest::addRow("Minuterie pressed while running")
            << "MSM" << Tmode::MREboursStop << "BITMAP_5"
            << "Départ"
            << "0";
        // The lap taken before the switch must be gone: the checks in countdown() expect a hidden
        // grid and no lines for this row too.
        QTest::addRow("from a running stopwatch with times")
            << "CSLM" << Tmode::MREboursStop << "BITMAP_5"
            << "Départ"
            << "0";
    }
    void countdown()
    {
        QFETCH(QString, actions);
        QFETCH(Tmode, mode);
        QFETCH(QString, glyph);
        QFETCH(QString, hint);
        QFETCH(QString, counter);
        // Ten minutes is far more than the four seconds that the longest action strings let pass,
        // so no countdown here can run out by itself.
        w->MaskEdit1->SetEditText(QStringLiteral("00h 10' 00\""));
        Play(actions);
        // LabelRepet and the buttons are read only after Timer1 has had its tick; Play ticks
        // chrono alone.
        TickUi(w);
        QCOMPARE(w->chrono->Mode, mode);
        QVERIFY(GlyphIs(w->StartStopBtn, glyph.toLatin1().constData()));
        QCOMPARE(w->StartStopBtn->Hint(), hint);
        QVERIFY(w->StartStopBtn->isEnabled());
        QVERIFY(!w->TInterBtn->isEnabled());
        QVERIFY(!w->AZeroBtn->isEnabled());
        QVERIFY(w->MaskEdit1->isVisible());
        QVERIFY(w->LabelRepet->isVisible());
        QCOMPARE(w->LabelRepet->text(), counter);
        QVERIFY(!w->StringGrid1->isVisible());
        QCOMPARE(int(w->NbLignes), 0);
        QVERIFY(w->MinutBtn->Down());
        QVERIFY(!w->ChronoBtn->Down());
        // 0.5 is exact in binary, so the ratio can be compared without a tolerance.
        QCOMPARE(w->Rapport, 0.5L);
    }

    // The countdown runs out by itself: the component stops it, and within one tick of
    // Timer1 the button shows play and "Départ" again, without any click.
    void countdownEnd_data()
    {
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<Tmode>("mode");
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<QString>("hint");
        // After a countdown that ran out the counter keeps "1", unlike a stop by hand, which shows
        // "0"; with repetition the second run has begun, hence "2".
        QTest::addColumn<QString>("counter");
        QTest::addRow("no repetition") << false << Tmode::MREboursStop << "BITMAP_5"
                                       << "Départ"
                                       << "1";
        QTest::addRow("repetition") << true << Tmode::MReboursStart << "BITMAP_6"
                                    << "Stop"
                                    << "2";
    }
    void countdownEnd()
    {
        QFETCH(bool, repeat);
        QFETCH(Tmode, mode);
        QFETCH(QString, glyph);
        QFETCH(QString, hint);
        QFETCH(QString, counter);
        // Set before the start, so that the setting is in place when the first run ends.
        w->chrono->RepetMinut = repeat;
        Click(w->MinutBtn);
        w->MaskEdit1->SetEditText(QStringLiteral("00h 00' 05\""));
        Click(w->StartStopBtn);
        // The order matters: chrono computes the new state first, then Timer1 carries it to the
        // label and the button.
        Tick(w);
        TickUi(w);
        QCOMPARE(w->LabelRepet->text(), QStringLiteral("1"));
        // 500 hundredths are exactly the 5 seconds entered above, so the tick that follows lands
        // on the end of the run, with no overshoot into the next one.
        env->clock.Advance(500);
        Tick(w);
        QCOMPARE(w->chrono->Mode, mode);
        QVERIFY(GlyphIs(w->StartStopBtn, "BITMAP_6"));  // nothing has told the button yet
        TickUi(w);
        QVERIFY(GlyphIs(w->StartStopBtn, glyph.toLatin1().constData()));
        QCOMPARE(w->StartStopBtn->Hint(), hint);
        QCOMPARE(w->LabelRepet->text(), counter);
        QVERIFY(!w->TInterBtn->isEnabled());
        QVERIFY(!w->AZeroBtn->isEnabled());
    }

    // The real 200 ms timer does it too, with no hand-made tick.
    void countdownEndByTheRealTimer()
    {
        Click(w->MinutBtn);
        w->MaskEdit1->SetEditText(QStringLiteral("00h 00' 01\""));
        Click(w->StartStopBtn);
        // In hundredths, so 2 seconds, twice the length of the countdown; the 200 of Timer1's
        // interval is in milliseconds.
        env->clock.Advance(200);
        Tick(w);
        QCOMPARE(w->chrono->Mode, Tmode::MREboursStop);
        QVERIFY(w->Timer1->IsTicking());
        // Only chrono was ticked by hand; this wait runs the event loop so that Timer1 can fire.
        // One second leaves room for about five of its 200 ms intervals.
        QTRY_VERIFY_WITH_TIMEOUT(GlyphIs(w->StartStopBtn, "BITMAP_5"), 1000);
        QCOMPARE(w->StartStopBtn->Hint(), QStringLiteral("Départ"));
    }

    // ChronoBtn and MinutBtn act on every click, also on the one already down.
    void modeButtonAlreadyDownStillClicks()
    {
        // A running stopwatch with one lap, so the click on the mode button has something to stop.
        Click(w->StartStopBtn);
        Click(w->TInterBtn);
        QVERIFY(w->ChronoBtn->Down());
        Click(w->ChronoBtn);
        QCOMPARE(w->chrono->Mode, Tmode::MChronoStop);
        // Zero is enabled only once the stopwatch has stopped, so this confirms that the click
        // took effect on the buttons as well as on the mode.
        QVERIFY(w->AZeroBtn->isEnabled());
        Click(w->MinutBtn);
        w->MaskEdit1->SetEditText(QStringLiteral("00h 01' 00\""));
        Click(w->StartStopBtn);
        QCOMPARE(w->chrono->Mode, Tmode::MReboursStart);
        Click(w->MinutBtn);  // already down: stops the countdown
        QCOMPARE(w->chrono->Mode, Tmode::MREboursStop);
        QVERIFY(w->MinutBtn->Down());
    }

    // The display follows chrono, one tick behind; the caption carries the date and the time.
    void displayAndCaption()
    {
        Click(w->StartStopBtn);
        // Noon plus 1 h 2 min 3.45 s: the display must show the elapsed time, 01 02 03 45, while
        // the caption shows the time of day, 13:02:03, without the hundredths.
        env->clock.Advance(Hms(1, 2, 3, 45));
        Tick(w);
        // chrono fires its handler before it computes, so the first tick computes the new time and
        // the second one displays it.
        Tick(w);
        QCOMPARE(w->LabelHeure1->Heure(), QStringLiteral("01"));
        QCOMPARE(w->LabelHeure1->Min(), QStringLiteral("02"));
        QCOMPARE(w->LabelHeure1->Sec(), QStringLiteral("03"));
        QCOMPARE(w->LabelHeure1->Csec(), QStringLiteral("45"));
        QCOMPARE(w->LabelHeure1->LabelC->text(), QStringLiteral("45"));
        const QString expected =
            QStringLiteral("Tocalis ") + w->chrono->JDate + QStringLiteral(" 13:02:03");
        QCOMPARE(w->windowTitle(), expected);
        QVERIFY(w->windowTitle().startsWith(QStringLiteral("Tocalis  ")));
    }

    // The title is set only when its text changes.
    void captionSetOnlyWhenChanged()
    {
        Tick(w);
        Tick(w);  // the first one may still copy an empty date
        int changes = 0;
        connect(w, &QWidget::windowTitleChanged, w, [&] { ++changes; });
        // The clock goes from 12:00:00.00 to 12:00:00.20 in these steps, so the text of the
        // caption stays the same on every tick.
        for (int i = 0; i < 20; ++i) {
            env->clock.Advance(1);
            Tick(w);
        }
        QCOMPARE(changes, 0);  // 20 hundredths, the same second
        // Now 12:00:01.20: the displayed second differs, and one tick must give exactly one
        // change.
        env->clock.Advance(100);
        Tick(w);
        QCOMPARE(changes, 1);
    }

    void buttonsAtStart()
    {
        QCOMPARE(w->ChronoBtn->text(), QStringLiteral("Chrono"));
        QCOMPARE(w->MinutBtn->text(), QStringLiteral("Minuterie"));
        QVERIFY(GlyphIs(w->ChronoBtn, "BITMAP_2"));
        QVERIFY(GlyphIs(w->MinutBtn, "BITMAP_7"));
        QVERIFY(GlyphIs(w->StartStopBtn, "BITMAP_5"));
        QVERIFY(GlyphIs(w->TInterBtn, "BITMAP_4"));
        QVERIFY(GlyphIs(w->AZeroBtn, "BITMAP_3"));
        QCOMPARE(w->TInterBtn->Hint(), QStringLiteral("Temps intermédiaire"));
        QCOMPARE(w->AZeroBtn->Hint(), QStringLiteral("Zéro"));
        // Without focus of their own, the buttons leave the keyboard with whichever widget had it,
        // so a click does not divert later keys.
        for (QWidget* b : {static_cast<QWidget*>(w->ChronoBtn), static_cast<QWidget*>(w->MinutBtn),
                           static_cast<QWidget*>(w->StartStopBtn),
                           static_cast<QWidget*>(w->TInterBtn), static_cast<QWidget*>(w->AZeroBtn)})
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        QCOMPARE(w->chrono->Interval(), 1u);
        QCOMPARE(w->Timer1->Interval(), 200u);
        QVERIFY(w->chrono->IsTicking());
        QVERIFY(w->Timer1->IsTicking());
        QCOMPARE(w->MaskEdit1->EditMask(), QStringLiteral("99h 99' 99\";1;0"));
        // The mask has 11 positions, six digits and five literals: two digits, "h", a space, two
        // digits, an apostrophe, a space, two digits and a quotation mark.
        QCOMPARE(w->MaskEdit1->maxLength(), 11);
        QVERIFY(w->LabelHeure1->IsLoading() == false);
        QVERIFY(!w->LabelAl->isVisible());
        // Being a child of the display, LabelAl moves with it and is destroyed with it.
        QCOMPARE(w->LabelAl->parentWidget(), static_cast<QWidget*>(w->LabelHeure1));
    }
};

QTEST_MAIN(TestControls)
#include "tst_mainwin_controls.moc"
