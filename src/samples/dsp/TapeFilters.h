#pragma once

#include <cmath>
#include <numbers>

namespace quillo {

// A first-order section in transposed direct form II; the state is one number owned by the
// caller. Identity by default.
struct TapeFirstOrder {
    double b0 = 1;
    double b1 = 0;
    double a1 = 0;

    double run(double x, double &s) const noexcept
    {
        const double y = b0 * x + s;
        s = b1 * x - a1 * y;
        return y;
    }

    // The bilinear shelf (1 + s/ωz) / (1 + s/ωp) at `rate`, prewarped at the lower of the two.
    static TapeFirstOrder shelf(double zeroHz, double poleHz, double rate) noexcept
    {
        const double warp = std::fmin(zeroHz, poleHz);
        const double k = 2 * std::numbers::pi * warp / std::tan(std::numbers::pi * warp / rate);
        const double p = k / (2 * std::numbers::pi * zeroHz);
        const double q = k / (2 * std::numbers::pi * poleHz);
        return {(1 + p) / (1 + q), (1 - p) / (1 + q), (1 - q) / (1 + q)};
    }
    // The shelf's gain at 1 kHz.
    static double shelfGainAt1k(double zeroHz, double poleHz) noexcept
    {
        const double z = 1000 / zeroHz;
        const double p = 1000 / poleHz;
        return std::sqrt((1 + z * z) / (1 + p * p));
    }

    friend bool operator==(const TapeFirstOrder &, const TapeFirstOrder &) = default;
};

// A second-order section in transposed direct form II with states s1, s2. Identity by default.
struct TapeBiquad {
    double b0 = 1;
    double b1 = 0;
    double b2 = 0;
    double a1 = 0;
    double a2 = 0;

    double run(double x, double &s1, double &s2) const noexcept
    {
        const double y = b0 * x + s1;
        s1 = s2 + b1 * x - a1 * y;
        s2 = b2 * x - a2 * y;
        return y;
    }

    // Peaking section with Q = 1.
    static TapeBiquad peaking(double hz, double gainDB, double rate) noexcept
    {
        const double a = std::pow(10.0, gainDB / 40);
        const double w = 2 * std::numbers::pi * hz / rate;
        const double alpha = std::sin(w) / 2;
        const double a0 = 1 + alpha / a;
        const double b1 = -2 * std::cos(w) / a0;
        return {(1 + alpha * a) / a0, b1, (1 - alpha * a) / a0, b1, (1 - alpha / a) / a0};
    }
    // High-pass section with Q = 1/√2.
    static TapeBiquad highPass(double hz, double rate) noexcept
    {
        const double w = 2 * std::numbers::pi * hz / rate;
        const double alpha = std::sin(w) / std::numbers::sqrt2;
        const double a0 = 1 + alpha;
        const double c = std::cos(w);
        return {(1 + c) / (2 * a0), -(1 + c) / a0, (1 + c) / (2 * a0), -2 * c / a0,
                (1 - alpha) / a0};
    }

    friend bool operator==(const TapeBiquad &, const TapeBiquad &) = default;
};

// The trapezoidal one-pole lowpass with pole g = t / (1 + t), t = tan(π fc / fs).
inline double tapeOnePole(double x, double g, double &s) noexcept
{
    const double v = g * (x - s);
    const double lp = s + v;
    s = lp + v;
    return lp;
}

inline double tapeOnePolePole(double hz, double rate) noexcept
{
    const double t = std::tan(std::numbers::pi * hz / rate);
    return t / (1 + t);
}

} // namespace quillo
