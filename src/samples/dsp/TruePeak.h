#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

namespace quillo {

// The shared windowed-sinc table for peaks between samples: eight phases of 24 taps (phase p
// estimates the signal 12 - p/8 frames back), and its two row forms. Built once, on first use,
// from any thread.
namespace TruePeak {

inline constexpr std::size_t kTaps = 24;
inline constexpr std::size_t kPhases = 8;
inline constexpr std::size_t kDelayFrames = 12;

// Four and eight lanes of one tap row, as one vector.
using Row4 = float __attribute__((vector_size(16)));
using Row8 = float __attribute__((vector_size(32)));

// Phase p, tap k at p × 24 + k; every phase sums to 1.
const std::array<float, kPhases * kTaps> &sincPhaseTable();
// Row k: tap k of phases 0 … 7.
const std::array<std::array<float, 8>, kTaps> &truePeakTaps();
// Row k: tap k of phases 2, 4, 6 and 6 again.
const std::array<std::array<float, 4>, kTaps> &truePeakTaps4();

} // namespace TruePeak

// Estimates, frame by frame, the largest absolute value of each channel's signal near the
// sample 12 frames back, at `Lanes` positions per sample interval (8 for the limiter, 4 for the
// meter). Construction allocates the history; feeding is real-time safe. One thread at a time.
template <std::size_t Lanes> class TruePeakInterpolator
{
    static_assert(Lanes == 8 || Lanes == 4);

public:
    explicit TruePeakInterpolator(std::size_t channels);

    std::size_t channels() const noexcept { return m_history.size() / kRing; }

    // Stores `sample` for `channel` and returns the estimate; call `advance` once all channels
    // of the frame are fed.
    float feed(std::size_t channel, float sample) noexcept
    {
        float *base = m_history.data() + channel * kRing + m_index;
        base[0] = sample;
        base[TruePeak::kTaps] = sample;
        const float *newest = base + TruePeak::kTaps; // k frames back at newest - k
        // All lanes of a tap in one vector, kept in a register; each lane sums its taps in order.
        using Row = std::conditional_t<Lanes == 8, TruePeak::Row8, TruePeak::Row4>;
        Row lanes{};
        for (std::size_t k = 0; k < TruePeak::kTaps; ++k) {
            const float value = newest[-static_cast<std::ptrdiff_t>(k)];
            Row taps;
            std::memcpy(&taps, (*m_taps)[k].data(), sizeof taps);
            lanes += taps * value;
        }
        float largest = newest[-static_cast<std::ptrdiff_t>(TruePeak::kDelayFrames)];
        largest = largest < 0 ? -largest : largest;
        for (std::size_t i = 0; i < Lanes; ++i) {
            const float lane = lanes[i];
            largest = lane > largest ? lane : largest;
            largest = -lane > largest ? -lane : largest;
        }
        return largest;
    }

    void advance() noexcept { m_index = m_index + 1 == TruePeak::kTaps ? 0 : m_index + 1; }

    // Forgets the history: silence before the next frame.
    void reset() noexcept;

private:
    static constexpr std::size_t kRing = 2 * TruePeak::kTaps;

    const std::array<std::array<float, Lanes>, TruePeak::kTaps> *m_taps;
    std::vector<float> m_history;
    std::size_t m_index = 0;
};

extern template class TruePeakInterpolator<8>;
extern template class TruePeakInterpolator<4>;

} // namespace quillo
