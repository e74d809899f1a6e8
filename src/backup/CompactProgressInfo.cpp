/*
 * Formats the files-left count and the elapsed time of the progress strip as text.
 */
#include "backup/CompactProgressInfo.h"

#include "core/CountText.h"

#include <QLocale>

#include <cmath>

namespace quillo {

QString CompactProgressInfo::filesLeftText(qint64 count)
{
    static const QLocale us(QLocale::English, QLocale::UnitedStates);
    return us.toString(count) + u' ' + countNoun(count, QStringLiteral("FILE")) +
           QStringLiteral(" LEFT");
}

QString compactElapsedText(double seconds)
{
    // Far beyond any run; keeps the conversion defined for odd inputs (NaN reads 0).
    constexpr double kLongest = 1e9;
    // Cut before the cast, so 59.9 reads 0:59; NaN is caught first because a cast of it is
    // undefined.
    const double whole = std::isnan(seconds) ? 0.0 : std::trunc(std::min(seconds, kLongest));
    const qint64 s = std::max<qint64>(static_cast<qint64>(whole), 0);
    const auto two = [](qint64 value) { return QString::number(value).rightJustified(2, u'0'); };
    // For example 3725 s gives 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, so "1:02:05".
    if (s >= 3600)
        return QString::number(s / 3600) + u':' + two(s / 60 % 60) + u':' + two(s % 60);
    return QString::number(s / 60 % 60) + u':' + two(s % 60);
}

} // namespace quillo
