// What the playback drivers share: the clock of the recording, the windows of it to check,
// a way to let the event loop run, and the server's commands.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

namespace playback {

inline std::int64_t nowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

inline std::string fixed3(double v)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    return std::string(buf, r.ptr);
}

// Seconds into the recording, for the messages and the windows.
class Timeline {
public:
    explicit Timeline(std::int64_t recStartNs) : recStartNs_(recStartNs) {}

    // The server was restarted and recorded anew from `recStartNs`: the windows are of the
    // new recording.
    void restart(std::int64_t recStartNs)
    {
        recStartNs_ = recStartNs;
        lines_.clear();
    }

    double now() const { return double(nowNs() - recStartNs_) / 1e9; }

    double mark(const char* what) const
    {
        const double t = now();
        std::printf("[%s s] %s\n", fixed3(t).c_str(), what);
        std::fflush(stdout);
        return t;
    }

    // For the kind "beeps": between fewest and most distinct beeps must be heard.
    void window(const char* name, const char* kind, double start, double length, int fewest = 0,
                int most = 0)
    {
        lines_ += std::string(name) + ' ' + kind + ' ' + fixed3(start) + ' ' + fixed3(length) +
                  ' ' + std::to_string(fewest) + ' ' + std::to_string(most) + '\n';
    }

    bool save(const char* path) const
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << lines_;
        return bool(f.flush());
    }

private:
    std::int64_t recStartNs_;
    std::string lines_;
};

// Lets the event loop run (the sounds and the beeps are fed from it) for a while.
inline void pump(int ms)
{
    QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs playback.sh's server command (see --server there) while the event loop goes on; the
// output of "start" is the new recording's start. Nothing when the command failed.
inline std::optional<std::int64_t> Server(const char* command)
{
    const QStringList words =
        QString::fromLocal8Bit(qgetenv("TOCALIS_PLAYBACK_SERVER")).split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(words[0], words.mid(1) << QString::fromLatin1(command)
                                   << QString::fromLocal8Bit(qgetenv("TOCALIS_PLAYBACK_WORK")));
    while (p.state() != QProcess::NotRunning) {
        p.waitForFinished(20);
        pump(20);
    }
    std::printf("%s", p.readAllStandardError().constData());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput().trimmed().toLongLong();
}

inline int failure(const char* what)
{
    std::printf("FAIL: %s\n", what);
    std::fflush(stdout);
    return 1;
}

}  // namespace playback
