/*
 * Paints the accent glow first, from the glyph outlines, then the text or symbol itself, which so
 * lies on top of its glow. Both methods keep no state and pass the caller's cache on to the glow.
 */
#include "design/M8AccentTextModifier.h"

#include "design/Glyphs.h"
#include "design/M8GlowModifier.h"
#include "design/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace quillo {

void M8AccentTextModifier::drawText(QPainter &painter, const QRectF &rect, Qt::Alignment alignment,
                                    const QString &text, GlowCache &cache)
{
    const QFontMetricsF metrics(painter.font());
    const double width = metrics.horizontalAdvance(text);
    // Centred unless a left or right flag is set: text 40 wide in a rect 100 wide starts 30 from
    // its left.
    double x = rect.left() + (rect.width() - width) / 2;
    if (alignment & Qt::AlignLeft)
        x = rect.left();
    else if (alignment & Qt::AlignRight)
        x = rect.right() - width;
    double top = rect.top() + (rect.height() - metrics.height()) / 2;
    if (alignment & Qt::AlignTop)
        top = rect.top();
    else if (alignment & Qt::AlignBottom)
        top = rect.bottom() - metrics.height();
    // Outline and text share this baseline; otherwise the glow would sit beside the letters.
    const QPointF baseline(x, top + metrics.ascent());

    QPainterPath glyphs;
    glyphs.addText(baseline, painter.font(), text);
    M8GlowModifier{true, kGlowRadius}.draw(painter, glyphs, cache);

    painter.save();
    painter.setPen(Theme::current().m8AccentText());
    painter.drawText(baseline, text);
    painter.restore();
}

void M8AccentTextModifier::drawGlyph(QPainter &painter, QStringView symbol, const QRectF &box,
                                     double size, QFont::Weight weight, GlowCache &cache)
{
    QPainterPath glyph = Glyphs::path(symbol, weight);
    if (!glyph.isEmpty()) {
        // Points pass through these steps last to first: the grid's middle moves to the origin, is
        // scaled there, then lands on the box's centre.
        QTransform place;
        place.translate(box.center().x(), box.center().y());
        place.scale(size / Glyphs::kGrid, size / Glyphs::kGrid);
        place.translate(-Glyphs::kGrid / 2, -Glyphs::kGrid / 2);
        M8GlowModifier{true, kGlowRadius}.draw(painter, place.map(glyph), cache);
    }
    Glyphs::draw(painter, symbol, box, size, weight, Theme::current().m8AccentText());
}

} // namespace quillo
