#pragma once

#include "editor/EditorViewportMath.h"
#include "editor/SampleEditorViewModel.h"
#include "samples/dsp/SampleProcessing.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// The numbers and texts of the waveform row's columns (IN, LEVEL, OUT), its meters and the
// limiter panel. Pure functions; any thread.
namespace quillo::EditorColumns {

inline constexpr double kGainLimitDB = 24;
// 20·log10 of the limiter's linear ceiling 0.9661 in single precision: "−0.3 dBFS".
inline constexpr double kDefaultLimiterCeilingDB = -0.29955856015981425;
inline constexpr double kCeilingLowest = -12;
inline constexpr double kCeilingHighest = -0.1;
inline constexpr double kReleaseLowest = 10;
inline constexpr double kReleaseHighest = 500;
// The release knob's top position: automatic release.
inline constexpr double kReleaseAuto = 501;
inline constexpr double kDefaultReleaseMS = 80;

// A ±24 dB gain on a track of height h: +24 at the top, 0 in the middle, −24 at the bottom.
double gainFaderPosition(double db, double height);
// The gain at y on that track, on 0.1 dB steps; 0 on a track without height.
double faderGain(double y, double height);

// The display zoom thumb: +24 dB at the top, −24 at the bottom; the reading is not rounded.
double displayZoomThumbPosition(double db, double height);
double displayZoomThumbReading(double y, double height);
// "0.06×", "1.0×", "16×": the factor 10^(dB/20).
QString zoomFactorText(double db);

// The stored grid density (1 … 8, else automatic) and switch (1 on, 2 off, else automatic).
std::optional<EditorViewportMath::GridLevel> gridLevel(int stored);
SampleEditorViewModel::GridSwitch gridSwitch(int stored);

// What the limiter controls show for a recipe.
struct LimiterShown {
    double ceilingDB = kDefaultLimiterCeilingDB;
    double releaseMS = kDefaultReleaseMS; // kReleaseAuto for automatic release
    LimiterStyle style = LimiterStyle::clean;
    friend bool operator==(const LimiterShown &, const LimiterShown &) = default;
};
LimiterShown limiterShown(const SampleProcessing &processing);
// The ceiling the OUT meter marks: none while the limiter is off.
std::optional<double> meterCeilingDB(const SampleProcessing &processing);

// Where the limiter panel of `panel` size goes for the LIMIT button's rectangle `button`, both
// in the covered area's coordinates: its trailing edge 78 left of the button, its bottom level
// with the button's unless that leaves less than 8 above its top. The top-left corner.
QPointF limiterPanelOrigin(const QRectF &button, const QSizeF &panel);

// The limiter panel's one scale (0 dB at the top, −12 dB at the bottom): the fraction of the
// height from the top.
double limiterScaleFraction(double db);
double limiterFaderPosition(double db, double height);
double limiterFaderReading(double y, double height);
// "−0.3 dBFS".
QString ceilingText(double db);
// "AUTO" from 501, else "80 ms".
QString releaseText(double ms);
// "—" without a live limiter, "0.0 dB" when stopped or under 0.05, else "−3.3 dB".
QString limiterReductionText(std::optional<float> reductionDB, bool playing);

// The limiter panel's bars on a canvas of `size`: the OUT track at x 0…16, the GR track at
// x 24…40, the ceiling line across the OUT track.
struct LimiterBars {
    std::optional<QRectF> out;
    std::optional<QRectF> reduction;
    double ceilingY = 0;
};
LimiterBars limiterBars(QSizeF size, bool playing, double peakDB, std::optional<float> reductionDB,
                        double ceilingDB);

// The tone of a meter readout's value.
enum class LevelTone { none, normal, warn, err };
struct LevelText {
    QString text;
    LevelTone tone = LevelTone::none;
    friend bool operator==(const LevelText &, const LevelText &) = default;
};
// TP, RMS and LUFS values: "–" when absent, "−∞" at −48 and below, else "%.1f" with U+2212;
// with true-peak colours err from 0, warn above −6.
LevelText levelText(std::optional<float> level, bool truePeakColours);
// The peak-to-short-term-loudness ratio: "–" without its inputs, "%.1f" as printed.
LevelText dynamicRangeText(std::optional<float> truePeakL, std::optional<float> truePeakR,
                           std::optional<float> shortTermLUFS);
// What a dynamics stage takes off: "–" when inactive or without a value, "0.0" when stopped
// or under 0.05, else "−4.3".
QString gainReductionText(bool active, std::optional<float> reductionDB, bool playing);

} // namespace quillo::EditorColumns
