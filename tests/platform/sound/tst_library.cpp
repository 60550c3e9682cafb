// The library loader over the fake multimedia libraries built in tests/fakes.
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QtTest>

#include "platform/files/filenames.h"
#include "platform/files/programs.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/sound/library.h"

#include <sys/stat.h>
#include <unistd.h>

using platform::HINSTANCE;

namespace {

using LogProc = const char* (*)();
using ResetProc = void (*)();

QString fakeDir(const QString& variant) { return QStringLiteral(TOCALIS_FAKES_DIR "/") + variant; }

// The variants all carry the same file name in different directories, so a bare "mmsystem" can
// find any of them and the search directories decide which.
QString fakeLib(const QString& variant)
{
    return fakeDir(variant) + QStringLiteral("/mmsystem.so");
}

// Absolute entries pass through unchanged, so a row can mix fakes with a path such as
// /nonexistent/tocalis.
QStringList fakeDirs(const QStringList& variants)
{
    QStringList dirs;
    for (const QString& v : variants)
        dirs << (v.startsWith(QLatin1Char('/')) ? v : fakeDir(v));
    return dirs;
}

// Which fake a handle stands for, told by what it exports and answers.
QString variantOf(HINSTANCE h)
{
    // Asked first, because the recording fake exports sndPlaySound too and the later checks would
    // not tell it apart.
    if (platform::GetProcAddress(h, "fakeCallLog"))
        return QStringLiteral("recording");
    auto numDevs =
        reinterpret_cast<WaveOutGetNumDevsProc>(platform::GetProcAddress(h, "waveOutGetNumDevs"));
    const bool snd = platform::GetProcAddress(h, "sndPlaySound") != nullptr;
    // With no device count, sndPlaySound alone decides: present means "nonumdevs". The "?" equals
    // no variant's name, so an unexpected library fails the comparison.
    if (!numDevs)
        return snd ? QStringLiteral("nonumdevs") : QStringLiteral("?");
    if (!snd)
        return QStringLiteral("nosnd");
    return numDevs() == 0 ? QStringLiteral("zerodevs") : QStringLiteral("?");
}

// A user id and a group id that nobody on this machine has.
constexpr uid_t kOtherUid = 54321;
constexpr gid_t kOtherGid = 54321;

// Follows links, unlike chownPath(), so given a link it changes the target's mode.
bool chmodPath(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// lchown acts on a link itself and not on its target. Handing a file to another user needs root,
// and callers skip their row when this returns false.
bool chownPath(const QString& path, uid_t uid, gid_t gid)
{
    return ::lchown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The marker keeps a library that has no log function apart from one whose log is empty.
QString callLog(HINSTANCE h)
{
    auto log = reinterpret_cast<LogProc>(platform::GetProcAddress(h, "fakeCallLog"));
    return log ? QString::fromUtf8(log()) : QStringLiteral("<no log>");
}

}  // namespace

// Tests take references through load() and give them back early through release(). Both keep held_
// in step with the loader, so that cleanup() can free what is left and require an empty table. A
// test calling LoadLibrary directly would leave a reference that cleanup() does not know of, and
// fail there.
class TestLibrary : public QObject {
    Q_OBJECT

    QString originalCwd_;
    QTemporaryDir scratch_;  // holds a directory named like the library
    QList<HINSTANCE> held_;  // one entry per reference taken, released in cleanup()

    // Results below 32 are error codes and not handles. They are returned for the test to compare
    // but not recorded, as there is nothing to free.
    HINSTANCE load(const QString& name)
    {
        const HINSTANCE h = platform::LoadLibrary(name);
        if (h >= 32)
            held_ << h;
        return h;
    }
    // Removes a single entry, so a library loaded twice keeps its second reference in held_.
    // Freeing without this would make cleanup() free the same reference again.
    void release(HINSTANCE h)
    {
        platform::FreeLibrary(h);
        held_.removeOne(h);
    }

private slots:
    void initTestCase()
    {
        originalCwd_ = QDir::currentPath();
        QVERIFY(scratch_.isValid());
        // Made before any test because a row of loadErrors searches a directory in which the
        // library's name belongs to a directory.
        QVERIFY(QDir(scratch_.path()).mkpath("dirlib/mmsystem.so"));
    }

    void cleanup()
    {
        for (HINSTANCE h : std::as_const(held_))
            platform::FreeLibrary(h);
        held_.clear();
        // Fails if a test's loads and frees did not balance, and so assures the next test of an
        // empty table.
        QCOMPARE(platform::LoadedLibraryCount(), 0);
        // One test moves into a temporary directory that is gone by now, so the working directory
        // has to be put back.
        QDir::setCurrent(originalCwd_);
    }

    void bareNameIsFoundInSearchDir()
    {
        // The replacement lasts as long as this object does, so it needs a name; an unnamed
        // temporary would be undone before the load below.
        const platform::ScopedLibrarySearchDirs search(fakeDirs({"zerodevs"}));
        const HINSTANCE h = load("mmsystem");
        QVERIFY2(h >= 32, qPrintable(QString::number(h)));
        QCOMPARE(platform::LoadedLibraryCount(), 1);
        QCOMPARE(variantOf(h), QStringLiteral("zerodevs"));
    }

    void sameLibraryTwiceSharesHandleAndCount()
    {
        const platform::ScopedLibrarySearchDirs search(fakeDirs({"recording"}));
        const HINSTANCE first = load("mmsystem");
        const HINSTANCE second = load(fakeLib("recording"));  // the same file by its path
        QVERIFY(first >= 32);
        // The library is known by its file and not by the name it was asked for: one load went
        // through the search and the other gave a full path.
        QCOMPARE(second, first);
        QCOMPARE(platform::LoadedLibraryCount(), 1);

        auto play =
            reinterpret_cast<SndPlaySoundProc>(platform::GetProcAddress(first, "sndPlaySound"));
        QVERIFY(play);
        // Leaves a line in the fake's log, which serves below as the library's state: it must
        // survive the first release and be gone after the second.
        QCOMPARE(play("A.WAV", 1), 1);

        release(first);  // one reference left: still loaded, its state kept
        QCOMPARE(platform::LoadedLibraryCount(), 1);
        QCOMPARE(callLog(second), QStringLiteral("A.WAV|1\n"));

        release(second);  // the last one: the library is really closed
        QCOMPARE(platform::LoadedLibraryCount(), 0);
        QVERIFY(!platform::GetProcAddress(first, "sndPlaySound"));
        const HINSTANCE again = load("mmsystem");
        QVERIFY(again >= 32);
        // An empty log shows that the library was loaded afresh. Had it stayed in memory, the
        // A.WAV line would still be there.
        QCOMPARE(callLog(again), QString());
    }

    void differentLibrariesGetDifferentHandles()
    {
        QSet<HINSTANCE> handles;
        // Nothing is released inside the loop, so all four are loaded at once and their handles
        // must differ.
        for (const char* variant : {"zerodevs", "nosnd", "recording", "nonumdevs"}) {
            const HINSTANCE h = load(fakeLib(variant));
            QVERIFY2(h >= 32, variant);
            QVERIFY2(!handles.contains(h), variant);
            handles << h;
            QCOMPARE(variantOf(h), QString::fromLatin1(variant));
        }
        QCOMPARE(platform::LoadedLibraryCount(), 4);
    }

    void loadErrors_data()
    {
        QTest::addColumn<QStringList>("dirs");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("expected");
        // In these rows 2 stands for nothing found to load, and 11 for a file that was found but
        // is not a library.
        QTest::addRow("missing bare name") << fakeDirs({"zerodevs"}) << "nosuchlibrary" << 2;
        QTest::addRow("directory without it") << fakeDirs({"nolib"}) << "mmsystem" << 2;
        QTest::addRow("directory that does not exist")
            << QStringList{"/nonexistent/tocalis"} << "mmsystem" << 2;
        QTest::addRow("not a library") << fakeDirs({"broken"}) << "mmsystem" << 11;
        // The search stops at the first directory that has the file, even if it cannot be loaded.
        // The working library in the second directory must not hide the error.
        QTest::addRow("first directory holding it wins, even broken")
            << fakeDirs({"broken", "recording"}) << "mmsystem" << 11;
        QTest::addRow("missing path") << fakeDirs({"zerodevs"}) << "/nonexistent/mmsystem.so" << 2;
        // A name with a path is opened directly, so no search directory is needed.
        QTest::addRow("path to not a library") << QStringList{} << fakeLib("broken") << 11;
        // The library's suffix is added only to a name that has none. Here mmsystem.dll is looked
        // for as written, and the mmsystem.so in that directory does not answer to it.
        QTest::addRow("a given extension is kept") << fakeDirs({"zerodevs"}) << "mmsystem.dll" << 2;
        QTest::addRow("empty name") << fakeDirs({"zerodevs"}) << "" << 2;
        // The result is 2 and not 11: a directory of that name counts as no file at all.
        QTest::addRow("a directory is not a library")
            << QStringList{scratch_.filePath("dirlib")} << "mmsystem" << 2;
    }
    void loadErrors()
    {
        QFETCH(QStringList, dirs);
        QFETCH(QString, name);
        QFETCH(int, expected);
        const platform::ScopedLibrarySearchDirs search(dirs);
        QCOMPARE(int(load(name)), expected);
        // A failed load must not leave an entry in the table.
        QCOMPARE(platform::LoadedLibraryCount(), 0);
    }

    void bareNameNeverFromCurrentDirectory_data()
    {
        QTest::addColumn<QStringList>("dirs");
        QTest::addRow("searched elsewhere") << fakeDirs({"nolib"});
        QTest::addRow("dot") << QStringList{"."};
        // Many search path lists read an empty entry as the current directory; here it must lead
        // nowhere.
        QTest::addRow("empty entry") << QStringList{""};
        QTest::addRow("relative directory") << QStringList{"sub"};
    }
    void bareNameNeverFromCurrentDirectory()
    {
        QFETCH(QStringList, dirs);
        QTemporaryDir cwd;
        QVERIFY(cwd.isValid());
        QVERIFY(QDir(cwd.path()).mkdir("sub"));
        // A loadable copy is put in the current directory and another in its "sub", so each of the
        // relative entries would succeed if it were resolved against the current directory.
        QVERIFY(QFile::copy(fakeLib("recording"), cwd.filePath("mmsystem.so")));
        QVERIFY(QFile::copy(fakeLib("recording"), cwd.filePath("sub/mmsystem.so")));
        QVERIFY(QDir::setCurrent(cwd.path()));
        const platform::ScopedLibrarySearchDirs search(dirs);
        QCOMPARE(int(load("mmsystem")), 2);
        // Naming the extension must not turn the bare name into a path relative to the current
        // directory.
        QCOMPARE(int(load("mmsystem.so")), 2);
    }

    void namesMatchWithoutCase_data()
    {
        QTest::addColumn<QString>("onDisk");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("askedAsPath");
        QTest::addRow("upper-case name") << "mmsystem.so"
                                         << "MMSYSTEM" << false;
        QTest::addRow("mixed case with extension") << "mmsystem.so"
                                                   << "MmSystem.SO" << false;
        QTest::addRow("upper-case file") << "MMSYSTEM.SO"
                                         << "mmsystem" << false;
        // Only the file name changes case here; the directory part is given exactly as it is on
        // disk.
        QTest::addRow("path in another case") << "mmsystem.so"
                                              << "MMSYSTEM.SO" << true;
    }
    void namesMatchWithoutCase()
    {
        QFETCH(QString, onDisk);
        QFETCH(QString, asked);
        QFETCH(bool, askedAsPath);
        QTemporaryDir dir;
        // The directory holds this one file, so a match can only come from ignoring case.
        QVERIFY(QFile::copy(fakeLib("recording"), dir.filePath(onDisk)));
        const platform::ScopedLibrarySearchDirs search({dir.path()});
        const HINSTANCE h = load(askedAsPath ? dir.filePath(asked) : asked);
        QVERIFY2(h >= 32, qPrintable(QString::number(h)));
        QCOMPARE(variantOf(h), QStringLiteral("recording"));
    }

    void searchOrder_data()
    {
        QTest::addColumn<QStringList>("dirs");
        QTest::addColumn<QString>("found");
        QTest::addRow("zerodevs first") << fakeDirs({"zerodevs", "recording"}) << "zerodevs";
        QTest::addRow("recording first") << fakeDirs({"recording", "zerodevs"}) << "recording";
        // Two directories are passed, one missing and one without the library; then nosnd wins
        // over recording because it is listed earlier.
        QTest::addRow("directories without it are passed")
            << fakeDirs({"/nonexistent/tocalis", "nolib", "nosnd", "recording"}) << "nosnd";
    }
    void searchOrder()
    {
        QFETCH(QStringList, dirs);
        QFETCH(QString, found);
        const platform::ScopedLibrarySearchDirs search(dirs);
        const HINSTANCE h = load("mmsystem");
        QVERIFY(h >= 32);
        QCOMPARE(variantOf(h), found);
    }

    void searchDirsDefaultAndReplaced()
    {
        // This test runs from inside the build tree, so its build's platform is searched.
        const QStringList defaults{platform::ProgramDir(), TOCALIS_BUILD_PLATFORM_DIR,
                                   platform::UserPlatformDir(), TOCALIS_INSTALL_PLATFORM_DIR};
        QVERIFY(!platform::ProgramDir().isEmpty());
        QCOMPARE(platform::LibrarySearchDirs(), defaults);
        platform::SetLibrarySearchDirs({"/a", "/b"});
        QCOMPARE(platform::LibrarySearchDirs(), (QStringList{"/a", "/b"}));
        // An empty list means the default again, not a search of nowhere. It also undoes the line
        // above for later tests, since no guard does it here.
        platform::SetLibrarySearchDirs({});
        QCOMPARE(platform::LibrarySearchDirs(), defaults);
        {
            const platform::ScopedLibrarySearchDirs search({"/c"});
            QCOMPARE(platform::LibrarySearchDirs(), QStringList{"/c"});
        }
        // The guard puts back the default itself, not a copy of the list it gave.
        QCOMPARE(platform::ReplacedLibrarySearchDirs(), QStringList{});
        QCOMPARE(platform::LibrarySearchDirs(), defaults);
    }

    void userPlatformDirFollowsXdgDataHome()
    {
        // Kept as bytes, so the value is put back without passing through a text conversion.
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", "/some/data");
        QCOMPARE(platform::UserPlatformDir(), QStringLiteral("/some/data/tocalis/platform"));
        qputenv("XDG_DATA_HOME", "relative/data");  // not absolute: ignored, as XDG says
        QCOMPARE(platform::UserPlatformDir(),
                 QDir::homePath() + QStringLiteral("/.local/share/tocalis/platform"));
        // If the variable was not set before, it comes back empty, which the XDG rules treat as
        // not set.
        qputenv("XDG_DATA_HOME", saved);
    }

    void buildPlatformOnlyForProgramsOfTheBuild_data()
    {
        // The parent of the platform directory is taken as the root of the build; the rows below
        // lie inside it, beside it or above it.
        const QString tree = QFileInfo(QStringLiteral(TOCALIS_BUILD_PLATFORM_DIR)).absolutePath();
        QVERIFY(QDir().mkpath(scratch_.filePath("link")));
        // QFile::link does not overwrite, so an earlier link has to go first.
        QFile::remove(scratch_.filePath("link/build"));
        QVERIFY(QFile::link(tree + "/disk", scratch_.filePath("link/build")));
        // A sibling whose name starts as the build's does, removed with the test.
        static QTemporaryDir sibling(tree + "-otherXXXXXX");
        // It is static because the rows hold only its path, and the directory must still exist
        // when they run after this function has returned. Its name begins with the build's full
        // path, so a plain comparison of leading characters would wrongly take it for a part of
        // the build.
        QVERIFY(sibling.isValid());
        QTest::addColumn<QString>("programDir");
        QTest::addColumn<bool>("searchesTheBuild");
        QTest::addRow("the build's disk") << tree + "/disk" << true;
        QTest::addRow("the build's run directory") << tree + "/run" << true;
        QTest::addRow("the build's platform") << QString(TOCALIS_BUILD_PLATFORM_DIR) << true;
        // The path itself lies in the scratch directory, so this holds only if links are resolved
        // before the comparison.
        QTest::addRow("a link into the build") << scratch_.filePath("link/build") << true;
        // Contains the link into the build but is not itself inside the build.
        QTest::addRow("an installed copy") << scratch_.filePath("link") << false;
        QTest::addRow("a sibling named like the build") << sibling.path() << false;
        // The root is above the build, and containing the build is not the same as belonging to
        // it.
        QTest::addRow("the root") << "/" << false;
    }
    void buildPlatformOnlyForProgramsOfTheBuild()
    {
        QFETCH(QString, programDir);
        QFETCH(bool, searchesTheBuild);
        // Directories such as the build's "run" may not exist yet, and a path can be resolved only
        // if it does.
        QVERIFY(QDir().mkpath(programDir));
        const QStringList dirs = platform::PlatformSearchDirs(programDir);
        QCOMPARE(dirs.contains(TOCALIS_BUILD_PLATFORM_DIR), searchesTheBuild);
        // Beside the program first; the installed platform, for the user then the system, last.
        QCOMPARE(dirs.first(), programDir);
        // The last two entries are the same whether or not the build's platform was put in
        // between.
        QCOMPARE(dirs.mid(dirs.size() - 2),
                 (QStringList{platform::UserPlatformDir(), TOCALIS_INSTALL_PLATFORM_DIR}));
    }

    // A directory another user may write, or a library or program another user owns or may
    // write, is passed over as if it were not there.
    void searchDirWritableByOthersIsRefused_data()
    {
        // One or two words: what is changed, then how. The second word is an octal mode, "owner"
        // or "group", so "parent 1777" sets that mode on the parent directory, and an empty text
        // changes nothing.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("found");
        QTest::addRow("ours, closed to others") << "" << true;
        QTest::addRow("others may write the directory") << "dir 0777" << false;
        QTest::addRow("another group may write the directory") << "dir group" << false;
        QTest::addRow("our own group may write the directory") << "dir 0775" << true;
        QTest::addRow("another user owns the directory") << "dir owner" << false;
        // Whoever may write the parent can rename the directory and put another in its place, so
        // its own mode is not enough.
        QTest::addRow("others may write an ancestor") << "parent 0777" << false;
        QTest::addRow("another user owns an ancestor") << "parent owner" << false;
        // In a sticky directory, such as /tmp usually is, only the owner of an entry, of the
        // directory itself, or root may rename or remove it, so the directory below cannot be
        // swapped by others.
        QTest::addRow("a sticky ancestor others may write") << "parent 1777" << true;
        QTest::addRow("others may write the files") << "files 0666" << false;
        QTest::addRow("another user owns the files") << "files owner" << false;
        // The link's own directory is closed to others, so the check has to look at where the link
        // leads.
        QTest::addRow("a link to a directory others may write") << "link" << false;
    }
    void searchDirWritableByOthersIsRefused()
    {
        QFETCH(QString, change);
        QFETCH(bool, found);
        QTemporaryDir root;
        const QString parent = root.filePath("parent");
        const QString dir = parent + "/lib";
        QVERIFY(QDir().mkpath(dir));
        // Modes are set outright so that the umask of whoever runs the test does not decide the
        // outcome.
        QVERIFY(chmodPath(parent, 0755) && chmodPath(dir, 0755));
        QVERIFY(QFile::copy(fakeLib("recording"), dir + "/mmsystem.so"));
        QVERIFY(QFile::copy(fakeLib("recording"), dir + "/PROGMAN"));  // stands for a program
        QVERIFY(chmodPath(dir + "/mmsystem.so", 0755) && chmodPath(dir + "/PROGMAN", 0755));
        QString searched = dir;
        const QStringList words = change.split(' ');
        // value() gives an empty string for a missing word, so the rows "" and "link" pass through
        // here without a second word and get no targets.
        const QString what = words.value(0);
        const QString how = words.value(1);
        const QStringList targets = what == "dir"      ? QStringList{dir}
                                    : what == "parent" ? QStringList{parent}
                                    : what == "files"
                                        ? QStringList{dir + "/mmsystem.so", dir + "/PROGMAN"}
                                        : QStringList{};
        for (const QString& target : targets) {
            if (how == "owner" || how == "group") {
                const bool owner = how == "owner";
                // For "group" the user stays ours and only the group changes, so that row tests
                // group writing by itself.
                if (!chownPath(target, owner ? kOtherUid : ::getuid(), kOtherGid))
                    QSKIP("changing owners needs root");
                // Another owner gets the harmless mode 0755, so ownership is the only reason for
                // refusal; another group gets 0775, as its right to write is the point.
                QVERIFY(chmodPath(target, owner ? 0755 : 0775));
            } else {
                // Read in base 8, so "1777" becomes 01777 with the sticky bit included.
                QVERIFY(chmodPath(target, how.toUInt(nullptr, 8)));
            }
        }
        if (what == "link") {
            QVERIFY(chmodPath(dir, 0777));
            searched = root.filePath("link");
            QVERIFY(QFile::link(dir, searched));
        }

        // Passed over as if it were not there: the next directory's library is taken.
        const platform::ScopedLibrarySearchDirs search({searched, fakeDir("zerodevs")});
        const HINSTANCE h = load("mmsystem");
        QVERIFY(h >= 32);
        QCOMPARE(variantOf(h), found ? QStringLiteral("recording") : QStringLiteral("zerodevs"));
        // Looking up a program must follow the same rule as loading a library. Only the first
        // directory is expected to have a PROGMAN, so a refusal leaves nothing to find.
        QCOMPARE(platform::FindPlatformProgram("PROGMAN").isEmpty(), !found);
    }

    // The platform a program runs with is put where an installed program will look for it.
    void installPlatform_data()
    {
        // The words are tested by name in installPlatform(); a row with a new word needs handling
        // there too.
        QTest::addColumn<QString>("before");  // the user's platform directory beforehand
        QTest::addColumn<bool>("installs");
        QTest::addRow("none yet") << "missing" << true;
        QTest::addRow("the same files already") << "same" << true;
        QTest::addRow("an older copy") << "older" << true;
        QTest::addRow("a directory others may write") << "open" << false;
        QTest::addRow("a directory another user owns") << "owner" << false;
        QTest::addRow("nothing to install from") << "no source" << false;
    }
    void installPlatform()
    {
        QFETCH(QString, before);
        QFETCH(bool, installs);
        QTemporaryDir root;
        const QString source = root.filePath("disk");
        const QString data = root.filePath("data");
        const QString user = data + "/tocalis/platform";
        const QByteArray savedData = qgetenv("XDG_DATA_HOME");
        // A failed QVERIFY returns from the function at once, so the variable is restored by a
        // guard and not by a last line.
        const auto restore = qScopeGuard([&savedData] { qputenv("XDG_DATA_HOME", savedData); });
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        QCOMPARE(platform::UserPlatformDir(), user);
        QVERIFY(QDir().mkpath(source) && QDir().mkpath(data));
        // Kept in sorted order, capitals before small letters, because the list is later compared
        // with a sorted directory listing.
        const QStringList names{"PROGMAN", "WINHELP", "mmsystem.so"};
        for (const QString& name : names) {
            // One missing file out of three is enough: an incomplete source must install nothing.
            if (before == "no source" && name == "WINHELP")
                continue;
            QVERIFY(QFile::copy(fakeLib("recording"), source + u'/' + name));
            QVERIFY(chmodPath(source + u'/' + name, 0755));
        }
        if (before != "missing" && before != "no source") {
            QVERIFY(QDir().mkpath(user));
            QVERIFY(chmodPath(user, before == "open" ? 0777 : 0700));
            for (const QString& name : names) {
                // The nosnd fake stands for an older version simply because its contents differ
                // from those in the source.
                QVERIFY(QFile::copy(before == "same" ? fakeLib("recording") : fakeLib("nosnd"),
                                    user + u'/' + name));
            }
            // Only the directory changes hands; the files in it stay ours, so the refusal rests on
            // the directory's owner.
            if (before == "owner" && !chownPath(user, kOtherUid, kOtherGid))
                QSKIP("changing owners needs root");
        }
        // Taken before the installation, to compare the inode afterwards. When there is no file
        // yet it stays zeroed, and only the "same" row reads it.
        struct stat was {};
        ::stat(QFile::encodeName(user + "/PROGMAN").constData(), &was);

        // The source is handed to InstallPlatform() through the search directories, since the call
        // takes no argument.
        const platform::ScopedLibrarySearchDirs search({source});
        QCOMPARE(platform::InstallPlatform(), installs);
        if (!installs) {
            QCOMPARE(platform::LibrarySearchDirs(), QStringList{source});  // left as it was
            if (before != "no source")  // what was there is left alone
                QCOMPARE(readAll(user + "/PROGMAN"), readAll(fakeLib("nosnd")));
        } else {
            // After a successful installation the source is dropped from the search, so programs
            // and libraries now come from the user's copy.
            QCOMPARE(platform::LibrarySearchDirs(),
                     (QStringList{user, TOCALIS_INSTALL_PLATFORM_DIR}));
            QStringList there = QDir(user).entryList(QDir::Files | QDir::Hidden);
            there.sort();  // and no temporary file left
            QCOMPARE(there, names);
            for (const QString& name : names) {
                QVERIFY2(readAll(user + u'/' + name) == readAll(source + u'/' + name),
                         qPrintable(name));
                QVERIFY(QFileInfo(user + u'/' + name).isExecutable());
            }
            struct stat now {};
            QCOMPARE(::stat(QFile::encodeName(user + "/PROGMAN").constData(), &now), 0);
            // A rewrite that puts a new file in place would give it another inode, so an equal
            // number shows that the identical file was left alone.
            if (before == "same")
                QCOMPARE(now.st_ino, was.st_ino);  // not written again
            // The mask drops the file type bits and leaves the permissions, which must be exactly
            // 0755 whatever the umask.
            if (before == "missing")
                QCOMPARE(now.st_mode & 07777, 0755u);
            QCOMPARE(platform::FindPlatformProgram("PROGMAN"), user + "/PROGMAN");
        }
    }

    void getProcAddress_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QByteArray>("proc");
        QTest::addColumn<bool>("present");
        QTest::addRow("nonumdevs: no device count")
            << "nonumdevs" << QByteArray("waveOutGetNumDevs") << false;
        QTest::addRow("nonumdevs: sndPlaySound")
            << "nonumdevs" << QByteArray("sndPlaySound") << true;
        QTest::addRow("nosnd: device count") << "nosnd" << QByteArray("waveOutGetNumDevs") << true;
        QTest::addRow("nosnd: no sndPlaySound") << "nosnd" << QByteArray("sndPlaySound") << false;
        QTest::addRow("recording: log") << "recording" << QByteArray("fakeCallLog") << true;
        // Function names are matched exactly, unlike library file names, which are found in either
        // case.
        QTest::addRow("names keep their case")
            << "recording" << QByteArray("sndplaysound") << false;
        // A plain dlsym on the handle also searches the libraries it depends on and would find
        // realloc in the C library. The loader has to answer only for the library itself.
        QTest::addRow("a dependency's export is not the library's")
            << "recording" << QByteArray("realloc") << false;
        QTest::addRow("empty name") << "recording" << QByteArray("") << false;
    }
    void getProcAddress()
    {
        QFETCH(QString, variant);
        QFETCH(QByteArray, proc);
        QFETCH(bool, present);
        const HINSTANCE h = load(fakeLib(variant));
        QVERIFY(h >= 32);
        // Compared as a bool, since the address itself differs from run to run.
        QCOMPARE(platform::GetProcAddress(h, proc.constData()) != nullptr, present);
    }

    void invalidHandles()
    {
        const HINSTANCE held = load(fakeLib("recording"));
        const HINSTANCE freed = load(fakeLib("zerodevs"));
        QVERIFY(held >= 32 && freed >= 32);
        release(freed);
        QCOMPARE(platform::LoadedLibraryCount(), 1);

        QVERIFY(!platform::GetProcAddress(held, nullptr));
        // Covers numbers in the error range, a handle that was given and freed, one that was never
        // given, and large ones. Every one must be turned down by the lookup and ignored by the
        // freeing.
        for (int h : {0, 2, 8, 11, 31, int(freed), int(held) + 2, 1000, 65535}) {
            QVERIFY2(!platform::GetProcAddress(HINSTANCE(h), "sndPlaySound"),
                     qPrintable(QString::number(h)));
            // Called directly and not through release(), because held_ must keep its entry for the
            // library still loaded.
            platform::FreeLibrary(HINSTANCE(h));
        }
        // None of those released the library still held.
        QCOMPARE(platform::LoadedLibraryCount(), 1);
        QCOMPARE(variantOf(held), QStringLiteral("recording"));
    }

    void freedHandleIsReused()
    {
        const HINSTANCE a = load(fakeLib("zerodevs"));
        const HINSTANCE b = load(fakeLib("nosnd"));
        QVERIFY(a >= 32 && b >= 32 && a != b);
        release(a);
        const HINSTANCE c = load(fakeLib("recording"));
        // The freed number is given again, so an old copy of a handle may later stand for another
        // library; here a's number now answers as the recording fake.
        QCOMPARE(c, a);
        QCOMPARE(variantOf(c), QStringLiteral("recording"));
        QCOMPARE(variantOf(b), QStringLiteral("nosnd"));
    }

    void lowestFreeHandleIsGiven()
    {
        const HINSTANCE a = load(fakeLib("zerodevs"));
        const HINSTANCE b = load(fakeLib("nosnd"));
        const HINSTANCE c = load(fakeLib("nonumdevs"));
        QVERIFY(a >= 32 && b >= 32 && c >= 32);
        release(a);
        release(b);
        // The slots are freed in the order a, b. With a below b, reusing the last one freed would
        // give b first, so this tells the two policies apart.
        QCOMPARE(load(fakeLib("recording")), std::min(a, b));
        QCOMPARE(load(fakeLib("zerodevs")), std::max(a, b));
    }

    void tableFullGivesOutOfHandles()
    {
        QTemporaryDir dir;
        QSet<HINSTANCE> handles;
        QList<QString> paths;
        HINSTANCE result = 0;
        // The bound only keeps the test from running on; the table is expected to fill well before
        // it. If it did not, the last result would still be a handle and the comparison with 8
        // would fail.
        for (int i = 0; i < 2000; ++i) {
            // Copies are distinct files, so distinct libraries to the dynamic loader.
            const QString path = dir.filePath(QStringLiteral("lib%1.so").arg(i));
            QVERIFY(QFile::copy(fakeLib("nosnd"), path));
            result = load(path);
            if (result < 32)
                break;
            QVERIFY(!handles.contains(result));
            handles << result;
            paths << path;
        }
        QCOMPARE(int(result), 8);
        // Also makes sure held_ is not empty before its middle entry is taken below.
        QVERIFY(!handles.isEmpty());
        QCOMPARE(platform::LoadedLibraryCount(), handles.size());

        // A freed slot is given to the next library; then the table is full again.
        const HINSTANCE middle = held_[held_.size() / 2];
        release(middle);
        QCOMPARE(platform::LoadedLibraryCount(), handles.size() - 1);
        QVERIFY(QFile::copy(fakeLib("nosnd"), dir.filePath("again.so")));
        QCOMPARE(load(dir.filePath("again.so")), middle);
        // This is the copy refused in the loop: if lib0 to lib9 were loaded, paths has 10 entries
        // and lib10.so already lies on disk. It can therefore only fail for want of a handle, not
        // for want of a file.
        QCOMPARE(int(load(dir.filePath(QStringLiteral("lib%1.so").arg(paths.size())))), 8);
    }

    void recordingFakeLogsCalls()
    {
        const HINSTANCE h = load(fakeLib("recording"));
        QVERIFY(h >= 32);
        auto play = reinterpret_cast<SndPlaySoundProc>(platform::GetProcAddress(h, "sndPlaySound"));
        auto reset = reinterpret_cast<ResetProc>(platform::GetProcAddress(h, "fakeResetLog"));
        QVERIFY(play && reset);
        QCOMPARE(play("Minut.wav", 9), 1);
        // A null name must be logged and not read, and it appears as "(null)".
        QCOMPARE(play(nullptr, 1), 1);
        QCOMPARE(callLog(h), QStringLiteral("Minut.wav|9\n(null)|1\n"));
        // Empties the log without unloading the library, so later calls can be checked by
        // themselves.
        reset();
        QCOMPARE(callLog(h), QString());
    }
};

// No window system is needed here, so the tests run on a plain core application.
QTEST_GUILESS_MAIN(TestLibrary)
#include "tst_library.moc"
