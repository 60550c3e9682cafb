// The program side of the real playback test, run by playback.sh while the recording of
// a null sink runs.
//
//   playback_driver run <disk dir> <windows file> <recording start, ns since the epoch>
//       Plays through the real platform (mmsystem loaded by name, the tone beep, the timing
//       component's StopSon) and writes the windows of the recording to check, one a line:
//       "<name> <loud|silent|beeps> <start s> <length s>", in seconds into the recording.
//   playback_driver count <s16le mono file> <rate> <start s> <length s>
//       Counts the tone bursts in that part of a recording.
#include "tests/playback/timeline.h"
#include "platform/audio/tonebeep.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/sound/beep.h"
#include "platform/sound/library.h"
#include "timing/uchrono1.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

template <typename T>
std::optional<T> parse(std::string_view s)
{
    T v{};
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

using playback::failure;
using playback::fixed3;
using playback::pump;
using playback::Timeline;

// Twenty beeps in a row; they must be queued, not played within the calls.
bool burstOfBeeps(const Timeline& tl, const char* what,
                  platform::BeepKind kind = platform::BeepKind::Command)
{
    const double t0 = tl.now();
    for (int i = 0; i < 20; ++i)
        platform::MessageBeep(0, kind);
    const double ms = (tl.now() - t0) * 1000.0;
    std::printf("  %s: 20 MessageBeep(0) calls took %s ms\n", what, fixed3(ms).c_str());
    return ms <= 50.0;
}

int run(const char* diskDir, const char* windowsPath, std::int64_t recStartNs, int argc,
        char** argv)
{
    QCoreApplication app(argc, argv);
    Timeline tl(recStartNs);
    int bells = 0;
    const platform::ScopedBellHook bell([&bells] { ++bells; });

    const platform::HINSTANCE lib = platform::LoadLibrary(QStringLiteral("mmsystem"));
    if (lib < 32)
        return failure(qPrintable(QStringLiteral("LoadLibrary(\"mmsystem\") gave %1; searched %2")
                                      .arg(lib)
                                      .arg(platform::LibrarySearchDirs().join(", "))));
    auto numDevs =
        reinterpret_cast<WaveOutGetNumDevsProc>(platform::GetProcAddress(lib, "waveOutGetNumDevs"));
    auto play = reinterpret_cast<SndPlaySoundProc>(platform::GetProcAddress(lib, "sndPlaySound"));
    if (!numDevs || !play)
        return failure("mmsystem lacks waveOutGetNumDevs or sndPlaySound");
    const unsigned devices = numDevs();
    std::printf("waveOutGetNumDevs() = %u\n", devices);
    if (devices < 1)
        return failure("no wave output device, although the null sink is there");
    const QByteArray minut = QFile::encodeName(QString::fromLocal8Bit(diskDir) + "/MINUT.WAV");
    if (!QFileInfo::exists(QString::fromLocal8Bit(minut)))
        return failure(minut.constData());

    platform::InstallToneBeep();
    Tchrono1 chrono;
    chrono.SetEnabled(false);  // its ticks play no part here
    if (!chrono.SBDispo)
        return failure("Tchrono1's probe found no sound card");

    bool quick = true;
    const double lead = tl.mark("start: the recording so far is the lead-in");
    tl.window("lead_in", "silent", 0.3, std::max(0.1, lead - 0.4));

    double t = tl.mark("sndPlaySound(MINUT.WAV, 1): once");
    play(minut.constData(), SND_ASYNC);
    pump(3000);
    tl.window("single_play", "loud", t + 0.1, 1.3);
    tl.window("single_play_over", "silent", t + 2.4, 0.5);

    t = tl.mark("sndPlaySound(MINUT.WAV, 9): looped");
    play(minut.constData(), SND_ASYNC | SND_LOOP);
    pump(4000);
    const double stop = tl.mark("sndPlaySound(NULL, 1): stop");
    play(nullptr, SND_ASYNC);
    // After the first pass (1.6 s) only the loop can be heard.
    tl.window("loop_second_pass", "loud", t + 2.4, stop - t - 2.5);
    pump(2000);
    tl.window("loop_stopped", "silent", stop + 0.4, 1.5);

    t = tl.mark("20 x MessageBeep(0)");
    quick = burstOfBeeps(tl, "beeps") && quick;
    pump(4000);
    tl.window("beeps", "beeps", t - 0.05, 2.85, 20, 20);
    tl.window("beeps_over", "silent", t + 3.0, 0.9);

    // By now the idle output has been closed; a beep must open it again.
    t = tl.mark("MessageBeep(0) once, after a pause");
    platform::MessageBeep(0);
    pump(1500);
    tl.window("beep_after_pause", "beeps", t - 0.05, 1.2, 1, 1);

    // Silencing drops a ring's beeps still queued, and keeps a command's beep asked for
    // after them: one beep is heard, not twenty, nor none.
    t = tl.mark("a ring of 20 beeps, a command's beep, ClearRingBeeps");
    for (int i = 0; i < 20; ++i)
        platform::MessageBeep(0, platform::BeepKind::Ring);
    platform::MessageBeep(0);
    platform::ClearRingBeeps();
    pump(1500);
    tl.window("command_kept", "beeps", t - 0.05, 1.2, 1, 1);

    t = tl.mark("sndPlaySound(MINUT.WAV, 9) and a ring of 20 x MessageBeep(0)");
    play(minut.constData(), SND_ASYNC | SND_LOOP);
    quick = burstOfBeeps(tl, "ring under the loop", platform::BeepKind::Ring) && quick;
    pump(500);
    const double stopSon = tl.mark("Tchrono1::StopSon()");
    chrono.StopSon();
    pump(2000);
    tl.window("loop_and_beeps", "loud", t + 0.2, stopSon - t - 0.25);
    // Some beeps fit in before the stop, fewer if the output was slow to open again.
    tl.window("beeps_under_loop", "beeps", t - 0.05, stopSon - t + 0.3, 3, 10);
    // The twenty beeps would last well past here: silence shows they were dropped.
    tl.window("stopson", "silent", stopSon + 0.3, 1.5);

    // A countdown's end on the card, its WAV missing from the current directory, cut short
    // before its sound or in the middle of it: the speaker rings instead, and the twenty
    // beeps are heard.
    QTemporaryDir elsewhere;
    const QString old = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());
    chrono.SonSB = true;
    chrono.SonHP = false;
    const auto countdownEnd = [&](const char* name) {
        chrono.ModeRebours();
        chrono.TRebours = 1.0 / 86400.0;
        chrono.StartStop();
        pump(500);
        chrono.Timer();  // armed
        pump(700);
        const double end = tl.mark(name);
        chrono.Timer();
        pump(4000);
        // The stop's beep of the end, then the ring's twenty.
        tl.window(name, "beeps", end - 0.05, 3.6, 21, 21);
    };
    const auto cutTo = [&](qint64 bytes) {
        QFile whole(QString::fromLocal8Bit(minut));
        QFile cut(QStringLiteral("Minut.wav"));
        return whole.open(QIODevice::ReadOnly) &&
               cut.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               cut.write(whole.read(bytes)) == bytes;
    };
    countdownEnd("missing_wav_rings_the_speaker");
    if (!cutTo(40))  // the header stops inside its format chunk
        return failure("cannot write the cut WAV");
    countdownEnd("cut_wav_rings_the_speaker");
    // Its header whole and a tenth of its sound: a burst of it would be all that is heard.
    if (!cutTo(QFileInfo(QString::fromLocal8Bit(minut)).size() / 10))
        return failure("cannot write the truncated WAV");
    countdownEnd("truncated_wav_rings_the_speaker");
    QDir::setCurrent(old);
    tl.mark("done");

    if (!tl.save(windowsPath))
        return failure("cannot write the windows file");
    if (bells > 0)
        return failure(qPrintable(QStringLiteral("%1 beeps fell back to the bell").arg(bells)));
    if (!quick)
        return failure("20 MessageBeep calls took more than 50 ms: the caller was blocked");
    return 0;
}

// The beep's pitch, as platform/audio/tonebeep.cpp makes it: measured at that pitch alone,
// the beeps stand out of a WAV playing at the same time.
constexpr double kBeepHz = 880.0;

// Level of kBeepHz in each 10 ms of the recording, every 5 ms (Goertzel).
std::vector<double> beepLevels(const std::vector<std::int16_t>& x, int rate)
{
    const int size = rate / 100, hop = rate / 200;
    const double c = 2.0 * std::cos(2.0 * std::numbers::pi * kBeepHz / rate);
    std::vector<double> levels;
    for (std::size_t i = 0; i + size <= x.size(); i += hop) {
        double s1 = 0.0, s2 = 0.0;
        for (int j = 0; j < size; ++j) {
            const double s0 = x[i + j] + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        levels.push_back(std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / size);
    }
    return levels;
}

// The beeps between start and start + length, found with hysteresis on their level. A
// burst starting within two thirds of a beep of the previous one is the same beep cut by an
// underrun, not a new beep (beeps in a row start kBeepMs apart).
int count(const char* path, int rate, double start, double length)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly))
        return failure("cannot read the recording");
    const QByteArray raw = f.readAll();
    const qsizetype total = raw.size() / 2;
    const qsizetype from = std::clamp<qsizetype>(qsizetype(start * rate), 0, total);
    const qsizetype to = std::clamp<qsizetype>(qsizetype((start + length) * rate), 0, total);
    std::vector<std::int16_t> x;
    for (qsizetype i = from; i < to; ++i)
        x.push_back(std::int16_t(std::uint8_t(raw[2 * i]) | (std::uint8_t(raw[2 * i + 1]) << 8)));
    const std::vector<double> level = beepLevels(x, rate);
    const double top = level.empty() ? 0.0 : *std::max_element(level.begin(), level.end());

    constexpr int kHopMs = 5;
    struct Burst {
        int begin, end;
    };  // in hops
    std::vector<Burst> bursts;
    if (top >= 2000.0) {  // a beep measures about 5800; a WAV alone, a few hundred
        bool on = false;
        for (int i = 0; i < int(level.size()); ++i) {
            if (!on && level[i] > top / 4) {
                on = true;
                if (bursts.empty() ||
                    (i - bursts.back().begin) * kHopMs > platform::kBeepMs * 2 / 3)
                    bursts.push_back({i, i});
            } else if (on && level[i] < top / 8) {
                on = false;
            }
            if (on)
                bursts.back().end = i + 1;
        }
    }
    int shortest = 1 << 30, longest = 0, closest = 1 << 30;
    for (std::size_t k = 0; k < bursts.size(); ++k) {
        shortest = std::min(shortest, (bursts[k].end - bursts[k].begin) * kHopMs);
        longest = std::max(longest, (bursts[k].end - bursts[k].begin) * kHopMs);
        if (k > 0)
            closest = std::min(closest, (bursts[k].begin - bursts[k - 1].begin) * kHopMs);
    }
    std::printf("%zu", bursts.size());
    if (!bursts.empty())
        std::printf(
            " (first at +%d ms, last ends +%d ms, level %d, %d..%d ms long, starts %d ms "
            "apart or more)",
            bursts.front().begin * kHopMs, bursts.back().end * kHopMs, int(top), shortest, longest,
            bursts.size() > 1 ? closest : 0);
    std::printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "run" && argc == 5) {
        const auto recStart = parse<std::int64_t>(argv[4]);
        if (!recStart)
            return failure("bad recording start");
        return run(argv[2], argv[3], *recStart, argc, argv);
    }
    if (mode == "count" && argc == 6) {
        const auto rate = parse<int>(argv[3]);
        const auto start = parse<double>(argv[4]);
        const auto length = parse<double>(argv[5]);
        if (!rate || !start || !length || *rate < 8000)
            return failure("bad count arguments");
        return count(argv[2], *rate, *start, *length);
    }
    std::fprintf(stderr,
                 "usage: playback_driver run <disk dir> <windows file> <recording start ns>\n"
                 "       playback_driver count <s16le file> <rate> <start s> <length s>\n");
    return 2;
}
