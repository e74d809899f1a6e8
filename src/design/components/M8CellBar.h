#pragma once

#include "design/M8Accessible.h"
#include "design/M8Control.h"

#include <QList>
#include <QRectF>

namespace quillo {

// A row of equal cells, the first ones lit in the accent and the rest in lcdDim, like a
// segmented meter: `percent` (0...1, clamped) of `cells` cells are lit, rounded half away from
// zero. The cells share the width the row gets, 2 apart, each `cellHeight` tall with corners of
// radius 1. GUI thread.
class M8CellBar : public M8Control, public M8Accessible
{
public:
    static constexpr double kGap = 2;
    static constexpr double kRadius = 1;

    // percent clamped to 0...1 (a percent that is not a number counts as 0).
    static double clamped(double percent);
    // The number of lit cells.
    static int litCount(double percent, int cells);
    // The cells' rectangles in a row of `width`, left to right, from the row's top left corner.
    static QList<QRectF> cellRects(double width, int cells, double cellHeight);

    explicit M8CellBar(double percent = 0, int cells = 10, double cellHeight = 8,
                       QWidget *parent = nullptr);

    double percent() const { return m_percent; }
    void setPercent(double percent);
    int cells() const { return m_cells; }
    // Negative counts as 0.
    void setCells(int cells);
    double cellHeight() const { return m_cellHeight; }
    void setCellHeight(double height);

    // A progress bar as M8ProgressBar's.
    QAccessible::Role accessibleRole() const override { return QAccessible::ProgressBar; }
    QString accessibleFallbackName() const override;
    QString accessibleValueText() const override;
    std::optional<M8AccessibleRange> accessibleRange() const override;

protected:
    QSize boundsSizeHint() const override;
    QSize boundsMinimumSizeHint() const override;
    void paintControl(QPainter &painter) override;

private:
    double m_percent;
    int m_cells;
    double m_cellHeight;
};

} // namespace quillo
