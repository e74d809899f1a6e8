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

// The largest of `maximum` and the four-position estimates (TruePeakInterpolator<4>'s, equal to
// the bit) of frames 0 … count - 1 of one channel at `frames`, whose 23 earlier frames lie
// before it. Estimates that are NaN are passed over, as TruePeakInterpolator<4>'s users do.
// The lanes of a vector are consecutive frames, so no sample is broadcast; the AVX2 build
// takes eight frames at a time, the plain one four.
float meterMaximum(const float *frames, std::size_t count, float maximum) noexcept;
__attribute__((target("avx2"))) float meterMaximumAvx2(const float *frames, std::size_t count,
                                                       float maximum) noexcept;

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
        const float *newest = store(channel, sample);
        // All lanes of a tap in one vector, kept in a register; each lane sums its taps in order.
        Row lanes{};
        for (std::size_t k = 0; k < TruePeak::kTaps; ++k) {
            Row taps;
            tapRow(k, taps);
            lanes += taps * newest[-static_cast<std::ptrdiff_t>(k)];
        }
        return largest(lanes, newest);
    }

    // `feed` for channels `channel` and `channel` + 1 at once, with the same results: the two
    // channels' sums run side by side instead of one after the other.
    std::array<float, 2> feedPair(std::size_t channel, float first, float second) noexcept
    {
        const float *newestA = store(channel, first);
        const float *newestB = store(channel + 1, second);
        Row lanesA{};
        Row lanesB{};
        for (std::size_t k = 0; k < TruePeak::kTaps; ++k) {
            Row taps;
            tapRow(k, taps);
            lanesA += taps * newestA[-static_cast<std::ptrdiff_t>(k)];
            lanesB += taps * newestB[-static_cast<std::ptrdiff_t>(k)];
        }
        return {largest(lanesA, newestA), largest(lanesB, newestB)};
    }

    void advance() noexcept { m_index = m_index + 1 == TruePeak::kTaps ? 0 : m_index + 1; }

    // Forgets the history: silence before the next frame.
    void reset() noexcept;

private:
    static constexpr std::size_t kRing = 2 * TruePeak::kTaps;
    using Row = std::conditional_t<Lanes == 8, TruePeak::Row8, TruePeak::Row4>;

    // Writes `sample` twice into the channel's ring; k frames back is then at the result - k.
    const float *store(std::size_t channel, float sample) noexcept
    {
        float *base = m_history.data() + channel * kRing + m_index;
        base[0] = sample;
        base[TruePeak::kTaps] = sample;
        return base + TruePeak::kTaps;
    }

    // Tap row k into `taps` (a vector result would change the ABI of builds without AVX).
    void tapRow(std::size_t k, Row &taps) const noexcept
    {
        std::memcpy(&taps, (*m_taps)[k].data(), sizeof taps);
    }

    // The largest of |sample 12 frames back|, the largest lane and the negated smallest.
    static float largest(const Row &lanes, const float *newest) noexcept
    {
        float result = newest[-static_cast<std::ptrdiff_t>(TruePeak::kDelayFrames)];
        result = result < 0 ? -result : result;
        for (std::size_t i = 0; i < Lanes; ++i) {
            const float lane = lanes[i];
            result = lane > result ? lane : result;
            result = -lane > result ? -lane : result;
        }
        return result;
    }

    const std::array<std::array<float, Lanes>, TruePeak::kTaps> *m_taps;
    std::vector<float> m_history;
    std::size_t m_index = 0;
};

extern template class TruePeakInterpolator<8>;
extern template class TruePeakInterpolator<4>;

// The largest four-position estimate of each channel since the maxima were last cleared, as
// TruePeakInterpolator<4> gives them frame by frame, worked out a block of frames at a time
// (TruePeak::meterMaximum). Construction allocates; the rest is real-time safe. One thread at
// a time.
class TruePeakMaxima
{
public:
    static constexpr std::size_t kBlockFrames = 64;

    // One or two channels.
    explicit TruePeakMaxima(std::size_t channels);

    std::size_t channels() const noexcept { return m_channels; }

    // One frame: `left` for a single channel, both for two.
    void push(float left, float right) noexcept
    {
        const std::size_t at = kHistory + m_count;
        m_frames[at] = left;
        m_frames[kStride + at] = right;
        if (++m_count == kBlockFrames)
            flush();
    }

    // The largest estimate of `channel` since the last clear, every pushed frame counted.
    float maximum(std::size_t channel) noexcept
    {
        flush();
        return m_maxima[channel];
    }

    void clearMaxima() noexcept
    {
        flush();
        m_maxima = {};
    }

    // Forgets the history: silence before the next frame. The maxima stay.
    void reset() noexcept;

private:
    static constexpr std::size_t kHistory = TruePeak::kTaps - 1;
    static constexpr std::size_t kStride = kHistory + kBlockFrames;

    void flush() noexcept;

    std::size_t m_channels;
    bool m_avx2;
    std::size_t m_count = 0;
    // Per channel: the 23 frames before the block, then the block.
    std::vector<float> m_frames;
    std::array<float, 2> m_maxima{};
};

} // namespace quillo
