#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <mutex>

namespace quillo {

// The version folders that readers (the sample editor, "Save a Copy", set staging, restore)
// are reading from right now, so that rotation skips them and the Trash refuses them. One
// process-wide registry; safe from any thread, its lock held for single map accesses only.
class BackupVersionsInUse
{
public:
    // The token that ends one registration.
    struct Use {
        QUuid id;
        friend bool operator==(const Use &, const Use &) = default;
    };

    static BackupVersionsInUse &shared();

    // Registers `versionURL` (kept as given) and returns the token to release it with. The same
    // folder may be registered several times.
    Use acquire(const QString &versionURL);
    // Ends the registration; a use that is not registered (any more) is ignored.
    void release(const Use &use);
    // The canonical paths (PathRules::canonicalPath) of the registered folders, each once.
    QSet<QString> snapshot() const;

private:
    mutable std::mutex m_mutex;
    QHash<QUuid, QString> m_uses;
};

inline size_t qHash(const BackupVersionsInUse::Use &use, size_t seed = 0)
{
    return qHash(use.id, seed);
}

} // namespace quillo
