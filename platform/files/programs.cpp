#include "platform/files/programs.h"

#include "platform/files/filenames.h"
#include "platform/files/names.h"
#include "platform/files/trusted.h"
#include "platform/logging.h"
#include "platform/sound/library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// In the grandchild: never returns. Allocates nothing: another thread of the parent may have
// held the allocator's lock at the fork, and the child would wait for it forever.
[[noreturn]] void ExecDetached(const char* program, char* const* argv, int errorPipe)
{
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    // The default soft limit on open files (ulimit -n): the descriptors we may hold.
    constexpr int kOpenFilesLimit = 1024;
    for (int fd = 3; fd < kOpenFilesLimit; ++fd) {
        if (fd != errorPipe)
            ::close(fd);
    }
    ::execv(program, argv);
    const int error = errno;
    [[maybe_unused]] const ssize_t n = ::write(errorPipe, &error, sizeof error);
    ::_exit(127);
}

// A file of `dirs`, matched without regard to case, in a directory and with an owner and
// mode that nobody else could have planted it through (`program`: executable too).
QString FindPlatformFile(const QString& name, const QStringList& dirs, bool program)
{
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        return {};
    for (const QString& dir : dirs) {
        if (dir.isEmpty() || QDir::isRelativePath(dir))
            continue;  // that would be the current directory
        const QString trusted = TrustedDirectory(dir);
        if (trusted.isEmpty())
            continue;
        const QString found = TrustedFile(FindFileNoCase(trusted + u'/' + name));
        if (!found.isEmpty() && (!program || ::access(EncodeName(found).constData(), X_OK) == 0))
            return found;
    }
    return {};
}

// The platform as installed, by the names it is installed under.
const QStringList kPlatformPrograms{QStringLiteral("PROGMAN"), QStringLiteral("WINHELP")};
const QString kPlatformLibrary = QStringLiteral("mmsystem.so");

bool SameContent(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    constexpr qint64 kChunk = 1 << 20;
    while (!fa.atEnd()) {
        const QByteArray chunk = fa.read(kChunk);
        if (chunk.isEmpty() || chunk != fb.read(kChunk))
            return false;
    }
    return true;
}

// `dir` made if missing, each new component private to us, and answered in its canonical
// form when it is one we may run code from.
QString MakeTrustedDirectory(const QString& dir)
{
    if (const QString trusted = TrustedDirectory(dir); !trusted.isEmpty())
        return trusted;
    const qsizetype slash = dir.lastIndexOf(u'/');
    if (slash <= 0 || QFileInfo::exists(dir))
        return {};  // there, but not to be trusted: never built upon
    if (MakeTrustedDirectory(dir.left(slash)).isEmpty())
        return {};
    return MakePrivateDirectory(dir);
}

// Copies `source` to `dir`/`name` through a temporary file and a rename: a program running
// from the old copy keeps it, and a full disk leaves the old copy whole.
bool CopyInto(const QString& source, const QString& dir, const QString& name)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray temp =
        QFile::encodeName(dir + QStringLiteral("/.") + name + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        ok = !chunk.isEmpty();
        for (qsizetype done = 0; ok && done < chunk.size();) {
            const ssize_t n = ::write(fd, chunk.constData() + done, chunk.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += n > 0 ? n : 0;
        }
    }
    ok = ok && ::fchmod(fd, 0755) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    const QByteArray target = QFile::encodeName(dir + u'/' + name);
    if (ok && ::rename(temp.constData(), target.constData()) == 0)
        return true;
    ::unlink(temp.constData());
    return false;
}

}  // namespace

QString FindPlatformProgram(const QString& name)
{
    return FindPlatformFile(name, LibrarySearchDirs(), true);
}

QString FindInstalledPlatformProgram(const QString& name)
{
    return FindPlatformFile(name, {UserPlatformDir(), SystemPlatformDir()}, true);
}

bool InstallPlatform()
{
    const QStringList installed{UserPlatformDir(), SystemPlatformDir()};
    QString userDir;
    for (const QString& name : kPlatformPrograms + QStringList{kPlatformLibrary}) {
        const bool program = name != kPlatformLibrary;
        const QString source = FindPlatformFile(name, LibrarySearchDirs(), program);
        const QString user = FindPlatformFile(name, {installed[0]}, program);
        const QString system = FindPlatformFile(name, {installed[1]}, program);
        if (source.isEmpty() || source == user || (user.isEmpty() && source == system)) {
            if (user.isEmpty() && system.isEmpty())
                return false;  // nowhere to install it from, and not installed
            continue;
        }
        if (!user.isEmpty() ? SameContent(source, user)
                            : !system.isEmpty() && SameContent(source, system))
            continue;
        if (userDir.isEmpty())
            userDir = MakeTrustedDirectory(installed[0]);
        if (userDir.isEmpty() || !CopyInto(source, userDir, name))
            return false;
    }
    SetLibrarySearchDirs(installed);
    return true;
}

bool UninstallPlatform()
{
    const QString dir = TrustedDirectory(UserPlatformDir());
    if (dir.isEmpty())
        return !QFileInfo::exists(UserPlatformDir());  // not there, or not ours to empty
    bool gone = true;
    for (const QString& entry :
         QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // Our files, and the copies a killed INSTALL left on their way (CopyInto's names).
        const bool ours = std::any_of(
            kPlatformPrograms.begin(), kPlatformPrograms.end(), [&](const QString& name) {
                return entry == name || entry.startsWith(u'.' + name + u'.');
            });
        if (ours || entry == kPlatformLibrary || entry.startsWith(u'.' + kPlatformLibrary + u'.'))
            gone &= ::unlink(QFile::encodeName(dir + u'/' + entry).constData()) == 0;
    }
    // Empty directories of ours go; one that holds something else stays, with it.
    QDir parent(dir);
    if (QDir().rmdir(dir) && parent.cdUp() && parent.dirName() == u"tocalis")
        QDir().rmdir(parent.path());
    return gone;
}

bool ProgramRunning(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    struct stat file {};
    const bool exists = ::stat(QFile::encodeName(path).constData(), &file) == 0;
    const QString replaced =
        (canonical.isEmpty() ? QDir::cleanPath(path) : canonical) + QStringLiteral(" (deleted)");
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.isEmpty() || !pid.front().isDigit())
            continue;
        const QString exe = QStringLiteral("/proc/") + pid + QStringLiteral("/exe");
        struct stat running {};
        // Another user's processes cannot be looked into, and do not hold our files.
        if (exists && ::stat(QFile::encodeName(exe).constData(), &running) == 0 &&
            running.st_dev == file.st_dev && running.st_ino == file.st_ino)
            return true;
        if (QFile::symLinkTarget(exe) == replaced)
            return true;
    }
    return false;
}

bool StartDetachedProgram(const QString& program, const QStringList& args, qint64* pid)
{
    // Everything the children need is made before fork: only async-signal-safe calls after.
    // Names that are not UTF-8 go out as the bytes they came from.
    const QByteArray path = EncodeName(program);
    QList<QByteArray> argBytes;
    for (const QString& arg : args)
        argBytes << EncodeName(arg);
    std::vector<char*> argv{const_cast<char*>(path.constData())};
    for (const QByteArray& arg : argBytes)
        argv.push_back(const_cast<char*>(arg.constData()));
    argv.push_back(nullptr);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    // The grandchild's process number comes back on a pipe of its own, so that it never
    // mixes with the errno of a failed exec.
    int pidFds[2];
    if (::pipe2(pidFds, O_CLOEXEC) != 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        for (const int fd : {pipeFds[0], pipeFds[1], pidFds[0], pidFds[1]})
            ::close(fd);
        return false;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        ::close(pidFds[0]);
        // A second fork, so that the program is nobody's child and leaves no zombie.
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::setsid();
            ExecDetached(path.constData(), argv.data(), pipeFds[1]);
        }
        if (grandchild > 0) {
            [[maybe_unused]] const ssize_t n = ::write(pidFds[1], &grandchild, sizeof grandchild);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(pipeFds[1]);
    ::close(pidFds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    pid_t started = 0;
    ssize_t gotPid;
    while ((gotPid = ::read(pidFds[0], &started, sizeof started)) < 0 && errno == EINTR) {
    }
    ::close(pidFds[0]);
    // The pipe closes on a successful exec; an errno arrives when it failed.
    int error = 0;
    ssize_t got;
    while ((got = ::read(pipeFds[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(pipeFds[0]);
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
    if (ok && pid)
        *pid = gotPid == sizeof started ? started : 0;
    return ok;
}

namespace {

ProgramLauncher& Launcher()
{
    static ProgramLauncher launcher;
    return launcher;
}

}  // namespace

bool StartPlatformProgram(const QString& name, const QStringList& args)
{
    const QString program = FindPlatformProgram(name);
    if (program.isEmpty()) {
        qCWarning(lcPrograms) << "no platform program" << name << "in" << LibrarySearchDirs();
        return false;
    }
    const ProgramLauncher& launcher = Launcher();
    if (launcher ? launcher(program, args) : StartDetachedProgram(program, args))
        return true;
    qCWarning(lcPrograms) << "cannot start" << program;
    return false;
}

void SetProgramLauncher(ProgramLauncher launcher) { Launcher() = std::move(launcher); }
ProgramLauncher CurrentProgramLauncher() { return Launcher(); }

}  // namespace platform
