// The DOS file services on a hostile tree: symbolic links in and to the target, names that
// are not UTF-8, drive paths longer than a profile value, busy and write-protected files.
// Nothing outside the tree the DOS name names may be read through, written, changed or
// deleted.
#include "dosfixture.h"

#include "platform/dos/dosfiles.h"
#include "platform/dos/faults.h"
#include "platform/files/names.h"

#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace platform;
using namespace platform::dos;

namespace {

using dostest::snapshot;
using dostest::symlink;

// Uses lstat, which looks at the entry itself, so a link whose target is missing still counts as a
// link. A path that cannot be examined gives false, the same answer as for an ordinary file.
bool isLink(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The calls the link table can ask for. A row holds one of these with a name and a code, and run()
// makes the call. Open and OpenRead differ only in the mode passed to OpenFile.
enum class Op { Open, OpenRead, Create, Delete, MakeDir, RemoveDir, SetAttr, GetAttr, Search };

// Makes one DOS call and returns its numeric code, 0 when it succeeds. A handle it gets is closed
// again before it returns, so one row leaves no open file to the next.
int run(Op op, const QString& name)
{
    switch (op) {
    case Op::Open:
    case Op::OpenRead: {
        const auto h = OpenFile(name, op == Op::Open ? OpenMode::ReadWrite : OpenMode::ReadOnly);
        // There is a handle to close only when the open succeeded. The result of the close is
        // dropped because the row compares the code of the open.
        if (h.Ok())
            (void)CloseFile(h.Value());
        return h.Code();
    }
    case Op::Create: {
        const auto h = CreateFile(name);
        // A create that went through a link would leave these seven bytes in the target, so a
        // change outside C: has content as well as a name.
        if (h.Ok()) {
            (void)WriteFile(h.Value(), "planted", 7);
            (void)CloseFile(h.Value());
        }
        return h.Code();
    }
    case Op::Delete:
        return DeleteFile(name).Code();
    case Op::MakeDir:
        return MakeDirectory(name).Code();
    case Op::RemoveDir:
        return RemoveDirectory(name).Code();
    case Op::SetAttr:
        return SetAttributes(name, attr::Archive).Code();
    case Op::GetAttr:
        return GetAttributes(name).Code();
    case Op::Search: {
        // The status is kept before FindClose, which runs whether or not an entry was found, so
        // closing the search cannot alter the code returned.
        SearchRec rec;
        const DosStatus st = FindFirst(name, attr::AnyFile, rec);
        FindClose(rec);
        return st.Code();
    }
    }
    // Reached only for a value outside the enumeration, since each case returns. It differs from
    // the codes 3 and 5 that the table expects, so such a row would fail.
    return -1;
}

}  // namespace

// Lets Op be stored in a test table column and fetched again. The macro has to stand outside a
// namespace, hence its place after the unnamed one is closed.
Q_DECLARE_METATYPE(Op)

class TestHostile : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls a slot ending in _data to fill the table of the slot with the same stem, then
    // runs that slot once for each row. Renaming one of the two without the other breaks the pair.
    void namesKeepTheirBytes_data();
    void namesKeepTheirBytes();
    void linksAreNeverFollowed_data();
    void linksAreNeverFollowed();
    void searchShowsLinksAsThemselves();
    void deletingALinkKeepsItsTarget();
    void nonUtf8DriveRoot();
    void nonUtf8NamesInADirectory();
    void nonUtf8HomeIsDriveC();
    void longDrivePathIsReadWhole();
    void busyProgramOpensForReading();
    void writeProtectedMedium_data();
    void writeProtectedMedium();
    void inspectEntry_data();
    void inspectEntry();
};

void TestHostile::namesKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("utf8");  // what valid UTF-8 reads as; empty when not valid
    QTest::addRow("ASCII") << QByteArray("TOCALIS.EXE") << "TOCALIS.EXE";
    QTest::addRow("accents") << QByteArray("Désinstaller") << "Désinstaller";
    QTest::addRow("four bytes") << QByteArray("\xF0\x9F\x95\x92")
                                << QString::fromUtf8("\xF0\x9F\x95\x92");
    // A decoder that takes these three bytes for a byte order mark drops them, and the name would
    // come back as plain "x", which is another file.
    QTest::addRow("leading U+FEFF") << QByteArray("\xEF\xBB\xBFx") << QString(QChar(0xFEFF)) + u'x';
    QTest::addRow("Latin-1") << QByteArray("caf\xe9") << "";
    // C0 AF is an overlong form of "/". Decoded leniently, it would put a path separator inside a
    // single name.
    QTest::addRow("overlong slash") << QByteArray("a\xC0\xAF") << "";
    // These bytes would stand for U+D800, half of a surrogate pair, which UTF-8 does not allow.
    QTest::addRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << "";
    // E2 announces three bytes, but the name ends after two of them.
    QTest::addRow("cut short") << QByteArray("x\xE2\x82") << "";
    // F5 80 80 80 would work out to 0x140000, above the last code point 0x10FFFF.
    QTest::addRow("past U+10FFFF") << QByteArray("\xF5\x80\x80\x80") << "";
    QTest::addRow("lone continuation") << QByteArray("\x80\xBF") << "";
}

void TestHostile::namesKeepTheirBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, utf8);
    const QString name = DecodeName(bytes);
    // The round trip must hold for every row, valid UTF-8 or not, because a file can be reopened
    // only by the exact bytes of its name.
    QCOMPARE(EncodeName(name), bytes);
    // The empty text picks out the invalid rows. For these only the difference from Qt's own
    // decoding is checked: fromUtf8 turns "caf\xe9" into "caf" and U+FFFD, from which the byte E9
    // cannot be recovered.
    if (!utf8.isEmpty())
        QCOMPARE(name, utf8);
    else
        QVERIFY(name != QString::fromUtf8(bytes));  // not replaced by U+FFFD
}

// OUT lies outside C:; C:\LINKDIR is a link to it, C:\L.TXT a link to its read-only file,
// C:\DANGLING.TXT a link to a name in it that does not exist yet.
void TestHostile::linksAreNeverFollowed_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<QString>("name");
    // The code tells where the link stands. A link on the way to the last part gives 3, path not
    // found, as for C:\LINKDIR\F.TXT. A link that is itself the last part gives 5, access denied,
    // as for C:\LINKDIR or C:\L.TXT.
    QTest::addColumn<int>("code");
    QTest::addRow("open through a linked directory") << Op::Open << "C:\\LINKDIR\\F.TXT" << 3;
    QTest::addRow("read through a linked directory") << Op::OpenRead << "C:\\LINKDIR\\F.TXT" << 3;
    QTest::addRow("create in a linked directory") << Op::Create << "C:\\LINKDIR\\NEW.TXT" << 3;
    QTest::addRow("cut a file in a linked directory") << Op::Create << "C:\\LINKDIR\\F.TXT" << 3;
    QTest::addRow("delete in a linked directory") << Op::Delete << "C:\\LINKDIR\\F.TXT" << 3;
    QTest::addRow("make a directory in a linked one") << Op::MakeDir << "C:\\LINKDIR\\SUB" << 3;
    QTest::addRow("remove a directory in a linked one")
        << Op::RemoveDir << "C:\\LINKDIR\\EMPTY" << 3;
    QTest::addRow("remove the linked directory") << Op::RemoveDir << "C:\\LINKDIR" << 5;
    QTest::addRow("attributes in a linked directory") << Op::SetAttr << "C:\\LINKDIR\\RO.TXT" << 3;
    QTest::addRow("search a linked directory") << Op::Search << "C:\\LINKDIR\\*.*" << 3;
    QTest::addRow("open a linked file") << Op::Open << "C:\\L.TXT" << 5;
    QTest::addRow("read a linked file") << Op::OpenRead << "C:\\L.TXT" << 5;
    QTest::addRow("cut a linked file") << Op::Create << "C:\\L.TXT" << 5;
    // The name differs from the link on disk only by case. It has to be matched to L.TXT and
    // refused, not taken for a new file l.txt beside it.
    QTest::addRow("cut a linked file, other case") << Op::Create << "C:\\l.txt" << 5;
    // An ordinary POSIX open with O_CREAT follows such a link and makes the missing target, here
    // NEW.TXT outside the drive.
    QTest::addRow("create through a dangling link") << Op::Create << "C:\\DANGLING.TXT" << 5;
    QTest::addRow("attributes of a linked file") << Op::SetAttr << "C:\\L.TXT" << 5;
    QTest::addRow("attributes of a link to a directory") << Op::SetAttr << "C:\\LINKDIR" << 5;
}

void TestHostile::linksAreNeverFollowed()
{
    QFETCH(Op, op);
    QFETCH(QString, name);
    QFETCH(int, code);
    dostest::DriveFixture f;
    const QString out = f.root() + "/out";
    QVERIFY(dostest::writeBytes(out + "/F.TXT", "user data"));
    QVERIFY(dostest::writeBytes(out + "/RO.TXT", "read-only"));
    // Removing a directory that holds entries fails anyway. This one is empty, so only the link on
    // the way to it can be the reason for the refusal.
    QVERIFY(QDir().mkpath(out + "/EMPTY"));
    // The attribute rows ask for Archive alone, a set without the read-only bit, on a target that
    // is read-only.
    dostest::makeReadOnly(out + "/RO.TXT");
    // The target comes first and the link second, as in the POSIX call.
    QVERIFY(symlink(out, f.c("LINKDIR")));
    QVERIFY(symlink(out + "/RO.TXT", f.c("L.TXT")));
    QVERIFY(symlink(out + "/NEW.TXT", f.c("DANGLING.TXT")));
    // Taken after the whole setup and just before the call, so a difference found later can only
    // come from the operation under test.
    const QStringList before = snapshot(out);

    QCOMPARE(run(op, name), code);
    QCOMPARE(snapshot(out), before);
    // The links must survive as well. A create that put a plain file in place of L.TXT would leave
    // the target as it was and still be wrong.
    QVERIFY(isLink(f.c("LINKDIR")) && isLink(f.c("L.TXT")) && isLink(f.c("DANGLING.TXT")));
}

// A link is an entry of its own: not a directory, no attributes of its target.
void TestHostile::searchShowsLinksAsThemselves()
{
    dostest::DriveFixture f;
    const QString out = f.root() + "/out";
    QVERIFY(dostest::writeBytes(out + "/RO.TXT", "read-only"));
    dostest::makeReadOnly(out + "/RO.TXT");
    // The search runs in a directory of its own, so the expected list holds just the two links and
    // the dot entries.
    QVERIFY(QDir().mkpath(f.c("D")));
    QVERIFY(symlink(out, f.c("D/LINKDIR")));
    QVERIFY(symlink(out + "/RO.TXT", f.c("D/L.TXT")));
    QStringList seen;
    SearchRec rec;
    for (DosStatus st = FindFirst("C:\\D\\*.*", attr::AnyFile, rec); st.Ok(); st = FindNext(rec))
        seen << QString("%1:%2:%3").arg(rec.name).arg(rec.attr).arg(rec.size);
    // Each entry reads name:attributes:size, and 16 is the directory attribute. Followed links
    // would show differently: LINKDIR would have 16, and L.TXT would have the read-only bit and
    // the nine bytes of its target. The comparison also fixes the order of the results.
    QCOMPARE(seen, (QStringList{".:16:0", "..:16:0", "L.TXT:0:0", "LINKDIR:0:0"}));
    QCOMPARE(GetAttributes("C:\\D\\L.TXT").Value(), std::uint16_t(0));
}

void TestHostile::deletingALinkKeepsItsTarget()
{
    dostest::DriveFixture f;
    const QString out = f.root() + "/out";
    QVERIFY(dostest::writeBytes(out + "/F.TXT", "user data"));
    QVERIFY(symlink(out + "/F.TXT", f.c("L.TXT")));
    // Unlike opening or cutting a linked file, deleting one is allowed, because it removes only
    // the entry on C: and does not need the target.
    QVERIFY(DeleteFile("C:\\L.TXT").Ok());
    QVERIFY(!isLink(f.c("L.TXT")));
    QCOMPARE(dostest::readBytes(out + "/F.TXT"), QByteArray("user data"));
}

// C: is a directory whose name is Latin-1 bytes, given in the drive table as bytes.
void TestHostile::nonUtf8DriveRoot()
{
    dostest::DriveFixture f;
    // The path is put together as bytes, since a lone E9 is not valid UTF-8 and would not survive
    // Qt's ordinary conversion to QString and back.
    const QByteArray root = QFile::encodeName(f.root()) + "/caf\xe9";
    QCOMPARE(::mkdir(root.constData(), 0755), 0);
    const QString ini = f.root() + "/drives.ini";
    QVERIFY(dostest::writeBytes(ini, "[Drives]\nC=" + root + "\n"));
    // From here on C: means the directory named in the ini file, no longer the one the fixture set
    // up.
    SetDriveTable(ReadDriveTable(ini));
    QVERIFY(AvailableDrives().contains(QChar('C')));

    const auto h = CreateFile("C:\\NEW.TXT");
    QVERIFY(h.Ok());
    QCOMPARE(WriteFile(h.Value(), "abc", 3).Value(), std::size_t(3));
    QVERIFY(CloseFile(h.Value()).Ok());
    struct stat st;
    // The result is looked up with the plain system call and the raw bytes, so the check does not
    // depend on the name conversion being tested.
    QCOMPARE(::stat((root + "/NEW.TXT").constData(), &st), 0);
    QCOMPARE(st.st_size, off_t(3));
    QVERIFY(MakeDirectory("C:\\TOCALIS").Ok());
    QCOMPARE(::stat((root + "/TOCALIS").constData(), &st), 0);
    // Drives are numbered from 1 for A:, so 3 is C:. The free space must be found through the same
    // undecodable path.
    QVERIFY(DiskFree(3) > 0);
}

// Names in a directory that are not UTF-8 are found, searched and deleted as what they are.
void TestHostile::nonUtf8NamesInADirectory()
{
    dostest::DriveFixture f;
    QVERIFY(QDir().mkpath(f.c("D")));
    const QByteArray dir = QFile::encodeName(f.c("D"));
    // Both names would turn into the same text if the odd byte were replaced by U+FFFD. They are
    // created with E9 first, the reverse of the order expected from the search.
    for (const QByteArray& n : {QByteArray("b\xe9.TXT"), QByteArray("b\xe8.TXT")}) {
        const int fd = ::open((dir + "/" + n).constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    QStringList seen;
    SearchRec rec;
    for (DosStatus st = FindFirst("C:\\D\\*.*", attr::AnyFile, rec); st.Ok(); st = FindNext(rec))
        seen << rec.name;
    // The four are ".", ".." and the two files, which puts the files at indexes 2 and 3.
    QCOMPARE(seen.size(), 4);
    QVERIFY(seen[2] != seen[3]);
    // Byte order: 0xE8 before 0xE9.
    QVERIFY(DeleteFile("C:\\D\\" + seen[2]).Ok());
    struct stat st;
    QCOMPARE(::stat((dir + "/b\xe8.TXT").constData(), &st), -1);
    QCOMPARE(::stat((dir + "/b\xe9.TXT").constData(), &st), 0);
}

// HOME named by bytes that are not UTF-8: drive C: is still that directory.
void TestHostile::nonUtf8HomeIsDriveC()
{
    QTemporaryDir tmp;
    const QByteArray home = QFile::encodeName(tmp.path()) + "/h\xf4me";
    QCOMPARE(::mkdir(home.constData(), 0755), 0);
    // HOME belongs to the whole process. No check stands between changing it and restoring it,
    // because a failed check returns at once and would leave the changed value to later tests.
    const QByteArray saved = qgetenv("HOME");
    qputenv("HOME", home);
    QList<QChar> drives;
    {
        // The default table is built while HOME holds the odd bytes, and it is in force only
        // inside this block. The drive list is therefore copied out before the block ends.
        const ScopedDriveTable table(DefaultDriveTable());
        drives = AvailableDrives();
    }
    qputenv("HOME", saved);
    // Cleared by byte path, because the directory inside has a name Qt's own conversion cannot
    // hold. It comes before the check so that a failure still cleans up.
    dostest::removeTree(QFile::encodeName(tmp.path()));
    QVERIFY(drives.contains(QChar('C')));
}

// A drive path of 300 characters, beside a directory named by its first 254: the table
// keeps the whole path, and files go to the drive the table names.
void TestHostile::longDrivePathIsReadWhole()
{
    dostest::DriveFixture f;
    const auto [longPath, cut] = dostest::makeLongPath(f.root());
    // The shorter directory must really exist. Otherwise a path cut short would simply fail, and
    // the test could not tell files landing in the wrong place from an error.
    QVERIFY(QFileInfo(longPath).isDir() && QFileInfo(cut).isDir());
    const QString ini = f.root() + "/drives.ini";
    QVERIFY(dostest::writeBytes(ini, "[Drives]\r\nC=" + QFile::encodeName(longPath) + "\r\n"));
    // Reading the table is checked apart from using it, so a failure shows which of the two lost
    // part of the path.
    QCOMPARE(ReadDriveTable(ini).value(QChar('C')), longPath);
    SetDriveTable(ReadDriveTable(ini));
    QVERIFY(MakeDirectory("C:\\TOCALIS").Ok());
    QVERIFY(QFileInfo(longPath + "/TOCALIS").isDir());
    QVERIFY(!QFileInfo::exists(cut + "/TOCALIS"));
}

// A program that runs cannot be opened for writing (ETXTBSY); it opens for reading, as a
// file of a write-protected disk does.
void TestHostile::busyProgramOpensForReading()
{
    dostest::DriveFixture f;
    // It has to be a real program that can be started. QFile::copy carries the permissions over,
    // so the copy stays executable.
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), f.c("RUN.EXE")));
    QProcess running;
    running.start(f.c("RUN.EXE"), {QStringLiteral("60")});
    // The file is busy only once the program is running, so the open must wait for the start.
    QVERIFY(running.waitForStarted());
    const auto h = OpenFile("C:\\RUN.EXE");
    // The program is ended before the first check, since a failed check leaves the function at
    // once. The handle opened while it ran stays open.
    running.kill();
    running.waitForFinished();
    QCOMPARE(h.Code(), 0);
    char buf[4];
    QCOMPARE(ReadFile(h.Value(), buf, 4).Value(), std::size_t(4));
    // An ELF file starts with these four bytes. The literal is split because E is a hexadecimal
    // digit and would otherwise be read as part of the \x7f escape.
    QCOMPARE(QByteArray(buf, 4), QByteArray("\x7f"
                                            "ELF"));
    // The program has ended by now, yet writing is still refused with 5: the access was settled
    // when the file was opened.
    QCOMPARE(WriteFile(h.Value(), buf, 4).Code(), 5);
    QVERIFY(CloseFile(h.Value()).Ok());
}

// A disk in a write-protected drive: its files open for reading, read-only ones included,
// and nothing on it can be changed.
void TestHostile::writeProtectedMedium_data()
{
    QTest::addColumn<bool>("readOnlyFile");
    QTest::addRow("file of mode 0644") << false;
    QTest::addRow("file of mode 0444") << true;
}

void TestHostile::writeProtectedMedium()
{
    QFETCH(bool, readOnlyFile);
    dostest::DriveFixture f;
    QVERIFY(dostest::writeBytes(f.c("DISK/TOCALIS.EXE"), "program"));
    QVERIFY(QDir().mkpath(f.c("DISK/SUB")));
    if (readOnlyFile)
        dostest::makeReadOnly(f.c("DISK/TOCALIS.EXE"));
    // Starts as an error only so that it can be declared outside the block and assigned within it.
    // The handle has to outlive the protection.
    DosResult<FileHandle> h = DosError::FileNotFound;
    int created, deleted, made, removed, attributes;
    {
        // The tree is write-protected for as long as this object lives. The codes are collected
        // inside the block and compared after it.
        const testing::ScopedWriteProtectedTree protect(f.c("DISK"));
        h = OpenFile("C:\\DISK\\TOCALIS.EXE");
        created = CreateFile("C:\\DISK\\NEW.TXT").Code();
        deleted = DeleteFile("C:\\DISK\\TOCALIS.EXE").Code();
        made = MakeDirectory("C:\\DISK\\NEWDIR").Code();
        removed = RemoveDirectory("C:\\DISK\\SUB").Code();
        attributes = SetAttributes("C:\\DISK\\TOCALIS.EXE", attr::Archive).Code();
    }
    QCOMPARE(h.Code(), 0);
    char buf[16];
    // The buffer holds 16 bytes and the file 7, so a short read at the end of the file is a
    // success with the smaller count.
    QCOMPARE(ReadFile(h.Value(), buf, sizeof buf).Value(), std::size_t(7));
    QCOMPARE(WriteFile(h.Value(), buf, 1).Code(), 5);
    QVERIFY(CloseFile(h.Value()).Ok());
    QCOMPARE(created, 19);
    // 19 is the DOS code for a write-protected disk. For a file that is read-only itself, deletion
    // reports 5 instead, so the file's own attribute wins over the state of the medium.
    QCOMPARE(deleted, readOnlyFile ? 5 : 19);
    QCOMPARE(made, 19);
    QCOMPARE(removed, 19);
    QCOMPARE(attributes, 19);
    QCOMPARE(dostest::readBytes(f.c("DISK/TOCALIS.EXE")), QByteArray("program"));
    QVERIFY(QFileInfo(f.c("DISK/SUB")).isDir());
    // Off the protected medium, a read-only file is the DOS read-only attribute again.
    QCOMPARE(OpenFile("C:\\DISK\\TOCALIS.EXE").Code(), readOnlyFile ? 5 : 0);
}

void TestHostile::inspectEntry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("owned");
    QTest::addColumn<bool>("othersWrite");
    const int dir = int(EntryKind::Directory);
    QTest::addRow("missing") << "C:\\NONE" << 0 << int(EntryKind::Missing) << false << false;
    QTest::addRow("own directory") << "C:\\MINE" << 0 << dir << true << false;
    // Write permission for the group alone, mode 0775, already counts as writable by others.
    QTest::addRow("group may write") << "C:\\GROUP" << 0 << dir << true << true;
    QTest::addRow("others may write") << "C:\\WORLD" << 0 << dir << true << true;
    QTest::addRow("a file") << "C:\\FILE" << 0 << int(EntryKind::File) << true << false;
    // The answer describes the link and not its target. The target MINE has mode 0755, so
    // "writable by others" can only come from the link's own mode, which Linux shows as 0777.
    QTest::addRow("a link to a directory")
        << "C:\\LINK" << 0 << int(EntryKind::Link) << true << true;
    // The last three values are only fillers, because the test stops after comparing a code that
    // is not 0.
    QTest::addRow("below a link") << "C:\\LINK\\X" << 3 << 0 << false << false;
    // InspectEntry takes the name exactly as written, whereas CreateFile in the link table matches
    // l.txt to L.TXT.
    QTest::addRow("other case is another name")
        << "C:\\mine" << 0 << int(EntryKind::Missing) << false << false;
}

void TestHostile::inspectEntry()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    QFETCH(int, kind);
    QFETCH(bool, owned);
    QFETCH(bool, othersWrite);
    dostest::DriveFixture f;
    for (const auto& [d, mode] : {std::pair{"MINE", 0755}, {"GROUP", 0775}, {"WORLD", 0757}}) {
        QVERIFY(QDir().mkpath(f.c(d)));
        // The mode is set explicitly because mkpath is subject to the umask, which commonly
        // removes the very write bits being tested.
        QCOMPARE(::chmod(QFile::encodeName(f.c(d)).constData(), mode), 0);
    }
    QVERIFY(dostest::writeBytes(f.c("FILE"), "x"));
    QVERIFY(symlink(f.c("MINE"), f.c("LINK")));
    const auto info = InspectEntry(name);
    QCOMPARE(info.Code(), code);
    if (!info.Ok())
        return;
    QCOMPARE(int(info.Value().kind), kind);
    QCOMPARE(info.Value().ownedByUser, owned);
    QCOMPARE(info.Value().writableByOthers, othersWrite);
}

// Needs no display, since it runs on a QCoreApplication.
QTEST_GUILESS_MAIN(TestHostile)
#include "tst_dos_hostile.moc"
