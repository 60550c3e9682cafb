// The settings file at start-up and close when it has grown large (another program's
// section of ten million lines): read once and written once whatever the number of keys,
// against the same work done one key at a time. Speed never fails anything here.
#include "mainwin/reglages.h"
#include "platform/files/inifile.h"
#include "platform/sound/library.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kLines = 10'000'000;

QString LargeFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("Tocalis.ini");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray chunk;
    f.write("[Preferences]\r\nSon_Continu=1\r\n\r\n[Autre]\r\n");
    for (int i = 0; i < kLines; ++i) {
        chunk += "cle" + QByteArray::number(i) + "=valeur\r\n";
        if (chunk.size() > (1 << 20)) {
            f.write(chunk);
            chunk.clear();
        }
    }
    f.write(chunk + "[Minuterie]\r\nRepetMinuterie=1\r\n");
    return path;
}

// LitReglages at start-up, then EcritReglages at close.
void BM_SettingsRunLargeFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = LargeFile(dir);
    Tchrono1 chrono;
    for (auto _ : state) {
        LitReglages(path, chrono);
        EcritReglages(path, chrono);
    }
    state.counters["lines"] = kLines;
}
BENCHMARK(BM_SettingsRunLargeFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same four reads and six changes, each its own read or replace of the file.
void BM_SettingsOneKeyAtATime(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = LargeFile(dir);
    for (auto _ : state) {
        platform::TIniFile ini(path);
        bool v[4];
        int i = 0;
        for (const Reglage& r : kReglages)
            v[i++] = ini.ReadBool(r.section, r.cle, r.defaut);
        ini.EraseSection("Preferences");
        ini.EraseSection("Minuterie");
        i = 0;
        for (const Reglage& r : kReglages)
            ini.WriteBool(r.section, r.cle, v[i++]);
    }
    state.counters["lines"] = kLines;
}
BENCHMARK(BM_SettingsOneKeyAtATime)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    platform::SetLibrarySearchDirs({QStringLiteral("/nonexistent")});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
