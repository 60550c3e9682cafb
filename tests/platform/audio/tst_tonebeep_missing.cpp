// The tone beep where its library cannot give the tone: none in the search path, a file of
// its name that is no library, a library without the tone. Every beep rings the bell, the
// library found is let go, and nothing crashes.
#include "platform/audio/tonebeep.h"
#include "platform/sound/beep.h"
#include "platform/sound/library.h"

#include <QCoreApplication>
#include <QTest>

class TstToneBeepMissing : public QObject {
    Q_OBJECT
private slots:
    void init() { bells_ = 0; }

    void bellInstead_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("loadFirst");
        QTest::addRow("no library, loaded at the first beep") << "nolib" << false;
        QTest::addRow("no library, loaded after the first paint") << "nolib" << true;
        QTest::addRow("not a library") << "broken" << true;
        QTest::addRow("a library without the tone") << "nosnd" << false;
        QTest::addRow("a library without the tone, loaded early") << "nosnd" << true;
    }

    void bellInstead()
    {
        QFETCH(QString, variant);
        QFETCH(bool, loadFirst);
        const platform::ScopedLibrarySearchDirs search(
            {QStringLiteral(TOCALIS_FAKES_DIR "/") + variant});
        const int held = platform::LoadedLibraryCount();
        platform::InstallToneBeep();
        if (loadFirst)
            platform::LoadToneBeep();
        for (int i = 0; i < 3; ++i)
            platform::MessageBeep(0);
        QCoreApplication::processEvents();
        QCOMPARE(bells_, 3);
        QCOMPARE(platform::LoadedLibraryCount(), held);
        // A clear with no tone behind it is harmless.
        platform::ClearBeeps();
        platform::MessageBeep(0);
        QCOMPARE(bells_, 4);
    }

private:
    int bells_ = 0;
    // The sink the rows install, and the counting bell, go with the test object.
    platform::ScopedBeepSink sink_{platform::CurrentBeepSink()};
    platform::ScopedBellHook bell_{[this] { ++bells_; }};
};

QTEST_GUILESS_MAIN(TstToneBeepMissing)
#include "tst_tonebeep_missing.moc"
