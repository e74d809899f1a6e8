/*
 * Builds the saturation curve's tables and evaluates the curve, its antiderivative and its make-up
 * gain from them. The curve table holds samples of both component curves and their integrals; the
 * level table is measured by running sines through the blended curve. BlendedIntegral turns the
 * curve table into cubics for one blend, while the free functions interpolate the table directly.
 * Each table is built under its own once-flag, so a first call pays for the building and later
 * ones just read.
 */
#include "samples/dsp/TapeCleanCurve.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace quillo {
namespace TapeCleanCurve {
namespace {

std::array<CurvePoint, kCurvePoints> g_curve{};
std::once_flag g_curveOnce;
std::array<double, kLevelAmplitudes * kLevelBlends> g_levels{};
std::once_flag g_levelsOnce;

double rational(double x) noexcept
{
    const double x2 = x * x;
    return x / std::pow(1 + x2 * x2, 0.25);
}

void buildCurve()
{
    // 5-point Gauss–Legendre per interval of 1/64.
    constexpr std::array<double, 5> nodes{0, 0.5384693101056831, -0.5384693101056831,
                                          0.906179845938664, -0.906179845938664};
    constexpr std::array<double, 5> weights{0.5688888888888889, 0.4786286704993665,
                                            0.4786286704993665, 0.2369268850561891,
                                            0.2369268850561891};
    double integral = 0;
    for (std::size_t i = 0; i < kCurvePoints; ++i) {
        const double x = static_cast<double>(i) / 64;
        // The integral is stored before this interval is added, so entry 0 is 0 and entry i covers
        // 0 to i / 64. The third value is ln cosh x, rewritten so that no large cosh is formed.
        g_curve[i] = {integral, rational(x), x + std::log1p(std::exp(-2 * x)) - std::numbers::ln2,
                      std::tanh(x)};
        double sum = 0;
        // Maps a node from -1 … 1 onto the interval: node 0 lands on its middle, x + 1/128. The
        // half width 1/128 also scales the finished sum.
        for (std::size_t k = 0; k < nodes.size(); ++k)
            sum += weights[k] * rational(x + (nodes[k] + 1) / 128);
        integral += sum / 128;
    }
}

void buildLevels()
{
    for (std::size_t i = 0; i < kLevelAmplitudes; ++i) {
        // Rows run from amplitude 0.01 at i = 0 through 1 at i = 200 to 100 at i = 400.
        const double amplitude = std::pow(10.0, static_cast<double>(i) / 100 - 2);
        for (std::size_t j = 0; j < kLevelBlends; ++j) {
            const double beta = static_cast<double>(j) / 20;
            double sum = 0;
            for (int n = 0; n < 64; ++n) {
                // 64 evenly spaced phases over one full cycle, each at the middle of its step.
                const double theta = (n + 0.5) * 2 * std::numbers::pi / 64;
                const double y = curve(amplitude * std::sin(theta), beta);
                sum += y * y;
            }
            g_levels[kLevelBlends * i + j] = std::sqrt(sum / 64);
        }
    }
}

} // namespace

const std::array<CurvePoint, kCurvePoints> &curveTable()
{
    std::call_once(g_curveOnce, buildCurve);
    return g_curve;
}

const std::array<double, kLevelAmplitudes * kLevelBlends> &levelTable()
{
    std::call_once(g_levelsOnce, buildLevels);
    return g_levels;
}

void ensureTables()
{
    // Calling this before real-time work keeps the table building off the audio thread.
    curveTable();
    levelTable();
}

double curve(double x, double beta) noexcept
{
    return (1 - beta) * rational(x) + beta * std::tanh(x);
}

double curveSlope(double x, double beta) noexcept
{
    const double x2 = x * x;
    const double th = std::tanh(x);
    return (1 - beta) * std::pow(1 + x2 * x2, -1.25) + beta * (1 - th * th);
}

Shape Shape::make(double beta, double offset) noexcept
{
    // Subtracting the value at the offset and dividing by the slope there makes the shaped curve
    // pass through zero with slope 1.
    return {beta, offset, curve(offset, beta), 1 / curveSlope(offset, beta)};
}

double g1Integral(double z) noexcept
{
    // Blend 0 with no offset and unit slope reduces the general form to G1 alone.
    return antiderivative(curveTable(), Shape{0, 0, 0, 1}, z);
}

double logCosh(double z) noexcept
{
    return antiderivative(curveTable(), Shape{1, 0, 0, 1}, z);
}

double antiderivative(const Shape &shape, double v) noexcept
{
    return antiderivative(curveTable(), shape, v);
}

double step(const Shape &shape, double v, double &previous, double &previousIntegral) noexcept
{
    return step(curveTable(), shape, v, previous, previousIntegral);
}

BlendedIntegral::BlendedIntegral() : m_cubics(kCurvePoints - 1)
{
    // `m_beta` starts at -1, so this first call is not skipped as unchanged and fills the cubics.
    setBeta(0.6);
}

void BlendedIntegral::setBeta(double beta) noexcept
{
    if (beta == m_beta)
        return;
    m_beta = beta;
    const CurveTable &table = curveTable();
    m_farIntegral = table[kCurvePoints - 1].g1Integral;
    const auto value = [beta](const CurvePoint &p) {
        return (1 - beta) * p.g1Integral + beta * p.logCosh;
    };
    const auto slope = [beta](const CurvePoint &p) {
        // Divided by 64 because the cubics run over t from 0 to 1, while x moves by just 1/64.
        return ((1 - beta) * p.g1 + beta * p.tanh) / 64;
    };
    for (std::size_t i = 0; i + 1 < kCurvePoints; ++i) {
        const double v0 = value(table[i]);
        const double v1 = value(table[i + 1]);
        const double d0 = slope(table[i]);
        const double d1 = slope(table[i + 1]);
        // Powers of t from constant to cubic: t = 0 gives v0, and at t = 1 the four coefficients
        // add up to v1, so neighbouring intervals join.
        m_cubics[i] = {v0, d0, 3 * (v1 - v0) - 2 * d0 - d1, 2 * (v0 - v1) + d0 + d1};
    }
}

double compensation(double drive, double beta, double emphasis) noexcept
{
    const double x = emphasis * drive * kReferenceLevel;
    // The level table's row as a fraction: x = 0.1 gives u = 100. The floor of 1e-12 keeps the
    // logarithm finite.
    const double u = 100 * (std::log10(std::max(x, 1e-12)) + 2);
    // Below amplitude 0.01 the curve is practically linear, so undoing the drive is enough.
    if (u <= 0)
        return 1 / drive;
    const std::array<double, kLevelAmplitudes *kLevelBlends> &table = levelTable();
    // Stopping at the last row but one keeps i + 1 inside the table. With t held to 1, amplitudes
    // above 100 take the last row's value.
    const std::size_t i = std::min(static_cast<std::size_t>(u), kLevelAmplitudes - 2);
    const double t = std::min(u - static_cast<double>(i), 1.0);
    const double m = 20 * std::clamp(beta, 0.0, 1.0);
    // Blend 1 gives m = 20, j = 19 and w = 1, which reads the last column without passing it.
    const std::size_t j = std::min(static_cast<std::size_t>(m), kLevelBlends - 2);
    const double w = m - static_cast<double>(j);
    const auto at = [&](std::size_t a, std::size_t b) { return table[kLevelBlends * a + b]; };
    const double low = at(i, j) + w * (at(i, j + 1) - at(i, j));
    const double high = at(i + 1, j) + w * (at(i + 1, j + 1) - at(i + 1, j));
    const double level = low + t * (high - low);
    // RMS of the emphasised sine before the drive, divided by its interpolated RMS after the
    // curve.
    return emphasis * kReferenceLevel / std::numbers::sqrt2 / level;
}

} // namespace TapeCleanCurve
} // namespace quillo
