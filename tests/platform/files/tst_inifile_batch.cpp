// TMemIniFile: the file read once, changes kept until UpdateFile makes them all in one
// replace, with the same bytes as making them one by one through TIniFile.
#include "platform/files/inifile.h"

#include "platform/errors.h"

#include "fileutil.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace platform;

namespace {

// One change, written as "-Section" (erase) or "Section/key=value" (write).
void Make(const QString& change, auto& ini)
{
    if (change.startsWith(u'-')) {
        ini.EraseSection(change.mid(1));
        return;
    }
    const qsizetype slash = change.indexOf(u'/'), eq = change.indexOf(u'=');
    ini.WriteString(change.left(slash), change.mid(slash + 1, eq - slash - 1), change.mid(eq + 1));
}

QString ErrorOf(const std::function<void()>& op)
{
    try {
        op();
    } catch (const EIniFileError& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

}  // namespace

class TstIniFileBatch : public QObject {
    Q_OBJECT

private slots:
    void sameBytesAsOneByOne_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QStringList>("changes");
        // One by one, the blank line put before a new section belongs to the section above
        // it and goes when that section is erased later; in one replace the new section
        // keeps it. Only blank lines may differ, and only there.
        QTest::addColumn<bool>("sameBlankLines");
        const QByteArray file = "; top\r\n[A]\r\na=1\r\n\r\n[B]\r\nb=1\r\n[a]\r\nz=2\r\n[C]\r\nc=1";
        QTest::addRow("write then erase") << file << QStringList{"A/a=5", "A/n=6", "-A"} << true;
        QTest::addRow("erase then write") << file << QStringList{"-A", "A/a=5", "B/n=1"} << true;
        QTest::addRow("erase, write, erase, write")
            << file << QStringList{"-B", "B/x=1", "C/c=2", "-B", "B/y=2"} << true;
        QTest::addRow("same key twice, other case")
            << file << QStringList{"A/a=5", "a/A=6"} << true;
        QTest::addRow("key in a later section of the name")
            << file << QStringList{"A/z=7", "A/n=8"} << true;
        QTest::addRow("new sections in the order made")
            << file << QStringList{"E/e=1", "D/d=1", "E/f=2", "-C"} << false;
        QTest::addRow("everything erased, then new")
            << file << QStringList{"-A", "-B", "-C", "Z/z=1"} << true;
        QTest::addRow("erase of what is not there") << file << QStringList{"-Absent"} << true;
        QTest::addRow("empty file") << QByteArray() << QStringList{"-A", "A/a=1", "B/b=2"} << true;
        QTest::addRow("CR file") << QByteArray("[A]\ra=1\r[B]\rb=1\r")
                                 << QStringList{"-B", "A/n=2", "C/c=3"} << true;
        QTest::addRow("lone CR at the end of a CRLF file")
            << QByteArray("[A]\r\na=1\r") << QStringList{"A/n=2", "B/b=1"} << true;
    }

    void sameBytesAsOneByOne()
    {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, changes);
        QFETCH(bool, sameBlankLines);
        QTemporaryDir dir;
        const QString one = dir.filePath("one.ini"), batch = dir.filePath("batch.ini");
        QVERIFY(testfiles::writeBytes(one, before));
        QVERIFY(testfiles::writeBytes(batch, before));
        TIniFile byOne(one);
        TMemIniFile all(batch);
        for (const QString& change : changes) {
            Make(change, byOne);
            Make(change, all);
        }
        QCOMPARE(testfiles::readBytes(batch), before);  // nothing until UpdateFile
        all.UpdateFile();
        if (sameBlankLines) {
            QCOMPARE(testfiles::readBytes(batch), testfiles::readBytes(one));
        } else {
            auto unblank = [](QByteArray b) { return b.replace("\r\n\r\n", "\r\n"); };
            QCOMPARE(unblank(testfiles::readBytes(batch)), unblank(testfiles::readBytes(one)));
        }
    }

    // Reads come from the text read first, with this object's changes on top.
    void readsTheFileOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Tocalis.ini");
        QVERIFY(testfiles::writeBytes(path, "[A]\r\na=1\r\nb=2\r\n[B]\r\nc=3\r\n"));
        TMemIniFile ini(path);
        QCOMPARE(ini.ReadString("A", "a", "<def>"), QString("1"));
        QVERIFY(testfiles::writeBytes(path, "[A]\r\na=9\r\n"));  // changed behind its back
        QCOMPARE(ini.ReadString("A", "b", "<def>"), QString("2"));
        QCOMPARE(ini.ReadInteger("B", "c", 0), 3);
        ini.WriteString("a", "A", "own");
        ini.EraseSection("B");
        QCOMPARE(ini.ReadString("A", "a", "<def>"), QString("own"));
        QCOMPARE(ini.ReadString("B", "c", "<def>"), QString("<def>"));
        ini.WriteBool("B", "d", true);
        QCOMPARE(ini.ReadBool("B", "d", false), true);
        QCOMPARE(ini.ReadString("B", "c", "<def>"), QString("<def>"));
    }

    // The changes go to the file as it is when UpdateFile runs: what another program
    // wrote meanwhile stays; and the next read sees the file anew.
    void updateStartsFromTheFileOfNow()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Tocalis.ini");
        QVERIFY(testfiles::writeBytes(path, "[Preferences]\r\nSon_Continu=0\r\n"));
        TMemIniFile ini(path);
        QCOMPARE(ini.ReadBool("Preferences", "Son_Continu", true), false);
        QVERIFY(
            testfiles::writeBytes(path, "[Autre]\r\nx=1\r\n[Preferences]\r\nSon_Continu=0\r\n"));
        ini.EraseSection("Preferences");
        ini.WriteBool("Preferences", "Son_Continu", true);
        ini.UpdateFile();
        QCOMPARE(testfiles::readBytes(path),
                 QByteArray("[Autre]\r\nx=1\r\n\r\n[Preferences]\r\nSon_Continu=1\r\n"));
        QVERIFY(testfiles::writeBytes(path, "[Autre]\r\nx=2\r\n"));
        QCOMPARE(ini.ReadString("Autre", "x", "<def>"), QString("2"));
        ini.UpdateFile();  // no change left: the file stays as it is
        QCOMPARE(testfiles::readBytes(path), QByteArray("[Autre]\r\nx=2\r\n"));
    }

    // A refused update leaves the file and keeps the changes, so that it can be tried again.
    void refusedUpdateKeepsFileAndChanges()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Tocalis.ini");
        const QByteArray before = "[Preferences]\r\nSon_Continu=0\r\n";
        QVERIFY(testfiles::writeBytes(path, before));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        TMemIniFile ini(path);
        ini.EraseSection("Preferences");
        ini.WriteBool("Preferences", "Son_Continu", true);
        QCOMPARE(ErrorOf([&] { ini.UpdateFile(); }),
                 QStringLiteral("Ne peut écrire dans %1").arg(path));
        QCOMPARE(testfiles::readBytes(path), before);
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        ini.UpdateFile();
        QCOMPARE(testfiles::readBytes(path), QByteArray("[Preferences]\r\nSon_Continu=1\r\n"));
    }

    // A write that would break the file is refused at once, as TIniFile's is.
    void badNameRefusedAtOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Tocalis.ini");
        TMemIniFile ini(path);
        QCOMPARE(ErrorOf([&] { ini.WriteString("A]", "k", "1"); }),
                 QStringLiteral("Ne peut écrire dans %1").arg(path));
        ini.UpdateFile();
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TstIniFileBatch)
#include "tst_inifile_batch.moc"
