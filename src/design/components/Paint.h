#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <algorithm>
#include <cmath>

// Small painting helpers shared by the controls.
namespace quillo::Paint {

// `from` at 0, `to` at 1, channel by channel (alpha included).
inline QColor mix(const QColor &from, const QColor &to, double amount)
{
    const auto channel = [amount](float a, float b) { return a + (b - a) * float(amount); };
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(channel(a.redF(), b.redF()), channel(a.greenF(), b.greenF()),
                            channel(a.blueF(), b.blueF()), channel(a.alphaF(), b.alphaF()));
}

inline QPainterPath roundedRect(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A `width` line inside the edge of the rounded rectangle `rect` (the shape does not grow).
inline void strokeInside(QPainter &painter, const QRectF &rect, double radius, const QColor &colour,
                         double width = 1.0)
{
    const double half = width / 2;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), std::max(radius - half, 0.0),
                            std::max(radius - half, 0.0));
    painter.restore();
}

// `rect` with each edge moved to the nearest device pixel of `painter` (whose transform only
// moves and scales), so that a fill on it has crisp edges; unchanged under other transforms.
inline QRectF snapped(const QPainter &painter, const QRectF &rect)
{
    const QTransform &device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || !device.isInvertible())
        return rect;
    const QRectF mapped = device.mapRect(rect);
    const QRectF rounded(QPointF(std::round(mapped.left()), std::round(mapped.top())),
                         QPointF(std::round(mapped.right()), std::round(mapped.bottom())));
    return device.inverted().mapRect(rounded);
}

} // namespace quillo::Paint
