/*
 * Finds out whether notifications can be shown by asking the session bus up to two questions, and
 * turns the result into text and actions for the interface. refresh() asks first whether the
 * service name has an owner; unless the answer is yes, askActivatable() asks whether the bus could
 * start it. Both paths end in publish(), which drops the answer of an outdated refresh by its
 * generation number. The text and settings helpers are static and use no object state.
 */
#include "app/NotificationPermission.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QStandardPaths>

namespace quillo {

namespace {

const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

QDBusMessage busCall(const QString &method)
{
    return QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, method);
}

} // namespace

NotificationPermission::NotificationPermission(QObject *parent)
    : NotificationPermission(QDBusConnection::sessionBus(), parent)
{}

NotificationPermission::NotificationPermission(QDBusConnection bus, QObject *parent)
    : QObject(parent), m_bus(std::move(bus))
{}

void NotificationPermission::refresh()
{
    // Two calls in a row get 1 and 2; when the answer carrying 1 arrives, m_generation is already
    // 2, so publish() drops it and refreshed() is sent for 2 alone.
    const quint64 generation = ++m_generation;
    if (!m_bus.isConnected()) {
        // Answer as the bus would: later, on the event loop.
        QMetaObject::invokeMethod(
            this, [this, generation] { publish(State::denied, generation); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage call = busCall(QStringLiteral("NameHasOwner"));
    call << kServiceName;
    // Parented to this object, so an unanswered watcher goes away with it.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher *answer) {
                // The watcher is still emitting finished here, so its deletion has to wait for the
                // event loop.
                answer->deleteLater();
                const QDBusPendingReply<bool> reply = *answer;
                // A failed call counts like a plain no and leads to the second question.
                if (!reply.isError() && reply.value())
                    publish(stateFor(true, false), generation);
                else
                    askActivatable(generation);
            });
}

void NotificationPermission::askActivatable(quint64 generation)
{
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(busCall(QStringLiteral("ListActivatableNames"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher *answer) {
                answer->deleteLater();
                const QDBusPendingReply<QStringList> reply = *answer;
                // Nothing is asked after this, so a failed call ends as not activatable and is
                // published as denied.
                const bool activatable = !reply.isError() && reply.value().contains(kServiceName);
                publish(stateFor(false, activatable), generation);
            });
}

void NotificationPermission::publish(State state, quint64 generation)
{
    // An older refresh that answers late says nothing new.
    if (generation != m_generation)
        return;
    if (state != m_state) {
        // Stored before the signal, so a slot that reads state() already sees the new value.
        m_state = state;
        Q_EMIT stateChanged(state);
    }
    Q_EMIT refreshed();
}

NotificationPermission::State NotificationPermission::stateFor(bool owned, bool activatable)
{
    return owned || activatable ? State::allowed : State::denied;
}

NotificationPermission::Presentation NotificationPermission::statusText(State state,
                                                                        bool canOpenSettings)
{
    using Action = Presentation::Action;
    switch (state) {
    case State::unknown:
        return {QStringLiteral("CHECKING…"), false, std::nullopt, std::nullopt};
    case State::notAsked:
        return {QStringLiteral("NOT ALLOWED YET"), false, Action::request,
                QStringLiteral("Allow Notifications")};
    case State::allowed:
        return {QStringLiteral("Allowed on this desktop"), true, std::nullopt, std::nullopt};
    case State::denied:
        if (!canOpenSettings)
            return {QStringLiteral("NOTIFICATIONS ARE OFF ON THIS DESKTOP"), false, std::nullopt,
                    std::nullopt};
        return {QStringLiteral("NOTIFICATIONS ARE OFF ON THIS DESKTOP"), false,
                Action::openSettings, QStringLiteral("Open Notification Settings")};
    }
    // Reached only with a value outside the enumerators; it reads like unknown.
    return {QStringLiteral("CHECKING…"), false, std::nullopt, std::nullopt};
}

QStringList NotificationPermission::settingsCommand()
{
    const std::pair<const char *, const char *> candidates[] = {
        {"gnome-control-center", "notifications"},
        {"systemsettings", "kcm_notifications"},
    };
    // The array order decides: with both programs on PATH, GNOME's is returned and KDE's is not
    // looked up.
    for (const auto &[program, argument] : candidates) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
        if (!path.isEmpty())
            return {path, QString::fromLatin1(argument)};
    }
    return {};
}

bool NotificationPermission::openSystemSettings()
{
    const QStringList command = settingsCommand();
    if (command.isEmpty())
        return false;
    // The first entry is the program's path and the rest its arguments, so {path, "notifications"}
    // starts path with the single argument "notifications".
    return QProcess::startDetached(command.first(), command.mid(1));
}

} // namespace quillo
