// The program's beep over its whole run: installed for its life, and at its end, after a
// recent beep, the event loop runs until the tone's output has closed (Qt 6.4 may abort at
// exit while one is open); after none, the end is at once.
#include "platform/audio/tonebeep.h"
#include "platform/sound/beep.h"
#include "platform/sound/library.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <memory>

class TstProgramBeep : public QObject {
    Q_OBJECT
private slots:

    void endWaitsForTheOutput_data()
    {
        QTest::addColumn<bool>("beep");
        QTest::addColumn<int>("sinceBeepMs");
        QTest::addRow("no beep: no wait") << false << 0;
        QTest::addRow("a beep just now: until its output closed") << true << 0;
        QTest::addRow("a beep long ago: no wait") << true << platform::kToneOutputClosedMs;
    }
    void endWaitsForTheOutput()
    {
        QFETCH(bool, beep);
        QFETCH(int, sinceBeepMs);
        auto program = std::make_unique<platform::ProgramBeep>();
        QVERIFY(platform::CurrentBeepSink() != nullptr);
        QElapsedTimer sinceBeep;
        if (beep) {
            platform::MessageBeep(0);
            sinceBeep.start();
        }
        if (sinceBeepMs > 0)
            QTest::qWait(sinceBeepMs);
        bool loopRan = false;
        QTimer::singleShot(0, this, [&loopRan] { loopRan = true; });
        program.reset();
        const bool waits = beep && sinceBeepMs == 0;
        QCOMPARE(loopRan, waits);
        if (waits)
            QVERIFY2(sinceBeep.elapsed() >= platform::kToneOutputClosedMs,
                     qPrintable(QString::number(sinceBeep.elapsed())));
        QCOMPARE(platform::CurrentBeepSink(), nullptr);
        QCoreApplication::processEvents();  // the posted call of a row that did not wait
    }

private:
    // No tone here: the wait must not depend on one being heard. The program's bell goes
    // with the test object.
    platform::ScopedLibrarySearchDirs search_{{QStringLiteral("/nonexistent")}};
    platform::ScopedBellHook bell_{platform::CurrentBellHook()};
};

QTEST_MAIN(TstProgramBeep)
#include "tst_programbeep.moc"
