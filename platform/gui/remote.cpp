/*
 * Both ends of a small D-Bus remote control. On the service side, RemoteService::Publish puts an
 * Object on the session bus and then asks for the name; handleMessage matches each incoming call
 * against the method table or passes it to Properties, and sends the reply itself. Requests to the
 * bus go through Ask, which returns at once. On the client side, CallRemote and WaitForRemote each
 * open a private connection, block the calling thread on it and turn what comes back into a
 * RemoteOutcome or a bool.
 */
#include "platform/gui/remote.h"

#include "platform/logging.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <QVariantMap>
#include <ctime>
#include <utility>

namespace platform {
namespace {

const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kBusInterface = QStringLiteral("org.freedesktop.DBus");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// RequestName's flags.
constexpr uint kAllowReplacement = 0x1;
constexpr uint kReplaceExisting = 0x2;

// The client's connection of its own: the program's shared one is left alone.
const QString kClientConnection = QStringLiteral("tocalis-remote-client");

// The ampersand goes first: replaced last, it would turn the "&lt;" made from "<" into "&amp;lt;".
QString Escaped(QString text)
{
    return text.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'"', QStringLiteral("&quot;"));
}

// Converts the value to the type its signature announces, since D-Bus marshals a QVariant by the
// type it holds. Any signature but "b" and "u" is sent as a string; without a reader the value is
// false, 0 or an empty text.
QVariant OnTheWire(const RemoteProperty& property)
{
    const QVariant value = property.read ? property.read() : QVariant();
    if (property.signature == u"b")
        return value.toBool();
    if (property.signature == u"u")
        return value.toUInt();
    return value.toString();
}

}  // namespace

QString RemoteRefusedError(const RemoteAddress& address)
{
    return address.interface + QStringLiteral(".Error.Refused");
}

// The object on the bus. Its messages are delivered in the thread it lives in, the window's.
class RemoteService::Object final : public QDBusVirtualObject {
public:
    Object(RemoteAddress address, std::vector<RemoteMethod> methods,
           std::vector<RemoteProperty> properties)
        : address_(std::move(address)),
          methods_(std::move(methods)),
          properties_(std::move(properties)),
          bus_(QStringLiteral("tocalis-remote-none"))
    {
    }

    ~Object() override
    {
        // Without a successful Publish there is neither a path nor a name to give back.
        if (!published_)
            return;
        // The shared session connection can outlive this object, so path and name are given up
        // explicitly. The watcher that Ask makes here dies with the object, so a failed release
        // leaves no trace.
        bus_.unregisterObject(address_.path);
        Ask(QStringLiteral("ReleaseName"), {address_.service});
    }

    bool Publish()
    {
        bus_ = QDBusConnection::sessionBus();
        if (!bus_.isConnected()) {
            qCWarning(lcRemote) << "no session bus: no commands from outside"
                                << bus_.lastError().message();
            return false;
        }
        // The object is registered before the name is requested, so whoever reaches the name finds
        // the object there.
        if (!bus_.registerVirtualObject(address_.path, this)) {
            qCWarning(lcRemote) << "the path" << address_.path << "is taken on the session bus";
            return false;
        }
        published_ = true;
        auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        // With a plain QCoreApplication there is no activation to follow: the name is asked for
        // once, without taking it over.
        if (gui)
            QObject::connect(gui, &QGuiApplication::applicationStateChanged, this,
                             [this](Qt::ApplicationState state) {
                                 if (state == Qt::ApplicationActive)
                                     RequestName(true);
                             });
        RequestName(gui && gui->applicationState() == Qt::ApplicationActive);
        return true;
    }

    // Methods are listed without arguments, matching handleMessage, which refuses a call that
    // carries some.
    QString introspect(const QString& /*path*/) const override
    {
        QString xml = QStringLiteral("<interface name=\"%1\">\n").arg(Escaped(address_.interface));
        for (const RemoteMethod& method : methods_)
            xml += QStringLiteral("  <method name=\"%1\"/>\n").arg(Escaped(method.name));
        for (const RemoteProperty& property : properties_)
            xml += QStringLiteral("  <property name=\"%1\" type=\"%2\" access=\"read\"/>\n")
                       .arg(Escaped(property.name), Escaped(property.signature));
        return xml + QStringLiteral("</interface>\n");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Returning false, here and below, leaves the message to Qt as not handled.
        if (message.type() != QDBusMessage::MethodCallMessage || message.path() != address_.path)
            return false;
        if (message.interface() == kProperties)
            return Properties(message, connection);
        // D-Bus lets a caller leave the interface out; such a call is matched by its member name
        // alone.
        if (!message.interface().isEmpty() && message.interface() != address_.interface)
            return false;
        for (const RemoteMethod& method : methods_) {
            if (method.name != message.member())
                continue;
            if (!message.signature().isEmpty()) {
                connection.send(message.createErrorReply(QDBusError::InvalidArgs,
                                                         QStringLiteral("no argument is taken")));
                return true;
            }
            if (lcRemote().isDebugEnabled()) {
                timespec now{};
                clock_gettime(CLOCK_BOOTTIME, &now);
                qCDebug(lcRemote, "%s arrives at %lld.%09ld s of boot time",
                        qPrintable(method.name), static_cast<long long>(now.tv_sec), now.tv_nsec);
            }
            // The command runs here, in the object's thread, and the caller gets its reply once it
            // returns. A method without a function counts as done.
            const QString refusal = method.run ? method.run() : QString();
            connection.send(refusal.isEmpty()
                                ? message.createReply()
                                : message.createErrorReply(RemoteRefusedError(address_), refusal));
            return true;
        }
        return false;
    }

private:
    // Answers all calls on the standard properties interface, errors included, so it always
    // returns true. An empty interface name is taken as this object's own.
    bool Properties(const QDBusMessage& message, const QDBusConnection& connection)
    {
        const QList<QVariant> args = message.arguments();
        const QString iface = args.value(0).toString();
        if (iface != address_.interface && !iface.isEmpty()) {
            connection.send(message.createErrorReply(QDBusError::UnknownInterface, iface));
            return true;
        }
        // Handled before the property name is read, because GetAll has the interface as its single
        // argument.
        if (message.member() == u"GetAll") {
            QVariantMap all;
            for (const RemoteProperty& property : properties_)
                all.insert(property.name, OnTheWire(property));
            connection.send(message.createReply(QVariant::fromValue(all)));
            return true;
        }
        // value() gives an empty text when the argument is absent, which then ends as an unknown
        // property unless one has an empty name.
        const QString name = args.value(1).toString();
        for (const RemoteProperty& property : properties_) {
            if (property.name != name)
                continue;
            // Get must answer with a D-Bus variant, hence the QDBusVariant wrapper; GetAll needs
            // none, as a QVariantMap already marshals its values as variants. Any other member,
            // such as Set, is told that the property is read-only.
            if (message.member() == u"Get")
                connection.send(
                    message.createReply(QVariant::fromValue(QDBusVariant(OnTheWire(property)))));
            else
                connection.send(message.createErrorReply(QDBusError::PropertyReadOnly, name));
            return true;
        }
        connection.send(message.createErrorReply(QDBusError::UnknownProperty, name));
        return true;
    }

    // Asks the bus without waiting: the answer only leaves a trace when it is a failure.
    void Ask(const QString& member, const QList<QVariant>& args)
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kBusService, kBusPath, kBusInterface, member);
        call.setArguments(args);
        // The watcher belongs to this object, so no answer can call back after the object is gone;
        // otherwise it deletes itself once answered.
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                         [member](QDBusPendingCallWatcher* w) {
                             if (w->isError())
                                 qCWarning(lcRemote)
                                     << "the session bus refused" << member << w->error().message();
                             w->deleteLater();
                         });
    }

    // Sends flags 3 to take the name over and 1 to ask without displacing its owner. Being queued
    // behind an owner is a normal reply, not an error, so it is not logged. The flags stay uint
    // because the bus expects that type.
    void RequestName(bool takeOver)
    {
        Ask(QStringLiteral("RequestName"),
            {address_.service, kAllowReplacement | (takeOver ? kReplaceExisting : 0u)});
    }

    RemoteAddress address_;
    std::vector<RemoteMethod> methods_;
    std::vector<RemoteProperty> properties_;
    QDBusConnection bus_;
    bool published_ = false;
};

RemoteService::RemoteService(RemoteAddress address, std::vector<RemoteMethod> methods,
                             std::vector<RemoteProperty> properties)
    : object_(
          std::make_unique<Object>(std::move(address), std::move(methods), std::move(properties)))
{
}

// Defined here, where Object is complete, as unique_ptr needs in order to delete it.
RemoteService::~RemoteService() = default;

bool RemoteService::Publish() { return object_->Publish(); }

namespace {

// Holds the named client connection for one scope. connectToBus returns an existing connection of
// the same name, so two of these alive at once would share it, and the first to go would
// disconnect the name for both.
class ClientConnection {
public:
    ClientConnection()
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kClientConnection))
    {
    }
    ~ClientConnection() { QDBusConnection::disconnectFromBus(kClientConnection); }
    QDBusConnection& Bus() { return bus_; }

private:
    QDBusConnection bus_;
};

// Both errors mean that nobody holds the name, which CallRemote reports apart from an owner that
// fails to answer.
bool NoOwnerError(const QString& name)
{
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

}  // namespace

RemoteAnswer CallRemote(const RemoteAddress& address, const QString& method, int timeoutMs)
{
    ClientConnection client;
    if (!client.Bus().isConnected())
        return {RemoteOutcome::NoBus, client.Bus().lastError().message()};
    QDBusMessage call =
        QDBusMessage::createMethodCall(address.service, address.path, address.interface, method);
    // No program is ever started by the bus for the name: a copy runs, or none does.
    call.setAutoStartService(false);
    // Block handles no events while it waits, so calling a service whose object lives in this same
    // thread would run into the timeout.
    const QDBusMessage reply = client.Bus().call(call, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return {RemoteOutcome::Done, {}};
    if (reply.errorName() == RemoteRefusedError(address))
        return {RemoteOutcome::Refused, reply.errorMessage()};
    if (NoOwnerError(reply.errorName()))
        return {RemoteOutcome::NoOwner, reply.errorMessage()};
    // What remains includes a timeout and errors such as an unknown method.
    return {RemoteOutcome::NoAnswer, reply.errorMessage()};
}

bool WaitForRemote(const RemoteAddress& address, int timeoutMs)
{
    ClientConnection client;
    if (!client.Bus().isConnected())
        return false;
    // The name is checked before the deadline, so a timeout of 0 still asks once. With 50 ms and
    // quick replies it asks at about 0, 20, 40 and 60 ms, then gives up, slightly past the limit.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const QDBusReply<bool> owned =
            client.Bus().interface()->isServiceRegistered(address.service);
        // A failed query counts as "not yet" and is tried again until the deadline.
        if (owned.isValid() && owned.value())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
}

}  // namespace platform
