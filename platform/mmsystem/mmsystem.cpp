// The multimedia library: WAV files through Qt Multimedia, one channel.
//
// Every Qt object here lives in the thread of the QCoreApplication; a call from another
// thread is carried there and waits for it. Without an application there is no sound.
#include "platform/mmsystem/mmsystem.h"

#include "platform/mmsystem/wavfile.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#define MMSYSTEM_EXPORT __attribute__((visibility("default")))

namespace {

// The one sound that plays (or last played). Touched on the application thread only.
struct Channel {
    QSoundEffect* effect = nullptr;
    bool cleanupRegistered = false;
};

Channel& channel()
{
    static Channel instance;
    return instance;
}

// Runs before the application tears down, so no sound outlives the audio back end.
void dropChannel()
{
    Channel& c = channel();
    delete c.effect;
    c.effect = nullptr;
    c.cleanupRegistered = false;
}

void stopSound()
{
    Channel& c = channel();
    // A new effect per sound: the old one, looped or not, is gone, so loops never stack.
    delete c.effect;
    c.effect = nullptr;
}

bool isPlaying()
{
    const QSoundEffect* effect = channel().effect;
    return effect && effect->isPlaying();
}

// Plays `effect` to its end inside a local event loop. False when the player gave up.
bool waitUntilDone(QSoundEffect* effect, std::int64_t durationMs)
{
    if (effect->status() == QSoundEffect::Error)
        return false;
    QEventLoop loop;
    bool failed = false;
    QObject::connect(effect, &QSoundEffect::playingChanged, &loop, [&] {
        if (!effect->isPlaying())
            loop.quit();
    });
    QObject::connect(effect, &QSoundEffect::statusChanged, &loop, [&] {
        if (effect->status() != QSoundEffect::Error)
            return;
        failed = true;
        loop.quit();
    });
    // Another call may replace or stop this sound while we wait.
    QObject::connect(effect, &QObject::destroyed, &loop, &QEventLoop::quit);
    // A player that never reports the end must not hold the caller for ever; one that is slow
    // to start (a sound server waking up) is given this much past the sound's length.
    constexpr std::int64_t kLateEndMs = 3000;
    QTimer::singleShot(std::chrono::milliseconds(durationMs + kLateEndMs), &loop,
                       &QEventLoop::quit);
    loop.exec();
    return !failed;
}

int play(const char* soundName, std::uint16_t flags)
{
    if (!soundName) {
        stopSound();
        return 1;
    }
    // A missing or unplayable file plays nothing, and leaves the sound that plays alone.
    const QString path = platform::FindSoundFile(soundName);
    if (path.isEmpty())
        return 0;
    const platform::WavInfo wav = platform::ReadWavInfo(path);
    if (!wav.playable)
        return 0;
    if ((flags & SND_NOSTOP) && isPlaying())
        return 0;
    if (QMediaDevices::audioOutputs().isEmpty())
        return 0;

    stopSound();
    Channel& c = channel();
    if (!c.cleanupRegistered) {
        qAddPostRoutine(dropChannel);
        c.cleanupRegistered = true;
    }
    const bool async = flags & SND_ASYNC;
    auto* effect = new QSoundEffect;
    c.effect = effect;
    effect->setSource(QUrl::fromLocalFile(path));
    // Looping only in the background: a looped sound played in the call would never return.
    effect->setLoopCount(async && (flags & SND_LOOP) ? QSoundEffect::Infinite : 1);
    effect->play();
    if (async)
        return 1;
    return waitUntilDone(effect, wav.durationMs) ? 1 : 0;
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
            const auto count = QMediaDevices::audioOutputs().size();
            return static_cast<std::uint16_t>(std::min<qsizetype>(count, 0xFFFF));
        },
        std::uint16_t(0));
}

MMSYSTEM_EXPORT int sndPlaySound(const char* soundName, uint16_t flags)
{
    return onAppThread([=] { return play(soundName, flags); }, 0);
}

}  // extern "C"
