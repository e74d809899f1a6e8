/*
 * Draws two controls for the monitor: a key with a lamp and a legend, and an indicator with a
 * lamp, a title and an optional readout. Both hold an M8MonitorLamp, which keeps the LED state
 * with its fade and pulse and emits changed() whenever its owner has to repaint, so their setLED()
 * just passes the state on. Size hints and painting rely on the same fonts and spacings and have
 * to be changed together, or text is cut. A theme change also asks for a new size, as the font
 * follows the theme's type scale.
 */
#include "remote/ui/M8MonitorKey.h"

#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/M8LEDToggle.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

constexpr double kHaloRadius = 4;

double textWidth(const QFont &font, const QString &text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

} // namespace

M8Theme::FontChoice m8MonitorLegendFontChoice(const M8Theme::Typography &type)
{
    return {M8Theme::scaledSize(9, type.scale), QFont::Bold, M8Theme::FontDesign::monospaced};
}

QFont m8MonitorLegendFont(bool tracked)
{
    QFont font = M8Theme::font(m8MonitorLegendFontChoice(Theme::current().m8Typography()));
    // The spacing is part of the measured text width, so a text has to be measured and drawn with
    // the same `tracked` value.
    if (tracked)
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    return font;
}

QGradientStops m8KeyFaceStops(const M8Theme::Monitor &monitor)
{
    // A gradient keeps one colour per position: the split lies a hair after the last keyHi.
    const double split = std::nextafter(0.45, 1.0);
    // The two middle stops make a hard edge: on a cap 20 high the colours meet 9 below the top,
    // without a visible blend.
    return {{0, monitor.keyHi}, {0.45, monitor.keyHi}, {split, monitor.keyLo}, {1, monitor.keyLo}};
}

// The lamp is both a member and a QObject child of its owner. As a member it is destroyed first
// and leaves the child list, so the owner does not delete it again.
M8MonitorLamp::M8MonitorLamp(QWidget &owner) : QObject(&owner), m_owner(owner)
{
    connect(&m_pulse, &M8PulseModifier::changed, this, &M8MonitorLamp::changed);
    connect(&m_lit, &AnimatedValue::valueChanged, this, &M8MonitorLamp::changed);
}

bool M8MonitorLamp::setLED(M8MonitorLED led)
{
    if (led == m_led)
        return false;
    // Read before m_led changes: a move between two lit states alters the pulse but starts no
    // fade.
    const bool wasLit = m_led != M8MonitorLED::off;
    m_led = led;
    m_pulse.setActive(led == M8MonitorLED::pulsing);
    const double lit = led != M8MonitorLED::off ? 1.0 : 0.0;
    if (wasLit != (lit > 0)) {
        // A hidden owner takes the value at once and so does not appear in the middle of a fade.
        if (m_owner.isVisible())
            m_lit.animateTo(lit);
        else
            m_lit.setValue(lit);
    }
    // Needed even without a fade, since the indicator's title colour depends on the LED state
    // itself.
    Q_EMIT changed();
    return true;
}

void M8MonitorLamp::finish()
{
    m_lit.finish();
    m_pulse.finish();
}

void M8MonitorLamp::paint(QPainter &painter, const QRectF &lamp)
{
    const Theme &t = Theme::current();
    QPainterPath path;
    path.addEllipse(lamp);
    // Keeps `lit` and 1 - `lit` usable as opacities if the animated value leaves 0 to 1.
    const double lit = std::clamp(m_lit.value(), 0.0, 1.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // setOpacity() replaces the painter's opacity instead of multiplying it, so the incoming value
    // is included here. With 0.5 from the caller, a pulse of 0.8 and `lit` at 0.5, the lit fill is
    // drawn at 0.2.
    const double opacity = painter.opacity() * m_pulse.opacity();
    painter.setPen(Qt::NoPen);
    // The lit look fades in over the unlit one: the fill blends, rim and halo swap strength.
    // The halo lies beneath both fills.
    if (lit > 0) {
        painter.setOpacity(opacity * lit);
        m_glows.draw(painter, path, kHaloRadius, t.m8Accent());
        m_glows.draw(painter, path, M8PulseModifier::kGlowRadius, t.m8AccentGlow(),
                     m_pulse.glowStrength());
    }
    // The unlit fill keeps full strength during the fade, so the background does not shine through
    // half-way. At `lit` 0.25 the rim has 75 % and the accent fill 25 %. A fully lit lamp skips
    // this part.
    if (lit < 1) {
        painter.setOpacity(opacity);
        painter.fillPath(path, t.m8Palette().ink3);
        painter.setOpacity(opacity * (1 - lit));
        painter.setPen(QPen(M8Theme::partShade(), 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the 1 px rim within the lamp's circle.
        painter.drawEllipse(lamp.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (lit > 0) {
        painter.setOpacity(opacity * lit);
        painter.fillPath(path, t.m8Accent());
    }
    painter.restore();
}

M8MonitorKey::M8MonitorKey(const QString &legend, QWidget *parent)
    : M8PressableButton(parent), m_legend(legend), m_lamp(*this)
{
    setPressableStyle({1.02, 0.97});
    // Room for the drop shadow below right and the hover growth.
    setOverhang(QMargins(2, 2, 4, 5));
    setAccessibleName(M8LEDToggle::capitalized(legend));
    connect(&m_lamp, &M8MonitorLamp::changed, this, [this] { update(); });
    connect(&Theme::current(), &Theme::changed, this, [this] {
        updateGeometry();
        update();
    });
}

void M8MonitorKey::setLED(M8MonitorLED led)
{
    m_lamp.setLED(led);
}

void M8MonitorKey::setDown(bool down)
{
    if (down == m_down)
        return;
    m_down = down;
    // Comes after m_down is set, because accessibleValueText() reads it.
    accessibleValueChanged();
    update();
}

QString M8MonitorKey::accessibleValueText() const
{
    return m_down ? QStringLiteral("On") : QStringLiteral("Off");
}

void M8MonitorKey::click()
{
    // A click does not change m_down; whoever handles the action reports the new state through
    // setDown().
    if (m_action)
        m_action();
}

QSize M8MonitorKey::boundsSizeHint() const
{
    const QFont font = m8MonitorLegendFont();
    const double width = kPadding + kLamp + kSpacing + textWidth(font, m_legend) + kPadding;
    const double height = std::max(kMinHeight, QFontMetricsF(font).height());
    // Rounded up, as a text 40.2 wide would not fit into 40.
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void M8MonitorKey::paintLabel(QPainter &painter)
{
    const Theme &t = theme();
    const M8Theme::Monitor &monitor = t.monitor();
    const QRectF cap = bounds();
    QPainterPath shape;
    shape.addRoundedRect(cap, kRadius, kRadius);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A key that is down has no shadow and shows a shaded strip 3 px high along its top edge
    // instead, so it looks sunk.
    if (!m_down)
        painter.fillPath(shape.translated(2, 3), M8Theme::partShade());
    painter.save();
    // The inner save and restore confine the clip to the face; the border below is drawn without
    // it.
    painter.setClipPath(shape);
    if (m_down) {
        painter.fillRect(cap, monitor.keyIn);
        painter.fillRect(QRectF(cap.left(), cap.top(), cap.width(), 3), M8Theme::keyShade());
    } else {
        QLinearGradient face(cap.topLeft(), cap.bottomLeft());
        face.setStops(m8KeyFaceStops(monitor));
        painter.fillRect(cap, face);
    }
    painter.restore();
    painter.setPen(QPen(monitor.ink, 2));
    painter.setBrush(Qt::NoBrush);
    // The 2 px pen runs along its path's middle, so an inset of 1 keeps it within the cap, and a
    // radius smaller by 1 makes its outer edge follow the cap's corners.
    painter.drawRoundedRect(cap.adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);

    const QRectF lamp(cap.left() + kPadding, cap.center().y() - kLamp / 2, kLamp, kLamp);
    m_lamp.paint(painter, lamp);
    painter.setFont(m8MonitorLegendFont());
    // The legend's colour follows m_down, not the lamp: the two are set separately and may differ.
    painter.setPen(m_down ? t.m8Accent() : monitor.keyInk);
    const double left = lamp.right() + kSpacing;
    painter.drawText(QRectF(left, cap.top(), cap.right() - left, cap.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_legend);
    painter.restore();
}

M8MonitorIndicator::M8MonitorIndicator(const QString &title, QWidget *parent)
    : QWidget(parent), m_title(title), m_lamp(*this)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&m_lamp, &M8MonitorLamp::changed, this, [this] { update(); });
    connect(&Theme::current(), &Theme::changed, this, [this] { changed(); });
    changed();
}

void M8MonitorIndicator::setLED(M8MonitorLED led)
{
    m_lamp.setLED(led);
}

void M8MonitorIndicator::setDetail(std::optional<QString> detail)
{
    if (detail == m_detail)
        return;
    m_detail = std::move(detail);
    changed();
}

QStringList M8MonitorIndicator::texts() const
{
    QStringList texts{m_title};
    if (m_detail)
        texts << *m_detail;
    return texts;
}

void M8MonitorIndicator::changed()
{
    // Read as one element: the title and the readout together.
    setAccessibleName(texts().join(QLatin1Char(' ')));
    // With a fixed size policy the widget gets a new size only when its layout asks for the hint
    // again.
    updateGeometry();
    update();
}

QSize M8MonitorIndicator::sizeHint() const
{
    double width = M8MonitorKey::kLamp + kSpacing + textWidth(m8MonitorLegendFont(), m_title);
    // The readout is measured without letter spacing and the title with it, as paintEvent() draws
    // them.
    if (m_detail)
        width += kSpacing + textWidth(m8MonitorLegendFont(false), *m_detail);
    const double height =
        std::max(M8MonitorKey::kLamp, QFontMetricsF(m8MonitorLegendFont()).height());
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void M8MonitorIndicator::paintEvent(QPaintEvent *)
{
    const M8Theme::Monitor &monitor = Theme::current().monitor();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double middle = height() / 2.0;
    const QRectF lamp(0, middle - M8MonitorKey::kLamp / 2, M8MonitorKey::kLamp,
                      M8MonitorKey::kLamp);
    m_lamp.paint(painter, lamp);
    const QFont title = m8MonitorLegendFont();
    double left = lamp.right() + kSpacing;
    painter.setFont(title);
    // The title is muted while the LED is off; the readout keeps the normal ink.
    painter.setPen(led() == M8MonitorLED::off ? monitor.emboss : monitor.keyInk);
    painter.drawText(QRectF(left, 0, width() - left, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     m_title);
    if (!m_detail)
        return;
    // Uses the title's measured width, so the readout begins one spacing after it.
    left += textWidth(title, m_title) + kSpacing;
    painter.setFont(m8MonitorLegendFont(false));
    painter.setPen(monitor.keyInk);
    // A widget squeezed narrower than its title would give a negative width here, so it is held at
    // 0.
    painter.drawText(QRectF(left, 0, std::max(0.0, width() - left), height()),
                     Qt::AlignLeft | Qt::AlignVCenter, *m_detail);
}

} // namespace quillo
