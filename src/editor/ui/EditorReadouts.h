#pragma once

#include <QString>

// The texts the sample editor's knobs, readouts and header show, with a decimal point whatever
// numeric locale the process runs in. Pure functions; any thread.
namespace quillo::EditorReadouts {

// `format` (one double conversion) applied to `value`.
QString formatNumber(const char *format, double value);
// formatNumber with every "-" replaced by the minus sign U+2212.
QString formatWithMinusSign(const char *format, double value);
// `prefix` ("%." or "%+.") with `decimals` and "f", then as formatWithMinusSign.
QString formatDecimalsWithMinusSign(const char *prefix, int decimals, double value);
// "%+.1f", minus as U+2212, no unit.
QString signedGainText(double db);
// "%+.1f dB", minus as U+2212.
QString signedDecibelText(double db);
// printf "%.0f%%" of value × 100: an exact half goes to the even percent.
QString mixPercentText(double value);
// value × 100 rounded half away from zero, then "%".
QString percentLabel(double value);
// The value truncated toward zero.
QString integerText(double value);
QString bpmText(double bpm);
// "%.0f dB", minus as U+2212.
QString thresholdText(double db);
// "%.3fs".
QString secondsText(double seconds);
// The step secondsText() shows.
inline constexpr double kSecondsShownStep = 0.001;
// A time in ms: "%.1fs" of the seconds from 1000 ms, "%.1fms" under 10 ms, else "%.0fms".
QString millisecondsText(double ms);
// "LIN" near 0, else "LOG %.1f" / "EXP %+.1f" of the curve kept within −1 … 1.
QString curveLabel(double curve);
// "%02d:%06.3f" of minutes and seconds; minutes are not wrapped into hours.
QString clockText(double seconds);
// The horizontal zoom: "%.1f×" below 100, "%.0f×" from 100.
QString zoomText(double zoom);
// The header's "0.25s OF 0.50s": the trimmed length (never below 0) of the file's length.
QString lengthText(double trimLower, double trimUpper, double duration);

} // namespace quillo::EditorReadouts
