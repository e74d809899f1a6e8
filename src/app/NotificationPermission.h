#pragma once

#include "app/onboarding/OnboardingViewModel.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillo {

// Whether this desktop shows our notifications. The freedesktop desktops have no permission to
// ask for: notifications are allowed when a notification service owns, or can be started for,
// the name org.freedesktop.Notifications on the session bus, and denied otherwise. The state is
// unknown until the first refresh answers. GUI thread.
class NotificationPermission : public QObject
{
    Q_OBJECT

public:
    using State = OnboardingViewModel::NotificationState;

    static inline const QString kServiceName = QStringLiteral("org.freedesktop.Notifications");

    // What the interface shows for a state.
    struct Presentation {
        enum class Action {
            request,      // check again
            openSettings, // open the desktop's notification settings
        };

        QString status;
        bool isAllowed = false;
        std::optional<Action> action;
        std::optional<QString> actionTitle; // present exactly when `action` is

        friend bool operator==(const Presentation &, const Presentation &) = default;
    };

    // Reads the session bus.
    explicit NotificationPermission(QObject *parent = nullptr);
    // Reads `bus` (tests pass a private one).
    explicit NotificationPermission(QDBusConnection bus, QObject *parent = nullptr);

    State state() const { return m_state; }

    // Asks the bus without blocking; publishes the answer as state() and then emits
    // refreshed(). Without a bus connection the answer is `denied`. Never fails.
    void refresh();
    // There is nothing to ask on this desktop: checks again.
    void request() { refresh(); }

    // `allowed` when the service name is owned or activatable, else `denied`.
    static State stateFor(bool owned, bool activatable);
    // The presentation of `state`; the settings button is offered for `denied` only when
    // `canOpenSettings`.
    static Presentation statusText(State state, bool canOpenSettings);
    static Presentation statusText(State state)
    {
        return statusText(state, canOpenSystemSettings());
    }

    // The program and arguments that open the desktop's notification settings: GNOME's
    // "gnome-control-center notifications" or KDE's "systemsettings kcm_notifications",
    // whichever is found on PATH first. Empty when neither is installed.
    static QStringList settingsCommand();
    static bool canOpenSystemSettings() { return !settingsCommand().isEmpty(); }
    // Starts settingsCommand() detached; false when there is none or it could not start.
    static bool openSystemSettings();

Q_SIGNALS:
    void stateChanged(OnboardingViewModel::NotificationState state);
    // Sent when a refresh has answered, whether or not the state changed.
    void refreshed();

private:
    void publish(State state, quint64 generation);
    void askActivatable(quint64 generation);

    QDBusConnection m_bus;
    State m_state = State::unknown;
    quint64 m_generation = 0;
};

} // namespace quillo
