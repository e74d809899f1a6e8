#include "browse/ui/ChipTime.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillo {

std::int64_t chipTimeTenths(double seconds)
{
    const double t = seconds > 0 ? seconds : 0.0; // also NaN
    const double scaled = std::floor(t * 10);
    // 2^63: the first double past the largest 64-bit count.
    constexpr double kCountLimit = 9223372036854775808.0;
    return scaled < kCountLimit ? static_cast<std::int64_t>(scaled)
                                : std::numeric_limits<std::int64_t>::max();
}

QString formatChipTime(double seconds)
{
    const std::int64_t tenths = chipTimeTenths(seconds);
    return QString::asprintf("%lld:%02lld.%lld", static_cast<long long>(tenths / 600),
                             static_cast<long long>((tenths / 10) % 60),
                             static_cast<long long>(tenths % 10));
}

} // namespace quillo
