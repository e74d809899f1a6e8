#pragma once

#include "samples/dsp/TapeHalfband.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace quillo {

// The half-band stages of a channel pair, inlined into the tape kernels so that every build of
// them (plain and AVX2) gets its own copy with the stage count fixed: the two rows' chains of a
// stage side by side in four lanes, (chain A on row a, chain A on row b, chain B on row a,
// chain B on row b). Coefficient pair m (coefficients 2m and 2m + 1) runs as one four-lane
// section; an odd last coefficient belongs to chain A alone and runs on two lanes. Each lane
// does exactly the arithmetic of `up` and `down` on its own row.
namespace TapeHalfband {

using Quad = double __attribute__((vector_size(32)));

// The 16 coefficients, each written twice: coefficients 2m and 2m + 1 of a stage load as one
// four-lane vector. Built with `coefficients`.
const std::array<double, 32> &laneCoefficients();

template <std::size_t Stage> struct QuadStage {
    static constexpr std::size_t kPairs = kStageTaps[Stage] / 2;
    static constexpr bool kOdd = kStageTaps[Stage] % 2 == 1;

    [[gnu::always_inline]] QuadStage(const double *lanes, double *a, double *b) noexcept
        : rowA(a), rowB(b)
    {
        const double *c = lanes + 2 * kStageCoefficients[Stage];
        for (std::size_t m = 0; m < kPairs; ++m) {
            std::memcpy(&coefficient[m], c + 4 * m, sizeof(Quad));
            Quad qa;
            Quad qb;
            std::memcpy(&qa, a + 4 * m, sizeof qa);
            std::memcpy(&qb, b + 4 * m, sizeof qb);
            x1[m] = __builtin_shufflevector(qa, qb, 0, 4, 2, 6);
            y1[m] = __builtin_shufflevector(qa, qb, 1, 5, 3, 7);
        }
        if constexpr (kOdd) {
            lastCoefficient = c[4 * kPairs];
            lastX = Pair{a[4 * kPairs], b[4 * kPairs]};
            lastY = Pair{a[4 * kPairs + 1], b[4 * kPairs + 1]};
        }
    }

    [[gnu::always_inline]] void store() const noexcept
    {
        for (std::size_t m = 0; m < kPairs; ++m) {
            const Quad qa = __builtin_shufflevector(x1[m], y1[m], 0, 4, 2, 6);
            const Quad qb = __builtin_shufflevector(x1[m], y1[m], 1, 5, 3, 7);
            std::memcpy(rowA + 4 * m, &qa, sizeof qa);
            std::memcpy(rowB + 4 * m, &qb, sizeof qb);
        }
        if constexpr (kOdd) {
            rowA[4 * kPairs] = lastX[0];
            rowB[4 * kPairs] = lastX[1];
            rowA[4 * kPairs + 1] = lastY[0];
            rowB[4 * kPairs + 1] = lastY[1];
        }
    }

    // Chain A on the low lanes' input, chain B on the high lanes'; returns (A, B).
    [[gnu::always_inline]] void run(Pair lowIn, Pair highIn, Pair &a, Pair &b) noexcept
    {
        Quad x = __builtin_shufflevector(lowIn, highIn, 0, 1, 2, 3);
        for (std::size_t m = 0; m < kPairs; ++m) {
            const Quad y = x1[m] + coefficient[m] * (x - y1[m]);
            x1[m] = x;
            y1[m] = y;
            x = y;
        }
        a = __builtin_shufflevector(x, x, 0, 1);
        b = __builtin_shufflevector(x, x, 2, 3);
        if constexpr (kOdd) {
            const Pair y = lastX + lastCoefficient * (a - lastY);
            lastX = a;
            lastY = y;
            a = y;
        }
    }

    double *rowA;
    double *rowB;
    std::array<Quad, kPairs> coefficient;
    std::array<Quad, kPairs> x1;
    std::array<Quad, kPairs> y1;
    double lastCoefficient = 0;
    Pair lastX{};
    Pair lastY{};
};

// One up-sampling stage: `Count` samples of `source` become 2 × Count in `target`.
template <std::size_t Stage, std::size_t Count>
[[gnu::always_inline]] inline void upStagePair(const Plan &plan, const double *lanes, double *rowA,
                                               double *rowB, const Pair *source,
                                               Pair *target) noexcept
{
    QuadStage<Stage> stage(lanes, rowA + plan.upOffsets[Stage], rowB + plan.upOffsets[Stage]);
    for (std::size_t i = 0; i < Count; ++i)
        stage.run(source[i], source[i], target[2 * i], target[2 * i + 1]);
    stage.store();
}

// One down-sampling stage: 2 × Count samples of `source` become `Count` in `target`.
template <std::size_t Stage, std::size_t Count>
[[gnu::always_inline]] inline void downStagePair(const Plan &plan, const double *lanes,
                                                 double *rowA, double *rowB, const Pair *source,
                                                 Pair *target) noexcept
{
    QuadStage<Stage> stage(lanes, rowA + plan.downOffsets[Stage], rowB + plan.downOffsets[Stage]);
    for (std::size_t i = 0; i < Count; ++i) {
        Pair a;
        Pair b;
        stage.run(source[2 * i + 1], source[2 * i], a, b);
        target[i] = (a + b) / 2;
    }
    stage.store();
}

// Raises `x` (one sample of each row) to 2^Stages samples in `out`.
template <std::size_t Stages>
[[gnu::always_inline]] inline void upPair(const Plan &plan, const double *lanes, double *rowA,
                                          double *rowB, Pair x, Pair *out) noexcept
{
    static_assert(Stages >= 1 && Stages <= kMaxStages);
    if constexpr (Stages == 1) {
        upStagePair<0, 1>(plan, lanes, rowA, rowB, &x, out);
    } else if constexpr (Stages == 2) {
        std::array<Pair, 2> half;
        upStagePair<0, 1>(plan, lanes, rowA, rowB, &x, half.data());
        upStagePair<1, 2>(plan, lanes, rowA, rowB, half.data(), out);
    } else {
        std::array<Pair, 2> half;
        std::array<Pair, 4> quarter;
        upStagePair<0, 1>(plan, lanes, rowA, rowB, &x, half.data());
        upStagePair<1, 2>(plan, lanes, rowA, rowB, half.data(), quarter.data());
        upStagePair<2, 4>(plan, lanes, rowA, rowB, quarter.data(), out);
    }
}

// Lowers the 2^Stages samples of `samples` to one sample of each row.
template <std::size_t Stages>
[[gnu::always_inline]] inline Pair downPair(const Plan &plan, const double *lanes, double *rowA,
                                            double *rowB, const Pair *samples) noexcept
{
    static_assert(Stages >= 1 && Stages <= kMaxStages);
    Pair result;
    if constexpr (Stages == 1) {
        downStagePair<0, 1>(plan, lanes, rowA, rowB, samples, &result);
    } else if constexpr (Stages == 2) {
        std::array<Pair, 2> half;
        downStagePair<1, 2>(plan, lanes, rowA, rowB, samples, half.data());
        downStagePair<0, 1>(plan, lanes, rowA, rowB, half.data(), &result);
    } else {
        std::array<Pair, 4> quarter;
        std::array<Pair, 2> half;
        downStagePair<2, 4>(plan, lanes, rowA, rowB, samples, quarter.data());
        downStagePair<1, 2>(plan, lanes, rowA, rowB, quarter.data(), half.data());
        downStagePair<0, 1>(plan, lanes, rowA, rowB, half.data(), &result);
    }
    return result;
}

} // namespace TapeHalfband

} // namespace quillo
