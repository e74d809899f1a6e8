#pragma once

#include "design/M8Control.h"

#include <QColor>
#include <QList>
#include <QRectF>

namespace quillo {

// A pixel glyph: rectangles given in units of a 10 × 10 grid (x, y, width, height), filled in
// one colour, scaled so that one unit is a tenth of the widget's width. Takes the space it is
// given; the owner frames it. GUI thread.
class M8RunePixels : public M8Control
{
public:
    static constexpr double kGrid = 10;

    // `pixels` (grid units) scaled by `unit` points per unit.
    static QList<QRectF> rects(double unit, const QList<QRectF> &pixels);
    // Draws `pixels` in `colour` into `frame` (its width decides the unit).
    static void draw(QPainter &painter, const QRectF &frame, const QColor &colour,
                     const QList<QRectF> &pixels);

    explicit M8RunePixels(const QColor &color = Qt::white, const QList<QRectF> &pixels = {},
                          QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QList<QRectF> pixels() const { return m_pixels; }
    void setPixels(const QList<QRectF> &pixels);

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;

private:
    QColor m_color;
    QList<QRectF> m_pixels;
};

} // namespace quillo
