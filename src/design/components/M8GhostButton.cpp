/*
 * Supplies the colours and box of a secondary text button, leaving the rest to M8TextButton.
 */
#include "design/components/M8GhostButton.h"

#include "design/Theme.h"
#include "design/components/Paint.h"

#include <QPainter>

namespace quillo {

M8GhostButton::M8GhostButton(const QString &title, const QString &systemImage, M8ButtonSize size,
                             QWidget *parent)
    : M8TextButton(title, systemImage, size, parent)
{}

QColor M8GhostButton::foreground() const
{
    return theme().m8Palette().ink0;
}

void M8GhostButton::paintShape(QPainter &painter, const QRectF &frame, double radius)
{
    const M8Theme::Palette &palette = theme().m8Palette();
    // The hover amount blends the two fills, so the box fades as the pointer comes and goes. The
    // edge is stroked afterwards, or the fill would cover it.
    painter.fillPath(Paint::roundedRect(frame, radius),
                     Paint::mix(palette.bg2, palette.bg3, hoverAmount()));
    Paint::strokeInside(painter, frame, radius, palette.border0);
}

} // namespace quillo
