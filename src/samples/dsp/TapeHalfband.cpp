#include "samples/dsp/TapeHalfband.h"

#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>

namespace quillo {
namespace TapeHalfband {
namespace {

std::array<double, 16> g_coefficients{};
std::once_flag g_coefficientsOnce;

double allpass(double c, double x, double &x1, double &y1) noexcept
{
    const double y = x1 + c * (x - y1);
    x1 = x;
    y1 = y;
    return y;
}

// Chain A takes the even coefficients of the stage (states 4m, 4m + 1), chain B the odd ones
// (states 4m + 2, 4m + 3).
double chainA(const double *c, std::size_t taps, double *state, double x) noexcept
{
    for (std::size_t i = 0; i < taps; i += 2)
        x = allpass(c[i], x, state[2 * i], state[2 * i + 1]);
    return x;
}

double chainB(const double *c, std::size_t taps, double *state, double x) noexcept
{
    for (std::size_t i = 1; i < taps; i += 2)
        x = allpass(c[i], x, state[2 * i], state[2 * i + 1]);
    return x;
}

} // namespace

std::vector<double> design(std::size_t count, double transition)
{
    std::vector<double> result;
    result.reserve(count);
    const double pi = std::numbers::pi;
    const double tk = std::tan((1 - 2 * transition) * pi / 4);
    const double k = tk * tk;
    const double kPrime = std::pow(1 - k * k, 0.25);
    const double e = (1 - kPrime) / (2 * (1 + kPrime));
    const double e4 = e * e * e * e;
    const double q = e * (1 + 2 * e4 + 15 * e4 * e4 + 150 * e4 * e4 * e4);
    const double order = static_cast<double>(2 * count + 1);
    for (std::size_t i = 1; i <= count; ++i) {
        const double di = static_cast<double>(i);
        double num = 0;
        for (int m = 0; m <= 64; ++m) {
            const double dm = m;
            const double term = (m % 2 == 0 ? 1 : -1) * std::pow(q, dm * (dm + 1)) *
                                std::sin((2 * dm + 1) * di * pi / order);
            num += term;
            if (std::abs(term) < 1e-100)
                break;
        }
        num *= std::pow(q, 0.25);
        double den = 0.5;
        for (int m = 1; m <= 64; ++m) {
            const double dm = m;
            const double term =
                (m % 2 == 0 ? 1 : -1) * std::pow(q, dm * dm) * std::cos(2 * dm * di * pi / order);
            den += term;
            if (std::abs(term) < 1e-100)
                break;
        }
        const double w = (num / den) * (num / den);
        const double x = std::sqrt((1 - k * w) * (1 - w / k)) / (1 + w);
        result.push_back((1 - x) / (1 + x));
    }
    return result;
}

const std::array<double, 16> &coefficients()
{
    std::call_once(g_coefficientsOnce, [] {
        std::size_t at = 0;
        for (const auto &[count, transition] :
             {std::pair<std::size_t, double>{10, 0.0232}, {3, 0.15}, {3, 0.2}}) {
            for (const double c : design(count, transition))
                g_coefficients[at++] = c;
        }
    });
    return g_coefficients;
}

Plan Plan::forRate(double baseRate) noexcept
{
    Plan plan;
    plan.stages = baseRate < 88200 ? 3 : baseRate < 176400 ? 2 : 1;
    plan.factor = std::size_t{1} << plan.stages;
    std::size_t offset = 0;
    for (std::size_t s = 0; s < plan.stages; ++s) {
        plan.upOffsets[s] = offset;
        offset += 2 * kStageTaps[s];
    }
    for (std::size_t s = 0; s < plan.stages; ++s) {
        plan.downOffsets[s] = offset;
        offset += 2 * kStageTaps[s];
    }
    plan.filterBase = offset;
    return plan;
}

double *up(const Plan &plan, double *row, double x, double *work, double *spare) noexcept
{
    const std::array<double, 16> &all = coefficients();
    double *source = work;
    double *target = spare;
    source[0] = x;
    std::size_t count = 1;
    for (std::size_t s = 0; s < plan.stages; ++s) {
        const double *c = all.data() + kStageCoefficients[s];
        double *state = row + plan.upOffsets[s];
        for (std::size_t i = 0; i < count; ++i) {
            const double v = source[i];
            target[2 * i] = chainA(c, kStageTaps[s], state, v);
            target[2 * i + 1] = chainB(c, kStageTaps[s], state, v);
        }
        count *= 2;
        std::swap(source, target);
    }
    return source;
}

double down(const Plan &plan, double *row, double *samples, double *spare) noexcept
{
    const std::array<double, 16> &all = coefficients();
    double *source = samples;
    double *target = spare;
    std::size_t count = plan.factor;
    for (std::size_t s = plan.stages; s-- > 0;) {
        const double *c = all.data() + kStageCoefficients[s];
        double *state = row + plan.downOffsets[s];
        count /= 2;
        for (std::size_t i = 0; i < count; ++i) {
            const double a = chainA(c, kStageTaps[s], state, source[2 * i + 1]);
            const double b = chainB(c, kStageTaps[s], state, source[2 * i]);
            target[i] = (a + b) / 2;
        }
        std::swap(source, target);
    }
    return source[0];
}

} // namespace TapeHalfband
} // namespace quillo
