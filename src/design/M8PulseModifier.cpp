/*
 * Produces the pulse from two animated values. While swinging, m_dim drives both opacity and glow
 * in opposite directions; at rest m_glow holds the glow by itself. update() chooses between the
 * two on a change of activity or of the reduce motion setting.
 */
#include "design/M8PulseModifier.h"

#include "design/ReduceMotion.h"

namespace quillo {

M8PulseModifier::Look M8PulseModifier::look(bool active, bool reduceMotion, bool dimmed)
{
    if (!active)
        return {1.0, false};
    if (reduceMotion)
        return {1.0, true};
    return {dimmed ? kDimmedOpacity : 1.0, !dimmed};
}

M8PulseModifier::M8PulseModifier(QObject *parent) : QObject(parent), m_dim(0.0), m_glow(0.0)
{
    connect(&m_dim, &AnimatedValue::valueChanged, this, &M8PulseModifier::changed);
    connect(&m_glow, &AnimatedValue::valueChanged, this, &M8PulseModifier::changed);
    connect(&ReduceMotionNotifier::instance(), &ReduceMotionNotifier::changed, this,
            &M8PulseModifier::update);
}

void M8PulseModifier::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
}

double M8PulseModifier::opacity() const
{
    // Halfway, at m_dim 0.5, this gives 1 - 0.65 * 0.5 = 0.675.
    return 1.0 - (1.0 - kDimmedOpacity) * m_dim.value();
}

double M8PulseModifier::glowStrength() const
{
    return m_swinging ? 1.0 - m_dim.value() : m_glow.value();
}

void M8PulseModifier::finish()
{
    m_dim.finish();
    m_glow.finish();
}

void M8PulseModifier::update()
{
    const bool motion = m_active && !reduceMotion();
    if (motion) {
        // If no swing starts, the code goes on to the steady look below.
        m_swinging = m_dim.swing(1.0, 0.0, kSwingMs);
        if (m_swinging)
            return;
    }
    // Leaving a swing: the glow carries on from where the swing left it.
    if (m_swinging)
        m_glow.setValue(1.0 - m_dim.value());
    // Cleared after m_glow has its starting value, because glowStrength() switches source with
    // this flag. Leaving at m_dim 0.25, the glow continues from 0.75.
    m_swinging = false;
    const Look target = look(m_active, reduceMotion(), false);
    m_dim.animateTo(0.0); // every resting look is at full opacity
    m_glow.animateTo(target.glowActive ? 1.0 : 0.0);
}

} // namespace quillo
