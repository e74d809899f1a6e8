/*
 * Paints a switch from one boolean and one animated amount. The boolean flips at once, while the
 * amount runs towards 0 or 1 and asks for a repaint as it changes; painting turns it into geometry
 * and colours through a static function. A click uses the same setter as the owner, but only the
 * click emits the signal.
 */
#include "design/components/M8Toggle.h"

#include "design/GlowCache.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/Paint.h"

#include <QPainter>
#include <QPainterPath>

namespace quillo {

namespace {

constexpr double kTrackRadius = 4;
constexpr double kKnobRadius = 2;
constexpr double kKnobInset = 2;
constexpr double kGlowOpacity = 0.25;

} // namespace

M8Toggle::Look M8Toggle::look(const QRectF &bounds, double on, const M8Theme::Palette &palette,
                              const QColor &accent)
{
    const QRectF track(bounds.center() - QPointF(kTrackWidth, kTrackHeight) / 2,
                       QSizeF(kTrackWidth, kTrackHeight));
    // 34 − 14 − 2 × 2 = 16: the knob's left edge runs from 2 to 18 inside the track, and at 18 its
    // right edge is at 32, again 2 short of the end.
    const double travel = kTrackWidth - kKnobSize - 2 * kKnobInset;
    const QRectF knob(track.left() + kKnobInset + on * travel, track.center().y() - kKnobSize / 2,
                      kKnobSize, kKnobSize);
    QColor glow = accent;
    glow.setAlphaF(float(kGlowOpacity));
    return {track,
            kTrackRadius,
            Paint::mix(palette.bg3, accent, on),
            Paint::mix(palette.border0, accent, on),
            glow,
            on,
            knob,
            kKnobRadius,
            Paint::mix(palette.ink1, Qt::black, on)};
}

M8Toggle::M8Toggle(QWidget *parent) : M8PressableButton(parent)
{
    setOverhang(static_cast<int>(GlowCache::reach(kGlowRadius)));
    connect(&m_onAmount, &AnimatedValue::valueChanged, this, [this] { update(); });
}

void M8Toggle::setOn(bool on, bool animated)
{
    if (on != m_on) {
        m_on = on;
        accessibleStateChanged();
        update();
    }
    // Outside the check above, so a call with an unchanged value still reaches the amount during a
    // slide.
    if (animated)
        m_onAmount.animateTo(on ? 1.0 : 0.0);
    else
        m_onAmount.setValue(on ? 1.0 : 0.0);
}

QSize M8Toggle::boundsSizeHint() const
{
    return {int(kTrackWidth), int(kTrackHeight)};
}

void M8Toggle::paintLabel(QPainter &painter)
{
    const Theme &t = theme();
    const Look l = look(bounds(), onAmount(), t.m8Palette(), t.m8Accent());

    QPainterPath track;
    track.addRoundedRect(l.track, l.trackRadius, l.trackRadius);
    glowCache().draw(painter, track, kGlowRadius, l.glow, l.glowStrength);
    painter.fillPath(track, l.trackFill);
    painter.setPen(QPen(l.trackBorder, 1));
    painter.setBrush(Qt::NoBrush);
    // The pen straddles its path, so half a unit inwards keeps the 1-wide line within the track;
    // the radius drops from 4 to 3.5 to match.
    painter.drawRoundedRect(l.track.adjusted(0.5, 0.5, -0.5, -0.5), l.trackRadius - 0.5,
                            l.trackRadius - 0.5);
    QPainterPath knob;
    knob.addRoundedRect(l.knob, l.knobRadius, l.knobRadius);
    painter.fillPath(knob, l.knobFill);

    if (KeyboardFocus::showsRing(*this))
        drawFocusRing(painter, l.track, l.trackRadius);
}

void M8Toggle::click()
{
    // Set before the signal, so a slot reading isOn() gets the new value.
    setOn(!m_on, true);
    Q_EMIT toggled(m_on);
}

} // namespace quillo
