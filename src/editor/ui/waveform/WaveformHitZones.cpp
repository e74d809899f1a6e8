/*
 * Converts between time and content points, finds what lies under a content x, and does the
 * arithmetic of fade drags. Axis carries the zoom for everything else: lane hits compare distances
 * in points, and the fade target builders lay out zones that fadeTargetAt then searches. A drag
 * goes from the direction lock to either a bent curve or a requested length, which is then fitted
 * to its span. Nothing here keeps state between calls.
 */
#include "editor/ui/waveform/WaveformHitZones.h"

#include <algorithm>
#include <cmath>

namespace quillo::WaveformHitZones {

using EditorViewportMath::clamped;

// With 10 s over 1000 points, 2.5 s is at 250 and 12 s is held at 1000. The negated test also
// catches a NaN duration.
double Axis::x(double t) const
{
    if (!(duration > 0))
        return 0;
    return contentWidth * clamped(t / duration, 0, 1);
}

double Axis::timeAt(double x) const
{
    if (!(contentWidth > 0))
        return 0;
    const double t = duration * clamped(x / contentWidth, 0, 1);
    // The quotient is points per sample. At 4 points per sample, x = 5 is 1.25 samples in and
    // gives the time of sample 1; below 1 point per sample the time stays unrounded.
    if (duration > 0 && sampleRate > 0 && contentWidth / duration / sampleRate >= 1)
        return std::round(t * sampleRate) / sampleRate;
    return t;
}

// With 10 s over 1000 points, 8 points are 0.08 s. The floor of 1 avoids dividing by zero on an
// empty axis.
double Axis::tolerance(double points) const
{
    return points * duration / std::max(contentWidth, 1.0);
}

// Works on both sides of the trim start: with a tolerance of 0.08, -0.05 becomes 0 and 0.1 stays.
double magnet(double relative, double tolerance)
{
    return std::abs(relative) <= tolerance ? 0 : relative;
}

std::optional<LaneHit> laneHit(const Axis &axis, double trimStart, double trimEnd,
                               const std::vector<double> &markers, double c)
{
    std::optional<int> best;
    double bestDistance = 0;
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const double distance = std::abs(axis.x(trimStart + markers[i]) - c);
        // The strict comparison keeps the earlier marker on a tie; the markers need not be sorted.
        if (distance <= kLaneReach && (!best || distance < bestDistance)) {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    // Any marker within reach beats a flag, even a nearer one: a marker 15 points away wins over a
    // start flag right under the pointer.
    if (best)
        return LaneHit::marker(*best);
    if (std::abs(axis.x(trimStart) - c) <= kLaneReach)
        return LaneHit::trimStart();
    if (std::abs(axis.x(trimEnd) - c) <= kLaneReach)
        return LaneHit::trimEnd();
    return std::nullopt;
}

double laneItemX(const Axis &axis, double trimStart, double trimEnd,
                 const std::vector<double> &markers, const LaneHit &hit)
{
    switch (hit.kind) {
    case LaneHit::Kind::trimStart:
        return axis.x(trimStart);
    case LaneHit::Kind::trimEnd:
        return axis.x(trimEnd);
    case LaneHit::Kind::marker:
        break;
    }
    const bool exists = hit.index >= 0 && static_cast<std::size_t>(hit.index) < markers.size();
    return axis.x(trimStart + (exists ? markers[static_cast<std::size_t>(hit.index)] : 0));
}

QString FadeTarget::id() const
{
    // Uses the index from 0, unlike the help text, which counts from 1.
    const QString owner = slice ? QString::number(*slice) : QStringLiteral("w");
    return owner +
           (zone == FadeZone::fadeIn ? QStringLiteral("-fadeIn") : QStringLiteral("-fadeOut"));
}

namespace {

// The zones of one span from `left` to `right`: the fade in first, at least 24 points each
// where the span allows, never overlapping. `base` carries the slice, span and fades.
void appendZones(std::vector<FadeTarget> &out, FadeTarget base, double left, double right,
                 double inWidth, double outWidth, double inCurve, double outCurve, double inLength,
                 double outLength)
{
    const double room = right - left;
    if (!(room > 0))
        return;
    // The fade in takes its share first and the fade out gets the rest: a room of 40 with no fades
    // gives 24 and 16. A room of 20 goes wholly to the fade in, and no fade out target is added.
    const double zi = std::min(room, std::max(inWidth, kMinimumZone));
    const double zo = std::min(room - zi, std::max(outWidth, kMinimumZone));
    FadeTarget in = base;
    in.zone = FadeZone::fadeIn;
    in.length = inLength;
    in.curve = inCurve;
    in.rect = {FadeZone::fadeIn, left, zi};
    out.push_back(in);
    if (zo > 0) {
        FadeTarget fadeOut = base;
        fadeOut.zone = FadeZone::fadeOut;
        fadeOut.length = outLength;
        fadeOut.curve = outCurve;
        fadeOut.rect = {FadeZone::fadeOut, right - zo, zo};
        out.push_back(fadeOut);
    }
}

// Not limited to the span; appendZones cuts the width to the room there is.
double zoneWidth(const Axis &axis, double seconds)
{
    return axis.duration > 0 ? axis.contentWidth * seconds / axis.duration : 0;
}

} // namespace

std::vector<FadeTarget> trimFadeTargets(const Axis &axis, double trimStart, double trimEnd,
                                        const SampleProcessing &recipe)
{
    std::vector<FadeTarget> targets;
    FadeTarget base;
    base.spanStart = trimStart;
    base.spanEnd = trimEnd;
    appendZones(targets, base, axis.x(trimStart), axis.x(trimEnd), zoneWidth(axis, recipe.fadeIn),
                zoneWidth(axis, recipe.fadeOut), recipe.fadeInCurve, recipe.fadeOutCurve,
                recipe.fadeIn, recipe.fadeOut);
    return targets;
}

std::vector<FadeTarget> sliceFadeTargets(const Axis &axis, double trimStart, double trimEnd,
                                         const SampleProcessing &recipe)
{
    std::vector<FadeTarget> targets;
    // The regions are computed over the recipe's own trim length, held at 0 or more, then placed
    // from the display trim start.
    const double length = std::max(recipe.trim.upper - recipe.trim.lower, 0.0);
    for (const SampleProcessing::SliceRegion &region : recipe.sliceRegions(length)) {
        const double s = trimStart + region.start;
        const double e = trimStart + region.end;
        // A slice starting at the trim start, drawn from 0 to 100, gets its zones from 24 on. If
        // the shift leaves no room, appendZones adds nothing for that slice.
        const double left =
            axis.x(s) + (std::abs(s - trimStart) < kSharedEdgeSeconds ? kMinimumZone : 0);
        const double right =
            axis.x(e) - (std::abs(e - trimEnd) < kSharedEdgeSeconds ? kMinimumZone : 0);
        FadeTarget base;
        base.slice = static_cast<int>(region.index);
        base.spanStart = s;
        base.spanEnd = e;
        appendZones(targets, base, left, right, zoneWidth(axis, region.fadeIn),
                    zoneWidth(axis, region.fadeOut), region.fadeInCurve, region.fadeOutCurve,
                    region.fadeIn, region.fadeOut);
    }
    return targets;
}

std::optional<FadeTarget> fadeTargetAt(const std::vector<FadeTarget> &trimTargets,
                                       const std::vector<FadeTarget> &sliceTargets, double c)
{
    for (const std::vector<FadeTarget> *list : {&trimTargets, &sliceTargets}) {
        for (const FadeTarget &target : *list) {
            // Both ends count as inside, so where two zones touch, the one earlier in its list
            // wins: a fade in before its fade out.
            if (target.rect.x <= c && c <= target.rect.x + target.rect.width)
                return target;
        }
    }
    return std::nullopt;
}

double handleHeight(const FadeTarget &target, double areaHeight)
{
    // An area of 100 gives a fade with length a handle of 68; an area of 63 would leave 31, so it
    // gets the tab.
    const double tall = areaHeight - kHandleTab;
    return target.length > 0 && tall >= kHandleTab ? tall : kHandleTab;
}

std::optional<bool> fadeDragDirection(double dx, double dy)
{
    if (std::abs(dx) < kDirectionLock && std::abs(dy) < kDirectionLock)
        return std::nullopt;
    // An exact diagonal, such as 6 and 6, counts as horizontal and sets the length.
    return std::abs(dx) < std::abs(dy);
}

double bentCurve(double startCurve, double dy)
{
    // 15 points down add 0.5, 15 points up take 0.5 away.
    return startCurve + dy / kPointsPerCurve;
}

double requestedFadeLength(const FadeTarget &target, double t)
{
    // Measured inward from the fade's own edge: over a span of 1 to 3 s, t = 1.5 asks for 0.5 of a
    // fade in and 1.5 of a fade out. Negative outside that edge, which fittedFadeLength raises to
    // 0.
    return target.zone == FadeZone::fadeIn ? t - target.spanStart : target.spanEnd - t;
}

double fittedFadeLength(double requested, double room, double otherFade)
{
    // A request of 1.5 in a room of 2 beside a fade of 0.8 gives 1.2. If the other fade already
    // fills the room, the result is 0.
    return std::min(std::max(requested, 0.0), std::max(room - otherFade, 0.0));
}

QString fadeHandleHelp(const FadeTarget &target)
{
    return QStringLiteral("Drag sideways for the ") +
           (target.zone == FadeZone::fadeIn ? QStringLiteral("fade in")
                                            : QStringLiteral("fade out")) +
           QStringLiteral(" of ") +
           (target.slice ? QStringLiteral("slice %1").arg(*target.slice + 1)
                         : QStringLiteral("the sample")) +
           QStringLiteral(", up or down to bend it, Alt-click to clear it. At a shared edge the "
                          "outer points belong to the sample.");
}

Cursor cursorFor(const CursorQuery &query)
{
    // Drags come first, so the cursor holds while the pointer strays off the handle or out of the
    // lane.
    if (query.fadeDragging || query.laneDragging)
        return Cursor::resizeLeftRight;
    if (!(query.duration > 0))
        return Cursor::none;
    if (query.inLane) {
        if (query.overLaneItem)
            return Cursor::resizeLeftRight;
        return query.addMode ? Cursor::crosshair : Cursor::none;
    }
    // Below the handle's reach the zone no longer counts, and the tool modes decide.
    if (query.fade && query.depth <= handleHeight(*query.fade, query.areaHeight)) {
        if (query.fade->length == 0)
            return Cursor::pointingHand;
        // The top 32 points show the length cursor, the rest of a tall handle the curve cursor.
        return query.depth <= kHandleTab ? Cursor::resizeLeftRight : Cursor::resizeUpDown;
    }
    if (query.removeModeNearMarker)
        return Cursor::pointingHand;
    return query.addMode ? Cursor::crosshair : Cursor::none;
}

} // namespace quillo::WaveformHitZones
