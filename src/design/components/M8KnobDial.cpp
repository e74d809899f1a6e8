/*
 * Paints a knob's face and turns keys, mouse, wheel and assistive requests into calls on the
 * owning knob. The dial holds no value: it reads value, range and ghost from the knob when it
 * paints, and hands changes back through calls such as applySteps, propose or dragMoved. Its own
 * input state is the current press, which runs from press through moves to release; the knob hears
 * of a drag only once the pointer has moved far enough.
 */
#include "design/components/M8KnobDial.h"

#include "design/M8LearnOutline.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8AdjustKeys.h"
#include "design/components/M8Knob.h"
#include "design/components/M8OptionPressReset.h"
#include "design/components/M8ScrollCatcher.h"
#include "design/components/Paint.h"
#include "design/components/Range.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillo {

namespace {

// The point at `radius` and `degrees` (clockwise from the x-axis, y down) around `centre`.
QPointF polar(const QPointF &centre, double radius, double degrees)
{
    // With y pointing down, 90 degrees at radius 10 gives (0, 10), straight below the centre.
    const double radians = degrees * std::numbers::pi / 180.0;
    return centre + QPointF(radius * std::cos(radians), radius * std::sin(radians));
}

// The arc of `radius` from `from` to `to` degrees, turning clockwise on screen.
void strokeArc(QPainter &painter, const QPointF &centre, double radius, double from, double to,
               const QPen &pen)
{
    // Qt counts angles counter-clockwise in sixteenths of a degree.
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Both angles change sign to turn clockwise: an arc from 135 to 405 degrees starts at -2160
    // and spans -4320 sixteenths.
    painter.drawArc(circle, qRound(-from * 16), qRound(-(to - from) * 16));
}

} // namespace

M8KnobDial::M8KnobDial(M8Knob *knob)
    : M8Control(knob), m_knob(knob), m_catcher(new M8ScrollCatcher(this)),
      m_reset(new M8OptionPressReset(this))
{
    // The focus ring reaches 2 beyond the frame; 1 more for smoothing.
    setOverhang(3);
    setFocusPolicy(Qt::TabFocus);
    // The knob is the context object, so the connection ends with it and the captured pointer is
    // not used afterwards.
    connect(m_catcher, &M8ScrollCatcher::scrolled, knob,
            [knob](int steps, bool) { knob->scrolled(steps); });
    connect(m_reset, &M8OptionPressReset::resetRequested, knob, &M8Knob::resetRequested);
}

M8KnobDial::~M8KnobDial() = default;

QString M8KnobDial::accessibleValueText() const
{
    return m_knob->accessibleFormatted(m_knob->value());
}

void M8KnobDial::accessibleAdjust(int direction)
{
    // A value shown past the range reads as the range's end, so a step goes from there.
    const double read = clamped(m_knob->value(), m_knob->lower(), m_knob->upper());
    // In a range of 0 to 10 with a step of 1, a value of 12 reads as 10, so one step down proposes
    // 9. Knobs that report steps, and values inside the range, go through applySteps instead.
    if (read != m_knob->value() && !m_knob->m_reportsSteps) {
        // A knob that is not interactive drops the request here; it must not fall through to
        // applySteps.
        if (m_knob->interactive())
            m_knob->propose(read + m_knob->m_step * direction);
        return;
    }
    m_knob->applySteps(direction);
}

std::optional<M8AccessibleRange> M8KnobDial::accessibleRange() const
{
    return M8AccessibleRange{m_knob->value(), m_knob->lower(), m_knob->upper(), m_knob->m_step,
                             m_knob->m_shownStep};
}

void M8KnobDial::accessibleSetValue(double value)
{
    m_knob->setFromAssistiveTechnology(value);
}

QSize M8KnobDial::boundsSizeHint() const
{
    // At least 32 a side, however small the style's dial; a fractional size is cut to whole
    // pixels.
    const int side = int(std::max(M8Knob::metrics(m_knob->style()).dial, 32.0));
    return {side, side};
}

void M8KnobDial::paintControl(QPainter &painter)
{
    const M8Theme::Palette &palette = theme().m8Palette();
    const M8Knob::Metrics metrics = M8Knob::metrics(m_knob->style());
    const double radius = metrics.radius;
    const QRectF frame = bounds();
    const QPointF centre = frame.center();
    const double lower = m_knob->lower();
    const double upper = m_knob->upper();
    const double value = m_knob->value();

    // The matching restore ends the disabled opacity, so the focus ring drawn after it is not
    // dimmed.
    painter.save();
    if (!isEnabled())
        painter.setOpacity(M8Knob::kDisabledOpacity);

    const QPen tickPen(palette.ink3, 1.0, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(tickPen);
    // Eleven ticks 27 degrees apart cover 270 degrees from the start of the sweep.
    for (int i = 0; i <= 10; ++i) {
        const double degrees = M8Knob::kSweepStart + 27.0 * i;
        painter.drawLine(
            QLineF(polar(centre, radius + 1, degrees), polar(centre, radius + 3.5, degrees)));
    }

    strokeArc(painter, centre, radius - 1, M8Knob::kSweepStart,
              M8Knob::kSweepStart + M8Knob::kSweep,
              QPen(palette.border1, 2.0, Qt::SolidLine, Qt::FlatCap));
    // There may be no arc for a value, and then the bare track shows.
    if (const auto arc = M8Knob::valueArc(value, lower, upper, m_knob->m_bipolar))
        strokeArc(
            painter, centre, radius - 1, arc->from, arc->to,
            QPen(isEnabled() ? theme().m8Accent() : palette.ink3, 2.0, Qt::SolidLine, Qt::FlatCap));

    const double body = radius - 5;
    // A drag counts as full hover, so the body stays raised when the pointer leaves the dial in
    // mid-drag.
    const double raised = std::max(hoverAmount(), m_knob->isDragging() ? 1.0 : 0.0);
    painter.setPen(QPen(palette.border0, 1.0));
    painter.setBrush(Paint::mix(palette.bg2, palette.bg3, raised));
    painter.drawEllipse(centre, body, body);

    const double pointer = M8Knob::angle(value, lower, upper);
    painter.setPen(QPen(palette.ink0, 2.0, Qt::SolidLine, Qt::RoundCap));
    // With a radius of 20 the body is 15, and the pointer runs from 4.5 to 13 out from the centre.
    painter.drawLine(QLineF(polar(centre, 0.3 * body, pointer), polar(centre, body - 2, pointer)));

    // The ghost needs a range with some width to have a place on the sweep, so it is left out when
    // lower is not below upper.
    if (const auto ghost = m_knob->ghost(); ghost && lower < upper) {
        const double degrees = M8Knob::angle(*ghost, lower, upper);
        painter.setPen(QPen(palette.ink1, 2.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(
            QLineF(polar(centre, radius - 3, degrees), polar(centre, radius + 4, degrees)));
    }

    if (!m_knob->m_midi.learning && m_knob->bindingText())
        M8MIDIDot::draw(painter,
                        frame.topRight() + QPointF(-M8MIDIDot::kSize / 2, M8MIDIDot::kSize / 2));
    painter.restore();

    if (KeyboardFocus::showsRing(*this)) {
        // A pen is centred on its path: a ring size of 44 gives a radius of 21, and the stroke
        // covers 20 to 22.
        const double ring = metrics.focusRing / 2 - 1; // 2 wide inside its edge
        painter.setPen(QPen(theme().m8Accent(), 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, ring, ring);
    }
}

void M8KnobDial::hoverChanged(bool)
{
    updateCursor();
}

void M8KnobDial::updateCursor()
{
    // The drag is tested as well as the hover, because the pointer can leave the dial in mid-drag
    // and the cursor must hold.
    if (isHovered() || m_knob->isDragging())
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
}

void M8KnobDial::keyPressEvent(QKeyEvent *event)
{
    // Ignored keys pass on to the parent widget. A held key therefore moves the knob once, not
    // repeatedly, and the dial leaves keys alone during typing and learning.
    if (event->isAutoRepeat() || m_knob->isTyping() || m_knob->m_midi.learning) {
        event->ignore();
        return;
    }
    if (const std::optional<M8AdjustKey> adjust = M8AdjustKey::of(*event)) {
        switch (adjust->move) {
        case M8AdjustKey::Move::step:
            m_knob->applySteps(adjust->direction);
            break;
        case M8AdjustKey::Move::coarseStep:
            m_knob->applySteps(adjust->direction * M8Knob::kCoarseSteps);
            break;
        case M8AdjustKey::Move::toLower:
        case M8AdjustKey::Move::toUpper:
            m_knob->moveToEnd(adjust->move == M8AdjustKey::Move::toUpper);
            break;
        }
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_knob->beginTyping();
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

void M8KnobDial::focusInEvent(QFocusEvent *event)
{
    M8Control::focusInEvent(event);
    update();
}

void M8KnobDial::focusOutEvent(QFocusEvent *event)
{
    M8Control::focusOutEvent(event);
    update();
}

void M8KnobDial::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !inBounds(event->position())) {
        event->ignore();
        return;
    }
    // Window coordinates keep the distance right even if the dial itself moves within the window
    // during the drag.
    m_press = event->scenePosition();
    m_moved = false;
    event->accept();
}

void M8KnobDial::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_press)
        return;
    const QPointF translation = event->scenePosition() - *m_press;
    // A drag starts after one point of movement; a click never starts one.
    if (!m_moved && std::hypot(translation.x(), translation.y()) < 1.0)
        return;
    m_moved = true;
    // The knob gets the whole distance from the press, not the change since the last move: a press
    // at y 100 followed by moves to 90 and 80 reports -10, then -20. Once m_moved is set, coming
    // back to within one point of the press is still reported.
    m_knob->dragMoved(translation.y(), event->modifiers());
}

void M8KnobDial::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_press)
        return;
    m_press.reset();
    // This runs after a plain click too, so dragEnded has to accept an end without any dragMoved
    // before it.
    m_knob->dragEnded();
}

// Qt delivers the second press of a double-click here instead of to mousePressEvent. No press is
// recorded, so the moves and the release that follow it do not reach the knob.
void M8KnobDial::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double-click that asks for a reset is passed on, so that it does not open typing as well.
    if (event->button() != Qt::LeftButton || !inBounds(event->position()) ||
        M8OptionPressReset::asksForReset(*event)) {
        event->ignore();
        return;
    }
    m_knob->beginTyping();
}

} // namespace quillo
