/*
 * Both setters funnel into write(), which drops repeated values, so the animation and
 * hoveringChanged() start only on a real change.
 */
#include "design/components/M8HoverModifier.h"

namespace quillo {

M8HoverModifier::M8HoverModifier(QObject *parent) : QObject(parent)
{
    connect(&m_amount, &AnimatedValue::valueChanged, this, &M8HoverModifier::amountChanged);
}

void M8HoverModifier::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (!enabled)
        write(false);
}

void M8HoverModifier::setPointerInside(bool inside)
{
    if (inside == m_inside)
        return;
    // Recorded even while disabled, so that a later entry still counts as a change of side.
    m_inside = inside;
    write(m_enabled && inside);
}

void M8HoverModifier::write(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_amount.animateTo(hovering ? 1.0 : 0.0);
    Q_EMIT hoveringChanged(hovering);
}

} // namespace quillo
