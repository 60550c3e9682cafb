// The real TOCALIS.EXE with a sound server that accepts and never answers (a socket that
// listens and stays silent, as a frozen server or a stale one looks) for its PULSE_SERVER,
// on a private X display, ringing on the sound card until silenced: the window keeps its
// caption going through its start and a ring, the ring falls back to the speaker and the
// traces say why, and the program quits promptly with its settings written, by SIGTERM and
// by its own close.
#include "platform/audio/pulseout.h"
#include "tests/playback/program.h"
#include "tests/support/silentsocket.h"

#include <QTest>

using namespace testing_support;

namespace {

// A caption shows the time to the second; the window waits for the server's outputs up to
// kOutputCountMs once after its first paint, and half a second at a ring on the card; the
// rest is room for a loaded machine.
constexpr qint64 kLongestCaptionMs = 1000 + platform::kOutputCountMs + 1000;
// The program's own wait at its end is the tail of its last beep (1.5 s); the rest is room
// for a loaded machine. A program whose tone waited on the server took 24 s.
constexpr int kQuitMs = 10000;

}  // namespace

class TstProgramSilentServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!xsession::Start({{1280, 1024}, false}) && xsession::ToolMissing())
            QSKIP(qPrintable(xsession::SkipReason()));
        QVERIFY2(xsession::Active(), qPrintable(xsession::SkipReason()));
    }

    void ringsAndQuits_data()
    {
        QTest::addColumn<bool>("bySignal");
        QTest::addRow("SIGTERM") << true;
        QTest::addRow("the window's close") << false;
    }
    void ringsAndQuits()
    {
        QFETCH(bool, bySignal);
        QTemporaryDir dir;
        SilentSocket silent(dir.filePath("native"));
        QVERIFY(silent.Ok());
        QProcessEnvironment env;
        env.insert("PULSE_SERVER", "unix:" + QString::fromLocal8Bit(silent.Path()));
        env.insert("HOME", dir.path());  // no client configuration of the user's
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        playback::Program p;
        const QString started = p.Start(QStringLiteral(TOCALIS_DISK_DIR), env);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        QTest::qWait(1000 + platform::kOutputCountMs);  // the count is over
        p.StartOneSecondCountdown();
        QTest::qWait(3000);
        QVERIFY2(p.LongestCaptionMs() <= kLongestCaptionMs,
                 qPrintable(QStringLiteral("one caption lasted %1 ms").arg(p.LongestCaptionMs())));

        const qint64 ms = p.Quit(bySignal, kQuitMs);
        const QString traces = p.Traces();
        QVERIFY2(ms != playback::Program::kNoQuestion,
                 qPrintable("the close asked nothing; its traces:\n" + traces));
        QVERIFY2(ms >= 0, qPrintable(QStringLiteral("still running after %1 ms; its traces:\n%2")
                                         .arg(kQuitMs)
                                         .arg(traces)));
        qInfo("ended %lld ms after it was asked", ms);
        QVERIFY(p.ExitedCleanly());
        QVERIFY(p.Settings().contains("RepetMinuterie=0"));
        // The outputs were not counted in time: no card, so the speaker rings.
        QVERIFY2(traces.contains(u"the device count: no answer within 2000 ms"),
                 qPrintable(traces));
        QVERIFY2(traces.contains(u"Minut.wav") && traces.contains(u"the speaker rings instead"),
                 qPrintable(traces));
    }
};

QTEST_GUILESS_MAIN(TstProgramSilentServer)
#include "tst_program_silent_server.moc"
