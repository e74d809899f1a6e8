#pragma once

#include "editor/EditorViewportMath.h"
#include "editor/FadeZoneKey.h"
#include "samples/dsp/SampleProcessing.h"

#include <QString>

#include <optional>
#include <vector>

// Where the pointer is on the waveform view, as pure functions over the content axis: times of
// content points, the lane's flags and markers, the fade handles' zones and heights, the fade
// drag's direction lock and the cursor. The view's drawing calls the same functions for the
// handles it shows. Any thread.
namespace quillo::WaveformHitZones {

using EditorViewportMath::FadeZoneRect;
using EditorViewportMath::LaneHit;

inline constexpr double kLaneHeight = 26;
inline constexpr double kNavigatorHeight = 28;
// Reach of a flag or marker in the lane, each side.
inline constexpr double kLaneReach = 16;
// Narrowest zone a fade handle gets where its span allows.
inline constexpr double kMinimumZone = 24;
// A slice edge this close to a trim edge leaves the outer zone to the trim's fade.
inline constexpr double kSharedEdgeSeconds = 0.0005;
// Top band of a handle that drags the length; a fade without length has only this tab.
inline constexpr double kHandleTab = 32;
// Movement before a fade drag picks length or curve.
inline constexpr double kDirectionLock = 6;
// Points of vertical drag per unit of curve.
inline constexpr double kPointsPerCurve = 30;
// Movement before a press on the waveform area becomes a drag.
inline constexpr double kDragStart = 4;

// The content axis: the whole file `duration` seconds over `contentWidth` points.
struct Axis {
    double contentWidth = 0;
    double duration = 0;
    double sampleRate = 0; // 0: unknown, times are not rounded to samples

    // Content x of display time `t`; 0 without a duration.
    double x(double t) const;
    // Display time at content x, rounded to whole samples from one point per sample on.
    double timeAt(double x) const;
    // `points` on screen as seconds at this zoom.
    double tolerance(double points) const;
};

// `relative` (seconds after the trim start) pulled onto the trim start within `tolerance`.
double magnet(double relative, double tolerance);

// The flag or marker under content x `c`: the nearest marker within reach (the lower index on
// a tie), else the start flag, else the end flag. `markers` are seconds after `trimStart`.
std::optional<LaneHit> laneHit(const Axis &axis, double trimStart, double trimEnd,
                               const std::vector<double> &markers, double c);
// Content x of what `hit` names; a marker that does not exist sits at the trim start.
double laneItemX(const Axis &axis, double trimStart, double trimEnd,
                 const std::vector<double> &markers, const LaneHit &hit);

// One fade's handle: its fade, its span in display seconds and its zone in content points.
struct FadeTarget {
    std::optional<int> slice; // none: the sample's own fade
    FadeZone zone = FadeZone::fadeIn;
    double spanStart = 0;
    double spanEnd = 0;
    double length = 0;
    double curve = 0;
    FadeZoneRect rect;

    FadeZoneKey key() const { return {slice, zone}; }
    // "w-fadeIn", "2-fadeOut".
    QString id() const;
    friend bool operator==(const FadeTarget &, const FadeTarget &) = default;
};

// The sample's fade in and out over the display trim `trimStart` … `trimEnd`.
std::vector<FadeTarget> trimFadeTargets(const Axis &axis, double trimStart, double trimEnd,
                                        const SampleProcessing &recipe);
// Each slice region's fade in and out; a slice edge shared with the trim gives up 24 points.
std::vector<FadeTarget> sliceFadeTargets(const Axis &axis, double trimStart, double trimEnd,
                                         const SampleProcessing &recipe);
// The first trim target, then slice target, whose zone holds content x `c`.
std::optional<FadeTarget> fadeTargetAt(const std::vector<FadeTarget> &trimTargets,
                                       const std::vector<FadeTarget> &sliceTargets, double c);
// How far down from the top of the waveform area the handle reaches: the area less 32 points
// for a fade with length when that leaves at least 32, else the 32 point tab.
double handleHeight(const FadeTarget &target, double areaHeight);

// The direction a fade drag settles on once it moved 6 points: true bends the curve (more
// vertical than horizontal), false sets the length; none before.
std::optional<bool> fadeDragDirection(double dx, double dy);
// The curve after dragging `dy` points down from `startCurve`, not clamped.
double bentCurve(double startCurve, double dy);
// The length the pointer at display time `t` asks of `target`.
double requestedFadeLength(const FadeTarget &target, double t);
// `requested` kept within 0 … room − the other fade of the same span.
double fittedFadeLength(double requested, double room, double otherFade);
// "Drag sideways for the fade in of slice 3, up or down to bend it, …".
QString fadeHandleHelp(const FadeTarget &target);

enum class Cursor { none, resizeLeftRight, resizeUpDown, pointingHand, crosshair };

// What the cursor table needs of the pointer and the view.
struct CursorQuery {
    bool fadeDragging = false;
    bool laneDragging = false;
    double duration = 0;
    bool inLane = false;
    bool overLaneItem = false;      // a flag or marker under the pointer in the lane
    std::optional<FadeTarget> fade; // the fade zone under the pointer in the area
    double depth = 0;               // points below the top of the waveform area
    double areaHeight = 0;
    bool addMode = false;
    bool removeModeNearMarker = false; // remove tool with a marker within reach
};
Cursor cursorFor(const CursorQuery &query);

} // namespace quillo::WaveformHitZones
