// The lap-time table and its average, and the component's 1000 entries as its limit.
#include "mainwintest.h"

#include "platform/gui/clipboard.h"
#include "timing/timetext.h"

using namespace mainwin_tests;

class TestTable : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Env> env;
    // Obtained from env->Open() and not deleted here; cleanup() clears it once env is gone, so
    // that no stale pointer is left.
    TSDIAppForm* w = nullptr;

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

    // The state before any time is recorded: headings are set, but table and average stay hidden
    // and the window keeps the 0.5 proportion.
    void headings()
    {
        QCOMPARE(Row(w, 0), QStringLiteral("n°|Temps intermédiaire|Intervalle de Temps"));
        QCOMPARE(w->StringGrid1->ColCount(), 3);
        QCOMPARE(w->StringGrid1->FixedCols(), 1);
        QCOMPARE(w->StringGrid1->FixedRows(), 1);
        QCOMPARE(w->StringGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!w->StringGrid1->isVisible());
        QVERIFY(!w->LabelMoyenne->isVisible());
        QVERIFY(!w->LabelMoy->isVisible());
        QCOMPARE(w->LabelMoyenne->text(), QStringLiteral("Moyenne : "));
        QCOMPARE(w->Rapport, 0.5L);
        QCOMPARE(int(w->NbLignes), 0);
    }

    void startStopWithoutLap()
    {
        Click(w->StartStopBtn);
        env->clock.Advance(Hms(0, 0, 7, 25));
        Click(w->StartStopBtn);
        QCOMPARE(int(w->NbLignes), 1);
        QCOMPARE(w->StringGrid1->RowCount(), 2);
        QCOMPARE(Row(w, 1), QStringLiteral("1|") + Duree(725) + u'|');
        QVERIFY(w->StringGrid1->isVisible());
        QVERIFY(w->LabelMoyenne->isVisible());
        QVERIFY(w->LabelMoy->isVisible());
        QCOMPARE(w->Rapport, 0.8L);
        QCOMPARE(w->TailleExterieure().height(),
                 platform::Nearest(w->TailleExterieure().width() * 0.8));
        // One time, no interval: the average shows the zero duration.
        QCOMPARE(w->LabelMoy->text(), QStringLiteral(" 00h 00' 00\" 00  "));
    }

    // The average is taken over the intervals, not the times: (1500 + 2000) / 2 = 1750, shown as
    // 17" 50.
    void threeLaps()
    {
        Laps(*env, w, {1000, 2500, 4500});
        QCOMPARE(int(w->NbLignes), 3);
        QCOMPARE(Row(w, 1), QStringLiteral("1|") + Duree(1000) + u'|');
        QCOMPARE(Row(w, 2), QStringLiteral("2|") + Duree(2500) + u'|' + Duree(1500));
        QCOMPARE(Row(w, 3), QStringLiteral("3|") + Duree(4500) + u'|' + Duree(2000));
        QCOMPARE(w->LabelMoy->text(), QStringLiteral(" 00h 00' 17\" 50  "));
        QCOMPARE(w->StringGrid1->Row(), 3);  // the last row is the current one
        // A double click on a cell does not edit it.
        const QRect cell = w->StringGrid1->visualItemRect(w->StringGrid1->item(2, 1));
        QTest::mouseDClick(w->StringGrid1->viewport(), Qt::LeftButton, {}, cell.center());
        // An editor opened by the double click would be a visible child of the viewport.
        for (const QWidget* editor : w->StringGrid1->viewport()->findChildren<QWidget*>())
            QVERIFY(!editor->isVisible());
        QCOMPARE(Row(w, 2), QStringLiteral("2|") + Duree(2500) + u'|' + Duree(1500));
    }

    void resetAndRunAgain()
    {
        Laps(*env, w, {1000, 2500, 4500});
        Click(w->StartStopBtn);
        Click(w->AZeroBtn);
        QCOMPARE(int(w->NbLignes), 0);
        QCOMPARE(w->Rapport, 0.5L);
        QVERIFY(!w->StringGrid1->isVisible());
        QVERIFY(!w->LabelMoyenne->isVisible());
        QVERIFY(!w->LabelMoy->isVisible());
        for (int r = 1; r <= 4; ++r)
            QCOMPARE(Row(w, r), QStringLiteral("||"));
        QCOMPARE(w->TailleExterieure().height(),
                 platform::Nearest(w->TailleExterieure().width() * 0.5));
        Laps(*env, w, {300});
        QCOMPARE(int(w->NbLignes), 1);
        QCOMPARE(Row(w, 1), QStringLiteral("1|") + Duree(300) + u'|');
        QCOMPARE(Row(w, 2), QStringLiteral("||"));
        QCOMPARE(w->StringGrid1->RowCount(), 2);
    }

    // Each stop adds a row with a continuing number; resuming alone adds none.
    void stopAndResume()
    {
        Click(w->StartStopBtn);
        env->clock.Advance(500);
        Click(w->StartStopBtn);  // stop at 5 s
        QCOMPARE(int(w->NbLignes), 1);
        env->clock.Advance(1000);  // paused: does not count
        Click(w->StartStopBtn);    // resume
        QCOMPARE(int(w->NbLignes), 1);
        env->clock.Advance(200);
        Click(w->StartStopBtn);  // stop at 7 s
        QCOMPARE(int(w->NbLignes), 2);
        // 500 + 200 = 700: the pause of 1000 is in neither the time nor the interval.
        QCOMPARE(Row(w, 2), QStringLiteral("2|") + Duree(700) + u'|' + Duree(200));
        QCOMPARE(w->LabelMoy->text(), Duree(200));
    }

    // The countdown drops the times and hides the table.
    void countdownHidesTheTable()
    {
        // The stopwatch is still running when the countdown is chosen.
        Laps(*env, w, {1000, 2000});
        Click(w->MinutBtn);
        QCOMPARE(int(w->NbLignes), 0);
        QVERIFY(!w->StringGrid1->isVisible());
        QCOMPARE(Row(w, 1), QStringLiteral("||"));
    }

    // Past the component's 1000 entries: the table, the average and the copy stop at 1000
    // and read nothing beyond. The table says once that it is full; the stop's time takes
    // its last row.
    void pastTheCapacity()
    {
        Click(w->StartStopBtn);
        const int laps = kCapaciteTempsInter + 7;
        for (int i = 1; i <= laps; ++i) {
            env->clock.Advance(i < kCapaciteTempsInter ? 100 + i % 3 : 5000);
            Click(w->TInterBtn);
        }
        QCOMPARE(int(w->chrono->NbTempsInter), laps);
        QCOMPARE(int(w->NbLignes), kCapaciteTempsInter - 1);
        QCOMPARE(int(env->boxes.size()), 1);
        QVERIFY(env->boxes[0].text.startsWith(QStringLiteral("La table des temps est pleine")));
        env->clock.Advance(5000);
        Click(w->StartStopBtn);
        const auto& t = w->chrono->TabTempsInter;
        QCOMPARE(int(w->NbLignes), kCapaciteTempsInter);
        QCOMPARE(w->StringGrid1->RowCount(), kCapaciteTempsInter + 1);
        QCOMPARE(DureeStr(t[1000]), w->chrono->tempsStr());  // the time it stopped at
        QCOMPARE(Row(w, kCapaciteTempsInter),
                 QStringLiteral("1000|") + DureeStr(t[1000]) + u'|' + DureeStr(t[1000] - t[999]));
        const double mean = (t[1000] - t[1]) / 999.0;
        QCOMPARE(w->LabelMoy->text(), DureeStr(mean));
        QVERIFY(qAbs(w->Moyenne() - mean) < 1e-12);
        w->CopierNombre1->trigger();
        const QStringList lines = platform::ClipboardText().split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), kCapaciteTempsInter + 2);  // headings, 1000 rows, empty tail
        QVERIFY(lines[1000].startsWith(QStringLiteral("1000\t")));
        QVERIFY(lines.last().isEmpty());
        // Resumed and stopped again: full, and nothing more is said.
        Click(w->StartStopBtn);
        Click(w->TInterBtn);
        Click(w->StartStopBtn);
        QCOMPARE(int(env->boxes.size()), 1);
        // A new series may fill it again, and is told again.
        Click(w->AZeroBtn);
        Click(w->StartStopBtn);
        for (int i = 1; i <= kCapaciteTempsInter; ++i) {
            env->clock.Advance(10);
            Click(w->TInterBtn);
        }
        QCOMPARE(int(env->boxes.size()), 2);
    }
};

QTEST_MAIN(TestTable)
#include "tst_mainwin_table.moc"
