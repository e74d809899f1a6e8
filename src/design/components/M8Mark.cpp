/*
 * Draws a mark of nine rectangles in the accent colour over its own glow. figure() builds the
 * cells once in grid units, rects() scales them to the wanted size, and draw() snaps them to
 * device pixels and joins them into one path for both glow and fill.
 */
#include "design/components/M8Mark.h"

#include "design/Decoration.h"
#include "design/GlowCache.h"
#include "design/M8GlowModifier.h"
#include "design/Theme.h"
#include "design/components/M8MarkFigure.h"
#include "design/components/M8RunePixels.h"
#include "design/components/Paint.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillo {

const std::array<QRectF, 9> &M8Mark::figure()
{
    static const std::array<QRectF, 9> rects = [] {
        std::array<QRectF, 9> result;
        for (std::size_t i = 0; i < result.size(); ++i) {
            const M8MarkFigure::Cell &cell = M8MarkFigure::kCells[i];
            result[i] = QRectF(cell.x, cell.y, cell.width, cell.height);
        }
        return result;
    }();
    return rects;
}

QList<QRectF> M8Mark::rects(double size)
{
    return M8RunePixels::rects(size / kGrid, QList<QRectF>(figure().begin(), figure().end()));
}

void M8Mark::draw(QPainter &painter, const QRectF &frame, GlowCache &glowCache)
{
    QPainterPath figurePath;
    // Qt's default odd-even rule would leave holes wherever snapped rectangles overlap.
    figurePath.setFillRule(Qt::WindingFill);
    // On device pixels: units of a fraction of a pixel (1.5 at 18) would blur every edge.
    for (const QRectF &rect : rects(frame.width()))
        figurePath.addRect(Paint::snapped(painter, rect.translated(frame.topLeft())));
    M8GlowModifier{true, kGlowRadius}.draw(painter, figurePath, glowCache);
    painter.fillPath(figurePath, Theme::current().m8Accent());
}

M8Mark::M8Mark(double size, QWidget *parent) : M8Control(parent), m_size(std::max(size, 0.0))
{
    // The glow reaches past the bounds and needs this room around them.
    setOverhang(int(GlowCache::reach(kGlowRadius)));
    markAsDecoration(*this);
}

void M8Mark::setMarkSize(double size)
{
    // Clamped before the comparison, so a negative size on an already empty mark changes nothing.
    size = std::max(size, 0.0);
    if (size == m_size)
        return;
    m_size = size;
    updateGeometry();
    update();
}

QSize M8Mark::boundsSizeHint() const
{
    // A size of 18.5 asks for 19, while paintControl() still draws at 18.5.
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void M8Mark::paintControl(QPainter &painter)
{
    const QRectF box = bounds();
    draw(painter, QRectF(box.topLeft(), QSizeF(m_size, m_size)), glowCache());
}

} // namespace quillo
