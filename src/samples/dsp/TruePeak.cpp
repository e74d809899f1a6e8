#include "samples/dsp/TruePeak.h"

#include "samples/dsp/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>
#include <numbers>

namespace quillo {
namespace TruePeak {
namespace {

// The zeroth-order modified Bessel function by its first 40 series terms, in order.
double besselI0(double x)
{
    double sum = 1;
    double term = 1; // (x/2)^k / k!
    for (int k = 1; k <= 39; ++k) {
        term *= (x / 2) / k;
        sum += term * term;
    }
    return sum;
}

std::array<float, kPhases * kTaps> buildPhaseTable()
{
    constexpr double beta = 5;
    std::array<double, kPhases * kTaps> h{};
    for (std::size_t n = 0; n < h.size(); ++n) {
        const double t = static_cast<double>(n) - 96;
        const double arg = std::numbers::pi * t / 8;
        const double sinc = t == 0 ? 1 : std::sin(arg) / arg;
        const double ratio = t / 96;
        h[n] = sinc * besselI0(beta * std::sqrt(1 - ratio * ratio)) / besselI0(beta);
    }
    std::array<float, kPhases * kTaps> table{};
    for (std::size_t p = 0; p < kPhases; ++p) {
        double sum = 0;
        for (std::size_t k = 0; k < kTaps; ++k)
            sum += h[p + 8 * k];
        for (std::size_t k = 0; k < kTaps; ++k)
            table[p * kTaps + k] = static_cast<float>(h[p + 8 * k] / sum);
    }
    return table;
}

} // namespace

const std::array<float, kPhases * kTaps> &sincPhaseTable()
{
    static const std::array<float, kPhases *kTaps> table = buildPhaseTable();
    return table;
}

const std::array<std::array<float, 8>, kTaps> &truePeakTaps()
{
    static const std::array<std::array<float, 8>, kTaps> rows = [] {
        std::array<std::array<float, 8>, kTaps> result{};
        for (std::size_t k = 0; k < kTaps; ++k) {
            for (std::size_t p = 0; p < kPhases; ++p)
                result[k][p] = sincPhaseTable()[p * kTaps + k];
        }
        return result;
    }();
    return rows;
}

const std::array<std::array<float, 4>, kTaps> &truePeakTaps4()
{
    static const std::array<std::array<float, 4>, kTaps> rows = [] {
        constexpr std::array<std::size_t, 4> phases{2, 4, 6, 6};
        std::array<std::array<float, 4>, kTaps> result{};
        for (std::size_t k = 0; k < kTaps; ++k) {
            for (std::size_t lane = 0; lane < 4; ++lane)
                result[k][lane] = sincPhaseTable()[phases[lane] * kTaps + k];
        }
        return result;
    }();
    return rows;
}

namespace {

// The meter's distinct phases: 2, 4 and 6 (its fourth lane repeats phase 6, which changes no
// maximum).
constexpr std::array<std::size_t, 3> kMeterPhases{2, 4, 6};

// Tap k of each meter phase, eight times over: a vector of any width loads it as it is.
using SpreadTaps = std::array<std::array<std::array<float, 8>, 3>, kTaps>;

const SpreadTaps &spreadTaps()
{
    static const SpreadTaps taps = [] {
        SpreadTaps result{};
        for (std::size_t k = 0; k < kTaps; ++k) {
            for (std::size_t p = 0; p < kMeterPhases.size(); ++p)
                result[k][p].fill(truePeakTaps4()[k][p]);
        }
        return result;
    }();
    return taps;
}

// `result` raised to `lane` and to -`lane`, in TruePeakInterpolator's order; a NaN lane leaves
// it.
template <class T> [[gnu::always_inline]] inline void raise(T &result, const T &lane) noexcept
{
    result = lane > result ? lane : result;
    const T negated = -lane;
    result = negated > result ? negated : result;
}

// TruePeakInterpolator<4>::feed's estimate of the frame at `frame`, the same operations in
// the same order.
float frameEstimate(const float *frame) noexcept
{
    const std::array<std::array<float, 4>, kTaps> &taps = truePeakTaps4();
    std::array<float, 3> lanes{};
    for (std::size_t k = 0; k < kTaps; ++k) {
        for (std::size_t p = 0; p < lanes.size(); ++p)
            lanes[p] += taps[k][p] * frame[-static_cast<std::ptrdiff_t>(k)];
    }
    float result = frame[-static_cast<std::ptrdiff_t>(kDelayFrames)];
    result = result < 0 ? -result : result;
    for (const float lane : lanes)
        raise(result, lane);
    return result;
}

// meterMaximum over vectors of `Vec`: lane i of a vector is frame j + i.
template <class Vec>
[[gnu::always_inline]] inline float maximumOver(const float *frames, std::size_t count,
                                                float maximum) noexcept
{
    constexpr std::size_t kWidth = sizeof(Vec) / sizeof(float);
    const SpreadTaps &taps = spreadTaps();
    // Into a named vector (a vector result would change the ABI of builds without AVX).
    const auto load = [](Vec &into, const float *from) { std::memcpy(&into, from, sizeof into); };
    const Vec zero{};
    Vec most = zero + maximum;
    std::size_t j = 0;
    for (; j + kWidth <= count; j += kWidth) {
        const float *frame = frames + j;
        Vec lane2{};
        Vec lane4{};
        Vec lane6{};
        Vec x;
        Vec tap;
        for (std::size_t k = 0; k < kTaps; ++k) {
            load(x, frame - static_cast<std::ptrdiff_t>(k));
            load(tap, taps[k][0].data());
            lane2 += tap * x;
            load(tap, taps[k][1].data());
            lane4 += tap * x;
            load(tap, taps[k][2].data());
            lane6 += tap * x;
        }
        Vec delayed;
        load(delayed, frame - static_cast<std::ptrdiff_t>(kDelayFrames));
        Vec result = delayed < zero ? -delayed : delayed;
        raise(result, lane2);
        raise(result, lane4);
        raise(result, lane6);
        most = most < result ? result : most;
    }
    float result = maximum;
    for (std::size_t i = 0; i < kWidth; ++i)
        result = result < most[i] ? most[i] : result;
    for (; j < count; ++j) {
        const float estimate = frameEstimate(frames + j);
        result = result < estimate ? estimate : result;
    }
    return result;
}

} // namespace

float meterMaximum(const float *frames, std::size_t count, float maximum) noexcept
{
    return maximumOver<Row4>(frames, count, maximum);
}

// Its 256-bit registers would otherwise stay dirty after it returns and slow every SSE
// instruction that follows.
__attribute__((target("avx2"))) float meterMaximumAvx2(const float *frames, std::size_t count,
                                                       float maximum) noexcept
{
    const float result = maximumOver<Row8>(frames, count, maximum);
    _mm256_zeroupper();
    return result;
}

} // namespace TruePeak

TruePeakMaxima::TruePeakMaxima(std::size_t channels)
    : m_channels(channels == 1 ? 1 : 2), m_avx2(cpuHasAvx2()), m_frames(2 * kStride, 0.0f)
{}

void TruePeakMaxima::flush() noexcept
{
    if (m_count == 0)
        return;
    for (std::size_t c = 0; c < m_channels; ++c) {
        const float *block = m_frames.data() + c * kStride + kHistory;
        m_maxima[c] = m_avx2 ? TruePeak::meterMaximumAvx2(block, m_count, m_maxima[c])
                             : TruePeak::meterMaximum(block, m_count, m_maxima[c]);
    }
    // The last 23 frames become the history of the next block.
    for (std::size_t c = 0; c < 2; ++c) {
        float *channel = m_frames.data() + c * kStride;
        std::memmove(channel, channel + m_count, kHistory * sizeof(float));
    }
    m_count = 0;
}

void TruePeakMaxima::reset() noexcept
{
    flush();
    std::fill(m_frames.begin(), m_frames.end(), 0.0f);
}

template <std::size_t Lanes>
TruePeakInterpolator<Lanes>::TruePeakInterpolator(std::size_t channels)
    : m_history(channels * kRing, 0.0f)
{
    if constexpr (Lanes == 8)
        m_taps = &TruePeak::truePeakTaps();
    else
        m_taps = &TruePeak::truePeakTaps4();
}

template <std::size_t Lanes> void TruePeakInterpolator<Lanes>::reset() noexcept
{
    std::fill(m_history.begin(), m_history.end(), 0.0f);
    m_index = 0;
}

template class TruePeakInterpolator<8>;
template class TruePeakInterpolator<4>;

} // namespace quillo
