/*
 * Grants each card to one operation at a time and publishes which cards are busy. OperationLock
 * passes requests to OperationLockCore, which decides under its mutex, and then publish copies the
 * core's map into the properties that screens read. The core may be called from several threads,
 * but the published copies have no mutex and belong to the GUI thread. An operation calls acquire
 * first and hands the lease back through release when it ends.
 */
#include "core/OperationLock.h"

#include "core/AppNotifications.h"

#include <QCoreApplication>
#include <QThread>

namespace quillo {

QString rawValue(OperationKind kind)
{
    return rawValueIn(kOperationKindRawValues, kind);
}

std::optional<OperationKind> operationKindFromRawValue(QStringView raw)
{
    return fromRawValueIn(kOperationKindRawValues, raw);
}

std::variant<Lease, OperationKind> OperationLockCore::tryAcquire(const VolumeUUID &uuid,
                                                                 OperationKind kind)
{
    const std::lock_guard lock(m_mutex);
    // The kind asked for plays no part: a second backup of a card under backup is refused too.
    if (const auto held = m_owners.constFind(uuid); held != m_owners.cend())
        return held.value();
    m_owners.insert(uuid, kind);
    return Lease{uuid, kind};
}

void OperationLockCore::release(const VolumeUUID &uuid, OperationKind kind)
{
    const std::lock_guard lock(m_mutex);
    // With the kind compared as well, a leftover backup lease cannot free a card that a restore
    // now holds.
    if (const auto held = m_owners.constFind(uuid); held != m_owners.cend() && held.value() == kind)
        m_owners.erase(held);
}

OperationLockCore::Owners OperationLockCore::owners() const
{
    const std::lock_guard lock(m_mutex);
    return m_owners;
}

OperationLock::OperationLock(QObject *parent) : QObject(parent)
{}

OperationLock &OperationLock::shared()
{
    // Held by pointer and not deleted, so the instance is still there for code that runs during
    // static destruction.
    static OperationLock *const lock = [] {
        auto *made = new OperationLock;
        if (const QCoreApplication *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *lock;
}

Lease OperationLock::acquire(const VolumeUUID &uuid, OperationKind kind)
{
    const auto answer = m_core.tryAcquire(uuid, kind);
    // A refusal leaves the map unchanged, so it throws before anything is published.
    if (const auto *holder = std::get_if<OperationKind>(&answer))
        throw OperationLockError(*holder);
    publish();
    return std::get<Lease>(answer);
}

void OperationLock::release(const Lease &lease)
{
    m_core.release(lease.uuid, lease.kind);
    publish();
    // Posted after the release and publish, so a listener that reacts at once can take the card
    // again.
    if (lease.kind != OperationKind::backup)
        AppNotifications::postCardContentMayHaveChanged(lease.uuid.rawValue);
}

void OperationLock::publish()
{
    // One snapshot feeds both properties, so they never disagree with each other.
    const OperationLockCore::Owners owners = m_core.owners();
    QSet<VolumeUUID> uuids;
    uuids.reserve(owners.size());
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        uuids.insert(it.key());
    // Signals are sent on a real difference only; releasing a lease that matched no holder
    // normally emits nothing.
    if (uuids != m_activeVolumeUUIDs) {
        m_activeVolumeUUIDs = std::move(uuids);
        Q_EMIT activeVolumeUUIDsChanged();
    }
    if (owners != m_activeKinds) {
        m_activeKinds = owners;
        Q_EMIT activeKindsChanged();
    }
}

} // namespace quillo
