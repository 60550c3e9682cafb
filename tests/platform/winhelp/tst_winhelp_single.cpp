// One help viewer per help file: the real WINHELP, started through the platform's WinHelp
// as the program starts it, on a private X server. Four requests give one viewer showing
// the last topic asked; another file gets a viewer of its own; Esc closes a viewer.
#include "platform/gui/msgdlg.h"
#include "platform/gui/winhelp.h"
#include "platform/sound/library.h"
#include "tests/support/startedprograms.h"
#include "tests/support/xsession.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

using namespace testing_support;

namespace {

mode_t ModeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

}  // namespace

class TstWinHelpSingle : public QObject {
    Q_OBJECT

    QTemporaryDir runtime_;
    QTemporaryDir files_;
    QString help_, other_;
    // Every WINHELP that WinHelp starts, started for real.
    testing_support::StartedPrograms started_;
    const platform::ScopedLibrarySearchDirs search_{{QStringLiteral(TOCALIS_WINHELP_DIR)}};
    const platform::ScopedMessageBoxHook boxHook_{[](const platform::MessageBoxRecord& box) {
        qWarning("box: %s", qPrintable(box.text));
        return int(platform::mrOk);
    }};

    QStringList Titles()
    {
        QStringList titles;
        for (const QString& id : xsession::FindWindows(QStringLiteral("^Aide - "))) {
            QProcess name;
            name.setProcessEnvironment(xsession::ProgramEnvironment());
            name.start(QStringLiteral("xdotool"), {"getwindowname", id});
            name.waitForFinished(30000);
            titles << QString::fromUtf8(name.readAllStandardOutput()).trimmed();
        }
        titles.sort();
        return titles;
    }

    bool Ask(const QString& file, unsigned command, std::uint32_t data = 0)
    {
        return platform::WinHelp(nullptr, file, command, data);
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
            QStandardPaths::findExecutable("xdotool").isEmpty())
            QSKIP("Xvfb or xdotool missing (scripts/install-deps.sh installs them)");
        QVERIFY2(xsession::Start({{1280, 1024}, false}), qPrintable(xsession::SkipReason()));
        // The viewers inherit the test's environment: our display, our runtime directory.
        QVERIFY(QFile::setPermissions(runtime_.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        help_ = files_.filePath("TOCALIHP.HLP");
        other_ = files_.filePath("AUTRE.HLP");
        QVERIFY(QFile::copy(QStringLiteral(TOCALIS_HELP_SOURCE), help_));
        QVERIFY(QFile::copy(QStringLiteral(TOCALIS_HELP_SOURCE), other_));
    }

    void cleanupTestCase()
    {
        for (const qint64 pid : started_.Running())
            ::kill(pid_t(pid), SIGKILL);
    }

    void fourRequestsOneViewer()
    {
        QVERIFY(Ask(help_, platform::HELP_CONTEXT, 10));
        QVERIFY(Ask(help_, platform::HELP_CONTEXT, 20));
        QVERIFY(Ask(help_, platform::HELP_CONTENTS));
        QVERIFY(Ask(help_, platform::HELP_CONTEXT, 50));
        // Every WINHELP but the viewer ends once it has handed its topic over.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return started_.Running().size() == 1 &&
                       Titles() == QStringList{"Aide - Le menu Edition — Aide"};
            },
            30000));
        QCOMPARE(Titles(), QStringList{"Aide - Le menu Edition — Aide"});
        QCOMPARE(started_.Running().size(), 1);

        // They met in a directory that only this user may enter.
        const QString meeting = runtime_.filePath("tocalis-winhelp");
        QCOMPARE(ModeOf(meeting) & 07777, mode_t(0700));
        QVERIFY(S_ISDIR(ModeOf(meeting)));
        const QStringList sockets = QDir(meeting).entryList(QDir::System);
        QCOMPARE(sockets.size(), 1);
        QVERIFY(S_ISSOCK(ModeOf(meeting + u'/' + sockets[0])));

        // A later request is shown in it too.
        QVERIFY(Ask(help_, platform::HELP_CONTEXT, 20));
        // The later WINHELP may still be on its way out when the title changes.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return Titles() == QStringList{"Aide - Le réveil — Aide"} &&
                       started_.Running().size() == 1;
            },
            30000));
        QCOMPARE(Titles(), QStringList{"Aide - Le réveil — Aide"});
        QCOMPARE(started_.Running().size(), 1);
    }

    void anotherFileHasItsOwnViewer()
    {
        QVERIFY(Ask(other_, platform::HELP_CONTEXT, 10));
        QVERIFY(QTest::qWaitFor([&] { return started_.Running().size() == 2; }, 30000));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return Titles() ==
                       QStringList({"Aide - La minuterie — Aide", "Aide - Le réveil — Aide"});
            },
            30000));
    }

    void escapeClosesTheViewer()
    {
        const QStringList windows = xsession::FindWindows(QStringLiteral("^Aide - La minuterie"));
        QCOMPARE(windows.size(), 1);
        QVERIFY(xsession::XdoTool({"windowfocus", "--sync", windows[0]}));
        // A real key press and release, through the X server to the focused window.
        QVERIFY(xsession::XdoTool({"key", "Escape"}));
        QVERIFY(QTest::qWaitFor([&] { return started_.Running().size() == 1; }, 30000));
        QCOMPARE(Titles(), QStringList{"Aide - Le réveil — Aide"});
        // Closed, it takes no request: the next one opens a new viewer.
        QVERIFY(Ask(other_, platform::HELP_CONTENTS));
        QVERIFY(QTest::qWaitFor([&] { return started_.Running().size() == 2; }, 30000));
    }
};

QTEST_MAIN(TstWinHelpSingle)
#include "tst_winhelp_single.moc"
