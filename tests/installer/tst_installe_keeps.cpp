// Any copy of the disk installs, and a working installation is never lost: a read-only copy
// of the disk, INSTALL started from another directory, a drive that cannot be written, a
// TOCALIS that runs from the installation, the user's settings, a failed copy, a full disk.
#include "installetest.h"

#include "dosfixture.h"

#include "platform/dos/dosfiles.h"
#include "platform/dos/faults.h"
#include "platform/files/inifile.h"

#include <QProcess>

#include <sys/stat.h>

using namespace installe_tests;

namespace {

const QString kGroupe = "[DeleteGroup(TOCALIS)]\r\n";
const QStringList kCreation = {"[CreateGroup(TOCALIS,TOCALIS)]\r\n",
                               "[AddItem(C:\\TOCALIS\\TOCALIHP.HLP,\"TOCALIHP\",,0)]\r\n",
                               "[AddItem(C:\\TOCALIS\\TOCALIS.EXE,\"TOCALIS\",,0)]\r\n"};

// A program running from `path` for the test's length (a copy of sleep).
std::unique_ptr<QProcess> RunAs(const QString& path)
{
    QFile::remove(path);
    if (!QFile::copy("/bin/sleep", path))
        return nullptr;
    auto running = std::make_unique<QProcess>();
    running->start(path, {"60"});
    if (!running->waitForStarted())
        return nullptr;
    return running;
}

}  // namespace

class TestKeeps : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Env> env;
    TForm1* w = nullptr;
    QString dir;  // C:\TOCALIS

    void VerifyInstalled()
    {
        for (const auto& [name, size] : Set())
            QVERIFY2(Env::Read(dir + "/" + name) == Env::Read(env->a + "/" + name),
                     qPrintable(name));
    }
    // A complete installation on C:, as a first run of INSTALL left it.
    void Installed()
    {
        QVERIFY(QDir().mkpath(dir));
        for (const auto& [name, size] : Set())
            QVERIFY(QFile::copy(env->a + "/" + name, dir + "/" + name));
    }

private slots:
    void init()
    {
        env = std::make_unique<Env>();
        dir = env->c + "/TOCALIS";
    }
    void cleanup()
    {
        env.reset();
        w = nullptr;
    }

    // A copy of a CD, or a copy made read-only: the files are only read, so it installs as
    // the same files on a read-only medium do.
    void readOnlyCopyOfTheDisk()
    {
        for (const auto& [name, size] : Set())
            QCOMPARE(::chmod(QFile::encodeName(env->a + "/" + name).constData(), 0444), 0);
        QCOMPARE(::chmod(QFile::encodeName(env->a).constData(), 0555), 0);
        w = env->Open();
        Env::Click(w->ButtonContinuer);
        QCOMPARE(w->TailleAInstaller, qint64(800));
        Env::Click(w->ButtonInstaller);
        QCOMPARE(::chmod(QFile::encodeName(env->a).constData(), 0755), 0);
        QCOMPARE(env->Texts(), QStringList{kFini});
        VerifyInstalled();
        QCOMPARE(env->Commands(), kCreation);
        QCOMPARE(Env::ModeOf(dir + "/TOCALIS.INI") & 0200, 0200);  // the copy is writable
    }

    void startedFromAnotherDirectory_data()
    {
        QTest::addColumn<bool>("diskBesideTheProgram");
        QTest::addRow("disk beside the program") << true;
        QTest::addRow("disk nowhere") << false;
    }

    // Typed from the home directory, or started by a file manager in it: the disk is the
    // directory INSTALL lies in. Where that holds none either, the disk is asked for.
    void startedFromAnotherDirectory()
    {
        QFETCH(bool, diskBesideTheProgram);
        QVERIFY(QDir().mkpath(env->c + "/home"));
        env->Floppy(env->c + "/home");
        env->answer = [](const MessageBoxRecord& box) {
            return int(box.text == kDisquette1 ? platform::mrCancel : platform::mrOk);
        };
        w = env->Open(diskBesideTheProgram ? env->a : env->c);
        QCOMPARE(w->DisqueSource, diskBesideTheProgram ? "A:" : "C:");
        Env::Click(w->ButtonContinuer);
        Env::Click(w->ButtonInstaller);
        if (diskBesideTheProgram) {
            QCOMPARE(env->Texts(), QStringList{kFini});
            VerifyInstalled();
        } else {
            QCOMPARE(env->Texts(), (QStringList{kDisquette1, kInterrompue}));
            QCOMPARE(QDir::currentPath(), env->c + "/home");
            // Cancelled before anything was copied: no empty directory left to look like an
            // installation.
            QVERIFY(!QFileInfo::exists(dir));
        }
    }

    // A drive that refuses the install directory (write-protected, or the root of another
    // user's tree) is said at Continue, and another drive may be chosen: taken for an
    // installation, its failed reinstall would cost the real one on C: its group.
    void unwritableDriveIsSaid()
    {
        Installed();
        const QString z = env->tmp.path() + "/z";
        QVERIFY(QDir().mkpath(z));
        platform::dos::SetDriveTable({{QChar('A'), env->a}, {QChar('C'), env->c}, {QChar('Z'), z}});
        {
            const platform::dos::testing::ScopedWriteProtectedTree protect(z);
            w = env->Open();
            w->DriveComboBox1->SetDrive(QChar('Z'));
            Env::Click(w->ButtonContinuer);
        }
        QCOMPARE(env->Texts(), QStringList{"impossible d'écrire sur le disque Z:\\ : choisissez un "
                                           "autre lecteur"});
        VerifyState(w, State::Welcome);
        QVERIFY(env->progman->commands.isEmpty());
    }

    // A reinstall in which nothing could be copied sends nothing: the group stays, with
    // whatever installation it shows.
    void reinstallThatCopiesNothingKeepsTheGroup()
    {
        Installed();
        w = env->Open();
        Env::Click(w->ButtonContinuer);
        QVERIFY(w->Reinstallation);
        for (const auto& [name, size] : Set())
            QFile::remove(env->a + "/" + name);
        Env::Write(env->a + "/TOCALIS.EXE", "x");  // the disk is recognised...
        QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0555), 0);
        {
            // ...but nothing can be put in place
            const platform::dos::testing::ScopedWriteProtectedTree protect(dir);
            Env::Click(w->ButtonInstaller);
        }
        QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
        QCOMPARE(env->Commands(), QStringList());
        QVERIFY(env->Texts().last().startsWith("L'installation n'est pas complète"));
    }

    // TOCALIS.EXE cannot be opened for writing while it runs: it is replaced through a new
    // file and a rename, so the reinstall is whole and the running program keeps its own.
    void reinstallWhileTocalisRuns()
    {
        Installed();
        const auto running = RunAs(dir + "/TOCALIS.EXE");
        QVERIFY(running);
        w = env->Open();
        Env::Click(w->ButtonContinuer);
        Env::Click(w->ButtonInstaller);
        QCOMPARE(env->Texts(), QStringList{kFini});
        VerifyInstalled();
        QCOMPARE(env->Commands(), QStringList{kGroupe} + kCreation);
        QCOMPARE(running->state(), QProcess::Running);
        QVERIFY(QFileInfo(dir + "/TOCALIS.EXE").isExecutable());
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), Set().size());
        running->kill();
        running->waitForFinished();
    }

    // The program's copy fails, the old program stays whole: its item stays in the group.
    void itemOfAProgramStillInstalledStays()
    {
        Installed();
        Env::Write(dir + "/TOCALIS.EXE", "old program");
        QVERIFY(platform::dos::SetAttributes("C:\\TOCALIS\\TOCALIS.EXE", 0x01).Ok());
        w = env->Open();
        Env::Click(w->ButtonContinuer);
        Env::Click(w->ButtonInstaller);
        QCOMPARE(Env::Read(dir + "/TOCALIS.EXE"), QByteArray("old program"));
        QCOMPARE(env->Commands(), QStringList{kGroupe} + kCreation);
        QCOMPARE(env->Texts().first(), "impossible de copier le fichier TOCALIS.EXE");
    }

    void staleCopiesOfAKilledInstallGo_data()
    {
        QTest::addColumn<bool>("uninstall");
        QTest::addRow("at the next reinstall") << false;
        QTest::addRow("at the uninstall") << true;
    }

    // An INSTALL killed while copying leaves its copy beside the target: the next run takes
    // it away, so that it neither stays forever nor keeps the directory from going.
    void staleCopiesOfAKilledInstallGo()
    {
        QFETCH(bool, uninstall);
        Installed();
        Env::Write(dir + "/.tocalis-5eed.TOCALIS.EXE", "half a program");
        w = env->Open();
        Env::Click(w->ButtonContinuer);
        Env::Click(uninstall ? w->ButtonDesinstaller : w->ButtonInstaller);
        QCOMPARE(env->Texts(), QStringList{uninstall ? kDesinstalle : kFini});
        if (uninstall) {
            QVERIFY(!QFileInfo::exists(dir));
        } else {
            QVERIFY(!QFileInfo::exists(dir + "/.tocalis-5eed.TOCALIS.EXE"));
            VerifyInstalled();
        }
    }

    // A reinstall keeps the user's settings, and the file's other sections, over the disk's
    // defaults; only keys the file lacks come from the disk.
    void reinstallKeepsTheSettings()
    {
        Installed();
        Env::Write(env->a + "/TOCALIS.INI",
                   "[Preferences]\r\nSon_Haut-Parleur=1\r\nSon_Continu=0\r\n"
                   "[Minuterie]\r\nRepetMinuterie=0\r\n");
        Env::Write(dir + "/TOCALIS.INI",
                   "[Preferences]\r\nSon_Haut-Parleur=0\r\n[Fenetre]\r\nLargeur=612\r\n"
                   "[Minuterie]\r\nRepetMinuterie=1\r\n");
        w = env->Open();
        Env::Click(w->ButtonContinuer);
        Env::Click(w->ButtonInstaller);
        QCOMPARE(env->Texts(), QStringList{kFini});
        const platform::TIniFile ini(dir + "/TOCALIS.INI");
        QCOMPARE(ini.ReadString("Preferences", "Son_Haut-Parleur", "?"), "0");
        QCOMPARE(ini.ReadString("Preferences", "Son_Continu", "?"), "0");
        QCOMPARE(ini.ReadString("Minuterie", "RepetMinuterie", "?"), "1");
        QCOMPARE(ini.ReadString("Fenetre", "Largeur", "?"), "612");
    }

    // A full disk: every copy says so, the gauge shows nothing in place, and there is no
    // group for an installation of which nothing was copied.
    void fullDiskIsSaid()
    {
        w = env->Open();
        Env::Click(w->ButtonContinuer);
        {
            dostest::FileSizeLimit full(50);
            Env::Click(w->ButtonInstaller);
        }
        QStringList expected;
        for (const auto& [name, size] : Set())
            expected << "impossible de copier le fichier " + name + " : le disque C:\\ est plein";
        QCOMPARE(env->Texts().mid(0, Set().size()), expected);
        QVERIFY(env->Texts().last().startsWith("L'installation n'est pas complète"));
        QCOMPARE(w->Gauge1->Progress(), 0);
        QVERIFY(w->InstallFait->text() != "Install crée le groupe Tocalis");
        QCOMPARE(env->Commands(), QStringList());
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // One group for two installations: the second says it takes the group over; its
    // uninstall gives the group back to the first, which still exists; the uninstall of the
    // last takes the platform away.
    void twoDrivesOneGroup()
    {
        Installed();
        const QString d = env->tmp.path() + "/d";
        QVERIFY(QDir().mkpath(d));
        platform::dos::SetDriveTable({{QChar('A'), env->a}, {QChar('C'), env->c}, {QChar('D'), d}});
        const auto on = [](const char* drive) {
            return QStringList{
                QString("[CreateGroup(TOCALIS,TOCALIS)]\r\n"),
                QString("[AddItem(%1:\\TOCALIS\\TOCALIHP.HLP,\"TOCALIHP\",,0)]\r\n").arg(drive),
                QString("[AddItem(%1:\\TOCALIS\\TOCALIS.EXE,\"TOCALIS\",,0)]\r\n").arg(drive)};
        };
        w = env->Open();
        w->DriveComboBox1->SetDrive(QChar('D'));
        Env::Click(w->ButtonContinuer);
        Env::Click(w->ButtonInstaller);
        QCOMPARE(env->Texts(), (QStringList{"Le groupe Tocalis désignera désormais D:\\TOCALIS ; "
                                            "C:\\TOCALIS reste en place, sans groupe",
                                            kFini}));
        QCOMPARE(env->Commands(), QStringList{kGroupe} + on("D"));

        env->boxes.clear();
        w = env->Open();
        w->DriveComboBox1->SetDrive(QChar('D'));
        Env::Click(w->ButtonContinuer);
        Env::Click(w->ButtonDesinstaller);
        QCOMPARE(env->Texts(), QStringList{kDesinstalle});
        QCOMPARE(env->Commands(), QStringList{kGroupe} + on("C"));
        QCOMPARE(env->progman->platformRemoved, 0);

        w = env->Open();
        Env::Click(w->ButtonContinuer);
        Env::Click(w->ButtonDesinstaller);
        QCOMPARE(env->Commands(), QStringList{kGroupe});
        QCOMPARE(env->progman->platformRemoved, 1);
    }

    void uninstallWhileTocalisRuns_data()
    {
        QTest::addColumn<bool>("quits");  // the user quits TOCALIS, else gives up
        QTest::addRow("the user quits TOCALIS") << true;
        QTest::addRow("the user gives the uninstall up") << false;
    }

    // Its settings file gone, a running TOCALIS could never be closed: the uninstall waits
    // until it is quit, or is given up with nothing removed.
    void uninstallWhileTocalisRuns()
    {
        QFETCH(bool, quits);
        Installed();
        auto running = RunAs(dir + "/TOCALIS.EXE");
        QVERIFY(running);
        const QString wait = "Tocalis fonctionne depuis C:\\TOCALIS : quittez-le, puis validez";
        env->answer = [&](const MessageBoxRecord& box) {
            if (box.text != wait)
                return int(platform::mrOk);
            if (!quits)
                return int(platform::mrCancel);
            running->kill();
            running->waitForFinished();
            return int(platform::mrOk);
        };
        w = env->Open();
        Env::Click(w->ButtonContinuer);
        Env::Click(w->ButtonDesinstaller);
        QCOMPARE(env->Texts().first(), wait);
        if (quits) {
            QCOMPARE(env->Texts().last(), kDesinstalle);
            QVERIFY(!QFileInfo::exists(dir));
            QCOMPARE(env->Commands(), QStringList{kGroupe});
        } else {
            QCOMPARE(env->Texts().last(),
                     "La désinstallation est abandonnée : rien n'a été supprimé");
            QVERIFY(QFileInfo::exists(dir + "/TOCALIS.INI"));
            QCOMPARE(env->Commands(), QStringList());
            running->kill();
            running->waitForFinished();
        }
        QVERIFY(w->Termine());
    }
};

QTEST_MAIN(TestKeeps)
#include "tst_installe_keeps.moc"
