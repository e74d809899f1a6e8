/*
 * Turns peak readings into a dot whose colour grades the level. setPeakDB() passes a new reading
 * through held(), tone() grades the resulting hold, and followTone() starts a colour fade when the
 * grade changes. The level a hold shows depends on the clock, so the tone is worked out again at
 * each paint as well. A latched clip overrides the hold until the owner clears it.
 */
#include "design/components/M8LevelDot.h"

#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/Paint.h"

#include <QPainter>

#include <cmath>

namespace quillo {

namespace {

constexpr double kSilentDB = -60;
constexpr double kDashBase = 9;

QString dash()
{
    return QString(QChar(0x2014));
}

} // namespace

// No reading drops the hold. A reading at or above the level now shown starts a new hold: with -12
// showing, -6 replaces it and -20 leaves it alone. A NaN reading starts no hold and, since the
// comparison fails, leaves an existing one in place.
std::optional<M8LevelHold> M8LevelDot::held(const std::optional<M8LevelHold> &hold,
                                            std::optional<float> reading, Clock::TimePoint now)
{
    if (!reading)
        return std::nullopt;
    const double level = double(*reading);
    if (!hold)
        return std::isnan(level) ? std::nullopt : std::optional(M8LevelHold{level, now});
    if (hold->shown(now) <= level)
        return M8LevelHold{level, now};
    return hold;
}

// The order of the tests matters: latch, missing hold, silence and full scale come before the
// rules for each side. For an input with target -18, -18 is ok, -17.9 warns and 0 is an error; for
// an output, -1.5 is ok and exactly -1 already warns.
M8Tone M8LevelDot::tone(const Side &side, const std::optional<M8LevelHold> &hold, bool latched,
                        Clock::TimePoint now)
{
    if (latched)
        return M8Tone::err;
    if (!hold)
        return M8Tone::neutral;
    const double shown = hold->shown(now);
    // Without the NaN test every later comparison would be false and the result would be warn.
    if (std::isnan(shown) || shown <= kSilentDB)
        return M8Tone::neutral;
    if (shown >= 0)
        return M8Tone::err;
    if (side.kind == Side::Kind::input)
        return shown <= side.targetDB ? M8Tone::ok : M8Tone::warn;
    return shown < -1 ? M8Tone::ok : M8Tone::warn;
}

QColor M8LevelDot::toneColour(M8Tone tone, const M8Theme::Palette &palette)
{
    switch (tone) {
    case M8Tone::ok:
        return palette.ok;
    case M8Tone::warn:
        return palette.warn;
    case M8Tone::err:
        return palette.err;
    case M8Tone::neutral:
    // tone() does not return accent; it is listed so that the switch names each tone and shares
    // the neutral colour.
    case M8Tone::accent:
        break;
    }
    return palette.lcdDim;
}

QString M8LevelDot::toneName(M8Tone tone)
{
    switch (tone) {
    case M8Tone::ok:
        return QStringLiteral("Good");
    case M8Tone::warn:
        return QStringLiteral("Hot");
    case M8Tone::err:
        return QStringLiteral("Clipped");
    case M8Tone::neutral:
    case M8Tone::accent:
        break;
    }
    return QStringLiteral("No signal");
}

QString M8LevelDot::help(const Side &side, bool available)
{
    if (!available)
        return QStringLiteral("Levels show while the live preview plays");
    if (side.kind == Side::Kind::input)
        return QStringLiteral("What the plugin receives: green up to TARGET, orange above, red at "
                              "full scale — red clears itself, or click it");
    return QStringLiteral("What the slot hands on: orange within 1 dB of full scale, red at it — "
                          "red clears itself, or click it");
}

M8LevelDot::M8LevelDot(const Side &side, QWidget *parent) : M8PressableButton(parent), m_side(side)
{
    setOverhang(kFocusRingReach);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    // Must come before refresh(), where a change of tone would start its fade from this colour.
    m_fromColour = toneColour(m_tone, theme().m8Palette());
    connect(&m_toneMix, &AnimatedValue::valueChanged, this, [this] { update(); });
    refresh();
}

void M8LevelDot::setSide(const Side &side)
{
    if (side == m_side)
        return;
    m_side = side;
    refresh();
}

void M8LevelDot::setAccessibleLabel(const QString &label)
{
    m_accessibleLabel = label;
    refresh();
}

void M8LevelDot::setPeakDB(std::optional<float> peakDB)
{
    // NaN never equals itself, so a NaN reading always counts as new, as any change does.
    if (peakDB == m_peakDB)
        return;
    m_peakDB = peakDB;
    // The hold is updated before followTone(), which grades m_hold rather than the raw reading.
    m_hold = held(m_hold, m_peakDB, clock().now());
    followTone();
    update();
}

void M8LevelDot::setLatched(bool latched)
{
    if (latched == m_latched)
        return;
    m_latched = latched;
    refresh();
}

void M8LevelDot::setAvailable(bool available)
{
    if (available == m_available)
        return;
    m_available = available;
    refresh();
}

M8Tone M8LevelDot::currentTone() const
{
    return tone(m_side, m_hold, m_latched, clock().now());
}

// The target colour is looked up on each call, so it follows the theme, while the starting colour
// stays as captured at the last change of tone.
QColor M8LevelDot::shownColour() const
{
    return Paint::mix(m_fromColour, toneColour(m_tone, theme().m8Palette()), m_toneMix.value());
}

QString M8LevelDot::accessibleValueText() const
{
    // Grades the hold at this moment instead of reading m_tone, which may date from the last
    // paint.
    return toneName(currentTone());
}

QSize M8LevelDot::boundsSizeHint() const
{
    return {int(kWidth), int(kMinimumHeight)};
}

void M8LevelDot::paintLabel(QPainter &painter)
{
    // The held level can change with time alone, so a repaint without a new reading may still find
    // a new tone.
    followTone();
    const QRectF frame = bounds();
    if (m_available) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(shownColour());
        painter.drawEllipse(QRectF(frame.center().x() - kDotSize / 2,
                                   frame.center().y() - kDotSize / 2, kDotSize, kDotSize));
    } else {
        painter.setFont(theme().m8Typography().monoFont(kDashBase, QFont::Bold));
        painter.setPen(theme().m8Palette().ink2);
        // The dash may be wider than the frame: centre it on the frame's middle.
        painter.drawText(QRectF(frame.center().x() - 50, frame.top(), 100, frame.height()),
                         Qt::AlignCenter, dash());
    }
    if (KeyboardFocus::showsRing(*this))
        drawFocusRing(painter, frame, 4);
}

void M8LevelDot::click()
{
    // Only asks: the latch stays set until the owner calls setLatched(false).
    if (m_latched)
        Q_EMIT clearRequested();
}

void M8LevelDot::showEvent(QShowEvent *event)
{
    // Coming on screen takes the current reading afresh, as a change would.
    m_hold = held(m_hold, m_peakDB, clock().now());
    followTone();
    update();
    M8PressableButton::showEvent(event);
}

void M8LevelDot::refresh()
{
    if (!m_accessibleLabel.isEmpty())
        setAccessibleName(m_accessibleLabel);
    else
        setAccessibleName(m_side.kind == Side::Kind::input ? QStringLiteral("Input level")
                                                           : QStringLiteral("Output level"));
    setToolTip(help(m_side, m_available));
    followTone();
    update();
}

void M8LevelDot::followTone()
{
    const M8Tone now = currentTone();
    if (now != m_tone) {
        // The colour on screen is captured before m_tone and the mix change, since it is computed
        // from both. If err arrives halfway through a fade from ok to warn, the new fade starts
        // from that half-mixed colour instead of jumping.
        m_fromColour = shownColour();
        m_tone = now;
        m_toneMix.setValue(0);
        m_toneMix.animateTo(1);
        accessibleValueChanged();
    }
}

} // namespace quillo
