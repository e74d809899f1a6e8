#pragma once

#include <QString>

namespace quillo {

// Desktop notifications for the user. Any thread; never blocks for long and never fails:
// without a notification server nothing is shown.
class UserNotifier
{
public:
    virtual ~UserNotifier() = default;

    // Shows one notification with this title and plain-text body at once.
    virtual void post(const QString &title, const QString &body) = 0;

    // The notifier of this system (org.freedesktop.Notifications on the session bus).
    static UserNotifier &system();
};

} // namespace quillo
