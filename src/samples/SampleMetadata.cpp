/*
 * Turns the facts of one audio file into the short texts the screens show. The static formatters
 * work on plain numbers and hold no state; spokenFacts() joins their results for the fields of one
 * value.
 */
#include "samples/SampleMetadata.h"

#include <QStringList>

#include <cmath>

namespace quillo {

QString SampleMetadata::formatDuration(int decimals, double seconds)
{
    decimals = std::clamp(decimals, 0, 9);
    // Up to about 31,700 years the whole seconds fit every integer below.
    constexpr double kLongest = 1e12;
    // The negated comparison also catches NaN, for which `>=` is false.
    if (!(seconds >= 0) || !std::isfinite(seconds))
        seconds = 0;
    seconds = std::min(seconds, kLongest);
    const double p = std::pow(10.0, decimals);
    // Rounding comes before the split into fields so that a carry moves up: 59.9996 with 3
    // decimals becomes 60 and shows as "1:00.000", not "60.000s".
    const double r = std::round(seconds * p) / p;
    if (r < 60.0)
        return QString::asprintf("%.*fs", decimals, r);

    const auto whole = static_cast<qint64>(r);
    const qint64 minutes = whole / 60;
    // Two digits, the point and the decimals: 65.25 with 3 decimals gives width 6 and "05.250".
    // Without decimals there is no point either.
    const int width = decimals >= 1 ? decimals + 3 : 2;
    const double inMinute =
        (r - static_cast<double>(whole)) + static_cast<double>(whole - 60 * minutes);
    const QString field = QString::asprintf("%0*.*f", width, decimals, inMinute);
    if (whole < 3600)
        return QString::number(minutes) + QLatin1Char(':') + field;
    return QString::asprintf("%lld:%02lld:", static_cast<long long>(whole / 3600),
                             static_cast<long long>(minutes % 60)) +
           field;
}

QString SampleMetadata::rateText(double sampleRate)
{
    return QString::number(sampleRate / 1000, 'f', 1) + QStringLiteral(" kHz");
}

QString SampleMetadata::depthText(int bitDepth)
{
    return QString::number(bitDepth) + QStringLiteral("-bit");
}

QString SampleMetadata::channelsText(int channels)
{
    if (channels == 1)
        return QStringLiteral("Mono");
    if (channels == 2)
        return QStringLiteral("Stereo");
    return QString::number(channels) + QStringLiteral(" ch");
}

QString SampleMetadata::spokenFacts() const
{
    QStringList facts{formatName, rateText(sampleRate)};
    if (bitDepth)
        facts << depthText(*bitDepth);
    facts << channelsText(channelCount) << formatDuration(3, durationSeconds);
    // A formatName left unset would otherwise put a stray comma at the start.
    facts.removeAll(QString());
    return facts.join(QStringLiteral(", ")) + u'.';
}

} // namespace quillo
