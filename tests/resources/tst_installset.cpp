// The installation set that the build leaves in the disk directory: the six files INSTALL
// copies, the program runnable, the settings file holding exactly the default values; the
// disk's programs without their debug information, which is kept apart.
#include "platform/files/inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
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
    void programsShipWithoutDebugInformation_data();
    void programsShipWithoutDebugInformation();
};

namespace {

// The names of the ELF file's sections, as readelf lists them.
QString Sections(const QString& file)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-SW"), file});
    return readelf.waitForFinished(30000) ? QString::fromUtf8(readelf.readAllStandardOutput())
                                          : QString();
}

}  // namespace

void TstInstallSet::programsShipWithoutDebugInformation_data()
{
    QTest::addColumn<QString>("name");
    for (const char* n : {"TOCALIS.EXE", "INSTALL.EXE", "PROGMAN", "WINHELP", "mmsystem.so"})
        QTest::addRow("%s", n) << QString::fromLatin1(n);
}

// Debug information is most of a program's size: on the disk it would make the copy long
// and INSTALL's gauge jump. It is kept in the build's debug directory, found by build id.
void TstInstallSet::programsShipWithoutDebugInformation()
{
    QFETCH(QString, name);
    if (!TOCALIS_STRIPPED)
        QSKIP("a sanitizer or debug build keeps its debug information");
    const QString sections = Sections(kDisk + u'/' + name);
    QVERIFY2(sections.contains(QStringLiteral(".text")), qPrintable(sections));
    QVERIFY(!sections.contains(QStringLiteral(".debug_info")));
    QVERIFY(sections.contains(QStringLiteral(".gnu_debuglink")));
    QVERIFY(sections.contains(QStringLiteral(".symtab")));  // names stay, for perf and traces
    QProcess notes;
    notes.start(QStringLiteral("readelf"), {QStringLiteral("-n"), kDisk + u'/' + name});
    QVERIFY(notes.waitForFinished(30000));
    const QString id = QString::fromUtf8(notes.readAllStandardOutput())
                           .section(QStringLiteral("Build ID: "), 1)
                           .section(u'\n', 0, 0)
                           .trimmed();
    QVERIFY(id.size() > 2);
    const QString debug =
        QStringLiteral(TOCALIS_DEBUG_DIR "/.build-id/%1/%2.debug").arg(id.left(2), id.mid(2));
    QVERIFY2(Sections(debug).contains(QStringLiteral(".debug_info")), qPrintable(debug));
}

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
