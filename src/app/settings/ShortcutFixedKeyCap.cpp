/*
 * Paints the cap of a fixed key and the lock marker of its line. The cap borrows its size, font,
 * radius and spoken label from ShortcutKeyCell, so it follows that cell's look, while the matched
 * flag picks the text and border colours. A cap can change later through setState; a marker keeps
 * the state it was constructed with.
 */
#include "app/settings/ShortcutFixedKeyCap.h"

#include "app/settings/ShortcutKeyCell.h"
#include "design/Glyphs.h"
#include "design/Theme.h"

#include <QPainter>

namespace quillo {

ShortcutFixedKeyCap::ShortcutFixedKeyCap(const QString &label, bool matched, QWidget *parent)
    : M8Control(parent), m_label(label), m_matched(matched)
{
    setAccessibleName(ShortcutKeyCell::spokenLabel(label));
}

void ShortcutFixedKeyCap::setState(const QString &label, bool matched)
{
    if (label == m_label && matched == m_matched)
        return;
    m_label = label;
    m_matched = matched;
    setAccessibleName(ShortcutKeyCell::spokenLabel(label));
    // The size hint depends on the label, so the layout has to ask again; update alone would
    // repaint at the old size.
    updateGeometry();
    update();
}

QColor ShortcutFixedKeyCap::textColour() const
{
    return m_matched ? theme().m8AccentText() : theme().m8Palette().ink0;
}

QColor ShortcutFixedKeyCap::borderColour() const
{
    return m_matched ? theme().m8Accent() : theme().m8Palette().border0;
}

QSize ShortcutFixedKeyCap::boundsSizeHint() const
{
    return ShortcutKeyCell::capSize(m_label, ShortcutKeyCell::capFont(theme().m8Typography()))
        .toSize();
}

void ShortcutFixedKeyCap::paintControl(QPainter &painter)
{
    constexpr double radius = ShortcutKeyCell::kRadius;
    painter.setPen(QPen(borderColour(), 1));
    painter.setBrush(theme().m8Palette().bg2);
    // A pen 1 wide straddles its path, so the inset of 0.5 keeps the stroke inside the bounds: at
    // a width of 40 the path runs from 0.5 to 39.5 and the stroke covers 0 to 40. The radius
    // shrinks by the same 0.5 so the outer edge keeps kRadius.
    painter.drawRoundedRect(bounds().adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.setFont(ShortcutKeyCell::capFont(theme().m8Typography()));
    painter.setPen(textColour());
    painter.drawText(bounds(), Qt::AlignCenter, m_label);
}

ShortcutLockMarker::ShortcutLockMarker(bool shown, QWidget *parent)
    : M8Control(parent), m_shown(shown)
{
    setToolTip(shown ? QStringLiteral("Fixed — the same in every preset") : QString());
    // Unnamed, so assistive technology passes over it, while not shown.
    setAccessibleName(shown ? QStringLiteral("Fixed") : QString());
}

QSize ShortcutLockMarker::boundsSizeHint() const
{
    return QSize(int(kWidth), int(kWidth));
}

void ShortcutLockMarker::paintControl(QPainter &painter)
{
    if (!m_shown)
        return;
    Glyphs::draw(painter, u"lock.fill", bounds(), kSymbolSize, QFont::Bold,
                 theme().m8Palette().ink2);
}

} // namespace quillo
