#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace quillo {

// The tape's 2×, 4× and 8× oversampling: cascaded polyphase IIR half-band stages, two chains
// of first-order allpass sections per stage. Stage 0 sits next to the base rate and is the
// steepest (10 coefficients); stages 1 and 2 use 3 each. Real-time safe; the coefficient list
// is built once, on first use, from any thread.
namespace TapeHalfband {

inline constexpr std::size_t kMaxStages = 3;
inline constexpr std::size_t kMaxFactor = 8;
inline constexpr std::array<std::size_t, kMaxStages> kStageTaps{10, 3, 3};
inline constexpr std::array<std::size_t, kMaxStages> kStageCoefficients{0, 10, 13};

// `count` ascending allpass coefficients of the elliptic half-band design with the transition
// band `transition` (fraction of the rate, 0 … 0.5); count 0 gives none.
std::vector<double> design(std::size_t count, double transition);

// The 16 coefficients of the three stages: 10 at transition 0.0232, 3 at 0.15, 3 at 0.2.
const std::array<double, 16> &coefficients();

// Where each stage keeps its state inside a row of numbers: each stage owns twice its
// coefficient count, the up-sampling stages first, then the down-sampling ones.
struct Plan {
    std::size_t factor = 8;
    std::size_t stages = 3;
    std::array<std::size_t, kMaxStages> upOffsets{};
    std::array<std::size_t, kMaxStages> downOffsets{};
    std::size_t filterBase = 0; // numbers per row the stages take

    // 3 stages below 88200 Hz, 2 below 176400 Hz, else 1.
    static Plan forRate(double baseRate) noexcept;
};

// Raises `x` to `plan.factor` samples. `work` and `spare` are 8-sample areas; returns the one
// holding the result. `row` is the channel's state row.
double *up(const Plan &plan, double *row, double x, double *work, double *spare) noexcept;
// Lowers `plan.factor` samples in `samples` (which it overwrites) to one.
double down(const Plan &plan, double *row, double *samples, double *spare) noexcept;

// Two channels in one register (lane 0 and lane 1); TapeHalfbandPair.h runs the stages on it.
using Pair = double __attribute__((vector_size(16)));

} // namespace TapeHalfband

} // namespace quillo
