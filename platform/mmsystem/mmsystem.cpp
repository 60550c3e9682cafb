// The multimedia library: WAV files played through the sound server, one channel.
//
// A sound is read from its file a little at a time and played on a thread of its own, so
// that a file of any length takes no more memory. The stream is opened within the call, so
// that a call answers whether the sound started, within the bound of pulseout.h whatever the
// server does; a server that went away is tried again at the next sound. No call, and not the
// exit, waits for a sound's thread stuck on the server: a stop ends its wait at once. Calls
// are carried to the thread of the QCoreApplication and wait for it; without an application
// there is no sound.
#include "platform/mmsystem/mmsystem.h"

#include "platform/audio/pulseout.h"
#include "platform/logging.h"
#include "platform/mmsystem/wavfile.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#define MMSYSTEM_EXPORT __attribute__((visibility("default")))

namespace {

// What the server buffers ahead: a stop is heard within about this much.
constexpr int kBufferMs = 150;
constexpr int kChunkMs = 20;
// A looped sound whose server went away tries it again this often, until it is stopped.
constexpr int kRetryMs = 1000;

// A stream for `wav`, not yet opened.
std::unique_ptr<platform::PulseStream> NewStream(const platform::WavInfo& wav)
{
    return std::make_unique<platform::PulseStream>(
        platform::PcmFormat{wav.bits, wav.channels, wav.rate}, "Son", kBufferMs);
}

// One sound, played from its file on a thread of its own until its end or Stop(). A looped
// sound outlives its stream: a server that froze or restarted under a continuous ring is
// found again, and the ring heard again, without a word from its caller.
class Sound {
public:
    Sound(std::unique_ptr<platform::PulseStream> out, const QString& path,
          const platform::WavInfo& wav, bool loop)
        : out_(std::move(out)), path_(path), wav_(wav), loop_(loop), thread_([this] { Run(); })
    {
    }
    ~Sound()
    {
        Stop();
        thread_.join();
    }
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Also ends a wait on the server at once: the next sound, and the exit, never wait for it.
    void Stop()
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        if (out_)
            out_->Interrupt();
        wake_.notify_all();
    }
    bool Done() const { return done_; }
    bool Failed() const { return failed_; }

private:
    void Run()
    {
        while (!Play() && loop_ && Reopen()) {
        }
        // Closed as soon as it ends: each stream holds a connection to the server.
        SetStream(nullptr);
        done_ = true;
    }

    // Waits kRetryMs, then a new stream; false once stopped.
    bool Reopen()
    {
        SetStream(nullptr);
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                if (wake_.wait_for(lock, std::chrono::milliseconds(kRetryMs),
                                   [this] { return stop_.load(); }))
                    return false;
            }
            auto out = NewStream(wav_);
            platform::PulseStream* stream = out.get();
            if (!SetStream(std::move(out)))
                return false;
            if (stream->Open())
                return true;
        }
    }

    // False when stopped meanwhile: the stream is then interrupted at once.
    bool SetStream(std::unique_ptr<platform::PulseStream> out)
    {
        std::lock_guard lock(mutex_);
        out_ = std::move(out);
        if (stop_ && out_)
            out_->Interrupt();
        return !stop_;
    }

    // True when the sound ended or was stopped; false when the server gave up on it.
    bool Play()
    {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly)) {
            failed_ = true;
            return true;
        }
        const platform::PcmFormat format{wav_.bits, wav_.channels, wav_.rate};
        std::vector<char> chunk(format.BytesFor(kChunkMs));  // whole frames
        bool heardSome = false;
        do {
            if (!file.seek(wav_.dataOffset))
                break;
            std::int64_t left = wav_.dataBytes;
            while (left > 0 && !stop_) {
                const qint64 n =
                    file.read(chunk.data(), std::min<std::int64_t>(left, qint64(chunk.size())));
                if (n <= 0)
                    break;  // the file shrank: it plays what is left of it
                if (!out_->Write(chunk.data(), size_t(n))) {
                    failed_ = !stop_;
                    return stop_;
                }
                left -= n;
                heardSome = true;
            }
        } while (loop_ && !stop_ && heardSome);
        // Once stopped, the stream is closed at once: what it holds is not heard.
        if (!stop_)
            out_->Drain();
        return true;
    }

    std::mutex mutex_;  // guards out_ and stop_'s wake-up against Stop()
    std::condition_variable wake_;
    std::unique_ptr<platform::PulseStream> out_;
    const QString path_;
    const platform::WavInfo wav_;
    const bool loop_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

// The one sound that plays (or last played), and those stopped that are still ending.
// Touched on the application thread only.
struct Channel {
    std::unique_ptr<Sound> current;
    std::vector<std::unique_ptr<Sound>> ending;
    bool cleanupRegistered = false;
};

Channel& channel()
{
    static Channel instance;
    return instance;
}

void stopSound()
{
    Channel& c = channel();
    // The ones that ended are joined at once; the others go on ending by themselves.
    std::erase_if(c.ending, [](const std::unique_ptr<Sound>& s) { return s->Done(); });
    if (c.current) {
        c.current->Stop();
        c.ending.push_back(std::move(c.current));
    }
}

// Runs before the application tears down, so that no sound outlives it.
void dropChannel()
{
    Channel& c = channel();
    c.current.reset();
    c.ending.clear();
    c.cleanupRegistered = false;
}

bool isPlaying()
{
    const Sound* sound = channel().current.get();
    return sound && !sound->Done();
}

// Plays `sound` to its end inside a local event loop, so that the caller's timers go on and
// another call may replace or stop it meanwhile. False when the player gave up.
bool waitUntilDone(const Sound* sound, std::int64_t durationMs)
{
    // A player that never reports the end must not hold the caller for ever; one that is slow
    // to start (a sound server waking up) is given this much past the sound's length.
    constexpr std::int64_t kLateEndMs = 3000;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (channel().current.get() != sound || sound->Done())
            loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(std::chrono::milliseconds(durationMs + kLateEndMs), &loop,
                       &QEventLoop::quit);
    loop.exec();
    return channel().current.get() != sound || !sound->Failed();
}

int play(const char* soundName, std::uint16_t flags)
{
    if (!soundName) {
        stopSound();
        return 1;
    }
    // A missing or unplayable file plays nothing, and leaves the sound that plays alone.
    const QString path = platform::FindSoundFile(soundName);
    if (path.isEmpty()) {
        qCWarning(platform::lcSound).noquote()
            << QString::fromLocal8Bit(soundName) << "is not played: no such file";
        return 0;
    }
    const platform::WavInfo wav = platform::ReadWavInfo(path);
    if (!wav.playable) {
        qCWarning(platform::lcSound).noquote() << path << "is not played:" << wav.refusal;
        return 0;
    }
    if ((flags & SND_NOSTOP) && isPlaying())
        return 0;

    // The caller (the window) waits for the server within kServerAnswerMs at most; a sound
    // that cannot start by then fails, and its ring falls back to the beeps.
    auto out = NewStream(wav);
    if (!out->Open()) {
        qCWarning(platform::lcSound).noquote()
            << path << "is not played: the sound server did not take it";
        return 0;
    }
    stopSound();
    Channel& c = channel();
    if (!c.cleanupRegistered) {
        qAddPostRoutine(dropChannel);
        c.cleanupRegistered = true;
    }
    const bool async = flags & SND_ASYNC;
    // Looping only in the background: a looped sound played in the call would never return.
    c.current = std::make_unique<Sound>(std::move(out), path, wav, async && (flags & SND_LOOP));
    if (async)
        return 1;
    return waitUntilDone(c.current.get(), wav.durationMs) ? 1 : 0;
}

// Runs `f` on the application's thread, or gives `fallback` when there is no application.
template <typename F>
auto onAppThread(F f, decltype(f()) fallback)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return fallback;
    if (QThread::currentThread() == app->thread())
        return f();
    decltype(f()) result = fallback;
    QMetaObject::invokeMethod(
        app, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}

}  // namespace

extern "C" {

MMSYSTEM_EXPORT uint16_t waveOutGetNumDevs(void)
{
    return onAppThread(
        [] {
            const int count = platform::CountSoundOutputs();
            return static_cast<std::uint16_t>(std::clamp(count, 0, 0xFFFF));
        },
        std::uint16_t(0));
}

MMSYSTEM_EXPORT int sndPlaySound(const char* soundName, uint16_t flags)
{
    return onAppThread([=] { return play(soundName, flags); }, 0);
}

}  // extern "C"
