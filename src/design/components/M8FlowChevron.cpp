/*
 * Builds a two-segment path whose tip is the right edge's midpoint; unclosed, so a stroke leaves
 * the left side empty.
 */
#include "design/components/M8FlowChevron.h"

namespace quillo {

QPainterPath M8FlowChevron::path(const QRectF &rect)
{
    QPainterPath chevron;
    chevron.moveTo(rect.left(), rect.top());
    chevron.lineTo(rect.right(), rect.center().y());
    chevron.lineTo(rect.left(), rect.bottom());
    return chevron;
}

} // namespace quillo
