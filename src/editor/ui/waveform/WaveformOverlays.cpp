/*
 * Works out where the lines over the waveform fall and paints them, and finds which part of an
 * item lies near the visible area. Content positions become view x by subtracting the scroll
 * offset, while the playhead arrives in view x already. PlayheadClock carries state from one call
 * to the next; the other routines work from their arguments and fields alone. The drawing routines
 * save and restore the painter, so their pens and hints do not leak out.
 */
#include "editor/ui/waveform/WaveformOverlays.h"

#include "editor/ui/waveform/WaveformTile.h"

#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quillo {

double PlayheadClock::advance(double playbackTime, Clock::TimePoint now)
{
    // The stored tick begins at minus infinity, so the first finite report counts as new and
    // starts the clock.
    if (playbackTime != tick) {
        tick = playbackTime;
        tickAt = now;
    }
    // A report of 2.000 s gives 2.020 after 20 ms but stops near 2.043, however late the next one
    // comes. The lower bound keeps the line from running back if `now` lies before the stored
    // time.
    const double elapsed = std::chrono::duration<double>(now - tickAt).count();
    return playbackTime + std::clamp(elapsed, 0.0, kMaxLead);
}

std::pair<double, double> ThresholdLines::rows(double thresholdDB, double height)
{
    const double half = height / 2;
    // The level in dB becomes a share of half the height: -20 dB in a view 200 high is 10 points,
    // which gives rows at 90.5 and 110.5.
    const double a = half * std::pow(10.0, thresholdDB / 20);
    return {std::floor(half - a) + 0.5, std::floor(half + a) + 0.5};
}

void ThresholdLines::draw(QPainter &painter, double offset, double width, double height) const
{
    // The line is cut one point outside the view, so a strongly zoomed window does not produce a
    // very long dashed line.
    const double left = std::max(startX - offset, -1.0);
    const double right = std::min(width + 1, endX - offset);
    if (!(left < right))
        return;
    const auto [top, bottom] = rows(thresholdDB, height);
    QPen pen(color, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    pen.setDashPattern({4, 3});
    // Cutting the left end must not shift the dashes, so the hidden length is taken modulo the 4 +
    // 3 period. With offset 100, startX 30 and left -1, 69 points are hidden and the phase is 6.
    pen.setDashOffset(std::fmod(offset + left - startX, 7.0));
    painter.save();
    painter.setPen(pen);
    painter.drawLine(QPointF(left, top), QPointF(right, top));
    painter.drawLine(QPointF(left, bottom), QPointF(right, bottom));
    painter.restore();
}

void drawSnapTick(QPainter &painter, double contentX, double offset, double width, double height,
                  const QColor &colour)
{
    const double x = contentX - offset;
    if (!snapTickShows(x, width))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(x, height / 2 - 8), QPointF(x, height / 2 + 8));
    painter.drawEllipse(QPointF(x, height / 2), 3, 3);
    painter.restore();
}

void drawPlayhead(QPainter &painter, double x, double height, bool playing, const QColor &colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(playing ? colour : withOpacity(colour, 0.55), playing ? 2 : 1.5,
                        Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(x, 0), QPointF(x, height));
    painter.restore();
}

QPolygonF FadeHighlight::curve(double offset, double width) const
{
    QPolygonF points;
    if (!hotFade || !geometry || !(geometry->duration > 0) || !(contentWidth > 0) || !(width > 0))
        return points;
    const WaveformGeometry &g = *geometry;
    double start = g.windowStart;
    double end = g.windowEnd;
    double length = hotFade->zone == FadeZone::fadeIn ? g.fadeIn : g.fadeOut;
    double curveValue = hotFade->zone == FadeZone::fadeIn ? g.fadeInCurve : g.fadeOutCurve;
    // Regions are matched by their own index and not by their place in the list. Their times count
    // from the window's start; if none matches, there is no curve.
    if (hotFade->slice) {
        const auto region = std::ranges::find_if(
            g.regions, [&](const auto &r) { return r.index == *hotFade->slice; });
        if (region == g.regions.end())
            return points;
        start = g.windowStart + region->start;
        end = g.windowStart + region->end;
        length = hotFade->zone == FadeZone::fadeIn ? region->fadeIn : region->fadeOut;
        curveValue = hotFade->zone == FadeZone::fadeIn ? region->fadeInCurve : region->fadeOutCurve;
    }
    if (!(length > 0))
        return points;
    const auto x = [&](double t) { return stripX(t, g.duration, contentWidth) - offset; };
    // x0 is the outer edge and x1 the inner end of the fade. A fade-out of 1 s ending at 5 s
    // therefore runs backwards, from x(5) to x(4).
    const double x0 = hotFade->zone == FadeZone::fadeIn ? x(start) : x(end);
    const double x1 = hotFade->zone == FadeZone::fadeIn ? x(start + length) : x(end - length);
    fadeCurvePoints(height, x0, x1, curveValue, -4, width + 4, points);
    return points;
}

void FadeHighlight::draw(QPainter &painter, double offset, double width) const
{
    const QPolygonF points = curve(offset, width);
    if (points.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    // hotFade can be read without a test here, because curve() returns no points when it is empty.
    painter.setPen(QPen(hotFade->slice ? colors.marker : colors.accent, 2));
    painter.drawPolyline(points);
    painter.restore();
}

std::optional<ViewportSpan> viewportSpan(double x, double width, bool kept, double offset,
                                         double visibleWidth)
{
    const double lower = offset - 64;
    const double upper = offset + visibleWidth + 64;
    // With offset 1000 and 800 points visible, the reach is 936 to 1864. An item from 900 to 1000
    // is cut to 936, giving view x -64 and width 64.
    double lo = std::max(x, lower);
    const double hi = std::min(x + width, upper);
    if (lo < hi)
        return ViewportSpan{lo - offset, hi - lo, false};
    if (!kept || !(upper - lower >= 1))
        return std::nullopt;
    // An item left of the reach is pinned to its left end, and one to the right to the last point
    // inside: in a view 800 wide the sliver sits at view x 863.
    lo = x + width <= lower ? lower : std::min(upper - 1, lo);
    return ViewportSpan{lo - offset, 1, true};
}

} // namespace quillo
