// Writes the two sounds of the installation set: MINUT.WAV (end of a countdown), a soft
// falling chime, and REVEIL.WAV (the alarm), a brighter rising arpeggio of bells.
// Usage: gensounds <output directory>
//
// 16-bit PCM mono at 44100 Hz. Each sound ends in silence written as exact zeros: the
// player cuts the tail of a sound, and the cut must fall on silence.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPeak = 0.60;         // of full scale: room for a beep on top
constexpr double kAttackSec = 0.006;   // soft onset: no click
constexpr double kReleaseSec = 0.060;  // fade into the closing silence
constexpr double kSilenceSec = 0.25;

struct Partial {
    double ratio;      // of the note's frequency
    double amplitude;  // relative
    double decaySec;   // time constant of the exponential decay
};

struct Note {
    double startSec;
    double hz;
    double level;
};

// Adds one struck note: a few partials, each dying away on its own.
void addNote(std::vector<double>& out, const Note& note, const std::vector<Partial>& partials)
{
    const auto first = static_cast<std::size_t>(note.startSec * kRate);
    for (std::size_t i = first; i < out.size(); ++i) {
        const double t = double(i - first) / kRate;
        const double attack = t < kAttackSec ? t / kAttackSec : 1.0;
        double v = 0.0;
        for (const Partial& p : partials)
            v += p.amplitude * std::exp(-t / p.decaySec) *
                 std::sin(2.0 * std::numbers::pi * note.hz * p.ratio * t);
        out[i] += note.level * attack * v;
    }
}

// Fades out before the closing silence, scales to kPeak and converts to 16 bits.
std::vector<std::int16_t> finish(std::vector<double> mix)
{
    const auto silence = static_cast<std::size_t>(kSilenceSec * kRate);
    const auto release = static_cast<std::size_t>(kReleaseSec * kRate);
    const std::size_t soundEnd = mix.size() - silence;
    for (std::size_t i = 0; i < release; ++i) {
        const double gain = 0.5 + 0.5 * std::cos(std::numbers::pi * double(i + 1) / release);
        mix[soundEnd - release + i] *= gain;
    }
    double peak = 0.0;
    for (std::size_t i = 0; i < soundEnd; ++i)
        peak = std::max(peak, std::abs(mix[i]));
    const double scale = peak > 0.0 ? kPeak * 32767.0 / peak : 0.0;
    std::vector<std::int16_t> pcm(mix.size(), 0);
    for (std::size_t i = 0; i < soundEnd; ++i)
        pcm[i] = static_cast<std::int16_t>(std::lround(mix[i] * scale));
    return pcm;
}

// Two notes falling a major third, with the soft partials of a small chime.
std::vector<std::int16_t> minut()
{
    const std::vector<Partial> chime = {{1.0, 1.00, 0.45}, {2.0, 0.25, 0.25}, {3.0, 0.08, 0.15}};
    std::vector<double> mix(static_cast<std::size_t>(1.60 * kRate), 0.0);
    addNote(mix, {0.00, 659.25, 1.0}, chime);  // E5
    addNote(mix, {0.45, 523.25, 1.0}, chime);  // C5
    return finish(std::move(mix));
}

// A rising arpeggio played twice, with the bright, slightly inharmonic partials of a bell.
std::vector<std::int16_t> reveil()
{
    const std::vector<Partial> bell = {
        {1.0, 1.00, 0.30}, {2.0, 0.50, 0.20}, {2.76, 0.35, 0.12}, {5.40, 0.15, 0.06}};
    const double notes[] = {783.99, 987.77, 1174.66, 1567.98};  // G5 B5 D6 G6
    std::vector<double> mix(static_cast<std::size_t>(1.90 * kRate), 0.0);
    for (int round = 0; round < 2; ++round)
        for (int k = 0; k < 4; ++k)
            addNote(mix, {0.70 * round + 0.12 * k, notes[k], k == 3 ? 1.0 : 0.8}, bell);
    return finish(std::move(mix));
}

// Little-endian by hand, so that the file is the same on any host.
void put16(std::string& s, std::uint16_t v)
{
    s += char(v & 0xFF);
    s += char(v >> 8);
}

void put32(std::string& s, std::uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        s += char((v >> shift) & 0xFF);
}

std::string wavBytes(const std::vector<std::int16_t>& pcm)
{
    const std::uint32_t dataBytes = std::uint32_t(pcm.size() * 2);
    std::string s;
    s += "RIFF";
    put32(s, 36 + dataBytes);
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);  // PCM
    put16(s, 1);  // mono
    put32(s, kRate);
    put32(s, kRate * 2);  // bytes per second
    put16(s, 2);          // bytes per frame
    put16(s, 16);         // bits per sample
    s += "data";
    put32(s, dataBytes);
    for (std::int16_t v : pcm)
        put16(s, std::uint16_t(v));
    return s;
}

bool writeFile(const std::string& path, const std::string& bytes)
{
    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), std::streamsize(bytes.size()));
        if (!f.flush()) {
            std::fprintf(stderr, "gensounds: cannot write %s\n", tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "gensounds: cannot rename %s\n", tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: gensounds <output directory>\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool ok = writeFile(dir + "/MINUT.WAV", wavBytes(minut())) &&
                    writeFile(dir + "/REVEIL.WAV", wavBytes(reveil()));
    return ok ? 0 : 1;
}
