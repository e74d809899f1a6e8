/*
 * Implements the learn-mode lamp, banner and switch. The lamp and the switch keep a plain bool for
 * their logical state and an AnimatedValue for its look: setters and clicks change both, value
 * changes call update(), and painting blends colours by the animated amount. The switch also
 * follows the nearest learn context, from which it takes the key label for its tooltip. Each
 * control reserves an overhang for its glow and draws that glow before the shape.
 */
#include "design/M8MIDILearnControls.h"

#include "design/GlowCache.h"
#include "design/M8GlowModifier.h"
#include "design/M8MIDILearnKey.h"
#include "design/Theme.h"
#include "design/components/Paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

constexpr double kCaptionTracking = 1;
const QString kCaptionOff = QStringLiteral("MIDI LEARN");
const QString kCaptionOn = QStringLiteral("MIDI LEARN ON");

QPainterPath roundedRect(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A circle with a 1 pt rim inside its edge.
void drawRimmedCircle(QPainter &painter, const QRectF &rect, const QColor &fill, const QColor &rim)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(rect);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(rim, 1));
    // The rim's pen is 1 wide and centred on its path, so the path is inset by half of that. On an
    // 8 pt circle the path is 7 across and the rim ends at the fill's edge.
    painter.drawEllipse(rect.adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace

QFont midiLearnFont(const M8Theme::Typography &typography)
{
    // Size hints, eliding and painting all take the font from here. Measuring with another font or
    // tracking would cut text that fits or let it overrun.
    QFont font = typography.monoFont(M8Theme::baseSize(M8Theme::TextRole::micro), QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, kCaptionTracking);
    return font;
}

// The activity lamp.

M8MIDIActivityLED::M8MIDIActivityLED(QWidget *parent) : M8Control(parent)
{
    // The glow falls outside the bounds. Rounding up keeps a fractional reach from being clipped.
    setOverhang(int(std::ceil(GlowCache::reach(kGlowRadius))));
    connect(&m_amount, &AnimatedValue::valueChanged, this, [this] { update(); });
}

void M8MIDIActivityLED::setLit(bool lit)
{
    if (lit == m_lit)
        return;
    // Set before the accessibility notice, because accessibleValueText() answers from m_lit and
    // not from the animated amount.
    m_lit = lit;
    m_amount.animateTo(lit ? 1 : 0);
    accessibleValueChanged();
}

QString M8MIDIActivityLED::accessibleValueText() const
{
    return m_lit ? QStringLiteral("Receiving") : QStringLiteral("Quiet");
}

QSize M8MIDIActivityLED::boundsSizeHint() const
{
    return {int(kSize), int(kSize)};
}

void M8MIDIActivityLED::paintControl(QPainter &painter)
{
    const auto &palette = theme().m8Palette();
    const QColor &accent = theme().m8Accent();
    const double lit = m_amount.value();
    // Centred at a fixed size, so bounds larger than the hint leave the lamp at 8 pt.
    const QRectF circle(bounds().center() - QPointF(kSize, kSize) / 2, QSizeF(kSize, kSize));
    QPainterPath shape;
    shape.addEllipse(circle);
    M8GlowModifier{true, kGlowRadius}.draw(painter, shape, glowCache(), lit);
    drawRimmedCircle(painter, circle, Paint::mix(palette.bg3, accent, lit),
                     Paint::mix(palette.border0, accent, lit));
}

// The learn strip.

namespace {
constexpr double kStripPadX = 12;
constexpr double kStripPadY = 4;
constexpr double kStripDot = 6;
constexpr double kStripSpacing = 8;
constexpr double kStripRadius = 4;
} // namespace

M8MIDILearnStrip::M8MIDILearnStrip(const QString &text, QWidget *parent)
    : M8Control(parent), m_text(text)
{
    setOverhang(int(std::ceil(GlowCache::reach(kGlowRadius))));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void M8MIDILearnStrip::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The width hint depends on the text, so the layout has to ask again.
    updateGeometry();
    update();
    // The fallback name is the text itself, so a new text is announced as a name change.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

QRectF M8MIDILearnStrip::textRect() const
{
    // The text begins 12 + 6 + 8 = 26 from the left edge. A strip 200 wide leaves 200 - 26 - 12 =
    // 162 for it.
    const double left = kStripPadX + kStripDot + kStripSpacing;
    return bounds().adjusted(left, kStripPadY, -kStripPadX, -kStripPadY);
}

QString M8MIDILearnStrip::shownText() const
{
    const QFontMetricsF metrics(midiLearnFont(theme().m8Typography()));
    // Upper-casing comes before measuring, since capitals are usually wider than the text as
    // given.
    return metrics.elidedText(m_text.toUpper(), Qt::ElideRight, textRect().width());
}

QSize M8MIDILearnStrip::boundsSizeHint() const
{
    const QFontMetricsF metrics(midiLearnFont(theme().m8Typography()));
    const double width =
        2 * kStripPadX + kStripDot + kStripSpacing + metrics.horizontalAdvance(m_text.toUpper());
    // The taller of dot and text line decides the height, with 4 added above and below.
    const double height = std::max(kStripDot, metrics.height()) + 2 * kStripPadY;
    return {int(std::ceil(width)), int(std::ceil(height))};
}

QSize M8MIDILearnStrip::boundsMinimumSizeHint() const
{
    // Counts the padding and dot but no text: 24 + 6 + 8 = 38. A layout may shrink the strip that
    // far, and shownText() elides to match.
    return {int(2 * kStripPadX + kStripDot + kStripSpacing), boundsSizeHint().height()};
}

void M8MIDILearnStrip::paintControl(QPainter &painter)
{
    const QColor &accent = theme().m8Accent();
    const QPainterPath plate = roundedRect(bounds(), kStripRadius);
    M8GlowModifier{true, kGlowRadius}.draw(painter, plate, glowCache());
    painter.fillPath(plate, accent);
    const double middle = bounds().center().y();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRectF(kStripPadX, middle - kStripDot / 2, kStripDot, kStripDot));
    painter.setPen(Qt::black);
    painter.setFont(midiLearnFont(theme().m8Typography()));
    painter.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

// The MIDI LEARN button.

namespace {
constexpr double kButtonPadX = 8;
constexpr double kLampSize = 8;
constexpr double kLampInset = 2;
constexpr double kButtonSpacing = 6;
} // namespace

// With the key label "L" the off text starts "MIDI learn (L): assign" and the on text ends "Escape
// or L ends". Without a label both parts drop out and the sentences still read whole.
QString M8MIDILearnButton::helpText(bool on, const std::optional<QString> &learnKey)
{
    if (on) {
        return QStringLiteral("MIDI learn is on: click a knob or switch, then move a control on "
                              "your MIDI device. Delete forgets, Escape") +
               (learnKey ? QStringLiteral(" or ") + *learnKey : QString()) +
               QStringLiteral(" ends");
    }
    return QStringLiteral("MIDI learn") +
           (learnKey ? QStringLiteral(" (") + *learnKey + QStringLiteral(")") : QString()) +
           QStringLiteral(": assign knobs and switches to a MIDI controller");
}

M8MIDILearnButton::M8MIDILearnButton(QWidget *parent) : M8PressableButton(parent)
{
    setOverhang(int(std::ceil(GlowCache::reach(kGlowRadius))));
    connect(&m_onAmount, &AnimatedValue::valueChanged, this, [this] { update(); });
    // paintLabel() mixes in hoverAmount(), so steps of the hover animation need a repaint as well.
    connect(&hoverAnimation(), &AnimatedValue::valueChanged, this, [this] { update(); });
    // The button owns the follower as its parent, so no pointer is kept. When a key is already
    // above the button, the callback runs during this construction. The changed() after it sets
    // the first tooltip for the case where no key is found.
    new M8MIDILearnFollower(this, [this](const M8MIDILearnContext &context) {
        m_learnKey = context.learnKey;
        changed();
    });
    changed();
}

void M8MIDILearnButton::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    // Does not emit toggled(), so an owner can pass its value back from a toggled() handler
    // without starting a loop.
    m_onAmount.setValue(on ? 1 : 0);
    changed();
}

QString M8MIDILearnButton::caption() const
{
    return m_on ? kCaptionOn : kCaptionOff;
}

QString M8MIDILearnButton::accessibleValueText() const
{
    return m_on ? QStringLiteral("On") : QStringLiteral("Off");
}

void M8MIDILearnButton::click()
{
    m_on = !m_on;
    // An owner that answers toggled() with setOn() of the same value meets the early return there,
    // so this animation runs on undisturbed.
    m_onAmount.animateTo(m_on ? 1 : 0, kFlipMs);
    changed();
    // Emitted last, so handlers find isOn(), caption() and the tooltip already switched.
    Q_EMIT toggled(m_on);
}

void M8MIDILearnButton::changed()
{
    setToolTip(helpText(m_on, m_learnKey));
    update();
    // In this event `checked` marks which state changed, not its new value. That is why it is true
    // when switching off too; the value comes from accessibleChecked().
    QAccessibleStateChangeEvent event(this, [] {
        QAccessible::State state;
        state.checked = true;
        return state;
    }());
    QAccessible::updateAccessibility(&event);
}

QSize M8MIDILearnButton::boundsSizeHint() const
{
    // The caption reserves the wider text, so both states are as wide.
    const QFontMetricsF metrics(midiLearnFont(theme().m8Typography()));
    // The fixed part is 16 + 8 + 6 = 30, the same amount paintLabel() takes off the width for its
    // caption.
    const double width =
        2 * kButtonPadX + kLampSize + kButtonSpacing + metrics.horizontalAdvance(kCaptionOn);
    const double height = std::max({kMinHeight, kLampSize, metrics.height()});
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void M8MIDILearnButton::paintLabel(QPainter &painter)
{
    const auto &palette = theme().m8Palette();
    const QColor &accent = theme().m8Accent();
    const double on = m_onAmount.value();
    const double hover = hoverAmount();
    // Inset by half the 1 pt border so that the stroke stays within the bounds.
    const QPainterPath plate = roundedRect(bounds().adjusted(0.5, 0.5, -0.5, -0.5), kStripRadius);
    M8GlowModifier{true, kGlowRadius}.draw(painter, plate, glowCache(), on);
    // The hover blend is worked out first and serves as the off end of the blend towards the
    // accent.
    painter.fillPath(plate, Paint::mix(Paint::mix(palette.bg2, palette.bg3, hover), accent, on));
    painter.strokePath(plate, QPen(Paint::mix(palette.border0, accent, on), 1));

    const double middle = bounds().center().y();
    const QRectF lamp(kButtonPadX, middle - kLampSize / 2, kLampSize, kLampSize);
    drawRimmedCircle(painter, lamp, Paint::mix(palette.bg3, palette.bgLCD, on),
                     Paint::mix(palette.border0, palette.bgLCD, on));
    QColor core = accent;
    // The core keeps the accent colour and fades by alpha, so at `on` 0 it is fully transparent
    // and the lamp looks empty. It is 8 - 2 * 2 = 4 across.
    core.setAlphaF(float(core.alphaF() * on));
    painter.setPen(Qt::NoPen);
    painter.setBrush(core);
    painter.drawEllipse(lamp.adjusted(kLampInset, kLampInset, -kLampInset, -kLampInset));

    const QColor ink = Paint::mix(Paint::mix(palette.ink2, palette.ink0, hover), Qt::black, on);
    painter.setPen(ink);
    painter.setFont(midiLearnFont(theme().m8Typography()));
    const double left = kButtonPadX + kLampSize + kButtonSpacing;
    painter.drawText(QRectF(left, 0, bounds().width() - left - kButtonPadX, bounds().height()),
                     Qt::AlignLeft | Qt::AlignVCenter, caption());
}

} // namespace quillo
