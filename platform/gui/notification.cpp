// The desktop notice through the freedesktop notification service over D-Bus: Notify,
// CloseNotification, and the ActionInvoked and NotificationClosed signals.
//
// One call is in flight at a time: what is asked meanwhile waits, the latest wins, and goes
// out once the answer has come with the notice's number, so that it replaces the notice
// instead of adding one beside it.
#include "platform/gui/notification.h"

#include "platform/gui/application.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <limits>
#include <optional>

namespace platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// A ring must not be missed: a critical notice stays until the user acts on it.
constexpr uchar kUrgencyCritical = 2;
constexpr int kNeverExpires = 0;
// D-Bus's "infinite" (DBUS_TIMEOUT_INFINITE); its default gives up after 25 s.
constexpr int kNoCallTimeout = std::numeric_limits<int>::max();

struct Texts {
    QString summary;
    QString body;
    bool operator==(const Texts&) const = default;
};

class DBusNotice final : public QObject, public DesktopNotice {
    Q_OBJECT
public:
    DBusNotice(std::vector<NoticeAction> actions, const QDBusConnection& bus);
    ~DBusNotice() override;

    void Show(const QString& summary, const QString& body) override;
    void Withdraw() override;

private slots:
    void OnActionInvoked(uint id, const QString& key, const QDBusMessage& message);
    void OnNotificationClosed(uint id, uint reason, const QDBusMessage& message);

private:
    void Sync();
    void Replied(QDBusPendingCallWatcher* call);
    bool Ours(uint id, const QDBusMessage& message) const;
    void Gone();

    QDBusConnection bus_;
    QStringList actions_;          // key, label, key, label...
    std::optional<Texts> wanted_;  // what the program wants shown; none: nothing
    std::optional<Texts> given_;   // what the service was last given, shown or refused
    Texts asked_;                  // what the call in flight asks for
    uint id_ = 0;                  // the service's number for the notice shown; 0: none
    QString server_;               // the connection that gave id_
    bool asking_ = false;          // a Notify is in flight
};

DBusNotice::DBusNotice(std::vector<NoticeAction> actions, const QDBusConnection& bus) : bus_(bus)
{
    for (const NoticeAction& action : actions)
        actions_ << action.key << action.label;
    if (!bus_.isConnected())
        return;
    // Any sender: the signals are matched against the connection that answered, which
    // asks nothing of the bus (naming the service would ask for its owner, and wait).
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(OnActionInvoked(uint, QString, QDBusMessage)));
    bus_.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(OnNotificationClosed(uint, uint, QDBusMessage)));
}

// Its actions could no longer reach anyone.
DBusNotice::~DBusNotice()
{
    wanted_.reset();
    asking_ = false;
    Sync();
}

void DBusNotice::Show(const QString& summary, const QString& body)
{
    wanted_ = Texts{summary, body};
    Sync();
}

void DBusNotice::Withdraw()
{
    wanted_.reset();
    Sync();
}

void DBusNotice::Sync()
{
    if (asking_ || !bus_.isConnected())
        return;
    if (!wanted_) {
        if (id_ != 0) {
            // To the server that showed it: another one would close a notice of its own.
            QDBusMessage close = QDBusMessage::createMethodCall(
                server_, kPath, kInterface, QStringLiteral("CloseNotification"));
            close << id_;
            bus_.send(close);
        }
        id_ = 0;
        server_.clear();
        given_.reset();
        return;
    }
    if (given_ == wanted_)
        return;
    asked_ = *wanted_;
    QDBusMessage notify =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(kUrgencyCritical)}};
    notify << Application().Title() << id_ << QString() << asked_.summary << asked_.body << actions_
           << hints << kNeverExpires;
    // No timeout: an answer that comes late (a slow server) still gives the notice's number,
    // so that a notice no longer wanted by then is withdrawn instead of left for good.
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(notify, kNoCallTimeout), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, &DBusNotice::Replied);
    asking_ = true;
}

// A refusal (no service, an error) is not asked again: the same texts would be refused again,
// at the pace of the ring.
void DBusNotice::Replied(QDBusPendingCallWatcher* call)
{
    call->deleteLater();
    asking_ = false;
    given_ = asked_;
    const QDBusPendingReply<uint> reply = *call;
    if (!reply.isError() && reply.value() != 0) {
        id_ = reply.value();
        server_ = reply.reply().service();
    }
    Sync();
}

bool DBusNotice::Ours(uint id, const QDBusMessage& message) const
{
    return id != 0 && id == id_ && message.service() == server_;
}

// The service took the notice off the desktop; what was wanted of it is over too.
void DBusNotice::Gone()
{
    id_ = 0;
    server_.clear();
    given_.reset();
    wanted_.reset();
}

// A server may keep the notice after an action (dunst does): it stays ours until the program
// withdraws it or the server says it closed.
void DBusNotice::OnActionInvoked(uint id, const QString& key, const QDBusMessage& message)
{
    if (!Ours(id, message))
        return;
    if (onAction_)
        onAction_(key);
}

void DBusNotice::OnNotificationClosed(uint id, uint /*reason*/, const QDBusMessage& message)
{
    if (Ours(id, message))
        Gone();
}

}  // namespace

std::unique_ptr<DesktopNotice> NewDesktopNotice(std::vector<NoticeAction> actions,
                                                const QString& busAddress)
{
    if (busAddress.isEmpty())
        return std::make_unique<DBusNotice>(std::move(actions), QDBusConnection::sessionBus());
    const QDBusConnection bus =
        QDBusConnection::connectToBus(busAddress, QStringLiteral("tocalis-notice:") + busAddress);
    return std::make_unique<DBusNotice>(std::move(actions), bus);
}

}  // namespace platform

#include "notification.moc"
