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
    // True when it is not there because dbus-daemon is not installed.
    bool ToolMissing() const { return missing_; }
    QString Address() const { return address_; }

    // Makes it this process's session bus. Before anything has used the session bus: the
    // first use connects for the whole run.
    void BecomeSessionBus() const;

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QString skip_;
    bool missing_ = false;
};

}  // namespace testing_support

// In a test function: a bus that could not be had skips the test for want of dbus-daemon,
// and fails it when dbus-daemon is there but did not start, so that a broken machine never
// passes for green.
#define TOCALIS_REQUIRE_BUS(bus)                          \
    do {                                                  \
        if (!(bus).Started()) {                           \
            if ((bus).ToolMissing())                      \
                QSKIP(qPrintable((bus).SkipReason()));    \
            QFAIL(qPrintable((bus).SkipReason()));        \
        }                                                 \
    } while (false)
