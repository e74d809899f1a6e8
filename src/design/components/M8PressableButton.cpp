/*
 * Turns the mouse, Space, Return and assistive presses into click() followed by clicked(), and
 * animates a scale that follows the enabled, pressed and pointer-inside state. The mouse and Space
 * each have their own flag and act on release, while Return acts as it goes down. State changes go
 * through updateScale(), which asks the style for a target and sends m_scale there; each step
 * repaints the label around the centre of the bounds.
 */
#include "design/components/M8PressableButton.h"

#include "design/components/KeyboardFocus.h"

#include <QGraphicsOpacityEffect>
#include <QHelpEvent>
#include <QHoverEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace quillo {

M8PressableButton::M8PressableButton(QWidget *parent) : M8Control(parent)
{
    setFocusPolicy(Qt::TabFocus);
    connect(&m_scale, &AnimatedValue::valueChanged, this, [this] { update(); });
}

void M8PressableButton::setPressableStyle(const M8PressableStyle &style)
{
    if (style == m_style)
        return;
    m_style = style;
    updateScale();
}

double M8PressableButton::targetScale() const
{
    return m_style.scale(isEnabled(), isPressed(), m_pointerInside);
}

void M8PressableButton::setDimsWhenDisabled(bool dims)
{
    if (dims == m_dimsWhenDisabled)
        return;
    m_dimsWhenDisabled = dims;
    update();
}

void M8PressableButton::paintControl(QPainter &painter)
{
    // With an opacity effect already on the widget the label is painted plainly, as a second
    // dimming would multiply with it.
    if (m_dimsWhenDisabled && !isEnabled() &&
        !qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect())) {
        // Dimmed as one layer, so that overlapping fills and edges do not add up.
        const QRect area = rect().marginsAdded(overhang());
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // Sized in device pixels to stay sharp: an area of 100 × 40 at ratio 2 needs 200 × 80.
        // Setting the ratio on the image lets the label paint in widget units all the same.
        QImage layer((QSizeF(area.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
        layer.fill(Qt::transparent);
        {
            // Scoped so that this painter has ended before the layer is drawn.
            QPainter inner(&layer);
            inner.setRenderHints(painter.renderHints());
            // The area includes the overhang, so its corner may lie at negative coordinates; this
            // brings it to the image's origin.
            inner.translate(-area.topLeft());
            paintScaledLabel(inner);
        }
        painter.save();
        painter.setOpacity(painter.opacity() * kDisabledOpacity);
        painter.drawImage(QPointF(area.topLeft()), layer);
        painter.restore();
        return;
    }
    paintScaledLabel(painter);
}

void M8PressableButton::paintScaledLabel(QPainter &painter)
{
    painter.save();
    scaleAbout(painter, bounds().center(), scale());
    paintLabel(painter);
    painter.restore();
}

bool M8PressableButton::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        setPointerInside(hitTest(static_cast<QHoverEvent *>(event)->position()));
        break;
    case QEvent::HoverLeave:
        setPointerInside(false);
        break;
    case QEvent::ToolTip:
        if (!isEnabled() && !m_disabledToolTip.isEmpty()) {
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), m_disabledToolTip,
                               this);
            // Handled here, so the base class does not put its own tooltip in place of this one.
            return true;
        }
        break;
    default:
        break;
    }
    return M8Control::event(event);
}

void M8PressableButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !hitTest(event->position())) {
        event->ignore();
        return;
    }
    m_mousePressed = true;
    // The position has just passed hitTest(), so the flag is set without relying on an earlier
    // hover event.
    setPointerInside(true);
    updateScale();
}

void M8PressableButton::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_mousePressed) {
        event->ignore();
        return;
    }
    // Dragging out and back in keeps the press alive; only the position at release decides whether
    // it clicks.
    setPointerInside(hitTest(event->position()));
}

void M8PressableButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_mousePressed) {
        event->ignore();
        return;
    }
    m_mousePressed = false;
    setPointerInside(hitTest(event->position()));
    updateScale();
    if (m_pointerInside) {
        click();
        Q_EMIT clicked();
    }
}

void M8PressableButton::keyPressEvent(QKeyEvent *event)
{
    if (KeyboardFocus::isReturn(*event)) {
        // A held Return clicks once, and none happens during a mouse press; the key is consumed
        // either way.
        if (!event->isAutoRepeat() && !m_mousePressed) {
            click();
            Q_EMIT clicked();
        }
        return;
    }
    if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier) {
        M8Control::keyPressEvent(event);
        return;
    }
    if (!event->isAutoRepeat() && !m_mousePressed) {
        m_keyPressed = true;
        updateScale();
    }
}

void M8PressableButton::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Space || !m_keyPressed) {
        M8Control::keyReleaseEvent(event);
        return;
    }
    // Holding a key can send releases marked as repeats; acting on one would click while Space is
    // still down.
    if (event->isAutoRepeat())
        return;
    m_keyPressed = false;
    updateScale();
    click();
    Q_EMIT clicked();
}

void M8PressableButton::accessiblePress()
{
    click();
    Q_EMIT clicked();
}

void M8PressableButton::focusOutEvent(QFocusEvent *event)
{
    // The release will go to whichever widget has the focus then, so the press is dropped here
    // without a click.
    if (m_keyPressed) {
        m_keyPressed = false;
        updateScale();
    }
    M8Control::focusOutEvent(event);
}

void M8PressableButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // A disabled widget gets no release events, so a flag left set would still read as pressed
        // once it is enabled again.
        if (!isEnabled()) {
            m_mousePressed = false;
            m_keyPressed = false;
        }
        updateScale();
    }
    M8Control::changeEvent(event);
}

void M8PressableButton::pointerInsideChanged(bool)
{}

void M8PressableButton::setPointerInside(bool inside)
{
    if (inside == m_pointerInside)
        return;
    m_pointerInside = inside;
    pointerInsideChanged(inside);
    updateScale();
}

void M8PressableButton::updateScale()
{
    m_scale.animateTo(targetScale());
    // Asked for directly, so the repaint does not depend on the animation reporting a change when
    // the target scale stays the same.
    update();
}

} // namespace quillo
