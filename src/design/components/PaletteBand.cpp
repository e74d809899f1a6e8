/*
 * Fills a widget with a colour looked up in the current palette at each paint, so a theme change
 * needs only a repaint; the optional bottom line is drawn last, over the fill.
 */
#include "design/components/PaletteBand.h"

#include "design/Theme.h"

#include <QPainter>

namespace quillo {

PaletteBand::PaletteBand(QColor M8Theme::Palette::*fill, bool bottomLine, QWidget *parent)
    : QWidget(parent), m_fill(fill), m_bottomLine(bottomLine)
{
    // update has several overloads; qOverload picks the one without arguments.
    connect(&Theme::current(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

PaletteBand *PaletteBand::rule(QWidget *parent)
{
    auto *line = new PaletteBand(&M8Theme::Palette::border1, false, parent);
    line->setFixedHeight(1);
    return line;
}

void PaletteBand::paintEvent(QPaintEvent *)
{
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    QPainter painter(this);
    if (m_fill)
        painter.fillRect(rect(), palette.*m_fill);
    if (m_bottomLine)
        painter.fillRect(QRect(0, height() - 1, width(), 1), palette.border1);
}

} // namespace quillo
