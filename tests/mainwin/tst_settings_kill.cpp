// The settings write at close, killed or starved at each of its steps: the real close code
// runs in a child process under strace, which kills it (or fails the call as a full disk
// would) at the n-th call of one kind that can change a file, for every kind and every n
// the write makes. Whatever the step, the file is the old one or the new one, never a
// mixture.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The calls by which a process changes files or their names.
const QStringList kCalls{"write",     "pwrite64", "writev",    "fsync",  "fdatasync",
                         "fchmod",    "fchown",   "ftruncate", "rename", "renameat",
                         "renameat2", "unlink",   "unlinkat",  "link",   "linkat"};

const QByteArray kOld =
    "[Autre]\r\nGarde=1\r\n\r\n[Preferences]\r\nSon_Haut-Parleur=1\r\nVieux=1\r\n"
    "Son_Continu=0\r\n\r\n[Minuterie]\r\nRepetMinuterie=0\r\n\r\n[Fin]\r\nz=9\r\n";

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

struct Run {
    int exitCode = -1;
    bool crashed = false;
    bool injected = false;  // the call was there to be hit
};

// The close write in a child; `fault` is strace's inject action for the `when`-th `call`,
// empty for none.
Run CloseWrite(const QString& path, const QString& call = {}, const QString& fault = {},
               int when = 0)
{
    const QString log = path + QStringLiteral(".strace");
    QProcess child;
    QStringList args{"-f", "-qq", "-o", log, "-e", "trace=" + kCalls.join(u',')};
    if (!fault.isEmpty())
        args << "-e" << QStringLiteral("inject=%1:%2:when=%3").arg(call, fault).arg(when);
    args << QStringLiteral(TOCALIS_SETTINGS_CLOSE) << path;
    child.start(QStringLiteral("strace"), args);
    Run run;
    if (!child.waitForFinished(60000))
        return run;
    // strace ends as its child did: killed by a signal shows as exit code 128 + signal.
    run.exitCode = child.exitCode();
    run.crashed = child.exitStatus() == QProcess::CrashExit || run.exitCode >= 128;
    const QByteArray trace = ReadAll(log);
    run.injected = trace.contains("(INJECTED)") || trace.contains("killed by SIGKILL");
    QFile::remove(log);
    return run;
}

}  // namespace

class TstSettingsKill : public QObject {
    Q_OBJECT

    QByteArray new_;  // what an undisturbed close writes over kOld

private slots:
    void initTestCase()
    {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's runtime makes write calls of its own that the injection would hit,
        // and its leak checker refuses to run under a tracer.
        QSKIP("not under the address sanitizer; the plain build runs it");
#endif
        if (QStandardPaths::findExecutable("strace").isEmpty())
            QSKIP("strace is not installed (scripts/install-deps.sh installs it)");
        QTemporaryDir dir;
        const QString path = dir.filePath("Tocalis.ini");
        QVERIFY(WriteAll(path, kOld));
        const Run run = CloseWrite(path);
        QCOMPARE(run.exitCode, 0);
        new_ = ReadAll(path);
        QVERIFY(new_ != kOld);
        QVERIFY2(new_.startsWith("[Autre]\r\nGarde=1\r\n") && new_.contains("[Fin]\r\nz=9\r\n") &&
                     new_.contains("Son_Haut-Parleur=0") && new_.contains("RepetMinuterie=1") &&
                     !new_.contains("Vieux"),
                 new_.constData());
    }

    void everyStep_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addRow("killed") << "signal=SIGKILL";
        QTest::addRow("disk full") << "error=ENOSPC";
        QTest::addRow("input/output error") << "error=EIO";
    }

    void everyStep()
    {
        QFETCH(QString, fault);
        int hits = 0;
        for (const QString& call : kCalls) {
            for (int when = 1; when <= 100; ++when) {
                QTemporaryDir dir;
                const QString path = dir.filePath("Tocalis.ini");
                QVERIFY(WriteAll(path, kOld));
                const Run run = CloseWrite(path, call, fault, when);
                if (!run.injected)
                    break;  // the write makes fewer such calls
                ++hits;
                const QByteArray after = ReadAll(path);
                const QString where = QStringLiteral("%1 #%2").arg(call).arg(when);
                QVERIFY2(after == kOld || after == new_,
                         qPrintable(where + " left:\n" + QString::fromUtf8(after)));
                if (!run.crashed) {
                    // Either the call's failure did not matter, or the write was refused
                    // and said so, leaving the old file.
                    QVERIFY2(run.exitCode == 0 || run.exitCode == 2, qPrintable(where));
                    QCOMPARE(after, run.exitCode == 0 ? new_ : kOld);
                }
                // Only the file is left, and the temporary file of a killed write.
                const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
                QVERIFY2(left.contains("Tocalis.ini") && (left.size() == 1 || run.crashed),
                         qPrintable(where + ": " + left.join(u' ')));
            }
        }
        QVERIFY2(hits >= 4, "the write made no call to fail");
    }
};

QTEST_GUILESS_MAIN(TstSettingsKill)
#include "tst_settings_kill.moc"
