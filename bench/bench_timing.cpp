// The component's hot path: one tick of a running stopwatch on the system clock (what the
// 1 ms timer costs), and the two text routines every tick calls.
#include "platform/sound/library.h"
#include "timing/timetext.h"
#include "timing/uchrono1.h"

#include <QCoreApplication>
#include <array>
#include <benchmark/benchmark.h>

namespace {

// A running stopwatch with no OnTimer handler, so the tick is the component's work alone.
void BM_StopwatchTick(benchmark::State& state)
{
    Tchrono1 chrono;
    chrono.StartStop();
    for (auto _ : state) {
        chrono.Timer();
        benchmark::DoNotOptimize(chrono.tempsStr().constData());
    }
    state.SetLabel(chrono.Mode == Tmode::MChronoStart ? "running" : "NOT RUNNING");
}
BENCHMARK(BM_StopwatchTick);

// Durations spread over the day, so that every field changes from one call to the next.
void BM_DureeStr(benchmark::State& state)
{
    std::array<TDateTime, 64> values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<double>(i * 134999 + 77) / 8640000.0;  // whole hundredths
    std::size_t i = 0;
    for (auto _ : state) {
        QString s = DureeStr(values[i++ % values.size()]);
        benchmark::DoNotOptimize(s.constData());
    }
}
BENCHMARK(BM_DureeStr);

// Dates over about three years from 26 October 2024 (day 739185).
void BM_JDateStr(benchmark::State& state)
{
    long long i = 0;
    for (auto _ : state) {
        QString s = JDateStr(static_cast<double>(739185 + i++ % 1100));
        benchmark::DoNotOptimize(s.constData());
    }
}
BENCHMARK(BM_JDateStr);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QCoreApplication app(argc, argv);
    // The component's probe must load no sound library here: the tick alone is measured.
    platform::SetLibrarySearchDirs({QStringLiteral("/nonexistent")});
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
