#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringView>

class QPainter;

namespace quillo {

class GlowCache;

// Text and symbols in the accent: the theme's accent text colour with the accent glow of
// radius 3 around the glyphs. Needs an overhang of GlowCache::reach(kGlowRadius) where the
// text runs to the control's edge.
struct M8AccentTextModifier {
    static constexpr double kGlowRadius = 3.0;

    // One line of `text` in the painter's font, aligned in `rect`.
    static void drawText(QPainter &painter, const QRectF &rect, Qt::Alignment alignment,
                         const QString &text, GlowCache &cache);
    // A symbol (see Glyphs::draw).
    static void drawGlyph(QPainter &painter, QStringView symbol, const QRectF &box, double size,
                          QFont::Weight weight, GlowCache &cache);
};

} // namespace quillo
