#pragma once

namespace quillo {

// `value` held to [lower, upper] (the lower end is checked first).
inline double clamped(double value, double lower, double upper)
{
    if (value <= lower)
        return lower;
    return value > upper ? upper : value;
}

} // namespace quillo
