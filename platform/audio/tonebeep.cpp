// The tone itself, over Qt Multimedia. It is built into the multimedia library, which
// carries Qt Multimedia already, so that a program links none of it and loads it only when
// it first beeps (see tonebeep.h). Its bell is the program's, handed over at the entry.
#include "platform/audio/tonebeep.h"

#include "platform/sound/beep.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QByteArray>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <utility>

namespace platform {
namespace {

constexpr double kToneHz = 880.0;
constexpr int kFadeMs = 5;       // a raised-cosine edge: no click at either end
constexpr double kLevel = 0.35;  // of full scale: with a WAV at 0.6 on top, no clipping
// Silence before a beep that starts the output: the server may drop the first moments of
// a stream that starts, and they must not be the tone's.
constexpr int kLeadMs = 30;
// What the sink buffers still plays after ClearBeeps, so keep it short. Below about
// 80 ms the server may ask to pre-buffer more than the sink writes, and nothing plays.
constexpr int kSinkBufferMs = 100;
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

// The queue of beeps, read by the sink in pull mode. A beep that finds the queue at rest
// comes after a short lead of silence. After the last beep it hands out one buffer of
// silence, so that the server, which starts playing only once its buffer holds enough,
// starts on a lone short beep too; then nothing, and the sink goes idle.
class BeepQueue : public QIODevice {
public:
    BeepQueue(QByteArray beep, qint64 leadBytes, qint64 tailBytes, QObject* parent)
        : QIODevice(parent), beep_(std::move(beep)), leadBytes_(leadBytes), tailBytes_(tailBytes)
    {
        // Unbuffered: a read-ahead would take beeps out of the reach of ClearBeeps.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }

    qint64 bytesAvailable() const override
    {
        std::lock_guard lock(mutex_);
        const qint64 beeps = pending_.size() > 0 ? pending_.size() * beep_.size() - offset_ : 0;
        return lead_ + beeps + tail_ + QIODevice::bytesAvailable();
    }

    // False when the queue is full: the beep is dropped.
    bool push(BeepKind kind)
    {
        std::lock_guard lock(mutex_);
        const bool idle = pending_.size() == 0 && tail_ == 0;
        if (!pending_.push(kind))
            return false;
        if (idle)
            lead_ = leadBytes_;
        tail_ = 0;
        return true;
    }

    bool empty() const
    {
        std::lock_guard lock(mutex_);
        return pending_.size() == 0 && lead_ == 0 && tail_ == 0;
    }

    // Beeps not yet handed out, which the queue forgets.
    int takeAll()
    {
        std::lock_guard lock(mutex_);
        lead_ = 0;
        const int lost = pending_.size() - (std::exchange(offset_, 0) > 0 ? 1 : 0);
        pending_.drop(0, BeepsToClear::All);
        return lost;
    }

    // The beep being handed out ends (cutting its tone would click); of the others, those
    // named go.
    void clear(BeepsToClear which)
    {
        std::lock_guard lock(mutex_);
        pending_.drop(offset_ > 0 ? 1 : 0, which);
        if (pending_.size() == 0)
            lead_ = 0;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        std::lock_guard lock(mutex_);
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

    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray beep_;
    const qint64 leadBytes_;
    const qint64 tailBytes_;
    mutable std::mutex mutex_;
    BeepList pending_;   // beeps not yet fully handed out, the current one first
    qint64 offset_ = 0;  // bytes of the current beep already handed out
    qint64 lead_ = 0;    // bytes of silence still to hand out before the first beep
    qint64 tail_ = 0;    // bytes of silence still to hand out after the last beep
};

// 16-bit mono at a rate the device takes, so the server has nothing to convert.
QAudioFormat chooseFormat(const QAudioDevice& device)
{
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Int16);
    format.setChannelCount(1);
    for (int rate : {48000, 44100}) {
        format.setSampleRate(rate);
        if (device.isFormatSupported(format))
            return format;
    }
    const int preferred = device.preferredFormat().sampleRate();
    format.setSampleRate(preferred > 0 ? preferred : 48000);
    return format;
}

bool isFailure(QAudio::Error error)
{
    return error == QAudio::OpenError || error == QAudio::IOError || error == QAudio::FatalError;
}

// Opening the output and starting the sink wait on the sound server, so they never run
// inside Beep(): they are posted to the application's event loop, and the beeps asked for
// meanwhile wait for them.
class ToneBeepSink final : public BeepSink {
public:
    void Beep(BeepKind kind) override
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            RingBell();
            return;
        }
        // The sink lives on the application's thread; a beep from elsewhere goes there.
        if (QThread::currentThread() != app->thread()) {
            QMetaObject::invokeMethod(
                app, [this, kind] { Beep(kind); }, Qt::QueuedConnection);
            return;
        }
        if (!queue_) {
            waiting_.push(kind);
            post();
        } else if (queue_->push(kind)) {
            idleClose_->stop();
            wake();
        }
    }

    void ClearBeeps(BeepsToClear which) override
    {
        waiting_.drop(0, which);
        if (queue_)
            queue_->clear(which);
    }

private:
    // One posted step at a time; it does whatever the state asks for when it runs.
    void post()
    {
        if (posted_)
            return;
        posted_ = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this] {
                posted_ = false;
                openAndStart();
            },
            Qt::QueuedConnection);
    }

    // The output is opened at the first beep, so that installing costs nothing at start-up.
    void openAndStart()
    {
        const BeepList waiting = std::exchange(waiting_, BeepList());
        if (!queue_ && !createSink()) {
            ringBells(waiting.size());
            return;
        }
        for (int i = 0; i < waiting.size(); ++i)
            queue_->push(waiting.at(i));
        if (sink_->state() == QAudio::StoppedState && !queue_->empty())
            start();
    }

    bool createSink()
    {
        if (QMediaDevices::audioOutputs().isEmpty())
            return false;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return false;
        const QAudioFormat format = chooseFormat(device);
        // All of it belongs to the application object, so it goes before the application.
        sink_ = new QAudioSink(device, format, QCoreApplication::instance());
        bufferBytes_ = format.bytesForDuration(qint64(kSinkBufferMs) * 1000);
        const qint64 leadBytes = format.bytesForDuration(qint64(kLeadMs) * 1000);
        queue_ = new BeepQueue(makeBeep(format.sampleRate()), leadBytes, bufferBytes_, sink_);
        idleClose_ = new QTimer(sink_);
        idleClose_->setSingleShot(true);
        idleClose_->setInterval(kToneIdleCloseMs);
        QObject::connect(idleClose_, &QTimer::timeout, sink_, [this] {
            if (sink_ && queue_ && queue_->empty() && sink_->state() == QAudio::IdleState)
                sink_->stop();
        });
        QObject::connect(sink_, &QAudioSink::stateChanged, sink_, [this](QAudio::State state) {
            if (!sink_)
                return;
            if (state == QAudio::StoppedState && isFailure(sink_->error()))
                fail();
            else if (state == QAudio::IdleState)
                idleClose_->start();
        });
        return true;
    }

    // An idle sink reads again once the queue says it has data; a stopped one is started.
    void wake()
    {
        const QAudio::State state = sink_->state();
        if (state == QAudio::IdleState)
            Q_EMIT queue_->readyRead();
        else if (state == QAudio::StoppedState)
            post();
    }

    void start()
    {
        // Asked for again at every start: the sink keeps what the server granted last
        // time, a little less at each reopening, until too little to start playing.
        sink_->setBufferSize(bufferBytes_);
        sink_->start(queue_);
        if (sink_ && (isFailure(sink_->error()) || sink_->state() == QAudio::StoppedState))
            fail();
    }

    // The beeps not heard ring the bell instead (an idle output that fails rings nothing).
    // The next beep tries the output again.
    void fail()
    {
        const int lost = queue_ ? queue_->takeAll() : 0;
        if (sink_)
            sink_->deleteLater();
        sink_ = nullptr;
        queue_ = nullptr;
        ringBells(lost);
    }

    static void ringBells(int n)
    {
        for (; n > 0; --n)
            RingBell();
    }

    QPointer<QAudioSink> sink_;
    QPointer<BeepQueue> queue_;
    QPointer<QTimer> idleClose_;
    qint64 bufferBytes_ = 0;
    BeepList waiting_;     // beeps asked for before the output was open
    bool posted_ = false;  // openAndStart is on its way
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
