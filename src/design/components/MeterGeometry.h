#pragma once

#include <QSizeF>

#include <algorithm>
#include <cmath>

// The level meter's shared geometry: its scale and its bars line up because both place levels
// with these functions.
namespace quillo::MeterGeometry {

enum class Axis { vertical, horizontal };

// The bottom of the range; nothing at or below it is drawn.
inline constexpr double kFloorDB = -48.0;
// The top of a vertical meter's range, and where its tracks start.
inline constexpr double kVerticalTop = 8.0;

// Where `db` lies in the range: −48 dB is 0, 0 dB is 1, clamped. NaN gives 0.
inline double fraction(double db)
{
    const double f = (db - kFloorDB) / -kFloorDB;
    return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
}

// Vertical meters: levels rise from the bottom edge over the span.
inline double verticalBottom(double height)
{
    return height - 22.0;
}
inline double verticalSpan(double height)
{
    return std::max(1.0, height - 30.0);
}
// The y of `db` on a vertical meter `height` tall.
inline double verticalY(double db, double height)
{
    return verticalBottom(height) - verticalSpan(height) * fraction(db);
}

// Horizontal meters: levels run from the left edge over the length.
inline double horizontalLength(double width)
{
    return std::max(1.0, width);
}

} // namespace quillo::MeterGeometry
