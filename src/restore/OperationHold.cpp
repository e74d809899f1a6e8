/*
 * Hands back a version's in-use mark and a card lease once, on an explicit release or at
 * destruction. The mark goes back on the calling thread, the lease on the lock's own thread.
 */
#include "restore/OperationHold.h"

#include <QMetaObject>
#include <QThread>

namespace quillo {

OperationHold::OperationHold(OperationLock *lock, std::optional<Lease> lease,
                             BackupVersionsInUse *versions,
                             std::optional<BackupVersionsInUse::Use> use)
    : m_lock(lock), m_lease(std::move(lease)), m_versions(versions), m_use(use)
{
    Q_ASSERT(m_lock || !m_lease);
    Q_ASSERT(m_versions || !m_use);
}

OperationHold::~OperationHold()
{
    release();
}

void OperationHold::release()
{
    // The atomic exchange lets one caller through, even when two threads call release() at once.
    if (m_released.exchange(true))
        return;
    if (m_use && m_versions)
        m_versions->release(*m_use);
    if (!m_lease || !m_lock)
        return;
    OperationLock *const lock = m_lock;
    if (QThread::currentThread() == lock->thread())
        lock->release(*m_lease);
    else
        QMetaObject::invokeMethod(
            lock, [lock, lease = *m_lease] { lock->release(lease); }, Qt::QueuedConnection);
}

} // namespace quillo
