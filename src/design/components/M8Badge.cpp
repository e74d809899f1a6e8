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
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

} // namespace

M8Badge::Colors M8Badge::colors(M8Tone tone, const M8Theme::Palette &palette, const QColor &accent,
                                const QColor &accentText)
{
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
        return {withOpacity(accent, 0.18), accentText, withOpacity(accent, 0.5)};
    }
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

QFont M8Badge::badgeFont() const
{
    QFont font = M8Theme::font(fontChoice(theme().m8Typography()));
    font.setLetterSpacing(QFont::AbsoluteSpacing, kTracking);
    return font;
}

QSize M8Badge::boundsSizeHint() const
{
    const QFontMetricsF metrics(badgeFont());
    return {int(std::ceil(metrics.horizontalAdvance(displayedText()) + 2 * kPaddingH)),
            int(std::ceil(metrics.height() + 2 * kPaddingV))};
}

void M8Badge::paintControl(QPainter &painter)
{
    const Theme &current = theme();
    const Colors c =
        colors(m_tone, current.m8Palette(), current.m8Accent(), current.m8AccentText());
    const QRectF box = bounds();
    painter.fillPath(Paint::roundedRect(box, kRadius), c.fill);
    painter.setFont(badgeFont());
    painter.setPen(c.text);
    painter.drawText(box.adjusted(kPaddingH, kPaddingV, -kPaddingH, -kPaddingV),
                     Qt::AlignCenter | Qt::TextSingleLine, displayedText());
    Paint::strokeInside(painter, box, kRadius, c.border);
}

void M8Badge::contentChanged()
{
    setAccessibleName(m_text);
    updateGeometry();
    update();
}

} // namespace quillo
