/*
 * Fixes the thickness at 1, lets the length stretch with the layout and fills the whole widget in
 * one colour.
 */
#include "design/components/M8Rule.h"

#include "design/Theme.h"

#include <QPainter>

namespace quillo {

M8Rule::M8Rule(Qt::Orientation orientation, QWidget *parent) : QWidget(parent)
{
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    // A repaint is enough after a theme change, as paintEvent() looks the colour up each time.
    connect(&Theme::current(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void M8Rule::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Theme::current().m8Palette().border1);
}

} // namespace quillo
