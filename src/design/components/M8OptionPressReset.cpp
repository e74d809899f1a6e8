#include "design/components/M8OptionPressReset.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QWidget>

namespace quillo {

M8OptionPressReset::M8OptionPressReset(QWidget *target) : QObject(target)
{
    watch(target);
}

bool M8OptionPressReset::asksForReset(const QMouseEvent &event)
{
    return event.modifiers().testFlag(Qt::AltModifier) || event.button() == Qt::MiddleButton;
}

void M8OptionPressReset::watch(QObject *object)
{
    if (!object->isWidgetType())
        return;
    object->installEventFilter(this);
    for (QObject *child : object->children())
        watch(child);
}

bool M8OptionPressReset::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        watch(static_cast<QChildEvent *>(event)->child());
        break;
    case QEvent::MouseButtonPress:
        // (A double-click arrives as a press followed by a double-click event of the same press.)
        pressed(*static_cast<QMouseEvent *>(event));
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton)
            m_pressed = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void M8OptionPressReset::pressed(const QMouseEvent &event)
{
    // Under way: the same event seen again on a parent, or another button added to a held one.
    // A press whose release went astray (the widget was hidden meanwhile) does not count.
    const bool sameEvent =
        m_pressed && event.timestamp() == m_pressTime && int(event.button()) == m_pressButton;
    const bool otherButtonsHeld = (event.buttons() & ~event.button()) != Qt::NoButton;
    const bool underWay = sameEvent || (m_pressed && otherButtonsHeld);
    m_pressed = true;
    m_pressTime = event.timestamp();
    m_pressButton = int(event.button());
    if (!underWay && asksForReset(event))
        Q_EMIT resetRequested();
}

} // namespace quillo
