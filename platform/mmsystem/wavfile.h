// What the multimedia library needs to know of a WAV file before it hands it to the player:
// whether it is a format the player takes, and how long it plays.
#pragma once

#include <QString>
#include <cstdint>

namespace platform {

struct WavInfo {
    bool playable = false;        // PCM, 8 or 16 bits, with sound data
    std::int64_t durationMs = 0;  // of one play
};

// Reads the RIFF header and chunk list; never the sound data.
WavInfo ReadWavInfo(const QString& path);

// The existing regular file a sound name (zero-terminated, local 8-bit) stands for, matched
// without regard to case as callers expect ("Minut.wav" -> MINUT.WAV), or an
// empty string.
QString FindSoundFile(const char* soundName);

}  // namespace platform
