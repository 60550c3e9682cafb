// The real multimedia library, loaded by name as the program loads it, in a process that
// reaches no sound server (or, in the silent variant, one that accepts and never answers);
// and what it reads of WAV files.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/mmsystem/mmsystem.h"
#include "platform/mmsystem/wavfile.h"
#include "platform/sound/library.h"
#include "tests/support/silentsocket.h"

using platform::HINSTANCE;

namespace {

// Loads the multimedia library, calls its exports through function pointers, and tests the reading
// and finding of WAV files. The sounds are built in memory by makeWav, with putLe laying numbers
// down low byte first as RIFF requires. main runs callBeforeApp first and keeps its answers in
// g_beforeApp, then creates the application and runs the tests. initTestCase loads the library and
// writes the files the play tests share; cleanupTestCase stops the sound, unloads the library and
// expects none to remain loaded.
void putLe(QByteArray& out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// The defaults make half a second of sound: 8000 bytes at 8000 samples a second of 2 bytes each.
// Each test row changes only the fields it is about.
struct WavSpec {
    quint16 tag = 1, channels = 1, bits = 16;
    quint32 rate = 8000;
    quint32 dataBytes = 8000;     // written
    qint64 declaredData = -1;     // data chunk size in the header; -1: dataBytes
    bool listChunkFirst = false;  // an odd-sized chunk before "fmt ", padded
    bool withData = true;
};

// A WAV file written by hand: RIFF header, optional LIST chunk, "fmt ", "data" (silence).
QByteArray makeWav(const WavSpec& s)
{
    QByteArray body("WAVE");
    if (s.listChunkFirst) {
        body += "LIST";
        // The size leaves out the pad byte, so a reader has to step over 4 bytes, not 3, to land
        // on "fmt ".
        putLe(body, 3, 4);
        // The explicit length keeps the final zero byte, which a plain C string would lose.
        body += QByteArray("abc\0", 4);  // 3 bytes and the pad byte
    }
    body += "fmt ";
    // Size of the six fields that follow: 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes.
    putLe(body, 16, 4);
    putLe(body, s.tag, 2);
    putLe(body, s.channels, 2);
    putLe(body, s.rate, 4);
    // Bytes per second, 8000 * 1 * 2 = 16000 by default; the next field is the bytes of one sample
    // across all channels, here 2.
    putLe(body, s.rate * s.channels * (s.bits / 8), 4);
    putLe(body, s.channels * (s.bits / 8), 2);
    putLe(body, s.bits, 2);
    if (s.withData) {
        body += "data";
        // Only the size in the header changes; the bytes written below still number dataBytes.
        putLe(body, s.declaredData >= 0 ? quint32(s.declaredData) : s.dataBytes, 4);
        // 8-bit samples are unsigned with silence at the middle value, 16-bit ones are signed with
        // silence at zero.
        body += QByteArray(int(s.dataBytes), s.bits == 8 ? char(0x80) : char(0));
    }
    QByteArray file("RIFF");
    // Counts "WAVE" and the chunks but not these first 8 bytes: 4 + 24 + 8 + 8000 = 8036 by
    // default.
    putLe(file, quint32(body.size()), 4);
    return file + body;
}

// A short write counts as a failure too. The file is closed on return, so it can be read at once.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// What the library answered before any QCoreApplication existed.
struct BeforeApp {
    bool loaded = false;
    // The test expects zeros, so -1 keeps a call that was never made from passing for an answer.
    int numDevs = -1;
    int playResult = -1;
    int stopResult = -1;
};
BeforeApp g_beforeApp;

// Runs before QTest does, so it cannot report a failure itself. On any problem it returns with
// loaded still false, and withoutApplicationNothingPlays fails on that later.
void callBeforeApp()
{
    const HINSTANCE h =
        platform::LoadLibrary(QStringLiteral(TOCALIS_BUILD_PLATFORM_DIR "/mmsystem.so"));
    auto numDevs =
        reinterpret_cast<WaveOutGetNumDevsProc>(platform::GetProcAddress(h, "waveOutGetNumDevs"));
    auto play = reinterpret_cast<SndPlaySoundProc>(platform::GetProcAddress(h, "sndPlaySound"));
    QTemporaryDir dir;
    const QString wav = dir.filePath("Minut.wav");
    if (h < 32 || !numDevs || !play || !writeFile(wav, makeWav({})))
        return;
    g_beforeApp.loaded = true;
    g_beforeApp.numDevs = numDevs();
    g_beforeApp.playResult = play(QFile::encodeName(wav).constData(), SND_ASYNC);
    g_beforeApp.stopResult = play(nullptr, SND_ASYNC);
    // Balances the load above; bareNameFindsTheBuiltLibrary later counts the loaded libraries and
    // expects one.
    platform::FreeLibrary(h);
}

}  // namespace

class TestMmsystem : public QObject {
    Q_OBJECT

    testing_support::SilentSoundServerIfAsked silent_;
    HINSTANCE lib_ = 0;
    // This pointer and play_ lead into the library and are valid only while lib_ stays loaded.
    WaveOutGetNumDevsProc numDevs_ = nullptr;
    SndPlaySoundProc play_ = nullptr;
    QTemporaryDir dir_;
    QString originalCwd_;

    // Returns a temporary, so its constData() may only be used within the same call expression, as
    // the tests do.
    QByteArray name(const QString& file) const { return QFile::encodeName(dir_.filePath(file)); }

private slots:
    void initTestCase()
    {
        originalCwd_ = QDir::currentPath();
        QVERIFY(dir_.isValid());
        QVERIFY(silent_.Ok());
        lib_ = platform::LoadLibrary(QStringLiteral("mmsystem"));
        QVERIFY2(lib_ >= 32, qPrintable(QString::number(lib_)));
        numDevs_ = reinterpret_cast<WaveOutGetNumDevsProc>(
            platform::GetProcAddress(lib_, "waveOutGetNumDevs"));
        play_ = reinterpret_cast<SndPlaySoundProc>(platform::GetProcAddress(lib_, "sndPlaySound"));
        QVERIFY(numDevs_ && play_);
        QVERIFY(writeFile(dir_.filePath("MINUT.WAV"), makeWav({})));
        QVERIFY(writeFile(dir_.filePath("TEXT.WAV"), "not a sound\n"));
    }

    void cleanupTestCase()
    {
        // Any sound is stopped before its code is unloaded. play_ is still null if initTestCase
        // failed early, since this slot runs even then.
        if (play_)
            play_(nullptr, SND_ASYNC);
        platform::FreeLibrary(lib_);
        QCOMPARE(platform::LoadedLibraryCount(), 0);
    }

    // soundFileFoundWithoutCase moves into a temporary directory that is deleted at its end, so
    // the process goes back after every test and row.
    void cleanup() { QDir::setCurrent(originalCwd_); }

    void bareNameFindsTheBuiltLibrary()
    {
        // The platform directory of this build, and the real library: none of the fakes' exports.
        const HINSTANCE byPath =
            platform::LoadLibrary(QStringLiteral(TOCALIS_BUILD_PLATFORM_DIR "/mmsystem.so"));
        // Loading by full path gives the same handle as the bare name, which proves where the bare
        // name led.
        QCOMPARE(byPath, lib_);
        // Gives back only this second load; lib_ must remain usable for the tests that follow.
        platform::FreeLibrary(byPath);
        QVERIFY(!platform::GetProcAddress(lib_, "fakeCallLog"));
        QCOMPARE(platform::LoadedLibraryCount(), 1);
    }

    void withoutApplicationNothingPlays()
    {
        QVERIFY(g_beforeApp.loaded);
        QCOMPARE(g_beforeApp.numDevs, 0);
        QCOMPARE(g_beforeApp.playResult, 0);
        // Without an application even the stop returns 0, whereas nullNameStops expects 1 once
        // there is one.
        QCOMPARE(g_beforeApp.stopResult, 0);
    }

    void noSoundServerMeansNoDevice() { QCOMPARE(int(numDevs_()), 0); }

    void nothingPlayable_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("flags");
        for (int flags : {SND_SYNC, SND_ASYNC, SND_ASYNC | SND_LOOP}) {
            QTest::addRow("missing file, flags %d", flags) << "Nothing.wav" << flags;
            QTest::addRow("not a WAV, flags %d", flags) << "text.wav" << flags;
            // A valid sound and no output device: the call must come back, and say it failed.
            QTest::addRow("no device, flags %d", flags) << "Minut.wav" << flags;
        }
    }
    void nothingPlayable()
    {
        QFETCH(QString, file);
        QFETCH(int, flags);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(play_(name(file).constData(), quint16(flags)), 0);
        QVERIFY2(timer.elapsed() < 2000, "a call that plays nothing returns at once");
    }

    void nullNameStops_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addRow("async") << SND_ASYNC;
        QTest::addRow("sync") << SND_SYNC;
    }
    void nullNameStops()
    {
        QFETCH(int, flags);
        // The result is not checked: without a device this call plays nothing, and only the stop
        // after it matters.
        play_(name("Minut.wav").constData(), SND_ASYNC | SND_LOOP);
        QCOMPARE(play_(nullptr, quint16(flags)), 1);
        QCOMPARE(play_(nullptr, quint16(flags)), 1);  // nothing left to stop: still fine
    }

    // Not playable, the reader says why; `why` is part of what it says.
    void wavInfo_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("durationMs");  // -1: refused
        QTest::addColumn<QString>("why");
        QTest::addRow("16-bit mono, 0.5 s") << makeWav({}) << qint64(500) << "";
        WavSpec stereo8;
        stereo8.channels = 2;
        stereo8.bits = 8;
        stereo8.rate = 11025;
        stereo8.dataBytes = 22050;
        QTest::addRow("8-bit stereo, 1 s") << makeWav(stereo8) << qint64(1000) << "";
        WavSpec listed;
        listed.listChunkFirst = true;
        QTest::addRow("odd chunk before the format") << makeWav(listed) << qint64(500) << "";
        QTest::addRow("a chunk after the sound")
            << makeWav({}) + QByteArray("LIST\4\0\0\0abcd", 12) << qint64(500) << "";
        WavSpec cut;
        cut.declaredData = 1'000'000;
        QTest::addRow("data cut short") << makeWav(cut) << qint64(-1)
                                        << "declares 1000000 bytes of sound, the file holds 8000";
        QTest::addRow("data cut short by one frame")
            << makeWav({}).chopped(2) << qint64(-1) << "cut short";
        WavSpec streamed;
        streamed.declaredData = 0x7FFFF000;  // sox, writing to a pipe
        QTest::addRow("length unknown: to the end of the file")
            << makeWav(streamed) << qint64(500) << "";
        WavSpec wide;
        wide.bits = 32;
        QTest::addRow("32-bit PCM") << makeWav(wide) << qint64(-1) << "32 bits";
        WavSpec floats;
        floats.tag = 3;
        floats.bits = 32;
        QTest::addRow("float samples") << makeWav(floats) << qint64(-1) << "format 3";
        WavSpec compressed;
        compressed.tag = 2;  // ADPCM
        QTest::addRow("compressed samples") << makeWav(compressed) << qint64(-1) << "format 2";
        WavSpec silent;
        silent.channels = 0;
        QTest::addRow("no channels") << makeWav(silent) << qint64(-1) << "0 channels";
        WavSpec empty;
        empty.dataBytes = 0;
        QTest::addRow("empty data") << makeWav(empty) << qint64(-1) << "no sound data";
        WavSpec noData;
        noData.withData = false;
        QTest::addRow("no data chunk") << makeWav(noData) << qint64(-1) << "no sound data";
        QTest::addRow("header cut short")
            << makeWav({}).left(30) << qint64(-1) << "format is cut short";
        QByteArray notRiff = makeWav({});
        notRiff.replace(0, 4, "RIFX");
        QTest::addRow("not RIFF") << notRiff << qint64(-1) << "not a WAV file";
        QTest::addRow("empty file") << QByteArray() << qint64(-1) << "not a WAV file";
    }
    void wavInfo()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, durationMs);
        QFETCH(QString, why);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("s.wav"), bytes));
        const platform::WavInfo info = platform::ReadWavInfo(dir.filePath("s.wav"));
        QCOMPARE(info.playable, durationMs >= 0);
        if (info.playable) {
            QCOMPARE(qint64(info.durationMs), durationMs);
            QVERIFY(info.refusal.isEmpty());
        } else {
            QVERIFY2(info.refusal.contains(why), qPrintable(info.refusal));
        }
    }

    // A file refused says so under tocalis.platform.sound, with its name and why: a ring that
    // falls back to the beeps leaves a trace of the reason.
    void refusalIsTraced()
    {
        WavSpec cut;
        cut.declaredData = 1'000'000;
        QVERIFY(writeFile(dir_.filePath("CUT.WAV"), makeWav(cut)));
        QLoggingCategory::setFilterRules(QStringLiteral("tocalis.platform.sound.warning=true"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("CUT\\.WAV is not played: cut short")));
        QCOMPARE(play_(name("Cut.wav").constData(), SND_ASYNC), 0);
        QLoggingCategory::setFilterRules(QString());
    }

    // A server that accepts and never answers: the call gives up within its bound, says so,
    // and the next call asks the server again (a server that thaws is found at once).
    void silentServerRefusesInTime()
    {
        if (!silent_.Asked())
            QSKIP("the silent variant's test");
        QLoggingCategory::setFilterRules(QStringLiteral("tocalis.platform.sound.warning=true"));
        for (int call = 0; call < 2; ++call) {
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(QStringLiteral(
                                  "MINUT\\.WAV is not played: the sound server did not take it")));
            QElapsedTimer timer;
            timer.start();
            QCOMPARE(play_(name("Minut.wav").constData(), SND_ASYNC | SND_LOOP), 0);
            // Held for its bound, not libpulse's 30 s: a window would have frozen.
            QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
        }
        QLoggingCategory::setFilterRules(QString());
    }

    // Long sounds as sparse files: the samples are never written, so the size costs nothing.
    void soundPastTheLimitRefused_data()
    {
        QTest::addColumn<qint64>("declared");
        QTest::addColumn<qint64>("held");
        QTest::addColumn<bool>("playable");
        const qint64 limit = platform::kMaxWavDataBytes;
        QTest::addRow("exactly the limit") << limit << limit << true;
        QTest::addRow("one frame past it") << limit + 2 << limit + 2 << false;
        QTest::addRow("4 GiB declared, 3 GiB held")
            << qint64(0xFFFFFFF0) << qint64(3) * 1024 * 1024 * 1024 << false;
        // A length no ring can have is a placeholder: the sound runs to the end of the file.
        QTest::addRow("4 GiB declared, a little held") << qint64(0xFFFFFFF0) << qint64(8000) << true;
        QTest::addRow("just within the limit declared, a little held")
            << limit << qint64(8000) << false;
        // Found by the fuzzer: chunks of nothing, walked eight bytes at a time over 4 GiB.
        QTest::addRow("empty chunks over 4 GiB") << qint64(-1) << qint64(4) * 1024 * 1024 * 1024
                                                 << false;
    }
    void soundPastTheLimitRefused()
    {
        QFETCH(qint64, declared);
        QFETCH(qint64, held);
        QFETCH(bool, playable);
        WavSpec spec;
        spec.dataBytes = 0;
        spec.declaredData = declared;
        spec.withData = declared >= 0;  // else the format is followed by zeros only
        const QByteArray header = makeWav(spec);
        QTemporaryDir dir;
        QFile file(dir.filePath("MINUT.WAV"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(header) == header.size());
        QVERIFY(file.resize(header.size() + held));
        file.close();
        const platform::WavInfo info = platform::ReadWavInfo(file.fileName());
        QCOMPARE(info.playable, playable);
        if (playable) {
            QCOMPARE(info.dataOffset, qint64(header.size()));
            QCOMPARE(info.dataBytes, held);
        }
    }

    void soundFileFoundWithoutCase_data()
    {
        QTest::addColumn<QString>("onDisk");
        QTest::addColumn<QByteArray>("asked");
        QTest::addColumn<bool>("found");
        QTest::addRow("Minut.wav is MINUT.WAV") << "MINUT.WAV" << QByteArray("Minut.wav") << true;
        QTest::addRow("exact name") << "Reveil.wav" << QByteArray("Reveil.wav") << true;
        QTest::addRow("UTF-8 name, other case")
            << QString::fromUtf8("Réveil.wav") << QByteArray("réveil.WAV") << true;
        QTest::addRow("other name") << "MINUT.WAV" << QByteArray("Reveil.wav") << false;
        QTest::addRow("empty name") << "MINUT.WAV" << QByteArray("") << false;
    }
    void soundFileFoundWithoutCase()
    {
        QFETCH(QString, onDisk);
        QFETCH(QByteArray, asked);
        QFETCH(bool, found);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(onDisk), makeWav({})));
        QVERIFY(QDir(dir.path()).mkdir("sounds.wav"));  // a directory is never a sound
        QVERIFY(QDir::setCurrent(dir.path()));  // the program names its sounds relative to it
        const QString result = platform::FindSoundFile(asked.constData());
        QCOMPARE(!result.isEmpty(), found);
        // Canonical paths let a relative result, or one through a symbolic link, compare equal to
        // the absolute path of the same file.
        if (found)
            QCOMPARE(QFileInfo(result).canonicalFilePath(),
                     QFileInfo(dir.filePath(onDisk)).canonicalFilePath());
        // Ignoring case, this name matches the directory made above, so an empty result shows that
        // directories are passed over.
        QVERIFY(platform::FindSoundFile("SOUNDS.WAV").isEmpty());
        QVERIFY(platform::FindSoundFile(nullptr).isEmpty());
    }
};

// Written out instead of using QTEST_MAIN, which would create the application before callBeforeApp
// could run.
int main(int argc, char** argv)
{
    callBeforeApp();
    QCoreApplication app(argc, argv);
    TestMmsystem test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mmsystem.moc"
