// The drive table: current drive by longest prefix, each drive's own current directory,
// DOS paths to Linux paths, the settings file and the free space.
#include "dosfixture.h"

#include "platform/dos/dosfiles.h"

#include <QStandardPaths>
#include <QtTest>

#include <sys/statvfs.h>
#include <unistd.h>

using namespace platform::dos;

// Checks how DOS drives map onto Linux directories, on a temporary tree that most tests get from a
// local DriveFixture. A test lays out files and links, changes the drive table or the current
// directory where it needs another start, then compares what the path and drive functions answer.
// The table and the current directory belong to the whole process, so setup must follow the
// fixture's construction, which leaves the process in the root of C:. The settings tests read a
// table from a file of their own and need no fixture.
class TestDrives : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test. QStandardPaths answers with test locations from here on,
    // not with the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void currentDriveIsLongestPrefix_data();
    void currentDriveIsLongestPrefix();
    void eachDriveKeepsItsCurrentDirectory();
    void unknownDriveChangesNothing();
    void dosToLinux_data();
    void dosToLinux();
    void strayLinksDoNotHideFiles();
    void linuxToDos();
    void driveTableFromSettings();
    void driveTableFile_data();
    void driveTableFile();
    void availableDrivesExist();
    void unusableDrivesAreNamed();
    void startedOutsideEveryDrive();
    void diskFreeIn64Bits();
    void diskFreeInvalidDrives_data();
    void diskFreeInvalidDrives();
};

namespace {
// Z: = the temporary directory, C: = z/c, A: = z/a.
void addDriveA(const dostest::DriveFixture& f)
{
    // Creates both a and a/DATA, so that A: has a root to go to and a directory below it.
    QDir(f.root()).mkpath(QStringLiteral("a/DATA"));
    // Works on a copy: the insertion has no effect until SetDriveTable, and starting from the
    // current table keeps C: and Z: mapped.
    DriveTable t = CurrentDriveTable();
    t.insert(QLatin1Char('A'), f.root() + QStringLiteral("/a"));
    SetDriveTable(t);
}
}  // namespace

void TestDrives::currentDriveIsLongestPrefix_data()
{
    QTest::addColumn<QString>("cwd");  // relative to Z:
    QTest::addColumn<QChar>("drive");
    QTest::addRow("Z root") << "" << QChar('Z');
    QTest::addRow("C root inside Z") << "c" << QChar('C');
    QTest::addRow("below C") << "c/sub/deeper" << QChar('C');
    // The path root/cx begins with the characters of root/c but is its sibling. A prefix therefore
    // counts only when it ends at a path separator, and Z: is the answer.
    QTest::addRow("name sharing C's prefix") << "cx" << QChar('Z');
    QTest::addRow("A") << "a" << QChar('A');
}

void TestDrives::currentDriveIsLongestPrefix()
{
    QFETCH(QString, cwd);
    QFETCH(QChar, drive);
    dostest::DriveFixture f;
    addDriveA(f);
    const QString dir = f.root() + QLatin1Char('/') + cwd;
    // mkpath also succeeds on a directory that exists, so the same line serves "c", already there,
    // and "c/sub/deeper", which is new.
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(QDir::setCurrent(dir));
    QCOMPARE(CurrentDrive(), drive);
}

void TestDrives::eachDriveKeepsItsCurrentDirectory()
{
    dostest::DriveFixture f;
    addDriveA(f);
    QVERIFY(QDir().mkpath(f.c("SUB")));
    // The process is moved with Qt and not with ChangeDirectory. Leaving C: must therefore record
    // where the process really stands, or the return to C: below would not find SUB.
    QVERIFY(QDir::setCurrent(f.c("SUB")));

    // A lower-case letter selects the entry stored under 'A'.
    QVERIFY(SetCurrentDrive(QChar('a')));
    QCOMPARE(QDir::currentPath(), f.root() + "/a");  // first visit: the root
    QVERIFY(ChangeDirectory("A:\\DATA"));
    QCOMPARE(QDir::currentPath(), f.root() + "/a/DATA");

    QVERIFY(SetCurrentDrive(QChar('C')));
    QCOMPARE(QDir::currentPath(), f.c("SUB"));
    QCOMPARE(CurrentDrive(), QChar('C'));
    // A: is not current here, so its name goes below the directory remembered for it, DATA. The
    // bare name on the next line goes below the directory of the process.
    QCOMPARE(DosToLinuxPath("A:NAME"), f.root() + "/a/DATA/NAME");
    QCOMPARE(DosToLinuxPath("NAME"), f.c("SUB/NAME"));

    // Changing another drive's directory does not move the process.
    QVERIFY(ChangeDirectory("A:\\"));
    QCOMPARE(QDir::currentPath(), f.c("SUB"));
    QCOMPARE(DriveCurrentDirectory(QChar('A')), f.root() + "/a");

    // The return leads to the root of A: and not to DATA, because ChangeDirectory replaced the
    // remembered directory while C: was current.
    QVERIFY(SetCurrentDrive(QChar('A')));
    QCOMPARE(QDir::currentPath(), f.root() + "/a");
    QVERIFY(SetCurrentDrive(QChar('C')));
    QCOMPARE(QDir::currentPath(), f.c("SUB"));
}

void TestDrives::unknownDriveChangesNothing()
{
    dostest::DriveFixture f;
    QVERIFY(!SetCurrentDrive(QChar('Q')));
    QVERIFY(!ChangeDirectory("C:\\MISSING"));
    QVERIFY(!ChangeDirectory("Q:\\"));
    // After the three refusals the process still stands where the fixture put it, so a failed call
    // has no partial effect.
    QCOMPARE(QDir::currentPath(), f.c());
    // QString compares null and empty as equal, so this accepts either as the answer for an
    // unmapped drive.
    QCOMPARE(DriveCurrentDirectory(QChar('Q')), QString());
}

void TestDrives::dosToLinux_data()
{
    QTest::addColumn<QString>("dos");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QString>("linux");  // relative to Z:, "-" for none
    // C: holds "tocalis/Minut.wav", "BOTH.TXT" and "Both.txt"; the process is in tocalis.
    QTest::addRow("existing names, any case")
        << "C:\\TOCALIS\\MINUT.WAV" << false << "c/tocalis/Minut.wav";
    // With exact matching the names come back as spelt, although the disk holds tocalis/Minut.wav
    // and nothing called TOCALIS.
    QTest::addRow("exact names") << "C:\\TOCALIS\\MINUT.WAV" << true << "c/TOCALIS/MINUT.WAV";
    QTest::addRow("new name as given") << "c:/tocalis/new.TXT" << false << "c/tocalis/new.TXT";
    // NEWDIR does not exist, so there is nothing to match below it and the rest keeps its
    // spelling.
    QTest::addRow("below a new directory")
        << "C:\\NEWDIR\\minut.wav" << false << "c/NEWDIR/minut.wav";
    QTest::addRow("exact match first") << "C:\\Both.txt" << false << "c/Both.txt";
    QTest::addRow("exact match first, upper") << "C:\\BOTH.TXT" << false << "c/BOTH.TXT";
    // Neither file matches exactly and both match without case. 'O' (0x4F) sorts before 'o'
    // (0x6F), so BOTH.TXT wins over Both.txt.
    QTest::addRow("no exact: first sorted") << "C:\\both.TXT" << false << "c/BOTH.TXT";
    // The first ".." is already at the root of C:, so both are absorbed. The result must not climb
    // into the directory of Z:, which lies above c.
    QTest::addRow("dot dot stops at the root") << "C:\\..\\..\\X" << false << "c/X";
    QTest::addRow("dot and dot dot") << "C:\\TOCALIS\\..\\.\\X" << false << "c/X";
    QTest::addRow("drive and name: current dir") << "C:X" << false << "c/tocalis/X";
    QTest::addRow("relative") << "X" << false << "c/tocalis/X";
    QTest::addRow("relative dot dot") << "..\\X" << false << "c/X";
    QTest::addRow("rooted without drive") << "\\X" << false << "c/X";
    // Names are matched below Z: too, so C finds c and TOCALIS finds tocalis: one directory can be
    // reached through two drives.
    QTest::addRow("other drive root") << "Z:\\C\\TOCALIS" << false << "c/tocalis";
    // An empty expectation means the directory of Z: itself, without a trailing slash. It differs
    // from "-", which means that no path comes back.
    QTest::addRow("drive root") << "Z:\\" << false << "";
    QTest::addRow("unknown drive") << "Q:\\X" << false << "-";
    QTest::addRow("not a letter") << "1:\\X" << false << "-";
    QTest::addRow("empty") << "" << false << "-";
}

void TestDrives::dosToLinux()
{
    QFETCH(QString, dos);
    QFETCH(bool, exact);
    QFETCH(QString, linux);
    dostest::DriveFixture f;
    QVERIFY(dostest::writeBytes(f.c("tocalis/Minut.wav"), "w"));
    QVERIFY(dostest::writeBytes(f.c("BOTH.TXT"), "1"));
    QVERIFY(dostest::writeBytes(f.c("Both.txt"), "2"));
    // Must follow the writes, since tocalis exists only once a file has been written into it. The
    // relative rows and "C:X" depend on this directory.
    QVERIFY(QDir::setCurrent(f.c("tocalis")));
    // Three cases: "-" becomes an empty string, "" becomes the root itself, and "c/X" becomes
    // root/c/X.
    const QString expected = linux == "-"      ? QString()
                             : linux.isEmpty() ? f.root()
                                               : f.root() + QLatin1Char('/') + linux;
    QCOMPARE(DosToLinuxPath(dos, exact ? NameMatch::Exact : NameMatch::NoCase), expected);
}

// Both ways of reaching a name (the path translation and the file services) pass over a
// link that sorts before the user's file.
void TestDrives::strayLinksDoNotHideFiles()
{
    dostest::DriveFixture f;
    QVERIFY(dostest::writeBytes(f.c("Sons/Minut.wav"), "RIFF"));
    // A dangling link. SONS sorts before Sons, so the rule of the first sorted name alone would
    // pick it and lose the file.
    QVERIFY(dostest::symlink(f.root() + "/nowhere", f.c("SONS")));
    // The same trap one level down, where MINUT.WAV sorts before Minut.wav.
    QVERIFY(dostest::symlink(f.root() + "/nowhere", f.c("Sons/MINUT.WAV")));
    QCOMPARE(DosToLinuxPath("C:\\sons\\minut.wav", NameMatch::NoCase), f.c("Sons/Minut.wav"));
    const auto h = OpenFile("C:\\sons\\minut.wav", OpenMode::ReadOnly);
    QVERIFY(h.Ok());
    char buf[8] = {};
    const auto r = ReadFile(h.Value(), buf, sizeof buf);
    // Closed before the read result is checked: a failing QVERIFY leaves the function at once and
    // would leave the handle open.
    QVERIFY(CloseFile(h.Value()).Ok());
    QVERIFY(r.Ok());
    QCOMPARE(QByteArray(buf, int(r.Value())), QByteArray("RIFF"));
}

void TestDrives::linuxToDos()
{
    dostest::DriveFixture f;
    QVERIFY(dostest::writeBytes(f.c("tocalis/Minut.wav"), "w"));
    QCOMPARE(LinuxToDosPath(f.c("tocalis/Minut.wav")), QString("C:\\tocalis\\Minut.wav"));
    QCOMPARE(LinuxToDosPath(f.c()), QString("C:\\"));
    // This path is not below c, so the longest drive directory that holds it is that of Z:. The
    // name need not exist to be translated.
    QCOMPARE(LinuxToDosPath(f.root() + "/other"), QString("Z:\\other"));
    QCOMPARE(LinuxToDosPath("/"), QString());  // no drive holds the real root here
}

void TestDrives::driveTableFromSettings()
{
    QTemporaryDir tmp;
    const QString ini = tmp.filePath("drives.ini");
    // ReadDriveTable only returns a table and does not install it, so this test leaves the table
    // in use alone.
    QCOMPARE(ReadDriveTable(ini), DefaultDriveTable());  // no file
    QCOMPARE(DefaultDriveTable().value(QChar('C')), QDir::cleanPath(QDir::homePath()));
    QCOMPARE(DefaultDriveTable().value(QChar('Z')), QString("/"));

    QVERIFY(dostest::writeBytes(ini, "[Other]\r\nC=/nowhere\r\n"));
    QCOMPARE(ReadDriveTable(ini), DefaultDriveTable());  // no drive named

    // Spaces around the name and the value are dropped, and the lower-case d becomes drive D. The
    // expected table has no Z:, so a file that names drives replaces the defaults instead of
    // adding to them.
    QVERIFY(dostest::writeBytes(ini, "[Drives]\r\nC = /srv/c \r\nd=floppy\r\n"));
    DriveTable expected;
    expected.insert(QChar('C'), "/srv/c");
    expected.insert(QChar('D'), tmp.path() + "/floppy");  // beside the settings file
    QCOMPARE(ReadDriveTable(ini), expected);
    QVERIFY(DriveSettingsPath().endsWith("/tocalis/drives.ini"));
}

// The table's file read as any profile file is: in its encoding, names and quotes as the
// settings file has them, its own link followed; nothing but a regular file opened, without
// blocking. A file that is there and cannot be read gives the default table, and says so.
void TestDrives::driveTableFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("read");  // else the default table
    QTest::addColumn<bool>("unreadable");
    QTest::addRow("UTF-8") << "utf8" << true << false;
    QTest::addRow("UTF-16LE with its mark") << "utf16le" << true << false;
    QTest::addRow("UTF-16BE with its mark") << "utf16be" << true << false;
    QTest::addRow("quoted value") << "quoted" << true << false;
    QTest::addRow("name of another case") << "DRIVES.INI" << true << false;
    QTest::addRow("the user's own link") << "own link" << true << false;
    QTest::addRow("absent") << "absent" << false << false;
    // Opening a FIFO for reading normally waits for a writer. None comes here, so a blocking open
    // would hang the test instead of failing it.
    QTest::addRow("a FIFO") << "fifo" << false << true;
    QTest::addRow("a directory") << "directory" << false << true;
    QTest::addRow("a link to a file others may write") << "shared link" << false << true;
    QTest::addRow("no read permission") << "mode 0200" << false << true;
}

void TestDrives::driveTableFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, read);
    QFETCH(bool, unreadable);
    // Uses the effective user, since that is what decides whether the mode bits are bypassed.
    if (kind == "mode 0200" && ::geteuid() == 0)
        QSKIP("root reads a file whatever its mode");
    QTemporaryDir tmp;
    const QString ini = tmp.filePath("drives.ini");
    // The last letter of the path has different bytes in each encoding: C3 A9 in UTF-8, E9 00 in
    // UTF-16LE and 00 E9 in UTF-16BE. A wrong decoding therefore shows in the path.
    const QString text = QStringLiteral("[Drives]\r\nC=/srv/c\u00e9\r\n");
    QByteArray bytes = text.toUtf8();
    if (kind == "utf16le" || kind == "utf16be") {
        const bool le = kind == "utf16le";
        bytes = le ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        // Splits each code unit into two bytes and appends them in the order of the mark. '[' is
        // U+005B, so it gives 5B 00 in little endian and 00 5B in big endian.
        for (QChar ch : text) {
            const char lo = char(ch.unicode() & 0xFF), hi = char(ch.unicode() >> 8);
            bytes += le ? lo : hi;
            bytes += le ? hi : lo;
        }
    }
    if (kind == "quoted")
        bytes = "[Drives]\nC = \"/srv/c\xC3\xA9\"\n";
    const QString real = tmp.filePath("real.ini");
    if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(ini).constData(), 0600), 0);
    else if (kind == "directory")
        QVERIFY(QDir().mkpath(ini));
    else if (kind == "own link" || kind == "shared link")
        QVERIFY(dostest::writeBytes(real, bytes) && dostest::symlink(real, ini));
    else if (kind != "absent")
        QVERIFY(dostest::writeBytes(kind == "DRIVES.INI" ? tmp.filePath(kind) : ini, bytes));
    // chmod follows the link, so the target becomes writable by others. An explicit call is needed
    // because the umask may take bits away from a newly created file.
    if (kind == "shared link")
        QCOMPARE(::chmod(QFile::encodeName(real).constData(), 0666), 0);
    if (kind == "mode 0200")
        QCOMPARE(::chmod(QFile::encodeName(ini).constData(), 0200), 0);
    // Starts as the opposite of the expected answer. For the FIFO it is false and must become
    // true; for a readable file it is true and must become false. A function that never sets it
    // fails either way.
    bool said = !unreadable;
    const DriveTable table = ReadDriveTable(ini, &said);
    QCOMPARE(table.value(QChar('C')),
             read ? QStringLiteral("/srv/c\u00e9") : DefaultDriveTable().value(QChar('C')));
    QCOMPARE(said, unreadable);
}

void TestDrives::availableDrivesExist()
{
    dostest::DriveFixture f;
    DriveTable t = CurrentDriveTable();
    // This directory is never made, so the entry is in the table but must stay out of the list of
    // available drives.
    t.insert(QChar('q'), f.root() + "/missing");
    SetDriveTable(t);
    QCOMPARE(AvailableDrives(), (QList<QChar>{QChar('C'), QChar('Z')}));
}

// Every entry that names no usable directory is told apart; a name that is not UTF-8 is
// a directory like any other.
void TestDrives::unusableDrivesAreNamed()
{
    dostest::DriveFixture f;
    QVERIFY(dostest::writeBytes(f.root() + "/file", "x"));
    // The two links name each other, with targets relative to their own directory. Following
    // either one never ends, which is told apart from a missing directory.
    QCOMPARE(::symlink("loop2", QFile::encodeName(f.root() + "/loop1").constData()), 0);
    QCOMPARE(::symlink("loop1", QFile::encodeName(f.root() + "/loop2").constData()), 0);
    // A lone byte E9 is not valid UTF-8. The directory is made from raw bytes, and the same bytes
    // go into the settings file.
    const QByteArray latin1 = QFile::encodeName(f.root()) + "/caf\xe9";
    QCOMPARE(::mkdir(latin1.constData(), 0755), 0);
    const QString ini = f.root() + "/drives.ini";
    QVERIFY(
        dostest::writeBytes(ini, "[Drives]\nC=missing\nD=file\nE=loop1\nF=c\nG=" + latin1 + "\n"));
    // Replaces the fixture's table as a whole. C: now names a missing directory and Z: is gone,
    // which is why only F: and G: are available at the end.
    SetDriveTable(ReadDriveTable(ini));
    QStringList seen;
    for (const UnusableDrive& u : UnusableDrives())
        seen << QString("%1 %2 %3")
                    .arg(u.drive)
                    .arg(QFileInfo(u.directory).fileName())
                    .arg(int(u.fault));
    QCOMPARE(seen, (QStringList{QString("C missing %1").arg(int(DriveFault::Missing)),
                                QString("D file %1").arg(int(DriveFault::NotADirectory)),
                                QString("E loop1 %1").arg(int(DriveFault::Loop))}));
    QCOMPARE(AvailableDrives(), (QList<QChar>{QChar('F'), QChar('G')}));
}

// No drive holds the current directory: a bare name is in that directory, and never above.
void TestDrives::startedOutsideEveryDrive()
{
    dostest::DriveFixture f;
    QVERIFY(QDir().mkpath(f.root() + "/elsewhere"));
    // Z: is left out on purpose, since its directory would hold elsewhere and become the current
    // drive.
    SetDriveTable({{QChar('C'), f.c()}});
    QVERIFY(QDir::setCurrent(f.root() + "/elsewhere"));
    QVERIFY(CurrentDrive().isNull());
    QCOMPARE(DosToLinuxPath("X.TXT"), f.root() + "/elsewhere/X.TXT");
    QCOMPARE(DosToLinuxPath("..\\X.TXT"), f.root() + "/elsewhere/X.TXT");
    // A rooted name needs a drive whose root it starts from. With no current drive there is none,
    // so no path comes back.
    QCOMPARE(DosToLinuxPath("\\X.TXT"), QString());
    QCOMPARE(DosToLinuxPath("C:X.TXT"), f.c("X.TXT"));
}

void TestDrives::diskFreeIn64Bits()
{
    dostest::DriveFixture f;
    struct statvfs vfs;
    QCOMPARE(::statvfs(QFile::encodeName(f.c()).constData(), &vfs), 0);
    // f_bavail counts blocks of f_frsize bytes. Both are widened before the multiplication, so the
    // product is not cut to a narrower type.
    const std::int64_t expected = std::int64_t(vfs.f_bavail) * std::int64_t(vfs.f_frsize);
    // Drives are numbered from 1 for A:, so 3 is C:. Number 0 stands for the current drive.
    const std::int64_t c = DiskFree(3);
    // A value above 4 GiB cannot fit in 32 bits. The test therefore needs more than that free on
    // the temporary disk.
    QVERIFY2(c > (std::int64_t(1) << 32), qPrintable(QString::number(c)));
    // Other processes write to the same disk meanwhile.
    QVERIFY(std::llabs(c - expected) < (std::int64_t(1) << 30));
    QVERIFY(std::llabs(DiskFree(0) - c) < (std::int64_t(1) << 30));  // C: is current
}

void TestDrives::diskFreeInvalidDrives_data()
{
    QTest::addColumn<int>("number");
    // Counting from A as 1, Q is 17 and Z is 26, so 27 is the first number past the alphabet.
    QTest::addRow("unmapped Q") << 17;
    QTest::addRow("beyond Z") << 27;
    QTest::addRow("mapped to a missing directory") << 1;
}

void TestDrives::diskFreeInvalidDrives()
{
    QFETCH(int, number);
    dostest::DriveFixture f;
    DriveTable t = CurrentDriveTable();
    // Inserted for all rows, though only number 1 reaches it. A mapped drive with no directory
    // must fail like an unmapped one.
    t.insert(QChar('A'), f.root() + "/missing");
    SetDriveTable(t);
    QCOMPARE(DiskFree(static_cast<std::uint8_t>(number)), std::int64_t(-1));
}

QTEST_GUILESS_MAIN(TestDrives)
#include "tst_dos_drives.moc"
