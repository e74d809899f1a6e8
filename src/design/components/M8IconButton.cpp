/*
 * Draws a symbol-only button whose hover fill fades with m_hover. The pointer's side drives that
 * value through pointerInsideChanged(), each animation step asks for a repaint, and paintLabel()
 * combines it with the enabled state.
 */
#include "design/components/M8IconButton.h"

#include "design/Glyphs.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/Paint.h"

#include <QPainter>

namespace quillo {

QColor M8IconButton::glyphColor(bool enabled, const std::optional<QColor> &tint,
                                const M8Theme::Palette &palette)
{
    // Checked before the tint, so a tinted button also loses its colour while disabled.
    if (!enabled)
        return palette.ink2;
    return tint.value_or(palette.ink1);
}

M8IconButton::M8IconButton(const QString &systemImage, const QString &accessibilityLabel,
                           const std::optional<QColor> &tint, QWidget *parent)
    : M8PressableButton(parent), m_systemImage(systemImage), m_tint(tint)
{
    setOverhang(3);
    setAccessibilityLabel(accessibilityLabel);
    connect(&m_hover, &AnimatedValue::valueChanged, this, [this] { update(); });
}

void M8IconButton::setSystemImage(const QString &systemImage)
{
    m_systemImage = systemImage;
    update();
}

void M8IconButton::setAccessibilityLabel(const QString &label)
{
    m_accessibilityLabel = label;
    setAccessibleName(label);
    setToolTip(label);
}

void M8IconButton::setTint(const std::optional<QColor> &tint)
{
    m_tint = tint;
    update();
}

QSize M8IconButton::boundsSizeHint() const
{
    return {int(kSide), int(kSide)};
}

void M8IconButton::paintLabel(QPainter &painter)
{
    const M8Theme::Palette &palette = theme().m8Palette();
    const QRectF frame = bounds();
    // m_hover follows the pointer even while the button is disabled, so the enabled state has to
    // be tested here. A button enabled under the pointer can then show its fill without the
    // pointer leaving first.
    if (isEnabled() && m_hover.value() > 0) {
        QColor fill = palette.bg3;
        // Scales the colour's own alpha: an opaque bg3 at hover 0.5 is painted half transparent.
        fill.setAlphaF(float(fill.alphaF() * m_hover.value()));
        painter.fillPath(Paint::roundedRect(frame, kRadius), fill);
    }
    Glyphs::draw(painter, m_systemImage, frame, kGlyphSize, QFont::Bold,
                 glyphColor(isEnabled(), m_tint, palette));
    if (KeyboardFocus::showsRing(*this))
        drawFocusRing(painter, frame, kRadius);
}

void M8IconButton::pointerInsideChanged(bool inside)
{
    m_hover.animateTo(inside ? 1.0 : 0.0);
}

} // namespace quillo
