#pragma once

#include "browse/BrowseTypes.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace quillo {

// A chip tune's window: a closed range of seconds from the start of the song.
struct ChipTimeRange {
    double lower = 0;
    double upper = 0;

    bool operator==(const ChipTimeRange &) const = default;
};

// "m:ss.t": whole minutes (not wrapped at an hour), seconds and tenths, rounded down. Negative
// times and NaN read as 0; times whose tenths do not fit a 64-bit count (infinity) read as the
// largest count.
QString formatChipTime(double seconds);
// The tenths of a second formatChipTime() shows for `seconds`.
std::int64_t chipTimeTenths(double seconds);
// A time typed as formatChipTime() shows it, "m:ss" with the tenths or any fraction optional
// ("3:20", "3:20.5"): its seconds. Nothing for any other text (plain seconds among it).
std::optional<double> parseChipTime(const QString &text);

} // namespace quillo
