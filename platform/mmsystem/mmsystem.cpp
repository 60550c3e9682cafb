// The multimedia library: WAV files played through the sound server, one channel.
//
// A sound is read from its file a little at a time and played on a thread of its own, so
// that a file of any length takes no more memory. The stream is opened within the call, so
// that a call answers whether the sound started; a server that went away is tried again at
// the next sound. Calls are carried to the thread of the QCoreApplication and wait for it;
// without an application there is no sound.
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
#include <memory>
#include <thread>
#include <vector>

#define MMSYSTEM_EXPORT __attribute__((visibility("default")))

namespace {

// What the server buffers ahead: a stop is heard within about this much.
constexpr int kBufferMs = 150;
constexpr int kChunkMs = 20;

// One sound, played from its file on a thread of its own until its end or Stop().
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

    void Stop() { stop_ = true; }
    bool Done() const { return done_; }
    bool Failed() const { return failed_; }

private:
    void Run()
    {
        Play();
        // Freed here, on the thread that wrote to it.
        out_.reset();
        done_ = true;
    }

    void Play()
    {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly)) {
            failed_ = true;
            return;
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
                    failed_ = true;
                    return;
                }
                left -= n;
                heardSome = true;
            }
        } while (loop_ && !stop_ && heardSome);
        if (stop_)
            out_->Flush();
        else
            out_->Drain();
    }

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

    std::unique_ptr<platform::PulseStream> out =
        platform::PulseStream::Open({wav.bits, wav.channels, wav.rate}, "Son", kBufferMs);
    if (!out)
        return 0;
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
