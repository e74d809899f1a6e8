/*
 * Turns mouse, key and accessibility input into requested values and paints a dial from the value
 * last given. Every input path ends in send(), which calls the callback and leaves m_value alone;
 * the picture changes once the owner answers with setValue(), which also announces the change and
 * repaints. dialRect() is the shared geometry for painting, hit testing and hover. A drag lives in
 * two optionals: m_pressPoint from the press on, m_dragStart once the pointer has really moved.
 */
#include "remote/ui/M8MonitorKnob.h"

#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/M8LEDToggle.h"
#include "remote/ui/M8MonitorKey.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillo {

namespace {

// Half of this is 23 around the dial's centre. The focus ring's outer edge lies at 16 + 4 + 1 =
// 21, or 21.63 at the full hover scale, so it still fits.
constexpr double kHeight = 46;
constexpr double kHoverScale = 1.03;

// NaN and both infinities become 0, so +infinity draws as empty, not as full.
double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

double M8MonitorKnob::angle(double value)
{
    value = finiteOrZero(value);
    if (value <= 0)
        return -135;
    // The sweep is 270 degrees with the gap at the bottom: 0.25 gives -67.5, 0.5 gives 0 (straight
    // up), and 1.4 stops at +135.
    return std::min(value, 1.0) * 270 - 135;
}

int M8MonitorKnob::percent(double value)
{
    return int(std::round(std::clamp(finiteOrZero(value), 0.0, 1.0) * 100));
}

qint64 M8MonitorKnob::announcedPercent(double value)
{
    // A value of 1.4 gives 140 here, while percent() gives 100. Even a finite value can overflow
    // to infinity when multiplied; the two end checks catch that before the cast, which is
    // undefined for a double out of range.
    const double percent = std::round(finiteOrZero(value) * 100);
    // Beyond what a whole number holds: the nearest end.
    if (percent >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (percent <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(percent);
}

double M8MonitorKnob::dragged(double start, double dy)
{
    // Widget y grows downwards, so moving up raises the value: from 0.5, a dy of -30 gives 0.5 +
    // 30 / 120 = 0.75.
    return std::clamp(start - dy / kDragRange, 0.0, 1.0);
}

double M8MonitorKnob::stepped(double value, int direction)
{
    return std::clamp(value + direction * kStep, 0.0, 1.0);
}

M8MonitorKnob::M8MonitorKnob(const QString &title, QWidget *parent)
    : QWidget(parent), m_title(title)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events arrive only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(M8LEDToggle::capitalized(title));
    connect(&m_hover, &M8HoverModifier::amountChanged, this, [this] { update(); });
    // A theme change can alter the legend font and with it the title's width, so the size hint is
    // renewed as well as the picture.
    connect(&Theme::current(), &Theme::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void M8MonitorKnob::setValue(double value)
{
    // NaN never equals itself; without the second test each repeated NaN would be announced and
    // repainted again.
    if (value == m_value || (std::isnan(value) && std::isnan(m_value)))
        return;
    m_value = value;
    accessibleValueChanged();
    update();
}

QString M8MonitorKnob::accessibleValueText() const
{
    return QStringLiteral("%1 percent").arg(announcedPercent(m_value));
}

std::optional<M8AccessibleRange> M8MonitorKnob::accessibleRange() const
{
    // The current value can lie outside the 0 to 100 given here, because announcedPercent() does
    // not clamp. The step is 5.
    return M8AccessibleRange{double(announcedPercent(m_value)), 0, 100, kStep * 100};
}

void M8MonitorKnob::accessibleSetValue(double value)
{
    // Compared with the rounded percent, so writing back the number just read changes nothing: at
    // 0.333 a request for 33 is dropped and does not become 0.33.
    if (value != announcedPercent(m_value))
        send(value / 100);
}

void M8MonitorKnob::accessibleAdjust(int direction)
{
    // Only the sign of `direction` counts; zero sends nothing.
    if (direction > 0)
        send(std::min(m_value + kStep, 1.0));
    else if (direction < 0)
        send(std::max(m_value - kStep, 0.0));
}

void M8MonitorKnob::send(double value)
{
    if (m_set)
        m_set(value);
}

QSize M8MonitorKnob::sizeHint() const
{
    const double title = QFontMetricsF(m8MonitorLegendFont()).horizontalAdvance(m_title);
    const double readout = std::max(
        kReadoutWidth, QFontMetricsF(m8MonitorLegendFont(false)).horizontalAdvance("100%"));
    // Room for the focus ring and the shadow around the dial.
    return QSize(int(std::ceil(title + kSpacing + kDial + kSpacing + readout)) + 4, int(kHeight));
}

QRectF M8MonitorKnob::dialRect() const
{
    const double title = QFontMetricsF(m8MonitorLegendFont()).horizontalAdvance(m_title);
    // The title is measured with the same font as in sizeHint(), so the dial sits where room was
    // reserved. At a height of 46 its top is at 7.
    return QRectF(title + kSpacing, (height() - kDial) / 2, kDial, kDial);
}

bool M8MonitorKnob::onDial(const QPointF &point) const
{
    const QPointF d = point - dialRect().center();
    // Compares squared distances: the radius is 16, so the limit is 32 * 32 / 4 = 256. The corners
    // of dialRect() do not count.
    return d.x() * d.x() + d.y() * d.y() <= kDial * kDial / 4;
}

void M8MonitorKnob::paintEvent(QPaintEvent *)
{
    const Theme &t = Theme::current();
    const M8Theme::Monitor &monitor = t.monitor();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF dial = dialRect();

    painter.setFont(m8MonitorLegendFont());
    painter.setPen(monitor.emboss);
    painter.drawText(QRectF(0, 0, dial.left() - kSpacing, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, m_title);

    painter.save();
    const double scale = 1 + (kHoverScale - 1) * m_hover.amount();
    // Move, scale, move back: the dial grows about its own centre. The title is already drawn and
    // the readout follows the restore, so neither grows.
    painter.translate(dial.center());
    painter.scale(scale, scale);
    painter.translate(-dial.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(M8Theme::partShade());
    painter.drawEllipse(dial.adjusted(-2, -2, 2, 2).translated(2, 3));
    QRadialGradient body(dial.left() + 0.36 * kDial, dial.top() + 0.30 * kDial, kDial);
    body.setStops({{0, monitor.keyHi},
                   {0.16, monitor.keyHi},
                   {0.17, monitor.keyLo},
                   {0.55, monitor.keyLo},
                   {0.56, monitor.keyIn},
                   {1, monitor.keyIn}});
    painter.setBrush(body);
    painter.drawEllipse(dial);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(monitor.ink, 2));
    // The pen is 2 wide and the ellipse inset by 1, so the stroke's outer edge falls on the dial's
    // edge.
    painter.drawEllipse(dial.adjusted(1, 1, -1, -1));

    painter.save();
    painter.translate(dial.center());
    painter.rotate(angle(m_value));
    // Relative to the dial's centre, reaching from 13 to 3 above it; the rotation, clockwise for
    // positive angles, swings it into place.
    const QRectF pointer(-2, -8 - 5, 4, 10);
    painter.setBrush(t.m8Accent());
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(pointer, 2, 2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(monitor.ink, 1));
    painter.drawRoundedRect(pointer.adjusted(0.5, 0.5, -0.5, -0.5), 1.5, 1.5);
    painter.restore();

    // The inner restore brought back the empty brush set before the pointer, so this ellipse is an
    // outline and leaves the dial visible.
    if (ringOpacity() > 0) {
        painter.setOpacity(ringOpacity());
        painter.setPen(QPen(t.m8Accent(), 2));
        painter.drawEllipse(dial.adjusted(-4, -4, 4, 4));
        painter.setOpacity(1);
    }
    painter.restore();

    painter.setFont(m8MonitorLegendFont(false));
    painter.setPen(monitor.keyInk);
    const double left = dial.right() + kSpacing;
    painter.drawText(QRectF(left, 0, width() - left, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("%1%").arg(percent(m_value)));
}

void M8MonitorKnob::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !onDial(event->position())) {
        // The base class ignores the press, which lets it travel on to the parent widget.
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressPoint = event->position();
    m_dragStart.reset();
    event->accept();
}

void M8MonitorKnob::mouseMoveEvent(QMouseEvent *event)
{
    m_hover.setEnabled(isEnabled());
    // Runs on each move, with or without a button; the code below the press check is for drags
    // alone.
    m_hover.setPointerInside(onDial(event->position()));
    if (!m_pressPoint)
        return;
    const QPointF moved = event->position() - *m_pressPoint;
    if (!m_dragStart) {
        // Less than one logical pixel of travel in any direction is still a click and sends
        // nothing.
        if (std::hypot(moved.x(), moved.y()) < 1)
            return;
        m_dragStart = m_value;
    }
    // Computed from the start value and the whole distance since the press, not from the last
    // move, so rounding never adds up: from 0.4, 36 down gives 0.1.
    send(dragged(*m_dragStart, moved.y()));
}

void M8MonitorKnob::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressPoint.reset();
    m_dragStart.reset();
    QWidget::mouseReleaseEvent(event);
}

void M8MonitorKnob::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        send(stepped(m_value, 1));
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        send(stepped(m_value, -1));
        break;
    case Qt::Key_Home:
        send(0);
        break;
    case Qt::Key_End:
        send(1);
        break;
    default:
        // Keys not handled here go to the base class, which ignores them so that the parent can
        // use them; returning skips the accept() below.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void M8MonitorKnob::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // ringOpacity() reads the focus directly, so a repaint is all the ring needs.
    update();
}

void M8MonitorKnob::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void M8MonitorKnob::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hover.setPointerInside(false);
}

void M8MonitorKnob::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Disabling can happen under a resting pointer, when no move event would tell the hover.
    if (event->type() == QEvent::EnabledChange)
        m_hover.setEnabled(isEnabled());
}

} // namespace quillo
