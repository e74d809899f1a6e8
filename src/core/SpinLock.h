#pragma once

#include <atomic>

namespace quillo {

// A lock held only for a copy or an update of a few values. The audio thread only try_lock()s;
// other threads may lock(). Meets Lockable, for std::lock_guard and std::unique_lock.
class SpinLock
{
public:
    bool try_lock() noexcept
    {
        return !m_held.load(std::memory_order_relaxed) &&
               !m_held.exchange(true, std::memory_order_acquire);
    }

    void lock() noexcept
    {
        while (m_held.exchange(true, std::memory_order_acquire)) {
            while (m_held.load(std::memory_order_relaxed))
                m_held.wait(true, std::memory_order_relaxed);
        }
    }

    void unlock() noexcept
    {
        m_held.store(false, std::memory_order_release);
        m_held.notify_one();
    }

private:
    std::atomic<bool> m_held{false};
};

} // namespace quillo
