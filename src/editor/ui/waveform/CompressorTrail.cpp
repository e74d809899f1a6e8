/*
 * Turns the compressor's reduction points into polylines in view coordinates and paints them as a
 * band below the top edge. trailSegments() walks the points once and grows one open polyline,
 * which it closes at a break, past the limit and at the view's edges. draw() works from that
 * result alone and leaves the painter's state as it found it.
 */
#include "editor/ui/waveform/CompressorTrail.h"

#include "editor/ui/waveform/WaveformColors.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace quillo::CompressorTrail {

namespace {

// The pixel column of a finite x, kept within what the integer holds.
long long trailColumn(double x)
{
    return static_cast<long long>(std::floor(std::clamp(x, -1e15, 1e15)));
}

} // namespace

std::vector<QPolygonF> trailSegments(std::span<const GRTrailPoint> points, double viewWidth,
                                     double contentWidth, double duration, double scrollOffset,
                                     double height, double limit)
{
    std::vector<QPolygonF> result;
    if (!(duration > 0) || !(contentWidth > 0))
        return result;
    QPolygonF current;
    std::optional<long long> lastColumn;
    // While this is true the next visible point opens its polyline by itself. When it is false,
    // pending holds the latest point left of the view, which goes in first so that the line enters
    // from beyond the edge.
    bool fresh = true;
    QPointF pending(0, 0);
    const auto endCurrent = [&] {
        if (!current.isEmpty())
            result.push_back(current);
        current.clear();
        lastColumn.reset();
    };
    for (const GRTrailPoint &point : points) {
        // The negated test also drops a point whose time is NaN. The loop goes on instead of
        // ending, so the points need not be in order of time for this cut.
        if (!(point.seconds <= limit)) {
            endCurrent();
            fresh = true;
            pending = QPointF(0, 0);
            continue;
        }
        if (point.breakBefore) {
            endCurrent();
            fresh = true;
            pending = QPointF(0, 0);
        }
        double f = point.seconds / duration;
        if (!(f > 0))
            f = 0;
        else if (f > 1)
            f = 1;
        const double x = contentWidth * f - scrollOffset;
        const double r = static_cast<double>(point.reductionDB);
        // At height 200, 12 dB gives 200 * 12 / 24 * 0.25 = 25, and 24 dB or more gives 50. A NaN
        // or negative reduction lands on the top edge.
        const double y = r > 0 ? height * std::min(r, 24.0) / 24 * 0.25 : 0;
        // A column number from floor() of a value that is not finite is undefined.
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        if (x < 0) {
            endCurrent();
            fresh = false;
            pending = QPointF(x, y);
            continue;
        }
        if (x > viewWidth) {
            if (current.isEmpty())
                continue;
            current.append(QPointF(x, y));
            endCurrent();
            fresh = true;
            pending = QPointF(0, 0);
            continue;
        }
        if (current.isEmpty() && !fresh) {
            current.append(pending);
            lastColumn = trailColumn(pending.x());
        }
        const long long column = trailColumn(x);
        if (!current.isEmpty() && lastColumn == column) {
            QPointF &last = current.last();
            // The merged point keeps the x of the column's first point and takes the larger y, so
            // a short dip survives in a dense trail.
            last.setY(std::max(last.y(), y));
        } else {
            current.append(QPointF(x, y));
            lastColumn = column;
        }
    }
    endCurrent();
    return result;
}

void draw(QPainter &painter, const std::vector<QPolygonF> &segments, const QColor &colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPolygonF band;
    for (const QPolygonF &segment : segments) {
        if (segment.size() < 2)
            continue;
        band.clear();
        // A point on the top edge at either end closes the band. The segment is stroked on its
        // own, so no line runs down the band's sides.
        band.append(QPointF(segment.front().x(), 0));
        band += segment;
        band.append(QPointF(segment.back().x(), 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(colour, 0.22));
        painter.drawPolygon(band);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withOpacity(colour, 0.8), 1.5));
        painter.drawPolyline(segment);
    }
    painter.restore();
}

} // namespace quillo::CompressorTrail
