// A beep sink for tests, installed for its lifetime. It counts the beeps asked for and the
// clears, and plays the queue as the tone beep does, on the injected clock: beeps one after
// the other, each kBeepMs long, at most kMaxQueuedBeeps waiting or playing, a clear dropping
// the beeps it names that have not begun while the one being heard ends. A beep asked for
// begins only once the clock has moved past the moment it was asked for (the output takes
// it from the queue after the call), so a clear at that same moment still drops it.
#pragma once

#include "platform/sound/beep.h"
#include "platform/time/clock.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace testing_support {

class CountingBeep final : public platform::BeepSink {
public:
    using Kind = platform::BeepKind;

    struct Heard {
        Kind kind;
        long long startMs;  // on the steady clock, in milliseconds
        long long endMs;
    };

    CountingBeep() = default;
    CountingBeep(const CountingBeep&) = delete;
    CountingBeep& operator=(const CountingBeep&) = delete;

    void Beep(Kind kind) override
    {
        ++beeps;
        Play();
        if (int(queued_.size()) + (endMs_ > NowMs() ? 1 : 0) >= platform::kMaxQueuedBeeps) {
            ++droppedFull;
            return;
        }
        queued_.push_back({kind, NowMs()});
    }
    void ClearBeeps(platform::BeepsToClear which) override
    {
        ++clears;
        Play();
        const auto named = [which](const Asked& a) {
            return which == platform::BeepsToClear::All || a.kind == Kind::Ring;
        };
        const auto gone = std::remove_if(queued_.begin(), queued_.end(), named);
        droppedByClear += int(queued_.end() - gone);
        queued_.erase(gone, queued_.end());
    }

    // Beeps asked for since the last call.
    int Take()
    {
        const int n = beeps;
        beeps = 0;
        return n;
    }

    static long long NowMs()
    {
        return std::llround(platform::CurrentClock().SteadyNow() * 86400000.0);
    }

    // Every beep begun so far, in order.
    const std::vector<Heard>& HeardBeeps()
    {
        Play();
        return heard_;
    }
    // Beeps of that kind begun at or after `fromMs` (and before `toMs`).
    int HeardFrom(long long fromMs, Kind kind, long long toMs = 1LL << 62)
    {
        Play();
        return int(std::count_if(heard_.begin(), heard_.end(), [&](const Heard& h) {
            return h.kind == kind && h.startMs >= fromMs && h.startMs < toMs;
        }));
    }
    // When the last sound of that kind begun so far ends (or ended); -1 if none.
    long long SoundEndMs(Kind kind)
    {
        Play();
        for (auto h = heard_.rbegin(); h != heard_.rend(); ++h)
            if (h->kind == kind)
                return h->endMs;
        return -1;
    }
    // Beeps waiting, not yet begun.
    int Queued()
    {
        Play();
        return int(queued_.size());
    }
    // How long from now until the queue has played everything in it.
    long long BacklogMs()
    {
        Play();
        long long end = endMs_;
        for (const Asked& a : queued_)
            end = std::max(end, a.atMs) + platform::kBeepMs;
        return std::max(0LL, end - NowMs());
    }

    int beeps = 0;           // asked for (since the last Take)
    int clears = 0;          // clears of either kind
    int droppedByClear = 0;  // beeps a clear dropped before they began
    int droppedFull = 0;     // beeps refused by a full queue

private:
    struct Asked {
        Kind kind;
        long long atMs;
    };

    // The output takes the next beep once the previous one has ended.
    void Play()
    {
        const long long now = NowMs();
        while (!queued_.empty()) {
            const Asked next = queued_.front();
            const long long start = std::max(endMs_, next.atMs);
            // A beep asked for at this very moment has not been taken yet.
            if (start > now || next.atMs == now)
                break;
            heard_.push_back({next.kind, start, start + platform::kBeepMs});
            endMs_ = start + platform::kBeepMs;
            queued_.pop_front();
        }
    }

    std::deque<Asked> queued_;
    std::vector<Heard> heard_;
    long long endMs_ = -(1LL << 62);  // when the last beep begun ends
    platform::ScopedBeepSink installed_{this};  // last: the queue is ready before a beep
};

}  // namespace testing_support
