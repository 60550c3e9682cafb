// The user's runtime directory: the first private one of $XDG_RUNTIME_DIR, /run/user/<uid>
// and the user's cache, never a fixed name in /tmp, and the caller's own condition; the
// links of the user's own that are followed.
#include "platform/files/trusted.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using platform::RuntimeDirectory;

// Every test works in a temporary tree of its own, with HOME pointing into it and both XDG
// variables cleared by init(). A test then adds only the condition it checks and compares with
// Fallback(), or with a path inside the tree.
class TstTrusted : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp_;
    // What RuntimeDirectory() must give once $XDG_RUNTIME_DIR is passed over. It depends on the
    // machine: for uid 1000, /run/user/1000 where that is private, otherwise the cache under the
    // HOME that init() set.
    QString Fallback() const
    {
        const QString system =
            platform::PrivateDirectory(QStringLiteral("/run/user/%1").arg(::geteuid()));
        return system.isEmpty() ? tmp_->filePath(QStringLiteral("home/.cache/tocalis-run"))
                                : system;
    }

private slots:
    // Qt Test runs this before each test function and again before each data row, so no row sees
    // the directories, modes or variables of the one before.
    void init()
    {
        tmp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp_->isValid());
        QVERIFY(QDir(tmp_->path()).mkpath(QStringLiteral("home")));
        qputenv("HOME", QFile::encodeName(tmp_->filePath(QStringLiteral("home"))));
        // Left set, it would move the cache out of HOME, and the path built in Fallback() would no
        // longer match.
        qunsetenv("XDG_CACHE_HOME");
        qunsetenv("XDG_RUNTIME_DIR");
    }

    void runtimeDirectory_data()
    {
        QTest::addColumn<QString>("xdg");  // made in the fixture with `mode`; "" for unset
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("chosen");
        QTest::addRow("private") << "run" << 0700 << true;
        QTest::addRow("others may enter") << "run" << 0711 << false;
        QTest::addRow("group may read") << "run" << 0750 << false;
        // 0500 & 077 is 0, so this row passes the check on group and others and must fail on the
        // owner's missing write bit alone.
        QTest::addRow("ours, but we may not write in it") << "run" << 0500 << false;
        QTest::addRow("not set") << "" << 0 << false;
        // The variable gets this relative text itself, not the path of the fixture's directory.
        QTest::addRow("relative") << "./run" << 0700 << false;
    }

    void runtimeDirectory()
    {
        QFETCH(QString, xdg);
        QFETCH(int, mode);
        QFETCH(bool, chosen);
        const QString dir = tmp_->filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(dir));
        // chmod sets the exact bits whatever the umask left. Mode 0, in the row that leaves the
        // variable unset, becomes 0700: a private directory stands there, yet must not be found.
        QCOMPARE(::chmod(QFile::encodeName(dir).constData(), mode_t(mode ? mode : 0700)), 0);
        if (xdg == u"run")
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
        else if (!xdg.isEmpty())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(xdg));
        const QString found = RuntimeDirectory();
        QCOMPARE(found, chosen ? dir : Fallback());
        QVERIFY(!found.startsWith(QStringLiteral("/tmp/tocalis")));
        struct stat st {};
        // lstat does not follow a link, so a link to a directory would fail the S_ISDIR check
        // below.
        QCOMPARE(::lstat(QFile::encodeName(found).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        // 077 keeps the bits of group and others: 0700 leaves 0, 0750 would leave 050.
        QCOMPARE(st.st_mode & 077, 0u);
        QCOMPARE(st.st_uid, ::geteuid());
        QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0700), 0);  // for the clean-up
    }

    // A caller that cannot use the first (a socket's path too long, say) gets the next.
    void callerMayPassOneOver()
    {
        const QString dir = tmp_->filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(dir));
        QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0700), 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
        QStringList offered;
        const QString found = RuntimeDirectory([&](const QString& d) {
            offered << d;
            return d != dir;
        });
        QCOMPARE(found, Fallback());
        // Each candidate is offered once, in order, and the search stops at the first one
        // accepted.
        QCOMPARE(offered, (QStringList{dir, Fallback()}));
        // With every candidate refused the answer is empty, not the last one tried.
        QCOMPARE(RuntimeDirectory([](const QString&) { return false; }), QString());
    }

    // A link is followed only where nobody else could have made or bent it: the link the
    // user's (or root's), in a directory nobody else may write, leading to a file or
    // directory of the user's that nobody else may write, in such a directory.
    void ownLinkTargetRule_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("followed");
        QTest::addRow("own link to own file") << "" << true;
        QTest::addRow("own link to own directory") << "directory" << true;
        QTest::addRow("through a second link") << "chain" << true;
        QTest::addRow("not a link") << "plain" << false;
        QTest::addRow("dangling") << "dangling" << false;
        QTest::addRow("target others may write") << "target 0666" << false;
        QTest::addRow("target in a directory others may write") << "target dir 0777" << false;
        QTest::addRow("link in a directory others may write") << "link dir 0777" << false;
        QTest::addRow("link in a sticky directory others may write") << "link dir 1777" << false;
        QTest::addRow("link of another user") << "link owner" << false;
        QTest::addRow("target of another user") << "target owner" << false;
        // A place of root's is the user's own only for root.
        QTest::addRow("to a place of root's") << "root target" << (::geteuid() == 0);
    }

    void ownLinkTargetRule()
    {
        QFETCH(QString, fault);
        QFETCH(bool, followed);
        if (fault.endsWith(u"owner") && ::geteuid() != 0)
            QSKIP("only root can make a file that belongs to someone else");
        const QString real = tmp_->filePath(QStringLiteral("real"));
        const QString prog = tmp_->filePath(QStringLiteral("prog"));
        // The link and its target get separate directories, so that either can be opened to others
        // without touching the other.
        QVERIFY(QDir().mkpath(real + QStringLiteral("/dir")) && QDir().mkpath(prog));
        const QString file = real + QStringLiteral("/file.ini");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0600), 0);
        const QString target = fault == u"directory"     ? real + QStringLiteral("/dir")
                               : fault == u"root target" ? QStringLiteral("/usr")
                                                         : file;
        const QString link = prog + QStringLiteral("/Tocalis.ini");
        if (fault == u"chain") {
            QVERIFY(QFile::link(file, prog + QStringLiteral("/second")));
            // The relative text resolves from the link's own directory: Tocalis.ini leads to
            // second, which leads to file.ini.
            QVERIFY(QFile::link(QStringLiteral("second"), link));
        } else if (fault == u"plain") {
            QVERIFY(QFile::copy(file, link));
        } else {
            QVERIFY(
                QFile::link(fault == u"dangling" ? real + QStringLiteral("/none") : target, link));
        }
        const auto chmodOf = [](const QString& path, mode_t mode) {
            return ::chmod(QFile::encodeName(path).constData(), mode);
        };
        if (fault == u"target 0666")
            QCOMPARE(chmodOf(file, 0666), 0);
        if (fault == u"target dir 0777")
            QCOMPARE(chmodOf(real, 0777), 0);
        if (fault == u"link dir 0777")
            QCOMPARE(chmodOf(prog, 0777), 0);
        if (fault == u"link dir 1777")
            QCOMPARE(chmodOf(prog, 01777), 0);
        // lchown changes the link itself; chown would follow it and give away the target, which is
        // the next case.
        if (fault == u"link owner")
            QCOMPARE(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
        if (fault == u"target owner")
            QCOMPARE(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
        // The answer is the end of the chain with all links resolved, hence the canonical path; a
        // refused link gives an empty string.
        QCOMPARE(platform::OwnLinkTarget(link),
                 followed ? QFileInfo(target).canonicalFilePath() : QString());
    }
};

QTEST_GUILESS_MAIN(TstTrusted)
#include "tst_trusted.moc"
