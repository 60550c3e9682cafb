// Whole-process figures for the window benchmarks: CPU share over a span, time since the
// process started, peak memory. Linux only, as the benchmarks are.
#pragma once

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace bench {

inline double BootSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

inline double CpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

inline double PeakRssMb()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Seconds since the kernel started this process (field 22 of /proc/self/stat).
inline double SecondsSinceStart()
{
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && rest >> field; ++i) {
    }
    const double start = std::stod(field) / double(sysconf(_SC_CLK_TCK));
    return BootSeconds() - start;
}

struct Report {
    const char* name;
    double firstPaintMs;
    double cpuPercent;
    double repaintsPerSecond;
    double captionsPerSecond;
    double peakRssMb;
    void Print() const
    {
        std::printf(
            "%s first_paint_ms=%.1f cpu_percent=%.2f repaints_per_s=%.1f "
            "captions_per_s=%.1f peak_rss_mb=%.1f\n",
            name, firstPaintMs, cpuPercent, repaintsPerSecond, captionsPerSecond, peakRssMb);
        std::fflush(stdout);
    }
};

}  // namespace bench
