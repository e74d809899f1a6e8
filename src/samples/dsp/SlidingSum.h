#pragma once

#include <cstddef>
#include <vector>

namespace quillo {

// A running sum of the last `length` values pushed, made exact again each time the ring wraps
// (the sum of the window just completed replaces the running one), so it cannot drift. Its
// storage is fixed at construction and may be larger than the window, so `reset` can change the
// length without allocating. Pushing is real-time safe. One thread at a time.
class SlidingSum
{
public:
    explicit SlidingSum(std::size_t length) : SlidingSum(length, length) {}
    // Storage for `capacity` values, a window of `length` (clamped to 1 … capacity).
    SlidingSum(std::size_t capacity, std::size_t length);

    void push(double value) noexcept
    {
        const double leaving = m_filled == m_length ? m_values[m_index] : 0.0;
        m_values[m_index] = value;
        m_sum += value - leaving;
        m_pass += value;
        if (m_filled < m_length)
            ++m_filled;
        if (++m_index == m_length) {
            m_index = 0;
            m_sum = m_pass;
            m_pass = 0;
        }
    }

    // Forgets the values pushed so far; the ring keeps them but they no longer count.
    void reset() noexcept;
    // The same with a new window length, clamped to 1 … capacity.
    void reset(std::size_t length) noexcept;

    std::size_t length() const noexcept { return m_length; }
    std::size_t capacity() const noexcept { return m_values.size(); }
    std::size_t filled() const noexcept { return m_filled; }
    double sum() const noexcept { return m_sum; }
    // max(sum, 0) over the whole window length, also while the window is still filling.
    double mean() const noexcept
    {
        return (m_sum > 0 ? m_sum : 0.0) / static_cast<double>(m_length);
    }

private:
    std::vector<double> m_values;
    std::size_t m_length;
    std::size_t m_index = 0;
    std::size_t m_filled = 0;
    double m_sum = 0;
    double m_pass = 0;
};

} // namespace quillo
