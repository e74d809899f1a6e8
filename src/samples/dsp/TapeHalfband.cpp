/*
 * Raises one sample to two, four or eight and lowers them back to one through cascaded allpass
 * half-band stages. The caller owns the filter memory: Plan::forRate lays out a state row, and up
 * and down work on separate parts of it, so a row must persist between samples and stay with one
 * plan. Going up runs stage 0 first and coming down runs it last, the data bouncing between two
 * buffers. The coefficients are computed once, behind a once flag, and are read-only afterwards.
 */
#include "samples/dsp/TapeHalfband.h"

#include "samples/dsp/TapeHalfbandPair.h"

#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>

namespace quillo {
namespace TapeHalfband {
namespace {

std::array<double, 16> g_coefficients{};
std::array<double, 32> g_laneCoefficients{};
std::once_flag g_coefficientsOnce;

// First-order allpass (c + z⁻¹) / (1 + c·z⁻¹): its gain is 1 at every frequency, so a chain alters
// phase alone. x1 and y1 hold the previous input and output, and are replaced after y has used
// them.
template <class T> T allpass(double c, T x, T &x1, T &y1) noexcept
{
    const T y = x1 + c * (x - y1);
    x1 = x;
    y1 = y;
    return y;
}

// Chain A takes the even coefficients of the stage (states 4m, 4m + 1), chain B the odd ones
// (states 4m + 2, 4m + 3). The tap count is a constant, so each chain unrolls.
template <std::size_t Taps, class T> T chainA(const double *c, T *state, T x) noexcept
{
    // With 3 taps this runs c[0] on states 0 and 1, then c[2] on states 4 and 5; c[1] with states
    // 2 and 3 is left to chain B.
    for (std::size_t i = 0; i < Taps; i += 2)
        x = allpass(c[i], x, state[2 * i], state[2 * i + 1]);
    return x;
}

template <std::size_t Taps, class T> T chainB(const double *c, T *state, T x) noexcept
{
    for (std::size_t i = 1; i < Taps; i += 2)
        x = allpass(c[i], x, state[2 * i], state[2 * i + 1]);
    return x;
}

// One up-sampling stage: `count` samples of `source` become 2 × count in `target`.
template <std::size_t Stage>
void upStage(const Plan &plan, const double *all, double *row, const double *source, double *target,
             std::size_t count) noexcept
{
    constexpr std::size_t taps = kStageTaps[Stage];
    const double *c = all + kStageCoefficients[Stage];
    double *state = row + plan.upOffsets[Stage];
    for (std::size_t i = 0; i < count; ++i) {
        const double v = source[i];
        // Source and target must be separate buffers: i = 0 already writes targets 0 and 1, which
        // in place would overwrite source[1] before it is read.
        target[2 * i] = chainA<taps>(c, state, v);
        target[2 * i + 1] = chainB<taps>(c, state, v);
    }
}

// One down-sampling stage: 2 × count samples of `source` become `count` in `target`.
template <std::size_t Stage>
void downStage(const Plan &plan, const double *all, double *row, const double *source,
               double *target, std::size_t count) noexcept
{
    constexpr std::size_t taps = kStageTaps[Stage];
    const double *c = all + kStageCoefficients[Stage];
    double *state = row + plan.downOffsets[Stage];
    for (std::size_t i = 0; i < count; ++i) {
        // Chain A made the earlier sample of each pair on the way up and takes the later one here.
        // Samples left unchanged in between thus pass both chains on either path, and halving the
        // sum keeps the gain at 1.
        const double a = chainA<taps>(c, state, source[2 * i + 1]);
        const double b = chainB<taps>(c, state, source[2 * i]);
        target[i] = (a + b) / 2;
    }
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
    // q is the elliptic nome, from the first terms of its series in e; both sums below are series
    // in q.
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
            // The powers of q shrink so fast that 64 is just a bound: for transition 0.0232, q is
            // about 0.085 and the sum ends near m = 10.
            if (std::abs(term) < 1e-100)
                break;
        }
        num *= std::pow(q, 0.25);
        // Starting at 0.5 absorbs the factor 2 of both theta series, as num / den equals 2·num /
        // (1 + 2·sum).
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
        // The designs fill 10 + 3 + 3 = 16 slots in stage order, which must agree with
        // kStageCoefficients (0, 10, 13).
        std::size_t at = 0;
        for (const auto &[count, transition] :
             {std::pair<std::size_t, double>{10, 0.0232}, {3, 0.15}, {3, 0.2}}) {
            for (const double c : design(count, transition))
                g_coefficients[at++] = c;
        }
        for (std::size_t i = 0; i < g_coefficients.size(); ++i)
            g_laneCoefficients[2 * i] = g_laneCoefficients[2 * i + 1] = g_coefficients[i];
    });
    return g_coefficients;
}

const std::array<double, 32> &laneCoefficients()
{
    // Called for its side effect: it builds both tables before the lane copy is handed out.
    coefficients();
    return g_laneCoefficients;
}

Plan Plan::forRate(double baseRate) noexcept
{
    Plan plan;
    // 44100 Hz gives 3 stages and runs at 352800 Hz; 96000 Hz gives 2 and 192000 Hz gives 1, both
    // reaching 384000 Hz.
    plan.stages = baseRate < 88200 ? 3 : baseRate < 176400 ? 2 : 1;
    plan.factor = std::size_t{1} << plan.stages;
    // For 3 stages the up offsets are 0, 20, 26, the down offsets 32, 52, 58, and filterBase is
    // 64. Offsets of stages not in use stay 0.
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
    const double *all = coefficients().data();
    work[0] = x;
    if (plan.stages == 1) {
        upStage<0>(plan, all, row, work, spare, 1);
        return spare;
    }
    // Each stage reads what the last one wrote, so the result ends in spare after one or three
    // stages and in work after two; callers must use the returned pointer.
    upStage<0>(plan, all, row, work, spare, 1);
    upStage<1>(plan, all, row, spare, work, 2);
    if (plan.stages == 2)
        return work;
    upStage<2>(plan, all, row, work, spare, 4);
    return spare;
}

double down(const Plan &plan, double *row, double *samples, double *spare) noexcept
{
    const double *all = coefficients().data();
    switch (plan.stages) {
    case 1:
        downStage<0>(plan, all, row, samples, spare, 1);
        return spare[0];
    case 2:
        downStage<1>(plan, all, row, samples, spare, 2);
        downStage<0>(plan, all, row, spare, samples, 1);
        return samples[0];
    default:
        downStage<2>(plan, all, row, samples, spare, 4);
        downStage<1>(plan, all, row, spare, samples, 2);
        downStage<0>(plan, all, row, samples, spare, 1);
        return spare[0];
    }
}

} // namespace TapeHalfband
} // namespace quillo
