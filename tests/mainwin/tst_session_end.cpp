// The real TOCALIS.EXE, copied into a directory of its own, on a private X server, told to
// terminate (SIGTERM, SIGHUP, SIGINT as Ctrl+C in its terminal sends): nobody can answer, so
// it writes its settings as a confirmed close would and exits cleanly, whether or not its
// close question is open.
#include "tests/support/xsession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace testing_support;

namespace {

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

// The section and key lines, blank lines and line ends left out.
QList<QByteArray> Lines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    for (const QByteArray& line : bytes.split('\n')) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines;
}

}  // namespace

class TstSessionEnd : public QObject {
    Q_OBJECT

    // Waits for a window whose title matches, as a person would wait to see it.
    bool WaitForWindow(const QString& pattern, qint64 pid)
    {
        return QTest::qWaitFor([&] { return !xsession::FindWindows(pattern, pid).isEmpty(); },
                               30000);
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
            QStandardPaths::findExecutable("xdotool").isEmpty())
            QSKIP("Xvfb or xdotool missing (scripts/install-deps.sh installs them)");
        QVERIFY2(xsession::Start({{1280, 1024}, false}), qPrintable(xsession::SkipReason()));
    }

    void terminated_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QByteArray>("before");  // empty: no settings file
        QTest::addColumn<bool>("questionOpen");
        QTest::addColumn<QList<QByteArray>>("after");
        const QList<QByteArray> defaults{"[Preferences]",      "Son_Haut-Parleur=1",
                                         "Son_Carte_Sonore=0", "Son_Continu=0",
                                         "[Minuterie]",        "RepetMinuterie=0"};
        QTest::addRow("SIGTERM, no file: the defaults")
            << int(SIGTERM) << QByteArray() << false << defaults;
        const QByteArray own =
            "[Autre]\r\nGarde=1\r\n[Preferences]\r\nVieux=1\r\nSon_Continu=1\r\n"
            "[Minuterie]\r\nRepetMinuterie=2\r\n";
        const QList<QByteArray> written{"[Autre]",
                                        "Garde=1",
                                        "[Preferences]",
                                        "Son_Haut-Parleur=1",
                                        "Son_Carte_Sonore=0",
                                        "Son_Continu=1",
                                        "[Minuterie]",
                                        "RepetMinuterie=1"};
        QTest::addRow("SIGTERM: written as a close writes")
            << int(SIGTERM) << own << false << written;
        QTest::addRow("SIGHUP") << int(SIGHUP) << own << false << written;
        QTest::addRow("SIGINT") << int(SIGINT) << own << false << written;
        QTest::addRow("SIGINT while the close question is open")
            << int(SIGINT) << own << true << written;
        QTest::addRow("SIGTERM while the close question is open")
            << int(SIGTERM) << own << true << written;
    }

    void terminated()
    {
        QFETCH(int, signal);
        QFETCH(QByteArray, before);
        QFETCH(bool, questionOpen);
        QFETCH(QList<QByteArray>, after);
        QTemporaryDir dir;
        const QString program = dir.filePath("TOCALIS.EXE");
        QVERIFY(QFile::copy(QStringLiteral(TOCALIS_PROGRAM), program));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        // With none, the program makes the installation set's own name.
        const QString name = before.isEmpty() ? "TOCALIS.INI" : "Tocalis.ini";
        const QString settings = dir.filePath(name);
        if (!before.isEmpty())
            QVERIFY(WriteAll(settings, before));

        QProcess tocalis;
        tocalis.setProcessEnvironment(xsession::ProgramEnvironment());
        tocalis.setWorkingDirectory(dir.path());
        tocalis.start(program, {});
        QVERIFY(tocalis.waitForStarted(30000));
        QVERIFY(WaitForWindow(QStringLiteral("^Tocalis"), tocalis.processId()));
        if (questionOpen) {
            // Alt+Q ("&Quitter") as real key presses to the focused window, again until the
            // question shows: a press that arrives while the window settles may be lost.
            const QString window =
                xsession::FindWindows(QStringLiteral("^Tocalis"), tocalis.processId()).first();
            bool asked = false;
            for (int attempt = 0; attempt < 6 && !asked; ++attempt) {
                QVERIFY(xsession::XdoTool({"windowfocus", "--sync", window}));
                QVERIFY(xsession::XdoTool({"key", "alt+q"}));
                asked = QTest::qWaitFor(
                    [&] {
                        return !xsession::FindWindows(QStringLiteral("^Information"),
                                                      tocalis.processId())
                                    .isEmpty();
                    },
                    5000);
            }
            QVERIFY(asked);
        }
        QCOMPARE(ReadAll(settings), before.isEmpty() ? QByteArray("<missing>") : before);

        QCOMPARE(::kill(pid_t(tocalis.processId()), signal), 0);
        QVERIFY(tocalis.waitForFinished(30000));
        QCOMPARE(tocalis.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tocalis.exitCode(), 0);
        QCOMPARE(Lines(ReadAll(settings)), after);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"TOCALIS.EXE", name}));
    }
};

QTEST_GUILESS_MAIN(TstSessionEnd)
#include "tst_session_end.moc"
