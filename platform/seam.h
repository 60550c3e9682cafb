// The process-wide services that tests replace (the clock, the regional settings, the
// message box hook, the beep sink and bell, the library search, how a platform program
// starts, the drive table, ...) are each replaced for a scope: a guard installs the
// replacement and puts back what was in force before on every way out of the scope, so
// that no test resets a service by hand and a test that fails cannot leak into the next.
// The programs' own start-up may call the setters; tests use the guards.
#pragma once

#include <type_traits>
#include <utility>

namespace platform {

// `Get` reads what is in force (the raw replacement, not a default it stands for), `Set`
// installs a value. Guards nest: each puts back what it found.
template <auto Get, auto Set>
class [[nodiscard]] ScopedSeam {
public:
    using Value = std::decay_t<decltype(Get())>;

    explicit ScopedSeam(Value replacement) : previous_(Get()) { Set(std::move(replacement)); }
    ~ScopedSeam() { Set(std::move(previous_)); }
    ScopedSeam(const ScopedSeam&) = delete;
    ScopedSeam& operator=(const ScopedSeam&) = delete;

private:
    Value previous_;
};

}  // namespace platform
