#pragma once

#include <QColor>
#include <QLineF>
#include <QList>
#include <QWidget>

class QPainter;

namespace quillo {

// The LCD's pixel grid: 0.5 pt lines every 4 pt both ways in the palette's grid ink at half
// opacity, over whatever lies behind it. Clicks pass through. GUI thread.
class M8LCDGrid : public QWidget
{
public:
    static constexpr double kPitch = 4;
    static constexpr double kLineWidth = 0.5;
    static constexpr double kOpacity = 0.5;

    // The lines for a grid of `size`: vertical ones at x = 0, 4, 8 … up to the width (a line on
    // the right edge when it falls on the pitch), then horizontal ones likewise.
    static QList<QLineF> lines(QSizeF size);
    // Strokes the grid of `size` in `inkGrid` at kOpacity, each line on its own.
    static void draw(QPainter &painter, QSizeF size, const QColor &inkGrid);

    explicit M8LCDGrid(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace quillo
