/*
 * Draws a fraction as a row of cells and reports the same fraction to accessibility as a
 * percentage. The percent is stored as given, and clamped() is applied wherever it is used, for
 * the lit count and for the accessible values. Painting combines litCount() and cellRects(), two
 * static functions that need no widget.
 */
#include "design/components/M8CellBar.h"

#include "design/Theme.h"
#include "design/components/Paint.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillo {

double M8CellBar::clamped(double percent)
{
    // Written as a negation so that a NaN, for which every comparison is false, also ends up as 0.
    if (!(percent > 0))
        return 0;
    return std::min(percent, 1.0);
}

int M8CellBar::litCount(double percent, int cells)
{
    // With 10 cells, 0.24 gives 2.4 and lights 2, while 0.25 gives 2.5 and lights 3.
    return int(std::round(clamped(percent) * std::max(cells, 0)));
}

QList<QRectF> M8CellBar::cellRects(double width, int cells, double cellHeight)
{
    QList<QRectF> rects;
    if (cells <= 0)
        return rects;
    // The gaps come off first: 10 cells in a width of 98 share 98 - 18 = 80, so each is 8 wide and
    // they start at 0, 10, 20 and so on. In a row narrower than its gaps the cells have no width.
    const double cellWidth = std::max((width - kGap * (cells - 1)) / cells, 0.0);
    for (int i = 0; i < cells; ++i)
        rects.append(QRectF(i * (cellWidth + kGap), 0, cellWidth, cellHeight));
    return rects;
}

M8CellBar::M8CellBar(double percent, int cells, double cellHeight, QWidget *parent)
    : M8Control(parent), m_percent(percent), m_cells(std::max(cells, 0)),
      m_cellHeight(std::max(cellHeight, 0.0))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void M8CellBar::setPercent(double percent)
{
    // Going from 0.31 to 0.34 of 10 cells leaves 3 lit, so nothing is repainted or announced, yet
    // the new value is stored for percent() and accessibleRange().
    const bool changed = litCount(percent, m_cells) != litCount(m_percent, m_cells);
    m_percent = percent;
    if (changed) {
        accessibleValueChanged();
        update();
    }
}

void M8CellBar::setCells(int cells)
{
    cells = std::max(cells, 0);
    if (cells == m_cells)
        return;
    m_cells = cells;
    updateGeometry();
    update();
}

void M8CellBar::setCellHeight(double height)
{
    height = std::max(height, 0.0);
    if (height == m_cellHeight)
        return;
    m_cellHeight = height;
    updateGeometry();
    update();
}

QSize M8CellBar::boundsSizeHint() const
{
    // No width of its own: one point per cell and the gaps, grown by the layout.
    const int width = m_cells > 0 ? m_cells + int(kGap) * (m_cells - 1) : 0;
    return {width, int(std::ceil(m_cellHeight))};
}

QSize M8CellBar::boundsMinimumSizeHint() const
{
    // Lets a layout squeeze the row to any width, since the cells divide what they get.
    return {0, int(std::ceil(m_cellHeight))};
}

void M8CellBar::paintControl(QPainter &painter)
{
    const Theme &current = theme();
    const QRectF row = bounds();
    const int lit = litCount(m_percent, m_cells);
    const QList<QRectF> rects = cellRects(row.width(), m_cells, m_cellHeight);
    // Centres the cells in a row taller than they are.
    const double top = row.top() + (row.height() - m_cellHeight) / 2;
    for (int i = 0; i < rects.size(); ++i) {
        painter.fillPath(Paint::roundedRect(rects[i].translated(row.left(), top), kRadius),
                         i < lit ? current.m8Accent() : current.m8Palette().lcdDim);
    }
}

QString M8CellBar::accessibleFallbackName() const
{
    return QStringLiteral("Progress");
}

QString M8CellBar::accessibleValueText() const
{
    return accessiblePercentText(M8CellBar::clamped(m_percent));
}

std::optional<M8AccessibleRange> M8CellBar::accessibleRange() const
{
    return M8AccessibleRange{M8CellBar::clamped(m_percent) * 100, 0, 100, 0};
}

} // namespace quillo
