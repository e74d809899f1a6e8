/*
 * Filters the wheel events of one widget and emits whole steps for those it takes. The policy
 * lives in a dynamic property on any container and is looked up at each event, so it can change at
 * any time without telling the catchers.
 */
#include "design/components/M8ScrollCatcher.h"

#include "design/M8Control.h"

#include <QVariant>
#include <QWheelEvent>
#include <QWidget>

namespace quillo {

namespace {

constexpr char kKnobWheelProperty[] = "quilloKnobWheel";

} // namespace

void setKnobWheel(QWidget *container, M8KnobWheel policy)
{
    container->setProperty(kKnobWheelProperty, int(policy));
}

M8KnobWheel knobWheel(const QWidget *widget)
{
    // The walk starts at the widget itself and stops at the first valid property, so an inner area
    // overrides an outer one.
    for (; widget; widget = widget->parentWidget()) {
        const QVariant policy = widget->property(kKnobWheelProperty);
        if (policy.isValid())
            return M8KnobWheel(policy.toInt());
    }
    return M8KnobWheel::control;
}

M8ScrollCatcher::M8ScrollCatcher(QWidget *target) : QObject(target), m_target(target)
{
    target->installEventFilter(this);
}

bool M8ScrollCatcher::takes(M8KnobWheel policy, bool focused, bool altHeld)
{
    return policy == M8KnobWheel::control || focused || altHeld;
}

bool M8ScrollCatcher::eventFilter(QObject *watched, QEvent *event)
{
    // Other events go on to the base class untouched.
    if (watched != m_target || event->type() != QEvent::Wheel)
        return QObject::eventFilter(watched, event);
    auto *wheel = static_cast<QWheelEvent *>(event);
    // Only the control's face counts: a control's overhang (its focus ring, its glow) lets the
    // wheel through.
    const auto *control = qobject_cast<const M8Control *>(m_target);
    // Returning false lets the target handle the event as if no filter were there.
    if (control && !control->inBounds(wheel->position()))
        return false;
    if (!takes(knobWheel(m_target), m_target->hasFocus(),
               wheel->modifiers().testFlag(Qt::AltModifier)))
        return false;
    wheel->accept();
    // Small movements can give 0 steps; they stay in m_wheel and count towards a later step. The
    // event is consumed all the same, so that the enclosing view does not scroll in between.
    const int steps = m_wheel.steps(*wheel);
    if (steps != 0)
        Q_EMIT scrolled(steps, wheel->modifiers().testFlag(Qt::ShiftModifier));
    return true;
}

} // namespace quillo
