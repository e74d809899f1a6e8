#pragma once

#include <QVariant>

#include <functional>

class QDBusConnection;
class QObject;

namespace quillo {

// Reads one setting through the desktop portal (org.freedesktop.portal.Settings) without
// waiting, and hands its value (invalid when the portal does not have it or does not answer) to
// `onValue` on this thread. GUI thread with a running event loop.
void readPortalSetting(const QDBusConnection &bus, const QString &nameSpace, const QString &key,
                       std::function<void(const QVariant &)> onValue);

// Calls `onChange` with each new value of that setting the portal announces, while `context`
// lives. False when the bus refused the subscription.
bool followPortalSetting(const QDBusConnection &bus, const QString &nameSpace, const QString &key,
                         QObject *context, std::function<void(const QVariant &)> onChange);

} // namespace quillo
