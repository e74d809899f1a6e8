#pragma once

#include <QLatin1String>
#include <QObject>
#include <QString>

namespace quillo {

// The application-wide notifications, one signal each. Posting is safe from any thread:
// a receiver connected with a context object gets the signal on that object's own thread
// (queued when the post comes from another thread), so observers on the GUI thread need
// no hop of their own.
class AppNotifications : public QObject
{
    Q_OBJECT

public:
    static constexpr QLatin1String kBackupsDidChangeName{"Quillo.backupsDidChange"};
    static constexpr QLatin1String kCardContentMayHaveChangedName{
        "Quillo.cardContentMayHaveChanged"};
    static constexpr QLatin1String kEditsDidChangeName{"Quillo.editsDidChange"};
    static constexpr QLatin1String kSavedEditsDidChangeName{"m8SavedEditsDidChange"};

    // The one instance, made on first use and living on the application's main thread.
    static AppNotifications &instance();

    // Backup versions were published, pruned or trashed; `object` is the backup base folder.
    static void postBackupsDidChange(const QString &object);
    // The content of the card with this volume UUID may differ from what was last scanned.
    static void postCardContentMayHaveChanged(const QString &volumeUUID);
    // Pending edits were saved, or a commit marker written or removed; `object` is the backup
    // base folder, empty when the sender has none.
    static void postEditsDidChange(const QString &object);
    // Saved sample edits were added, removed or adopted; `store` is the edit store.
    static void postSavedEditsDidChange(QObject *store);

Q_SIGNALS:
    void backupsDidChange(const QString &object);
    void cardContentMayHaveChanged(const QString &volumeUUID);
    void editsDidChange(const QString &object);
    void savedEditsDidChange(QObject *store);

private:
    AppNotifications() = default;
};

} // namespace quillo
