// Profile files that cannot be written: each failure raises EIniFileError with the file's
// full path, leaves the file as it was and no temporary file behind. These run as root,
// so every fault is one that root cannot get around.
#include "platform/files/inifile.h"

#include "platform/errors.h"
#include "platform/logging.h"

#include "fileutil.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// Drives TIniFile into writes that must fail and checks what the failure leaves behind. A slot
// sets up its fault on disk and runs the write inside errorOf, which turns a thrown EIniFileError
// into its message and a quiet return into a marker string. That text is compared with
// refusal(path), and then the bytes, the mode, the link or the directory listing with what they
// were before. Slots ending in _data feed rows to the slot of the same name.
QString refusal(const QString& path) { return QStringLiteral("Ne peut écrire dans %1").arg(path); }

// The message of the EIniFileError that `op` raised, or a note that it raised none.
QString errorOf(const std::function<void()>& op)
{
    // Only EIniFileError is turned into text; an exception of another type goes on up to Qt Test.
    // The marker returned at the end cannot be mistaken for a refusal, which starts with other
    // words.
    try {
        op();
    } catch (const EIniFileError& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// Two sections, so that one can be changed or erased while the other has to stay. Son_Continu is 1
// here, so a test that reads it back passes false as the default.
const QByteArray kSettings = "[Preferences]\r\nSon_Continu=1\r\n\r\n[Autre]\r\nx=1\r\n";

}  // namespace

// The slots run one after another in one process, so one that changes the file-size limit, a
// signal handler or the logging rules has to put them back itself.
class TstIniFileErrors : public QObject {
    Q_OBJECT

private slots:
    void readOnlyFileRefused_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("op");
        // Four modes without a write bit times four operations give sixteen rows, named like "444
        // replace". Mode 0044 also takes reading away from the owner.
        for (int mode : {0444, 0555, 0400, 0044}) {
            for (const char* op : {"replace", "add key", "add section", "erase"})
                QTest::addRow("%o %s", mode, op) << mode << QString(op);
        }
    }

    void readOnlyFileRefused()
    {
        QFETCH(int, mode);
        QFETCH(QString, op);
        // 0044 has no owner read bit, so without root the file could not be read back to compare
        // it. The other three modes keep 0400 and run for an ordinary user as well.
        if ((mode & 0400) == 0 && ::geteuid() != 0)
            QSKIP("only root reads a file its owner may not read");
        QTemporaryDir dir;
        const QString real = dir.filePath("TOCALIS.INI");
        QVERIFY(testfiles::writeBytes(real, kSettings));
        QCOMPARE(::chmod(QFile::encodeName(real).constData(), mode), 0);
        // Opened under another case than the file on disk has: the match ignores case, and the
        // refusal has to name TOCALIS.INI, the file found, not the name passed in.
        TIniFile ini(dir.filePath("Tocalis.ini"));
        const QString error = errorOf([&] {
            // Each operation would change the bytes of kSettings, so none can pass as a write with
            // nothing to do: Son_Continu goes from 1 to 0, Son_HP and [Minuterie] do not exist
            // yet, and [Preferences] does.
            if (op == "replace")
                ini.WriteBool("Preferences", "Son_Continu", false);
            if (op == "add key")
                ini.WriteBool("Preferences", "Son_HP", false);
            if (op == "add section")
                ini.WriteBool("Minuterie", "RepetMinuterie", false);
            if (op == "erase")
                ini.EraseSection("Preferences");
        });
        QCOMPARE(error, refusal(real));
        QCOMPARE(testfiles::readBytes(real), kSettings);
        QCOMPARE(int(testfiles::modeOf(real)), mode);
        QCOMPARE(testfiles::entries(dir.path()), QStringList{"TOCALIS.INI"});
        QCOMPARE(ini.ReadBool("Preferences", "Son_Continu", false), true);  // still readable
    }

    // The user's own link to a read-only file is a read-only settings file: refused under
    // the name the program asked for, the target and the link left as they were.
    void readOnlyTargetOfOwnLinkRefused()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("target.ini");
        QVERIFY(testfiles::writeBytes(target, kSettings));
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0444), 0);
        const QString link = dir.filePath("Tocalis.ini");
        QVERIFY(QFile::link("target.ini", link));
        QCOMPARE(errorOf([&] { TIniFile(link).WriteString("A", "k", "1"); }), refusal(link));
        QCOMPARE(testfiles::readBytes(target), kSettings);
        QCOMPARE(int(testfiles::modeOf(target)), 0444);
        QCOMPARE(QFileInfo(link).symLinkTarget(), target);
        QCOMPARE(testfiles::entries(dir.path()), (QStringList{"Tocalis.ini", "target.ini"}));
    }

    void directoryThatIsAFile()
    {
        // Not a permission: root gets ENOTDIR like anyone else.
        QTemporaryDir dir;
        const QString plain = dir.filePath("plain");
        QVERIFY(testfiles::writeBytes(plain, "data"));
        const QString path = plain + "/Tocalis.ini";
        QCOMPARE(errorOf([&] { TIniFile(path).WriteBool("Preferences", "Son_Continu", true); }),
                 refusal(path));
        QCOMPARE(testfiles::readBytes(plain), QByteArray("data"));
        QCOMPARE(testfiles::entries(dir.path()), QStringList{"plain"});
    }

    void missingDirectory()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Absent/Tocalis.ini");
        QCOMPARE(errorOf([&] { TIniFile(path).WriteBool("Preferences", "Son_Continu", true); }),
                 refusal(path));
        QCOMPARE(testfiles::entries(dir.path()), QStringList());
    }

    void existingFileInDirectoryWithoutRoom()
    {
        // The process directories of /proc take no new file, even from root; this file is
        // writable, so only the temporary file can fail.
        const QString path = QStringLiteral("/proc/self/comm");
        if (!QFileInfo(path).isFile())
            QSKIP("no /proc here");
        // Taken at run time because the content is the name of the running process. A write in
        // place would succeed here and change it, which the last comparison would show.
        const QByteArray before = testfiles::readBytes(path);
        QCOMPARE(errorOf([&] { TIniFile(path).WriteString("A", "k", "1"); }), refusal(path));
        QCOMPARE(testfiles::readBytes(path), before);
    }

    void notARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("directory") << "directory";
        QTest::addRow("FIFO") << "fifo";
    }

    void notARegularFile()
    {
        // Nothing replaces them, and reading one gives the defaults without blocking.
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath("Tocalis.ini");
        const QByteArray native = QFile::encodeName(path);
        if (kind == "directory")
            QVERIFY(QDir(dir.path()).mkdir("Tocalis.ini"));
        if (kind == "fifo")
            QCOMPARE(::mkfifo(native.constData(), 0644), 0);
        const mode_t type = testfiles::typeOf(path);
        // A plain open of a FIFO for reading waits for a writer, so code that opened it that way
        // would hang this test rather than fail a comparison.
        TIniFile ini(path);
        QCOMPARE(ini.ReadBool("Preferences", "Son_Haut-Parleur", true), true);
        QCOMPARE(errorOf([&] { ini.WriteString("A", "k", "1"); }), refusal(path));
        // Erasing finds no section A, so there is nothing to write and no reason to refuse, unlike
        // the WriteString before it.
        QCOMPARE(errorOf([&] { ini.EraseSection("A"); }), QString("<no error>"));
        QCOMPARE(testfiles::typeOf(path), type);
        QCOMPARE(testfiles::entries(dir.path()), QStringList{"Tocalis.ini"});
    }

    void failedWriteLeavesTheFile()
    {
        // A file-size limit makes write() fail part way, as a full disk would.
        QTemporaryDir dir;
        const QString path = dir.filePath("Tocalis.ini");
        QVERIFY(testfiles::writeBytes(path, kSettings));
        rlimit saved;
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // The default action of SIGXFSZ ends the process; with the signal ignored, write() returns
        // an error that TIniFile can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered, so it can be raised again without privilege. The new
        // content would be the 46 bytes of kSettings plus "long=", 200 letters and CRLF, 253 in
        // all, well past the 64 allowed.
        small.rlim_cur = 64;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The result is kept and compared only after the limit and the handler are restored: a
        // failing QCOMPARE returns at once and would leave both in force for the tests that
        // follow.
        const QString error =
            errorOf([&] { TIniFile(path).WriteString("Autre", "long", QString(200, QChar('v'))); });
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QCOMPARE(error, refusal(path));
        QCOMPARE(testfiles::readBytes(path), kSettings);
        QCOMPARE(testfiles::entries(dir.path()), QStringList{"Tocalis.ini"});
    }

    void namesThatWouldBreakTheFile_data()
    {
        // Apart from the empty names, the rows hold text that would read back as something else:
        // the header [A]x] closes too early, k=1=1 gives the key k, [B]=1 looks like a header and
        // ;k=1 like a comment. A line end inside a name or value would start a line of its own.
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addRow("bracket in section") << "A]x"
                                            << "k"
                                            << "1";
        QTest::addRow("line end in section") << "A\r\n[B"
                                             << "k"
                                             << "1";
        QTest::addRow("empty section") << " "
                                       << "k"
                                       << "1";
        QTest::addRow("equals sign in key") << "A"
                                            << "k=1"
                                            << "1";
        QTest::addRow("key that is a header") << "A"
                                              << "[B]"
                                              << "1";
        QTest::addRow("key that is a comment") << "A"
                                               << ";k"
                                               << "1";
        QTest::addRow("empty key") << "A"
                                   << ""
                                   << "1";
        QTest::addRow("line end in value") << "A"
                                           << "k"
                                           << "1\n[Autre]\nx=2";
        QTest::addRow("carriage return in value") << "A"
                                                  << "k"
                                                  << "1\r";
    }

    void namesThatWouldBreakTheFile()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString path = dir.filePath("Tocalis.ini");
        QVERIFY(testfiles::writeBytes(path, kSettings));
        QCOMPARE(errorOf([&] { TIniFile(path).WriteString(section, key, value); }), refusal(path));
        QCOMPARE(testfiles::readBytes(path), kSettings);
    }

    void refusalIsTracedWhenAsked_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("why");
        QTest::addRow("read-only file") << "read-only"
                                        << "read-only";
        QTest::addRow("missing directory") << "missing" << QString(std::strerror(ENOENT));
        QTest::addRow("name that would break a line")
            << "name"
            << "a name or value that would break its lines";
    }

    void refusalIsTracedWhenAsked()
    {
        QFETCH(QString, fault);
        QFETCH(QString, why);
        QTemporaryDir dir;
        QString path = dir.filePath("Tocalis.ini");
        QVERIFY(testfiles::writeBytes(path, kSettings));
        if (fault == "read-only")
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        if (fault == "missing")
            path = dir.filePath("Absent/Tocalis.ini");
        const QString ident = fault == "name" ? "a=b" : "k";
        const auto write = [&] {
            return errorOf([&] { TIniFile(path).WriteString("Autre", ident, "1"); });
        };
        // Quiet unless asked: the refusal raises its error and prints nothing.
        if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) {
            // Checked only without QT_LOGGING_RULES, since rules from the environment may have
            // switched this category on already.
            QVERIFY(!lcIni().isWarningEnabled());
            // Stays in force for the rest of the test function, but a message announced to
            // ignoreMessage is taken first, so the traced write below does not trip on it.
            QTest::failOnWarning(QRegularExpression("cannot write"));
            QCOMPARE(write(), refusal(path));
        }
        QLoggingCategory::setFilterRules(QStringLiteral("tocalis.platform.ini.warning=true"));
        // A guard rather than a last statement, so that the rules are cleared even when a
        // comparison below returns early.
        const auto quietAgain = qScopeGuard([] { QLoggingCategory::setFilterRules({}); });
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("cannot write %1: %2").arg(path, why)));
        QCOMPARE(write(), refusal(path));
        QCOMPARE(testfiles::readBytes(dir.filePath("Tocalis.ini")), kSettings);
    }

    void failureDoesNotStick()
    {
        // Once the file is writable again, the next write goes through.
        QTemporaryDir dir;
        const QString path = dir.filePath("Tocalis.ini");
        QVERIFY(testfiles::writeBytes(path, kSettings));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        // One object serves all the calls, so a refusal remembered from the first write would show
        // up in the second.
        TIniFile ini(path);
        QCOMPARE(errorOf([&] { ini.WriteBool("Preferences", "Son_Continu", false); }),
                 refusal(path));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        QCOMPARE(errorOf([&] { ini.WriteBool("Preferences", "Son_Continu", false); }),
                 QString("<no error>"));
        QCOMPARE(ini.ReadBool("Preferences", "Son_Continu", true), false);
    }
};

// QTEST_GUILESS_MAIN starts a QCoreApplication, so no display is needed. The moc include is there
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TstIniFileErrors)
#include "tst_inifile_errors.moc"
