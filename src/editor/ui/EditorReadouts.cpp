/*
 * Turns the editor's numbers into the strings its controls and header show. Most of them pass
 * through printfText(), which formats in the C locale and so settles both the decimal point and
 * the rounding; the minus-sign functions then swap characters in the finished text. The few that
 * bypass it use Qt's own number formatting, which ignores the desktop's locale as well. No state
 * is kept between calls except one locale object.
 */
#include "editor/ui/EditorReadouts.h"

#include "samples/SampleMetadata.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <locale.h> // NOLINT(modernize-deprecated-headers): POSIX newlocale and uselocale

namespace quillo::EditorReadouts {

namespace {

// The C library's printf, whose rounding (an exact half to even) the readouts keep, in the C
// locale on this thread whatever numeric locale the process took from the desktop: a decimal
// point, as the ruler and the clock show.
QString printfText(const char *format, double value)
{
    // Created on the first call and kept for the life of the process. uselocale() switches the
    // calling thread alone, so the earlier locale has to be put back before returning.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const locale_t previous = uselocale(cLocale);
    char text[64];
    const int length = std::snprintf(text, sizeof text, format, value);
    uselocale(previous);
    // snprintf returns the length the full text would have had, so it is capped at the 63
    // characters the buffer can hold.
    return length < 0 ? QString() : QString::fromUtf8(text, std::min<int>(length, sizeof text - 1));
}

} // namespace

QString formatNumber(const char *format, double value)
{
    return printfText(format, value);
}

QString formatWithMinusSign(const char *format, double value)
{
    return formatNumber(format, value).replace(QLatin1Char('-'), QChar(0x2212));
}

QString formatDecimalsWithMinusSign(const char *prefix, int decimals, double value)
{
    const QByteArray format = QByteArray(prefix) + QByteArray::number(decimals) + 'f';
    return formatWithMinusSign(format.constData(), value);
}

QString signedGainText(double db)
{
    return formatDecimalsWithMinusSign("%+.", 1, db);
}

QString signedDecibelText(double db)
{
    return formatWithMinusSign("%+.1f dB", db);
}

QString mixPercentText(double value)
{
    return printfText("%.0f%%", value * 100);
}

QString percentLabel(double value)
{
    // Differs from mixPercentText() on exact halves: 0.125 gives 13% here and 12% there.
    return QString::number(std::llround(value * 100)) + QLatin1Char('%');
}

QString integerText(double value)
{
    return QString::number(static_cast<long long>(std::trunc(value)));
}

QString bpmText(double bpm)
{
    return printfText("%.1f", bpm);
}

QString thresholdText(double db)
{
    return formatWithMinusSign("%.0f dB", db);
}

QString secondsText(double seconds)
{
    return formatNumber("%.3fs", seconds);
}

QString millisecondsText(double ms)
{
    // The branch looks at the unrounded value, so 9.96 still takes the one-decimal form and reads
    // 10.0ms.
    if (ms >= 1000)
        return printfText("%.1fs", ms / 1000);
    return printfText(ms < 10 ? "%.1fms" : "%.0fms", ms);
}

QString curveLabel(double curve)
{
    const double c = std::clamp(curve, -1.0, 1.0);
    // Catches the values that would otherwise print as a signed or unsigned zero, such as 0.04;
    // 0.3 gives EXP +0.3 and -0.3 gives LOG -0.3.
    if (std::abs(c) < 0.05)
        return QStringLiteral("LIN");
    return printfText(c < 0 ? "LOG %.1f" : "EXP %+.1f", c);
}

QString clockText(double seconds)
{
    // 75.5 seconds splits into 1 minute and a rest of 15.5, shown as 01:15.500.
    const auto whole = static_cast<long long>(std::trunc(seconds));
    const long long minutes = whole / 60;
    const double rest = seconds - 60.0 * static_cast<double>(minutes);
    return QString::asprintf("%02lld:%06.3f", minutes, rest);
}

QString zoomText(double zoom)
{
    return printfText(zoom < 100 ? "%.1f\u00D7" : "%.0f\u00D7", zoom);
}

QString lengthText(double trimLower, double trimUpper, double duration)
{
    return SampleMetadata::formatDuration(2, std::max(0.0, trimUpper - trimLower)) +
           QStringLiteral(" OF ") + SampleMetadata::formatDuration(2, duration);
}

} // namespace quillo::EditorReadouts
