/*
 * Builds the outline clockwise from the top left, after shrinking the rectangle by `inset`; in a
 * 100 × 32 rectangle with depth 8 the tip is (100, 16) and a notch reaches (8, 16).
 */
#include "design/components/M8FlowArrowShape.h"

namespace quillo {

QPainterPath M8FlowArrowShape::path(const QRectF &rect) const
{
    const QRectF r = rect.adjusted(inset, inset, -inset, -inset);
    const double midY = r.center().y();
    QPainterPath outline(r.topLeft());
    outline.lineTo(r.right() - point, r.top());
    outline.lineTo(r.right(), midY);
    outline.lineTo(r.right() - point, r.bottom());
    outline.lineTo(r.bottomLeft());
    if (notched)
        outline.lineTo(r.left() + point, midY);
    outline.closeSubpath();
    return outline;
}

} // namespace quillo
