// The user's runtime directory: the first private one of $XDG_RUNTIME_DIR, /run/user/<uid>
// and the user's cache, never a fixed name in /tmp, and the caller's own condition.
#include "platform/files/trusted.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using platform::RuntimeDirectory;

// Runs RuntimeDirectory() against a home and an environment made afresh for each data row, so the
// user's own settings do not reach the results. A test makes "run" in the fixture, may point
// XDG_RUNTIME_DIR at it, and compares the answer with that directory or with Fallback().
class TstTrusted : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp_;
    // What is expected once XDG_RUNTIME_DIR is passed over. It is worked out at run time because
    // /run/user/<uid> is private on some machines and absent on others.
    QString Fallback() const
    {
        const QString system =
            platform::PrivateDirectory(QStringLiteral("/run/user/%1").arg(::geteuid()));
        return system.isEmpty() ? tmp_->filePath(QStringLiteral("home/.cache/tocalis-run"))
                                : system;
    }

private slots:
    void init()
    {
        tmp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp_->isValid());
        QVERIFY(QDir(tmp_->path()).mkpath(QStringLiteral("home")));
        qputenv("HOME", QFile::encodeName(tmp_->filePath(QStringLiteral("home"))));
        // Unset, so that the cache falls under the fixture's HOME, where Fallback() looks for it.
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
        QTest::addRow("not set") << "" << 0 << false;
        // "./run" differs from "run", so runtimeDirectory() sets it unchanged, and it would
        // resolve against the working directory.
        QTest::addRow("relative") << "./run" << 0700 << false;
    }

    void runtimeDirectory()
    {
        QFETCH(QString, xdg);
        QFETCH(int, mode);
        QFETCH(bool, chosen);
        const QString dir = tmp_->filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(dir));
        // Mode 0 stands for 0700: in the "not set" row the directory is private and only the
        // missing variable keeps it from being chosen.
        QCOMPARE(::chmod(QFile::encodeName(dir).constData(), mode_t(mode ? mode : 0700)), 0);
        if (xdg == u"run")
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
        else if (!xdg.isEmpty())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(xdg));
        const QString found = RuntimeDirectory();
        QCOMPARE(found, chosen ? dir : Fallback());
        QVERIFY(!found.startsWith(QStringLiteral("/tmp/tocalis")));
        struct stat st {};
        // lstat, so a link in the directory's place fails the S_ISDIR check.
        QCOMPARE(::lstat(QFile::encodeName(found).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        // No bit for group or others may be set: 0711 leaves 011 here and 0750 leaves 050.
        QCOMPARE(st.st_mode & 077, 0u);
        QCOMPARE(st.st_uid, ::geteuid());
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
        QCOMPARE(RuntimeDirectory([](const QString&) { return false; }), QString());
    }
};

QTEST_GUILESS_MAIN(TstTrusted)
#include "tst_trusted.moc"
