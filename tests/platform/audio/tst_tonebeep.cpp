// The tone beep where no audio output exists (the test points the sound client at a
// server that is not there): each beep rings the bell instead, as many as were asked for
// up to the bound of the queue, none once cleared (a ring's only, once the ring is cleared),
// and nothing is made before a beep. The player finds the server missing on a thread of its
// own, so the bells come a moment after the beeps, all those of one failure at once: a later
// beep that rings alone shows that the cleared ones never ring. The silent variant's server
// accepts and never answers: the player gives up on it within its bound, with the same bells.
#include "platform/audio/pulseout.h"
#include "platform/audio/tonebeep.h"
#include "platform/sound/beep.h"
#include "tests/support/silentsocket.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <memory>

class TstToneBeep : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void installMakesNothing();
    void bellForEachBeep_data();
    void bellForEachBeep();
    void clearedBeforeHeard();
    void ringClearKeepsCommandBeeps();
    void beepFromAnotherThread();

private:
    testing_support::SilentSoundServerIfAsked silent_;
    int bells_ = 0;
    // The tone installed by these tests, and the counting bell, go with the test object.
    platform::ScopedBeepSink sink_{platform::CurrentBeepSink()};
    platform::ScopedBellHook bell_{[this] { ++bells_; }};
};

void TstToneBeep::initTestCase()
{
    QVERIFY(silent_.Ok());
    if (platform::CountSoundOutputs() != 0)
        QSKIP("an audio output is there: these tests need none");
}

void TstToneBeep::init()
{
    bells_ = 0;
    platform::ClearBeeps();
}

void TstToneBeep::installMakesNothing()
{
    const auto before = QCoreApplication::instance()->children().size();
    platform::InstallToneBeep();
    QVERIFY(platform::CurrentBeepSink() != nullptr);
    QCOMPARE(QCoreApplication::instance()->children().size(), before);
    // Nor does a beep without an output leave anything behind.
    platform::MessageBeep(0);
    QTRY_COMPARE(bells_, 1);
    QCOMPARE(QCoreApplication::instance()->children().size(), before);
}

void TstToneBeep::bellForEachBeep_data()
{
    QTest::addColumn<int>("beeps");
    QTest::addColumn<int>("bells");
    QTest::addRow("one") << 1 << 1;
    QTest::addRow("a single ring of twenty") << 20 << 20;
    QTest::addRow("past the bound of the queue")
        << platform::kMaxQueuedBeeps + 10 << platform::kMaxQueuedBeeps;
}

void TstToneBeep::bellForEachBeep()
{
    QFETCH(int, beeps);
    QFETCH(int, bells);
    platform::InstallToneBeep();
    for (int i = 0; i < beeps; ++i)
        platform::MessageBeep(0);
    QTRY_COMPARE(bells_, bells);
    // The queue is empty again: a later beep is one bell.
    platform::MessageBeep(0);
    QTRY_COMPARE(bells_, bells + 1);
}

void TstToneBeep::clearedBeforeHeard()
{
    platform::InstallToneBeep();
    for (int i = 0; i < 5; ++i)
        platform::MessageBeep(0);
    platform::ClearBeeps();
    platform::MessageBeep(0);
    QTRY_COMPARE(bells_, 1);
}

// Silencing drops a ring's beeps and keeps, in their order, the beeps of the commands.
void TstToneBeep::ringClearKeepsCommandBeeps()
{
    using platform::BeepKind;
    platform::InstallToneBeep();
    for (BeepKind kind : {BeepKind::Ring, BeepKind::Ring, BeepKind::Command, BeepKind::Ring,
                          BeepKind::Command, BeepKind::Ring})
        platform::MessageBeep(0, kind);
    platform::ClearRingBeeps();
    QTRY_COMPARE(bells_, 2);
    // A clear of a queue of commands only drops nothing.
    platform::MessageBeep(0);
    platform::ClearRingBeeps();
    QTRY_COMPARE(bells_, 3);
}

void TstToneBeep::beepFromAnotherThread()
{
    platform::InstallToneBeep();
    std::unique_ptr<QThread> thread(QThread::create([] { platform::MessageBeep(0); }));
    thread->start();
    QVERIFY(thread->wait(5000));
    QCOMPARE(bells_, 0);  // the bell hook runs on the application's thread only
    QTRY_COMPARE(bells_, 1);
}

QTEST_GUILESS_MAIN(TstToneBeep)
#include "tst_tonebeep.moc"
