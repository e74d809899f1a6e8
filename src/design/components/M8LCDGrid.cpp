/*
 * Works out evenly spaced grid lines for a size and strokes them, for a caller's painter or as a
 * click-through widget.
 */
#include "design/components/M8LCDGrid.h"

#include "design/Theme.h"

#include <QPainter>

namespace quillo {

QList<QLineF> M8LCDGrid::lines(QSizeF size)
{
    QList<QLineF> out;
    // The far edge counts: a width of 8 gives lines at 0, 4 and 8, and so does a width of 10.
    for (double x = 0; x <= size.width(); x += kPitch)
        out.append(QLineF(x, 0, x, size.height()));
    for (double y = 0; y <= size.height(); y += kPitch)
        out.append(QLineF(0, y, size.width(), y));
    return out;
}

void M8LCDGrid::draw(QPainter &painter, QSizeF size, const QColor &inkGrid)
{
    QColor colour = inkGrid;
    // Scales the ink's own alpha instead of replacing it, so 0.6 becomes 0.3.
    colour.setAlphaF(float(colour.alphaF() * kOpacity));
    painter.save();
    painter.setPen(QPen(colour, kLineWidth));
    for (const QLineF &line : lines(size))
        painter.drawLine(line);
    painter.restore();
}

M8LCDGrid::M8LCDGrid(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&Theme::current(), &Theme::changed, this, [this] { update(); });
}

void M8LCDGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, size(), Theme::current().m8Palette().inkGrid);
}

} // namespace quillo
