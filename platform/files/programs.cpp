#include "platform/files/programs.h"

#include "platform/files/filenames.h"
#include "platform/files/trusted.h"
#include "platform/sound/library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    for (int fd = 3; fd < 1024; ++fd) {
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
        if (!found.isEmpty() && (!program || QFileInfo(found).isExecutable()))
            return found;
    }
    return {};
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

bool StartDetachedProgram(const QString& program, const QStringList& args)
{
    // Everything the children need is made before fork: only async-signal-safe calls after.
    const QByteArray path = QFile::encodeName(program);
    QList<QByteArray> argBytes;
    for (const QString& arg : args)
        argBytes << QFile::encodeName(arg);
    std::vector<char*> argv{const_cast<char*>(path.constData())};
    for (const QByteArray& arg : argBytes)
        argv.push_back(const_cast<char*>(arg.constData()));
    argv.push_back(nullptr);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        // A second fork, so that the program is nobody's child and leaves no zombie.
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::setsid();
            ExecDetached(path.constData(), argv.data(), pipeFds[1]);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(pipeFds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes on a successful exec; an errno arrives when it failed.
    int error = 0;
    ssize_t got;
    while ((got = ::read(pipeFds[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(pipeFds[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

}  // namespace platform
