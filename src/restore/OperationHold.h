#pragma once

#include "backup/BackupVersionsInUse.h"
#include "core/OperationLock.h"

#include <atomic>
#include <optional>

namespace quillo {

// A card's lease and a version's in-use mark that one unit of work holds, handed back once:
// by release(), or when the last owner lets go. The restore model and its tasks share it, so
// a task that outlives the model still hands back what it held when it ends. Any thread.
class OperationHold
{
public:
    // `lock` (needed with a lease) and `versions` (needed with a use) outlive every holder: the
    // application's, or a test's that waits for its tasks.
    OperationHold(OperationLock *lock, std::optional<Lease> lease, BackupVersionsInUse *versions,
                  std::optional<BackupVersionsInUse::Use> use);
    ~OperationHold();
    OperationHold(const OperationHold &) = delete;
    OperationHold &operator=(const OperationHold &) = delete;

    // Hands both back; later calls do nothing. Off the lock's thread the lease goes back
    // through a queued call on the lock.
    void release();

private:
    OperationLock *const m_lock;
    const std::optional<Lease> m_lease;
    BackupVersionsInUse *const m_versions;
    const std::optional<BackupVersionsInUse::Use> m_use;
    std::atomic_bool m_released = false;
};

} // namespace quillo
