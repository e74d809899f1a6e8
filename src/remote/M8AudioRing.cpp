/*
 * Passes stereo frames from one writing thread to one reading thread through two float buffers
 * that share one set of indices. Each transfer takes the lock twice: first to check the fill and
 * pick a position, then, after the unlocked copy, to advance its own index. The other side
 * therefore can't see half-written frames or overwrite frames still being copied out, provided
 * there is one writer and one reader. The read and write indices count frames without wrapping,
 * and the remainder by the capacity gives the slot.
 */
#include "remote/M8AudioRing.h"

#include <algorithm>
#include <mutex>

namespace quillo {

// At least one slot is kept, so the remainder by m_capacity can't divide by zero.
M8AudioRing::M8AudioRing(int capacity)
    : m_capacity(std::max(capacity, 1)), m_left(new float[static_cast<size_t>(m_capacity)]()),
      m_right(new float[static_cast<size_t>(m_capacity)]())
{}

// The stores are separate, so a thread reading several mirrors may mix two updates; indices()
// gives a consistent set.
void M8AudioRing::publish() noexcept
{
    m_fill.store(static_cast<int>(m_indices.write - m_indices.read), std::memory_order_release);
    m_target.store(m_indices.target, std::memory_order_release);
    m_step.store(m_indices.step, std::memory_order_release);
    m_primed.store(m_indices.primed, std::memory_order_release);
    m_underruns.store(m_indices.underruns, std::memory_order_release);
    m_overflows.store(m_indices.overflows, std::memory_order_release);
    m_resyncs.store(m_indices.resyncs, std::memory_order_release);
}

void M8AudioRing::write(const float *left, const float *right, int count) noexcept
{
    if (count <= 0)
        return;
    std::int64_t at = 0;
    {
        const std::lock_guard lock(m_lock);
        // With capacity 1024 and fill 1000, 24 frames still fit and 25 are dropped.
        if (m_indices.write - m_indices.read + count > m_capacity) {
            ++m_indices.overflows;
            publish();
            return;
        }
        at = m_indices.write;
    }
    // In at most two spans: up to the buffers' end, then from their start.
    const auto first = static_cast<int>(at % m_capacity);
    // With capacity 8, position 14 and 5 frames, first is 6: two frames go to slots 6 and 7, three
    // to slots 0 to 2.
    const int head = std::min(count, m_capacity - first);
    std::copy_n(left, head, m_left.get() + first);
    std::copy_n(right, head, m_right.get() + first);
    std::copy_n(left + head, count - head, m_left.get());
    std::copy_n(right + head, count - head, m_right.get());
    const std::lock_guard lock(m_lock);
    m_indices.write += count;
    if (!m_indices.primed && m_indices.write - m_indices.read >= m_indices.target)
        m_indices.primed = true;
    publish();
}

void M8AudioRing::read(float *left, float *right, int count) noexcept
{
    if (count <= 0)
        return;
    int n = 0;
    std::int64_t at = 0;
    {
        const std::lock_guard lock(m_lock);
        // The exchange consumes the request even when the fill isn't above the target, so it can't
        // trigger a later drop.
        if (m_resyncWanted.exchange(false, std::memory_order_acq_rel)) {
            if (m_indices.write - m_indices.read > m_indices.target) {
                m_indices.read = m_indices.write - m_indices.target;
                ++m_indices.resyncs;
            }
        }
        // While unprimed, n stays 0: the call gives pure silence, consumes nothing and counts no
        // underrun.
        if (m_indices.primed) {
            const auto fill = static_cast<int>(m_indices.write - m_indices.read);
            n = count;
            if (fill < count) {
                ++m_indices.underruns;
                m_indices.target = std::min(m_capacity / 2, m_indices.target + m_indices.step);
                // Playback pauses until write() has refilled to the raised target.
                m_indices.primed = false;
                n = fill;
            }
        }
        at = m_indices.read;
        publish();
    }
    const auto first = static_cast<int>(at % m_capacity);
    const int head = std::min(n, m_capacity - first);
    std::copy_n(m_left.get() + first, head, left);
    std::copy_n(m_right.get() + first, head, right);
    std::copy_n(m_left.get(), n - head, left + head);
    std::copy_n(m_right.get(), n - head, right + head);
    std::fill(left + n, left + count, 0.0f);
    std::fill(right + n, right + count, 0.0f);
    if (n == 0)
        return;
    const std::lock_guard lock(m_lock);
    m_indices.read += n;
    publish();
}

void M8AudioRing::raiseTarget(int target, int step)
{
    const std::lock_guard lock(m_lock);
    m_indices.step = std::max(m_indices.step, step);
    m_indices.target = std::max(m_indices.target, std::min(m_capacity / 2, target));
    if (m_indices.write - m_indices.read < m_indices.target)
        m_indices.primed = false;
    publish();
}

void M8AudioRing::reset(int target, int step)
{
    const std::lock_guard lock(m_lock);
    // Old samples stay in the buffers but can't be read, since the fill is now zero.
    m_indices = Indices{};
    m_indices.target = std::min(m_capacity / 2, target);
    m_indices.step = step;
    m_resyncWanted.store(false, std::memory_order_release);
    publish();
}

M8AudioRing::Indices M8AudioRing::indices() const
{
    const std::lock_guard lock(m_lock);
    Indices copy = m_indices;
    copy.resyncRequested = m_resyncWanted.load(std::memory_order_acquire);
    return copy;
}

} // namespace quillo
