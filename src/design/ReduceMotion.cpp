#include "design/ReduceMotion.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace quillo {

namespace {

std::optional<bool> g_override;

// Reads one setting through org.freedesktop.portal.Settings; invalid when it is not there.
QVariant readPortalSetting(const QString &nameSpace, const QString &key)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {};
    // Read rather than ReadOne: every portal version has it. It wraps the value twice.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << nameSpace << key;
    const QDBusMessage reply = bus.call(call, QDBus::Block, 250);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    QVariant value = reply.arguments().constFirst();
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

bool readDesktop()
{
    const QVariant reduced = readPortalSetting(QStringLiteral("org.freedesktop.appearance"),
                                               QStringLiteral("reduced-motion"));
    QVariant animations;
    if (!reduced.isValid()) {
        animations = readPortalSetting(QStringLiteral("org.gnome.desktop.interface"),
                                       QStringLiteral("enable-animations"));
    }
    return reduceMotionFromPortal(reduced, animations);
}

} // namespace

bool reduceMotion()
{
    if (g_override)
        return *g_override;
    static const bool desktop = readDesktop();
    return desktop;
}

void overrideReduceMotion(std::optional<bool> on)
{
    g_override = on;
}

bool reduceMotionFromPortal(const QVariant &reducedMotion, const QVariant &enableAnimations)
{
    if (reducedMotion.isValid()) {
        bool ok = false;
        const uint value = reducedMotion.toUInt(&ok);
        if (ok)
            return value == 1;
    }
    if (enableAnimations.isValid() && enableAnimations.typeId() == QMetaType::Bool)
        return !enableAnimations.toBool();
    return false;
}

} // namespace quillo
