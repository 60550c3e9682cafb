// The DOS file services: names found without regard to case, exact directory names,
// read-only kept by the layer although tests run as root, attributes, search order.
#include "dosfixture.h"

#include "platform/dos/dosfiles.h"
#include "platform/dos/faults.h"

#include <QtTest>

#include <sys/xattr.h>
#include <unistd.h>

using namespace platform::dos;

// Runs the DOS file services against real files and compares both their DOS error codes and what
// is left on disk. Most tests build a DriveFixture, prepare files through Linux calls, act through
// names such as C:\F.TXT, then look at the result from the Linux side. Files are found without
// regard to case, while the directory services match names exactly. A handle obtained from
// OpenFile or CreateFile has to be closed, after which its number is refused. Expectations for
// hidden, system and archive depend on whether the disk keeps extended attributes.
class TestDosFiles : public QObject {
    Q_OBJECT

private slots:
    void openFindsAnyCase();
    void openErrors_data();
    void openErrors();
    void readOnlyEnforcedForRoot();
    void createGivesNoAttributes_data();
    void createGivesNoAttributes();
    void createCutsExistingFileOfAnyCase();
    void handlesAreChecked();
    void readOnlyHandleRefusesWrites();
    void shortWriteIsNotAnError();
    void closeFailureIsReported();
    void directoriesUseExactNames();
    void removeDirectoryRefusals_data();
    void removeDirectoryRefusals();
    void attributesRoundTrip();
    void attributesOnDirectoriesFail_data();
    void attributesOnDirectoriesFail();
    void searchOrder();
    void searchMaskAndErrors();
    void namesCutToDosLength();
    void sameFile();
};

namespace {
// Tries to set an attribute on a scratch file, because support depends on the file system that
// holds the directory. The scratch file is removed again, so that it does not turn up in a later
// listing.
bool xattrSupported(const QString& dir)
{
    const QString probe = dir + "/.xattr-probe";
    dostest::writeBytes(probe, "");
    const bool ok = ::setxattr(QFile::encodeName(probe).constData(), "user.probe", "1", 1, 0) == 0;
    QFile::remove(probe);
    return ok;
}
}  // namespace

void TestDosFiles::openFindsAnyCase()
{
    dostest::DriveFixture f;
    QVERIFY(dostest::writeBytes(f.c("SONS/MINUT.WAV"), "RIFF"));
    const auto h = OpenFile("C:\\sons\\Minut.wav");
    QVERIFY(h.Ok());
    // Left unset: only the number of bytes that ReadFile reports is looked at afterwards.
    char buf[8];
    const auto r = ReadFile(h.Value(), buf, sizeof buf);
    QVERIFY(r.Ok());
    QCOMPARE(QByteArray(buf, int(r.Value())), QByteArray("RIFF"));
    QVERIFY(CloseFile(h.Value()).Ok());
}

void TestDosFiles::openErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("readOnlyMode");
    QTest::addColumn<int>("code");
    // Code 2 means that the last name is missing; code 3 on the next row means that a directory on
    // the way to it is missing.
    QTest::addRow("missing file") << "C:\\NONE.TXT" << false << 2;
    QTest::addRow("missing directory") << "C:\\NODIR\\X.TXT" << false << 3;
    QTest::addRow("directory") << "C:\\SUB" << false << 5;
    QTest::addRow("directory, read mode") << "C:\\SUB" << true << 5;
    QTest::addRow("read-only file") << "C:\\RO.TXT" << false << 5;
    // Code 0 is success: a read-only file may be opened as long as writing is not asked for.
    QTest::addRow("read-only file, read mode") << "C:\\RO.TXT" << true << 0;
    QTest::addRow("unknown drive") << "Q:\\X.TXT" << false << 15;
    QTest::addRow("empty name") << "" << false << 2;
}

void TestDosFiles::openErrors()
{
    QFETCH(QString, name);
    QFETCH(bool, readOnlyMode);
    QFETCH(int, code);
    dostest::DriveFixture f;
    QVERIFY(QDir().mkpath(f.c("SUB")));
    QVERIFY(dostest::writeBytes(f.c("RO.TXT"), "x"));
    dostest::makeReadOnly(f.c("RO.TXT"));
    const auto h = OpenFile(name, readOnlyMode ? OpenMode::ReadOnly : OpenMode::ReadWrite);
    QCOMPARE(h.Code(), code);
    // Only a row that expects success has a handle to give back.
    if (h.Ok())
        QVERIFY(CloseFile(h.Value()).Ok());
}

void TestDosFiles::readOnlyEnforcedForRoot()
{
    dostest::DriveFixture f;
    QVERIFY(dostest::writeBytes(f.c("RO.TXT"), "keep"));
    dostest::makeReadOnly(f.c("RO.TXT"));
    QCOMPARE(OpenFile("C:\\RO.TXT").Code(), 5);
    // The other spelling still finds RO.TXT. The call must refuse it, and neither cut it nor
    // create a second file beside it.
    QCOMPARE(CreateFile("C:\\ro.txt").Code(), 5);
    QCOMPARE(DeleteFile("C:\\RO.TXT").Code(), 5);
    // The codes alone do not prove that nothing happened, so the content is checked after the
    // three refusals.
    QCOMPARE(dostest::readBytes(f.c("RO.TXT")), QByteArray("keep"));
    QCOMPARE(GetAttributes("C:\\RO.TXT").Value(), attr::ReadOnly);
}

void TestDosFiles::createGivesNoAttributes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("executable");
    QTest::addRow("text") << "NEW.TXT" << false;
    QTest::addRow("program") << "PROG.EXE" << true;
    QTest::addRow("program, lower case") << "prog.exe" << true;
    // EXE stands before the dot here, so the file must not become executable.
    QTest::addRow("exe not as extension") << "EXE.TXT" << false;
}

void TestDosFiles::createGivesNoAttributes()
{
    QFETCH(QString, name);
    QFETCH(bool, executable);
    dostest::DriveFixture f;
    // umask can be read only by setting it, so the old value is put back at once. The mode
    // expected below depends on it.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const auto h = CreateFile("C:\\" + name);
    QVERIFY(h.Ok());
    QCOMPARE(WriteFile(h.Value(), "abc", 3).Value(), std::size_t(3));
    QVERIFY(CloseFile(h.Value()).Ok());
    QCOMPARE(dostest::readBytes(f.c(name)), QByteArray("abc"));
    // With a mask of 022, PROG.EXE gets 0755, and NEW.TXT gets 0666 less 022, which is 0644.
    QCOMPARE(dostest::modeOf(f.c(name)), (executable ? 0755u : 0666u) & ~mask);
    QCOMPARE(GetAttributes("C:\\" + name).Value(), std::uint16_t(0));
}

void TestDosFiles::createCutsExistingFileOfAnyCase()
{
    dostest::DriveFixture f;
    QVERIFY(dostest::writeBytes(f.c("DATA.BIN"), "0123456789"));
    const auto h = CreateFile("C:\\data.bin");
    QVERIFY(h.Ok());
    // The ten bytes are gone as soon as the file is created again, before anything is written.
    QCOMPARE(FileLength(h.Value()).Value(), std::int64_t(0));
    QVERIFY(CloseFile(h.Value()).Ok());
    // One name remains, in its first spelling: data.bin was matched to DATA.BIN and did not become
    // a second file.
    QCOMPARE(QDir(f.c()).entryList(QDir::Files), QStringList{"DATA.BIN"});
    QCOMPARE(CreateFile("C:\\NODIR\\X.TXT").Code(), 3);
}

void TestDosFiles::handlesAreChecked()
{
    dostest::DriveFixture f;
    const auto h = CreateFile("C:\\F.BIN");
    QVERIFY(h.Ok());
    QCOMPARE(WriteFile(h.Value(), "12345", 5).Value(), std::size_t(5));
    QCOMPARE(FileLength(h.Value()).Value(), std::int64_t(5));
    QVERIFY(CloseFile(h.Value()).Ok());
    char buf[4];
    // Code 6 is an invalid handle. Closing ends the life of the number for the three services
    // tried here, a second close included.
    QCOMPARE(CloseFile(h.Value()).Code(), 6);
    QCOMPARE(ReadFile(h.Value(), buf, 4).Code(), 6);
    QCOMPARE(WriteFile(h.Value(), buf, 4).Code(), 6);
    QCOMPARE(CloseFile(0).Code(), 6);  // stdin was never opened here
}

void TestDosFiles::readOnlyHandleRefusesWrites()
{
    dostest::DriveFixture f;
    QVERIFY(dostest::writeBytes(f.c("F.TXT"), "abc"));
    const auto h = OpenFile("C:\\F.TXT", OpenMode::ReadOnly);
    QVERIFY(h.Ok());
    // Code 5 and not 6: the handle is valid, but its mode does not allow writing.
    QCOMPARE(WriteFile(h.Value(), "x", 1).Code(), 5);
    QVERIFY(CloseFile(h.Value()).Ok());
    QCOMPARE(dostest::readBytes(f.c("F.TXT")), QByteArray("abc"));
}

void TestDosFiles::shortWriteIsNotAnError()
{
    dostest::DriveFixture f;
    const auto h = CreateFile("C:\\BIG.BIN");
    QVERIFY(h.Ok());
    const QByteArray data = dostest::pattern(4096);
    {
        // Held in a block of its own, so that the limit object is gone before the file is closed
        // and read back.
        dostest::FileSizeLimit limit(1000);
        const auto first = WriteFile(h.Value(), data.constData(), 4096);
        QVERIFY(first.Ok());
        // 1000 of the 4096 bytes fit. The call still succeeds, so a caller learns of a full disk
        // only by comparing the count with what it asked for.
        QCOMPARE(first.Value(), std::size_t(1000));
        const auto second = WriteFile(h.Value(), data.constData(), 4096);
        QVERIFY(second.Ok());
        // The file already stands at the limit, so nothing more fits, and even a count of zero
        // comes with success.
        QCOMPARE(second.Value(), std::size_t(0));
    }
    QVERIFY(CloseFile(h.Value()).Ok());
    QCOMPARE(dostest::readBytes(f.c("BIG.BIN")), data.left(1000));
}

void TestDosFiles::closeFailureIsReported()
{
    dostest::DriveFixture f;
    const auto h = CreateFile("C:\\F.BIN");
    QVERIFY(h.Ok());
    // Arms one failure for the next close. Code 29, a write fault, must then reach the caller.
    testing::FailNextClose(DosError::WriteFault);
    QCOMPARE(CloseFile(h.Value()).Code(), 29);
    QCOMPARE(CloseFile(h.Value()).Code(), 6);  // released all the same
}

void TestDosFiles::directoriesUseExactNames()
{
    dostest::DriveFixture f;
    QVERIFY(QDir().mkpath(f.c("tocalis")));
    QVERIFY(MakeDirectory("C:\\TOCALIS").Ok());  // "tocalis" is another directory
    QVERIFY(QFileInfo(f.c("TOCALIS")).isDir());
    QCOMPARE(MakeDirectory("C:\\TOCALIS").Code(), 5);
    QCOMPARE(MakeDirectory("C:\\NOPE\\X").Code(), 3);
    // Tocalis is neither of the two names on disk. A file service would match it without case, but
    // here it counts as missing, so a directory that was not named exactly is not removed.
    QCOMPARE(RemoveDirectory("C:\\Tocalis").Code(), 3);
    QVERIFY(RemoveDirectory("C:\\TOCALIS").Ok());
    QVERIFY(!QFileInfo::exists(f.c("TOCALIS")));
    // The lower-case neighbour must survive the removal of TOCALIS.
    QVERIFY(QFileInfo(f.c("tocalis")).isDir());
}

void TestDosFiles::removeDirectoryRefusals_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("code");
    QTest::addRow("missing") << "C:\\MISSING" << 3;
    QTest::addRow("not empty") << "C:\\FULL" << 5;
    // The name exists but is not a directory, so the answer is access denied (5) and not path not
    // found (3).
    QTest::addRow("a file") << "C:\\FILE.TXT" << 5;
    QTest::addRow("drive root") << "C:\\" << 5;
    QTest::addRow("current directory") << "C:\\CUR" << 16;
    // Resolves to CUR, where the process stands, so a relative name is recognised as the current
    // directory just as the full path is.
    QTest::addRow("current directory, relative") << "." << 16;
}

void TestDosFiles::removeDirectoryRefusals()
{
    QFETCH(QString, path);
    QFETCH(int, code);
    dostest::DriveFixture f;
    QVERIFY(dostest::writeBytes(f.c("FULL/X"), "x"));
    QVERIFY(dostest::writeBytes(f.c("FILE.TXT"), "x"));
    QVERIFY(QDir().mkpath(f.c("CUR")));
    QVERIFY(QDir::setCurrent(f.c("CUR")));
    QCOMPARE(RemoveDirectory(path).Code(), code);
    // Checked for all rows: a refusal must leave both the full and the current directory in place.
    QVERIFY(QFileInfo::exists(f.c("FULL/X")) && QFileInfo(f.c("CUR")).isDir());
}

void TestDosFiles::attributesRoundTrip()
{
    dostest::DriveFixture f;
    QVERIFY(dostest::writeBytes(f.c("F.OPT"), "x"));
    // Found out before the attributes are set, since it decides which of them can be read back.
    const bool kept = xattrSupported(f.c());
    const std::uint16_t all = attr::ReadOnly | attr::Hidden | attr::System | attr::Archive;
    QVERIFY(SetAttributes("C:\\f.opt", all).Ok());
    // Read-only is carried by the file mode, with all three write bits cleared. It therefore
    // survives on a disk without extended attributes, where the other three are lost.
    QCOMPARE(dostest::modeOf(f.c("F.OPT")) & 0222, 0u);
    QCOMPARE(GetAttributes("C:\\F.OPT").Value(), kept ? all : attr::ReadOnly);
    QCOMPARE(OpenFile("C:\\F.OPT").Code(), 5);

    // The new value replaces the old set instead of adding to it: read-only is not in it, so the
    // owner may write again.
    QVERIFY(SetAttributes("C:\\F.OPT", attr::Archive).Ok());
    QVERIFY(dostest::modeOf(f.c("F.OPT")) & S_IWUSR);
    QCOMPARE(GetAttributes("C:\\F.OPT").Value(), kept ? attr::Archive : std::uint16_t(0));
    QVERIFY(SetAttributes("C:\\F.OPT", 0).Ok());
    QCOMPARE(GetAttributes("C:\\F.OPT").Value(), std::uint16_t(0));
    // Succeeds only because read-only was taken off above.
    QVERIFY(DeleteFile("C:\\F.OPT").Ok());
    QCOMPARE(SetAttributes("C:\\F.OPT", 0).Code(), 2);
}

void TestDosFiles::attributesOnDirectoriesFail_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("attributes");
    QTest::addRow("directory") << "C:\\SUB" << 0x20;
    QTest::addRow("dot") << "C:\\SUB\\." << 0x20;
    // This is the root of C:, reached from below. Even a value with no bits set is refused on a
    // directory.
    QTest::addRow("dot dot") << "C:\\SUB\\.." << 0x00;
    QTest::addRow("drive root") << "C:\\" << 0x01;
    // 0x08 and 0x10 describe what an entry is and cannot be given to a file, so the call fails as
    // a whole.
    QTest::addRow("volume label bit on a file") << "C:\\F.TXT" << 0x08;
    QTest::addRow("directory bit on a file") << "C:\\F.TXT" << 0x10;
}

void TestDosFiles::attributesOnDirectoriesFail()
{
    QFETCH(QString, name);
    QFETCH(int, attributes);
    dostest::DriveFixture f;
    QVERIFY(QDir().mkpath(f.c("SUB")));
    QVERIFY(dostest::writeBytes(f.c("F.TXT"), "x"));
    const mode_t before = dostest::modeOf(f.c("SUB"));
    QCOMPARE(SetAttributes(name, std::uint16_t(attributes)).Code(), 5);
    // The mode must not have changed, since setting read-only works by changing it.
    QCOMPARE(dostest::modeOf(f.c("SUB")), before);
    QCOMPARE(GetAttributes("C:\\F.TXT").Value(), std::uint16_t(0));
}

void TestDosFiles::searchOrder()
{
    dostest::DriveFixture f;
    QVERIFY(dostest::writeBytes(f.c("SUB/b.txt"), "bb"));
    QVERIFY(dostest::writeBytes(f.c("SUB/A.TXT"), "a"));
    QVERIFY(dostest::writeBytes(f.c("SUB/c"), "ccc"));
    QVERIFY(QDir().mkpath(f.c("SUB/D")));
    QVERIFY(dostest::writeBytes(f.c("SUB/R.OPT"), "r"));
    dostest::makeReadOnly(f.c("SUB/R.OPT"));

    QStringList seen;
    SearchRec rec;
    // rec holds both the entry found and the place in the search, so FindNext must get the same
    // record.
    DosStatus st = FindFirst("C:\\SUB\\*.*", attr::AnyFile, rec);
    while (st.Ok()) {
        seen << QString("%1:%2:%3").arg(rec.name).arg(rec.attr).arg(rec.size);
        st = FindNext(rec);
    }
    // Code 18, no more files, is the normal end of a search, so the loop must have stopped for
    // that reason and no other.
    QCOMPARE(st.Code(), 18);
    FindClose(rec);
    // Each entry reads name:attributes:size. Capitals sort before small letters, so R.OPT precedes
    // b.txt. Directories show 16 and size 0, R.OPT shows 1 for read-only, and "*.*" also finds c,
    // which has no dot.
    QCOMPARE(seen, (QStringList{".:16:0", "..:16:0", "A.TXT:0:1", "D:16:0", "R.OPT:1:1",
                                "b.txt:0:2", "c:0:3"}));

    // A drive root has no "." and "..".
    QVERIFY(FindFirst("C:\\*.*", attr::AnyFile, rec).Ok());
    QCOMPARE(rec.name, QString("SUB"));
    // SUB was the only entry, so the search is over after it.
    QCOMPARE(FindNext(rec).Code(), 18);
}

void TestDosFiles::searchMaskAndErrors()
{
    dostest::DriveFixture f;
    QVERIFY(dostest::writeBytes(f.c("SUB/A.TXT"), "a"));
    QVERIFY(dostest::writeBytes(f.c("SUB/H.SYS"), "h"));
    QVERIFY(QDir().mkpath(f.c("SUB/D")));
    QVERIFY(QDir().mkpath(f.c("EMPTY")));
    const bool kept = xattrSupported(f.c());
    QVERIFY(SetAttributes("C:\\SUB\\H.SYS", attr::Hidden).Ok());

    QStringList seen;
    SearchRec rec;
    // With a mask of 0, directories and hidden files are passed over, so neither D nor the dot
    // entries appear.
    for (DosStatus st = FindFirst("C:\\SUB\\*.*", 0, rec); st.Ok(); st = FindNext(rec))
        seen << rec.name;
    // Without extended attributes the hidden bit is not kept, and H.SYS is listed like an ordinary
    // file.
    QCOMPARE(seen, kept ? QStringList{"A.TXT"} : (QStringList{"A.TXT", "H.SYS"}));

    QCOMPARE(FindFirst("C:\\sub\\*.*", attr::AnyFile, rec).Code(), 3);  // exact name
    QCOMPARE(FindFirst("C:\\NONE\\*.*", attr::AnyFile, rec).Code(), 3);
    QCOMPARE(FindFirst("C:\\SUB\\*.XYZ", attr::AnyFile, rec).Code(), 18);
    QCOMPARE(FindFirst("C:\\ROOT\\*.*", attr::AnyFile, rec).Code(), 3);
    QCOMPARE(FindFirst("Q:\\*.*", attr::AnyFile, rec).Code(), 15);
    // The file pattern ignores case, so a.* finds A.TXT, although the directory part of the same
    // path must be exact.
    QVERIFY(FindFirst("C:\\SUB\\a.*", attr::AnyFile, rec).Ok());
    QCOMPARE(rec.name, QString("A.TXT"));
    // A directory with no files still has its dot entries, so the search succeeds and does not end
    // with code 18.
    QVERIFY(FindFirst("C:\\EMPTY\\*.*", attr::AnyFile, rec).Ok());
    QCOMPARE(rec.name, QString("."));
}

void TestDosFiles::namesCutToDosLength()
{
    dostest::DriveFixture f;
    // "C:\" and 76 letters make the 79 characters a name may have.
    QVERIFY(dostest::writeBytes(f.c(QString(76, 'N')), "n"));
    // The name has 3 + 90 = 93 characters. Cut to 79, it keeps 76 letters and so names the file
    // written above.
    const auto h = OpenFile("C:\\" + QString(90, 'N'));
    QVERIFY(h.Ok());
    QVERIFY(CloseFile(h.Value()).Ok());
    // A directory path is cut later, at 127 characters: of 3 + 130 = 133, the drive part and 124
    // letters remain.
    QVERIFY(MakeDirectory("C:\\" + QString(130, 'D')).Ok());
    QVERIFY(QFileInfo(f.c(QString(124, 'D'))).isDir());
}

void TestDosFiles::sameFile()
{
    dostest::DriveFixture f;
    QVERIFY(dostest::writeBytes(f.c("A.BIN"), "a"));
    QVERIFY(dostest::writeBytes(f.c("B.BIN"), "a"));
    // A hard link gives one file two names, so equal identity cannot be told from the paths.
    QCOMPARE(::link(QFile::encodeName(f.c("A.BIN")).constData(),
                    QFile::encodeName(f.c("L.BIN")).constData()),
             0);
    QVERIFY(SameFile("C:\\A.BIN", "c:\\a.bin"));
    // Differs in drive, directory spelling and file name, yet leads to the same file.
    QVERIFY(SameFile("C:\\A.BIN", "Z:\\C\\L.BIN"));
    // Equal content is not enough: both files hold "a" but are separate.
    QVERIFY(!SameFile("C:\\A.BIN", "C:\\B.BIN"));
    // A name that does not exist is the same file as nothing, and the answer is false instead of
    // an error.
    QVERIFY(!SameFile("C:\\A.BIN", "C:\\NONE.BIN"));
}

QTEST_GUILESS_MAIN(TestDosFiles)
#include "tst_dos_files.moc"
