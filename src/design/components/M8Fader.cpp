/*
 * Draws a vertical fader and turns pointer, wheel, key and assistive input into proposed values.
 * Input converges on propose(), which runs commit() and signals the owner; the shown value moves
 * only when the owner answers with setValue(). The static layout() computes the geometry that
 * paintControl() draws, while a child overlay repeats paintOverlay() above the thumb. MIDI learn
 * state flows through updateLearn(), which decides who receives the pointer, how far the fader
 * dims and what its tooltip and accessible name say.
 */
#include "design/components/M8Fader.h"

#include "design/Decoration.h"
#include "design/M8MIDILearnKey.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8AdjustKeys.h"
#include "design/components/M8ScrollCatcher.h"
#include "design/components/Range.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillo {

// Paints what lies over the thumb: the MIDI dot, the focus ring and the learn outline.
class M8Fader::Overlay : public QWidget
{
public:
    explicit Overlay(M8Fader *fader) : QWidget(fader), m_fader(fader)
    {
        markAsDecoration(*this);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // The overlay has the same geometry as the fader's whole rectangle, so paintOverlay() can use
    // the fader's coordinates unchanged.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_fader->paintOverlay(painter);
    }

private:
    M8Fader *m_fader;
};

double M8Fader::commit(double proposal, double lower, double upper, double step)
{
    // Snapped before it is clamped, so that both ends of the range can be reached also when
    // they are not multiples of the step. std::round takes halves away from zero.
    const double snapped = step > 0 ? step * std::round(proposal / step) : proposal;
    // With a range of 1 to 10 and a step of 3, a proposal of 1 snaps to 0 and is lifted back to 1,
    // 5 becomes 6, and 11 snaps to 12 and is cut to 10.
    return clamped(snapped, lower, upper);
}

// Coordinates start at zero in the top left corner of `size`, so a painter must first be moved to
// the bounds. At a width of 32 the track spans x 12 to 20.
M8Fader::Layout M8Fader::layout(QSizeF size, double value, std::optional<double> origin,
                                const QList<double> &ticks, std::optional<double> ghost,
                                const Position &position)
{
    const double width = size.width();
    const double height = size.height();
    Layout layout{};
    layout.trackLeft = (width - kTrackWidth) / 2;
    const double trackRight = layout.trackLeft + kTrackWidth;
    layout.track = QRectF(layout.trackLeft, 0, kTrackWidth, height);
    // Calling an empty std::function throws, so without a map only the track is laid out.
    if (!position)
        return layout;

    layout.ticks.reserve(ticks.size());
    for (double tick : ticks) {
        // Half a pixel of margin keeps a 1-wide mark whole at both ends: at a height of 128, y
        // stays within 0.5 to 127.5. The inner max keeps the limits in order for heights below 1,
        // as std::clamp requires.
        const double y = std::clamp(position(tick, height), 0.5, std::max(height - 0.5, 0.5));
        // The comparison is exact: a tick counts as the origin only when it is the same double.
        const bool isLong = origin && tick == *origin;
        const double length = isLong ? kLongTick : kShortTick;
        layout.ticks.append({y, isLong, QLineF(layout.trackLeft - length, y, layout.trackLeft, y),
                             QLineF(trackRight, y, trackRight + length, y)});
    }
    // Taking the smaller y as the top lets the bar grow either way from the origin. It starts 1
    // inside the track and is 6 wide, which leaves the 1-wide border free on both sides.
    if (origin) {
        const double a = position(*origin, height);
        const double b = position(value, height);
        const double top = std::min(a, b);
        layout.fill = QRectF(layout.trackLeft + 1, top, kFillWidth, std::max(a, b) - top);
    }
    if (ghost) {
        // The marker is 2 high, so its centre stays at least 1 from either end.
        const double g = std::clamp(position(*ghost, height), 1.0, std::max(height - 1, 1.0));
        layout.ghost =
            QRectF(layout.trackLeft - 4, g - kGhostHeight / 2, kGhostWidth, kGhostHeight);
    }
    return layout;
}

// The thumb is created before the overlay; Qt stacks later siblings on top, and the overlay
// depends on that to cover the thumb.
M8Fader::M8Fader(QWidget *parent)
    : M8Control(parent), m_thumb(new M8FaderThumb(this)), m_overlay(new Overlay(this)),
      m_catcher(new M8ScrollCatcher(this)), m_outline(this), m_inertOpacity(1.0, this)
{
    // The focus ring, the learn outline and the thumb's glow paint around the bounds.
    setOverhang(
        std::max({int(kRingOutset) + 1, M8LearnOutline::reach(), m_thumb->overhang().top()}));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::TabFocus);
    m_thumb->setTint(theme().m8Palette().ink0);
    m_thumb->setShowsTrack(false);
    m_thumb->setAccessibilityElement(false);
    connect(m_thumb, &M8FaderThumb::editBegan, this, &M8Fader::editBegan);
    // A drag is routed through propose() rather than forwarded, so it is snapped, limited and
    // blocked in learn mode like other input.
    connect(m_thumb, &M8FaderThumb::valueProposed, this, &M8Fader::propose);
    connect(m_thumb, &M8FaderThumb::editEnded, this, &M8Fader::editEnded);
    connect(m_thumb, &M8FaderThumb::resetRequested, this, &M8Fader::resetRequested);
    connect(m_catcher, &M8ScrollCatcher::scrolled, this, &M8Fader::scrolled);
    // The outline is drawn partly by the overlay and partly in the overhang, so both need
    // refreshing.
    connect(&m_outline, &M8LearnOutline::changed, this, [this] {
        m_overlay->update();
        updateOverhang();
    });
    connect(&m_inertOpacity, &AnimatedValue::valueChanged, this, &M8Fader::updateOpacity);
    updateThumb();
    new M8MIDILearnFollower(this, [this](const M8MIDILearnContext &c) { setMIDILearn(c); });
}

M8Fader::~M8Fader() = default;

void M8Fader::setLabel(const QString &label)
{
    m_label = label;
    updateLearn();
}

// Stores the value as given, without snapping or clamping. Setting an equal value again causes no
// repaint and no accessibility notice.
void M8Fader::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    updateThumb();
    update();
    accessibleValueChanged();
}

// The current value is left alone even if it now lies outside; the new limits apply from the next
// proposal.
void M8Fader::setRange(double lower, double upper)
{
    m_lower = lower;
    m_upper = upper;
    m_thumb->setRange(lower, upper);
}

void M8Fader::setStep(double step)
{
    m_step = step;
    m_thumb->setStep(step);
}

void M8Fader::setCoarseStep(double coarseStep)
{
    m_coarseStep = coarseStep;
}

void M8Fader::setOrigin(std::optional<double> origin)
{
    m_origin = origin;
    update();
}

void M8Fader::setTicks(const QList<double> &ticks)
{
    m_ticks = ticks;
    update();
}

void M8Fader::setFormat(Format format)
{
    // Read before the format is replaced, so that a change is announced only when the text really
    // differs.
    const QString before = accessibleValueText();
    m_format = std::move(format);
    updateLearn();
    if (accessibleValueText() != before)
        accessibleValueChanged();
}

void M8Fader::setPosition(Position position)
{
    // Copied first and moved second: after the move the parameter no longer holds a usable map.
    m_position = position;
    m_thumb->setPosition(std::move(position));
    update();
}

void M8Fader::setReading(Reading reading)
{
    m_thumb->setReading(std::move(reading));
}

void M8Fader::setHelp(const QString &help)
{
    m_help = help;
    m_thumb->setHelp(help);
    updateLearn();
}

void M8Fader::setMidiID(std::optional<QString> midiID)
{
    m_midiID = std::move(midiID);
    updateLearn();
}

void M8Fader::setMIDILearn(const M8MIDILearnContext &context)
{
    m_midi = context;
    updateLearn();
}

std::optional<double> M8Fader::ghost() const
{
    return m_midi.ghost(m_midiID);
}

M8Fader::Layout M8Fader::currentLayout() const
{
    return layout(bounds().size(), m_value, m_origin, m_ticks, ghost(), m_position);
}

// Leaves m_value untouched, so an owner that ignores the signal keeps the fader where it is.
// Pushing on at a limit commits to the same value and emits nothing.
void M8Fader::propose(double value)
{
    // The thumb's steps and values from assistive technology come here too.
    if (m_midi.learning)
        return;
    const double committed = commit(value, m_lower, m_upper, m_step);
    // (A map that cannot read a height, as on a fader with no height, gives no value.)
    if (!std::isnan(committed) && committed != m_value)
        Q_EMIT valueProposed(committed);
}

QSize M8Fader::boundsSizeHint() const
{
    return {32, 128};
}

QSize M8Fader::boundsMinimumSizeHint() const
{
    // 8 for the track and 8 for a long tick on each side make 24.
    return {int(kTrackWidth + 2 * kLongTick), int(M8FaderThumb::kCapHeight)};
}

void M8Fader::paintControl(QPainter &painter)
{
    const M8Theme::Palette &palette = theme().m8Palette();
    const Layout geometry = currentLayout();
    painter.translate(bounds().topLeft());

    // One stroked path per mark.
    painter.setBrush(Qt::NoBrush);
    for (const Tick &tick : geometry.ticks) {
        QPainterPath mark;
        mark.moveTo(tick.left.p1());
        mark.lineTo(tick.left.p2());
        mark.moveTo(tick.right.p1());
        mark.lineTo(tick.right.p2());
        painter.strokePath(
            mark, QPen(tick.isLong ? palette.ink1 : palette.ink3, 1.0, Qt::SolidLine, Qt::FlatCap));
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.bg0);
    painter.drawRoundedRect(geometry.track, kTrackRadius, kTrackRadius);
    painter.setPen(QPen(palette.border0, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1-wide border entirely within the track.
    painter.drawRoundedRect(geometry.track.adjusted(0.5, 0.5, -0.5, -0.5), kTrackRadius - 0.5,
                            kTrackRadius - 0.5);

    if (geometry.fill)
        painter.fillRect(*geometry.fill, isEnabled() ? theme().m8Accent() : palette.ink3);
    if (geometry.ghost)
        painter.fillRect(*geometry.ghost, palette.ink1);

    // What the overlay paints over the thumb reaches into the overhang.
    if (paintingOverhang()) {
        // paintOverlay() adds the bounds itself, so the earlier translation has to be undone.
        painter.translate(-bounds().topLeft());
        paintOverlay(painter);
    }
}

void M8Fader::paintOverlay(QPainter &painter)
{
    const QRectF area = bounds();
    if (!m_midi.learning && m_midi.bindingText(m_midiID))
        M8MIDIDot::draw(painter,
                        area.topRight() + QPointF(-M8MIDIDot::kSize / 2, M8MIDIDot::kSize / 2));
    if (KeyboardFocus::showsRing(*this)) {
        // The ring's outer edge lies 4 outside the bounds and it is 2 wide, which leaves an inset
        // of 2 here.
        const double inset = kRingOutset - 2.0;
        drawFocusRing(painter, area.adjusted(-inset, -inset, inset, inset), kRingRadius - 2.0);
    }
    m_outline.draw(painter, area, glowCache());
}

void M8Fader::resizeEvent(QResizeEvent *event)
{
    M8Control::resizeEvent(event);
    m_thumb->setGeometry(rect());
    m_overlay->setGeometry(rect());
}

void M8Fader::keyPressEvent(QKeyEvent *event)
{
    // Held keys do not repeat: one press gives one step. Ignored events travel on to the parent
    // widget.
    if (event->isAutoRepeat() || !isEnabled() || m_midi.learning) {
        event->ignore();
        return;
    }
    const std::optional<M8AdjustKey> adjust = M8AdjustKey::of(*event);
    if (!adjust) {
        event->ignore();
        return;
    }
    switch (adjust->move) {
    case M8AdjustKey::Move::step:
    case M8AdjustKey::Move::coarseStep: {
        // Without a positive coarse step, a coarse key moves by the fine step.
        const bool coarse = adjust->move == M8AdjustKey::Move::coarseStep && m_coarseStep > 0;
        propose(m_value + adjust->direction * (coarse ? m_coarseStep : m_step));
        break;
    }
    case M8AdjustKey::Move::toLower:
        propose(m_lower);
        break;
    case M8AdjustKey::Move::toUpper:
        propose(m_upper);
        break;
    }
    // Accepted even when nothing was proposed, so a key pressed at a limit does not reach the
    // parent.
    event->accept();
}

void M8Fader::focusInEvent(QFocusEvent *event)
{
    M8Control::focusInEvent(event);
    m_overlay->update();
    updateOverhang();
}

void M8Fader::focusOutEvent(QFocusEvent *event)
{
    M8Control::focusOutEvent(event);
    m_overlay->update();
    updateOverhang();
}

void M8Fader::changeEvent(QEvent *event)
{
    M8Control::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        updateOpacity();
        update();
    }
}

void M8Fader::themeChanged()
{
    // The thumb holds a tint handed to it, unlike the painting code here, which reads the theme
    // afresh.
    m_thumb->setTint(theme().m8Palette().ink0);
    M8Control::themeChanged();
}

void M8Fader::mousePressEvent(QMouseEvent *event)
{
    // In learn mode the whole fader is one button that selects it.
    m_learnPress = m_midi.isLearnTarget(m_midiID) && event->button() == Qt::LeftButton &&
                   inBounds(event->position());
    // While learning, the thumb lets the pointer through, so the press arrives here. Accepting it
    // brings the release here too.
    event->setAccepted(m_learnPress);
}

void M8Fader::mouseReleaseEvent(QMouseEvent *event)
{
    // The exchange comes first so that the flag is cleared whatever the button or position of this
    // release.
    const bool click = std::exchange(m_learnPress, false) && event->button() == Qt::LeftButton &&
                       inBounds(event->position());
    // Checked again because the learn state may have changed between press and release.
    if (click && m_midi.isLearnTarget(m_midiID) && m_midi.select)
        m_midi.select(*m_midiID);
    event->setAccepted(click);
}

// If learning starts or the fader is disabled during a burst, further steps are dropped, but the
// pending call still ends the burst.
void M8Fader::scrolled(int steps, bool shift)
{
    if (!isEnabled() || m_midi.learning)
        return;
    if (m_scrollEnd == 0)
        Q_EMIT editBegan();
    // Each step restarts the wait: steps at 0, 300 and 600 ms give one editEnded() at about 1000
    // ms.
    clock().cancel(m_scrollEnd);
    propose(m_value + steps * (shift ? m_coarseStep : m_step));
    m_scrollEnd = clock().callAfter(kWheelBurstEnd, this, [this] {
        // Cleared before the signal, so a receiver already sees isWheelBurst() as false.
        m_scrollEnd = 0;
        Q_EMIT editEnded();
    });
}

QString M8Fader::accessibleValueText() const
{
    return m_format ? m_format(m_value) : QString::number(m_value);
}

void M8Fader::updateThumb()
{
    m_thumb->setValue(m_value);
}

// Rederives everything that depends on the label, format, help, control id or learn context; the
// setters of those five call it.
void M8Fader::updateLearn()
{
    const M8MIDILearnContext::Role role = this->role();
    const bool inert = role == M8MIDILearnContext::Role::inert;
    // Only the learn layer takes the pointer while learning; nothing at all while inert.
    m_thumb->setAttribute(Qt::WA_TransparentForMouseEvents, m_midi.learning);
    setAttribute(Qt::WA_TransparentForMouseEvents, inert);
    // Each change of the animated value reaches updateOpacity() through the connection made in the
    // constructor.
    m_inertOpacity.animateTo(inert ? kInertOpacity : 1.0, kInertFadeMs);
    m_outline.setRole(role);

    const std::optional<QString> binding = m_midi.bindingText(m_midiID);
    setToolTip(binding ? m_help + QStringLiteral(" · MIDI ") + *binding : m_help);
    const QString name =
        accessibleNameWithUnit(m_label, m_format ? m_format(m_upper) : QString::number(m_upper));
    if (m_midi.isLearnTarget(m_midiID))
        setAccessibleName(name + QStringLiteral(", MIDI ") +
                          binding.value_or(QStringLiteral("not assigned")));
    else
        setAccessibleName(name);
    update();
    m_overlay->update();
    updateOverhang();
}

double M8Fader::opacity() const
{
    // Both dims multiply: disabled and inert gives 0.16.
    return (isEnabled() ? 1.0 : kDisabledOpacity) * m_inertOpacity.value();
}

void M8Fader::updateOpacity()
{
    // The whole fader, thumb included, fades.
    const double opacity = this->opacity();
    if (opacity >= 1.0) {
        // Removing the effect makes Qt delete it, and a fully opaque fader is painted directly
        // again.
        setGraphicsEffect(nullptr);
        return;
    }
    // An existing effect is reused, so a running fade changes only its opacity.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect;
        setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

} // namespace quillo
