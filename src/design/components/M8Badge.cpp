/*
 * Computes a badge's colours, font and size in static functions and paints from them, so a view
 * can draw a badge without creating the widget. The widget passes its own text, tone and theme to
 * the same functions. Text and case changes go through contentChanged() because they can alter the
 * width; a tone change only repaints.
 */
#include "design/components/M8Badge.h"

#include "design/Theme.h"
#include "design/components/Paint.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace quillo {

namespace {

QColor withOpacity(QColor colour, double opacity)
{
    // Scales the alpha the colour already has: 0.5 at opacity 0.15 becomes 0.075.
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

} // namespace

M8Badge::Colors M8Badge::colors(M8Tone tone, const M8Theme::Palette &palette, const QColor &accent,
                                const QColor &accentText)
{
    // The text keeps the full tone colour; fill and border are the same colour thinned to 15 % and
    // 40 %.
    const auto toned = [](const QColor &colour) -> Colors {
        return {withOpacity(colour, 0.15), colour, withOpacity(colour, 0.4)};
    };
    switch (tone) {
    case M8Tone::neutral:
        return {palette.bg2, palette.ink1, palette.border0};
    case M8Tone::ok:
        return toned(palette.ok);
    case M8Tone::warn:
        return toned(palette.warn);
    case M8Tone::err:
        return toned(palette.err);
    case M8Tone::accent:
        // Unlike the other tones, the accent has a text colour of its own, and its fill and border
        // are slightly stronger.
        return {withOpacity(accent, 0.18), accentText, withOpacity(accent, 0.5)};
    }
    // Reached only by a value outside the enumerators, which is shown as neutral.
    return {palette.bg2, palette.ink1, palette.border0};
}

M8Theme::FontChoice M8Badge::fontChoice(const M8Theme::Typography &typography)
{
    return typography.monoFontChoice(9, QFont::Bold);
}

M8Badge::M8Badge(const QString &text, M8Tone tone, bool uppercased, QWidget *parent)
    : M8Control(parent), m_text(text), m_tone(tone), m_uppercased(uppercased)
{
    contentChanged();
}

void M8Badge::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    contentChanged();
}

void M8Badge::setTone(M8Tone tone)
{
    if (tone == m_tone)
        return;
    m_tone = tone;
    update();
}

void M8Badge::setUppercased(bool uppercased)
{
    if (uppercased == m_uppercased)
        return;
    m_uppercased = uppercased;
    contentChanged();
}

QFont M8Badge::font(const M8Theme::Typography &typography)
{
    QFont font = M8Theme::font(fontChoice(typography));
    // Set here rather than at painting, so that naturalSize() measures the tracking too.
    font.setLetterSpacing(QFont::AbsoluteSpacing, kTracking);
    return font;
}

// `shown` must already be in its drawn case, as upper-casing changes the width. A text 30.3 wide
// gives 30.3 + 18 = 48.3, rounded up to 49.
QSizeF M8Badge::naturalSize(const QString &shown, const QFont &font)
{
    const QFontMetricsF metrics(font);
    return {std::ceil(metrics.horizontalAdvance(shown) + 2 * kPaddingH),
            std::ceil(metrics.height() + 2 * kPaddingV)};
}

void M8Badge::paint(QPainter &painter, const QRectF &box, const QString &shown, M8Tone tone,
                    const QFont &font, const Theme &theme)
{
    const Colors c = colors(tone, theme.m8Palette(), theme.m8Accent(), theme.m8AccentText());
    // The painter may belong to a list row that goes on drawing, so its font and pen are put back
    // at the end.
    painter.save();
    painter.fillPath(Paint::roundedRect(box, kRadius), c.fill);
    painter.setFont(font);
    painter.setPen(c.text);
    // Takes off the same padding that naturalSize() adds, which leaves a box of natural size just
    // enough room for the text.
    painter.drawText(box.adjusted(kPaddingH, kPaddingV, -kPaddingH, -kPaddingV),
                     Qt::AlignCenter | Qt::TextSingleLine, shown);
    Paint::strokeInside(painter, box, kRadius, c.border);
    painter.restore();
}

QFont M8Badge::badgeFont() const
{
    return font(theme().m8Typography());
}

QSize M8Badge::boundsSizeHint() const
{
    // naturalSize() has already rounded up to whole numbers, so toSize() cannot round a width
    // down.
    return naturalSize(displayedText(), badgeFont()).toSize();
}

void M8Badge::paintControl(QPainter &painter)
{
    paint(painter, bounds(), displayedText(), m_tone, badgeFont(), theme());
}

void M8Badge::contentChanged()
{
    // The name keeps the text's own case, whatever is drawn.
    setAccessibleName(m_text);
    updateGeometry();
    update();
}

} // namespace quillo
