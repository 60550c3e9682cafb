// What the multimedia library needs to know of a WAV file before it plays it: whether it is
// a format the player takes, its samples, where they lie and how long they play.
#pragma once

#include <QString>
#include <cstdint>

namespace platform {

// A sound longer than this is refused, whatever its header says: no ring is near it, and a
// sparse file declaring gigabytes of silence would ring nothing for hours. 32 MiB is about
// three minutes of CD-quality stereo, twelve of 22 kHz mono.
//
// A header declaring a sound within that length is taken at its word: a file that holds
// less was cut short (a copy or a download broken off) and is refused, so that the ring falls
// back to the beeps instead of playing a burst of it. One declaring more gives no length:
// streaming writers put a placeholder there (sox 0x7FFFF000, others 0xFFFFFFFF), and the
// sound runs to the end of the file, within the limit.
inline constexpr std::int64_t kMaxWavDataBytes = 32 * 1024 * 1024;

struct WavInfo {
    bool playable = false;        // PCM, 8 or 16 bits, with sound data, whole, not too long
    QString refusal;              // why it is not playable, for the trace
    std::int64_t durationMs = 0;  // of one play
    int channels = 0;
    int rate = 0;
    int bits = 0;                   // 8 (unsigned) or 16 (signed, little-endian)
    std::int64_t dataOffset = 0;    // of the first sample in the file
    std::int64_t dataBytes = 0;     // of samples, whole frames only
};

// Reads the RIFF header and chunk list; never the sound data. A file refused says why.
WavInfo ReadWavInfo(const QString& path);

// The existing regular file a sound name (zero-terminated, local 8-bit) stands for, matched
// without regard to case as callers expect ("Minut.wav" -> MINUT.WAV), or an
// empty string.
QString FindSoundFile(const char* soundName);

}  // namespace platform
