/*
 * Draws one entry of a navigation list and turns clicks and keys into a picked tag. Clicks, Space,
 * Return and the arrow keys all end in accessiblePress(), which marks the item as selected and
 * emits selectionPicked(). Each item holds its own copy of the selection, so the owner has to pass
 * a new value to the other items through setSelection(). Painting and hit testing share
 * currentLayout(), so the clickable area is the background that is drawn.
 */
#include "design/components/M8SettingsNavItem.h"

#include "design/GlowCache.h"
#include "design/Glyphs.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/Paint.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace quillo {

M8SettingsNavItem::M8SettingsNavItem(const QString &label,
                                     const std::optional<QString> &systemImage, const QVariant &tag,
                                     const QVariant &selection, QWidget *parent)
    : M8Control(parent), m_label(label), m_systemImage(systemImage), m_tag(tag),
      m_selection(selection)
{
    setOverhang(int(GlowCache::reach(kShadowRadius)));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Only the selected item is a tab stop, so Tab enters the list once and the arrow keys move
    // within it.
    setFocusPolicy(isSelected() ? Qt::TabFocus : Qt::NoFocus);
}

void M8SettingsNavItem::setSelection(const QVariant &selection)
{
    m_selection = selection;
    selectionShown();
}

// Everything that depends on the selection is refreshed here, so it has to follow each change of
// m_selection; otherwise the tab stop and the state told to screen readers would lag behind.
void M8SettingsNavItem::selectionShown()
{
    setFocusPolicy(isSelected() ? Qt::TabFocus : Qt::NoFocus);
    accessibleStateChanged();
    update();
}

// The label is centred vertically on its own height and takes the width left after the icon slot.
// Label width and bar height are held at zero or more, so a very small item gives empty rectangles
// instead of inverted ones.
M8SettingsNavItem::Layout M8SettingsNavItem::layout(const QRectF &bounds, bool hasIcon,
                                                    double labelHeight)
{
    Layout parts;
    parts.background = bounds.adjusted(kMargin, 0, -kMargin, 0);
    const QRectF content = parts.background.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
    double left = content.left();
    if (hasIcon) {
        parts.icon = QRectF(left, content.top(), kIconSlot, content.height());
        left += kIconSlot + kSpacing;
    }
    const double top = content.center().y() - labelHeight / 2;
    parts.label = QRectF(left, top, std::max(content.right() - left, 0.0), labelHeight);
    parts.bar = QRectF(parts.background.left(), parts.background.top() + kBarInset, kBarWidth,
                       std::max(parts.background.height() - 2 * kBarInset, 0.0));
    return parts;
}

QFont M8SettingsNavItem::labelFont()
{
    return Theme::current().m8Typography().font(M8Theme::TextRole::title, QFont::DemiBold);
}

M8SettingsNavItem::Layout M8SettingsNavItem::currentLayout() const
{
    return layout(bounds(), m_systemImage.has_value(), QFontMetricsF(labelFont()).height());
}

QSize M8SettingsNavItem::boundsSizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    // Margins, padding and icon slot must add up as in layout(), or the label would be elided even
    // at the hinted width.
    const double icon = m_systemImage ? kIconSlot + kSpacing : 0;
    const double width = 2 * kMargin + 2 * kPaddingX + icon + metrics.horizontalAdvance(m_label);
    const double content = std::max(metrics.height(), m_systemImage ? kIconSize : 0.0);
    return {int(std::ceil(width)), int(std::ceil(content + 2 * kPaddingY))};
}

void M8SettingsNavItem::paintControl(QPainter &painter)
{
    const Theme &current = theme();
    const M8Theme::Palette &palette = current.m8Palette();
    const Layout parts = currentLayout();
    const bool selected = isSelected();
    const QPainterPath background = Paint::roundedRect(parts.background, kRadius);
    if (selected) {
        QColor shadow = current.m8Accent();
        shadow.setAlphaF(float(kShadowOpacity));
        // Shadow, fill and bar are painted in this order because each lies partly over the one
        // before.
        glowCache().draw(painter, background, kShadowRadius, shadow);
        painter.fillPath(background, palette.bg2);
        painter.fillRect(parts.bar, current.m8Accent());
    }
    if (parts.icon)
        Glyphs::draw(painter, *m_systemImage, *parts.icon, kIconSize, QFont::DemiBold,
                     selected ? current.m8AccentText() : palette.ink2);
    const QFont font = labelFont();
    painter.setFont(font);
    painter.setPen(selected ? palette.ink0 : palette.ink1);
    painter.drawText(parts.label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(font).elidedText(m_label, Qt::ElideRight, parts.label.width()));
    if (KeyboardFocus::showsRing(*this))
        drawFocusRing(painter, parts.background, kRadius);
}

// Tests the rounded shape, so the side margins and the cut-off corners do not count as the item.
bool M8SettingsNavItem::inBackground(const QPointF &point) const
{
    return Paint::roundedRect(currentLayout().background, kRadius).contains(point);
}

void M8SettingsNavItem::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton && inBackground(event->position());
    // A press that does not count is left unaccepted, so Qt passes it on to the parent widget.
    event->setAccepted(m_pressed);
}

void M8SettingsNavItem::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && inBackground(event->position());
    // The press is cleared before the signal goes out, so code reacting to the pick finds no press
    // pending.
    m_pressed = false;
    if (click)
        accessiblePress();
}

void M8SettingsNavItem::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || KeyboardFocus::isReturn(*event)) {
        accessiblePress();
        return;
    }
    const int step = event->key() == Qt::Key_Up ? -1 : event->key() == Qt::Key_Down ? 1 : 0;
    // Arrows from the number pad carry the keypad modifier and still count; with any other
    // modifier the key goes to the base class.
    if (step == 0 || event->modifiers() & ~Qt::KeypadModifier) {
        M8Control::keyPressEvent(event);
        return;
    }
    // The arrow order is the order of the parent's direct children, so items must share one parent
    // and be created in the order they appear.
    QList<M8SettingsNavItem *> items;
    if (QWidget *holder = parentWidget())
        items = holder->findChildren<M8SettingsNavItem *>(QString(), Qt::FindDirectChildrenOnly);
    // Up on the first item gives -1 and Down on the last gives the size, and both stay put without
    // wrapping. Without a parent the list is empty: indexOf() is -1, Down gives 0, and 0 >= 0
    // returns as well.
    const qsizetype next = items.indexOf(this) + step;
    if (next < 0 || next >= items.size())
        return;
    M8SettingsNavItem *item = items.at(next);
    item->setFocus(Qt::TabFocusReason);
    item->accessiblePress();
}

// The item's own state is updated before the signal, so receivers already see it as selected.
// Picking the selected item again emits the signal again.
void M8SettingsNavItem::accessiblePress()
{
    m_selection = m_tag;
    selectionShown();
    Q_EMIT selectionPicked(m_tag);
}

void M8SettingsNavItem::addAccessibleStates(QAccessible::State &state) const
{
    state.selectable = true;
    state.selected = isSelected();
}

} // namespace quillo
