// A private D-Bus session bus for a test: a dbus-daemon of its own, with its own
// configuration and its socket in a temporary directory, that dies with the test process.
// Nothing is activated on it: a service is there only once a test registers it.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testing_support {

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool Started() const { return !address_.isEmpty(); }
    // Why it is not there; empty when it is.
    QString SkipReason() const { return skip_; }
    QString Address() const { return address_; }

    // Makes it this process's session bus. Before anything has used the session bus: the
    // first use connects for the whole run.
    void BecomeSessionBus() const;

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QString skip_;
};

}  // namespace testing_support
