/*
 * Plays the desktop's side of the notification protocol over a private bus connection. Incoming
 * calls are logged in `calls` before they are answered, and `open` holds the ids that can still be
 * replaced or closed. Notices leave `open` through Closed, which also emits the closing signal,
 * whether a client, an action or the user ended them. Register must succeed before clients can
 * reach the object by its service name.
 */
#include "tests/support/fakenotifications.h"

#include <QDBusError>

namespace testing_support {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QString::fromLatin1(kNotificationsPath);
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QString ConnectionName(const QString& address)
{
    // Qt hands back the existing connection when a name is reused, so the counter gives each fake
    // its own, even on the same address.
    static int made = 0;
    return QStringLiteral("fake-notifications-%1:").arg(++made) + address;
}

}  // namespace

FakeNotifications::FakeNotifications(const QString& address)
    : bus(QDBusConnection::connectToBus(address, ConnectionName(address)))
{
}

FakeNotifications::~FakeNotifications()
{
    Unregister();
    QDBusConnection::disconnectFromBus(bus.name());
}

bool FakeNotifications::Register()
{
    // The object goes up before the name, so a client that sees the service appear finds it ready
    // to answer.
    return bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
           bus.registerService(kService);
}

void FakeNotifications::Unregister()
{
    if (!bus.isConnected())
        return;
    bus.unregisterService(kService);
    bus.unregisterObject(kPath);
}

uint FakeNotifications::Notify(const QString& appName, uint replacesId, const QString& /*appIcon*/,
                               const QString& summary, const QString& body,
                               const QStringList& actions, const QVariantMap& hints,
                               int expireTimeout, const QDBusMessage& message)
{
    calls.push_back({QStringLiteral("Notify"), appName, replacesId, summary, body, actions, hints,
                     expireTimeout});
    // The delayed reply keeps Qt from sending the 0 as an answer beside the error. A refused call
    // uses up no id.
    if (answer_ == Answer::Refuse) {
        message.setDelayedReply(true);
        bus.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("refused")));
        return 0;
    }
    // An unknown replaces_id gives a new notice, as real servers do.
    const uint id = open.contains(replacesId) ? replacesId : ++lastId;
    // With lastId 0, a first notice gets 1; replacing 1 while it is open keeps 1, but once closed
    // gives 2.
    open.insert(id);
    // The notice is already open here, so the test can act on it before the caller learns its id.
    if (answer_ == Answer::Hold) {
        message.setDelayedReply(true);
        held_.push_back(message.createReply(QVariant::fromValue(id)));
    }
    return id;
}

void FakeNotifications::Release()
{
    for (const QDBusMessage& reply : held_)
        bus.send(reply);
    held_.clear();
}

void FakeNotifications::CloseNotification(uint id, const QDBusMessage& message)
{
    Call call;
    call.member = QStringLiteral("CloseNotification");
    call.id = id;
    calls.push_back(call);
    if (!open.contains(id)) {
        message.setDelayedReply(true);
        bus.send(message.createErrorReply(QDBusError::Failed, QString()));
        return;
    }
    // The closing signal is sent before the method's own reply, which Qt sends after the slot
    // returns.
    Closed(id, 3);
}

QStringList FakeNotifications::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body")};
}

void FakeNotifications::Invoke(uint id, const QString& key)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
    signal << id << key;
    bus.send(signal);
    if (!keepsAfterAction)
        Closed(id, 2);
}

void FakeNotifications::Dismiss(uint id) { Closed(id, 2); }

void FakeNotifications::SendFrom(const QDBusConnection& from, uint id, const QString& key)
{
    // Path, interface and member match Invoke's signal; only the sending connection differs, and
    // `open` stays untouched.
    QDBusMessage signal =
        QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
    signal << id << key;
    from.send(signal);
}

void FakeNotifications::Closed(uint id, uint reason)
{
    open.remove(id);
    QDBusMessage signal =
        QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("NotificationClosed"));
    signal << id << reason;
    bus.send(signal);
}

}  // namespace testing_support
