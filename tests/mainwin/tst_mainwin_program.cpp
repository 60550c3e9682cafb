// The real TOCALIS.EXE under openbox on a private 1280 x 900 Xvfb: what the server and the
// window manager see of its window (title, icon title, class, place), the help file the
// entry point names, two copies side by side, a scale of 2, a directory whose name is not
// UTF-8, and the alarm across a step of the wall clock (libfaketime). Each copy runs from its own
// directory with its files and a stand-in help viewer, and a private runtime directory.
#include "platform/time/timevalue.h"
#include "tests/support/fakenotifications.h"
#include "tests/support/privatebus.h"
#include "tests/support/xsession.h"
#include "timing/timetext.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <X11/keysym.h>
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

constexpr int kWaitMs = 30000;
const QSize kScreen(1280, 900);
const QString kDisk = QStringLiteral(TOCALIS_DISK_DIR);

// The frame the program's first window gets: (258, 114), the designed client width of 425
// plus openbox's border, half as high.
const QRect kDesigned(258, 114, 427, 214);

// A copy of the program in a directory of its own, with the help file and a help viewer
// that writes the arguments it was given beside itself.
struct Copy {
    QTemporaryDir dir;
    bool ok = false;

    Copy()
    {
        for (const char* name : {"TOCALIS.EXE", "TOCALIHP.HLP"})
            if (!QFile::copy(kDisk + u'/' + QLatin1String(name), dir.filePath(QLatin1String(name))))
                return;
        QFile viewer(dir.filePath(QStringLiteral("WINHELP")));
        if (!viewer.open(QIODevice::WriteOnly))
            return;
        viewer.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/help-args.txt\"\n");
        viewer.close();
        ok = viewer.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QByteArray HelpArgs() const
    {
        QFile f(dir.filePath(QStringLiteral("help-args.txt")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// A private runtime directory, as a desktop session gives each user.
struct Runtime {
    QTemporaryDir dir;
    bool ok = ::chmod(QFile::encodeName(dir.path()), 0700) == 0;
};

QByteArray ReadBytes(const QByteArray& path)
{
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        bytes.append(buf, n);
    ::close(fd);
    return bytes;
}

bool WriteBytes(const QByteArray& path, const QByteArray& bytes, mode_t mode = 0644)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

// Paths as bytes: Qt's own file names cannot name a directory that is not UTF-8.
bool CopyBytes(const QByteArray& from, const QByteArray& to, mode_t mode)
{
    const QByteArray bytes = ReadBytes(from);
    return !bytes.isEmpty() && WriteBytes(to, bytes, mode);
}

}  // namespace

class TestProgram : public QObject {
    Q_OBJECT
private:
    std::vector<std::unique_ptr<QProcess>> running;
    std::unique_ptr<Copy> copy;
    std::unique_ptr<Runtime> runtime;

    QProcess* Start(const QString& scale = QString(), const QProcessEnvironment& extra = {},
                    const QStringList& without = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : without)
            env.remove(name);
        for (const QString& name : extra.keys())
            env.insert(name, extra.value(name));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime->dir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        if (!scale.isEmpty())
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(copy->dir.path());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(copy->dir.filePath(QStringLiteral("TOCALIS.EXE")), {});
        if (!process->waitForStarted(kWaitMs))
            return nullptr;
        running.push_back(std::move(process));
        return running.back().get();
    }

    void Stop(QProcess* process)
    {
        process->kill();
        process->waitForFinished(kWaitMs);
    }

    // The process's window once the window manager has framed it and it has taken its
    // proportion (frame height half its width); 0 if it never comes.
    static quintptr WindowOf(const QProcess* process)
    {
        quintptr found = 0;
        (void)QTest::qWaitFor(
            [&] {
                for (quintptr w : xsession::ClientWindows()) {
                    const QRect f = xsession::FrameGeometry(w);
                    if (xsession::WindowPid(w) == process->processId() && xsession::IsMapped(w) &&
                        f.height() > xsession::ClientGeometry(w).height() &&
                        qAbs(f.height() * 2 - f.width()) <= 2) {
                        found = w;
                        return true;
                    }
                }
                return false;
            },
            kWaitMs);
        return found;
    }

    // A copy started and its window once framed; 0 if either fails.
    quintptr Open(QProcess** started = nullptr, const QString& scale = QString())
    {
        QProcess* process = Start(scale);
        if (started)
            *started = process;
        return process ? WindowOf(process) : 0;
    }

    // The caption the program writes at a moment: its date and time of day by the same rules
    // (the day and month unpadded), in the zone both processes are given.
    static QString CaptionAt(const QDateTime& at)
    {
        const QDate d = at.date();
        const QTime t = at.time();
        const TDateTime day = platform::EncodeDate(std::uint16_t(d.year()), std::uint16_t(d.month()),
                                                   std::uint16_t(d.day()));
        return QStringLiteral("Tocalis ") + JDateStr(day) + u' ' +
               platform::TimeToStr(platform::EncodeTime(std::uint16_t(t.hour()),
                                                        std::uint16_t(t.minute()),
                                                        std::uint16_t(t.second()), 0));
    }
    // The title read is the caption of a second between the one before the read (the title
    // changes once a second, at the program's tick) and the one after it.
    static bool IsCaptionOfNow(const QString& title)
    {
        const QDateTime after = QDateTime::currentDateTime();
        for (int back = 0; back <= 2; ++back)
            if (title == CaptionAt(after.addSecs(-back)))
                return true;
        return false;
    }

    static bool MenuShown(const QProcess* process)
    {
        for (quintptr w : xsession::RootChildren())
            if (xsession::WindowPid(w) == process->processId() && xsession::IsMapped(w) &&
                xsession::WindowTypes(w).contains(
                    QStringLiteral("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU")))
                return true;
        return false;
    }

private slots:
    void initTestCase()
    {
        if (!xsession::Active())
            QSKIP(qPrintable(xsession::SkipReason()));
        QVERIFY(QFile::exists(kDisk + QStringLiteral("/TOCALIS.EXE")));
    }
    void init()
    {
        copy = std::make_unique<Copy>();
        runtime = std::make_unique<Runtime>();
        QVERIFY(copy->ok && runtime->ok);
    }
    void cleanup()
    {
        for (auto& p : running)
            Stop(p.get());
        running.clear();
        copy.reset();
        runtime.reset();
    }

    // What the entry point gives the window: the caption with the date and time (no program
    // name after it), the application's title as the icon title, the program's class, and the
    // designed place.
    void firstWindow()
    {
        const quintptr w = Open();
        QVERIFY(w);
        QString title;
        QTRY_VERIFY2_WITH_TIMEOUT(IsCaptionOfNow(title = xsession::Title(w)), qPrintable(title),
                                  kWaitMs);
        QCOMPARE(xsession::IconTitle(w), QStringLiteral("Tocalis"));
        QCOMPARE(xsession::WmClass(w),
                 QStringList({QStringLiteral("TOCALIS.EXE"), QStringLiteral("TOCALIS.EXE")}));
        QTRY_COMPARE_WITH_TIMEOUT(xsession::FrameGeometry(w), kDesigned, kWaitMs);
        QCOMPARE(xsession::MinimumSizeHint(w).width(), 280 - 2);
    }

    // F1 on a highlighted menu item opens its topic of the help file the entry point named,
    // found beside the program.
    void helpFileOfTheEntryPoint()
    {
        QProcess* p = nullptr;
        const quintptr w = Open(&p);
        QVERIFY(w);
        QTRY_COMPARE_WITH_TIMEOUT(xsession::ActiveWindow(), w, kWaitMs);
        // Options, its first item (Minuterie, topic 10), F1 once the menu is up.
        xsession::Key(XK_o, {XK_Alt_L});
        QTRY_VERIFY_WITH_TIMEOUT(MenuShown(p), kWaitMs);
        xsession::Key(XK_F1);
        QTRY_VERIFY_WITH_TIMEOUT(!copy->HelpArgs().isEmpty(), kWaitMs);
        QCOMPARE(copy->HelpArgs(),
                 QFile::encodeName(copy->dir.filePath(QStringLiteral("TOCALIHP.HLP"))) + "\n10\n");
    }

    // A second copy opens one step right and down from the first, both seen; the number of
    // a copy that ended goes to the next one.
    void copiesInCascade()
    {
        QProcess* first = nullptr;
        const quintptr w1 = Open(&first);
        QVERIFY(w1);
        QTRY_COMPARE_WITH_TIMEOUT(xsession::FrameGeometry(w1), kDesigned, kWaitMs);

        const quintptr w2 = Open();
        QVERIFY(w2);
        QTRY_COMPARE_WITH_TIMEOUT(xsession::FrameGeometry(w2), kDesigned.translated(30, 30),
                                  kWaitMs);
        QVERIFY(xsession::IsMapped(w1));

        Stop(first);
        const quintptr w3 = Open();
        QVERIFY(w3);
        QTRY_COMPARE_WITH_TIMEOUT(xsession::FrameGeometry(w3), kDesigned, kWaitMs);
    }

    // At a scale of 2 the designed place would put the Start/Stop column past the right
    // edge: the window comes inside the screen, at its designed height.
    void scaledScreen()
    {
        const quintptr w = Open(nullptr, QStringLiteral("2"));
        QVERIFY(w);
        const QRect screen(QPoint(0, 0), kScreen);
        // The window manager may show the frame a moment before its final place.
        QTRY_VERIFY2_WITH_TIMEOUT(screen.contains(xsession::FrameGeometry(w)) &&
                                      xsession::FrameGeometry(w).right() >= kScreen.width() - 2 &&
                                      xsession::FrameGeometry(w).y() == 2 * kDesigned.y(),
                                  qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                 .arg(xsession::FrameGeometry(w).x())
                                                 .arg(xsession::FrameGeometry(w).y())
                                                 .arg(xsession::FrameGeometry(w).width())
                                                 .arg(xsession::FrameGeometry(w).height())),
                                  kWaitMs);
        QCOMPARE(xsession::FrameGeometry(w).y(), 2 * kDesigned.y());
    }

    // Installed in a directory whose name is not UTF-8 (Latin-1 "caf\xe9"), the program
    // reads and writes its settings there, byte for byte, and makes no look-alike directory.
    void directoryNotInUtf8()
    {
        const QByteArray top = QFile::encodeName(copy->dir.path());
        const QByteArray dir = top + "/caf\xe9";
        QVERIFY(::mkdir(dir.constData(), 0700) == 0);
        // Taken away by its bytes: QTemporaryDir would look for a decoded name.
        const auto removeDir = qScopeGuard([&] {
            if (DIR* d = ::opendir(dir.constData())) {
                while (const dirent* e = ::readdir(d))
                    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                        ::unlink((dir + '/' + e->d_name).constData());
                ::closedir(d);
            }
            ::rmdir(dir.constData());
        });
        QVERIFY(CopyBytes(QFile::encodeName(kDisk) + "/TOCALIS.EXE", dir + "/TOCALIS.EXE", 0755));
        QVERIFY(WriteBytes(dir + "/TOCALIS.INI",
                           "[Minuterie]\nRepetMinuterie=1\n[Autre]\ncle=valeur\n"));
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime->dir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(copy->dir.path());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The shell passes the name's bytes on as they are.
        process->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"),
                                                   QStringLiteral("exec ./caf?/TOCALIS.EXE")});
        QVERIFY(process->waitForStarted(kWaitMs));
        running.push_back(std::move(process));
        QProcess* p = running.back().get();
        QVERIFY(WindowOf(p));
        p->terminate();  // the session's end: the settings are written
        QVERIFY(p->waitForFinished(kWaitMs));
        const QByteArray written = ReadBytes(dir + "/TOCALIS.INI");
        QVERIFY2(written.contains("RepetMinuterie=1") && written.contains("Son_Continu=0") &&
                     written.contains("[Autre]\ncle=valeur"),
                 written.constData());
        QCOMPARE(::access((top + "/caf\xef\xbf\xbd").constData(), F_OK), -1);
    }

    // The wall clock stepped forward over the alarm's window (libfaketime, the real program,
    // its real tick): the alarm rings at once all the same, and not before the step.
    void alarmPassedByAClockStep()
    {
        const QString faked = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
        if (!QFile::exists(faked))
            QSKIP("libfaketime is not installed (Debian's faketime package)");
        // The program's clock: 06:59:50 of today, then a step of +65 s, to 07:00:55.
        const QDateTime now = QDateTime::currentDateTime();
        const qint64 before = now.secsTo(QDateTime(now.date(), QTime(6, 59, 50)));
        const QString offsets = copy->dir.filePath(QStringLiteral("faketime.rc"));
        // The file's offsets are from the real clock; where this test's own clock is moved
        // already (tests/run-at.sh: FAKETIME="+<seconds>s"), they carry that move too.
        const QString ours = qEnvironmentVariable("FAKETIME");
        const qint64 moved = ours.startsWith(u'+') && ours.endsWith(u's')
                                 ? ours.mid(1, ours.size() - 2).toLongLong()
                                 : 0;
        const auto setOffset = [&](qint64 seconds) {
            QFile f(offsets);
            seconds += moved;
            return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                   f.write(QByteArray(seconds < 0 ? "" : "+") + QByteArray::number(seconds) +
                           "\n") > 0;
        };
        QVERIFY(setOffset(before));
        // The ring is seen on the desktop: its notice reaches a notification server of ours.
        PrivateBus bus;
        TOCALIS_REQUIRE_BUS(bus);
        FakeNotifications notices(bus.Address());
        QVERIFY(notices.Register());
        QProcessEnvironment env;
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.Address());
        env.insert(QStringLiteral("LD_PRELOAD"), faked);
        env.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), offsets);
        env.insert(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1"));
        // The steady clock goes on as it does across a step: only the wall clock leaps.
        env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        // A sanitized program wants its runtime first among the libraries; the preloaded clock
        // comes before it, and replaces no allocation.
        const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   (asan.isEmpty() ? QString() : asan + u':') +
                       QStringLiteral("verify_asan_link_order=0"));
        QProcess* p = Start(QString(), env, {QStringLiteral("FAKETIME")});
        QVERIFY(p);
        const quintptr w = WindowOf(p);
        QVERIFY(w);
        QTRY_COMPARE_WITH_TIMEOUT(xsession::ActiveWindow(), w, kWaitMs);
        // Options, Reveil: the time, Actif, OK.
        xsession::Key(XK_o, {XK_Alt_L});
        QTRY_VERIFY_WITH_TIMEOUT(MenuShown(p), kWaitMs);
        xsession::Key(XK_r);
        QTRY_VERIFY_WITH_TIMEOUT(!xsession::FindWindows(QStringLiteral("^Reveil$"), p->processId())
                                      .isEmpty(),
                                 kWaitMs);
        // The dialog has the keyboard once the main window has lost it.
        QTRY_VERIFY_WITH_TIMEOUT(xsession::ActiveWindow() != w && xsession::ActiveWindow() != 0,
                                 kWaitMs);
        const unsigned long keys[] = {XK_Tab, XK_Tab, XK_Tab, XK_0,   XK_7,     XK_0,
                                      XK_0,   XK_0,   XK_0,   XK_Tab, XK_space, XK_Return};
        for (unsigned long key : keys)
            xsession::Key(key);
        QTRY_COMPARE_WITH_TIMEOUT(xsession::ActiveWindow(), w, kWaitMs);
        QTest::qWait(1500);  // still before 07:00: no ring
        QVERIFY(notices.calls.empty());
        QVERIFY(setOffset(before + 65));
        const auto alarms = [&] {
            return std::count_if(notices.calls.begin(), notices.calls.end(), [](const auto& c) {
                return c.member == QLatin1String("Notify") && c.body.startsWith(u"Réveil ");
            });
        };
        QTRY_COMPARE_WITH_TIMEOUT(alarms(), 1, kWaitMs);
        QVERIFY2(notices.calls.back().body.startsWith(QStringLiteral("Réveil 07:00:5")) ||
                     notices.calls.back().body.startsWith(QStringLiteral("Réveil 07:01:")),
                 qPrintable(notices.calls.back().body));
        // Once: the ticks after it find the window passed, and rung.
        QTest::qWait(3000);
        QCOMPARE(alarms(), 1);
    }
};

TOCALIS_XSESSION_TEST_MAIN(TestProgram, kScreen, true)
#include "tst_mainwin_program.moc"
