// Sound out to the sound server (PulseAudio, or PipeWire's pulse server), for the tone and
// the WAV files of the multimedia library.
//
// Each use opens a stream of its own, with a connection of its own, and closes it when done:
// a server that went away and came back (a restart, a change of audio device) is found
// again at the next sound, and a stream the server dropped is only that sound's loss.
//
// Every wait on the server is bounded: a server may accept a connection and never answer
// (frozen, stopped, or a stale socket that listens), and the window's thread opens the WAV
// streams and counts the outputs. A stream is used by one thread at a time; Open may run on
// one and the writes on another, and Interrupt on any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

struct PcmFormat {
    int bits = 16;  // 8 (unsigned) or 16 (signed, little-endian)
    int channels = 1;
    int rate = 48000;

    int FrameBytes() const { return channels * bits / 8; }
    std::size_t BytesFor(int ms) const
    {
        return std::size_t(std::int64_t(rate) * ms / 1000) * std::size_t(FrameBytes());
    }
};

// How long the server has to take a stream. The window waits this long at most, once per
// ring: short enough that its caption, which changes every second, never misses one, and far
// above what a local server takes, even a loaded one.
inline constexpr int kServerAnswerMs = 500;
// How long the server has to list its outputs. The window waits this long once, after its
// first paint, and the answer holds for the whole session: a server that the first client
// starts (socket activation) is given the time to come up.
inline constexpr int kOutputCountMs = 2000;
// A stream the server takes nothing from for this long, more than ten times what it was
// asked to buffer, is given up: the server is frozen or gone.
inline constexpr int kServerStallMs = 2000;

class PulseStream {
public:
    // A stream to the server's default output, which buffers about `bufferMs` ahead of what
    // is heard; nothing is asked of the server yet. `name` (a literal) is the stream's for
    // the server, and the trace's.
    PulseStream(const PcmFormat& format, const char* name, int bufferMs);
    ~PulseStream();
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // Connects and opens the stream; false when the server refuses it or has not taken it
    // within kServerAnswerMs.
    bool Open();
    // Waits while the server's buffer is full; false when the server dropped the stream or
    // took nothing for kServerStallMs.
    bool Write(const void* data, std::size_t bytes);
    // Waits until all that was written has been heard, or the server stalls. Closing the
    // stream instead drops what was not heard.
    bool Drain();
    // From any thread: the wait under way, and every later one, ends at once with false.
    void Interrupt();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The outputs the server offers; 0 when none answers within kOutputCountMs.
int CountSoundOutputs();

// Opening, writing and counting trace the server's comings and goings under
// tocalis.platform.sound: the first failure after a success says the server is away (then at
// most every ten seconds while it stays away), the first success after says it is back.

}  // namespace platform
