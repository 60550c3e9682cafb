// The tone itself, played through the sound server on a thread of its own. It is built into
// the multimedia library, so that a program links none of it and loads it only when it first
// beeps (see tonebeep.h). Its bell is the program's, handed over at the entry.
#include "platform/audio/tonebeep.h"

#include "platform/audio/pulseout.h"
#include "platform/sound/beep.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numbers>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr double kToneHz = 880.0;
constexpr int kFadeMs = 5;       // a raised-cosine edge: no click at either end
constexpr double kLevel = 0.35;  // of full scale: with a WAV at 0.6 on top, no clipping
constexpr PcmFormat kFormat{16, 1, 48000};
// Silence before a beep that starts the output: the server may drop the first moments of
// a stream that starts, and they must not be the tone's.
constexpr int kLeadMs = 30;
// What the server buffers still plays after ClearBeeps, so keep it short. Below about
// 80 ms the server may ask to pre-buffer more than the stream holds, and nothing plays.
constexpr int kSinkBufferMs = 100;
// What is handed to the server at a time: ClearBeeps reaches what lies behind it.
constexpr int kChunkMs = 10;
// What a program waits for at its exit covers the whole tail of the last beep.
static_assert(kToneOutputClosedMs >= kLeadMs + kBeepMs + kSinkBufferMs + kToneIdleCloseMs);

// One beep as 16-bit mono samples: the tone with soft edges, then silence.
QByteArray makeBeep(int sampleRate)
{
    const int toneFrames = sampleRate * kBeepToneMs / 1000;
    const int gapFrames = sampleRate * kBeepPauseMs / 1000;
    const int fadeFrames = sampleRate * kFadeMs / 1000;
    QByteArray bytes(qsizetype(toneFrames + gapFrames) * 2, '\0');
    auto* out = reinterpret_cast<qint16*>(bytes.data());
    for (int i = 0; i < toneFrames; ++i) {
        const int edge = std::min(i, toneFrames - 1 - i);
        double gain = 1.0;
        if (edge < fadeFrames)
            gain = 0.5 - 0.5 * std::cos(std::numbers::pi * edge / fadeFrames);
        const double phase = 2.0 * std::numbers::pi * kToneHz * i / sampleRate;
        out[i] = qint16(std::lround(32767.0 * kLevel * gain * std::sin(phase)));
    }
    return bytes;
}

// The beeps waiting, oldest first, each with its kind. Its room is fixed, so the audio
// thread that reads the queue never allocates.
class BeepList {
public:
    int size() const { return n_; }
    BeepKind at(int i) const { return kinds_[size_t(i)]; }

    // False when full: the beep is dropped.
    bool push(BeepKind kind)
    {
        if (n_ == kMaxQueuedBeeps)
            return false;
        kinds_[size_t(n_++)] = kind;
        return true;
    }

    void popFront()
    {
        std::copy(kinds_.begin() + 1, kinds_.begin() + n_, kinds_.begin());
        --n_;
    }

    // Drops, from position `from` on, the beeps that `which` names; the others keep their
    // order.
    void drop(int from, BeepsToClear which)
    {
        int kept = from;
        for (int i = from; i < n_; ++i)
            if (which == BeepsToClear::Ring && kinds_[size_t(i)] == BeepKind::Command)
                kinds_[size_t(kept++)] = kinds_[size_t(i)];
        n_ = kept;
    }

private:
    std::array<BeepKind, kMaxQueuedBeeps> kinds_{};
    int n_ = 0;
};

// The queue of beeps, read by the player. A beep that finds the queue at rest comes after a
// short lead of silence. After the last beep it hands out one buffer of silence, so that the
// server, which starts playing only once its buffer holds enough, starts on a lone short beep
// too; then nothing. Guarded by its owner's mutex.
class BeepQueue {
public:
    BeepQueue(QByteArray beep, qint64 leadBytes, qint64 tailBytes)
        : beep_(std::move(beep)), leadBytes_(leadBytes), tailBytes_(tailBytes)
    {
    }

    // False when the queue is full: the beep is dropped.
    bool push(BeepKind kind)
    {
        const bool idle = pending_.size() == 0 && tail_ == 0;
        if (!pending_.push(kind))
            return false;
        if (idle)
            lead_ = leadBytes_;
        tail_ = 0;
        return true;
    }

    bool empty() const { return pending_.size() == 0 && lead_ == 0 && tail_ == 0; }

    // Beeps not yet handed out, which the queue forgets.
    int takeAll()
    {
        lead_ = 0;
        tail_ = 0;
        const int lost = pending_.size() - (std::exchange(offset_, 0) > 0 ? 1 : 0);
        pending_.drop(0, BeepsToClear::All);
        return lost;
    }

    // The beep being handed out ends (cutting its tone would click); of the others, those
    // named go.
    void clear(BeepsToClear which)
    {
        pending_.drop(offset_ > 0 ? 1 : 0, which);
        if (pending_.size() == 0)
            lead_ = 0;
    }

    qint64 read(char* data, qint64 maxSize)
    {
        qint64 done = std::min(maxSize, lead_);
        std::memset(data, 0, size_t(done));
        lead_ -= done;
        while (done < maxSize && pending_.size() > 0) {
            const qint64 n = std::min<qint64>(maxSize - done, beep_.size() - offset_);
            std::memcpy(data + done, beep_.constData() + offset_, size_t(n));
            done += n;
            offset_ += n;
            if (offset_ == beep_.size()) {
                offset_ = 0;
                pending_.popFront();
                if (pending_.size() == 0)
                    tail_ = tailBytes_;
            }
        }
        const qint64 silence = std::min(maxSize - done, tail_);
        std::memset(data + done, 0, size_t(silence));
        tail_ -= silence;
        return done + silence;
    }

private:
    const QByteArray beep_;
    const qint64 leadBytes_;
    const qint64 tailBytes_;
    BeepList pending_;   // beeps not yet fully handed out, the current one first
    qint64 offset_ = 0;  // bytes of the current beep already handed out
    qint64 lead_ = 0;    // bytes of silence still to hand out before the first beep
    qint64 tail_ = 0;    // bytes of silence still to hand out after the last beep
};

// The beeps are played on a thread of their own, which opens a stream at the first beep
// after a rest and closes it after kToneIdleCloseMs without one: the caller never waits for
// the sound server, and a server that went away is tried again at the next beep. The beeps
// the server never took ring the bell instead, also those of a server that does not answer
// (the player waits for it within the bounds of pulseout.h).
class ToneBeepSink final : public BeepSink {
public:
    ToneBeepSink()
        : queue_(makeBeep(kFormat.rate), qint64(kFormat.BytesFor(kLeadMs)),
                 qint64(kFormat.BytesFor(kSinkBufferMs)))
    {
    }

    ~ToneBeepSink() override
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            // A player waiting on a server that does not answer must not hold the exit.
            if (out_)
                out_->Interrupt();
        }
        wake_.notify_all();
        if (worker_.joinable())
            worker_.join();
    }

    void Beep(BeepKind kind) override
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            RingBell();
            return;
        }
        // The bell rings on the application's thread; a beep from elsewhere goes there.
        if (QThread::currentThread() != app->thread()) {
            QMetaObject::invokeMethod(
                app, [this, kind] { Beep(kind); }, Qt::QueuedConnection);
            return;
        }
        // The player gets the beeps once the caller is back in the event loop: those asked
        // for in one go, and a clear in that same go, reach it together, so that the clear
        // drops them before any is heard however the threads are scheduled.
        std::lock_guard lock(mutex_);
        if (!asked_.push(kind) || handOverPosted_)
            return;
        handOverPosted_ = true;
        QMetaObject::invokeMethod(app, [this] { HandOver(); }, Qt::QueuedConnection);
    }

    void ClearBeeps(BeepsToClear which) override
    {
        std::lock_guard lock(mutex_);
        asked_.drop(0, which);
        queue_.clear(which);
    }

private:
    void HandOver()
    {
        {
            std::lock_guard lock(mutex_);
            handOverPosted_ = false;
            for (int i = 0; i < asked_.size(); ++i)
                queue_.push(asked_.at(i));  // past the queue's bound, dropped
            asked_.drop(0, BeepsToClear::All);
            if (!worker_.joinable())
                worker_ = std::thread([this] { Run(); });
        }
        wake_.notify_all();
    }

    void Run()
    {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            wake_.wait(lock, [this] { return stop_ || (!queue_.empty() && !lostPending_); });
            if (stop_)
                break;
            lock.unlock();
            PlayUntilIdle();
            lock.lock();
        }
    }

    void PlayUntilIdle()
    {
        PulseStream stream(kFormat, "Bip", kSinkBufferMs);
        {
            std::lock_guard lock(mutex_);
            if (stop_)
                return;
            out_ = &stream;
        }
        const bool played = Play(stream);
        bool stopped = false;
        {
            std::lock_guard lock(mutex_);
            out_ = nullptr;
            stopped = stop_;
        }
        // A wait the exit interrupted lost nothing: no bell then.
        if (!played && !stopped)
            Lost();
    }

    // Plays the queue until it has been empty for kToneIdleCloseMs; false when the server
    // did not take the stream or gave up on it.
    bool Play(PulseStream& out)
    {
        if (!out.Open())
            return false;
        std::vector<char> chunk(kFormat.BytesFor(kChunkMs));
        for (;;) {
            qint64 n = 0;
            {
                std::unique_lock lock(mutex_);
                n = queue_.read(chunk.data(), qint64(chunk.size()));
                if (n == 0) {
                    const bool more = wake_.wait_for(
                        lock, std::chrono::milliseconds(kToneIdleCloseMs),
                        [this] { return stop_ || !queue_.empty(); });
                    if (stop_)
                        return true;
                    if (!more)
                        break;
                    continue;
                }
            }
            if (!out.Write(chunk.data(), size_t(n)))
                return false;
        }
        out.Drain();
        return true;
    }

    // The beeps not heard ring the bell, counted on the application's thread: a ClearBeeps
    // made there before it gets to them drops them. Meanwhile the player waits.
    void Lost()
    {
        QCoreApplication* app = QCoreApplication::instance();
        std::lock_guard lock(mutex_);
        if (!app) {
            queue_.takeAll();
            return;
        }
        lostPending_ = true;
        QMetaObject::invokeMethod(
            app,
            [this] {
                int lost = 0;
                {
                    std::lock_guard lock(mutex_);
                    lost = queue_.takeAll();
                    lostPending_ = false;
                }
                wake_.notify_all();
                for (; lost > 0; --lost)
                    RingBell();
            },
            Qt::QueuedConnection);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    BeepQueue queue_;
    BeepList asked_;               // beeps not yet handed to the player, oldest first
    bool handOverPosted_ = false;  // HandOver is on its way
    bool stop_ = false;
    bool lostPending_ = false;  // the application's thread has yet to count the beeps lost
    PulseStream* out_ = nullptr;  // the player's stream while it has one
    std::thread worker_;
};

}  // namespace

}  // namespace platform

extern "C" __attribute__((visibility("default"))) platform::BeepSink* tocalisToneBeep(
    void (*bell)())
{
    // The library's own copy of the platform rings the program's bell.
    platform::SetBellHook([bell] {
        if (bell)
            bell();
    });
    static platform::ToneBeepSink sink;
    return &sink;
}
