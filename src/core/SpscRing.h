#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>
#include <span>
#include <vector>

namespace quillo {

// A single-producer single-consumer ring of trivially copyable values. The storage is made once;
// push and pop never allocate, lock or wait. One thread pushes, one thread pops.
template <typename T> class SpscRing
{
public:
    explicit SpscRing(size_t capacity) : m_items(capacity + 1) {}

    size_t capacity() const noexcept { return m_items.size() - 1; }

    // Consumer or producer; a snapshot.
    size_t size() const noexcept
    {
        const size_t head = m_head.load(std::memory_order_acquire);
        const size_t tail = m_tail.load(std::memory_order_acquire);
        return tail >= head ? tail - head : tail + m_items.size() - head;
    }
    size_t space() const noexcept { return capacity() - size(); }

    // Producer: copies as many of `values` as fit; returns how many.
    size_t push(std::span<const T> values) noexcept
    {
        const size_t n = m_items.size();
        const size_t tail = m_tail.load(std::memory_order_relaxed);
        const size_t head = m_head.load(std::memory_order_acquire);
        const size_t free = (head + n - tail - 1) % n;
        const size_t count = std::min(free, values.size());
        const size_t first = std::min(count, n - tail);
        std::copy_n(values.begin(), first, m_items.begin() + static_cast<std::ptrdiff_t>(tail));
        std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(first), count - first,
                    m_items.begin());
        m_tail.store((tail + count) % n, std::memory_order_release);
        return count;
    }
    bool push(const T &value) noexcept { return push(std::span<const T>(&value, 1)) == 1; }

    // Consumer: moves up to out.size() values into `out`; returns how many.
    size_t pop(std::span<T> out) noexcept
    {
        const size_t n = m_items.size();
        const size_t head = m_head.load(std::memory_order_relaxed);
        const size_t tail = m_tail.load(std::memory_order_acquire);
        const size_t available = (tail + n - head) % n;
        const size_t count = std::min(available, out.size());
        const size_t first = std::min(count, n - head);
        std::copy_n(m_items.begin() + static_cast<std::ptrdiff_t>(head), first, out.begin());
        std::copy_n(m_items.begin(), count - first,
                    out.begin() + static_cast<std::ptrdiff_t>(first));
        m_head.store((head + count) % n, std::memory_order_release);
        return count;
    }
    bool pop(T &value) noexcept { return pop(std::span<T>(&value, 1)) == 1; }

    // Consumer: drops everything pushed so far.
    void clear() noexcept
    {
        m_head.store(m_tail.load(std::memory_order_acquire), std::memory_order_release);
    }

private:
    std::vector<T> m_items;
    alignas(64) std::atomic<size_t> m_head{0};
    alignas(64) std::atomic<size_t> m_tail{0};
};

} // namespace quillo
