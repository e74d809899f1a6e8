/*
 * Turns drags, keys and requests of assistive technology on a vertical track into proposed values.
 * An inner widget, the grab zone, receives the events and hands them to the thumb, which does the
 * arithmetic, paints and emits valueProposed(). m_value changes only through setValue(), which
 * also moves the zone, so the cap follows a drag only if the owner answers the proposals. A drag
 * runs through zonePressed(), zoneMoved() and zoneReleased(), and is under way exactly while
 * m_grab holds a number.
 */
#include "design/components/M8FaderThumb.h"

#include "design/GlowCache.h"
#include "design/M8GlowModifier.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8AdjustKeys.h"
#include "design/components/M8Adjustable.h"
#include "design/components/M8OptionPressReset.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillo {

// The rectangle that takes the pointer; the thumb does the work.
class M8FaderThumb::GrabZone : public QWidget, public M8Adjustable
{
public:
    explicit GrabZone(M8FaderThumb *thumb) : QWidget(thumb), m_thumb(thumb)
    {
        setCursor(Qt::SizeVerCursor);
        // No focus by default; setKeyboardFocusable() changes this policy on the zone.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { m_thumb->zonePressed(*event); }
    // Qt sends this in place of the second press of a double-click, and the inherited handler
    // would treat it as a press. Swallowing it means the second press starts no drag.
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent *event) override { m_thumb->zoneMoved(*event); }
    void mouseReleaseEvent(QMouseEvent *event) override { m_thumb->zoneReleased(*event); }
    void enterEvent(QEnterEvent *) override { m_thumb->setZoneHovered(true); }
    void leaveEvent(QEvent *) override
    {
        // The hover state is kept during a drag even if the pointer leaves; zoneReleased() settles
        // it afterwards.
        if (!m_thumb->isDragging())
            m_thumb->setZoneHovered(false);
    }
    void hideEvent(QHideEvent *) override { m_thumb->setZoneHovered(false); }
    void keyPressEvent(QKeyEvent *event) override
    {
        const std::optional<M8AdjustKey> adjust = M8AdjustKey::of(*event);
        if (!adjust) {
            // The base class ignores keys it has no use for, which lets them travel up to the
            // parent.
            QWidget::keyPressEvent(event);
            return;
        }
        switch (adjust->move) {
        case M8AdjustKey::Move::step:
            m_thumb->adjust(adjust->direction);
            break;
        case M8AdjustKey::Move::coarseStep:
            // One proposal of ten steps, not ten proposals. Key adjustments emit no editBegan() or
            // editEnded().
            m_thumb->adjust(adjust->direction * kCoarseSteps);
            break;
        case M8AdjustKey::Move::toLower:
            Q_EMIT m_thumb->valueProposed(m_thumb->m_lower);
            break;
        case M8AdjustKey::Move::toUpper:
            Q_EMIT m_thumb->valueProposed(m_thumb->m_upper);
            break;
        }
    }
    // The thumb draws the ring.
    void focusInEvent(QFocusEvent *event) override
    {
        QWidget::focusInEvent(event);
        m_thumb->update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QWidget::focusOutEvent(event);
        m_thumb->update();
    }

public:
    QString accessibleValueText() const override { return m_thumb->accessibilityValue(); }
    void accessibleAdjust(int direction) override { m_thumb->adjust(direction); }
    std::optional<M8AccessibleRange> accessibleRange() const override
    {
        // The value and both ends are converted to shown numbers. The thumb's own step is in the
        // value's unit and would not fit them, so 0 takes its place and the shown step is given
        // after it.
        if (const auto &shown = m_thumb->m_shownNumber)
            return M8AccessibleRange{shown(m_thumb->m_value), shown(m_thumb->m_lower),
                                     shown(m_thumb->m_upper), 0, m_thumb->m_shownNumberStep};
        return M8AccessibleRange{m_thumb->m_value, m_thumb->m_lower, m_thumb->m_upper,
                                 m_thumb->m_step};
    }
    void accessibleSetValue(double value) override
    {
        // The number arrives as it is shown, so it is turned back before it is compared with the
        // held value. Setting what is already held proposes nothing.
        if (m_thumb->m_valueOfShown)
            value = m_thumb->m_valueOfShown(value);
        if (value != m_thumb->m_value)
            Q_EMIT m_thumb->valueProposed(value);
    }
    // Tells assistive technology that the value or its text changed.
    void tellValue() { accessibleValueChanged(); }

private:
    M8FaderThumb *m_thumb;
};

M8FaderThumb::Layout M8FaderThumb::layout(QSizeF size, double y)
{
    const double width = size.width();
    const double height = size.height();
    const double zoneHeight = std::min(height, kZoneHeight);
    Layout layout{};
    // Near an end the zone stops at the edge while the cap goes on: 100 high with y at 5 gives a
    // zone from 0 to 32, and y at 95 gives one from 68 to 100.
    layout.zoneTop = std::min(std::max(y - zoneHeight / 2, 0.0), height - zoneHeight);
    // Half the cap's height is kept free at both ends. The outer max() keeps the limits in order
    // on a track lower than 8, as std::clamp is undefined when the upper limit is below the lower
    // one.
    layout.capY = std::clamp(y, 4.0, std::max(height - 4.0, 4.0));
    layout.zone = QRectF(0, layout.zoneTop, width, zoneHeight);
    layout.cap =
        QRectF((width - kCapWidth) / 2, layout.capY - kCapHeight / 2, kCapWidth, kCapHeight);
    // A hairline on whole pixels stays sharp.
    layout.track = QRectF(std::floor((width - 1) / 2), 0, 1, height);
    return layout;
}

double M8FaderThumb::dragY(double startY, double currentY, double grab, bool fine)
{
    // Pressed at 50, now at 70, with a grab of 3: the result is 67, or 49 when fine. As the factor
    // covers the whole movement, pressing or releasing Ctrl during a drag makes the height jump
    // between the two.
    const double factor = fine ? kFineFactor : 1.0;
    return startY + (currentY - startY) * factor - grab;
}

double M8FaderThumb::adjusted(double value, double step, int direction, double lower, double upper)
{
    double proposal = value + direction * step;
    // The grid counts from 0, not from `lower`: 0.33 plus a step of 0.1 is 0.43 and becomes 0.4.
    // Dividing by the reciprocal gives cleaner decimals than multiplying: 3 / 10 is 0.3, while 3 *
    // 0.1 is 0.30000000000000004.
    if (step > 0)
        proposal = std::round(proposal / step) / (1.0 / step); // halves away from zero
    if (proposal <= lower)
        return lower;
    return proposal > upper ? upper : proposal;
}

// Members are built in the order of their declaration, and m_reset is given m_zone, so m_zone has
// to stay declared before it.
M8FaderThumb::M8FaderThumb(QWidget *parent)
    : M8Control(parent), m_zone(new GrabZone(this)), m_reset(new M8OptionPressReset(m_zone)),
      m_plate(0.0, this)
{
    // Leaves room around the bounds for the glow, which is painted outside the cap.
    setOverhang(int(GlowCache::reach(kGlowRadius)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(m_reset, &M8OptionPressReset::resetRequested, this, &M8FaderThumb::resetRequested);
    connect(&m_plate, &AnimatedValue::valueChanged, this, [this] { update(); });
}

M8FaderThumb::~M8FaderThumb() = default;

void M8FaderThumb::setValue(double value)
{
    setValue(value, m_accessibilityValue);
}

void M8FaderThumb::setValue(double value, const QString &accessibilityValue)
{
    // Compared exactly, so that the smallest move counts. A change of the text alone is announced
    // but moves and repaints nothing.
    const bool moved = value != m_value;
    if (!moved && accessibilityValue == m_accessibilityValue)
        return;
    m_value = value;
    m_accessibilityValue = accessibilityValue;
    // A text in which no unit is found leaves the last known unit in the name.
    if (const std::optional<QString> unit = accessibleUnitOf(accessibilityValue);
        unit && !unit->isEmpty() && *unit != m_unit) {
        m_unit = *unit;
        // The same label is set again only to rebuild the spoken name with the new unit.
        setAccessibilityLabel(m_accessibilityLabel);
    }
    if (moved) {
        placeZone();
        update();
    }
    // Comes last, because a reader may ask for the value and its text at once, and the zone
    // answers from the members set above.
    if (m_accessibilityElement)
        m_zone->tellValue();
}

void M8FaderThumb::setRange(double lower, double upper)
{
    m_lower = lower;
    m_upper = upper;
}

void M8FaderThumb::setStep(double step)
{
    m_step = step;
}

void M8FaderThumb::setAccessibilityLabel(const QString &label)
{
    // Kept without the unit, so that rebuilding the name never adds the unit twice. "Level" with
    // the unit "dB" is spoken as "Level, dB".
    m_accessibilityLabel = label;
    m_zone->setAccessibleName(m_unit.isEmpty() ? label : label + QStringLiteral(", ") + m_unit);
}

void M8FaderThumb::setShownNumber(std::function<double(double)> shown,
                                  std::function<double(double)> value, double shownStep)
{
    // Give both functions or neither: accessibleRange() looks only at the first and
    // accessibleSetValue() only at the second, so one alone would mix shown numbers with values.
    m_shownNumber = std::move(shown);
    m_valueOfShown = std::move(value);
    m_shownNumberStep = shownStep;
}

void M8FaderThumb::setAccessibilityValue(const QString &value)
{
    setValue(m_value, value);
}

void M8FaderThumb::setHelp(const QString &help)
{
    m_zone->setToolTip(help);
}

void M8FaderThumb::setTint(std::optional<QColor> tint)
{
    m_tint = tint;
    update();
}

void M8FaderThumb::setShowsTrack(bool showsTrack)
{
    m_showsTrack = showsTrack;
    update();
}

void M8FaderThumb::setPosition(Position position)
{
    m_position = std::move(position);
    // The same value may lie at another height under the new mapping.
    placeZone();
    update();
}

void M8FaderThumb::setReading(Reading reading)
{
    m_reading = std::move(reading);
}

M8FaderThumb::Layout M8FaderThumb::currentLayout() const
{
    return layout(bounds().size(), valueHeight());
}

QWidget *M8FaderThumb::grabZone() const
{
    return m_zone;
}

void M8FaderThumb::adjust(int steps)
{
    // Emitted even at an end of the range, where the proposal equals the value already held.
    Q_EMIT valueProposed(adjusted(m_value, m_step, steps, m_lower, m_upper));
}

void M8FaderThumb::setKeyboardFocusable(bool focusable)
{
    m_zone->setFocusPolicy(focusable ? Qt::TabFocus : Qt::NoFocus);
}

void M8FaderThumb::setAccessibilityElement(bool element)
{
    m_accessibilityElement = element;
}

QSize M8FaderThumb::boundsSizeHint() const
{
    return {32, 128};
}

QSize M8FaderThumb::boundsMinimumSizeHint() const
{
    return {int(kCapWidth), int(kCapHeight)};
}

void M8FaderThumb::paintControl(QPainter &painter)
{
    const M8Theme::Palette &palette = theme().m8Palette();
    const Layout geometry = currentLayout();
    // The layout counts from the corner of the bounds, which the overhang moves away from the
    // widget's corner.
    painter.translate(bounds().topLeft());
    if (m_showsTrack)
        painter.fillRect(geometry.track, palette.border1);
    if (m_plate.value() > 0) {
        QColor plate = palette.bg3;
        // Multiplied into the colour's own alpha, so that a translucent theme colour stays
        // translucent when the plate is fully shown.
        plate.setAlphaF(plate.alphaF() * float(m_plate.value()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(plate);
        painter.drawRoundedRect(geometry.zone, kPlateRadius, kPlateRadius);
    }
    QPainterPath cap;
    cap.addRoundedRect(geometry.cap, kCapRadius, kCapRadius);
    // Drawn before the cap is filled, so that the cap lies on top of its glow.
    M8GlowModifier{isDragging(), kGlowRadius}.draw(painter, cap, glowCache());
    painter.fillPath(cap, m_tint.value_or(theme().m8Accent()));
    if (KeyboardFocus::showsRing(*m_zone))
        drawFocusRing(painter, geometry.cap, kCapRadius);
}

void M8FaderThumb::resizeEvent(QResizeEvent *event)
{
    M8Control::resizeEvent(event);
    placeZone();
}

double M8FaderThumb::valueHeight() const
{
    // Without a mapping the thumb rests at the top of the track.
    return m_position ? m_position(m_value, bounds().height()) : 0.0;
}

void M8FaderThumb::placeZone()
{
    // Moved from bounds to widget coordinates and widened to whole pixels, so the zone can be
    // slightly larger than the plate painted for it.
    m_zone->setGeometry(currentLayout().zone.translated(bounds().topLeft()).toAlignedRect());
}

void M8FaderThumb::zonePressed(QMouseEvent &event)
{
    event.accept();
    if (event.button() != Qt::LeftButton)
        return;
    // Remembered apart from m_grab, since a press with Alt held begins no drag. If Alt is let go
    // while the button stays down, the next movement begins one, measured from this press.
    m_leftDown = true;
    m_pressY = trackY(event);
    m_grab.reset();
    report(event);
}

void M8FaderThumb::zoneMoved(QMouseEvent &event)
{
    event.accept();
    // The flag also rules out movements after a double-click, whose second press never came
    // through zonePressed().
    if (m_leftDown && event.buttons().testFlag(Qt::LeftButton))
        report(event);
}

void M8FaderThumb::zoneReleased(QMouseEvent &event)
{
    event.accept();
    if (event.button() != Qt::LeftButton || !m_leftDown)
        return;
    m_leftDown = false;
    // Presses made entirely with Alt held never began a drag.
    if (!m_grab)
        return;
    // Cleared first, because the plate and the glow ask isDragging(). The signal goes out last,
    // when the thumb is settled again.
    m_grab.reset();
    setZoneHovered(m_zone->rect().contains(event.position().toPoint()));
    // Needed besides the line above, which returns early when the hover state is unchanged
    // although the end of the drag lets the plate come back.
    updatePlate();
    update();
    Q_EMIT editEnded();
}

void M8FaderThumb::report(const QMouseEvent &event)
{
    // With Alt pressed in the middle of a drag, proposals pause but the drag stays open until the
    // release.
    if (event.modifiers().testFlag(Qt::AltModifier) || !m_position || !m_reading)
        return;
    const double height = bounds().height();
    if (!m_grab) {
        // Pressed at 50 with the value at 47 gives a grab of 3, so the first proposal reads height
        // 47, the current value. Taken once per drag: m_value moves as the owner follows, and
        // taking it again would count the movement twice.
        m_grab = m_pressY - m_position(m_value, height);
        updatePlate();
        update();
        Q_EMIT editBegan();
    }
    const bool fine = event.modifiers().testFlag(Qt::ControlModifier);
    Q_EMIT valueProposed(m_reading(dragY(m_pressY, trackY(event), *m_grab, fine), height));
}

double M8FaderThumb::trackY(const QMouseEvent &event) const
{
    // The zone moves with the value, so a position inside it says nothing lasting about the
    // pointer. Mapped to the thumb and counted from the top of the bounds, it can be compared with
    // the press.
    return m_zone->mapTo(this, event.position()).y() - bounds().top();
}

void M8FaderThumb::setZoneHovered(bool hovered)
{
    if (hovered == m_zoneHovered)
        return;
    m_zoneHovered = hovered;
    updatePlate();
}

void M8FaderThumb::updatePlate()
{
    // The plate shows only for a resting pointer and fades out as soon as a drag begins.
    m_plate.animateTo(m_zoneHovered && !isDragging() ? 1.0 : 0.0);
}

} // namespace quillo
