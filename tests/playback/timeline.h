// What both playback drivers share: the clock of the recording, the windows of it to
// check, and a way to let the event loop run.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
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

inline int failure(const char* what)
{
    std::printf("FAIL: %s\n", what);
    std::fflush(stdout);
    return 1;
}

}  // namespace playback
