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

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

namespace platform {
namespace {

constexpr double kToneHz = 880.0;
constexpr int kToneMs = 60;
constexpr int kGapMs = 40;     // keeps beeps in a row distinct
constexpr int kFadeMs = 5;     // a raised-cosine edge: no click at either end
constexpr double kLevel = 0.4;  // of full scale
// What the sink buffers still plays after ClearBeeps, so keep it short. Below about
// 80 ms the server may ask to pre-buffer more than the sink writes, and nothing plays.
constexpr int kSinkBufferMs = BUFMS;

// One beep as 16-bit mono samples: the tone with soft edges, then silence.
QByteArray makeBeep(int sampleRate)
{
    const int toneFrames = sampleRate * kToneMs / 1000;
    const int gapFrames = sampleRate * kGapMs / 1000;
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

// The queue of beeps, read by the sink in pull mode. It hands out only the beeps
// queued, never silence, so the sink goes idle when the queue is empty.
class BeepQueue : public QIODevice {
public:
    BeepQueue(QByteArray beep, QObject* parent) : QIODevice(parent), beep_(std::move(beep))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }

    qint64 bytesAvailable() const override
    {
        std::lock_guard lock(mutex_);
        return remaining() + QIODevice::bytesAvailable();
    }

    // False when the queue is full: the beep is dropped.
    bool push()
    {
        std::lock_guard lock(mutex_);
        if (pending_ >= kMaxQueuedBeeps)
            return false;
        ++pending_;
        return true;
    }

    // The beep being handed out ends its tone (cutting it would click); the rest goes.
    void clear()
    {
        std::lock_guard lock(mutex_);
        pending_ = offset_ > 0 ? 1 : 0;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        std::lock_guard lock(mutex_);
        qint64 done = 0;
        while (done < maxSize && pending_ > 0) {
            const qint64 n = std::min<qint64>(maxSize - done, beep_.size() - offset_);
            std::memcpy(data + done, beep_.constData() + offset_, size_t(n));
            done += n;
            offset_ += n;
            if (offset_ == beep_.size()) {
                offset_ = 0;
                --pending_;
            }
        }
        return done;
    }

    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 remaining() const { return pending_ > 0 ? pending_ * beep_.size() - offset_ : 0; }

    const QByteArray beep_;
    mutable std::mutex mutex_;
    int pending_ = 0;    // beeps not yet fully handed out, the current one included
    qint64 offset_ = 0;  // bytes of the current beep already handed out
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

class ToneBeepSink final : public BeepSink {
public:
    void Beep() override
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            RingBell();
            return;
        }
        // The sink lives on the application's thread; a beep from elsewhere goes there.
        if (QThread::currentThread() != app->thread()) {
            QMetaObject::invokeMethod(app, [this] { Beep(); }, Qt::QueuedConnection);
            return;
        }
        if (!ensureSink()) {
            RingBell();
            return;
        }
        if (!queue_->push())
            return;
        wake();
    }

    void ClearBeeps() override
    {
        if (queue_)
            queue_->clear();
    }

private:
    // Created at the first beep, so that installing costs nothing at start-up.
    bool ensureSink()
    {
        if (sink_ && queue_)
            return true;
        if (QMediaDevices::audioOutputs().isEmpty())
            return false;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return false;
        const QAudioFormat format = chooseFormat(device);
        // Both belong to the application object, so they go before it does.
        QCoreApplication* app = QCoreApplication::instance();
        sink_ = new QAudioSink(device, format, app);
        sink_->setBufferSize(format.bytesForDuration(qint64(kSinkBufferMs) * 1000));
        queue_ = new BeepQueue(makeBeep(format.sampleRate()), sink_);
        return true;
    }

    // An idle or stopped sink does not read again by itself: start it on the queue.
    void wake()
    {
        const QAudio::State state = sink_->state();
        if (state == QAudio::ActiveState)
            return;
        sink_->start(queue_);
        if (isFailure(sink_->error()) || sink_->state() == QAudio::StoppedState) {
            dropSink();
            RingBell();
        }
    }

    // A failed output is left behind; the next beep tries the default output again.
    void dropSink()
    {
        if (sink_)
            sink_->deleteLater();
        sink_ = nullptr;
        queue_ = nullptr;
    }

    QPointer<QAudioSink> sink_;
    QPointer<BeepQueue> queue_;
};

}  // namespace

void InstallToneBeep()
{
    static ToneBeepSink sink;
    SetBeepSink(&sink);
}

}  // namespace platform
