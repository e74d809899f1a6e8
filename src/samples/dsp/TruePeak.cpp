#include "samples/dsp/TruePeak.h"

#include <algorithm>
#include <cmath>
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

} // namespace TruePeak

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
