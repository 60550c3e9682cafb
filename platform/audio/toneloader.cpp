// The program's side of the tone beep: the sink installed at start-up, which loads the
// tone from the multimedia library at its first need.
#include "platform/audio/tonebeep.h"

#include "platform/logging.h"
#include "platform/sound/beep.h"
#include "platform/sound/library.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>

namespace platform {
namespace {

using ToneBeepEntry = BeepSink* (*)(void (*bell)());

class ToneLoader final : public BeepSink {
public:
    void Beep(BeepKind kind) override
    {
        lastBeepMs_.store(NowMs());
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
        if (library < kFirstHandle)
            return nullptr;
        auto entry = reinterpret_cast<ToneBeepEntry>(GetProcAddress(library, kToneBeepEntry));
        if (!entry) {
            qCWarning(lcSound) << "the multimedia library has no tone; beeps ring the bell";
            FreeLibrary(library);
            return nullptr;
        }
        tone_ = entry(&RingBell);
        return tone_;
    }

    // Since the last beep asked for; -1 before the first.
    long long SinceLastBeepMs() const
    {
        const long long last = lastBeepMs_.load();
        return last < 0 ? -1 : NowMs() - last;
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
    std::atomic<long long> lastBeepMs_{-1};

    static long long NowMs()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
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

ProgramBeep::ProgramBeep()
{
    InstallToneBeep();
    SetBellHook([] { QApplication::beep(); });
}

ProgramBeep::~ProgramBeep()
{
    ClearBeeps();
    const long long since = Loader().SinceLastBeepMs();
    if (since >= 0 && since < kToneOutputClosedMs) {
        QEventLoop idle;
        QTimer::singleShot(int(kToneOutputClosedMs - since), &idle, &QEventLoop::quit);
        idle.exec();
    }
    SetBeepSink(nullptr);
}

}  // namespace platform
