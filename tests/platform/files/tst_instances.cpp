// The number of each running copy: the lowest free one, given back when a copy ends, and a
// directory that may be hostile never followed through a link nor written outside.
#include "platform/files/instances.h"
#include "platform/files/trusted.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::InstanceSlot;
using platform::TakeInstanceSlot;

namespace {

const QString kProgram = QStringLiteral("TOCALIS");

QString SlotFile(const QTemporaryDir& dir, int index)
{
    return dir.filePath(QStringLiteral("tocalis-instance-%1.lock").arg(index));
}

// A private directory for the slots, as the user's runtime directory is.
bool MakePrivate(const QTemporaryDir& dir)
{
    return ::chmod(QFile::encodeName(dir.path()), 0700) == 0;
}

}  // namespace

class TestInstances : public QObject {
    Q_OBJECT
private slots:
    void lowestFreeNumber()
    {
        QTemporaryDir dir;
        QVERIFY(MakePrivate(dir));
        InstanceSlot first = TakeInstanceSlot(kProgram, dir.path());
        InstanceSlot second = TakeInstanceSlot(kProgram, dir.path());
        InstanceSlot third = TakeInstanceSlot(kProgram, dir.path());
        QVERIFY(first.Held() && second.Held() && third.Held());
        QCOMPARE(first.Index(), 0);
        QCOMPARE(second.Index(), 1);
        QCOMPARE(third.Index(), 2);
        // The second copy ends: the next one takes its number, not a fourth.
        second = InstanceSlot();
        QCOMPARE(TakeInstanceSlot(kProgram, dir.path()).Index(), 1);
        // Moved, a slot keeps its number and its lock.
        InstanceSlot moved = std::move(first);
        QVERIFY(moved.Held());
        QCOMPARE(TakeInstanceSlot(kProgram, dir.path()).Index(), 1);
    }

    // A copy runs while it holds any number; asking makes no file and takes no number.
    void runningWhileANumberIsHeld()
    {
        QTemporaryDir dir;
        QVERIFY(MakePrivate(dir));
        QVERIFY(!platform::InstanceRunning(kProgram, dir.path()));
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
        InstanceSlot first = TakeInstanceSlot(kProgram, dir.path());
        InstanceSlot second = TakeInstanceSlot(kProgram, dir.path());
        QVERIFY(platform::InstanceRunning(kProgram, dir.path()));
        QVERIFY(!platform::InstanceRunning(QStringLiteral("WINHELP"), dir.path()));
        first = InstanceSlot();  // the second copy alone, above a free number
        QVERIFY(platform::InstanceRunning(kProgram, dir.path()));
        QCOMPARE(TakeInstanceSlot(kProgram, dir.path()).Index(), 0);
        second = InstanceSlot();
        QVERIFY(!platform::InstanceRunning(kProgram, dir.path()));
        QVERIFY(!platform::InstanceRunning(kProgram, dir.filePath(QStringLiteral("missing"))));
    }

    // A copy killed outright gives its number back: the lock goes with the process.
    void killedCopyGivesItBack()
    {
        QTemporaryDir dir;
        QVERIFY(MakePrivate(dir));
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            InstanceSlot slot = TakeInstanceSlot(kProgram, dir.path());
            const char held = slot.Held() ? char('0' + slot.Index()) : 'x';
            (void)!::write(ready[1], &held, 1);
            ::pause();
            ::_exit(0);
        }
        char held = 0;
        QCOMPARE(::read(ready[0], &held, 1), ssize_t(1));
        QCOMPARE(held, '0');
        QCOMPARE(TakeInstanceSlot(kProgram, dir.path()).Index(), 1);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);
        QCOMPARE(TakeInstanceSlot(kProgram, dir.path()).Index(), 0);
    }

    // What stands in a slot's place and is not a plain file of ours is passed over, left as
    // it is, and never followed.
    void hostileSlotFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("link to a file elsewhere") << "link";
        QTest::addRow("dangling link") << "dangling";
        QTest::addRow("another owner's file") << "owner";
        QTest::addRow("a directory") << "directory";
        QTest::addRow("a pipe") << "fifo";
    }
    void hostileSlotFiles()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir, elsewhere;
        QVERIFY(MakePrivate(dir));
        const QString target = elsewhere.filePath(QStringLiteral("precious"));
        {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep me");
        }
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
        const QString slot0 = SlotFile(dir, 0);
        const QByteArray name = QFile::encodeName(slot0);
        if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(target, slot0));
        else if (kind == QLatin1String("dangling"))
            QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("absent")), slot0));
        else if (kind == QLatin1String("owner")) {
            QFile f(slot0);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            // 65534 is nobody: run as nobody, it would be the test's own file.
            if (::geteuid() == 65534 || ::chown(name.constData(), 65534, 65534) != 0)
                QSKIP("cannot give a file to another owner here");
        } else if (kind == QLatin1String("directory"))
            QVERIFY(QDir(dir.path()).mkdir(QFileInfo(slot0).fileName()));
        else
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);

        InstanceSlot slot = TakeInstanceSlot(kProgram, dir.path());
        QVERIFY(slot.Held());
        QCOMPARE(slot.Index(), 1);
        // Nothing was made or changed through the link.
        QVERIFY(!QFile::exists(elsewhere.filePath(QStringLiteral("absent"))));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep me"));
        QCOMPARE(QFileInfo(target).permissions() & (QFile::ReadOwner | QFile::WriteOwner),
                 QFile::ReadOwner | QFile::WriteOwner);
    }

    // A directory others may enter, or one that is a link, holds no slot: nothing is made
    // in it, and the copy counts as the first.
    void directoryNotPrivate_data()
    {
        QTest::addColumn<bool>("viaLink");
        QTest::addRow("open to others") << false;
        QTest::addRow("a link to a private directory") << true;
    }
    void directoryNotPrivate()
    {
        QFETCH(bool, viaLink);
        QTemporaryDir dir, holder;
        QString path = dir.path();
        if (viaLink) {
            QVERIFY(MakePrivate(dir));
            path = holder.filePath(QStringLiteral("runtime"));
            QVERIFY(QFile::link(dir.path(), path));
        } else {
            QCOMPARE(::chmod(QFile::encodeName(path), 0755), 0);
        }
        InstanceSlot slot = TakeInstanceSlot(kProgram, path);
        QVERIFY(!slot.Held());
        QCOMPARE(slot.Index(), 0);
        QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }

    // The user's runtime directory is used when it is private.
    void runtimeDirectory()
    {
        QTemporaryDir dir;
        QVERIFY(MakePrivate(dir));
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
        const QString chosen = platform::RuntimeDirectory();
        {
            InstanceSlot slot = TakeInstanceSlot(kProgram);
            QVERIFY(slot.Held());
            QVERIFY(QFile::exists(SlotFile(dir, slot.Index())));
        }
        qputenv("XDG_RUNTIME_DIR", saved);
        QCOMPARE(chosen, dir.path());
    }

    // Without a runtime directory of its own the user's copies meet where the DDE sockets
    // live, never in a fixed name under /tmp that another user could have made first.
    void noRuntimeDirectoryMeansNoFixedNameInTmp()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QByteArray saved[] = {qgetenv("XDG_RUNTIME_DIR"), qgetenv("HOME"),
                                    qgetenv("XDG_CACHE_HOME")};
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("XDG_CACHE_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        QString holder;
        {
            InstanceSlot slot = TakeInstanceSlot(kProgram);
            const QString dir = platform::RuntimeDirectory();
            holder = dir + QStringLiteral("/tocalis-instance-%1.lock").arg(slot.Index());
            QVERIFY(slot.Held());
            QVERIFY(QFile::exists(holder));
        }
        const char* names[] = {"XDG_RUNTIME_DIR", "HOME", "XDG_CACHE_HOME"};
        for (int i = 0; i < 3; ++i)
            saved[i].isNull() ? qunsetenv(names[i]) : qputenv(names[i], saved[i]);
        QVERIFY2(!holder.startsWith(QStringLiteral("/tmp/tocalis-")), qPrintable(holder));
        const QString system = QStringLiteral("/run/user/%1").arg(::geteuid());
        const QString expected = platform::PrivateDirectory(system).isEmpty()
                                     ? home.filePath(QStringLiteral(".cache/tocalis-run"))
                                     : system;
        QCOMPARE(QFileInfo(holder).path(), expected);
    }
};

QTEST_GUILESS_MAIN(TestInstances)
#include "tst_instances.moc"
