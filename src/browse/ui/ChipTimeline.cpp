/*
 * Draws a tune's window and playhead on a track and turns pointer and key input into calls of the
 * seek and drag handlers. A gesture runs from press through report() to release(), with the window
 * and span frozen in m_grab when it begins. Dragging does not move the window here: the handler
 * gets the change, and new values come in through the setters. Keys and clicks also set m_keyTime,
 * a target shown in place of the playhead until setPosition() sees the jump land. The pointer
 * shape is an application-wide override, so each way out of a gesture or hover has to give it
 * back.
 */
#include "browse/ui/ChipTimeline.h"

#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/Paint.h"

#include <QGuiApplication>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillo {

namespace {

// `value` within 0...1; NaN counts as 0.
double unitClamped(double value)
{
    return value > 0 ? std::min(value, 1.0) : 0.0;
}

// Nothing means no override, so the pointer keeps its ordinary shape away from the handles.
std::optional<Qt::CursorShape> chipTimelineCursor(std::optional<ChipRangeHandle> handle,
                                                  bool dragging)
{
    if (!handle)
        return std::nullopt;
    switch (*handle) {
    case ChipRangeHandle::start:
    case ChipRangeHandle::end:
        return Qt::SizeHorCursor;
    case ChipRangeHandle::body:
        return dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
    }
    return std::nullopt;
}

} // namespace

ChipTimeline::ChipTimeline(QWidget *parent) : M8Control(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    // Room for the focus ring.
    setOverhang(3);
}

ChipTimeline::~ChipTimeline()
{
    // An override left in place would outlive the control and stay on the whole application.
    setPointerCursor(std::nullopt);
}

void ChipTimeline::setSpan(double seconds)
{
    if (m_span == seconds)
        return;
    m_span = seconds;
    update();
}

void ChipTimeline::setStart(double seconds)
{
    if (m_start == seconds)
        return;
    m_start = seconds;
    update();
    // The start is the time reported only while there is neither a playhead nor a key's target;
    // otherwise the reported value has not changed.
    if (!m_position && !m_keyTime)
        accessibleValueChanged();
}

void ChipTimeline::setEnd(double seconds)
{
    if (m_end == seconds)
        return;
    m_end = seconds;
    update();
}

void ChipTimeline::setPosition(std::optional<double> seconds)
{
    if (m_position == seconds)
        return;
    // The playhead moves with the clock: assistive technology hears when it comes and goes and
    // reads the rest when it asks.
    const bool shownChanges = m_position.has_value() != seconds.has_value() && !m_keyTime;
    m_position = seconds;
    // A key's seek is shown until the playhead has got there, or has gone elsewhere; then the
    // playhead is followed.
    const auto landed = [this](double at) {
        // Landed means less than one step past the target, or at least one step away from where
        // the playhead stood when the seek was sent. Ordinary progress from the old place, while
        // the jump is still under way, is neither and keeps the target shown.
        return (at >= *m_keyTime && at < *m_keyTime + kKeyStep) ||
               std::abs(at - m_keyFrom) >= kKeyStep;
    };
    if (m_keyTime && m_keySought && (!seconds || landed(*seconds))) {
        m_keyTime.reset();
        m_keySought = false;
    }
    update();
    if (shownChanges)
        accessibleValueChanged();
}

// Held at its value from the start of the gesture, so a drag that changes the span does not change
// the scale under the pointer.
double ChipTimeline::effectiveSpan() const
{
    return m_grab ? m_grab->span : m_span;
}

double ChipTimeline::xOf(double seconds) const
{
    const double span = effectiveSpan();
    // Written as a negation so that a NaN span is caught along with zero and negative ones.
    if (!(span > 0))
        return 0;
    // On a width of 200 with a span of 100, second 25 lies at 50, and second 150 is held at the
    // right edge, 200.
    return width() * unitClamped(seconds / span);
}

QRectF ChipTimeline::track() const
{
    return QRectF(0, (height() - kTrackHeight) / 2, width(), kTrackHeight);
}

std::optional<ChipRangeHandle> ChipTimeline::handleAt(double x) const
{
    // Without a drag handler there is nothing to take hold of, so a press anywhere on the track
    // acts as a click.
    if (!m_onDrag)
        return std::nullopt;
    return hitChipRange(x, xOf(m_start), xOf(m_end));
}

QString ChipTimeline::accessibleValueText() const
{
    return formatChipTime(shownTime());
}

std::optional<M8AccessibleRange> ChipTimeline::accessibleRange() const
{
    // Cut to tenths like the text value, so both tell the same time: 12.37 is given as 12.3.
    const auto shown = [](double seconds) { return double(chipTimeTenths(seconds)) / 10; };
    return M8AccessibleRange{shown(shownTime()), 0, shown(effectiveSpan()), kShownStep};
}

double ChipTimeline::shownTime() const
{
    // A key's target comes before the playhead, and the window's start stands in when there is
    // neither.
    return m_keyTime ? *m_keyTime : m_position.value_or(m_start);
}

QSize ChipTimeline::boundsSizeHint() const
{
    return {240, int(kHeight)};
}

QSize ChipTimeline::boundsMinimumSizeHint() const
{
    return {48, int(kHeight)};
}

void ChipTimeline::paintControl(QPainter &painter)
{
    const M8Theme::Palette &palette = theme().m8Palette();
    const QColor &accent = theme().m8Accent();
    const QRectF area = track();
    const auto bar = [&area](double x, double barWidth) {
        return QRectF(area.left() + x, area.top(), barWidth, area.height());
    };

    painter.fillPath(Paint::roundedRect(area, kCornerRadius), palette.bg0);

    const double startX = xOf(m_start);
    const double endX = xOf(m_end);
    QColor windowFill = accent;
    windowFill.setAlphaF(0.22f * accent.alphaF());
    // At least one pixel wide, so an empty or reversed window can still be seen.
    painter.fillRect(bar(startX, std::max(endX - startX, 1.0)), windowFill);
    // Both marks lie inside the window.
    painter.fillRect(bar(startX, 1), accent);
    painter.fillRect(bar(endX - 1, 1), accent);

    if (m_position)
        painter.fillRect(bar(xOf(*m_position) - 1, 2), palette.ink0);
    // A click sets m_keyTime too, but under Qt::TabFocus it does not give focus, so this mark is
    // kept for keyboard use.
    if (m_keyTime && hasFocus())
        painter.fillRect(bar(xOf(*m_keyTime) - 1, 2), theme().m8AccentText());

    Paint::strokeInside(painter, area, kCornerRadius, palette.border1);
    if (KeyboardFocus::showsRing(*this))
        drawFocusRing(painter, area, kCornerRadius);
}

bool ChipTimeline::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: {
        const QPointF at = static_cast<QHoverEvent *>(event)->position();
        hoverAt(track().contains(at) ? std::optional<double>(at.x()) : std::nullopt);
        break;
    }
    case QEvent::HoverLeave:
    case QEvent::Leave:
        hoverAt(std::nullopt);
        break;
    default:
        break;
    }
    return M8Control::event(event);
}

void ChipTimeline::mousePressEvent(QMouseEvent *event)
{
    // A second button pressed during a gesture is swallowed, so it cannot move the point the
    // translation is measured from.
    if (m_pressX) {
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton || !track().contains(event->position())) {
        event->ignore();
        return;
    }
    m_pressX = event->position().x();
    // A press is the gesture's first movement, with no translation.
    report(*m_pressX, event->modifiers());
}

void ChipTimeline::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressX || !event->buttons().testFlag(Qt::LeftButton)) {
        event->ignore();
        return;
    }
    report(event->position().x(), event->modifiers());
}

void ChipTimeline::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressX || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    release(event->position().x());
}

void ChipTimeline::report(double x, Qt::KeyboardModifiers modifiers)
{
    const double trackWidth = width();
    // Returns before a grab is made, so release() has to cope with a press that has none.
    if (trackWidth <= 0)
        return;
    if (!m_grab) {
        // The handle is looked up at the press point, not at x, and only once, so a drag keeps its
        // handle even when it crosses another.
        const std::optional<ChipRangeHandle> handle = handleAt(*m_pressX);
        // A window that starts past its end is taken with its bounds in order.
        m_grab = Grab{handle, {std::min(m_start, m_end), std::max(m_start, m_end)}, m_span};
        setPointerCursor(chipTimelineCursor(handle, true));
        update();
    }
    const double translation = x - *m_pressX;
    if (m_grab->handle && translation != 0 && m_onDrag) {
        // A copy, because the handler may end the gesture, for instance by hiding the control, and
        // reset m_grab while its range is in use.
        const Grab grab = *m_grab;
        // The change is the total since the press, to be applied to the range from the press, so
        // steps do not add up rounding errors. With a span of 100 on a width of 200, 30 pixels to
        // the right are 15 seconds.
        m_onDrag(*grab.handle, grab.range, grab.span * translation / trackWidth,
                 modifiers.testFlag(Qt::AltModifier));
    }
}

void ChipTimeline::release(double x)
{
    // The gesture is cleared before any handler runs and before the cursor is chosen, so
    // handleAt() measures with the current span again. The span of the gesture is kept for the
    // seek below.
    const double translation = x - *std::exchange(m_pressX, std::nullopt);
    const std::optional<Grab> grab = std::exchange(m_grab, std::nullopt);
    const std::optional<ChipRangeHandle> pressed = grab ? grab->handle : std::nullopt;
    const double span = grab ? grab->span : m_span;
    setPointerCursor(chipTimelineCursor(handleAt(x), false));
    update();
    const double trackWidth = width();
    // A press that took no handle seeks to where it is let go, however far it moved. On the
    // window's body only a movement under kClickSlop counts as a click, and a press on either end
    // does not seek.
    const bool click =
        !pressed || (*pressed == ChipRangeHandle::body && std::abs(translation) < kClickSlop);
    if (trackWidth <= 0 || !click || !m_onSeek)
        return;
    const double seconds = span * unitClamped(x / trackWidth);
    if (m_position) {
        // Keys step from where the click goes until the playhead is there.
        m_keyTime = seconds;
        m_keySought = true;
        m_keyFrom = *m_position;
        accessibleValueChanged();
    }
    // Comes last because the handler may call setPosition() at once, which needs the target in
    // place to recognise the landing.
    m_onSeek(seconds);
}

void ChipTimeline::hoverAt(std::optional<double> x)
{
    // During a drag the pointer keeps the shape of the handle taken, whatever it passes over.
    if (m_grab)
        return;
    setPointerCursor(x ? chipTimelineCursor(handleAt(*x), false) : std::nullopt);
}

void ChipTimeline::setPointerCursor(std::optional<Qt::CursorShape> cursor)
{
    if (cursor == m_cursor)
        return;
    // Overrides form a stack, so the old one is taken off before the new one goes on; the control
    // holds at most one entry.
    if (m_cursor)
        QGuiApplication::restoreOverrideCursor();
    if (cursor)
        QGuiApplication::setOverrideCursor(*cursor);
    m_cursor = cursor;
}

void ChipTimeline::keyPressEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat() || m_grab || width() <= 0) {
        event->ignore();
        return;
    }
    // Arrow keys can carry the keypad modifier, so it does not count as one.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (KeyboardFocus::isReturn(*event)) {
        // Read before the target is dropped, since shownTime() would then fall back to the
        // playhead or the window's start.
        const double seconds = shownTime();
        m_keySought = false;
        if (std::exchange(m_keyTime, std::nullopt)) {
            update();
            accessibleValueChanged();
        }
        if (m_onSeek)
            m_onSeek(seconds);
    } else if (plain && event->key() == Qt::Key_Left) {
        moveKeyboardTime(-1);
    } else if (plain && event->key() == Qt::Key_Right) {
        moveKeyboardTime(1);
    } else if (plain && (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
        // The window's ends, its bounds in order.
        setKeyboardTime(event->key() == Qt::Key_Home ? std::min(m_start, m_end)
                                                     : std::max(m_start, m_end));
    } else {
        event->ignore();
        return;
    }
    event->accept();
}

void ChipTimeline::moveKeyboardTime(int direction)
{
    // Steps start from the time shown, so two quick presses go two steps on even if the playhead
    // has not yet followed the first.
    setKeyboardTime(shownTime() + direction * kKeyStep);
}

void ChipTimeline::setKeyboardTime(double seconds)
{
    // The inner max keeps the upper bound from falling below 0, as std::clamp requires its bounds
    // in order.
    m_keyTime = std::clamp(seconds, 0.0, std::max(effectiveSpan(), 0.0));
    // While the tune plays the key seeks at once.
    m_keySought = m_position.has_value();
    // While nothing plays, the target only waits for Return; the 0 is not used then, because
    // setPosition() checks for a landing only after a seek was sent.
    m_keyFrom = m_position.value_or(0);
    update();
    accessibleValueChanged();
    if (m_keySought && m_onSeek)
        m_onSeek(*m_keyTime);
}

void ChipTimeline::focusOutEvent(QFocusEvent *event)
{
    // Leaving the control drops a target not yet confirmed with Return; a seek already sent is not
    // taken back.
    if (m_keyTime) {
        m_keyTime.reset();
        m_keySought = false;
        update();
        accessibleValueChanged();
    }
    M8Control::focusOutEvent(event);
}

void ChipTimeline::hideEvent(QHideEvent *event)
{
    // Nothing of a gesture or a pointer survives leaving the screen.
    m_pressX.reset();
    m_grab.reset();
    setPointerCursor(std::nullopt);
    M8Control::hideEvent(event);
}

} // namespace quillo
