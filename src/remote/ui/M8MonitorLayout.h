#pragma once

#include "design/M8ThemePalette.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <utility>

namespace quillo {

// The rectangles of the drawn M8 in logical pixels, from the top-left corner of the view.
struct M8MonitorLayout {
    QRectF caseRect;
    QRectF recessRect;
    QRectF glassRect;
    QRectF chinRect;
    // Where the screen picture goes, on whole device pixels; none without a picture to place.
    std::optional<QRectF> pictureRect;

    bool operator==(const M8MonitorLayout &) const = default;

    // The layout for a view of `offered` size. `pixels` is the picture's size in pixels (only
    // its presence and signs count); `scale` the device pixels per logical pixel.
    static M8MonitorLayout make(const M8Theme::Monitor &monitor, const QSizeF &offered,
                                const std::optional<QSizeF> &pixels, double scale);
};

// The outline of the glass in `rect`: sides bowed out by `bow` (touching the edges at their
// middles), corners curving over `corner` along each side. Eight quadratic curves, closed.
QPainterPath m8GlassPath(const QRectF &rect, double corner, double bow);

// Start and end of a linear gradient across `rect` at `degrees` (0 up, 90 right, clockwise),
// reaching from corner to corner.
std::pair<QPointF, QPointF> linearGradientPoints(const QRectF &rect, double degrees);

} // namespace quillo
