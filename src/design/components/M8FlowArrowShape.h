#pragma once

#include <QPainterPath>
#include <QRectF>

namespace quillo {

// One flow tab's outline: a rectangle whose right end is an arrow point `point` deep and whose
// left end, when notched, has a V-shaped notch of the same depth, drawn `inset` inside the given
// rectangle on every side. Insetting keeps the depth, so the slopes stay the same.
struct M8FlowArrowShape {
    double point = 8;
    bool notched = false;
    double inset = 0;

    bool operator==(const M8FlowArrowShape &) const = default;

    QPainterPath path(const QRectF &rect) const;
    // The same shape with `inset` larger by `amount` (for a border stroked inside it).
    M8FlowArrowShape insetBy(double amount) const { return {point, notched, inset + amount}; }
};

} // namespace quillo
