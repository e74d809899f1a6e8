/*
 * Paints an accent-filled button shape from the back forwards: two glows weighted by the hover
 * amount, the fill, then a faint edge.
 */
#include "design/components/M8PrimaryButton.h"

#include "design/GlowCache.h"
#include "design/M8GlowModifier.h"
#include "design/Theme.h"
#include "design/components/Paint.h"

#include <QPainter>

namespace quillo {

M8PrimaryButton::M8PrimaryButton(const QString &title, const QString &systemImage,
                                 M8ButtonSize size, QWidget *parent)
    : M8TextButton(title, systemImage, size, parent)
{
    // Virtual calls made during the base constructor cannot reach the overrides of this class, so
    // the content is announced again here.
    contentChanged();
}

int M8PrimaryButton::shapeReach() const
{
    // The larger radius is used at rest too, so the reach stays the same through a hover.
    return int(GlowCache::reach(kHoverGlowRadius));
}

void M8PrimaryButton::paintShape(QPainter &painter, const QRectF &frame, double radius)
{
    const QPainterPath shape = Paint::roundedRect(frame, radius);
    // The two glows cross-fade with the hover, so each is blurred only once.
    const double hover = hoverAmount();
    // The weights add up to 1: a hover amount of 0.25 draws them at 0.75 and 0.25.
    M8GlowModifier{true, kGlowRadius}.draw(painter, shape, glowCache(), 1.0 - hover);
    M8GlowModifier{true, kHoverGlowRadius}.draw(painter, shape, glowCache(), hover);
    painter.fillPath(shape, theme().m8Accent());

    // The saved state keeps the overlay mode and the pen out of later painting.
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Overlay);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.18f), 1));
    painter.drawPath(shape);
    painter.restore();
}

} // namespace quillo
