/*
 * Draws a track with a glowing fill whose width follows an animated fraction. setPercent() stores
 * the value as given, announces it and starts the animation; each animation step then repaints.
 * Painting uses the moving fraction, while assistive technology is told the clamped final value at
 * once.
 */
#include "design/components/M8ProgressBar.h"

#include "design/GlowCache.h"
#include "design/M8GlowModifier.h"
#include "design/Theme.h"
#include "design/components/M8CellBar.h"
#include "design/components/Paint.h"

#include <QPainter>

namespace quillo {

QRectF M8ProgressBar::fillRect(const QRectF &track, double fraction)
{
    // A track 200 wide at 0.25 gets a fill 50 wide from the same left edge.
    return {track.left(), track.top(), track.width() * fraction, track.height()};
}

M8ProgressBar::M8ProgressBar(double percent, QWidget *parent)
    : M8Control(parent), m_percent(percent), m_fraction(M8CellBar::clamped(percent))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setOverhang(int(GlowCache::reach(kGlowRadius)));
    connect(&m_fraction, &AnimatedValue::valueChanged, this, [this] { update(); });
}

void M8ProgressBar::setPercent(double percent)
{
    // Stored before the announcement because accessibleValueText() and accessibleRange() read it.
    // It is kept unclamped, so percent() returns 1.5 after setPercent(1.5) while the fill goes to
    // the clamped value.
    m_percent = percent;
    accessibleValueChanged();
    m_fraction.animateTo(M8CellBar::clamped(percent), kMoveMs, QEasingCurve(QEasingCurve::Linear));
}

QSize M8ProgressBar::boundsSizeHint() const
{
    return {int(kHeight), int(kHeight)};
}

QSize M8ProgressBar::boundsMinimumSizeHint() const
{
    return {0, int(kHeight)};
}

void M8ProgressBar::paintControl(QPainter &painter)
{
    const Theme &current = theme();
    const QRectF track = bounds();
    painter.fillPath(Paint::roundedRect(track, kRadius), current.m8Palette().lcdDim);
    const QRectF fill = fillRect(track, m_fraction.value());
    // An empty fill stops here, so that no glow is drawn for it.
    if (fill.width() <= 0)
        return;
    const QPainterPath shape = Paint::roundedRect(fill, kRadius);
    M8GlowModifier{true, kGlowRadius}.draw(painter, shape, glowCache());
    painter.fillPath(shape, current.m8Accent());
}

QString M8ProgressBar::accessibleFallbackName() const
{
    return QStringLiteral("Progress");
}

QString M8ProgressBar::accessibleValueText() const
{
    return accessiblePercentText(M8CellBar::clamped(m_percent));
}

std::optional<M8AccessibleRange> M8ProgressBar::accessibleRange() const
{
    // Scaled to match the spoken percent: 0.42 is reported as 42 between 0 and 100.
    return M8AccessibleRange{M8CellBar::clamped(m_percent) * 100, 0, 100, 0};
}

} // namespace quillo
