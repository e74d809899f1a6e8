#include "design/components/PopupStandIn.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <utility>

namespace quillo {

PopupStandIn::PopupStandIn(QWidget &window) : QObject(&window), m_window(window)
{
    qApp->installEventFilter(this);
    // The focus leaving it for another window closes it, not a late move elsewhere before the
    // focus came in (an activation still on its way from the window that showed it).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!now || !m_window.isVisible())
            return;
        if (now->window() == &m_window)
            m_hadFocus = true;
        else if (m_hadFocus)
            m_window.close();
    });
}

bool PopupStandIn::standsIn(const QWidget &window)
{
    return window.findChild<PopupStandIn *>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}

void PopupStandIn::setReturnFocus(std::function<QWidget *()> target)
{
    m_target = std::move(target);
}

void PopupStandIn::show()
{
    m_returnFocus = QApplication::focusWidget();
    m_finished = false;
    m_hadFocus = false;
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

void PopupStandIn::finish()
{
    if (std::exchange(m_finished, true))
        return;
    QWidget *target = m_target ? m_target() : nullptr;
    if (!target)
        target = m_returnFocus;
    const QWidget *focused = QApplication::focusWidget();
    // A hidden widget (a control rebuilt meanwhile) holds the focus no longer.
    if (!target || (focused && focused->isVisible() && focused->window() != &m_window))
        return;
    target->window()->activateWindow();
    if (target->isVisible())
        target->setFocus(Qt::PopupFocusReason);
}

bool PopupStandIn::eventFilter(QObject *watched, QEvent *event)
{
    // A press on any other widget or window of the program is a click outside.
    if (event->type() == QEvent::MouseButtonPress && m_window.isVisible() &&
        watched->isWidgetType() && static_cast<QWidget *>(watched)->window() != &m_window)
        m_window.close();
    return QObject::eventFilter(watched, event);
}

} // namespace quillo
