/*
 * Turns mouse, keyboard and accessibility presses into click() followed by the clicked() signal,
 * and scales the painted label to show the state. The mouse and Space each have a pressed flag
 * that must be cleared on release, on disabling and, for Space, on loss of focus. Changes to these
 * flags or to the pointer flag lead to updateScale(), which animates towards the style's scale for
 * the new state.
 */
#include "design/controls/M8PressableButton.h"

#include "design/controls/KeyboardFocus.h"

#include <QHoverEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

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

void M8PressableButton::paintControl(QPainter &painter)
{
    painter.save();
    // Scaled about the centre, so the label shrinks or grows in place; the painter is restored for
    // whatever is drawn later.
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
    setPointerInside(true);
    // Needed besides setPointerInside(), which does nothing if the pointer was already inside.
    updateScale();
}

void M8PressableButton::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_mousePressed) {
        event->ignore();
        return;
    }
    // Dragging out keeps the press alive but not inside; dragging back in before the release still
    // clicks.
    setPointerInside(hitTest(event->position()));
}

void M8PressableButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_mousePressed) {
        event->ignore();
        return;
    }
    // Cleared before click(), so code run by the click finds the mouse press over.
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
        // Return clicks on key down, whereas Space clicks on release. Auto-repeat and a held mouse
        // button add no clicks, but the key is still consumed.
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
    // A held Space can send repeated releases; skipping them leaves one click for the real one.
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
    // The release of Space will go to another widget, so the press is dropped without a click.
    if (m_keyPressed) {
        m_keyPressed = false;
        updateScale();
    }
    M8Control::focusOutEvent(event);
}

void M8PressableButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // Disabling abandons a press: the later release finds its flag cleared and doesn't click.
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
    // Called after the flag is stored and only when it changed, so repeated hover moves don't
    // reach it.
    pointerInsideChanged(inside);
    updateScale();
}

void M8PressableButton::updateScale()
{
    m_scale.animateTo(targetScale());
    // Repaints even when the target scale is the same as before and the animation has nothing to
    // do.
    update();
}

} // namespace quillo
