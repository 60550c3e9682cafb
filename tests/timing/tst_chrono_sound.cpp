// The probe of the multimedia library and the rings, with small fake libraries.
#include "platform/sound/library.h"
#include "tests/support/countingbeep.h"
#include "tests/support/fakeclock.h"
#include "tests/support/testchrono.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <memory>

using testing_support::CountingBeep;
using testing_support::FakeClock;
using testing_support::Hms;
using testing_support::TestChrono;

namespace {

QString FakeDir(const char* variant)
{
    return QStringLiteral(TOCALIS_FAKES_DIR "/") + QLatin1String(variant);
}

double Secs(double s) { return s / 86400.0; }

}  // namespace

class TstChronoSound : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<CountingBeep> beeps;
    std::unique_ptr<QTemporaryDir> cwd;
    QString oldCwd;
    using LogFn = const char* (*)();
    using ResetFn = void (*)();

    // A component probing the recording library, in a directory holding both sounds.
    std::unique_ptr<TestChrono> Recording()
    {
        platform::SetLibrarySearchDirs({FakeDir("recording")});
        auto c = std::make_unique<TestChrono>();
        if (!c->SBDispo)
            return c;
        reinterpret_cast<ResetFn>(platform::GetProcAddress(c->HMMSystem, "fakeResetLog"))();
        return c;
    }
    static QString Log(const TestChrono& c)
    {
        auto log = reinterpret_cast<LogFn>(platform::GetProcAddress(c.HMMSystem, "fakeCallLog"));
        return log ? QString::fromLocal8Bit(log()) : QStringLiteral("<no log>");
    }
    void WriteSound(const char* name)
    {
        QFile f(QDir::current().filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
    }
    // Runs a 1-second countdown to its end.
    void RunOut(TestChrono& c)
    {
        c.ModeRebours();
        c.TRebours = Secs(1);
        c.StartStop();
        clock->Advance(50);
        c.Timer();
        clock->Advance(50);
        c.Timer();
        QCOMPARE(c.Mode, c.RepetMinut ? Tmode::MReboursStart : Tmode::MREboursStop);
    }

private slots:
    void init()
    {
        clock = std::make_unique<FakeClock>();
        beeps = std::make_unique<CountingBeep>();
        cwd = std::make_unique<QTemporaryDir>();
        oldCwd = QDir::currentPath();
        QDir::setCurrent(cwd->path());
    }
    void cleanup()
    {
        QDir::setCurrent(oldCwd);
        cwd.reset();
        beeps.reset();
        clock.reset();
        platform::SetLibrarySearchDirs({});
    }

    void probe_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("loadFails");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("hasSndPlaySound");
        QTest::addRow("no library") << "nolib" << false << true << false << false;
        QTest::addRow("not a library") << "broken" << false << true << false << false;
        QTest::addRow("no waveOutGetNumDevs") << "nonumdevs" << false << false << false << false;
        QTest::addRow("no device") << "zerodevs" << false << false << false << false;
        QTest::addRow("no sndPlaySound") << "nosnd" << true << false << true << false;
        QTest::addRow("usable") << "recording" << true << false << true << true;
    }
    void probe()
    {
        QFETCH(QString, variant);
        QFETCH(bool, available);
        QFETCH(bool, loadFails);
        QFETCH(bool, kept);
        QFETCH(bool, hasSndPlaySound);
        platform::SetLibrarySearchDirs({FakeDir(variant.toLatin1().constData())});
        const int heldBefore = platform::LoadedLibraryCount();
        TestChrono c;
        QCOMPARE(c.SBDispo, available);
        QCOMPARE(c.HMMSystem < 32, loadFails);
        // A kept library's handle stays valid; a released one's does not.
        QCOMPARE(platform::GetProcAddress(c.HMMSystem, "waveOutGetNumDevs") != nullptr, kept);
        if (!kept)
            QCOMPARE(platform::LoadedLibraryCount(), heldBefore);
        QCOMPARE(c.PSndPlaySound != nullptr, hasSndPlaySound);
        // Silencing never fails, whatever the probe found.
        c.StopSon();
        QVERIFY(!c.TimerBip->Enabled());
    }

    // A component made while the probe is put off loads nothing until its first Sonde();
    // then it finds what a probe at once finds, and a second Sonde() loads nothing more.
    void deferredProbe_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("available");
        QTest::addRow("usable") << "recording" << true;
        QTest::addRow("no device") << "zerodevs" << false;
        QTest::addRow("no library") << "nolib" << false;
    }
    void deferredProbe()
    {
        QFETCH(QString, variant);
        QFETCH(bool, available);
        platform::SetLibrarySearchDirs({FakeDir(variant.toLatin1().constData())});
        const int heldBefore = platform::LoadedLibraryCount();
        Tchrono1::DiffereLaSonde(true);
        auto atOnce = qScopeGuard([] { Tchrono1::DiffereLaSonde(false); });
        TestChrono c;
        QVERIFY(!c.SBDispo);
        QVERIFY(c.HMMSystem < 32);
        QCOMPARE(platform::LoadedLibraryCount(), heldBefore);
        c.Sonde();
        QCOMPARE(c.SBDispo, available);
        QCOMPARE(c.PSndPlaySound != nullptr, available);
        QCOMPARE(platform::GetProcAddress(c.HMMSystem, "waveOutGetNumDevs") != nullptr, available);
        const int held = platform::LoadedLibraryCount();
        c.Sonde();
        QCOMPARE(platform::LoadedLibraryCount(), held);
        // Components made once the program stops putting the probe off probe at once.
        Tchrono1::DiffereLaSonde(false);
        TestChrono later;
        QCOMPARE(later.SBDispo, available);
    }

    // A ring on the card before anything ran the probe: the probe runs first, and the
    // sound is played.
    void deferredProbeRunsBeforeTheFirstSound()
    {
        WriteSound("Minut.wav");
        platform::SetLibrarySearchDirs({FakeDir("recording")});
        const platform::HINSTANCE library = platform::LoadLibrary(QStringLiteral("mmsystem"));
        QVERIFY(library >= 32);
        auto release = qScopeGuard([library] { platform::FreeLibrary(library); });
        reinterpret_cast<ResetFn>(platform::GetProcAddress(library, "fakeResetLog"))();
        auto log = reinterpret_cast<LogFn>(platform::GetProcAddress(library, "fakeCallLog"));
        Tchrono1::DiffereLaSonde(true);
        auto atOnce = qScopeGuard([] { Tchrono1::DiffereLaSonde(false); });
        TestChrono c;
        QVERIFY(!c.SBDispo);
        c.SonSB = true;
        RunOut(c);
        QVERIFY(c.SBDispo);
        QCOMPARE(QString::fromLocal8Bit(log()), QStringLiteral("Minut.wav|1\n"));
    }

    void countdownEndPlaysMinut_data()
    {
        QTest::addColumn<bool>("continuous");
        QTest::addColumn<QString>("call");
        QTest::addRow("once") << false << "Minut.wav|1\n";
        QTest::addRow("looped") << true << "Minut.wav|9\n";
    }
    void countdownEndPlaysMinut()
    {
        QFETCH(bool, continuous);
        QFETCH(QString, call);
        WriteSound("MINUT.WAV");  // found whatever the case on disk
        auto c = Recording();
        QVERIFY(c->SBDispo);
        c->SonSB = true;
        c->SonContinu = continuous;
        RunOut(*c);
        QCOMPARE(Log(*c), call);
        QCOMPARE(beeps->Take(), 2);  // start and end: the speaker is not chosen
        // Only StopSon stops the card, not the mode commands.
        c->ReboursStop();
        c->ModeChrono();
        QCOMPARE(Log(*c), call);
        c->StopSon();
        QCOMPARE(Log(*c), call + "(null)|1\n");
    }

    void alarmPlaysReveilOnce()
    {
        WriteSound("Reveil.wav");
        auto c = Recording();
        c->SonSB = true;
        c->ActiveAlarm = true;
        c->TAlarm = Secs(8 * 3600);
        clock->AdvanceTo(Hms(7, 59, 0));
        c->Timer();  // ticks before the window arm the alarm
        clock->AdvanceTo(Hms(8, 0, 0));
        for (int i = 0; i < 20; ++i) {
            c->Timer();
            clock->Advance(100);
        }
        QCOMPARE(Log(*c), QStringLiteral("Reveil.wav|1\n"));
    }

    void missingSoundFilePlaysNothing()
    {
        auto c = Recording();
        c->SonSB = true;
        c->SonHP = true;
        RunOut(*c);
        QCOMPARE(Log(*c), QString());
        QCOMPARE(beeps->Take(), 2 + 20);  // no fallback needed: the speaker rings as chosen
    }

    void speakerOnlyWhenTheCardIsMissing()
    {
        WriteSound("Minut.wav");
        platform::SetLibrarySearchDirs({FakeDir("nolib")});
        TestChrono c;
        c.SonSB = true;  // possible through the settings file
        RunOut(c);
        QCOMPARE(beeps->Take(), 2);  // silent card, no fallback
        c.SonHP = true;
        RunOut(c);
        QCOMPARE(beeps->Take(), 2 + 20);
    }

    void deviceWithoutSndPlaySound()
    {
        WriteSound("Minut.wav");
        platform::SetLibrarySearchDirs({FakeDir("nosnd")});
        TestChrono c;
        QVERIFY(c.SBDispo);
        c.SonSB = true;
        RunOut(c);  // must not call through a null entry
        c.StopSon();
        QCOMPARE(beeps->Take(), 2);
    }

    void continuousSpeakerRing()
    {
        platform::SetLibrarySearchDirs({FakeDir("nolib")});
        TestChrono c;
        c.SonHP = true;
        c.SonContinu = true;
        RunOut(c);
        QCOMPARE(beeps->Take(), 2);  // the ring itself is on the beep timer
        QVERIFY(c.TimerBip->IsTicking());
        QCOMPARE(c.TimerBip->Interval(), 200u);
        c.TimerBip->Timer();
        QCOMPARE(beeps->Take(), 3);
        // The countdown commands leave it ringing; clock and stopwatch modes stop it.
        c.ModeRebours();
        c.ReboursStart();
        QVERIFY(c.TimerBip->IsTicking());
        c.ModeChrono();
        QVERIFY(!c.TimerBip->IsTicking());
        c.SonneHP();
        c.ModeHeure();
        QVERIFY(!c.TimerBip->IsTicking());
        c.SonneHP();
        const int clears = beeps->clears;
        c.StopSon();
        QVERIFY(!c.TimerBip->IsTicking());
        QCOMPARE(beeps->clears, clears + 1);  // queued beeps are dropped too
    }

    void continuousAlarmOutlastsItsWindow()
    {
        platform::SetLibrarySearchDirs({FakeDir("nolib")});
        TestChrono c;
        c.SonHP = true;
        c.SonContinu = true;
        c.ActiveAlarm = true;
        c.TAlarm = Secs(9 * 3600);
        clock->AdvanceTo(Hms(8, 59, 0));
        c.Timer();
        clock->AdvanceTo(Hms(9, 0, 0, 50));
        c.Timer();
        QVERIFY(c.TimerBip->IsTicking());
        QVERIFY(!c.AlarmArmee);
        clock->Advance(Hms(0, 1, 0));
        c.Timer();
        QVERIFY(c.AlarmArmee);
        QVERIFY(c.TimerBip->IsTicking());
        c.StopSon();
        QVERIFY(!c.TimerBip->IsTicking());
    }

    void repeatingCountdownReplaysEachRun()
    {
        WriteSound("Minut.wav");
        auto c = Recording();
        c->SonSB = true;
        c->SonContinu = true;
        c->RepetMinut = true;
        RunOut(*c);
        clock->Advance(100);
        c->Timer();
        QCOMPARE(int(c->NbRepet), 3);
        QCOMPARE(Log(*c), QStringLiteral("Minut.wav|9\nMinut.wav|9\n"));
    }
};

QTEST_GUILESS_MAIN(TstChronoSound)
#include "tst_chrono_sound.moc"
