/*
 * Sets up and empties the ring behind the running sum.
 */
#include "samples/dsp/SlidingSum.h"

#include <algorithm>

namespace quillo {

// The window is clamped against the size of `m_values`, so that member must stay declared before
// `m_length`.
SlidingSum::SlidingSum(std::size_t capacity, std::size_t length)
    : m_values(std::max<std::size_t>(capacity, 1), 0.0),
      m_length(std::clamp<std::size_t>(length, 1, m_values.size()))
{}

void SlidingSum::reset() noexcept
{
    m_index = 0;
    m_filled = 0;
    m_sum = 0;
    m_pass = 0;
}

void SlidingSum::reset(std::size_t length) noexcept
{
    reset();
    m_length = std::clamp<std::size_t>(length, 1, m_values.size());
}

} // namespace quillo
