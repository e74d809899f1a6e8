/*
 * Scales rectangles from a 10-unit grid to a frame and fills them one by one. The static functions
 * do the work and need no widget; the widget only keeps a colour and a pixel list, and repaints
 * when either is set.
 */
#include "design/components/M8RunePixels.h"

#include <QPainter>
#include <QPainterPath>

namespace quillo {

QList<QRectF> M8RunePixels::rects(double unit, const QList<QRectF> &pixels)
{
    QList<QRectF> scaled;
    scaled.reserve(pixels.size());
    // With a unit of 2.4, the pixel (1, 2, 3, 1) becomes (2.4, 4.8, 7.2, 2.4).
    for (const QRectF &pixel : pixels)
        scaled.append(QRectF(pixel.x() * unit, pixel.y() * unit, pixel.width() * unit,
                             pixel.height() * unit));
    return scaled;
}

void M8RunePixels::draw(QPainter &painter, const QRectF &frame, const QColor &colour,
                        const QList<QRectF> &pixels)
{
    // The height plays no part: a 24 × 30 frame has a unit of 2.4, so the grid covers its top 24
    // points.
    for (const QRectF &rect : rects(frame.width() / kGrid, pixels)) {
        QPainterPath path;
        path.addRect(rect.translated(frame.topLeft()));
        painter.fillPath(path, colour);
    }
}

M8RunePixels::M8RunePixels(const QColor &color, const QList<QRectF> &pixels, QWidget *parent)
    : M8Control(parent), m_color(color), m_pixels(pixels)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void M8RunePixels::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void M8RunePixels::setPixels(const QList<QRectF> &pixels)
{
    m_pixels = pixels;
    update();
}

QSize M8RunePixels::boundsSizeHint() const
{
    // At this size one grid unit is one point.
    return {int(kGrid), int(kGrid)};
}

void M8RunePixels::paintControl(QPainter &painter)
{
    draw(painter, bounds(), m_color, m_pixels);
}

} // namespace quillo
