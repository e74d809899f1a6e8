/*
 * Turns a title, a symbol name and a size into a measured, painted and accessibly named button,
 * leaving shape and colours to subclasses. The setters for title, symbol and size ignore an equal
 * value and otherwise end in contentChanged(), which renews overhang, accessible name and size
 * hint together. Measuring and painting hand the same three values to M8ButtonLabel, so the hint
 * and the drawn label stay in step.
 */
#include "design/components/M8TextButton.h"

#include "design/components/KeyboardFocus.h"
#include "design/components/M8ButtonLabel.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {} // namespace

M8TextButton::M8TextButton(const QString &title, const QString &systemImage, M8ButtonSize size,
                           QWidget *parent)
    : M8PressableButton(parent), m_title(title), m_systemImage(systemImage), m_size(size)
{
    setPressableStyle(M8PressableStyle::button());
    setDimsWhenDisabled(true);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // During construction shapeReach() and focusRingGap() resolve to this class's versions, which
    // return 0; a subclass's overrides count from the next contentChanged().
    contentChanged();
}

void M8TextButton::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    contentChanged();
}

void M8TextButton::setSystemImage(const QString &systemImage)
{
    if (systemImage == m_systemImage)
        return;
    m_systemImage = systemImage;
    contentChanged();
}

void M8TextButton::setButtonSize(M8ButtonSize size)
{
    if (size == m_size)
        return;
    m_size = size;
    contentChanged();
}

void M8TextButton::setContentLeading(bool leading)
{
    if (leading == m_contentLeading)
        return;
    m_contentLeading = leading;
    update();
}

QSize M8TextButton::boundsSizeHint() const
{
    const QSizeF size = M8ButtonLabel::naturalSize(m_title, m_systemImage, m_size);
    // A fractional width rounds up so that the caption fits, but a floating-point trace is
    // forgiven: 80.2 gives 81, 80.0000001 gives 80.
    return {int(std::ceil(size.width() - 1e-6)), int(size.height())};
}

QSize M8TextButton::boundsMinimumSizeHint() const
{
    // Measured with an empty title, so a layout may take width from the caption but not from the
    // symbol.
    return M8ButtonLabel::naturalSize(QString(), m_systemImage, m_size).toSize();
}

void M8TextButton::paintLabel(QPainter &painter)
{
    const QRectF frame = bounds();
    const double radius = M8ButtonMetrics::of(m_size).radius;
    paintShape(painter, frame, radius);
    QRectF label = frame;
    if (m_contentLeading)
        label.setWidth(std::min(
            frame.width(), M8ButtonLabel::naturalSize(m_title, m_systemImage, m_size).width()));
    M8ButtonLabel::paint(painter, label, m_title, m_systemImage, m_size, foreground());
    if (KeyboardFocus::showsRing(*this))
        drawFocusRing(painter, frame, radius, 2.0, focusRingGap());
}

void M8TextButton::changeEvent(QEvent *event)
{
    M8PressableButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        // Disabled under the pointer: the hover look goes at once.
        hoverAnimation().setValue(0.0);
        scaleAnimation().setValue(1.0);
    }
}

void M8TextButton::themeChanged()
{
    contentChanged();
    M8PressableButton::themeChanged();
}

void M8TextButton::setAccessibleToggle(const QString &name, bool on)
{
    m_toggle = std::pair(name, on);
    setAccessibleName(name);
    accessibleStateChanged();
}

QAccessible::Role M8TextButton::accessibleRole() const
{
    return m_toggle ? QAccessible::CheckBox : M8PressableButton::accessibleRole();
}

std::optional<bool> M8TextButton::accessibleChecked() const
{
    return m_toggle ? std::optional<bool>(m_toggle->second) : std::nullopt;
}

void M8TextButton::contentChanged()
{
    const QSizeF size = M8ButtonLabel::naturalSize(m_title, m_systemImage, m_size);
    // The largest reach wins, not the sum: reaches of 4, 6 and 2 give an overhang of 6.
    setOverhang(std::max({kFocusRingReach + focusRingGap(), shapeReach(),
                          pressableStyle().reach(size.width(), size.height())}));
    // A toggle keeps its own name when setTitle() changes the caption.
    setAccessibleName(m_toggle ? m_toggle->first : m_title);
    updateGeometry();
    update();
}

} // namespace quillo
