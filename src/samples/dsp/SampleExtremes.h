#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillo {

namespace detail {
// Sixteen bytes of samples in one register.
template <typename Sample> struct Lanes;
template <> struct Lanes<float> {
    using type = float __attribute__((vector_size(16)));
};
template <> struct Lanes<std::int16_t> {
    using type = std::int16_t __attribute__((vector_size(16)));
};
template <> struct Lanes<std::int32_t> {
    using type = std::int32_t __attribute__((vector_size(16)));
};
} // namespace detail

// The smallest and largest of `count` samples folded into `low` and `high`, a register's width
// at a time in two independent pairs of accumulators; float NaN samples are passed over, as
// the scalar form does. For float, std::int16_t and std::int32_t samples.
template <typename Sample>
void foldExtremes(const Sample *samples, std::size_t count, Sample &low, Sample &high) noexcept
{
    using Lanes = typename detail::Lanes<Sample>::type;
    constexpr std::size_t kWidth = 16 / sizeof(Sample);
    std::size_t i = 0;
    if (count >= 2 * kWidth) {
        Lanes lowsA;
        Lanes highsA;
        for (std::size_t k = 0; k < kWidth; ++k) {
            lowsA[k] = low;
            highsA[k] = high;
        }
        Lanes lowsB = lowsA;
        Lanes highsB = highsA;
        for (; i + 2 * kWidth <= count; i += 2 * kWidth) {
            Lanes a;
            Lanes b;
            std::memcpy(&a, samples + i, sizeof a);
            std::memcpy(&b, samples + i + kWidth, sizeof b);
            lowsA = a < lowsA ? a : lowsA;
            lowsB = b < lowsB ? b : lowsB;
            highsA = a > highsA ? a : highsA;
            highsB = b > highsB ? b : highsB;
        }
        for (std::size_t k = 0; k < kWidth; ++k) {
            low = std::min({low, lowsA[k], lowsB[k]});
            high = std::max({high, highsA[k], highsB[k]});
        }
    }
    for (; i < count; ++i) {
        low = std::min(low, samples[i]);
        high = std::max(high, samples[i]);
    }
}

} // namespace quillo
