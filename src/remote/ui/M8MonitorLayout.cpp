/*
 * Divides the view into nested rectangles for the case, recess, glass and chin, and supplies the
 * curve and gradient geometry that goes with them. make() works from the glass outwards: the glass
 * gets what the fixed margins leave, and the other rectangles are derived from it. The picture
 * comes last, since it must fit within the curved glass and on the device's pixel grid.
 */
#include "remote/ui/M8MonitorLayout.h"

#include <algorithm>
#include <cmath>

namespace quillo {

M8MonitorLayout M8MonitorLayout::make(const M8Theme::Monitor &monitor, const QSizeF &offered,
                                      const std::optional<QSizeF> &pixels, double scale)
{
    const double width = offered.width();
    const double height = offered.height();
    const double t = monitor.bevel + monitor.gasket;
    const double pad = t + 24;
    const double gh = std::max(0.0, height - pad - (t + 68));
    // The glass is at most twice as wide as high. With t = 16 in a 1000 by 600 view: pad 40, gh
    // 600 - 40 - 84 = 476, gw min(952, 904) = 904, cw 984, cx 8.
    const double gw = std::max(0.0, std::min(2 * gh, width - 2 * (pad + 8)));
    const double cw = 2 * pad + gw;
    const double cx = std::round((width - cw) / 2);

    M8MonitorLayout layout;
    layout.glassRect = QRectF(cx + pad, pad, gw, gh);
    layout.recessRect = layout.glassRect.adjusted(-t, -t, t, t);
    layout.caseRect = QRectF(cx, 8, cw, std::max(0.0, height - 16));
    // Starts 2.5 below the recess to clear the outline that paintRecess() draws outside it.
    layout.chinRect = QRectF(cx + 24, layout.recessRect.bottom() + 2.5, std::max(0.0, cw - 48), 47);

    // Written as !(x > 0) so that NaN is turned away along with zero and negative numbers.
    if (!pixels || !(pixels->width() > 0) || !(pixels->height() > 0) || !(scale > 0))
        return layout;
    // The middle of a corner curve lies bow + (corner - bow) / 4 inside both edges, so this inset
    // keeps the picture's corner on the glass. Corner 48 and bow 8 give 8 + 10 = 18.
    const double k = monitor.bow + std::max((monitor.corner - monitor.bow) / 4, 8.0);
    const QRectF inset = layout.glassRect.adjusted(k, k, -k, -k);
    if (!(inset.width() > 0) || !(inset.height() > 0))
        return layout;
    // Near edges round up and far edges down, so snapping never leaves the inset: at scale 1.5, a
    // left of 58.5 becomes 88 / 1.5 = 58.67.
    const double left = std::ceil(inset.left() * scale) / scale;
    const double top = std::ceil(inset.top() * scale) / scale;
    const double right = std::floor(inset.right() * scale) / scale;
    const double bottom = std::floor(inset.bottom() * scale) / scale;
    // Less than a device pixel inside the inset snaps to nothing.
    if (right > left && bottom > top)
        layout.pictureRect = QRectF(left, top, right - left, bottom - top);
    return layout;
}

QPainterPath m8GlassPath(const QRectF &rect, double corner, double bow)
{
    const double c = corner;
    const double b = bow;
    const double minX = rect.left();
    const double maxX = rect.right();
    const double minY = rect.top();
    const double maxY = rect.bottom();
    const double midX = rect.center().x();
    const double midY = rect.center().y();
    QPainterPath path;
    path.moveTo(minX + c, minY + b);
    // The control point lies as far outside the edge as the end points lie inside; a quadratic's
    // middle is halfway between the two, exactly on the edge.
    path.quadTo(midX, minY - b, maxX - c, minY + b);
    path.quadTo(maxX - b, minY + b, maxX - b, minY + c);
    path.quadTo(maxX + b, midY, maxX - b, maxY - c);
    path.quadTo(maxX - b, maxY - b, maxX - c, maxY - b);
    path.quadTo(midX, maxY + b, minX + c, maxY - b);
    path.quadTo(minX + b, maxY - b, minX + b, maxY - c);
    path.quadTo(minX - b, midY, minX + b, minY + c);
    path.quadTo(minX + b, minY + b, minX + c, minY + b);
    path.closeSubpath();
    return path;
}

std::pair<QPointF, QPointF> linearGradientPoints(const QRectF &rect, double degrees)
{
    const double a = degrees * M_PI / 180;
    const double s = std::sin(a);
    const double c = std::cos(a);
    // Half the rectangle's extent along the gradient's direction: 200 by 100 at 90 degrees gives
    // 100, running from the left edge to the right.
    const double half = (std::abs(s * rect.width()) + std::abs(c * rect.height())) / 2;
    const QPointF mid = rect.center();
    return {QPointF(mid.x() - s * half, mid.y() + c * half),
            QPointF(mid.x() + s * half, mid.y() - c * half)};
}

} // namespace quillo
