/*
 * Draws a clickable key cap and keeps its size, tool tip and accessible name in step with its
 * state. The label, the capturing flag and the matched flag decide text, font and colours;
 * setState() stores them, then describe() refreshes what the layout and a screen reader see, and
 * update() repaints. Measuring and painting both go through capText() and font(), so the cap fits
 * what it shows.
 */
#include "app/settings/ShortcutKeyCell.h"

#include "design/GlowCache.h"
#include "design/M8GlowModifier.h"
#include "design/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillo {

QFont ShortcutKeyCell::capFont(const M8Theme::Typography &typography, double tracking)
{
    QFont font = typography.monoFont(M8Theme::baseSize(M8Theme::TextRole::small), QFont::Bold);
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

QSizeF ShortcutKeyCell::capSize(const QString &text, const QFont &font)
{
    // Rounds the text up before padding it, so nothing is cut: an advance of 30.2 and a height of
    // 14.5 give 31 + 20 = 51 by 15 + 10 = 25.
    const QFontMetricsF metrics(font);
    return {std::ceil(metrics.horizontalAdvance(text)) + 2 * kHorizontalPadding,
            std::ceil(metrics.height()) + 2 * kVerticalPadding};
}

ShortcutKeyCell::ShortcutKeyCell(const std::optional<QString> &label, const QString &actionTitle,
                                 bool capturing, bool matched, QWidget *parent)
    : M8PressableButton(parent), m_label(label), m_actionTitle(actionTitle), m_capturing(capturing),
      m_matched(matched)
{
    // Must come before describe(), which asks the pressable style how far it reaches beyond the
    // cap.
    setPressableStyle(M8PressableStyle::button());
    describe();
}

void ShortcutKeyCell::setState(const std::optional<QString> &label, bool capturing, bool matched)
{
    if (label == m_label && capturing == m_capturing && matched == m_matched)
        return;
    m_label = label;
    m_capturing = capturing;
    m_matched = matched;
    describe();
    update();
}

QString ShortcutKeyCell::capText() const
{
    if (m_capturing)
        return QStringLiteral("PRESS KEYS…");
    return m_label.value_or(QStringLiteral("—"));
}

QColor ShortcutKeyCell::textColour() const
{
    const Theme &t = theme();
    if (m_capturing || m_matched)
        return t.m8AccentText();
    return m_label ? t.m8Palette().ink0 : t.m8Palette().ink2;
}

QColor ShortcutKeyCell::borderColour() const
{
    return m_capturing || m_matched ? theme().m8Accent() : theme().m8Palette().border0;
}

QFont ShortcutKeyCell::font() const
{
    return capFont(theme().m8Typography(), m_capturing ? kCapturingTracking : 0);
}

QSize ShortcutKeyCell::boundsSizeHint() const
{
    return capSize(capText(), font()).toSize();
}

void ShortcutKeyCell::paintLabel(QPainter &painter)
{
    const M8Theme::Palette &palette = theme().m8Palette();
    // Moved in by half a pixel so that the 1-wide border, centred on its path, stays inside the
    // bounds; the radius shrinks by the same half.
    const QRectF frame = bounds().adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds(), kRadius, kRadius);
    M8GlowModifier{m_capturing, kGlowRadius}.draw(painter, shape, glowCache());
    const double hover = hoverAmount();
    QColor fill = palette.bg2;
    if (hover > 0) {
        // Mixes each channel linearly from bg2 to bg3: at a hover of 0.5, a channel going from 0.1
        // to 0.2 becomes 0.15.
        fill.setRgbF(palette.bg2.redF() + (palette.bg3.redF() - palette.bg2.redF()) * hover,
                     palette.bg2.greenF() + (palette.bg3.greenF() - palette.bg2.greenF()) * hover,
                     palette.bg2.blueF() + (palette.bg3.blueF() - palette.bg2.blueF()) * hover);
    }
    painter.setPen(QPen(borderColour(), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, kRadius - 0.5, kRadius - 0.5);
    painter.setFont(font());
    painter.setPen(textColour());
    painter.drawText(bounds(), Qt::AlignCenter, capText());
}

void ShortcutKeyCell::themeChanged()
{
    // The font comes from the theme, so the cap is measured again before the base class reacts.
    describe();
    M8PressableButton::themeChanged();
}

QString ShortcutKeyCell::spokenLabel(const QString &label)
{
    static const std::pair<QString, QString> kWords[] = {
        {QStringLiteral("←"), QStringLiteral("Left")},
        {QStringLiteral("→"), QStringLiteral("Right")},
        {QStringLiteral("↑"), QStringLiteral("Up")},
        {QStringLiteral("↓"), QStringLiteral("Down")},
        {QStringLiteral("⇥"), QStringLiteral("Tab")},
        {QStringLiteral("⌫"), QStringLiteral("Backspace")},
        {QStringLiteral("−"), QStringLiteral("Minus")},
    };
    QString spoken = label;
    for (const auto &[glyph, word] : kWords)
        spoken.replace(glyph, word);
    return spoken;
}

void ShortcutKeyCell::describe()
{
    // The overhang leaves room for the glow even when not capturing, and takes the larger of the
    // glow's and the press style's reach, so neither is clipped.
    const QSizeF size = capSize(capText(), font());
    setOverhang(std::max(int(std::ceil(GlowCache::reach(kGlowRadius))),
                         pressableStyle().reach(size.width(), size.height())));
    setToolTip(m_capturing ? QStringLiteral("Press the new key — Esc cancels, ⌫ removes the key")
                           : QStringLiteral("Click to change the key"));
    // While capturing, the prompt wins over the label. A null label and an empty one both read as
    // "no key".
    setAccessibleName(m_actionTitle + QStringLiteral(", ") +
                      (m_capturing                      ? QStringLiteral("press the new key")
                       : m_label && !m_label->isEmpty() ? spokenLabel(*m_label)
                                                        : QStringLiteral("no key")));
    updateGeometry();
}

} // namespace quillo
