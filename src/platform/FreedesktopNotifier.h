#pragma once

#include "platform/UserNotifier.h"

#include <QDBusConnection>
#include <QPointer>

class QObject;

namespace quillo {

// Notifications through the desktop's notification server (org.freedesktop.Notifications).
// The call is sent without waiting for its answer; the answer is read on the thread of the
// application object, and a missing server is only logged (at debug level).
class FreedesktopNotifier final : public UserNotifier
{
public:
    explicit FreedesktopNotifier(QDBusConnection bus);
    ~FreedesktopNotifier() override;

    void post(const QString &title, const QString &body) override;

    // The body as the server's markup reads it: "&", "<" and ">" escaped.
    static QString escapedBody(const QString &body);

private:
    QDBusConnection m_bus;
    QPointer<QObject> m_context; // lives on the application's thread; owns pending answers
};

} // namespace quillo
