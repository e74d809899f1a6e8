#pragma once

#include "design/M8Control.h"
#include "design/components/M8MarkFigure.h"

#include <QList>
#include <QRectF>

#include <array>

namespace quillo {

// The emblem: nine accent rectangles on a 12 × 12 grid (one empty unit all round), `size`
// square, with the accent glow (radius 3) around it. GUI thread.
class M8Mark : public M8Control
{
    Q_OBJECT

public:
    static constexpr double kGrid = M8MarkFigure::kGrid;
    static constexpr double kGlowRadius = 3;
    // The figure in grid units (x, y, width, height), in drawing order.
    static const std::array<QRectF, 9> &figure();
    // The figure's rectangles in a square of side `size` at the origin.
    static QList<QRectF> rects(double size);
    // Draws the mark with its glow into the square `frame` (its width decides the unit).
    static void draw(QPainter &painter, const QRectF &frame, GlowCache &glowCache);

    explicit M8Mark(double size = 24, QWidget *parent = nullptr);

    double markSize() const { return m_size; }
    void setMarkSize(double size);

protected:
    QSize boundsSizeHint() const override;
    void paintControl(QPainter &painter) override;

private:
    double m_size;
};

} // namespace quillo
