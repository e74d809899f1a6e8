/*
 * Plays the notification service on a bus by taking every call to one object path through
 * handleMessage(). Notify calls are stored and answered with an id, and other calls get an error
 * reply.
 */
#include "FakeNotificationServer.h"

#include <QDBusMessage>

namespace quillo::test {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

FakeNotificationServer::FakeNotificationServer(QDBusConnection bus) : m_bus(std::move(bus))
{
    // The object comes before the name, so a client that sees the name owned also finds the
    // object. The destructor gives up the name first for the same reason.
    m_bus.registerVirtualObject(kPath, this);
    m_bus.registerService(kService);
}

FakeNotificationServer::~FakeNotificationServer()
{
    m_bus.unregisterService(kService);
    m_bus.unregisterObject(kPath);
}

QString FakeNotificationServer::introspect(const QString &) const
{
    return {};
}

bool FakeNotificationServer::handleMessage(const QDBusMessage &message,
                                           const QDBusConnection &connection)
{
    QDBusConnection bus = connection;
    // A virtual object gets calls for any interface, so both parts are checked. Returning true
    // tells Qt that the reply has been sent here.
    if (message.interface() != kService || message.member() != QLatin1String("Notify")) {
        bus.send(message.createErrorReply(
            QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), message.member()));
        return true;
    }
    m_notifications.append(message.arguments());
    // The id is the count after appending: 1 for the first call, 2 for the second, never 0. The
    // cast makes the reply the unsigned 32-bit type Notify returns.
    bus.send(message.createReply(QVariant::fromValue(static_cast<uint>(m_notifications.size()))));
    return true;
}

} // namespace quillo::test
