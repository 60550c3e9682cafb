// A session bus that accepts and never answers (a frozen bus daemon, a stale address).
#pragma once

#include "tests/support/silentsocket.h"

namespace testing_support {

class SilentBus : public SilentSocket {
public:
    using SilentSocket::SilentSocket;
    QByteArray Address() const { return "unix:path=" + Path(); }
};

}  // namespace testing_support
