#include "design/components/M8KeyButton.h"

#include "design/Theme.h"
#include "design/controls/KeyboardFocus.h"
#include "design/controls/Paint.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

constexpr int kRingReach = 3;

} // namespace

M8Theme::FontChoice M8KeyButton::fontChoice(const M8Theme::Typography &typography)
{
    return typography.monoFontChoice(9, QFont::ExtraBold);
}

M8KeyButton::M8KeyButton(const QString &title, const QString &accessibilityLabel, double height,
                         QWidget *parent)
    : M8PressableButton(parent), m_title(title), m_height(std::max(height, 0.0))
{
    setAccessibilityLabel(accessibilityLabel);
    connect(&m_hover, &AnimatedValue::valueChanged, this, [this] { update(); });
    geometryChanged();
}

void M8KeyButton::setTitle(const QString &title)
{
    m_title = title;
    update();
}

void M8KeyButton::setAccessibilityLabel(const QString &label)
{
    m_accessibilityLabel = label;
    setAccessibleName(label);
    setToolTip(label);
}

void M8KeyButton::setCapHeight(double height)
{
    height = std::max(height, 0.0);
    if (height == m_height)
        return;
    m_height = height;
    geometryChanged();
}

QRectF M8KeyButton::hitRect() const
{
    const double extension = hitExtension(m_height);
    return bounds().adjusted(0, -extension, 0, extension);
}

QSize M8KeyButton::boundsSizeHint() const
{
    return {int(kWidth), int(std::ceil(m_height))};
}

void M8KeyButton::paintLabel(QPainter &painter)
{
    const M8Theme::Palette &palette = theme().m8Palette();
    const QRectF cap = bounds();
    painter.fillPath(Paint::roundedRect(cap, kRadius),
                     Paint::mix(palette.bg2, palette.bg3, m_hover.value()));
    Paint::strokeInside(painter, cap, kRadius, palette.border0);
    painter.setFont(M8Theme::font(fontChoice(theme().m8Typography())));
    painter.setPen(palette.ink1);
    painter.drawText(cap, Qt::AlignCenter | Qt::TextSingleLine, displayedTitle());
    if (KeyboardFocus::showsRing(*this))
        drawFocusRing(painter, cap, kRadius);
}

bool M8KeyButton::hitTest(const QPointF &widgetPoint) const
{
    return hitRect().contains(widgetPoint);
}

void M8KeyButton::pointerInsideChanged(bool inside)
{
    m_hover.animateTo(inside ? 1.0 : 0.0);
}

void M8KeyButton::geometryChanged()
{
    const int vertical = std::max(kRingReach, int(std::ceil(hitExtension(m_height))));
    setOverhang(QMargins(kRingReach, vertical, kRingReach, vertical));
    updateGeometry();
    update();
}

} // namespace quillo
