#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPixmap>

#include <deque>

class QPainter;

namespace quillo {

// Glows (shadows without offset) of shapes: each shape, radius, colour and pixel ratio is
// blurred once and then drawn from the cache; a shape moved to another place reuses its image.
// Keeps the last kCapacity glows. One per control; GUI thread.
class GlowCache
{
public:
    static constexpr std::size_t kCapacity = 16;

    // Draws the glow of `shape` with blur radius `radius` in `colour`, scaled in opacity by
    // `strength` (0...1). A clear colour, zero strength or a non-positive radius draws nothing.
    void draw(QPainter &painter, const QPainterPath &shape, double radius, const QColor &colour,
              double strength = 1.0);

    // How far a glow of `radius` reaches beyond its shape.
    static double reach(double radius);

    // Glow images made so far.
    int blurCount() const { return m_blurs; }
    void clear() { m_entries.clear(); }

private:
    struct Entry {
        QPainterPath shape; // moved to the origin
        double radius;
        QRgba64 colour;
        qreal pixelRatio;
        QPixmap image;
    };

    const QPixmap &image(const QPainterPath &shape, double radius, const QColor &colour,
                         qreal pixelRatio);

    std::deque<Entry> m_entries;
    int m_blurs = 0;
};

} // namespace quillo
