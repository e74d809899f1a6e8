/*
 * Sends desktop notifications over D-Bus without blocking the caller. post() builds the message on
 * the calling thread, then queues the sending to a context object on the application's thread. The
 * pending answer belongs to that object, so destroying it also drops the answers still awaited.
 */
#include "platform/FreedesktopNotifier.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QThread>

namespace quillo {

UserNotifier &UserNotifier::system()
{
    static FreedesktopNotifier notifier(QDBusConnection::sessionBus());
    return notifier;
}

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus)
    : m_bus(std::move(bus)), m_context(new QObject)
{
    // Without an application object the context stays on the thread that made it.
    if (auto *app = QCoreApplication::instance())
        m_context->moveToThread(app->thread());
}

FreedesktopNotifier::~FreedesktopNotifier()
{
    // Pending answers are children of the context and go with it.
    if (!m_context)
        return;
    // A QObject must not be deleted from a thread other than its own while events may reach it, so
    // elsewhere the deletion is left to its event loop.
    if (m_context->thread() == QThread::currentThread())
        delete m_context.data();
    else
        m_context->deleteLater();
}

QString FreedesktopNotifier::escapedBody(const QString &body)
{
    QString escaped;
    escaped.reserve(body.size());
    // One pass over the input: the ampersands written by the replacements are not read again and
    // so are not escaped twice.
    for (const QChar c : body) {
        if (c == QLatin1Char('&'))
            escaped += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            escaped += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

void FreedesktopNotifier::post(const QString &title, const QString &body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // An id of 0 replaces no earlier notification, and a timeout of -1 leaves the duration to the
    // server. The title goes out unescaped, as only the body may carry markup.
    call << QStringLiteral("Quillo") << 0u << QString() << title << escapedBody(body)
         << QStringList() << QVariantMap() << -1;

    if (!m_bus.isConnected()) {
        qCDebug(lcPlatform) << "No notification shown: not connected to the session bus";
        return;
    }
    if (!m_context)
        return;
    // The answer is watched on the context's thread, which has an event loop; the call itself
    // is only queued here.
    QMetaObject::invokeMethod(m_context.data(), [bus = m_bus, call, context = m_context]() mutable {
        // The context may be gone by the time the queued call runs.
        if (!context)
            return;
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context.data());
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [](QDBusPendingCallWatcher *finished) {
                             const QDBusPendingReply<uint> reply = *finished;
                             if (reply.isError())
                                 qCDebug(lcPlatform)
                                     << "No notification shown:" << reply.error().message();
                             finished->deleteLater();
                         });
    });
}

} // namespace quillo
