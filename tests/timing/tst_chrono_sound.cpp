// The probe of the multimedia library and the rings, with small fake libraries.
#include "platform/sound/library.h"
#include "tests/support/countingbeep.h"
#include "tests/support/fakeclock.h"
#include "tests/support/testchrono.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using testing_support::CountingBeep;
using testing_support::FakeClock;
using testing_support::Hms;
using testing_support::TestChrono;

namespace {

// The macro TOCALIS_FAKES_DIR must expand to a plain string literal, since it is joined to the
// slash at compile time. The argument names a subfolder, so FakeDir("nosnd") gives the fakes
// folder followed by /nosnd.
QString FakeDir(const char* variant)
{
    return QStringLiteral(TOCALIS_FAKES_DIR "/") + QLatin1String(variant);
}

// Turns seconds into a fraction of a day, the unit the component keeps its times in: 8 * 3600
// seconds is 28800 / 86400, a third of a day.
double Secs(double s) { return s / 86400.0; }

// A command of the component by its name; null for none.
void (Tchrono1::*Command(const QString& name))()
{
    // The rows of ringNotices name their steps as text, and this table turns a name into the
    // member to call. A new step name needs an entry here, or the row that uses it fails on the
    // null result. The word "end" is not a command; ringNotices handles it before looking here.
    const std::pair<const char*, void (Tchrono1::*)()> commands[] = {
        {"StopSon", &Tchrono1::StopSon},           {"ReboursStop", &Tchrono1::ReboursStop},
        {"ReboursStart", &Tchrono1::ReboursStart}, {"ModeChrono", &Tchrono1::ModeChrono},
        {"ModeHeure", &Tchrono1::ModeHeure},       {"ModeRebours", &Tchrono1::ModeRebours},
        {"StartStop", &Tchrono1::StartStop},       {"ChronoStart", &Tchrono1::ChronoStart}};
    for (const auto& [n, command] : commands)
        if (name == QLatin1String(n))
            return command;
    return nullptr;
}

}  // namespace

// Each test runs on a fake clock and a counting beeper, inside an empty temporary directory, so
// neither real time nor real sound files play a part. A test first points the library search at
// one fake folder, then makes the component, because the constructor normally probes at once. It
// then moves the clock by hand, calls Timer() to let the component see the new time, and checks
// the library's call log, the beep count, the beep timer or the notices sent to the owner.
class TstChronoSound : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<CountingBeep> beeps;
    std::unique_ptr<QTemporaryDir> cwd;
    QString oldCwd;
    // Where this test looks for the multimedia library; put back after each test.
    std::optional<platform::ScopedLibrarySearchDirs> search;
    using LogFn = const char* (*)();
    using ResetFn = void (*)();

    // A component probing the recording library, in a directory holding both sounds.
    std::unique_ptr<TestChrono> Recording()
    {
        // The search folders must be replaced before the component is made on the next line, since
        // its constructor runs the probe. They stay replaced after this helper returns, until
        // cleanup().
        search.emplace(QStringList{FakeDir("recording")});
        auto c = std::make_unique<TestChrono>();
        // Without a usable library there is no log to reset, so the component is handed back as it
        // is; a test that needs the card checks SBDispo itself.
        if (!c->SBDispo)
            return c;
        // The log lives in the library, not in the component, so it is emptied here to leave just
        // the calls of the current test.
        reinterpret_cast<ResetFn>(platform::GetProcAddress(c->HMMSystem, "fakeResetLog"))();
        return c;
    }
    static QString Log(const TestChrono& c)
    {
        // A library without this entry gives a readable text that fails the comparison, instead of
        // a call through null.
        auto log = reinterpret_cast<LogFn>(platform::GetProcAddress(c.HMMSystem, "fakeCallLog"));
        return log ? QString::fromLocal8Bit(log()) : QStringLiteral("<no log>");
    }
    void WriteSound(const char* name)
    {
        // The file goes into the current directory, which init() has set to the temporary one.
        // Four bytes are enough, because the fake library records the request and decodes nothing.
        // A failed QVERIFY in a helper marks the test as failed but returns from the helper alone;
        // the caller goes on.
        QFile f(QDir::current().filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
    }
    // Runs a 1-second countdown to its end.
    void RunOut(TestChrono& c)
    {
        // Brings the component to the end of a run in two ticks. The clock counts hundredths of a
        // second, so two advances of 50 make exactly the 1 second set in TRebours: the first tick
        // falls halfway, the second at the end.
        c.ModeRebours();
        c.TRebours = Secs(1);
        c.StartStop();
        clock->Advance(50);
        c.Timer();
        clock->Advance(50);
        c.Timer();
        // A repeating countdown is already running again after its last tick, while a single one
        // has stopped, so the expected mode depends on RepetMinut.
        QCOMPARE(c.Mode, c.RepetMinut ? Tmode::MReboursStart : Tmode::MREboursStop);
    }

private slots:
    // QtTest calls this before each test function and again before each data row, so rows share
    // neither clock, beeps nor files.
    void init()
    {
        clock = std::make_unique<FakeClock>();
        beeps = std::make_unique<CountingBeep>();
        cwd = std::make_unique<QTemporaryDir>();
        oldCwd = QDir::currentPath();
        QDir::setCurrent(cwd->path());
    }
    // Runs after a failed test too. The components are locals of the tests, or owned by such
    // locals, so they are gone by now and none of them outlives the clock and beeper released
    // here.
    void cleanup()
    {
        // The process leaves the temporary directory before cwd.reset() deletes it; otherwise its
        // current directory would be one that no longer exists.
        QDir::setCurrent(oldCwd);
        cwd.reset();
        beeps.reset();
        clock.reset();
        search.reset();
    }

    // The columns separate three outcomes: the load fails, the library loads but is released
    // again, or it loads and is kept. "nosnd" shows that a library counts as available with a
    // device alone, even when it has no function to play files.
    void probe_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("loadFails");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("hasSndPlaySound");
        // QtTest stores a plain literal in a row as a QString, which is why text columns are
        // declared with that type.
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
        search.emplace(QStringList{FakeDir(variant.toLatin1().constData())});
        // Counted before the component exists, so that the later comparison shows whether the
        // probe gave back what it had loaded.
        const int heldBefore = platform::LoadedLibraryCount();
        TestChrono c;
        QCOMPARE(c.SBDispo, available);
        // As with the old Windows LoadLibrary, a value below 32 is an error code and not a handle.
        // A library that was loaded and then released leaves the value at 32 or above, so this
        // field alone does not tell whether the card can be used.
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
        // A library without sndPlaySound has no row here: the test expects PSndPlaySound to be set
        // exactly when the card is available, which "nosnd" would contradict.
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
        search.emplace(QStringList{FakeDir(variant.toLatin1().constData())});
        const int heldBefore = platform::LoadedLibraryCount();
        {
            // The inner block destroys this component before the next one is made, so the second
            // starts with a probe of its own.
            TestChrono c(nullptr, platform::Construction::WhenNeeded);
            QVERIFY(!c.SBDispo);
            QVERIFY(c.HMMSystem < 32);
            QCOMPARE(platform::LoadedLibraryCount(), heldBefore);
            c.Sonde();
            QCOMPARE(c.SBDispo, available);
            QCOMPARE(c.PSndPlaySound != nullptr, available);
            QCOMPARE(platform::GetProcAddress(c.HMMSystem, "waveOutGetNumDevs") != nullptr,
                     available);
            // Taken after the first probe, so the library which that probe kept is already in the
            // count and a second load would show as one more.
            const int held = platform::LoadedLibraryCount();
            c.Sonde();
            QCOMPARE(platform::LoadedLibraryCount(), held);
        }
        // Components made once the program stops putting the probe off probe at once.
        TestChrono later;
        QCOMPARE(later.SBDispo, available);
    }

    // A ring on the card before anything ran the probe: the probe runs first, and the
    // sound is played.
    void deferredProbeRunsBeforeTheFirstSound()
    {
        WriteSound("Minut.wav");
        search.emplace(QStringList{FakeDir("recording")});
        // The test holds the library itself, because the component has no handle yet through which
        // the log could be emptied. Both use the same loaded library, so calls made by the
        // component later appear in the log read here.
        const platform::HINSTANCE library = platform::LoadLibrary(QStringLiteral("mmsystem"));
        QVERIFY(library >= 32);
        // Locals are destroyed in reverse order: the component goes first, then this hold on the
        // library. The log pointer is valid for as long as the hold lasts.
        auto release = qScopeGuard([library] { platform::FreeLibrary(library); });
        reinterpret_cast<ResetFn>(platform::GetProcAddress(library, "fakeResetLog"))();
        auto log = reinterpret_cast<LogFn>(platform::GetProcAddress(library, "fakeCallLog"));
        TestChrono c(nullptr, platform::Construction::WhenNeeded);
        QVERIFY(!c.SBDispo);
        // Choosing the card does not run the probe; the ring at the end of RunOut() does, and
        // SBDispo turns true there.
        c.SonSB = true;
        RunOut(c);
        QVERIFY(c.SBDispo);
        QCOMPARE(QString::fromLocal8Bit(log()), QStringLiteral("Minut.wav|1\n"));
    }

    void countdownEndPlaysMinut_data()
    {
        // A log line is the file name, a bar and the flags given to sndPlaySound. A looped ring
        // has 9, which is 8 (SND_LOOP) added to the 1 (SND_ASYNC) of a single one.
        QTest::addColumn<bool>("continuous");
        QTest::addColumn<QString>("call");
        QTest::addRow("once") << false << "Minut.wav|1\n";
        QTest::addRow("looped") << true << "Minut.wav|9\n";
    }
    void countdownEndPlaysMinut()
    {
        QFETCH(bool, continuous);
        QFETCH(QString, call);
        // The log still shows "Minut.wav": the library is given the component's own spelling, not
        // the one on disk.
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
        // Stopping is itself a call to the library, with a null name, so it adds a line to the
        // log.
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
        // Twenty ticks one second apart, from 8:00:00 to 8:00:19, stay inside the alarm's window.
        // The single log line shows that the first tick disarms the alarm for the rest of it.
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
        // Two beeps mark the start and the end of the countdown, and a single speaker ring is 20
        // more. If the fallback rang on top of the chosen speaker, the count would be 42.
        QCOMPARE(beeps->Take(), 2 + 20);  // the speaker rings as chosen, and only once
    }

    // A ring the card cannot play is heard on the speaker, and a trace says which file and
    // why. `played` is what the library was asked for.
    void unplayableRingFallsBackToTheSpeaker_data()
    {
        // An empty "setup" writes no sound file, and any other value writes one; "refuse", "file
        // 0666" and "dir 0777" then add their own condition. Where "played" is empty on the
        // recording library, the file was turned down before the library was asked. "why" is a
        // pattern for the warning.
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("played");
        QTest::addColumn<QString>("why");
        QTest::addRow("no file in the current directory")
            << "recording" << "" << "" << "Minut.wav.*no such file";
        QTest::addRow("refused by the library: damaged, cut short, no server answering")
            << "recording" << "refuse" << "Minut.wav|1\n" << "Minut.wav.*did not start it";
        QTest::addRow("a file others may write")
            << "recording" << "file 0666" << "" << "Minut.wav.*another user";
        QTest::addRow("in a directory others may write")
            << "recording" << "dir 0777" << "" << "Minut.wav.*another user";
        QTest::addRow("no sound card (settings file from another machine)")
            << "nolib" << "" << "" << "Minut.wav.*no sound card";
        QTest::addRow("a library that cannot play files")
            << "nosnd" << "file" << "" << "Minut.wav.*cannot play files";
    }
    void unplayableRingFallsBackToTheSpeaker()
    {
        QFETCH(QString, library);
        QFETCH(QString, setup);
        QFETCH(QString, played);
        QFETCH(QString, why);
        if (setup != "")
            WriteSound("Minut.wav");
        // Qt keeps permissions as one hexadecimal digit each for owner, user, group and others, so
        // 0x6666 is read and write for everyone, the octal 0666 of the row's name. 0x7777 below is
        // octal 0777 in the same way.
        if (setup == "file 0666")
            QVERIFY(QFile::setPermissions(QStringLiteral("Minut.wav"),
                                          QFileDevice::Permissions(0x6666)));
        if (setup == "dir 0777")
            QVERIFY(QFile::setPermissions(cwd->path(), QFileDevice::Permissions(0x7777)));
        search.emplace(QStringList{FakeDir(qPrintable(library))});
        TestChrono c;
        using RefuseFn = void (*)(int);
        if (library == "recording")
            reinterpret_cast<ResetFn>(platform::GetProcAddress(c.HMMSystem, "fakeResetLog"))();
        if (setup == "refuse")
            reinterpret_cast<RefuseFn>(platform::GetProcAddress(c.HMMSystem, "fakeRefuse"))(1);
        // A run to the end, its trace required.
        const auto runOut = [&] {
            // The warning category is switched on for the run, so the result does not depend on
            // the logging settings in force, and the empty rules afterwards undo it.
            // ignoreMessage() does more than hide the text: the test fails if no matching warning
            // arrives.
            QLoggingCategory::setFilterRules(
                QStringLiteral("tocalis.platform.sound.warning=true"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(why));
            RunOut(c);
            QLoggingCategory::setFilterRules(QString());
        };
        c.SonSB = true;
        runOut();
        // Compared before the second run, which may add calls of its own to the log.
        if (library == "recording")
            QCOMPARE(Log(c), played);
        // SonHP was never set, so the 20 beeps after the start and end come from the fallback
        // alone.
        QCOMPARE(beeps->Take(), 2 + 20);
        // Continuous, the speaker's ring goes on until silenced.
        c.SonContinu = true;
        runOut();
        QVERIFY(c.TimerBip->Enabled());
        c.StopSon();
        QVERIFY(!c.TimerBip->Enabled());
    }

    void speakerChosenWithTheCardMissingRingsOnce()
    {
        WriteSound("Minut.wav");
        search.emplace(QStringList{FakeDir("nolib")});
        TestChrono c;
        c.SonSB = true;
        c.SonHP = true;
        RunOut(c);
        QCOMPARE(beeps->Take(), 2 + 20);
    }

    void deviceWithoutSndPlaySound()
    {
        WriteSound("Minut.wav");
        search.emplace(QStringList{FakeDir("nosnd")});
        TestChrono c;
        QVERIFY(c.SBDispo);
        c.SonSB = true;
        // SBDispo is true here while PSndPlaySound is null, so checking the first does not make
        // the second callable.
        RunOut(c);  // must not call through a null entry
        c.StopSon();
        QCOMPARE(beeps->Take(), 2 + 20);
    }

    void continuousSpeakerRing()
    {
        search.emplace(QStringList{FakeDir("nolib")});
        TestChrono c;
        c.SonHP = true;
        c.SonContinu = true;
        RunOut(c);
        // A continuous ring beeps from TimerBip, not in one burst, so at this point just the start
        // and end beeps have been counted.
        QCOMPARE(beeps->Take(), 2);  // the ring itself is on the beep timer
        QVERIFY(c.TimerBip->IsTicking());
        QCOMPARE(c.TimerBip->Interval(), 200u);
        // Fires the beep timer by hand, as no real time passes in these tests.
        c.TimerBip->Timer();
        QCOMPARE(beeps->Take(), 3);
        // The countdown commands leave it ringing; clock and stopwatch modes stop it.
        c.ModeRebours();
        c.ReboursStart();
        QVERIFY(c.TimerBip->IsTicking());
        c.ModeChrono();
        QVERIFY(!c.TimerBip->IsTicking());
        // Starts the speaker's ring directly, without another countdown, so that the clock mode
        // has something to stop.
        c.SonneHP();
        c.ModeHeure();
        QVERIFY(!c.TimerBip->IsTicking());
        c.SonneHP();
        // Read just before StopSon(), because the mode changes above may have cleared the queue as
        // well; only the difference of one belongs to StopSon().
        const int clears = beeps->clears;
        c.StopSon();
        QVERIFY(!c.TimerBip->IsTicking());
        QCOMPARE(beeps->clears, clears + 1);  // queued beeps are dropped too
    }

    void continuousAlarmOutlastsItsWindow()
    {
        search.emplace(QStringList{FakeDir("nolib")});
        TestChrono c;
        c.SonHP = true;
        c.SonContinu = true;
        c.ActiveAlarm = true;
        c.TAlarm = Secs(9 * 3600);
        // A tick a minute ahead of the alarm arms it. The next, at 9:00:00.50, rings and disarms
        // it, and one at 9:01:00.50, past the window, arms it again. The ring must survive that
        // last step, since arming concerns the next alarm and not the current sound.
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
        // The last tick of RunOut() has already restarted the countdown, so one more second ends
        // the second run. NbRepet then reads 3, one more than the runs completed, and the looped
        // sound was asked for at both ends.
        clock->Advance(100);
        c->Timer();
        QCOMPARE(int(c->NbRepet), 3);
        QCOMPARE(Log(*c), QStringLiteral("Minut.wav|9\nMinut.wav|9\n"));
    }

    // What the owner is told: each ring as it begins ("M" countdown, "R" alarm), and "S" once
    // when the ringing is over. The steps run in order after a 1-second countdown has run out
    // ("end", another "end" for the next run of a repeating one).
    void ringNotices_data()
    {
        // The expected text holds one letter per notice, in order of arrival, so it checks both
        // the count and the sequence: "MMS" is two rings and one silence after the second.
        QTest::addColumn<QString>("sound");  // "off", "speaker", "card"
        QTest::addColumn<bool>("continuous");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("told");
        const auto steps = [](const char* list) {
            return QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts);
        };
        QTest::addRow("an end with no sound is still told")
            << "off" << false << false << steps("end") << "M";
        QTest::addRow("silenced, told once")
            << "speaker" << true << false << steps("end StopSon StopSon") << "MS";
        // Silence is the end of a ring, so these commands send no notice when none has begun.
        QTest::addRow("nothing rang: silencing tells nothing")
            << "speaker" << true << false << steps("StopSon ReboursStop ModeChrono") << "";
        QTest::addRow("each run of a repeating countdown rings")
            << "speaker" << false << true << steps("end end ReboursStop") << "MMS";
        QTest::addRow("the countdown stopped ends the speaker's ring")
            << "speaker" << true << true << steps("end ReboursStop") << "MS";
        QTest::addRow("the stopwatch mode ends it")
            << "speaker" << true << false << steps("end ModeChrono ModeChrono") << "MS";
        QTest::addRow("the clock mode ends it")
            << "speaker" << true << false << steps("end ModeHeure") << "MS";
        QTest::addRow("the countdown mode and a new start leave it")
            << "speaker" << true << false << steps("end ModeRebours ReboursStart") << "M";
        // The mode commands leave a looping sound playing on the card, so telling the owner of
        // silence at that point would be untrue. A sound played once, in the next row, does end
        // with the command.
        QTest::addRow("a looping WAV outlasts the commands, StopSon ends it")
            << "card" << true << false << steps("end ReboursStop ModeChrono ModeHeure StopSon")
            << "MS";
        QTest::addRow("a WAV played once ends with the commands")
            << "card" << false << false << steps("end ModeChrono") << "MS";
        QTest::addRow("a new ring after silence is told again")
            << "off" << false << false << steps("end StopSon end") << "MSM";
        // A ring played out ends with the user's next command; one that sounds on does not.
        QTest::addRow("a single ring ends with a new countdown")
            << "speaker" << false << false << steps("end StartStop") << "MS";
        QTest::addRow("a single ring ends with the countdown mode chosen again")
            << "speaker" << false << false << steps("end ModeRebours") << "MS";
        QTest::addRow("a ring with no sound ends with the stopwatch started")
            << "off" << false << false << steps("end ChronoStart") << "MS";
        QTest::addRow("a repeating countdown's own restarts are its ring")
            << "speaker" << false << true << steps("end end") << "MM";
        QTest::addRow("a looping WAV keeps its ring through a new countdown")
            << "card" << true << false << steps("end StartStop") << "M";
    }
    void ringNotices()
    {
        QFETCH(QString, sound);
        QFETCH(bool, continuous);
        QFETCH(bool, repeat);
        QFETCH(QStringList, steps);
        QFETCH(QString, told);
        WriteSound("Minut.wav");
        auto c = Recording();
        QVERIFY(c->SBDispo);
        c->SonHP = sound == QLatin1String("speaker");
        c->SonSB = sound == QLatin1String("card");
        c->SonContinu = continuous;
        c->RepetMinut = repeat;
        QString events;
        c->SetOnSonnerie([&](Sonnerie what, platform::TDateTime) {
            events += what == Sonnerie::Minuterie ? u'M' : u'R';
        });
        c->SetOnSilence([&] { events += u'S'; });
        c->ModeRebours();
        c->TRebours = Secs(1);
        for (const QString& step : steps) {
            if (step == QLatin1String("end")) {
                // A repeating countdown is still running after its first end, and StartStop()
                // would interrupt it; a single one has stopped and must be started again. The tick
                // before the advance falls at the start of the run, the one after it exactly 1
                // second later.
                if (c->Mode != Tmode::MReboursStart)
                    c->StartStop();
                c->Timer();
                clock->Advance(100);
                c->Timer();
            } else {
                void (Tchrono1::*command)() = Command(step);
                // A misspelt step stops the row with the step's name as the message, before a null
                // member pointer could be called.
                QVERIFY2(command, qPrintable(step));
                (c.get()->*command)();
            }
        }
        QCOMPARE(events, told);
        // The component's own state must agree with the notices: it is ringing exactly when the
        // last one was a ring. "MSM" gives true, while "MS" and the empty text give false.
        QCOMPARE(c->Sonne(), told.endsWith(u'M'));
    }

    // The alarm is told once, on the first tick of its window, with the time it rang; a
    // countdown's end with the time it ran out.
    void ringTimes()
    {
        search.emplace(QStringList{FakeDir("nolib")});
        TestChrono c;
        std::vector<std::pair<Sonnerie, long long>> told;
        c.SetOnSonnerie([&](Sonnerie what, platform::TDateTime at) {
            // Converts a fraction of a day to hundredths of a second, the unit of Hms(), and
            // rounds so that floating-point error cannot spoil the comparison. 7:30:00.20 becomes
            // 2700020.
            told.emplace_back(what, qRound64(at * 8640000));
        });
        c.ActiveAlarm = true;
        c.TAlarm = Secs(7 * 3600 + 30 * 60);
        clock->AdvanceTo(Hms(7, 29, 59));
        c.Timer();
        clock->AdvanceTo(Hms(7, 30, 0, 20));
        // The 20 ticks are a tenth of a second apart and leave the clock at 7:30:02.20. The alarm
        // must be told on the first of them, with that tick's time and not the 7:30:00.00 it was
        // set for.
        for (int i = 0; i < 20; ++i) {
            c.Timer();
            clock->Advance(10);
        }
        // With the alarm off, the second notice can come from the countdown alone. Started at
        // 7:30:02.20 for 5 seconds, it must stay quiet at the tick after 4 and ring at 7:30:07.20.
        c.ActiveAlarm = false;
        c.ModeRebours();
        c.TRebours = Secs(5);
        c.StartStop();
        clock->Advance(Hms(0, 0, 4));
        c.Timer();
        clock->Advance(Hms(0, 0, 1));
        c.Timer();
        const std::vector<std::pair<Sonnerie, long long>> expected = {
            {Sonnerie::Reveil, Hms(7, 30, 0, 20)}, {Sonnerie::Minuterie, Hms(7, 30, 7, 20)}};
        QCOMPARE(told, expected);
    }
};

// The tests need no window system, so a QCoreApplication is enough. The moc output is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TstChronoSound)
#include "tst_chrono_sound.moc"
