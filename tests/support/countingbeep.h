// A beep sink for tests: counts the beeps and the clears, installed for its lifetime.
#pragma once

#include "platform/sound/beep.h"

namespace testing_support {

class CountingBeep final : public platform::BeepSink {
public:
    CountingBeep() { platform::SetBeepSink(this); }
    ~CountingBeep() override { platform::SetBeepSink(nullptr); }
    CountingBeep(const CountingBeep&) = delete;
    CountingBeep& operator=(const CountingBeep&) = delete;

    void Beep() override { ++beeps; }
    void ClearBeeps() override { ++clears; }

    // Beeps since the last call.
    int Take()
    {
        const int n = beeps;
        beeps = 0;
        return n;
    }

    int beeps = 0;
    int clears = 0;
};

}  // namespace testing_support
