// PROGMAN's menu group as real desktops read it: their own menu readers under each
// XDG_MENU_PREFIX, the programs' pictures in the user's icon theme, and a user's tree that
// may hold the user's own links, and links and directories of other users. PROGMAN runs for real in
// temporary XDG directories, driven through the DDE client.
#include "desktopentry.h"
#include "platform/dde/ddeclient.h"
#include "platform/dde/ddewire.h"
#include "platform/sound/library.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using platform::TDdeClientConv;

namespace {

// The build hands the directory over as a string literal, so it joins with the name at compile
// time and the tests start the binary from that directory.
const QString kProgman = QStringLiteral(TOCALIS_BUILD_PLATFORM_DIR "/PROGMAN");
const QString kWinhelp = QStringLiteral(TOCALIS_BUILD_PLATFORM_DIR "/WINHELP");
// Serves both as the directory name in MenuFile() and as a relative link target in
// desktopsReadersShowTheGroup().
const QString kMerged = QStringLiteral("applications-merged");

// Opens a conversation of its own for the one macro and closes it on return. False means either
// that no link was made or that the macro was not carried out, so a test expecting false accepts
// both.
bool Send(const QByteArray& macro)
{
    TDdeClientConv conv;
    // The terminating NUL is added as a one-byte QByteArray because a "\0" literal would be
    // appended as an empty C string and add nothing.
    return conv.SetLink(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN")) &&
           conv.ExecuteMacro(macro + "\r\n" + QByteArray(1, '\0'), true);
}

// Stops at the first macro that fails, so false can leave a group behind with some of its items
// missing. AddItem names no group, which is why CreateGroup has to come first.
bool Install()
{
    return Send("[CreateGroup(TOCALIS,TOCALIS)]") &&
           Send("[AddItem(C:\\TOCALIS\\TOCALIHP.HLP,\"TOCALIHP\",,0)]") &&
           Send("[AddItem(C:\\TOCALIS\\TOCALIS.EXE,\"TOCALIS\",,0)]");
}

// An unreadable file gives a marker instead of an empty array, so a comparison cannot mistake a
// missing file for an empty one and the failure message shows which it was.
QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// QSaveFile writes beside the target and renames on commit(), so a short write returns false and
// leaves an existing file as it was. The parent directory must already exist.
bool Put(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace

// Qt Test calls init() and cleanup() around every data row, so each row has a fresh tree. The
// tests start PROGMAN themselves, after laying out the links, owners and modes it is to meet.
class TestProgmanDesktops : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void entriesShowTheProgramsPictures();
    void iconStaysWhileAnotherGroupShowsIt();
    void menuGoesWhereEveryDesktopReadsIt_data();
    void menuGoesWhereEveryDesktopReadsIt();
    void desktopsReadersShowTheGroup_data();
    void desktopsReadersShowTheGroup();
    void earlierPrefixedMenusAreTakenOut();
    void usersOwnLinkIsFollowed_data();
    void usersOwnLinkIsFollowed();
    void linkOthersCouldChangeIsNeverFollowed_data();
    void linkOthersCouldChangeIsNeverFollowed();
    void directoryOthersControlIsNotUsed_data();
    void directoryOthersControlIsNotUsed();
    void linkInAFilesPlaceIsReplacedNotWrittenThrough();

private:
    bool StartProgman(const QString& menuPrefix = QString());
    void StopProgman();
    // Valid between init() and cleanup(), while root_ is set.
    QString Path(const QString& relative) const { return root_->filePath(relative); }
    QString Apps() const { return Path(QStringLiteral("data/applications")); }
    // The size fills both halves of the directory name: Icon(32, "tocalis") is
    // data/icons/hicolor/32x32/apps/tocalis.png below the root.
    QString Icon(int size, const QString& name) const
    {
        return Path(QStringLiteral("data/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(name));
    }
    // With an empty prefix this is config/menus/applications-merged/tocalis-tocalis.menu, the
    // place PROGMAN is expected to use; with "gnome-" the directory becomes
    // gnome-applications-merged.
    QString MenuFile(const QString& prefix) const
    {
        return Path(QStringLiteral("config/menus/") + prefix + kMerged +
                    QStringLiteral("/tocalis-tocalis.menu"));
    }
    // Every file below the temporary root that PROGMAN may have written.
    QStringList Written() const;
    // What the desktop's own menu reader lists of ours: "menu title<TAB>desktop file id".
    QStringList ReaderLists(const QString& reader, const QString& prefix) const;
    // A link at `place` (below the root) to `target`, its parent made first.
    bool Link(const QString& target, const QString& place) const
    {
        // The target is stored as given, so a relative one is resolved from the link's own
        // directory. QFile::link() does not overwrite, so anything already at the place makes this
        // false.
        return QDir().mkpath(QFileInfo(Path(place)).absolutePath()) &&
               QFile::link(target, Path(place));
    }

    // Deletes the whole tree when reset, so PROGMAN has to be stopped first.
    std::unique_ptr<QTemporaryDir> root_;
    // Null while no PROGMAN has been started.
    std::unique_ptr<QProcess> progman_;
};

void TestProgmanDesktops::init()
{
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    for (const char* dir : {"run", "data", "config/tocalis", "home/TOCALIS", "outside"})
        QVERIFY(QDir().mkpath(Path(QString::fromLatin1(dir))));
    // mkpath() leaves the mode to the umask, while the XDG base directory specification wants the
    // runtime directory open to its owner alone (0700).
    QVERIFY(QFile::setPermissions(Path(QStringLiteral("run")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Maps drive C to the temporary home, so C:\TOCALIS\TOCALIS.EXE in Install() stands for
    // home/TOCALIS/TOCALIS.EXE below the root.
    QVERIFY(Put(Path(QStringLiteral("config/tocalis/drives.ini")),
                "[Drives]\nC=" + QFile::encodeName(Path(QStringLiteral("home"))) + "\n"));
    // QFile::copy() carries the permissions over, so the copy can still be run. It lies in
    // data/tocalis, which Written() does not search, and so never counts as a leftover.
    const QString viewer = Path(QStringLiteral("data/tocalis/platform/WINHELP"));
    QVERIFY(QDir().mkpath(QFileInfo(viewer).absolutePath()));
    QVERIFY(QFile::copy(kWinhelp, viewer));
    // These change the test's own environment. StartProgman() copies it for the child, so the DDE
    // client here and PROGMAN there work with the same directories; they must be set before the
    // start.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Path(QStringLiteral("run"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(Path(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Path(QStringLiteral("config"))));
    qputenv("HOME", QFile::encodeName(Path(QStringLiteral("home"))));
    platform::SetLibrarySearchDirs({QStringLiteral(TOCALIS_BUILD_PLATFORM_DIR)});
    TDdeClientConv::SetStartWait(5000);
}

// Runs after failed and skipped rows too. The process goes before the tree, or it could still be
// writing while the directory is deleted.
void TestProgmanDesktops::cleanup()
{
    StopProgman();
    root_.reset();
}

// Ends any instance started before, then starts a new one and returns true once its DDE socket
// exists. A test that sends macros without waiting for this could find nobody listening.
bool TestProgmanDesktops::StartProgman(const QString& menuPrefix)
{
    StopProgman();
    progman_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set in the child's copy alone. Inserting even an empty prefix overrides the one of the
    // desktop session in which the tests happen to run.
    env.insert(QStringLiteral("XDG_MENU_PREFIX"), menuPrefix);
    progman_->setProcessEnvironment(env);
    progman_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    progman_->start(kProgman, {QStringLiteral("--idle-timeout"), QStringLiteral("0")});
    if (!progman_->waitForStarted(5000))
        return false;
    // Listening once its socket is there.
    const QString socket =
        platform::dde::SocketPath(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN"));
    // Looks every 10 ms for up to 10 s. The loop can also end by running out of time, so the
    // result comes from one more look at the socket.
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(socket) && waited.elapsed() < 10000)
        QTest::qWait(10);
    return QFileInfo::exists(socket);
}

// Does nothing if no process is held, so StartProgman() and cleanup() can both call it freely.
// kill() gives PROGMAN no chance to tidy up; what lies on disk afterwards is what its macros left.
void TestProgmanDesktops::StopProgman()
{
    if (!progman_)
        return;
    progman_->kill();
    progman_->waitForFinished(5000);
    progman_.reset();
}

// Returns paths relative to the root, sorted because QDirIterator promises no order. Directories
// are not listed, so empty ones left after an uninstall do not count.
QStringList TestProgmanDesktops::Written() const
{
    QStringList files;
    for (const char* dir : {"data/applications", "data/desktop-directories", "data/icons",
                            "config/menus", "outside"}) {
        // QDir::System brings in links whose target is gone, and Hidden the dot files, so neither
        // kind of leftover escapes the check.
        QDirIterator it(Path(QString::fromLatin1(dir)), QDir::Files | QDir::System | QDir::Hidden,
                        QDirIterator::Subdirectories);
        // Cuts off the root and the slash after it, leaving for example "outside/victim".
        while (it.hasNext())
            files << it.next().mid(root_->path().size() + 1);
    }
    files.sort();
    return files;
}

// Follows both items from the entry's keys to the picture files, then through Qt's theme lookup,
// and last through the uninstall.
void TestProgmanDesktops::entriesShowTheProgramsPictures()
{
    QVERIFY(StartProgman());
    QVERIFY(Install());
    // The window class is the one Qt gives the program's windows (WM_CLASS "TOCALIS.EXE",
    // "WINHELP"), so that a dock ties a running window to its entry and its picture.
    const struct {
        QString entry, icon, windowClass;
    } items[] = {{QStringLiteral("tocalis-tocalis_tocalis.desktop"), QStringLiteral("tocalis"),
                  QStringLiteral("TOCALIS.EXE")},
                 {QStringLiteral("tocalis-tocalis_tocalihp.desktop"),
                  QStringLiteral("tocalis-winhelp"), QStringLiteral("WINHELP")}};
    for (const auto& item : items) {
        const QString entry = Apps() + u'/' + item.entry;
        QCOMPARE(testing::ValidateDesktopFile(entry), QString());
        QCOMPARE(testing::Value(testing::ReadEntry(entry), QStringLiteral("Icon")), item.icon);
        QCOMPARE(testing::Value(testing::ReadEntry(entry), QStringLiteral("StartupWMClass")),
                 item.windowClass);
        for (const int size : {32, 64, 128}) {
            const QImage picture(Icon(size, item.icon));
            QCOMPARE(picture.size(), QSize(size, size));
            QVERIFY(picture.hasAlphaChannel());
        }
    }
    // As a menu finds it: by name, in the hicolor theme below the user's data directory.
    QIcon::setThemeSearchPaths(
        {Path(QStringLiteral("data/icons")), QStringLiteral("/usr/share/icons")});
    QIcon::setThemeName(QStringLiteral("hicolor"));
    // 144 by 80 pixels: the first picture is drawn at x = 8, the second at 8 + 64 + 8 = 80, both 8
    // pixels from the top.
    QImage shot(2 * 8 + 2 * 64, 64 + 16, QImage::Format_RGB32);
    shot.fill(QColor(246, 245, 244));
    QPainter painter(&shot);
    int x = 8;
    for (const auto& item : items) {
        const QIcon icon = QIcon::fromTheme(item.icon);
        QVERIFY2(!icon.isNull(), qPrintable(item.icon));
        const QImage found = icon.pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
        // QImage comparison takes the format into account, so both sides are brought to ARGB32 and
        // a difference can come from the pixels alone.
        QCOMPARE(found, QImage(Icon(64, item.icon)).convertToFormat(QImage::Format_ARGB32));
        painter.drawImage(x, 8, found);
        x += 64 + 8;
    }
    painter.end();
    QVERIFY(QDir().mkpath(QStringLiteral(TOCALIS_SCREENSHOT_DIR)));
    QVERIFY(shot.save(QStringLiteral(TOCALIS_SCREENSHOT_DIR "/menu-icons.png")));

    // The uninstall takes the pictures away with the entries.
    QVERIFY(Send("[DeleteGroup(TOCALIS)]"));
    QCOMPARE(Written(), QStringList());
}

// Both groups hold TOCALIS.EXE but only the first holds the help file. Deleting the first must
// therefore remove tocalis-winhelp and keep tocalis in the three sizes; deleting AUTRE ends the
// last use and takes that away too.
void TestProgmanDesktops::iconStaysWhileAnotherGroupShowsIt()
{
    QVERIFY(StartProgman());
    QVERIFY(Install());
    QVERIFY(Send("[CreateGroup(AUTRE)]"));
    QVERIFY(Send("[AddItem(C:\\TOCALIS\\TOCALIS.EXE,\"TOCALIS\",,0)]"));
    QVERIFY(Send("[DeleteGroup(TOCALIS)]"));
    for (const int size : {32, 64, 128}) {
        QVERIFY(QFileInfo(Icon(size, QStringLiteral("tocalis"))).isFile());
        QVERIFY(!QFileInfo::exists(Icon(size, QStringLiteral("tocalis-winhelp"))));
    }
    QVERIFY(Send("[DeleteGroup(AUTRE)]"));
    QCOMPARE(Written(), QStringList());
}

// Runs the reader script and keeps the output lines that mention tocalis in any case, sorted. A
// failed run gives one line such as "<gnome failed>", which matches neither the expected group nor
// an empty list, so a broken reader cannot pass for an empty menu.
QStringList TestProgmanDesktops::ReaderLists(const QString& reader, const QString& prefix) const
{
    QProcess read;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_MENU_PREFIX"), prefix);
    // Keeps the readers' caches inside the temporary root, away from the real user's and gone with
    // the row.
    env.insert(QStringLiteral("XDG_CACHE_HOME"), Path(QStringLiteral("cache")));
    read.setProcessEnvironment(env);
    read.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    read.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TOCALIS_MENU_READERS), reader});
    // The exit status is tested before the exit code, which means nothing after a crash.
    if (!read.waitForFinished(120000) || read.exitStatus() != QProcess::NormalExit ||
        read.exitCode() != 0)
        return {QStringLiteral("<%1 failed>").arg(reader)};
    QStringList ours;
    for (const QString& line : QString::fromUtf8(read.readAllStandardOutput()).split(u'\n')) {
        if (line.contains(QStringLiteral("tocalis"), Qt::CaseInsensitive))
            ours << line;
    }
    ours.sort();
    return ours;
}

void TestProgmanDesktops::menuGoesWhereEveryDesktopReadsIt_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addRow("no prefix") << QString();
    QTest::addRow("GNOME") << QStringLiteral("gnome-");
    QTest::addRow("KDE") << QStringLiteral("kf5-");
    // Put in front of the directory name, this would lead from config/menus up to the root itself,
    // to x-applications-merged.
    QTest::addRow("prefix climbing out") << QStringLiteral("../../x-");
    // Used as it stands, this would make a subdirectory: config/menus/a/b-applications-merged.
    QTest::addRow("prefix with a slash") << QStringLiteral("a/b-");
}

// Whatever the desktop's prefix, one menu file, in the directory every reader merges.
void TestProgmanDesktops::menuGoesWhereEveryDesktopReadsIt()
{
    QFETCH(QString, prefix);
    QVERIFY(StartProgman(prefix));
    QVERIFY(Install());
    // The list must be exactly this one name, so a prefixed directory beside it fails the test
    // even if the merged one is right.
    QCOMPARE(QDir(Path(QStringLiteral("config/menus")))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{kMerged});
    // Asked for with an empty prefix in every row, since the row's own prefix must not show in the
    // path.
    const QByteArray menu = Contents(MenuFile(QString()));
    QVERIFY(menu.contains("<Filename>tocalis-tocalis_tocalis.desktop</Filename>"));
    QVERIFY(menu.contains("<Filename>tocalis-tocalis_tocalihp.desktop</Filename>"));
    QVERIFY(Send("[DeleteGroup(TOCALIS)]"));
    QCOMPARE(Written(), QStringList());
}

void TestProgmanDesktops::desktopsReadersShowTheGroup_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("link");  // "", or what the user's tools made a link
    const struct {
        const char *reader, *prefix;
    } desktops[] = {{"gnome", "gnome-"}, {"xfce", "xfce-"}, {"lxde", "lxde-"}, {"kde", "kf5-"}};
    for (const auto& d : desktops) {
        QTest::addRow("%s", d.reader) << d.reader << d.prefix << QString();
        // xdg-desktop-menu install --mode user makes this one.
        QTest::addRow("%s, prefixed menus linked to the merged ones", d.reader)
            << d.reader << d.prefix
            << QStringLiteral("config/menus/%1applications-merged").arg(d.prefix);
        QTest::addRow("%s, entries in a dotfile repository", d.reader)
            << d.reader << d.prefix << QStringLiteral("data/applications");
    }
}

// The desktops' own readers (Debian's gnome-menus, garcon, menu-cache, kbuildsycoca5) find
// the group with its two items, and nothing of ours loose elsewhere; none after the
// uninstall.
void TestProgmanDesktops::desktopsReadersShowTheGroup()
{
    QFETCH(QString, reader);
    QFETCH(QString, prefix);
    QFETCH(QString, link);
    // GNOME's reader shows no entry whose program is not there.
    for (const char* file : {"home/TOCALIS/TOCALIS.EXE", "home/TOCALIS/TOCALIHP.HLP"})
        QVERIFY(Put(Path(QString::fromLatin1(file)), "x"));
    // Put() creates the file without the execute bit, which a program needs to count as one that
    // can be run.
    QVERIFY(QFile::setPermissions(Path(QStringLiteral("home/TOCALIS/TOCALIS.EXE")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // "data/applications" ends this way and gets the dotfile directory;
    // "config/menus/gnome-applications-merged" ends in "-merged" and falls to the next branch; an
    // empty link makes neither.
    if (link.endsWith(u"applications")) {
        QVERIFY(QDir().mkpath(Path(QStringLiteral("dotfiles/applications"))));
        QVERIFY(Link(Path(QStringLiteral("dotfiles/applications")), link));
    } else if (!link.isEmpty()) {
        QVERIFY(QDir().mkpath(Path(QStringLiteral("config/menus/") + kMerged)));
        // The target is relative, so gnome-applications-merged points at the applications-merged
        // beside it.
        QVERIFY(Link(kMerged, link));
    }
    QVERIFY(StartProgman(prefix));
    QVERIFY(Install());
    // In sorted order, as ReaderLists() returns it: "tocalihp" comes before "tocalis". An entry
    // shown a second time elsewhere would add a line and fail the comparison.
    const QStringList group{QStringLiteral("TOCALIS\ttocalis-tocalis_tocalihp.desktop"),
                            QStringLiteral("TOCALIS\ttocalis-tocalis_tocalis.desktop")};
    QCOMPARE(ReaderLists(reader, prefix), group);
    QVERIFY(Send("[DeleteGroup(TOCALIS)]"));
    QCOMPARE(ReaderLists(reader, prefix), QStringList());
    if (!link.isEmpty())
        QVERIFY(QFileInfo(Path(link)).isSymLink());
}

// An earlier PROGMAN wrote under the desktop's prefix, where no reader looks: the next write
// takes that copy away, and the uninstall one left anywhere.
void TestProgmanDesktops::earlierPrefixedMenusAreTakenOut()
{
    // One copy under the prefix PROGMAN will run with and one under a foreign prefix.
    for (const QString& prefix : {QStringLiteral("gnome-"), QStringLiteral("xfce-")}) {
        QVERIFY(QDir().mkpath(QFileInfo(MenuFile(prefix)).absolutePath()));
        QVERIFY(Put(MenuFile(prefix), "<Menu/>\n"));
    }
    QVERIFY(StartProgman(QStringLiteral("gnome-")));
    QVERIFY(Install());
    QVERIFY(!QFileInfo::exists(MenuFile(QStringLiteral("gnome-"))));
    QVERIFY(!QFileInfo::exists(MenuFile(QStringLiteral("xfce-"))));
    QVERIFY(QFileInfo(MenuFile(QString())).isFile());
    // Put() makes no directories, so this also needs the install to have removed the old file but
    // kept its directory. The copy then has to go at the uninstall, although PROGMAN runs under
    // "gnome-".
    QVERIFY(Put(MenuFile(QStringLiteral("xfce-")), "<Menu/>\n"));
    QVERIFY(Send("[DeleteGroup(TOCALIS)]"));
    QCOMPARE(Written(), QStringList());
}

void TestProgmanDesktops::usersOwnLinkIsFollowed_data()
{
    QTest::addColumn<QString>("link");
    QTest::addRow("entries") << QStringLiteral("data/applications");
    QTest::addRow("directory entries") << QStringLiteral("data/desktop-directories");
    QTest::addRow("icon theme") << QStringLiteral("data/icons/hicolor");
    QTest::addRow("menus") << QStringLiteral("config/menus");
    QTest::addRow("merged menus") << QStringLiteral("config/menus/applications-merged");
}

// A directory the user keeps elsewhere and links to (a dotfile manager's way) is the
// user's: PROGMAN writes there and takes its files away again, the link left as it was.
void TestProgmanDesktops::usersOwnLinkIsFollowed()
{
    QFETCH(QString, link);
    // The link must be there before the install, so that PROGMAN meets it instead of making a
    // directory of its own.
    QVERIFY(Link(Path(QStringLiteral("outside")), link));
    QVERIFY(StartProgman());
    QVERIFY(Install());
    // Something in the target shows that the files went through the link, not into a new directory
    // put in its place.
    QVERIFY(!QDir(Path(QStringLiteral("outside")))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                 .isEmpty());
    const QString entry = Apps() + QStringLiteral("/tocalis-tocalis_tocalis.desktop");
    QCOMPARE(testing::Value(testing::ReadEntry(entry), QStringLiteral("Icon")),
             QStringLiteral("tocalis"));
    QVERIFY(Send("[DeleteGroup(TOCALIS)]"));
    QVERIFY(QFileInfo(Path(link)).isSymLink());
    // Looks for files alone; empty directories such as those of the icon sizes may stay.
    QDirIterator left(Path(QStringLiteral("outside")), QDir::Files | QDir::Hidden,
                      QDirIterator::Subdirectories);
    // next() is called only if there is a file, so the message can be built when nothing is left.
    QVERIFY2(!left.hasNext(), qPrintable(left.hasNext() ? left.next() : QString()));
}

void TestProgmanDesktops::linkOthersCouldChangeIsNeverFollowed_data()
{
    QTest::addColumn<QString>("link");  // a directory PROGMAN writes into, made a link
    QTest::addColumn<QString>("why");
    // Without its picture an entry still has its place, with the theme's generic one.
    QTest::addColumn<bool>("installs");
    // Losing an icon directory costs only the picture, so those places still install; without the
    // entries or the menu there is no group, and Install() must report failure.
    const struct {
        const char* place;
        bool installs;
    } places[] = {{"data/applications", false}, {"data/desktop-directories", false},
                  {"data/icons/hicolor", true}, {"data/icons/hicolor/64x64/apps", true},
                  {"config/menus", false},      {"config/menus/applications-merged", false}};
    for (const auto& p : places) {
        QTest::addRow("%s, to a directory anybody may write", p.place)
            << p.place << "open target" << p.installs;
        QTest::addRow("%s, a link of another user", p.place)
            << p.place << "other's link" << p.installs;
    }
}

void TestProgmanDesktops::linkOthersCouldChangeIsNeverFollowed()
{
    QFETCH(QString, link);
    QFETCH(QString, why);
    QFETCH(bool, installs);
    const QByteArray outside = QFile::encodeName(Path(QStringLiteral("outside")));
    QVERIFY(Link(Path(QStringLiteral("outside")), link));
    if (why == u"open target") {
        // chmod() sets the mode exactly, untouched by the umask. The link itself still belongs to
        // the user here, so the target's mode alone must be the reason to refuse.
        QCOMPARE(::chmod(outside.constData(), 0777), 0);
    } else {
        if (::geteuid() != 0)
            QSKIP("giving a link to another user needs root");
        // lchown() changes the link and not what it points to, so the target remains the user's
        // own and the link's owner alone must be the reason to refuse.
        QCOMPARE(::lchown(QFile::encodeName(Path(link)).constData(), 4242, 4242), 0);
    }
    QVERIFY(StartProgman());
    QCOMPARE(Install(), installs);
    // Hidden names are included, so a temporary file left behind the link would be noticed as
    // well.
    QCOMPARE(QDir(Path(QStringLiteral("outside")))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
    // One unusable size is enough: with just 64x64/apps a link, the entry is still expected to
    // name the generic icon.
    if (installs) {
        const QString entry = Apps() + QStringLiteral("/tocalis-tocalis_tocalis.desktop");
        QCOMPARE(testing::ValidateDesktopFile(entry), QString());
        QCOMPARE(testing::Value(testing::ReadEntry(entry), QStringLiteral("Icon")),
                 QStringLiteral("application-x-executable"));
    }
    // Nor may the uninstall report a group gone that it cannot see into; behind a link to
    // the pictures there is nothing of ours to take away.
    QCOMPARE(Send("[DeleteGroup(TOCALIS)]"), installs);
    QVERIFY(QFileInfo(Path(link)).isSymLink());
}

void TestProgmanDesktops::directoryOthersControlIsNotUsed_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("installs");  // with the generic picture, where ours cannot go
    // The data columns are typed uint and Qt Test checks the type of each value, hence this type,
    // the u suffixes and the cast of geteuid().
    const uint other = 4242;
    QTest::addRow("entries of another user")
        << QStringLiteral("data/applications") << other << 0755u << false;
    QTest::addRow("icons of another user")
        << QStringLiteral("data/icons/hicolor/32x32/apps") << other << 0755u << true;
    QTest::addRow("menus anybody may write") << QStringLiteral("config/menus/applications-merged")
                                             << uint(::geteuid()) << 0777u << false;
}

void TestProgmanDesktops::directoryOthersControlIsNotUsed()
{
    QFETCH(QString, dir);
    QFETCH(uint, owner);
    QFETCH(uint, mode);
    QFETCH(bool, installs);
    // The row with the user's own id needs no privileges and runs for everybody.
    if (owner != ::geteuid() && ::geteuid() != 0)
        QSKIP("giving a directory to another user needs root");
    // Parents made here keep the test's user and an ordinary mode, so the last directory is the
    // one thing wrong with the path.
    QVERIFY(QDir().mkpath(Path(dir)));
    QCOMPARE(::chown(QFile::encodeName(Path(dir)).constData(), owner, ::getegid()), 0);
    QCOMPARE(::chmod(QFile::encodeName(Path(dir)).constData(), mode), 0);
    QVERIFY(StartProgman());
    QCOMPARE(Install(), installs);
    QCOMPARE(QDir(Path(dir)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TestProgmanDesktops::linkInAFilesPlaceIsReplacedNotWrittenThrough()
{
    const QString victim = Path(QStringLiteral("outside/victim"));
    QVERIFY(Put(victim, "keep me\n"));
    // One place for each kind of file PROGMAN writes: entry, picture and menu. Writing through any
    // of the links would change the victim's text.
    const QStringList places{Apps() + QStringLiteral("/tocalis-tocalis_tocalis.desktop"),
                             Icon(32, QStringLiteral("tocalis")), MenuFile(QString())};
    for (const QString& place : places) {
        QVERIFY(QDir().mkpath(QFileInfo(place).absolutePath()));
        QVERIFY(QFile::link(victim, place));
    }
    QVERIFY(StartProgman());
    QVERIFY(Install());
    QCOMPARE(Contents(victim), QByteArray("keep me\n"));
    // isFile() follows links and would be true for the old link as well, so isSymLink() is what
    // shows the replacement.
    for (const QString& place : places)
        QVERIFY2(QFileInfo(place).isFile() && !QFileInfo(place).isSymLink(), qPrintable(place));

    // A link the user put where the menu file was is taken away itself at the uninstall.
    QVERIFY(QFile::remove(MenuFile(QString())));
    QVERIFY(QFile::link(victim, MenuFile(QString())));
    QVERIFY(Send("[DeleteGroup(TOCALIS)]"));
    // The links and PROGMAN's own files are gone while the file they pointed to remains.
    QCOMPARE(Written(), QStringList{QStringLiteral("outside/victim")});
    QCOMPARE(Contents(victim), QByteArray("keep me\n"));
}

// With Qt GUI in use this sets up a QGuiApplication, which the pixmaps and icon themes need. The
// moc output is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestProgmanDesktops)
#include "tst_progman_desktops.moc"
