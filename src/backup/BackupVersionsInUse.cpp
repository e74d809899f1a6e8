/*
 * Holds a mutex-guarded map from one fresh UUID per registration to the folder path as given;
 * snapshot() copies the paths out under the lock and canonicalises them outside it.
 */
#include "backup/BackupVersionsInUse.h"

#include "core/PathRules.h"

namespace quillo {

BackupVersionsInUse &BackupVersionsInUse::shared()
{
    static BackupVersionsInUse registry;
    return registry;
}

BackupVersionsInUse::Use BackupVersionsInUse::acquire(const QString &versionURL)
{
    const Use use{QUuid::createUuid()};
    const std::lock_guard lock(m_mutex);
    // Keying by id keeps two readers of one folder apart: the first release leaves the other's
    // entry in place.
    m_uses.insert(use.id, versionURL);
    return use;
}

void BackupVersionsInUse::release(const Use &use)
{
    const std::lock_guard lock(m_mutex);
    m_uses.remove(use.id);
}

QSet<QString> BackupVersionsInUse::snapshot() const
{
    QList<QString> registered;
    {
        const std::lock_guard lock(m_mutex);
        registered = m_uses.values();
    }
    // Resolving touches the disk, so it happens after the lock is given back.
    QSet<QString> canonical;
    for (const QString &url : registered)
        canonical.insert(PathRules::canonicalPath(url));
    return canonical;
}

} // namespace quillo
