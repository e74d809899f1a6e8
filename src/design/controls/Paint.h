#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <algorithm>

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

} // namespace quillo::Paint
