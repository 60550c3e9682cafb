// The installation set that the build leaves in the disk directory: the six files INSTALL
// copies, the program runnable, the settings file holding exactly the default values.
#include "platform/files/inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

const QString kDisk = QStringLiteral(TOCALIS_DISK_DIR);

QString DiskFile(const char* name) { return kDisk + u'/' + QString::fromLatin1(name); }

}  // namespace

class TstInstallSet : public QObject {
    Q_OBJECT

private slots:
    void sixFiles_data();
    void sixFiles();
    void programIsAnExecutable();
    void settingsHoldTheDefaults();
};

void TstInstallSet::sixFiles_data()
{
    QTest::addColumn<QString>("name");
    for (const char* n :
         {"TOCALIS.EXE", "TOCALIHP.HLP", "TOCALIS.INI", "TOCALIS.DOC", "MINUT.WAV", "REVEIL.WAV"})
        QTest::addRow("%s", n) << QString::fromLatin1(n);
}

void TstInstallSet::sixFiles()
{
    QFETCH(QString, name);
    const QFileInfo info(kDisk + u'/' + name);
    QVERIFY2(info.isFile(), qPrintable(info.filePath()));
    QVERIFY(info.size() > 0);
    QCOMPARE(info.fileName(), name);  // upper case, as the installer names them
}

void TstInstallSet::programIsAnExecutable()
{
    const QFileInfo info(DiskFile("TOCALIS.EXE"));
    QVERIFY(info.isExecutable());
    QFile f(info.filePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.read(4), QByteArray("\x7f"
                                   "ELF"));
}

void TstInstallSet::settingsHoldTheDefaults()
{
    QFile f(DiskFile("TOCALIS.INI"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QCOMPARE(bytes, QByteArray("[Preferences]\r\nSon_Haut-Parleur=1\r\nSon_Carte_Sonore=0\r\n"
                               "Son_Continu=0\r\n\r\n[Minuterie]\r\nRepetMinuterie=0\r\n"));
    // And the profile reader sees them as the program will.
    const platform::TIniFile ini(f.fileName());
    QCOMPARE(ini.ReadBool(QStringLiteral("Preferences"), QStringLiteral("Son_Haut-Parleur"), false),
             true);
    QCOMPARE(ini.ReadBool(QStringLiteral("Preferences"), QStringLiteral("Son_Carte_Sonore"), true),
             false);
    QCOMPARE(ini.ReadBool(QStringLiteral("Preferences"), QStringLiteral("Son_Continu"), true),
             false);
    QCOMPARE(ini.ReadBool(QStringLiteral("Minuterie"), QStringLiteral("RepetMinuterie"), true),
             false);
}

QTEST_APPLESS_MAIN(TstInstallSet)
#include "tst_installset.moc"
