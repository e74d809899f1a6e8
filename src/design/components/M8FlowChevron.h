#pragma once

#include <QPainterPath>
#include <QRectF>

namespace quillo {

// An open chevron pointing right: from the top left corner to the middle of the right edge and
// on to the bottom left corner, left open for stroking.
struct M8FlowChevron {
    static QPainterPath path(const QRectF &rect);
};

} // namespace quillo
