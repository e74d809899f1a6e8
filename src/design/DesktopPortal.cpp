/*
 * Asks the desktop portal over D-Bus for one setting and listens for its later changes.
 * readPortalSetting() returns at once, and the reply reaches the callback from the event loop.
 * followPortalSetting() delivers changes only, not the current value, so a caller that wants both
 * needs both calls. Values on either path go through unwrapped(), so callbacks see the plain
 * value.
 */
#include "design/DesktopPortal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace quillo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

QVariant unwrapped(QVariant value)
{
    // A loop rather than one step, because the nesting differs: a Read reply holds a variant
    // inside a variant, a signal's value fewer. An invalid value passes through unchanged.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// Receives the portal's SettingChanged signals for one setting.
class PortalSettingFollower : public QObject
{
    Q_OBJECT

public:
    PortalSettingFollower(QString nameSpace, QString key,
                          std::function<void(const QVariant &)> onChange, QObject *parent)
        : QObject(parent), m_nameSpace(std::move(nameSpace)), m_key(std::move(key)),
          m_onChange(std::move(onChange))
    {}

public Q_SLOTS:
    void settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
    {
        // The signal is subscribed to without a filter on its arguments, so changes of other
        // settings arrive here too and are dropped.
        if (nameSpace == m_nameSpace && key == m_key)
            m_onChange(unwrapped(value.variant()));
    }

private:
    QString m_nameSpace;
    QString m_key;
    std::function<void(const QVariant &)> m_onChange;
};

} // namespace

void readPortalSetting(const QDBusConnection &bus, const QString &nameSpace, const QString &key,
                       std::function<void(const QVariant &)> onValue)
{
    // Read rather than ReadOne: every portal version has it. It wraps the value twice.
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << nameSpace << key;
    // Owned by the application: a portal that never answers leaves nothing behind at exit.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    const auto answered = [watcher, onValue = std::move(onValue)] {
        // Deferred, because this runs inside the watcher's own signal and the reply is still read
        // from it below.
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        // Stays invalid on an error or an empty reply; onValue is called even then, so it must
        // accept an invalid value.
        QVariant value;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            value = reply.arguments().constFirst();
        onValue(unwrapped(value));
    };
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, answered);
}

bool followPortalSetting(const QDBusConnection &bus, const QString &nameSpace, const QString &key,
                         QObject *context, std::function<void(const QVariant &)> onChange)
{
    auto *follower = new PortalSettingFollower(nameSpace, key, std::move(onChange), context);
    // connect() is not const, so it is called on a copy, which shares the same underlying
    // connection.
    const bool connected = QDBusConnection(bus).connect(
        kService, kPath, kInterface, QStringLiteral("SettingChanged"), follower,
        SLOT(settingChanged(QString, QString, QDBusVariant)));
    // Otherwise the follower would live on as a child of the context, holding a callback that is
    // never called.
    if (!connected)
        delete follower;
    return connected;
}

} // namespace quillo

#include "DesktopPortal.moc"
