// The installer's file routines: every result code, over a drive table in a temporary
// directory (C: = its "c" subdirectory).
#include "installer/fichiers.h"

#include "dosfixture.h"
#include "platform/dos/dosfiles.h"
#include "platform/dos/faults.h"
#include "platform/dos/inouterror.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// These data-driven tests pin down the result code of each installer file routine and the state it
// leaves on disk. A slot whose name ends in _data fills a table, and QtTest runs the matching slot
// once per row. A test that touches the disk builds its own drive fixture, usually fills it
// through make(), calls the routine with a DOS path, then checks the files through Linux paths. No
// files carry over from one row to the next, so rows can be added or reordered freely.
class TestFichiers : public QObject {
    Q_OBJECT

private slots:
    void fichierExiste_data();
    void fichierExiste();
    void tailleFichier_data();
    void tailleFichier();
    void supprimerFichier_data();
    void supprimerFichier();
    void supprimerAfterClearingAttributes();
    void viderRepertoire_data();
    void viderRepertoire();
    void changerAttributs_data();
    void changerAttributs();
    void creerSupprimerRepertoire();
    void copierFichier_data();
    void copierFichier();
    void copierOnFullDisk_data();
    void copierOnFullDisk();
    void copierOverARunningProgram();
    void closeFailureRaises();
    void extensionMajuscule_data();
    void extensionMajuscule();
    void controlerRepertoire_data();
    void controlerRepertoire();
};

namespace {

// What a name holds before a routine runs.
enum class Kind { Missing, File, ReadOnly, Directory };

// Makes C:\<name> of the given kind with `bytes`.
void make(const dostest::DriveFixture& f, const QString& name, Kind kind,
          const QByteArray& bytes = "x")
{
    // The name uses forward slashes and may lie in a subdirectory. Tests pass names such as
    // TOCALIS/F.OPT without making TOCALIS first, so they rely on writeBytes to create the
    // parents.
    const QString path = f.c(name);
    switch (kind) {
    case Kind::Missing:
        break;
    case Kind::File:
        // A failed QVERIFY returns from make() only: the test is marked as failed, but its caller
        // runs on.
        QVERIFY(dostest::writeBytes(path, bytes));
        break;
    case Kind::ReadOnly:
        QVERIFY(dostest::writeBytes(path, bytes));
        // The content goes in first, because write permission is gone afterwards.
        dostest::makeReadOnly(path);
        break;
    case Kind::Directory:
        QVERIFY(QDir().mkpath(path));
        break;
    }
}

}  // namespace

// QFETCH and addColumn carry values in a QVariant, so the enum must be declared as a metatype at
// global scope, before the first addColumn<Kind>.
Q_DECLARE_METATYPE(Kind)

void TestFichiers::fichierExiste_data()
{
    // Column order is the order of the << values in each row, and each name and type must match a
    // QFETCH in the test.
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<int>("expected");
    QTest::addRow("file") << Kind::File << "C:\\F.TXT" << 1;
    // The file on disk is F.TXT, so both the drive letter and the name must be found whatever
    // their case.
    QTest::addRow("file, other case") << Kind::File << "c:\\f.txt" << 1;
    QTest::addRow("missing") << Kind::Missing << "C:\\F.TXT" << 0;
    // A read-only file is there but reported as absent. The other routines agree: TailleFichier
    // gives -1 for one and SupprimerFichier gives 1.
    QTest::addRow("read-only") << Kind::ReadOnly << "C:\\F.TXT" << 0;
    QTest::addRow("directory") << Kind::Directory << "C:\\F.TXT" << 0;
}

void TestFichiers::fichierExiste()
{
    QFETCH(Kind, kind);
    QFETCH(QString, asked);
    QFETCH(int, expected);
    dostest::DriveFixture f;
    make(f, "F.TXT", kind);
    // The routine returns a 16-bit integer and QCOMPARE wants the same type on both sides, hence
    // the cast.
    QCOMPARE(FichierExiste(asked), std::int16_t(expected));
}

void TestFichiers::tailleFichier_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("expected");
    QTest::addRow("empty") << Kind::File << 0 << 0;
    QTest::addRow("4096 bytes") << Kind::File << 4096 << 4096;
    // The size is exact, not rounded up to a block: 10001 bytes give 10001.
    QTest::addRow("10001 bytes") << Kind::File << 10001 << 10001;
    // Failure is -1 and not 0, which keeps it apart from an empty file.
    QTest::addRow("missing") << Kind::Missing << 0 << -1;
    QTest::addRow("read-only") << Kind::ReadOnly << 5 << -1;
    QTest::addRow("directory") << Kind::Directory << 0 << -1;
}

void TestFichiers::tailleFichier()
{
    QFETCH(Kind, kind);
    QFETCH(int, size);
    QFETCH(int, expected);
    dostest::DriveFixture f;
    // make() ignores the bytes for the Missing and Directory kinds, so the size in those rows is
    // only a filler.
    make(f, "F.BIN", kind, dostest::pattern(size));
    QCOMPARE(TailleFichier("C:\\F.BIN"), std::int32_t(expected));
}

void TestFichiers::supprimerFichier_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("remains");
    QTest::addRow("file") << Kind::File << 0 << false;
    QTest::addRow("missing") << Kind::Missing << 1 << false;
    // The code is the same as for a missing file, so only the remains column tells the two cases
    // apart.
    QTest::addRow("read-only: not even existing") << Kind::ReadOnly << 1 << true;
    QTest::addRow("directory") << Kind::Directory << 1 << true;
}

void TestFichiers::supprimerFichier()
{
    QFETCH(Kind, kind);
    QFETCH(int, expected);
    QFETCH(bool, remains);
    dostest::DriveFixture f;
    make(f, "F.OPT", kind);
    QCOMPARE(SupprimerFichier("C:\\f.opt"), std::int16_t(expected));
    QCOMPARE(QFileInfo::exists(f.c("F.OPT")), remains);
}

void TestFichiers::supprimerAfterClearingAttributes()
{
    dostest::DriveFixture f;
    make(f, "TOCALIS/F.OPT", Kind::ReadOnly);
    QCOMPARE(SupprimerFichier("C:\\TOCALIS\\F.OPT"), std::int16_t(1));
    // Setting Archive alone replaces the read-only attribute, and the extension .* takes in every
    // file. Without this step the second deletion would be refused like the first.
    QCOMPARE(ChangerAttributs("C:\\TOCALIS", ".*", platform::dos::attr::Archive), std::int16_t(0));
    QCOMPARE(SupprimerFichier("C:\\TOCALIS\\F.OPT"), std::int16_t(0));
    QVERIFY(!QFileInfo::exists(f.c("TOCALIS/F.OPT")));
}

void TestFichiers::viderRepertoire_data()
{
    QTest::addColumn<QStringList>("files");     // deletable files in C:\D
    QTest::addColumn<QStringList>("readOnly");  // read-only files in C:\D
    QTest::addColumn<QStringList>("subdirs");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QStringList>("left");  // entries of C:\D afterwards
    // Nothing could be deleted, so the result is 1 even though the directory holds no files.
    QTest::addRow("only . and ..")
        << QStringList{} << QStringList{} << QStringList{} << 1 << QStringList{};
    // The code reflects the last entry only. A.OPT is refused, then Z.TXT is deleted, so the
    // result is 0 while A.OPT remains: 0 does not mean the directory is empty.
    QTest::addRow("last entry deletable, an earlier one not")
        << QStringList{"Z.TXT"} << QStringList{"A.OPT"} << QStringList{} << 0
        << QStringList{"A.OPT"};
    // The reverse case: A.TXT is deleted, but the refusal of Z.OPT comes last and gives 1.
    QTest::addRow("last entry read-only") << QStringList{"A.TXT"} << QStringList{"Z.OPT"}
                                          << QStringList{} << 1 << QStringList{"Z.OPT"};
    QTest::addRow("last entry a subdirectory")
        << QStringList{"A.TXT"} << QStringList{} << QStringList{"ZSUB"} << 1 << QStringList{"ZSUB"};
}

void TestFichiers::viderRepertoire()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, readOnly);
    QFETCH(QStringList, subdirs);
    QFETCH(int, expected);
    QFETCH(QStringList, left);
    dostest::DriveFixture f;
    make(f, "D", Kind::Directory);
    for (const QString& n : files)
        make(f, "D/" + n, Kind::File);
    for (const QString& n : readOnly)
        make(f, "D/" + n, Kind::ReadOnly);
    // The file inside shows that the routine does not descend: both the subdirectory and its
    // content must survive.
    for (const QString& n : subdirs)
        make(f, "D/" + n + "/INSIDE.TXT", Kind::File);
    QCOMPARE(ViderRepertoire("C:\\D"), std::int16_t(expected));
    QCOMPARE(QDir(f.c("D")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), left);
    for (const QString& n : subdirs)
        QVERIFY(QFileInfo::exists(f.c("D/" + n + "/INSIDE.TXT")));
    // A missing directory has its own code, 2. The check does not depend on the row and is simply
    // repeated.
    QCOMPARE(ViderRepertoire("C:\\MISSING"), std::int16_t(2));
}

void TestFichiers::changerAttributs_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QStringList>("readOnly");  // afterwards, among A.OPT B.opt C.TXT D.OPT.X
    // The file's extension is put in upper case before the comparison, so B.opt matches .OPT.
    QTest::addRow("upper case .OPT") << ".OPT" << QStringList{"A.OPT", "B.opt"};
    // The extension asked for is compared as given. File extensions are already in upper case by
    // then, so .opt can match none of them.
    QTest::addRow("lower case .opt matches nothing") << ".opt" << QStringList{};
    QTest::addRow("all, dot entries tried")
        << ".*" << QStringList{"A.OPT", "B.opt", "C.TXT", "D.OPT.X"};
    // Only the text from the last dot counts: D.OPT.X has the extension .X, which is also why the
    // .OPT row leaves it writable.
    QTest::addRow("last dot counts") << ".X" << QStringList{"D.OPT.X"};
}

void TestFichiers::changerAttributs()
{
    QFETCH(QString, extension);
    QFETCH(QStringList, readOnly);
    dostest::DriveFixture f;
    const QStringList all{"A.OPT", "B.opt", "C.TXT", "D.OPT.X"};
    for (const QString& n : all)
        make(f, "D/" + n, Kind::File);
    // The name matches .OPT, but this is a directory, and it must keep its write permission.
    make(f, "D/SUB.OPT", Kind::Directory);
    // Taken before the call, to prove that the . entry, tried under .*, does not change the
    // directory itself.
    const mode_t dirMode = dostest::modeOf(f.c("D"));
    QCOMPARE(ChangerAttributs("C:\\D", extension, platform::dos::attr::ReadOnly), std::int16_t(0));
    // 0200 is the owner's write bit. It must be cleared on exactly the files the row lists, so a
    // file changed by mistake fails as well as one missed.
    for (const QString& n : all)
        QCOMPARE(bool(dostest::modeOf(f.c("D/" + n)) & 0200), !readOnly.contains(n));
    QCOMPARE(dostest::modeOf(f.c("D")), dirMode);
    QVERIFY(dostest::modeOf(f.c("D/SUB.OPT")) & 0200);
    QCOMPARE(ChangerAttributs("C:\\MISSING", extension, platform::dos::attr::ReadOnly),
             std::int16_t(2));
}

void TestFichiers::creerSupprimerRepertoire()
{
    dostest::DriveFixture f;
    make(f, "tocalis", Kind::Directory);
    make(f, "FILE", Kind::File);
    QCOMPARE(CreerRepertoire("C:\\TOCALIS"), std::int16_t(0));  // "tocalis" is another name
    QCOMPARE(CreerRepertoire("C:\\TOCALIS"), std::int16_t(1));
    // A file in the way, a missing parent and the path on drive Q: all give 1, the same code as a
    // directory that already exists.
    QCOMPARE(CreerRepertoire("C:\\FILE"), std::int16_t(1));
    QCOMPARE(CreerRepertoire("C:\\NOPE\\X"), std::int16_t(1));
    QCOMPARE(CreerRepertoire("Q:\\X"), std::int16_t(1));
    make(f, "TOCALIS/X.TXT", Kind::File);
    QCOMPARE(SupprimerRepertoire("C:\\TOCALIS"), std::int16_t(1));  // not empty
    QCOMPARE(SupprimerFichier("C:\\TOCALIS\\X.TXT"), std::int16_t(0));
    // The directory is empty by now, so only the spelling stands in the way: directory names are
    // matched with their exact case, unlike the file names above.
    QCOMPARE(SupprimerRepertoire("C:\\Tocalis"), std::int16_t(1));
    QCOMPARE(SupprimerRepertoire("C:\\TOCALIS"), std::int16_t(0));
    // TOCALIS is gone and tocalis is still there, yet it is not taken for the one asked.
    QCOMPARE(SupprimerRepertoire("C:\\TOCALIS"), std::int16_t(1));
    QVERIFY(QFileInfo(f.c("tocalis")).isDir());
}

void TestFichiers::copierFichier_data()
{
    QTest::addColumn<Kind>("sourceKind");
    QTest::addColumn<int>("sourceSize");
    QTest::addColumn<Kind>("targetKind");
    QTest::addColumn<QString>("target");  // DOS name; the source is C:\SRC.BIN
    QTest::addColumn<bool>("overwrite");
    // Codes: 0 copied, 1 target exists and may not be replaced, 2 source cannot be read, 3 target
    // cannot be used. A failed write gives 5, tested in copierOnFullDisk.
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("copied");  // else the target is as it was (or absent)
    const QString t = "C:\\DEST\\SRC.BIN";
    QTest::addRow("10000 bytes") << Kind::File << 10000 << Kind::Missing << t << false << 0 << true;
    QTest::addRow("exactly 4096 bytes")
        << Kind::File << 4096 << Kind::Missing << t << false << 0 << true;
    QTest::addRow("empty") << Kind::File << 0 << Kind::Missing << t << false << 0 << true;
    QTest::addRow("missing source")
        << Kind::Missing << 0 << Kind::Missing << t << true << 2 << false;
    // A copy of a CD keeps its files' 0444: a source is only read.
    QTest::addRow("read-only source")
        << Kind::ReadOnly << 10 << Kind::Missing << t << true << 0 << true;
    QTest::addRow("directory source")
        << Kind::Directory << 0 << Kind::Missing << t << true << 2 << false;
    QTest::addRow("existing target, no overwrite")
        << Kind::File << 10 << Kind::File << t << false << 1 << false;
    QTest::addRow("existing target, overwrite")
        << Kind::File << 5000 << Kind::File << t << true << 0 << true;
    QTest::addRow("existing target of other case, overwrite")
        << Kind::File << 5000 << Kind::File << "c:\\dest\\src.bin" << true << 0 << true;
    QTest::addRow("read-only target, overwrite")
        << Kind::File << 10 << Kind::ReadOnly << t << true << 3 << false;
    // An unusable target is reported before the overwrite question: 3 here, where a writable
    // target gives 1.
    QTest::addRow("read-only target, no overwrite")
        << Kind::File << 10 << Kind::ReadOnly << t << false << 3 << false;
    QTest::addRow("target is a directory")
        << Kind::File << 10 << Kind::Directory << t << true << 3 << false;
    QTest::addRow("target directory missing")
        << Kind::File << 10 << Kind::Missing << "C:\\NODIR\\SRC.BIN" << true << 3 << false;
    // Copying a file onto itself must be refused before anything is written, or the source could
    // be lost.
    QTest::addRow("same file") << Kind::File << 10 << Kind::Missing << "C:\\SRC.BIN" << true << 3
                               << false;
    QTest::addRow("same file, other case")
        << Kind::File << 10 << Kind::Missing << "c:\\src.bin" << true << 3 << false;
    // Drive Z: reaches the same file through its C subdirectory, so comparing the DOS paths would
    // not be enough.
    QTest::addRow("same file through another drive")
        << Kind::File << 10 << Kind::Missing << "Z:\\C\\SRC.BIN" << true << 3 << false;
    // Two different names lead to one file here, so even resolved paths differ. Only the identity
    // of the file itself can tell.
    QTest::addRow("same file, a hard link")
        << Kind::File << 10 << Kind::Missing << "C:\\LINK.BIN" << true << 3 << false;
}

void TestFichiers::copierFichier()
{
    QFETCH(Kind, sourceKind);
    QFETCH(int, sourceSize);
    QFETCH(Kind, targetKind);
    QFETCH(QString, target);
    QFETCH(bool, overwrite);
    QFETCH(int, expected);
    QFETCH(bool, copied);
    dostest::DriveFixture f;
    const QByteArray data = dostest::pattern(sourceSize);
    make(f, "SRC.BIN", sourceKind, data);
    make(f, "DEST", Kind::Directory);
    make(f, "DEST/SRC.BIN", targetKind, "old target");
    // The link needs an existing source, so it is made here, and only for the row that asks for
    // it.
    if (QTest::currentDataTag() == QLatin1String("same file, a hard link"))
        QCOMPARE(::link(QFile::encodeName(f.c("SRC.BIN")).constData(),
                        QFile::encodeName(f.c("LINK.BIN")).constData()),
                 0);
    const QString targetPath = platform::dos::DosToLinuxPath(target);
    // In the same-file rows this reads the source itself, so the later comparison also proves that
    // it was left whole.
    const QByteArray before = dostest::readBytes(targetPath);

    QCOMPARE(CopierFichier("C:\\SRC.BIN", target, overwrite), std::int16_t(expected));
    if (copied) {
        QCOMPARE(dostest::readBytes(targetPath), data);
    } else {
        QCOMPARE(dostest::readBytes(targetPath), before);
    }
    if (sourceKind == Kind::File)
        QCOMPARE(dostest::readBytes(f.c("SRC.BIN")), data);
    // Nothing left beside it: the copy was put in place, or taken away.
    QCOMPARE(QDir(f.c("DEST")).entryList(QDir::Files | QDir::Hidden).size(),
             int(targetKind == Kind::File || targetKind == Kind::ReadOnly || copied));
}

void TestFichiers::copierOnFullDisk_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("existing");  // an older OUT.BIN is there
    QTest::addRow("in the first block") << 1000 << false;
    // The source has 10000 bytes. A limit of 1000 stops the copy inside the first 4096-byte block,
    // while 8192 lets exactly two blocks through and stops the third.
    QTest::addRow("at a block boundary") << 8192 << false;
    QTest::addRow("nothing fits") << 0 << false;
    QTest::addRow("over an older copy") << 1000 << true;
}

// A copy that does not fit takes nobody's place: the older file stays whole, and no part
// of the new one is left.
void TestFichiers::copierOnFullDisk()
{
    QFETCH(int, limit);
    QFETCH(bool, existing);
    dostest::DriveFixture f;
    const QByteArray data = dostest::pattern(10000);
    make(f, "SRC.BIN", Kind::File, data);
    make(f, "OUT.BIN", existing ? Kind::File : Kind::Missing, "older");
    std::int16_t result;
    {
        // The limit applies only within this scope. The source and the older copy are written
        // before it, and the checks run after it is lifted.
        dostest::FileSizeLimit full(limit);
        result = CopierFichier("C:\\SRC.BIN", "C:\\OUT.BIN", true);
    }
    QCOMPARE(result, std::int16_t(5));
    QCOMPARE(QFileInfo::exists(f.c("OUT.BIN")), existing);
    if (existing)
        QCOMPARE(dostest::readBytes(f.c("OUT.BIN")), QByteArray("older"));
    // SRC.BIN is always counted, and OUT.BIN when it was there before. Hidden files are included
    // so that a leftover under a hidden name would show.
    QCOMPARE(QDir(f.c()).entryList(QDir::Files | QDir::Hidden).size(), existing ? 2 : 1);
}

// A program that runs cannot be opened for writing (text file busy): its copy takes its
// place all the same, and the running program keeps the file it started from.
void TestFichiers::copierOverARunningProgram()
{
    dostest::DriveFixture f;
    QVERIFY(QFile::copy("/bin/sleep", f.c("OLD.EXE")));
    // A real program is needed, since only a file being executed is refused for writing as busy.
    QVERIFY(QFile::copy("/bin/sleep", f.c("RUN.EXE")));
    make(f, "NEW.EXE", Kind::File, "new program");
    QProcess running;
    running.start(f.c("RUN.EXE"), {"60"});
    // The program must be running before the copy, otherwise the file would not be busy and the
    // test would prove nothing.
    QVERIFY(running.waitForStarted());
    QCOMPARE(CopierFichier("C:\\NEW.EXE", "C:\\RUN.EXE", true), std::int16_t(0));
    QCOMPARE(dostest::readBytes(f.c("RUN.EXE")), QByteArray("new program"));
    // The new file must be executable where it now stands, or an installed program could no longer
    // be started.
    QVERIFY(QFileInfo(f.c("RUN.EXE")).isExecutable());
    QCOMPARE(running.state(), QProcess::Running);
    // The program would otherwise sleep for 60 seconds. It is ended and waited for before the
    // fixture goes.
    running.kill();
    running.waitForFinished();
}

void TestFichiers::closeFailureRaises()
{
    dostest::DriveFixture f;
    make(f, "SRC.BIN", Kind::File, "data");
    const auto openFiles = [] { return QDir("/proc/self/fd").entryList(QDir::Files).size(); };
    // Counted before any fault is armed, so that a descriptor left open by either failing call
    // shows up at the end.
    const qsizetype before = openFiles();
    // The fault hits the next close, whichever file that is, so nothing that closes a file through
    // these routines may come between this line and the call under test.
    platform::dos::testing::FailNextClose(platform::dos::DosError::WriteFault);
    try {
        FichierExiste("C:\\SRC.BIN");
        // Reached only if the failed close was swallowed: it must come out as an exception, not as
        // a result code.
        QFAIL("no exception");
    } catch (const platform::EInOutError& e) {
        QCOMPARE(e.Message(), QString("Erreur d'E/S 29"));
        QCOMPARE(e.ErrorCode(), 29);
    }
    // The first call used up the fault, so it is armed again for the copy.
    platform::dos::testing::FailNextClose(platform::dos::DosError::WriteFault);
    QVERIFY_THROWS_EXCEPTION(platform::EInOutError,
                             CopierFichier("C:\\SRC.BIN", "C:\\OUT.BIN", false));
    // A copy that may not be on the disk whole takes no place.
    QVERIFY(!QFileInfo::exists(f.c("OUT.BIN")));
    QCOMPARE(QDir(f.c()).entryList(QDir::Files | QDir::Hidden), QStringList{"SRC.BIN"});
    QCOMPARE(openFiles(), before);  // both files closed although the first close failed
    // The fault was used up by the first close.
    QCOMPARE(FichierExiste("C:\\SRC.BIN"), std::int16_t(1));
}

void TestFichiers::extensionMajuscule_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("ext");
    QTest::addRow("upper") << "C:\\TOCALIS\\A.OPT"
                           << ".OPT";
    QTest::addRow("lower") << "C:\\TOCALIS\\a.opt"
                           << ".OPT";
    QTest::addRow("none") << "C:\\TOCALIS\\README"
                          << "";
    // A dot before the last backslash belongs to a directory name and starts no extension.
    QTest::addRow("dot in a directory") << "C:\\TOC.D\\README"
                                        << "";
    // The colon ends the drive part just as a backslash would, and an extension may follow it with
    // no name before it.
    QTest::addRow("after the drive") << "A:.opt"
                                     << ".OPT";
    // The é is not turned into É, so accented letters must be compared as they were written.
    QTest::addRow("accents stay") << "C:\\X.é"
                                  << ".é";
}

void TestFichiers::extensionMajuscule()
{
    QFETCH(QString, path);
    QFETCH(QString, ext);
    QCOMPARE(ExtensionMajuscule(path), ext);
}

void TestFichiers::controlerRepertoire_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("expected");
    // 0 means no objection, not that a usable directory exists: a missing name and a plain file
    // get it too.
    QTest::addRow("missing") << "NONE" << 0;
    QTest::addRow("own directory, 0755") << "MINE" << 0;
    QTest::addRow("a file") << "FILE" << 0;
    QTest::addRow("a link to an own directory") << "LINK" << 1;
    // The link itself is examined, not what it leads to, so a missing target makes no difference.
    QTest::addRow("a dangling link") << "DANGLING" << 1;
    QTest::addRow("group may write") << "GROUP" << 2;
    // Mode 0703 gives the group nothing and others write permission, so this row tests the last
    // digit alone. GROUP, with 0770, does the same for the middle one.
    QTest::addRow("others may write") << "WORLD" << 2;
    QTest::addRow("another user's") << "THEIRS" << 2;
}

void TestFichiers::controlerRepertoire()
{
    QFETCH(QString, name);
    QFETCH(int, expected);
    if (name == "THEIRS" && ::geteuid() != 0)
        QSKIP("giving a directory to another user needs root");
    dostest::DriveFixture f;
    for (const auto& [d, mode] :
         {std::pair{"MINE", 0755}, {"GROUP", 0770}, {"WORLD", 0703}, {"THEIRS", 0755}}) {
        make(f, d, Kind::Directory);
        // The mode is set by chmod because the umask would cut down a mode given at creation, and
        // the group and others bits matter here.
        QCOMPARE(::chmod(QFile::encodeName(f.c(d)).constData(), mode), 0);
    }
    // Only root may give a directory away. For other users the call must fail, and the THEIRS row
    // was skipped above.
    QCOMPARE(::chown(QFile::encodeName(f.c("THEIRS")).constData(), 54321, 54321),
             ::geteuid() == 0 ? 0 : -1);
    make(f, "FILE", Kind::File);
    // MINE would pass on its own, so the code 1 can come only from the link.
    QCOMPARE(::symlink(QFile::encodeName(f.c("MINE")).constData(),
                       QFile::encodeName(f.c("LINK")).constData()),
             0);
    QCOMPARE(::symlink("NOWHERE", QFile::encodeName(f.c("DANGLING")).constData()), 0);
    QCOMPARE(ControlerRepertoire("C:\\" + name), std::int16_t(expected));
}

// No window is needed, so the tests run with a QCoreApplication and without a display.
QTEST_GUILESS_MAIN(TestFichiers)
#include "tst_fichiers.moc"
