/*
 * Filters the target widget's mouse events, runs the callback on a press that asks for a reset,
 * and consumes that press together with the releases that follow, so the widget sees no part of
 * the click.
 */
#include "editor/ui/EditorResetPress.h"

#include "design/components/M8OptionPressReset.h"

#include <QMouseEvent>
#include <QWidget>

namespace quillo {

EditorResetPress::EditorResetPress(QWidget *target, std::function<void()> reset)
    : QObject(target), m_reset(std::move(reset))
{
    target->installEventFilter(this);
}

bool EditorResetPress::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (M8OptionPressReset::asksForReset(*static_cast<QMouseEvent *>(event))) {
            // Qt reports the second press of a quick pair as a double-click; it is swallowed too,
            // but does not reset again.
            if (event->type() == QEvent::MouseButtonPress && m_reset)
                m_reset();
            m_swallowing = true;
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_swallowing) {
            // Swallowing lasts until the last held button is up.
            if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton)
                m_swallowing = false;
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillo
