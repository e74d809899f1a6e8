#pragma once

#include "samples/dsp/TapeLoFi.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace quillo {

// The hysteresis model's step, inlined into the lo-fi kernels so that each of their builds
// (plain and AVX2) has its own copy. TapeJilesAtherton::step runs the same code.
namespace TapeLoFi {

// L and L′ over each interval of the Langevin table as cubics in powers of t: L's four
// coefficients, then L′'s. Built with the table.
using Cubics = std::array<std::array<double, 8>, kLangevinPoints - 1>;
const Cubics &langevinCubics();

// L(q) and L′(q) from the cubics, closed forms from 32 on.
[[gnu::always_inline]] inline void langevinFast(const Cubics &cubics, double q, double &value,
                                                double &slope) noexcept
{
    const double z = std::abs(q);
    if (z < 32) {
        const double u = 32 * z;
        const auto i = static_cast<std::size_t>(u);
        const double t = u - std::trunc(u); // the same as u − i, without the integer round trip
        const std::array<double, 8> &c = cubics[i];
        const double t2 = t * t;
        value = (c[0] + t * c[1]) + t2 * (c[2] + t * c[3]);
        slope = (c[4] + t * c[5]) + t2 * (c[6] + t * c[7]);
    } else {
        value = 1 - 1 / z;
        slope = 1 / (q * q);
    }
    value = q < 0 ? -value : value;
}

// TapeJilesAtherton::step; returns the sub-step count.
[[gnu::always_inline]] inline int stepLanes(const TapeJilesAtherton &ja, const Cubics &cubics,
                                            const std::array<double, 2> &h0,
                                            const std::array<double, 2> &h1,
                                            std::array<double, 2> &m) noexcept
{
    const std::array<double, 2> dh{h1[0] - h0[0], h1[1] - h0[1]};
    if (dh[0] == 0 && dh[1] == 0)
        return 0;
    const double steps = std::ceil(4 * std::max(std::abs(dh[0]), std::abs(dh[1])));
    const int count = steps > 32 ? 32 : steps >= 1 ? static_cast<int>(steps) : 1; // NaN: 1
    const double alpha = ja.alpha;
    const double c = ja.c;
    const double floor = ja.floor;
    const double reversible = 1 - c;
    const double pinning = ja.k * reversible;
    const double coupling = alpha * c;
    // dM/dH = (I + c L′) / (1 − α c L′) with I = (1 − c)(Man − M) / D, over one division.
    const auto slope = [&](double field, double magnetisation, double delta)
        __attribute__((always_inline))
    {
        double value;
        double derivative;
        langevinFast(cubics, field + alpha * magnetisation, value, derivative);
        const double gap = value - magnetisation;
        double denominator = delta * pinning - alpha * gap;
        denominator = delta * denominator < floor ? delta * floor : denominator;
        const double irreversible = delta * gap > 0 ? reversible * gap : 0;
        return (irreversible + c * derivative * denominator) /
               (denominator * (1 - coupling * derivative));
    };
    // Both lanes advance in lockstep (a still lane with a zero step), so their sub-steps overlap.
    const double stepA = dh[0] / count;
    const double stepB = dh[1] / count;
    const double deltaA = dh[0] < 0 ? -1 : 1;
    const double deltaB = dh[1] < 0 ? -1 : 1;
    double fieldA = h0[0];
    double fieldB = h0[1];
    double a = m[0];
    double b = m[1];
    for (int n = 0; n < count; ++n) {
        const double halfA = a + stepA / 2 * slope(fieldA, a, deltaA);
        const double halfB = b + stepB / 2 * slope(fieldB, b, deltaB);
        a += stepA * slope(fieldA + stepA / 2, halfA, deltaA);
        b += stepB * slope(fieldB + stepB / 2, halfB, deltaB);
        a = a < -1 ? -1 : a > 1 ? 1 : a; // a NaN passes
        b = b < -1 ? -1 : b > 1 ? 1 : b;
        fieldA += stepA;
        fieldB += stepB;
    }
    const std::array<double, 2> result{a, b};
    for (std::size_t lane = 0; lane < 2; ++lane) {
        if (dh[lane] == 0)
            continue; // the lane keeps what it came with
        if (std::isfinite(result[lane])) [[likely]] {
            m[lane] = result[lane];
        } else {
            double value;
            double derivative;
            langevin(h1[lane], value, derivative);
            m[lane] = value;
        }
    }
    return count;
}

} // namespace TapeLoFi

} // namespace quillo
