// A fake freedesktop notification server on a bus, in the test process: it records every
// Notify and CloseNotification it receives, numbers the notices as a real server does,
// and lets the test answer at once, hold the answers back or refuse, and act as the user
// (choose an action, dismiss a notice).
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>
#include <vector>

namespace testing_support {

class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString member;  // "Notify" or "CloseNotification"
        QString appName;
        uint id = 0;  // replaces_id of a Notify, the id closed by a CloseNotification
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = -1;
    };
    enum class Answer { Now, Hold, Refuse };

    // Connects to the bus at `address`; Register() takes the service's name.
    explicit FakeNotifications(const QString& address);
    ~FakeNotifications() override;

    bool Register();
    void Unregister();

    void SetAnswer(Answer answer) { answer_ = answer; }
    Answer CurrentAnswer() const { return answer_; }
    // Sends the answers held back, in order.
    void Release();

    // The user chose an action of notice `id`: ActionInvoked, then the notice closes unless
    // the server keeps notices after an action (as dunst does).
    void Invoke(uint id, const QString& key);
    // The user closed notice `id` (NotificationClosed, reason 2).
    void Dismiss(uint id);
    // A signal as the server sends it, from another connection (an impostor).
    static void SendFrom(const QDBusConnection& bus, uint id, const QString& key);

    bool keepsAfterAction = false;
    std::vector<Call> calls;
    QSet<uint> open;  // notices on the "desktop"
    uint lastId = 0;
    QDBusConnection bus;

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout, const QDBusMessage& message);
    void CloseNotification(uint id, const QDBusMessage& message);
    QStringList GetCapabilities();

private:
    void Closed(uint id, uint reason);

    Answer answer_ = Answer::Now;
    std::vector<QDBusMessage> held_;
};

// Where the service lives on the bus.
inline constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";

}  // namespace testing_support
