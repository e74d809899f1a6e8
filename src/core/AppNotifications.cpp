/*
 * Relays each static post to a signal of one shared QObject. That object is made on first use and
 * never deleted, so a late post during shutdown still finds it. The application object must exist
 * before the first call for the move to its thread to take place.
 */
#include "core/AppNotifications.h"

#include <QCoreApplication>
#include <QThread>

namespace quillo {

AppNotifications &AppNotifications::instance()
{
    static AppNotifications *const notifications = [] {
        auto *made = new AppNotifications;
        // Whoever asks first, the object belongs to the main thread.
        if (const QCoreApplication *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *notifications;
}

void AppNotifications::postBackupsDidChange(const QString &object)
{
    Q_EMIT instance().backupsDidChange(object);
}

void AppNotifications::postCardContentMayHaveChanged(const QString &volumeUUID)
{
    Q_EMIT instance().cardContentMayHaveChanged(volumeUUID);
}

void AppNotifications::postEditsDidChange(const QString &object)
{
    Q_EMIT instance().editsDidChange(object);
}

void AppNotifications::postSavedEditsDidChange(QObject *store)
{
    Q_EMIT instance().savedEditsDidChange(store);
}

} // namespace quillo
