/*
 * Gives a text button its destructive look by overriding the colour of its caption and the
 * painting of its shape. Both read the palette when called.
 */
#include "design/components/M8DangerButton.h"

#include "design/Theme.h"
#include "design/components/Paint.h"

#include <QPainter>

namespace quillo {

M8DangerButton::M8DangerButton(const QString &title, const QString &systemImage, M8ButtonSize size,
                               QWidget *parent)
    : M8TextButton(title, systemImage, size, parent)
{}

QColor M8DangerButton::foreground() const
{
    return theme().m8Palette().err;
}

void M8DangerButton::paintShape(QPainter &painter, const QRectF &frame, double radius)
{
    const M8Theme::Palette &palette = theme().m8Palette();
    // The same colour as bg3 at no opacity, so hovering fades the fill in without passing through
    // another tint.
    QColor clear = palette.bg3;
    clear.setAlpha(0);
    painter.fillPath(Paint::roundedRect(frame, radius),
                     Paint::mix(clear, palette.bg3, hoverAmount()));
    Paint::strokeInside(painter, frame, radius, palette.err);
}

} // namespace quillo
