// The platform programs a test has the platform start, started for real and known by
// their process numbers, so that a test can tell which still run and end them, without
// looking through every process of the machine.
#pragma once

#include "platform/files/programs.h"

#include <QFile>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <csignal>

namespace testing_support {

class StartedPrograms {
public:
    // Processes started so far, running or not.
    QList<qint64> All() const
    {
        QMutexLocker lock(&mutex_);
        return pids_;
    }
    // Those that have not ended.
    QList<qint64> Running() const
    {
        QList<qint64> running;
        for (const qint64 pid : All())
            if (IsRunning(pid))
                running << pid;
        return running;
    }
    void Terminate(int signal = SIGTERM) const
    {
        for (const qint64 pid : Running())
            ::kill(pid_t(pid), signal);
    }

    // A zombie has ended too: where nobody reaps the orphans, one may linger.
    static bool IsRunning(qint64 pid)
    {
        if (::kill(pid_t(pid), 0) != 0)
            return false;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype name = line.lastIndexOf(')');
        return name < 0 || line.mid(name + 2, 1) != "Z";
    }

private:
    mutable QMutex mutex_;
    QList<qint64> pids_;
    // Conversations on other threads may start programs too.
    platform::ScopedProgramLauncher launcher_{
        [this](const QString& program, const QStringList& args) {
            qint64 pid = 0;
            const bool ok = platform::StartDetachedProgram(program, args, &pid);
            if (ok && pid > 0) {
                QMutexLocker lock(&mutex_);
                pids_ << pid;
            }
            return ok;
        }};
};

}  // namespace testing_support
