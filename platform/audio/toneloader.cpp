// The program's side of the tone beep: the sink installed at start-up, which loads the
// tone from the multimedia library at its first need.
#include "platform/audio/tonebeep.h"

#include "platform/sound/beep.h"
#include "platform/sound/library.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>

namespace platform {
namespace {

using ToneBeepEntry = BeepSink* (*)(void (*bell)());

class ToneLoader final : public BeepSink {
public:
    void Beep(BeepKind kind) override
    {
        // The library is loaded on the application's thread; a first beep from elsewhere
        // goes there, as the tone's own beeps from elsewhere do.
        QCoreApplication* app = QCoreApplication::instance();
        if (!tried_.load() && app && QThread::currentThread() != app->thread()) {
            QMetaObject::invokeMethod(
                app, [this, kind] { Beep(kind); }, Qt::QueuedConnection);
            return;
        }
        if (BeepSink* tone = Tone())
            tone->Beep(kind);
        else
            RingBell();
    }

    void ClearBeeps(BeepsToClear which) override
    {
        if (tone_)
            tone_->ClearBeeps(which);
    }

    // The tone, loaded at the first call; null where there is none. The library stays.
    BeepSink* Tone()
    {
        if (tried_.load())
            return tone_;
        tried_.store(true);
        const HINSTANCE library = LoadLibrary(QStringLiteral("mmsystem"));
        if (library < 32)
            return nullptr;
        auto entry = reinterpret_cast<ToneBeepEntry>(GetProcAddress(library, kToneBeepEntry));
        if (!entry) {
            FreeLibrary(library);
            return nullptr;
        }
        tone_ = entry(&RingBell);
        return tone_;
    }

    // An installation after a failed load tries the library again.
    void Rearm()
    {
        if (!tone_)
            tried_.store(false);
    }

private:
    BeepSink* tone_ = nullptr;
    std::atomic<bool> tried_{false};  // read by a first beep from another thread
};

ToneLoader& Loader()
{
    static ToneLoader loader;
    return loader;
}

}  // namespace

void InstallToneBeep()
{
    Loader().Rearm();
    SetBeepSink(&Loader());
}

void LoadToneBeep()
{
    if (CurrentBeepSink() == &Loader())
        Loader().Tone();
}

}  // namespace platform
