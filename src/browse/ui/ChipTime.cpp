/*
 * Converts between seconds and the "m:ss.t" text, with whole tenths as the step between them when
 * formatting.
 */
#include "browse/ui/ChipTime.h"

#include <QRegularExpression>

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
    // Converting a double beyond the 64-bit range is undefined, so such values take the largest
    // count instead.
    return scaled < kCountLimit ? static_cast<std::int64_t>(scaled)
                                : std::numeric_limits<std::int64_t>::max();
}

QString formatChipTime(double seconds)
{
    const std::int64_t tenths = chipTimeTenths(seconds);
    // 75.27 seconds give 752 tenths: 752 / 600 is 1, 75 % 60 is 15 and 752 % 10 is 2, shown as
    // "1:15.2".
    return QString::asprintf("%lld:%02lld.%lld", static_cast<long long>(tenths / 600),
                             static_cast<long long>((tenths / 10) % 60),
                             static_cast<long long>(tenths % 10));
}

std::optional<double> parseChipTime(const QString &text)
{
    // Seconds stop at 59, so "1:75" is refused, while "1:5" is 65 seconds.
    static const QRegularExpression time(
        QStringLiteral("^\\s*(\\d+):([0-5]?\\d(?:[.,]\\d*)?)\\s*$"));
    const QRegularExpressionMatch match = time.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool minutesOK = false;
    bool secondsOK = false;
    const double minutes = match.captured(1).toDouble(&minutesOK);
    QString seconds = match.captured(2);
    seconds.replace(u',', u'.');
    const double rest = seconds.toDouble(&secondsOK);
    if (!minutesOK || !secondsOK)
        return std::nullopt;
    return minutes * 60 + rest;
}

} // namespace quillo
