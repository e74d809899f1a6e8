/*
 * Moves one number with a single QVariantAnimation, whose ticks pass through apply() just as the
 * jumps of setValue() do, so listeners hear only real changes. The animation's loop count doubles
 * as state: 1 is a one-way move, -1 a swing, and animateTo(), swing() and finish() branch on it.
 * easeTo() marks its move in m_calm, so that a switch to reduced motion can end it midway.
 */
#include "design/AnimatedValue.h"

#include "design/ReduceMotion.h"

#include <QPointF>

namespace quillo {

namespace {

// One full swing: there and back, each half eased in and out.
qreal swingProgress(qreal progress)
{
    // Progress 0.25 reads the curve at 0.5 on the way out and 0.75 reads it at 0.5 on the way
    // back; both ends give 0, so the loop restarts without a jump.
    static const QEasingCurve curve = AnimatedValue::easeInOut();
    return progress < 0.5 ? curve.valueForProgress(2 * progress)
                          : curve.valueForProgress(2 - 2 * progress);
}

QEasingCurve bezier(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

} // namespace

AnimatedValue::AnimatedValue(double initial, QObject *parent)
    : QObject(parent), m_value(initial), m_target(initial)
{
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { apply(value.toDouble()); });
    connect(&ReduceMotionNotifier::instance(), &ReduceMotionNotifier::changed, this, [this] {
        if (m_calm && reduceMotion())
            finish();
    });
}

bool AnimatedValue::isRunning() const
{
    return m_animation.state() == QAbstractAnimation::Running;
}

void AnimatedValue::setValue(double value)
{
    m_animation.stop();
    m_target = value;
    apply(value);
}

void AnimatedValue::animateTo(double target, int durationMs, const QEasingCurve &curve)
{
    m_calm = false;
    // A swing already heading for the same target is not kept: it is replaced by a one-way move
    // from the current value.
    const bool swinging = m_animation.loopCount() != 1;
    if (isRunning() && !swinging && target == m_target)
        return;
    if (durationMs <= 0) {
        setValue(target);
        return;
    }
    m_animation.stop();
    m_target = target;
    if (target == m_value)
        return;
    m_animation.setLoopCount(1);
    m_animation.setStartValue(m_value);
    m_animation.setEndValue(target);
    m_animation.setDuration(durationMs);
    m_animation.setEasingCurve(curve);
    m_animation.start();
}

void AnimatedValue::easeTo(double target, int durationMs)
{
    animateTo(target, reduceMotion() ? 0 : durationMs);
    // Set after the call, since animateTo() clears it, even when it returns early and leaves the
    // running move alone.
    m_calm = true;
}

bool AnimatedValue::swing(double to, double rest, int halfPeriodMs)
{
    m_calm = false;
    if (reduceMotion()) {
        animateTo(rest);
        return false;
    }
    // Asking again with the same far end keeps the swing's phase; a different half period alone
    // does not restart it.
    if (isRunning() && m_animation.loopCount() != 1 && to == m_target)
        return true;
    m_animation.stop();
    m_target = to;
    QEasingCurve curve;
    curve.setCustomType(swingProgress);
    m_animation.setLoopCount(-1);
    m_animation.setStartValue(m_value);
    m_animation.setEndValue(to);
    m_animation.setDuration(2 * halfPeriodMs);
    m_animation.setEasingCurve(curve);
    m_animation.start();
    return true;
}

void AnimatedValue::finish()
{
    if (!isRunning())
        return;
    if (m_animation.loopCount() != 1) {
        m_animation.stop();
        return;
    }
    setValue(m_target);
}

QEasingCurve AnimatedValue::easeOut()
{
    return bezier(QPointF(0, 0), QPointF(0.58, 1));
}

QEasingCurve AnimatedValue::easeInOut()
{
    return bezier(QPointF(0.42, 0), QPointF(0.58, 1));
}

void AnimatedValue::apply(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT valueChanged(value);
}

} // namespace quillo
