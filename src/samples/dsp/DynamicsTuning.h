#pragma once

#include "samples/dsp/RawCases.h"
#include "samples/dsp/RecordHasher.h"
#include "samples/dsp/SampleProcessing.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillo {

// A control of the recipe that a tuning curve follows.
enum class TuningDriver {
    compRatio,
    compAttack,
    compRelease,
    tapeDrive,
    tapeBias,
    tapeSpeed,
    tapeWowFlutter,
    tapeHiss,
    tapeDropouts,
    limitRelease,
};
inline constexpr std::array<RawCase<TuningDriver>, 10> kTuningDrivers{{
    {TuningDriver::compRatio, "compRatio"},
    {TuningDriver::compAttack, "compAttack"},
    {TuningDriver::compRelease, "compRelease"},
    {TuningDriver::tapeDrive, "tapeDrive"},
    {TuningDriver::tapeBias, "tapeBias"},
    {TuningDriver::tapeSpeed, "tapeSpeed"},
    {TuningDriver::tapeWowFlutter, "tapeWowFlutter"},
    {TuningDriver::tapeHiss, "tapeHiss"},
    {TuningDriver::tapeDropouts, "tapeDropouts"},
    {TuningDriver::limitRelease, "limitRelease"},
}};

// The driver's value for `recipe`, or nothing when the recipe gives it none.
std::optional<double> tuningDriverValue(TuningDriver driver, const SampleProcessing &recipe);

// A field's value as a function of a driver, through anchors in ascending x (not checked).
struct TuningCurve {
    struct Anchor {
        double x = 0;
        double y = 0;
        friend bool operator==(const Anchor &, const Anchor &) = default;
    };
    std::vector<Anchor> anchors;

    friend bool operator==(const TuningCurve &, const TuningCurve &) = default;
};

struct LimitTuning {
    double lookAheadMS = 5;
    double holdMS = 12;
    double fastReleaseMS = 60;
    double slowAttackMS = 250;
    double slowReleaseMS = 300;
    double link = 1;
    friend bool operator==(const LimitTuning &, const LimitTuning &) = default;
};

struct LimitStyleTunings {
    LimitTuning clean;
    LimitTuning punch;
    LimitTuning loud;

    LimitTuning &operator[](LimiterStyle style) noexcept;
    const LimitTuning &operator[](LimiterStyle style) const noexcept;
    friend bool operator==(const LimitStyleTunings &, const LimitStyleTunings &) = default;
};

struct CompBusTuning {
    double progressiveRatio = 0.115;
    double kneeDB = 6;
    double thresholdOffsetDB = -1.5;
    double releaseLabelScale = 0.43429448190325176; // 1 / ln 10
    friend bool operator==(const CompBusTuning &, const CompBusTuning &) = default;
};

struct CompTuning {
    CompBusTuning bus;
    friend bool operator==(const CompTuning &, const CompTuning &) = default;
};

struct TapeLoFiTuning {
    double jaK = 1.227;
    double jaAlpha = 0.0255;
    double jaCMild = 0.95;
    double jaCGritty = 0.5;
    double wowHz = 0.5;
    double flutterHz = 8;
    double wowPercent = 0.5;
    double flutterPercent = 0.1;
    double hissLevelDB = -40;
    double hissTiltDBPerOctave = 0;
    double dropoutsPerSecond = 1;
    double dropoutDepthDB = -12;
    double dropoutMS = 30;
    friend bool operator==(const TapeLoFiTuning &, const TapeLoFiTuning &) = default;
};

struct TapeTuning {
    double asymmetry = 0.003;
    double molDB = 14;
    double betaPerBiasDB = 0;
    double bumpGainDB = 1.5;
    double bumpHz = 55;
    double dipGainDB = -0.5;
    double dipHz = 115;
    double lowCutHz = 25;
    double gapMicrons = 0.5;
    double erasureKappa = 0.2;
    double erasureThresholdDB = 5.5;
    double erasureAttackMS = 1;
    double erasureReleaseMS = 30;
    double biasMOLPerDB = 1.1;
    double biasTiltUnderPerDB = 0.6;
    double biasTiltOverPerDB = -0.45;
    TapeLoFiTuning lofi;
    friend bool operator==(const TapeTuning &, const TapeTuning &) = default;
};

// The inner constants of the limiter, the bus compressor and the tape, some following the
// recipe's controls through curves. A plain value; the two tables below are built once, on
// first use, from any thread.
struct DynamicsTuning {
    // One addressable number of the tuning.
    struct Field {
        std::string key; // dotted, e.g. "comp.bus.kneeDB"
        std::function<double &(DynamicsTuning &)> keyPath;
        ClosedRange range;
        double step = 0;
        std::optional<TuningDriver> driver;
        std::optional<std::string> variant;

        double read(const DynamicsTuning &tuning) const;
    };

    int schema = 1;
    LimitStyleTunings limit;
    CompTuning comp;
    TapeTuning tape;
    std::map<std::string, TuningCurve> curves;

    // The built-in tuning with its four curves.
    static const DynamicsTuning &standard();
    // All 51 fields: the limit fields of clean, punch and loud, then the others.
    static std::span<const Field> fields();
    static std::vector<Field> limitFields(LimiterStyle style);

    // A copy with every curve applied at the recipe's driver values; nothing is clamped.
    DynamicsTuning resolved(const SampleProcessing &recipe) const;

    friend bool operator==(const DynamicsTuning &, const DynamicsTuning &) = default;
};

void hashInto(RecordHasher &hasher, const TuningCurve &curve);

// The per-frame coefficient of a one-pole smoother with the time constant `seconds`; 1 (no
// smoothing) without a sample rate.
double smoothingCoefficient(double seconds, double sampleRate);
void hashInto(RecordHasher &hasher, const DynamicsTuning &tuning);

} // namespace quillo

template <> struct std::hash<quillo::DynamicsTuning> {
    std::size_t operator()(const quillo::DynamicsTuning &tuning) const noexcept
    {
        quillo::RecordHasher hasher;
        quillo::hashInto(hasher, tuning);
        return static_cast<std::size_t>(hasher.value());
    }
};
