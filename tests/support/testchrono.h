// The timing component with its internal fields opened to the tests.
#pragma once

#include "timing/uchrono1.h"

namespace testing_support {

class TestChrono : public Tchrono1 {
public:
    using Tchrono1::AlarmArmee;
    using Tchrono1::AZero;
    using Tchrono1::HMMSystem;
    using Tchrono1::JoueWav;
    using Tchrono1::MinutArmee;
    using Tchrono1::PSndPlaySound;
    using Tchrono1::SonneHP;
    using Tchrono1::SonneMinut;
    using Tchrono1::SonneReveil;
    using Tchrono1::TArret;
    using Tchrono1::Tchrono1;
    using Tchrono1::TDebut;
    using Tchrono1::TimerBip;
    using Tchrono1::TimerBipTimer;
};

}  // namespace testing_support
