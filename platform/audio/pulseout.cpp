#include "platform/audio/pulseout.h"

#include "platform/logging.h"

#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/simple.h>

#include <chrono>
#include <mutex>

namespace platform {

namespace {

// The trace of the server's comings and goings under tocalis.platform.sound, shared by
// everything that plays: the first failure after a success says the server is away (and
// then at most every ten seconds while it stays away), the first success after says it is
// back.
std::mutex g_traceMutex;
bool g_away = false;
std::chrono::steady_clock::time_point g_lastAwayTrace;

void NoteAway(const char* what, const char* why)
{
    constexpr auto kAgain = std::chrono::seconds(10);
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(g_traceMutex);
    if (!g_away) {
        qCWarning(lcSound) << "the sound server is away (" << what << ":" << why
                           << "): each sound asked for tries it again";
    } else if (now - g_lastAwayTrace >= kAgain) {
        qCWarning(lcSound) << "the sound server is still away (" << what << ":" << why << ")";
    } else {
        return;
    }
    g_away = true;
    g_lastAwayTrace = now;
}

void NoteBack()
{
    std::lock_guard lock(g_traceMutex);
    if (!g_away)
        return;
    g_away = false;
    qCWarning(lcSound) << "the sound server is back";
}

}  // namespace

struct PulseStream::Impl {
    pa_simple* simple = nullptr;
    const char* name = "";
};

PulseStream::PulseStream(Impl* impl) : impl_(impl) {}

PulseStream::~PulseStream()
{
    if (impl_->simple)
        pa_simple_free(impl_->simple);
    delete impl_;
}

std::unique_ptr<PulseStream> PulseStream::Open(const PcmFormat& format, const char* name,
                                               int bufferMs)
{
    pa_sample_spec spec{};
    spec.format = format.bits == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    spec.channels = std::uint8_t(format.channels);
    spec.rate = std::uint32_t(format.rate);
    pa_channel_map map;
    // WAVE-EX order, as a WAV file with more than two channels lays them out.
    if (!pa_sample_spec_valid(&spec) ||
        !pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_WAVEEX)) {
        NoteAway(name, "a format the sound server does not take");
        return nullptr;
    }
    pa_buffer_attr attr;
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = std::uint32_t(format.BytesFor(bufferMs));
    attr.prebuf = std::uint32_t(-1);
    attr.minreq = std::uint32_t(-1);
    attr.fragsize = std::uint32_t(-1);
    int error = 0;
    pa_simple* simple = pa_simple_new(nullptr, "Tocalis", PA_STREAM_PLAYBACK, nullptr, name,
                                      &spec, &map, &attr, &error);
    if (!simple) {
        NoteAway(name, pa_strerror(error));
        return nullptr;
    }
    NoteBack();
    return std::unique_ptr<PulseStream>(new PulseStream(new Impl{simple, name}));
}

bool PulseStream::Write(const void* data, std::size_t bytes)
{
    int error = 0;
    if (pa_simple_write(impl_->simple, data, bytes, &error) < 0) {
        NoteAway(impl_->name, pa_strerror(error));
        return false;
    }
    return true;
}

void PulseStream::Drain()
{
    int error = 0;
    pa_simple_drain(impl_->simple, &error);
}

void PulseStream::Flush()
{
    int error = 0;
    pa_simple_flush(impl_->simple, &error);
}

namespace {

struct Count {
    pa_context* context = nullptr;
    int outputs = 0;
    bool listed = false;
    bool failed = false;
};

void OnState(pa_context* context, void* data)
{
    auto* count = static_cast<Count*>(data);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
        auto onSink = [](pa_context*, const pa_sink_info* info, int last, void* d) {
            auto* c = static_cast<Count*>(d);
            if (last)
                c->listed = true;
            else if (info)
                ++c->outputs;
        };
        pa_operation* op = pa_context_get_sink_info_list(context, onSink, count);
        if (op)
            pa_operation_unref(op);
        else
            count->failed = true;
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        count->failed = true;
        break;
    default:
        break;
    }
}

}  // namespace

int CountSoundOutputs()
{
    // A server that accepts and never answers must not hold the caller.
    constexpr auto kAnswer = std::chrono::milliseconds(2000);
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return 0;
    Count count;
    count.context = pa_context_new(pa_mainloop_get_api(loop), "Tocalis");
    if (count.context) {
        pa_context_set_state_callback(count.context, OnState, &count);
        if (pa_context_connect(count.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            count.failed = true;
        const auto deadline = std::chrono::steady_clock::now() + kAnswer;
        while (!count.listed && !count.failed) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || pa_mainloop_prepare(loop, int(left.count())) < 0 ||
                pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
                break;
        }
        pa_context_disconnect(count.context);
        pa_context_unref(count.context);
    }
    pa_mainloop_free(loop);
    if (!count.listed) {
        NoteAway("the device count", "no answer");
        return 0;
    }
    NoteBack();
    return count.outputs;
}

}  // namespace platform
