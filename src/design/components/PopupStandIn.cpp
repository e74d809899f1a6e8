#include "design/components/PopupStandIn.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace quillo {

PopupStandIn::PopupStandIn(QWidget &window) : QObject(&window), m_window(window)
{
    qApp->installEventFilter(this);
    // The focus leaving it for another window closes it, not a late move elsewhere before the
    // focus came in (an activation still on its way from the window that showed it).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!now || !m_window.isVisible() || opened(*now))
            return;
        if (now->window() == &m_window)
            m_hadFocus = true;
        else if (m_hadFocus)
            m_window.close();
    });
}

bool PopupStandIn::opened(const QWidget &widget) const
{
    const QWidget *window = widget.window();
    if (window == &m_window)
        return false;
    while (window && window != &m_window)
        window = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    return window == &m_window;
}

bool PopupStandIn::asksOverIt() const
{
    const QWidget *modal = QApplication::activeModalWidget();
    return modal && opened(*modal);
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
    m_closedByModal = false;
    // Under the window it belongs to again, if a modal window closed it before.
    if (QWindow *handle = m_window.windowHandle(); handle && m_window.parentWidget())
        handle->setTransientParent(m_window.parentWidget()->window()->windowHandle());
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

void PopupStandIn::finish()
{
    if (std::exchange(m_finished, true) || m_closedByModal)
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

void PopupStandIn::closeUnderModal()
{
    // Qt's xcb plug-in hands the keys a blocked window loses (it closes with them) to the window
    // it finds blocking it, which Qt 6.4 takes for the window under this one when the modal window
    // is window-modal: that window would take them for a moment. No longer under it, this one is
    // not blocked, and the modal window takes the keys as it shows.
    if (QWindow *handle = m_window.windowHandle())
        handle->setTransientParent(nullptr);
    m_closedByModal = true;
    m_window.close();
}

bool PopupStandIn::eventFilter(QObject *watched, QEvent *event)
{
    // Sent as the modal window shows, before it takes the keys.
    if (watched == &m_window && event->type() == QEvent::WindowBlocked && m_window.isVisible() &&
        !asksOverIt())
        closeUnderModal();
    // It stays, with what was typed in it, under a question asked over it.
    if (watched == &m_window && event->type() == QEvent::Close && asksOverIt()) {
        event->ignore();
        return true;
    }
    // A press on any other widget or window of the program is a click outside.
    if (event->type() == QEvent::MouseButtonPress && m_window.isVisible() &&
        watched->isWidgetType() && static_cast<QWidget *>(watched)->window() != &m_window &&
        !opened(*static_cast<QWidget *>(watched)))
        m_window.close();
    return QObject::eventFilter(watched, event);
}

} // namespace quillo
