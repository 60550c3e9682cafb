#include "platform/audio/pulseout.h"

#include "platform/logging.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// The trace of the server's comings and goings under tocalis.platform.sound, shared by
// everything that plays: the first failure after a success says the server is away (and
// then at most every ten seconds while it stays away), the first success after says it is
// back.
std::mutex g_traceMutex;
bool g_away = false;
Clock::time_point g_lastAwayTrace;

void NoteAway(const char* what, const std::string& why)
{
    constexpr auto kAgain = std::chrono::seconds(10);
    const auto now = Clock::now();
    std::lock_guard lock(g_traceMutex);
    if (!g_away) {
        qCWarning(lcSound, "the sound server is away (%s: %s): each sound asked for tries it again",
                  what, why.c_str());
    } else if (now - g_lastAwayTrace >= kAgain) {
        qCWarning(lcSound, "the sound server is still away (%s: %s)", what, why.c_str());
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

std::string NoAnswer(int ms) { return "no answer within " + std::to_string(ms) + " ms"; }

// A connection to the server on a loop of its own, which runs only while its owner waits on
// it, and never past the owner's deadline: libpulse's own waits (30 s for a reply, none at
// all for room in a stream's buffer) are not ours.
class Connection {
public:
    Connection()
        : loop_(pa_mainloop_new()),
          context_(loop_ ? pa_context_new(pa_mainloop_get_api(loop_), "Tocalis") : nullptr)
    {
    }
    ~Connection()
    {
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_)
            pa_mainloop_free(loop_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    pa_context* Context() const { return context_; }
    bool Interrupted() const { return interrupted_.load(); }
    std::string Error() const
    {
        return pa_strerror(context_ ? pa_context_errno(context_) : PA_ERR_INTERNAL);
    }

    // Connects, waiting for the server at most `ms`, until `deadline`: empty once ready,
    // otherwise why not. The program starts no server of its own: the session's is there or
    // not, and a spawn would not be bounded.
    std::string Connect(Clock::time_point deadline, int ms)
    {
        if (!context_ || pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return Error();
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY)
                return {};
            if (!PA_CONTEXT_IS_GOOD(state))
                return Error();
            if (!Iterate(deadline))
                return NoAnswer(ms);
        }
    }

    // Handles what has come and sends what is queued, waiting for the server at most until
    // `deadline`; false past it, once interrupted, or when the loop fails.
    bool Iterate(Clock::time_point deadline)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        return left.count() > 0 && Poll(std::min<long long>(left.count(), 1'000'000'000));
    }

    // What is queued goes out now, without waiting for the server.
    void Send() { Poll(0); }

    void Interrupt()
    {
        interrupted_.store(true);
        if (loop_)
            pa_mainloop_wakeup(loop_);
    }

private:
    bool Poll(long long microseconds)
    {
        if (interrupted_.load() || pa_mainloop_prepare(loop_, int(microseconds)) < 0)
            return false;
        // The preparation empties the loop's wake-up pipe: an Interrupt since then has filled
        // it again, and one before is seen here.
        if (interrupted_.load())
            pa_mainloop_wakeup(loop_);
        if (pa_mainloop_poll(loop_) < 0)
            return false;
        return pa_mainloop_dispatch(loop_) >= 0 && !interrupted_.load();
    }

    pa_mainloop* const loop_;
    pa_context* const context_;
    std::atomic<bool> interrupted_{false};
};

}  // namespace

struct PulseStream::Impl {
    PcmFormat format;
    const char* name;
    int bufferMs;
    Connection connection;
    pa_stream* stream = nullptr;

    ~Impl()
    {
        if (stream) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
    }

    // Fails the call, tracing why unless the owner interrupted it.
    bool Away(const std::string& why) const
    {
        if (!connection.Interrupted())
            NoteAway(name, why);
        return false;
    }
    bool Lost() const { return Away(connection.Error()); }
};

PulseStream::PulseStream(const PcmFormat& format, const char* name, int bufferMs)
    : impl_(new Impl{format, name, bufferMs, {}})
{
}

PulseStream::~PulseStream() = default;

void PulseStream::Interrupt() { impl_->connection.Interrupt(); }

bool PulseStream::Open()
{
    Impl& d = *impl_;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kServerAnswerMs);
    pa_sample_spec spec{};
    spec.format = d.format.bits == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    spec.channels = std::uint8_t(d.format.channels);
    spec.rate = std::uint32_t(d.format.rate);
    pa_channel_map map;
    // WAVE-EX order, as a WAV file with more than two channels lays them out.
    if (!pa_sample_spec_valid(&spec) ||
        !pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_WAVEEX))
        return d.Away("a format the sound server does not take");
    if (const std::string why = d.connection.Connect(deadline, kServerAnswerMs); !why.empty())
        return d.Away(why);
    d.stream = pa_stream_new(d.connection.Context(), d.name, &spec, &map);
    if (!d.stream)
        return d.Away(d.connection.Error());
    pa_buffer_attr attr;
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = std::uint32_t(d.format.BytesFor(d.bufferMs));
    attr.prebuf = std::uint32_t(-1);
    attr.minreq = std::uint32_t(-1);
    attr.fragsize = std::uint32_t(-1);
    // The buffer as the latency asked for, as the simple API gave it.
    if (pa_stream_connect_playback(d.stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                   nullptr) < 0)
        return d.Away(d.connection.Error());
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(d.stream);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state))
            return d.Away(d.connection.Error());
        if (!d.connection.Iterate(deadline))
            return d.Away(NoAnswer(kServerAnswerMs));
    }
    NoteBack();
    return true;
}

bool PulseStream::Write(const void* data, std::size_t bytes)
{
    Impl& d = *impl_;
    if (!d.stream)
        return false;
    const auto* from = static_cast<const char*>(data);
    while (bytes > 0) {
        const auto stalled = Clock::now() + std::chrono::milliseconds(kServerStallMs);
        std::size_t room = 0;
        while ((room = pa_stream_writable_size(d.stream)) == 0) {
            if (!d.connection.Iterate(stalled)) {
                if (Clock::now() >= stalled)
                    return d.Away("took nothing for " + std::to_string(kServerStallMs) + " ms");
                return d.Lost();
            }
        }
        if (room == std::size_t(-1))
            return d.Lost();
        const std::size_t n = std::min(room, bytes);
        if (pa_stream_write(d.stream, from, n, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return d.Lost();
        from += n;
        bytes -= n;
    }
    d.connection.Send();
    return pa_stream_get_state(d.stream) == PA_STREAM_READY || d.Lost();
}

bool PulseStream::Drain()
{
    Impl& d = *impl_;
    if (!d.stream)
        return false;
    pa_operation* op = pa_stream_drain(d.stream, nullptr, nullptr);
    if (!op)
        return d.Lost();
    // What the server holds plays within its buffer; past that, it stalled.
    const auto deadline = Clock::now() + std::chrono::milliseconds(d.bufferMs + kServerStallMs);
    bool drained = true;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        if (!d.connection.Iterate(deadline)) {
            drained = Clock::now() < deadline
                          ? d.Lost()
                          : d.Away("did not play out in " +
                                   std::to_string(d.bufferMs + kServerStallMs) + " ms");
            break;
        }
    }
    pa_operation_unref(op);
    return drained && pa_stream_get_state(d.stream) == PA_STREAM_READY;
}

namespace {

struct Count {
    int outputs = 0;
    bool listed = false;
};

}  // namespace

int CountSoundOutputs()
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(kOutputCountMs);
    Connection connection;
    if (const std::string why = connection.Connect(deadline, kOutputCountMs); !why.empty()) {
        NoteAway("the device count", why);
        return 0;
    }
    Count count;
    auto onSink = [](pa_context*, const pa_sink_info* info, int last, void* data) {
        auto* c = static_cast<Count*>(data);
        if (last)
            c->listed = true;
        else if (info)
            ++c->outputs;
    };
    pa_operation* op = pa_context_get_sink_info_list(connection.Context(), onSink, &count);
    while (op && !count.listed && pa_operation_get_state(op) == PA_OPERATION_RUNNING &&
           connection.Iterate(deadline)) {
    }
    if (op)
        pa_operation_unref(op);
    if (!count.listed) {
        NoteAway("the device count", NoAnswer(kOutputCountMs));
        return 0;
    }
    NoteBack();
    return count.outputs;
}

}  // namespace platform
