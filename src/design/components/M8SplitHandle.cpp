/*
 * Turns mouse events on a thin band into drag and reset signals, and keeps the application's
 * override cursor in step with hovering. A left press only arms the handle; moves start the drag
 * once the pointer has gone far enough, and the release ends it. Hover also drives the colour mix
 * used when painting. The cursor override is global to the application, so hover end, hiding and
 * destruction all give it back.
 */
#include "design/components/M8SplitHandle.h"

#include "design/Theme.h"
#include "design/components/Paint.h"

#include <QGuiApplication>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace quillo {

M8SplitHandle::Look M8SplitHandle::look(const QRectF &bounds, double hover,
                                        const M8Theme::Palette &palette)
{
    // Rule and grip share one centre: in bounds of 200 by 9 at the origin it is (100, 4.5), so the
    // rule covers y 4 to 5 and the grip x 84 to 116, y 3 to 6.
    const QPointF centre = bounds.center();
    return {
        QRectF(bounds.left(), centre.y() - 0.5, bounds.width(), 1),
        Paint::mix(palette.border1, palette.border0, hover),
        QRectF(centre.x() - kGripWidth / 2, centre.y() - kGripHeight / 2, kGripWidth, kGripHeight),
        Paint::mix(palette.border0, palette.ink2, hover)};
}

M8SplitHandle::M8SplitHandle(QWidget *parent) : M8Control(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Resize"));
}

M8SplitHandle::~M8SplitHandle()
{
    setCursorActive(false);
}

QSize M8SplitHandle::boundsSizeHint() const
{
    return {int(kGripWidth), int(kHeight)};
}

void M8SplitHandle::paintControl(QPainter &painter)
{
    const Look l = look(bounds(), hoverAmount(), theme().m8Palette());
    painter.fillRect(l.rule, l.ruleColour);
    // A radius larger than half the grip's height rounds its ends fully.
    const double radius = std::min(kGripRadius, kGripHeight / 2);
    painter.fillPath(Paint::roundedRect(l.grip, radius), l.gripColour);
}

void M8SplitHandle::hoverChanged(bool hovered)
{
    setCursorActive(hovered);
}

void M8SplitHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !inBounds(event->position())) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_dragging = false;
    // Global, so that the distance stays right when a listener moves the handle itself during the
    // drag.
    m_start = event->globalPosition();
}

void M8SplitHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed) {
        event->ignore();
        return;
    }
    const QPointF at = event->globalPosition();
    // The threshold counts movement in both directions and only gates the start; later moves are
    // reported even when back near the origin.
    if (!m_dragging && QLineF(m_start, at).length() < kMinimumDrag)
        return;
    m_dragging = true;
    Q_EMIT dragChanged(at.y() - m_start.y());
}

void M8SplitHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        event->ignore();
        return;
    }
    endDrag();
}

void M8SplitHandle::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !inBounds(event->position())) {
        event->ignore();
        return;
    }
    // The second press of a double-click starts no drag.
    m_pressed = false;
    m_dragging = false;
    Q_EMIT resetRequested();
}

void M8SplitHandle::hideEvent(QHideEvent *event)
{
    setCursorActive(false);
    M8Control::hideEvent(event);
}

void M8SplitHandle::setCursorActive(bool active)
{
    // Qt stacks override cursors, so a repeated push or pop would leave the stack unbalanced.
    if (active == m_cursorPushed)
        return;
    if (active)
        QGuiApplication::setOverrideCursor(Qt::SizeVerCursor);
    else
        QGuiApplication::restoreOverrideCursor();
    m_cursorPushed = active;
}

void M8SplitHandle::endDrag()
{
    // The flags are cleared before the signal, so a slot already sees isDragging() false; a press
    // that never became a drag ends silently.
    const bool wasDragging = m_dragging;
    m_pressed = false;
    m_dragging = false;
    if (wasDragging)
        Q_EMIT dragEnded();
}

} // namespace quillo
