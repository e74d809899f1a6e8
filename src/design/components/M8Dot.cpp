/*
 * Paints a round glowing dot whose diameter and opacity both follow one animated amount, m_on. The
 * setters, show and hide events and the reduced-motion notifier change the conditions, and
 * updateMotion() turns those conditions into a running or a halted swing. Each new value of m_on
 * asks for a repaint, and paintControl() then works out the look afresh from size, pulse and
 * amount, so no drawn state is stored.
 */
#include "design/components/M8Dot.h"

#include "design/GlowCache.h"
#include "design/ReduceMotion.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

constexpr double kSmall = 0.9;
constexpr double kLarge = 1.1;
constexpr double kDimOpacity = 0.6;
constexpr double kGlowFactor = 0.6;

} // namespace

// For size 8 a pulsing dot goes from diameter 7.2 at opacity 0.6 (`on` 0) to 8.8 at opacity 1
// (`on` 1). The glow stays at 4.8 throughout, so only the circle and the opacity breathe.
M8Dot::Look M8Dot::look(double size, bool pulse, double on)
{
    if (!pulse)
        return {size * kSmall, 1.0, size * kGlowFactor};
    return {size * (kSmall + (kLarge - kSmall) * on), kDimOpacity + (1.0 - kDimOpacity) * on,
            size * kGlowFactor};
}

M8Dot::M8Dot(const QColor &color, double size, bool pulse, QWidget *parent)
    : M8Control(parent), m_color(color), m_size(std::max(size, 0.0)), m_pulse(pulse)
{
    connect(&m_on, &AnimatedValue::valueChanged, this, [this] { update(); });
    connect(&ReduceMotionNotifier::instance(), &ReduceMotionNotifier::changed, this, [this] {
        if (m_pulse)
            updateMotion();
    });
    // The bounds are `size` wide but the largest circle is 1.1 times that, so it sticks out by
    // 0.05 of the size on each side, on top of the glow's reach. At size 8 that is 0.4, rounded up
    // to 1.
    setOverhang(int(GlowCache::reach(m_size * kGlowFactor) + std::ceil(m_size * 0.05)));
}

void M8Dot::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void M8Dot::setDotSize(double size)
{
    // Clamped before the comparison, so a negative size given to a dot of size 0 counts as no
    // change.
    size = std::max(size, 0.0);
    if (size == m_size)
        return;
    m_size = size;
    setOverhang(int(GlowCache::reach(m_size * kGlowFactor) + std::ceil(m_size * 0.05)));
    updateGeometry();
    update();
}

void M8Dot::setPulse(bool pulse)
{
    if (pulse == m_pulse)
        return;
    m_pulse = pulse;
    updateMotion();
    update();
}

QSize M8Dot::boundsSizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void M8Dot::paintControl(QPainter &painter)
{
    const Look shown = currentLook();
    const QPointF centre = bounds().center();
    QPainterPath circle;
    circle.addEllipse(centre, shown.diameter / 2, shown.diameter / 2);
    // Set before both draws, so the glow fades together with the circle.
    painter.setOpacity(shown.opacity);
    glowCache().draw(painter, circle, shown.glowRadius, m_color);
    painter.fillPath(circle, m_color);
}

void M8Dot::showEvent(QShowEvent *event)
{
    M8Control::showEvent(event);
    updateMotion();
}

void M8Dot::hideEvent(QHideEvent *event)
{
    M8Control::hideEvent(event);
    updateMotion();
}

// Has to run after every change of pulse, visibility or reduced motion, since nothing else starts
// or halts the swing.
void M8Dot::updateMotion()
{
    if (m_pulse && isVisible()) {
        // Breathes from wherever it is toward full and back; with reduced motion it rests there.
        m_on.swing(1.0, 1.0, kSwingMs);
        return;
    }
    // Not breathing: keep the amount (a steady dot ignores it) and stop repainting.
    m_on.setValue(m_on.value());
}

} // namespace quillo
