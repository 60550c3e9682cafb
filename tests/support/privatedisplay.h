// A private X server for one test: Xvfb chooses a free display itself (-displayfd), so
// tests running side by side never share one. Stopped with the object.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

class PrivateDisplay {
public:
    PrivateDisplay() = default;
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    ~PrivateDisplay() { Stop(); }

    // Starts Xvfb and waits (at most `timeoutMs`) until it names its display.
    bool Start(int timeoutMs = 30000)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        const QByteArray fd = QByteArray::number(fds[1]);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-nolisten", "tcp", "-screen",
                     "0", "1280x1024x24", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid_ < 0) {
            ::close(fds[0]);
            return false;
        }
        QByteArray number;
        pollfd p{fds[0], POLLIN, 0};
        while (!number.endsWith('\n') && ::poll(&p, 1, timeoutMs) > 0) {
            char c;
            if (::read(fds[0], &c, 1) != 1)
                break;
            number += c;
        }
        ::close(fds[0]);
        if (!number.endsWith('\n'))
            return false;
        name_ = u':' + QString::fromLatin1(number.trimmed());
        return true;
    }

    void Stop()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

    QString Name() const { return name_; }

    // An environment for programs on this display, on Qt's X platform.
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), name_);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("XAUTHORITY"));
        env.remove(QStringLiteral("SESSION_MANAGER"));
        return env;
    }

    // The X windows whose title matches `pattern` (xdotool's search), as decimal ids.
    QStringList Windows(const QString& pattern, qint64 pid = 0) const
    {
        QProcess search;
        search.setProcessEnvironment(Environment());
        QStringList args{QStringLiteral("search")};
        if (pid > 0)
            args << QStringLiteral("--pid") << QString::number(pid);
        args << QStringLiteral("--name") << pattern;
        search.start(QStringLiteral("xdotool"), args);
        search.waitForFinished(30000);
        return QString::fromLatin1(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Runs xdotool with `args` on this display; true when it succeeded.
    bool XdoTool(const QStringList& args) const
    {
        QProcess tool;
        tool.setProcessEnvironment(Environment());
        tool.start(QStringLiteral("xdotool"), args);
        const bool ok = tool.waitForFinished(30000) && tool.exitCode() == 0;
        if (!ok)
            qWarning("xdotool %s: %s", qPrintable(args.join(u' ')),
                     tool.readAllStandardError().constData());
        return ok;
    }

private:
    pid_t pid_ = -1;
    QString name_;
};

}  // namespace testing_support
