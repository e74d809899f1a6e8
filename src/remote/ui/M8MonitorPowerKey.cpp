/*
 * Draws the round power key with its lamp and legend, and decides from the link's state what the
 * key says and does. powerKeySpec() is a pure mapping; whoever owns the key passes its title and
 * help on through the setters and installs the action. The cap paints itself and takes the clicks,
 * while the surrounding widget places it, paints the legend and forwards each click to the action.
 */
#include "remote/ui/M8MonitorPowerKey.h"

#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/M8LEDToggle.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace quillo {

namespace {

constexpr double kLamp = 7;
// From the cap's centre to the lamp's centre. On a 32 pixel cap the lamp covers x 34 to 41 and y
// -3 to 4, outside the circle, so a larger lamp or offset must still fit the overhang set in the
// constructor.
constexpr QPointF kLampOffset(21.5, -15.5);
constexpr double kGlyph = 14;

} // namespace

QPainterPath m8PowerGlyphPath(const QRectF &rect)
{
    // The symbol is designed on a 16 unit grid; at 14 pixels a unit is 0.875 and the ring's radius
    // about 4.8.
    const double u = rect.width() / 16;
    const QPointF centre(rect.left() + 8 * u, rect.top() + 8.16 * u);
    const double radius = 5.5 * u;
    QPainterPath path;
    path.moveTo(rect.left() + 8 * u, rect.top() + 1.5 * u);
    path.lineTo(rect.left() + 8 * u, rect.top() + 7.5 * u);
    // Angles grow downwards on screen; Qt's arcs grow counter-clockwise, hence the signs.
    const double start = -49 * M_PI / 180;
    // Moving to the arc's start first keeps arcTo() from joining the stem to the ring. The arc
    // runs clockwise from 49° to 131°, leaving a gap of 82° centred on the top.
    path.moveTo(centre + radius * QPointF(std::cos(start), std::sin(start)));
    path.arcTo(QRectF(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)), 49, -278);
    return path;
}

PowerKeySpec powerKeySpec(const M8RemoteState &state)
{
    using StateKind = M8RemoteState::Kind;
    // The kinds that map to `connect` are repeated in RemoteControlsStrip::pressPowerKey(), so
    // change both together.
    switch (state.kind) {
    case StateKind::diskMode:
        return {"CONNECT", PowerKeyAction::unavailable, "The M8 is in USB drive mode"};
    case StateKind::lost:
        return {"CONNECT", PowerKeyAction::connect, "Connect again"};
    case StateKind::noM8:
        return {"CONNECT", PowerKeyAction::unavailable, "Connect the M8 by USB first"};
    case StateKind::ready:
        return {"CONNECT", PowerKeyAction::connect, "Mirror the M8's screen"};
    case StateKind::connecting:
        return {"CANCEL", PowerKeyAction::cancel, "Stop connecting"};
    case StateKind::live:
        return {"DISCONNECT", PowerKeyAction::disconnect, "Stop mirroring the M8"};
    case StateKind::portBusy:
        return {"RETRY", PowerKeyAction::connect, "Try the port again"};
    case StateKind::portGone:
        return {"DISCONNECT", PowerKeyAction::disconnect, "Stop waiting for the M8 to come back"};
    }
    return {"CONNECT", PowerKeyAction::unavailable, {}};
}

M8MonitorPowerCap::M8MonitorPowerCap(QWidget *parent) : M8PressableButton(parent), m_lamp(*this)
{
    setPressableStyle({1.03, 0.96});
    setDimsWhenDisabled(true);
    // Room for the shadow below right and the lamp above right.
    setOverhang(QMargins(2, 4, 12, 6));
    // The lamp is painted by the cap and is no widget here, so its changes have to repaint the
    // cap.
    connect(&m_lamp, &M8MonitorLamp::changed, this, [this] { update(); });
}

QSize M8MonitorPowerCap::boundsSizeHint() const
{
    return QSize(int(kSize), int(kSize));
}

bool M8MonitorPowerCap::hitTest(const QPointF &widgetPoint) const
{
    const QPointF d = widgetPoint - bounds().center();
    // Compares squared distances with 16² = 256: a point 11 right and 11 down gives 242 and hits,
    // 12 and 12 gives 288 and misses.
    return d.x() * d.x() + d.y() * d.y() <= kSize * kSize / 4;
}

void M8MonitorPowerCap::paintLabel(QPainter &painter)
{
    const Theme &t = theme();
    const M8Theme::Monitor &monitor = t.monitor();
    const QRectF cap = bounds();
    const QPointF centre = cap.center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(M8Theme::partShade());
    painter.drawEllipse(cap.adjusted(-2, -2, 2, 2).translated(2, 3));

    QLinearGradient face(cap.topLeft(), cap.bottomLeft());
    face.setStops(m8KeyFaceStops(monitor));
    painter.setBrush(face);
    painter.drawEllipse(cap);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(monitor.ink, 2));
    // Inset by half the pen's width, so the rim stays inside the cap. The brush was cleared before
    // this, and the glyph below relies on that too: its open ring would otherwise be filled.
    painter.drawEllipse(cap.adjusted(1, 1, -1, -1));

    QColor ink = monitor.keyInk;
    ink.setAlphaF(float(0.85 + 0.15 * hoverAmount()));
    QPen glyph(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    glyph.setMiterLimit(10);
    painter.setPen(glyph);
    painter.drawPath(
        m8PowerGlyphPath(QRectF(centre - QPointF(kGlyph / 2, kGlyph / 2), QSizeF(kGlyph, kGlyph))));

    const QRectF lamp(centre + kLampOffset - QPointF(kLamp / 2, kLamp / 2), QSizeF(kLamp, kLamp));
    m_lamp.paint(painter, lamp);
    painter.restore();
}

M8MonitorPowerKey::M8MonitorPowerKey(QWidget *parent)
    : QWidget(parent), m_cap(new M8MonitorPowerCap(this))
{
    connect(m_cap, &M8PressableButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    connect(&Theme::current(), &Theme::changed, this, [this] {
        updateGeometry();
        update();
    });
}

// The width reserved for the legend is fixed, so a new text needs a repaint but no new layout. The
// cap shows only a symbol and therefore gets the legend as its accessible name.
void M8MonitorPowerKey::setLegend(const QString &legend)
{
    m_legend = legend;
    m_cap->setAccessibleName(M8LEDToggle::capitalized(legend));
    update();
}

// The tip belongs to the cap, so it does not appear over the legend.
void M8MonitorPowerKey::setHelp(const QString &help)
{
    m_cap->setToolTip(help);
}

QSize M8MonitorPowerKey::sizeHint() const
{
    const double height =
        std::max(M8MonitorPowerCap::kSize, QFontMetricsF(m8MonitorLegendFont()).height());
    // 32 + 12 + 90 = 134 pixels wide whatever the legend says.
    return QSize(int(M8MonitorPowerCap::kSize + kSpacing + kLegendWidth), int(std::ceil(height)));
}

void M8MonitorPowerKey::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const double top = (height() - M8MonitorPowerCap::kSize) / 2;
    m_cap->setGeometry(0, int(std::round(top)), int(M8MonitorPowerCap::kSize),
                       int(M8MonitorPowerCap::kSize));
}

void M8MonitorPowerKey::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Only the legend is dimmed here. Disabling this widget disables the child cap too, which dims
    // itself.
    painter.setOpacity(isEnabled() ? 1.0 : M8PressableButton::kDisabledOpacity);
    const QFont font = m8MonitorLegendFont();
    painter.setFont(font);
    painter.setPen(Theme::current().monitor().keyInk);
    const QRectF frame(M8MonitorPowerCap::kSize + kSpacing, 0, kLegendWidth, height());
    const QString text = QFontMetricsF(font).elidedText(m_legend, Qt::ElideRight, frame.width());
    painter.drawText(frame, Qt::AlignLeft | Qt::AlignVCenter, text);
}

void M8MonitorPowerKey::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

} // namespace quillo
