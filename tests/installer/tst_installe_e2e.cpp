// INSTALL from the real installation disk of the build, with the real PROGMAN: the window's
// buttons install TOCALIS into C:\TOCALIS with its menu group, a second run offers to
// reinstall or uninstall, and the uninstall takes files, directory and group away. The
// desktop, the runtime directory and drive C: are temporary.
#include "installer/installe.h"
#include "platform/dos/drives.h"
#include "platform/gui/msgdlg.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include <signal.h>
#include <sys/stat.h>

namespace {

const QString kDisk = QStringLiteral(TOCALIS_DISK_DIR);
const auto& kSet = TForm1::kJeuInstallation;

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The entries PROGMAN wrote for our group, once it has carried the commands out.
QStringList Entries(const QString& dataHome, int expected)
{
    QStringList found;
    for (int i = 0; i < 100; ++i) {
        found = QDir(dataHome + "/applications").entryList({"tocalis-*.desktop"}, QDir::Files);
        if (found.size() == expected)
            break;
        QTest::qWait(50);
    }
    return found;
}

}  // namespace

class TstInstalleE2e : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString c, dataHome, configHome, runtime, savedCwd;
    QStringList boxes;
    // Set up by initTestCase, put back when the test object goes.
    std::optional<platform::dos::ScopedDriveTable> drives;
    std::optional<platform::ScopedMessageBoxHook> boxHook;

    std::unique_ptr<TForm1> Open()
    {
        auto form = std::make_unique<TForm1>();  // the real conversation with PROGMAN
        form->show();
        QCoreApplication::processEvents();
        return form;
    }

    // Ends the PROGMAN that the conversation started for this test's runtime directory.
    void StopProgman()
    {
        const QByteArray mark = "XDG_RUNTIME_DIR=" + runtime.toUtf8();
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
            if (!pid.toInt())
                continue;
            // The installed PROGMAN, which INSTALL starts once it put the platform in place.
            if (!QFileInfo("/proc/" + pid + "/exe").symLinkTarget().endsWith("/PROGMAN"))
                continue;
            if (Read("/proc/" + pid + "/environ").split('\0').contains(mark))
                ::kill(pid.toInt(), SIGTERM);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        c = tmp.filePath("c");
        dataHome = tmp.filePath("data");
        configHome = tmp.filePath("config");
        runtime = tmp.filePath("run");
        for (const QString& d : {c, dataHome, configHome, runtime})
            QVERIFY(QDir().mkpath(d));
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        qputenv("XDG_DATA_HOME", dataHome.toUtf8());
        qputenv("XDG_CONFIG_HOME", configHome.toUtf8());
        for (const QString name : kSet)
            QVERIFY2(QFile::exists(kDisk + "/" + name), qPrintable(name));
        // Started from the disk, as a user does: cd build/disk && ./INSTALL.EXE
        savedCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(kDisk));
        // The platform's drive table, which PROGMAN reads too.
        QVERIFY(QDir().mkpath(configHome + "/tocalis"));
        QFile drives(configHome + "/tocalis/drives.ini");
        QVERIFY(drives.open(QIODevice::WriteOnly));
        drives.write("[Drives]\nA=" + QFile::encodeName(kDisk) + "\nC=" + QFile::encodeName(c) +
                     "\n");
        drives.close();
        QCOMPARE(platform::dos::DriveSettingsPath(), drives.fileName());
        this->drives.emplace(platform::dos::ReadDriveTable(drives.fileName()));
        QCOMPARE(platform::dos::DosToLinuxPath("C:\\TOCALIS"), c + "/TOCALIS");
        // A disk prompt is cancelled: a disk that is not recognised fails the test at once.
        boxHook.emplace([this](const platform::MessageBoxRecord& box) {
            boxes << box.text;
            return int(box.buttons.size() > 1 ? platform::mrCancel : platform::mrOk);
        });
    }

    void cleanupTestCase()
    {
        StopProgman();
        QDir::setCurrent(savedCwd);
    }

    // A user who has Tocalis open from the disk runs INSTALL beside it.
    void install()
    {
        QProcess running;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("QT_QPA_PLATFORM", "offscreen");
        running.setProcessEnvironment(e);
        running.setWorkingDirectory(tmp.path());
        running.start(kDisk + "/TOCALIS.EXE", {});
        QVERIFY(running.waitForStarted());
        Install();
        QCOMPARE(running.state(), QProcess::Running);  // it ran all along
        running.kill();
        running.waitForFinished();
    }

    // Run alone, it makes the installation it needs first.
    void secondRunOffersReinstallAndUninstall()
    {
        if (!QFileInfo::exists(c + "/TOCALIS"))
            Install();
        if (QTest::currentTestFailed())
            return;
        auto form = Open();
        QTest::mouseClick(form->ButtonContinuer, Qt::LeftButton);
        QCOMPARE(form->ButtonInstaller->text(), QStringLiteral("Réinstaller"));
        QVERIFY(form->ButtonDesinstaller->isVisible());
        QCOMPARE(form->ButtonDesinstaller->text(), QStringLiteral("Désinstaller"));
        QTest::mouseClick(form->ButtonDesinstaller, Qt::LeftButton);
        QCOMPARE(boxes.last(), QStringLiteral("La désinstallation est maintenant terminée !"));
        QVERIFY(!form->isVisible());
        QVERIFY(!QFileInfo::exists(c + "/TOCALIS"));
        QCOMPARE(Entries(dataHome, 0), QStringList());
        QCOMPARE(QDir(dataHome + "/desktop-directories").entryList({"tocalis-*"}).size(), 0);
        // The last installation gone, the platform put in place for it goes too.
        QVERIFY(!QFileInfo::exists(dataHome + "/tocalis"));
        // A third run finds no installation.
        auto third = Open();
        QTest::mouseClick(third->ButtonContinuer, Qt::LeftButton);
        QCOMPARE(third->ButtonInstaller->text(), QStringLiteral("Installer"));
        QVERIFY(!third->ButtonDesinstaller->isVisible());
        QVERIFY(!QFileInfo::exists(c + "/TOCALIS"));
    }

private:
    void Install()
    {
        auto form = Open();
        QTest::mouseClick(form->ButtonContinuer, Qt::LeftButton);
        QVERIFY(form->ButtonInstaller->isVisible());
        QCOMPARE(form->ButtonInstaller->text(), QStringLiteral("Installer"));
        QVERIFY(!form->ButtonDesinstaller->isVisible());
        QTest::mouseClick(form->ButtonInstaller, Qt::LeftButton);
        QCOMPARE(boxes.last(), QStringLiteral("L'installation est maintenant terminée !"));
        QVERIFY(!form->isVisible());
        for (const QString name : kSet)
            QVERIFY2(Read(c + "/TOCALIS/" + name) == Read(kDisk + "/" + name), qPrintable(name));
        QVERIFY(QFileInfo(c + "/TOCALIS/TOCALIS.EXE").isExecutable());

        // The group: a directory entry, a menu file and two items that validate.
        const QStringList entries = Entries(dataHome, 2);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(QDir(dataHome + "/desktop-directories").entryList({"tocalis-*"}).size(), 1);
        QCOMPARE(QDir(configHome + "/menus/applications-merged").entryList({"tocalis-*"}).size(),
                 1);
        QByteArray all;
        for (const QString& e : entries) {
            const QString path = dataHome + "/applications/" + e;
            QProcess validate;
            validate.start("desktop-file-validate", {path});
            QVERIFY(validate.waitForFinished(10000));
            QVERIFY2(validate.exitCode() == 0, validate.readAll().constData());
            all += Read(path);
        }
        // The program starts in its folder, where it finds its sounds and settings.
        QVERIFY2(all.contains(QFile::encodeName("Path=" + c + "/TOCALIS")), all.constData());
        QVERIFY(all.contains("TOCALIS.EXE"));
        QVERIFY(all.contains("WINHELP"));
    }
};

QTEST_MAIN(TstInstalleE2e)
#include "tst_installe_e2e.moc"
