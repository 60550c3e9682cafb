// INSTALL on hostile trees: a linked install directory, links inside it, a directory that
// another user owns, may write or planted, a user's own files beside the set, unusable
// drives, names that are not UTF-8, a drive path longer than a profile value, a running
// program and a write-protected disk. Nothing outside the install directory is ever read
// through, written, changed or deleted, and nothing of the user's inside it.
#include "installetest.h"

#include "dosfixture.h"

#include "platform/dos/dosfiles.h"
#include "platform/dos/faults.h"

#include <QProcess>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace installe_tests;

namespace {

// A uid that no account uses: another user, for a test that runs as root.
constexpr uid_t kOtherUser = 54321;

// Runs `work` in a child process that has become another user; false when it failed. The
// process has threads: `work` may only make system calls.
template <typename Work>
bool AsOtherUser(Work work)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0)
            ::_exit(2);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace

class TestHostile : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Env> env;
    TForm1* w = nullptr;
    QString outside;  // a directory of the user's beside C:

    void Open()
    {
        w = env->Open();
        QCoreApplication::processEvents();
    }
    void VerifyInstalled(const QString& dir)
    {
        for (const auto& [name, size] : Set())
            QVERIFY2(Env::Read(dir + "/" + name) == Env::Read(env->a + "/" + name),
                     qPrintable(name));
    }

private slots:
    void init()
    {
        env = std::make_unique<Env>();
        outside = env->tmp.path() + "/Documents";
        QDir().mkpath(outside);
        Env::Write(outside + "/NOTES.TXT", "my notes");
        Env::Write(outside + "/.bashrc", "export A=1");
        Env::Write(outside + "/KEEP.TXT", "read-only");
        ::chmod(QFile::encodeName(outside + "/KEEP.TXT").constData(), 0444);
    }
    void cleanup()
    {
        env.reset();
        w = nullptr;
    }

    // C:\TOCALIS -> Documents: refused at Continue, and by the uninstall itself.
    void linkedInstallDirectoryIsRefused()
    {
        QVERIFY(dostest::symlink(outside, env->c + "/TOCALIS"));
        const QStringList before = dostest::snapshot(outside);
        Open();
        Env::Click(w->ButtonContinuer);
        QCOMPARE(env->Texts(), QStringList{kLien});
        VerifyState(w, State::Welcome);
        w->LancerDesinstallation();
        QCOMPARE(env->Texts(), (QStringList{kLien, kLien}));
        QCOMPARE(dostest::snapshot(outside), before);
        QVERIFY(env->progman->commands.isEmpty());
    }

    // Links inside the install directory to the user's files elsewhere: a reinstall does not
    // write through them, an uninstall neither changes their targets nor deletes them.
    void linksInsideAreNotFollowed_data()
    {
        QTest::addColumn<bool>("uninstall");
        QTest::addRow("reinstall") << false;
        QTest::addRow("uninstall") << true;
    }
    void linksInsideAreNotFollowed()
    {
        QFETCH(bool, uninstall);
        const QString dir = env->c + "/TOCALIS";
        QDir().mkpath(dir);
        for (const auto& [name, size] : Set())
            Env::Write(dir + "/" + name, "old");
        QFile::remove(dir + "/TOCALIS.INI");
        QFile::remove(dir + "/TOCALIS.DOC");
        QVERIFY(dostest::symlink(outside + "/.bashrc", dir + "/TOCALIS.INI"));
        QVERIFY(dostest::symlink(outside + "/KEEP.TXT", dir + "/TOCALIS.DOC"));
        QVERIFY(dostest::symlink(outside, dir + "/SUB"));
        const QStringList before = dostest::snapshot(outside);
        Open();
        Env::Click(w->ButtonContinuer);
        Env::Click(uninstall ? w->ButtonDesinstaller : w->ButtonInstaller);
        QCOMPARE(dostest::snapshot(outside), before);
        QVERIFY(QFileInfo(dir + "/TOCALIS.INI").isSymLink());
        QVERIFY(QFileInfo(dir + "/TOCALIS.DOC").isSymLink());
        if (uninstall) {
            QCOMPARE(env->Texts(), QStringList{kRepertoire});
            QVERIFY(!QFileInfo::exists(dir + "/TOCALIS.EXE"));
        } else {
            QCOMPARE(env->Texts().size(), 3);
            QCOMPARE(env->Texts()[0], "impossible de copier le fichier TOCALIS.INI");
            QCOMPARE(env->Texts()[1], "impossible de copier le fichier TOCALIS.DOC");
            QCOMPARE(Env::Read(dir + "/TOCALIS.EXE"), Env::Read(env->a + "/TOCALIS.EXE"));
        }
    }

    // A directory that another user could change is not filled nor emptied.
    void foreignDirectoryIsRefused_data()
    {
        QTest::addColumn<int>("owner");  // -1: the user
        QTest::addColumn<int>("mode");
        QTest::addRow("owned by another user") << int(kOtherUser) << 0755;
        QTest::addRow("group may write") << -1 << 0775;
        QTest::addRow("others may write") << -1 << 0757;
        QTest::addRow("anyone may write, sticky") << -1 << 01777;
    }
    void foreignDirectoryIsRefused()
    {
        QFETCH(int, owner);
        QFETCH(int, mode);
        if (owner >= 0 && ::geteuid() != 0)
            QSKIP("giving a directory to another user needs root");
        const QString dir = env->c + "/TOCALIS";
        QDir().mkpath(dir);
        Env::Write(dir + "/TOCALIS.EXE", "planted");
        Env::Write(dir + "/NOTES.TXT", "theirs");
        const QByteArray d = QFile::encodeName(dir);
        QCOMPARE(::chmod(d.constData(), mode), 0);
        if (owner >= 0)
            QCOMPARE(::chown(d.constData(), owner, owner), 0);
        const QStringList before = dostest::snapshot(dir);
        Open();
        Env::Click(w->ButtonContinuer);
        QCOMPARE(env->Texts(), QStringList{kEtranger});
        VerifyState(w, State::Welcome);
        w->LancerInstallation();
        w->LancerDesinstallation();
        QCOMPARE(env->Texts(), (QStringList{kEtranger, kEtranger, kEtranger}));
        QCOMPARE(dostest::snapshot(dir), before);
        QVERIFY(env->progman->commands.isEmpty());
    }

    // C: is shared (anyone may write, as /tmp): another user plants C:\TOCALIS, as a link to
    // a directory of ours or as a directory holding a program of theirs.
    void plantedByAnotherUser_data()
    {
        QTest::addColumn<bool>("link");
        QTest::addRow("a link to our documents") << true;
        QTest::addRow("a directory with a program") << false;
    }
    void plantedByAnotherUser()
    {
        QFETCH(bool, link);
        if (::geteuid() != 0)
            QSKIP("acting as another user needs root");
        QCOMPARE(::chmod(QFile::encodeName(env->tmp.path()).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(env->c).constData(), 01777), 0);
        const QByteArray target = QFile::encodeName(outside);
        const QByteArray dir = QFile::encodeName(env->c + "/TOCALIS");
        const QByteArray exe = dir + "/TOCALIS.EXE";  // the child allocates nothing
        QVERIFY(AsOtherUser([&] {
            if (link)
                return ::symlink(target.constData(), dir.constData()) == 0;
            if (::mkdir(dir.constData(), 0755) != 0)
                return false;
            const int fd = ::open(exe.constData(), O_CREAT | O_WRONLY, 0755);
            return fd >= 0 && ::write(fd, "evil", 4) == 4 && ::close(fd) == 0;
        }));
        const QStringList before = dostest::snapshot(outside);
        Open();
        Env::Click(w->ButtonContinuer);
        QCOMPARE(env->Texts(), QStringList{link ? kLien : kEtranger});
        QCOMPARE(dostest::snapshot(outside), before);
        if (!link)
            QCOMPARE(Env::Read(env->c + "/TOCALIS/TOCALIS.EXE"), QByteArray("evil"));
    }

    // A drive path of 300 characters, beside a directory named by its first 254: INSTALL
    // writes where the table says, not into the other directory.
    void longDrivePath()
    {
        const auto [longPath, cut] = dostest::makeLongPath(env->tmp.path());
        QVERIFY(QFileInfo(longPath).isDir() && QFileInfo(cut).isDir());
        const QString ini = env->tmp.path() + "/drives.ini";
        Env::Write(ini, "[Drives]\r\nA=" + QFile::encodeName(env->a) +
                            "\r\nC=" + QFile::encodeName(longPath) + "\r\n");
        platform::dos::SetDriveTable(platform::dos::ReadDriveTable(ini));
        Open();
        Env::Click(w->ButtonContinuer);
        Env::Click(w->ButtonInstaller);
        QCOMPARE(env->Texts(), QStringList{kFini});
        VerifyInstalled(longPath + "/TOCALIS");
        QVERIFY(!QFileInfo::exists(cut + "/TOCALIS"));
    }

    // An unusable C: is said at start, and the box shows the drive INSTALL started from.
    void unusableDriveIsReported_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("told");
        QTest::addRow("missing directory") << "missing"
                                           << "répertoire absent";
        QTest::addRow("a file") << "file"
                                << "ce n'est pas un répertoire";
        QTest::addRow("a loop of links") << "loop"
                                         << "boucle de liens symboliques";
        QTest::addRow("absent from the table") << "absent"
                                               << "";
    }
    void unusableDriveIsReported()
    {
        QFETCH(QString, kind);
        QFETCH(QString, told);
        const QString c = env->tmp.path() + "/cdrive";
        if (kind == "file")
            Env::Write(c, "x");
        if (kind == "loop")
            QVERIFY(dostest::symlink(c, c));
        platform::dos::DriveTable table{{QChar('A'), env->a}, {QChar('Z'), env->tmp.path()}};
        if (kind != "absent")
            table.insert(QChar('C'), c);
        platform::dos::SetDriveTable(table);
        Open();
        const QString text =
            kind == "absent"
                ? QStringLiteral("le lecteur C: n'existe pas")
                : QStringLiteral("le lecteur C: (%1) est inutilisable : %2").arg(c, told);
        QCOMPARE(env->Texts(), QStringList{text});
        QCOMPARE(env->boxes[0].caption, "Avertissement");
        QCOMPARE(w->DriveComboBox1->Drive(), QChar('A'));
        QCOMPARE(w->DisqueCible, "A:\\");
    }

    // A drive table that is there but cannot be read is said at start, and the default
    // table is in use; a FIFO in its place is never waited on.
    void unreadableDriveTableIsReported_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("a FIFO") << "fifo";
        QTest::addRow("a directory") << "directory";
    }
    void unreadableDriveTableIsReported()
    {
        QFETCH(QString, kind);
        const QString ini = env->tmp.path() + "/drives.ini";
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(ini).constData(), 0600), 0);
        else
            QVERIFY(QDir().mkpath(ini));
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(env->c));  // the default C:
        platform::dos::LoadDriveTable(ini);
        qputenv("HOME", home);
        Open();
        QCOMPARE(env->Texts(), QStringList{QStringLiteral("la table des lecteurs %1 ne peut être "
                                                          "lue : les lecteurs par défaut sont "
                                                          "utilisés")
                                               .arg(ini)});
        QCOMPARE(w->DriveComboBox1->Drive(), QChar('C'));
    }

    // Started outside every drive, with C: unusable: no drive is chosen for the user, and
    // Continue asks for one; nothing is written anywhere.
    void noDriveIsChosenForTheUser()
    {
        const QString start = env->tmp.path() + "/start";
        QDir().mkpath(start);
        QDir::setCurrent(start);
        platform::dos::SetDriveTable(
            {{QChar('A'), env->a}, {QChar('C'), env->tmp.path() + "/missing"}});
        const QStringList before = dostest::snapshot(env->a);
        Open();
        QVERIFY(w->DriveComboBox1->Drive().isNull());
        QCOMPARE(w->DriveComboBox1->currentIndex(), -1);
        Env::Click(w->ButtonContinuer);
        QCOMPARE(env->Texts().last(), "choisissez d'abord le lecteur de destination");
        VerifyState(w, State::Welcome);
        QCOMPARE(dostest::snapshot(env->a), before);
        QCOMPARE(dostest::snapshot(start), QStringList());
    }

    // Started outside every drive of the table: the source is the directory INSTALL was
    // started from, not the first drive's root.
    void startedOutsideEveryDrive()
    {
        const QString start = env->tmp.path() + "/start";
        QDir().mkpath(start);
        for (const auto& [name, size] : Set())
            QVERIFY(QFile::rename(env->a + "/" + name, start + "/" + name));
        for (const auto& [name, size] : Set())
            Env::Write(env->a + "/" + name, "not the disk");
        QDir::setCurrent(start);
        platform::dos::SetDriveTable({{QChar('A'), env->a}, {QChar('C'), env->c}});
        env->answer = [](const MessageBoxRecord& box) {
            return int(box.text == kDisquette1 ? platform::mrCancel : platform::mrOk);
        };
        QStringList status;
        Open();
        connect(w->InstallFait, &QLineEdit::textChanged, [&](const QString& t) { status << t; });
        QCOMPARE(w->DisqueSource, QString());
        Env::Click(w->ButtonContinuer);
        QCOMPARE(qint64(w->TailleAInstaller), qint64(800));
        Env::Click(w->ButtonInstaller);
        QCOMPARE(env->Texts(), QStringList{kFini});
        for (const auto& [name, size] : Set())
            QCOMPARE(Env::Read(env->c + "/TOCALIS/" + name), Env::Read(start + "/" + name));
        QCOMPARE(status.value(1), "Install copie, du disque " + QDir::toNativeSeparators(start) +
                                      " vers le répertoire C:\\TOCALIS, le fichier :");
    }

    // C: named by bytes that are not UTF-8: a drive like any other.
    void nonUtf8Drive()
    {
        const QByteArray c = QFile::encodeName(env->tmp.path()) + "/caf\xe9";
        QCOMPARE(::mkdir(c.constData(), 0755), 0);
        const QString ini = env->tmp.path() + "/drives.ini";
        Env::Write(ini, "[Drives]\nA=" + QFile::encodeName(env->a) + "\nC=" + c + "\n");
        platform::dos::SetDriveTable(platform::dos::ReadDriveTable(ini));
        Open();
        QCOMPARE(w->DisqueCible, "C:\\");
        Env::Click(w->ButtonContinuer);
        Env::Click(w->ButtonInstaller);
        QCOMPARE(env->Texts(), QStringList{kFini});
        struct stat st;
        QCOMPARE(::stat((c + "/TOCALIS/TOCALIS.EXE").constData(), &st), 0);
        QCOMPARE(st.st_size, off_t(100));
    }

    // TOCALIS.EXE runs from the disk: the disk is recognised and the program copied.
    void runningProgramOnTheDisk()
    {
        QFile::remove(env->a + "/TOCALIS.EXE");
        QVERIFY(QFile::copy("/bin/sleep", env->a + "/TOCALIS.EXE"));
        QProcess running;
        running.start(env->a + "/TOCALIS.EXE", {"60"});
        QVERIFY(running.waitForStarted());
        env->answer = [](const MessageBoxRecord& box) {
            return int(box.text == kDisquette1 ? platform::mrCancel : platform::mrOk);
        };
        Open();
        Env::Click(w->ButtonContinuer);
        Env::Click(w->ButtonInstaller);
        running.kill();
        running.waitForFinished();
        QCOMPARE(env->Texts(), QStringList{kFini});
        VerifyInstalled(env->c + "/TOCALIS");
    }

    // The disk is write-protected and its files are read-only: it installs all the same.
    void writeProtectedDisk()
    {
        for (const auto& [name, size] : Set())
            ::chmod(QFile::encodeName(env->a + "/" + name).constData(), 0444);
        env->answer = [](const MessageBoxRecord& box) {
            return int(box.text == kDisquette1 ? platform::mrCancel : platform::mrOk);
        };
        qint64 total = 0;
        {
            const platform::dos::testing::ScopedWriteProtectedTree protect(env->a);
            Open();
            Env::Click(w->ButtonContinuer);
            total = w->TailleAInstaller;
            Env::Click(w->ButtonInstaller);
        }
        QCOMPARE(total, qint64(800));
        QCOMPARE(env->Texts(), QStringList{kFini});
        VerifyInstalled(env->c + "/TOCALIS");
        QVERIFY(!QFileInfo(env->c + "/TOCALIS/TOCALIS.INI").isSymLink());
        QCOMPARE(Env::ModeOf(env->c + "/TOCALIS/TOCALIS.INI") & 0200, 0200);
    }
};

QTEST_MAIN(TestHostile)
#include "tst_installe_hostile.moc"
