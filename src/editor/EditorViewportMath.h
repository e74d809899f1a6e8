#pragma once

#include "audio/EditorEngineTypes.h"
#include "samples/dsp/SampleProcessing.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Pure mappings between the editor's time axes, frames and the points of the waveform view:
// display order of a recipe, zoom stops, waveform bins, grid density, ruler ticks, envelope
// scaling and tap tempo. Nothing here holds state; any thread.
//
// Display: the waveform shows the whole file. Without whole-sample reverse display frame d shows
// source frame d outside the trim; with it the file is mirrored. Inside the trim window the
// display follows output order, so a reversed slice region is drawn mirrored in place.
namespace quillo::EditorViewportMath {

// A half-open frame range lower ..< upper.
using FrameRange = EngineFrames::FrameRange;

// How display frames map to source frames. `trim` is filled only when a reversed slice region
// exists (else 0 ..< 0), so mappings whose trims do not change the frame order compare equal.
// `reversedRegions` are frames relative to the trim start, in output order, each ≥ 2 frames.
struct FrameMapping {
    std::int64_t frameCount = 0;
    bool reverse = false;
    FrameRange trim;
    std::vector<FrameRange> reversedRegions;

    friend bool operator==(const FrameMapping &, const FrameMapping &) = default;
};

// One straight run of the display-to-source mapping: display frame `display.lower` shows
// source frame `source`, and each next display frame moves the source by `step` (+1 or −1).
struct FrameSegment {
    FrameRange display;
    std::int64_t source = 0;
    int step = 1;

    friend bool operator==(const FrameSegment &, const FrameSegment &) = default;
};

enum class FadeZone { fadeIn, fadeOut };

// The horizontal hit area of one fade handle, in view points.
struct FadeZoneRect {
    FadeZone zone = FadeZone::fadeIn;
    double x = 0;
    double width = 0;

    friend bool operator==(const FadeZoneRect &, const FadeZoneRect &) = default;
};

// What a press in the marker lane hits: a slice marker by index, or a trim edge.
struct LaneHit {
    enum class Kind { marker, trimStart, trimEnd };

    static LaneHit marker(int index) { return {Kind::marker, index}; }
    static LaneHit trimStart() { return {Kind::trimStart, 0}; }
    static LaneHit trimEnd() { return {Kind::trimEnd, 0}; }

    Kind kind = Kind::trimStart;
    int index = 0; // the marker's index; meaningless for the trim edges

    friend bool operator==(const LaneHit &a, const LaneHit &b)
    {
        return a.kind == b.kind && (a.kind != Kind::marker || a.index == b.index);
    }
};

// Which edge of the navigator's visible-range box is dragged.
enum class NavigatorEdge { leading, trailing };

// The density of the musical grid; the raw values are stored by the screens.
enum class GridLevel {
    bar = 1,
    beat = 2,
    half = 3,
    quarter = 4,
    eighth = 5,
    sixteenth = 6,
    thirtySecond = 7,
    sixtyFourth = 8,
};
inline constexpr std::array<GridLevel, 8> kGridLevels{
    GridLevel::bar,    GridLevel::beat,      GridLevel::half,         GridLevel::quarter,
    GridLevel::eighth, GridLevel::sixteenth, GridLevel::thirtySecond, GridLevel::sixtyFourth,
};
// The level of a raw value 1 … 8; none (automatic density) for any other.
std::optional<GridLevel> gridLevelFromRaw(int raw);

// The top and bottom of one envelope column, −1 … 1, and whether each was cut at the frame.
struct ScaledEnvelope {
    double top = 0;
    double bottom = 0;
    bool topClipped = false;
    bool bottomClipped = false;

    friend bool operator==(const ScaledEnvelope &, const ScaledEnvelope &) = default;
};

// The tempo of a run of taps. At most 8 taps, oldest first.
struct TapTempo {
    std::vector<double> taps; // seconds

    // Records a tap at `time` seconds; a tap not after the last or more than 2 s after it starts
    // a new run. Returns beats per minute from the run's mean interval, none below two taps.
    std::optional<double> tap(double time);
};

// The source time (seconds from the file's start) of an output time: clamped into the trim,
// mirrored when the recipe reverses. Its own inverse.
double sourceTime(const SampleProcessing &processing, double outputTime);

// The power-of-two rung a zoom rounds up to: 2^ceil(log2(zoom − 1e-9)), or 1 for zoom ≤ 1 + 1e-9.
double zoomRung(double zoom);

// The zoom stops up to `maxZoom`: 1, 2, 4 … below it, then max(maxZoom, 1) itself.
std::vector<double> zoomRungs(double maxZoom);

// One stop from `current` inwards (direction ≥ 1) or outwards (< 0); 0 keeps `current`.
double steppedZoom(int direction, double current, double maxZoom);

// Waveform bins over the whole content: width × rung at 3 points a bin (2 above rung 8), at least
// 24, and no more than a loaded overview's peaks (at least 24).
int geometryBins(std::optional<int> peakCount, double width, double zoom);

// Whether an overview of `peakCount` peaks is too coarse for the bins at this zoom.
bool needsDetail(int peakCount, double width, double zoom);

// The display-to-source mapping of `processing` over a file of `frameCount` frames.
FrameMapping frameMapping(const SampleProcessing &processing, std::int64_t frameCount,
                          double sampleRate);

// `display` (clamped to the file) cut into straight runs, first run first.
std::vector<FrameSegment> segments(FrameRange display, const FrameMapping &mapping);

// For `count` equal cells over the whole file with the trim window in cells lower ..< upper:
// the source cell shown at each display cell.
std::vector<int> displayOrder(int count, int trimLower, int trimUpper,
                              const SampleProcessing &processing);

// The grid level to draw: `chosen`, or with none the finest level whose lines lie ≥ 24 points
// apart. `bpm` counts quarter notes; `beatUnit` is the time signature's note value.
GridLevel gridLevel(std::optional<GridLevel> chosen, int beatUnit, double bpm,
                    double pointsPerSecond);

// The time ruler's step in seconds: the first of 0.0001 … 10 s (1-2-5 to 0.01 s, 1-5 above)
// that keeps ticks at least `minimumSpacing` points apart.
double tickInterval(double secondsPerPoint, double minimumSpacing);

// An envelope column scaled by base × display factor, clamped to −1 … 1. Clip flags only when
// the display factor is not exactly 1.
ScaledEnvelope scaledEnvelope(double low, double high, double baseFactor, double displayFactor);

// One frame of deinterleaved audio summed over the channels, or its largest magnitude (0 with
// no channels). `frame` must be valid for every channel.
float channelSum(std::int64_t frame, const std::vector<std::vector<float>> &channels);
float channelPeak(std::int64_t frame, const std::vector<std::vector<float>> &channels);

// `value` within lowest … highest; `highest` wins when the two cross.
inline double clamped(double value, double lowest, double highest)
{
    return std::min(std::max(value, lowest), highest);
}

} // namespace quillo::EditorViewportMath

template <> struct std::hash<quillo::EditorViewportMath::FrameMapping> {
    std::size_t operator()(const quillo::EditorViewportMath::FrameMapping &mapping) const noexcept;
};
