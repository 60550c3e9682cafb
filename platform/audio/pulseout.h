// Sound out to the sound server (PulseAudio, or PipeWire's pulse server), for the tone and
// the WAV files of the multimedia library.
//
// Each use opens a stream of its own, with a connection of its own, and closes it when done:
// a server that went away and came back (a restart, a change of audio device) is found
// again at the next sound, and a stream the server dropped is only that sound's loss.
// A stream is used by one thread at a time; Open may run on one and the writes on another.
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

class PulseStream {
public:
    // A stream to the server's default output, which buffers about `bufferMs` ahead of what
    // is heard; null when no server takes it. `name` (a literal) is the stream's for the
    // server, and the trace's.
    static std::unique_ptr<PulseStream> Open(const PcmFormat& format, const char* name,
                                             int bufferMs);
    ~PulseStream();
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    // Waits while the server's buffer is full. False when the server dropped the stream.
    bool Write(const void* data, std::size_t bytes);
    // Waits until all that was written has been heard.
    void Drain();
    // Forgets what was written and not yet heard.
    void Flush();

private:
    struct Impl;
    explicit PulseStream(Impl* impl);
    Impl* impl_;
};

// The outputs the server offers; 0 when no server answers within a second or two.
int CountSoundOutputs();

// Opening, writing and counting trace the server's comings and goings under
// tocalis.platform.sound: the first failure after a success says the server is away (then at
// most every ten seconds while it stays away), the first success after says it is back.

}  // namespace platform
