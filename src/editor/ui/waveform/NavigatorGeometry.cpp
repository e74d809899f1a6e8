/*
 * Converts between the scroll and zoom of the waveform and a box on the navigator's strip. box()
 * gives the box, press() turns a press on it into a drag with a grab distance, and boxDragOffset()
 * or edgeDrag() then takes that same grab distance with each pointer position. The arithmetic runs
 * on the true box, while hits are tested against the shown one.
 */
#include "editor/ui/waveform/NavigatorGeometry.h"

#include <algorithm>
#include <cmath>

namespace quillo::NavigatorGeometry {

using EditorViewportMath::clamped;

Box box(double stripWidth, double zoom, double offset, double visibleWidth)
{
    const double w = stripWidth;
    const double range = visibleWidth * zoom - visibleWidth;
    Box b;
    b.trueWidth = w > 0 && zoom > 0 ? std::min(w / zoom, w) : 0;
    // With strip 400, zoom 4, visible width 800 and offset 1200 the box is 100 wide, the range is
    // 2400, and trueX is 300 * 0.5 = 150.
    if (w > 0 && zoom > 0 && range > 0 && w - b.trueWidth > 0)
        b.trueX = (w - b.trueWidth) * clamped(offset / range, 0, 1);
    b.shownWidth = std::min(std::max(b.trueWidth, kMinimumBox), std::max(w, 0.0));
    if (b.trueWidth < b.shownWidth) {
        // A widened box stays centred on the true one until it meets an end of the strip.
        const double centre = b.trueX + b.trueWidth / 2;
        b.shownX =
            std::min(std::max(centre - b.shownWidth / 2, 0.0), std::max(w - b.shownWidth, 0.0));
    } else {
        b.shownX = b.trueX;
        b.shownWidth = b.trueWidth;
    }
    return b;
}

Press press(const Box &b, double s, double stripWidth, double zoom, double visibleWidth)
{
    const double right = b.shownX + b.shownWidth;
    // The grips are tested before the body, and the left one wins where they overlap. Grab is
    // measured from the true edge, so a press on a widened box does not move anything by itself.
    if (b.shownX <= s && s <= b.shownX + kEdgeGrip)
        return {{NavigatorEdge::leading, s - b.trueX}, std::nullopt};
    if (right - kEdgeGrip <= s && s <= right)
        return {{NavigatorEdge::trailing, s - (b.trueX + b.trueWidth)}, std::nullopt};
    if (b.shownX <= s && s <= right)
        return {{std::nullopt, s - b.trueX}, std::nullopt};
    const double range = visibleWidth * zoom - visibleWidth;
    double jump = 0;
    if (stripWidth > 0)
        jump = clamped(visibleWidth * zoom * clamped(s / stripWidth, 0, 1) - visibleWidth / 2, 0,
                       std::max(range, 0.0));
    return {{std::nullopt, b.trueWidth / 2}, jump};
}

double boxDragOffset(double loc, double grab, double stripWidth, double zoom, double visibleWidth)
{
    const double w = stripWidth;
    const double span = w > 0 && zoom > 0 ? w - std::min(w / zoom, w) : w;
    const double range = visibleWidth * zoom - visibleWidth;
    // At zoom 1 or less the box fills the strip and has nowhere to go.
    if (!(span > 0))
        return 0;
    return std::max(range, 0.0) * clamped((loc - grab) / span, 0, 1);
}

View edgeDrag(NavigatorEdge edge, double loc, double grab, double stripWidth, double zoom,
              double offset, double visibleWidth, std::int64_t frameCount)
{
    const double w = stripWidth;
    const double v = visibleWidth;
    const double limit =
        std::max(frameCount >= 1 && v > 0 ? static_cast<double>(frameCount) * 4 / v : 64.0, 64.0);
    if (!(w > 0) || !(v > 0))
        return {zoom, offset};
    const Box current = box(w, zoom, offset, v);
    const double p = clamped(loc - grab, 0, w);
    const double fixed =
        edge == NavigatorEdge::leading ? current.trueX + current.trueWidth : current.trueX;
    double width = edge == NavigatorEdge::leading ? fixed - p : p - fixed;
    // This lower bound holds the dragged edge short of the fixed one and keeps the division below
    // away from zero.
    width = std::max(width, w / std::max(limit, 1.0));
    const double newZoom = std::min(std::max(w / width, 1.0), std::max(limit, 1.0));
    // The width is taken again from the limited zoom, so the fixed edge holds at the limits too.
    // Dragging the right edge of a box from 150 to 250 on a strip of 400 out to 350 gives zoom 2,
    // and with visible width 800 an offset of 800 * 150 / 200 = 600.
    const double boxWidth = std::min(w / newZoom, w);
    const double left = edge == NavigatorEdge::leading ? fixed - boxWidth : fixed;
    const double newOffset =
        w - boxWidth > 0 ? std::max(v * newZoom - v, 0.0) * clamped(left / (w - boxWidth), 0, 1)
                         : 0;
    return {newZoom, newOffset};
}

std::vector<float> trimBars(const std::vector<float> &resampled, double trimLower, double trimUpper,
                            double duration, bool reverse)
{
    const auto n = static_cast<std::int64_t>(resampled.size());
    if (n == 0 || !(duration > 0))
        return {};
    const auto bin = [&](double seconds) {
        // Finite, and kept well inside the integer range before the conversion.
        if (!std::isfinite(seconds))
            return std::int64_t{0};
        const double at =
            clamped(seconds / duration * static_cast<double>(n), -1.0, static_cast<double>(n) + 1);
        return static_cast<std::int64_t>(at);
    };
    const std::int64_t i0 = std::clamp<std::int64_t>(bin(trimLower), 0, n - 1);
    // At least one bar is kept, even for an empty or inverted trim. With 100 bars over 10 seconds,
    // 2.5 to 7.5 keeps bars 25 to 74.
    const std::int64_t i1 = std::min(std::max(bin(trimUpper), i0 + 1), n);
    std::vector<float> bars(resampled.begin() + i0, resampled.begin() + i1);
    // The trim is in source time, so the cut has to come before the reversal.
    if (reverse)
        std::reverse(bars.begin(), bars.end());
    return bars;
}

} // namespace quillo::NavigatorGeometry
