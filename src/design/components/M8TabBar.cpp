/*
 * Draws the main tabs as pills in a tray and animates their selection, hover, press and running
 * marks. relayout() measures the captions into m_layout, which painting, hit tests and size hints
 * all read, so whatever changes a caption, the font or a dot must call it. Selection lives in the
 * option row base class; its change signal leads to updateActive(), which sets the fade targets
 * and then calls updateScales(). One Pill per tab holds the animated values, at the same index as
 * its option.
 */
#include "design/components/M8TabBar.h"

#include "design/GlowCache.h"
#include "design/M8Accessible.h"
#include "design/M8GlowModifier.h"
#include "design/Theme.h"
#include "design/components/M8PressableStyle.h"
#include "design/components/Paint.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <utility>

namespace quillo {

namespace {

// Extra room beyond the glow for a pill drawn enlarged: at a factor of 1.05, one 100 wide gains
// 2.5 on each side.
constexpr int kScaleReach = 3;

int indexOf(MainTab tab)
{
    // Inverse of tabAt() only while the enumerators count from 0 in the order of kMainTabs;
    // options, pills and layout rectangles all rely on this match.
    return int(tab);
}

MainTab tabAt(int index)
{
    return kMainTabs[std::size_t(index)];
}

} // namespace

QString M8TabBar::caption(MainTab tab)
{
    return rawValue(tab).toUpper();
}

// Only backup and restore have a running text; the other tabs give none, which optionValue() turns
// into an empty string.
std::optional<QString> M8TabBar::runningValue(MainTab tab)
{
    switch (tab) {
    case MainTab::backup:
        return QStringLiteral("backup running");
    case MainTab::restore:
        return QStringLiteral("restore running");
    case MainTab::browse:
    case MainTab::remote:
    case MainTab::settings:
        return std::nullopt;
    }
    return std::nullopt;
}

M8TabBar::Layout M8TabBar::layout(const QList<double> &captionWidths, double captionHeight,
                                  const QList<bool> &dots)
{
    Layout result;
    // The dot's height counts even when no dot is shown, so a dot appearing widens its pill but
    // never makes the bar taller.
    const double pillHeight = kPillPaddingV + std::max(captionHeight, kDotSize) + kPillPaddingV;
    double x = kPadding;
    for (qsizetype i = 0; i < captionWidths.size(); ++i) {
        if (i > 0)
            x += kSpacing;
        // A list of dots shorter than the captions is allowed; the missing entries mean no dot.
        const bool dot = i < dots.size() && dots[i];
        // A dot adds its spacing and size to this pill alone, which pushes the pills after it to
        // the right.
        const double content = captionWidths[i] + (dot ? kDotSpacing + kDotSize : 0.0);
        const QRectF pill(x, kPadding, kPillPaddingH + content + kPillPaddingH, pillHeight);
        const double centre = pill.center().y();
        const QRectF text(pill.left() + kPillPaddingH, centre - captionHeight / 2, captionWidths[i],
                          captionHeight);
        result.pills.append(pill);
        result.captions.append(text);
        result.dots.append(
            dot ? std::optional<QRectF>(
                      QRectF(text.right() + kDotSpacing, centre - kDotSize / 2, kDotSize, kDotSize))
                : std::nullopt);
        x = pill.right();
    }
    result.size = QSizeF(x + kPadding, kPadding + pillHeight + kPadding);
    return result;
}

M8TabBar::PillLook M8TabBar::pillLook(double active, double hover, const M8Theme::Palette &palette,
                                      const QColor &accent)
{
    // The idle fill is the accent at zero alpha, so both ends of the fade share the same hue.
    QColor clearAccent = accent;
    clearAccent.setAlpha(0);
    const QColor idle = Paint::mix(palette.ink1, palette.ink0, hover);
    // The hover mix feeds only the idle end of the text colour, so it fades out as the pill
    // becomes active. The dot goes from the accent to the LCD background colour, to stand out on
    // the accent fill.
    return {Paint::mix(clearAccent, accent, active), Paint::mix(idle, Qt::black, active),
            Paint::mix(accent, palette.bgLCD, active), active};
}

M8Theme::FontChoice M8TabBar::captionFontChoice(const M8Theme::Typography &typography)
{
    return typography.monoFontChoice(10, QFont::Bold);
}

M8TabBar::M8TabBar(MainTab selection, QWidget *parent) : M8OptionRow(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setOverhang(int(GlowCache::reach(kGlowRadius)) + kScaleReach);
    // The pills come before the options and the selection, since updateActive() and updateScales()
    // index into them.
    for (std::size_t i = 0; i < kMainTabs.size(); ++i) {
        auto pill = std::make_unique<Pill>();
        connect(&pill->active, &AnimatedValue::valueChanged, this, [this] { update(); });
        connect(&pill->scale, &AnimatedValue::valueChanged, this, [this] { update(); });
        connect(&pill->pulse, &M8PulseModifier::changed, this, [this] { update(); });
        m_pills.push_back(std::move(pill));
    }
    QList<M8SegmentedOption> tabs;
    for (const MainTab tab : kMainTabs)
        tabs.append({rawValue(tab), caption(tab), {}, false});
    setOptions(tabs);
    setSelection(rawValue(selection));
    // Connected after the initial selection is set; the direct call below then puts the starting
    // state in place without a fade. Later changes fade only when they come from choose(), so
    // setCurrentTab() switches at once.
    connect(this, &M8OptionRow::selectionChanged, this, [this] { updateActive(m_choosing); });
    updateActive(false);
}

M8TabBar::~M8TabBar() = default;

MainTab M8TabBar::currentTab() const
{
    // A selection that names no known tab reads as backup.
    return mainTabFromRawValue(selection().toString()).value_or(MainTab::backup);
}

void M8TabBar::setCurrentTab(MainTab tab)
{
    setSelection(rawValue(tab));
}

void M8TabBar::setBadged(const std::set<MainTab> &badged)
{
    if (badged == m_badged)
        return;
    m_badged = badged;
    relayout();
}

void M8TabBar::setRunning(const std::set<MainTab> &running)
{
    if (running == m_running)
        return;
    // The new set is stored before anything is announced, because optionValue() below reads
    // m_running. Comparing with the old set limits the events to tabs that really changed.
    const std::set<MainTab> before = std::exchange(m_running, running);
    for (const MainTab tab : kMainTabs)
        m_pills[std::size_t(indexOf(tab))]->pulse.setActive(m_running.contains(tab));
    // A running mark can add or remove a dot, which changes pill widths.
    relayout();
    // Each pill whose running mark changed reads a new value, told as its description's change.
    for (const MainTab tab : kMainTabs) {
        if (before.contains(tab) == m_running.contains(tab))
            continue;
        QAccessibleValueChangeEvent value(this, optionValue(indexOf(tab)));
        value.setChild(indexOf(tab));
        M8Accessible::tell(value);
    }
}

double M8TabBar::activeAmount(MainTab tab) const
{
    return m_pills[std::size_t(indexOf(tab))]->active.value();
}

double M8TabBar::pillScale(MainTab tab) const
{
    return m_pills[std::size_t(indexOf(tab))]->scale.value();
}

AnimatedValue &M8TabBar::scaleAnimation(MainTab tab)
{
    return m_pills[std::size_t(indexOf(tab))]->scale;
}

AnimatedValue &M8TabBar::activeAnimation(MainTab tab)
{
    return m_pills[std::size_t(indexOf(tab))]->active;
}

M8PulseModifier &M8TabBar::dotPulse(MainTab tab)
{
    return m_pills[std::size_t(indexOf(tab))]->pulse;
}

int M8TabBar::optionAt(const QPointF &widgetPoint) const
{
    const QPointF local = widgetPoint - bounds().topLeft();
    // Tests the unscaled rectangles, so a pill that shrinks under a press doesn't slip away from a
    // pointer at its edge. Gaps and padding give -1.
    for (qsizetype i = 0; i < m_layout.pills.size(); ++i) {
        if (m_layout.pills[i].contains(local))
            return int(i);
    }
    return -1;
}

QRectF M8TabBar::optionRect(int index) const
{
    return m_layout.pills.at(index).translated(bounds().topLeft());
}

QString M8TabBar::optionHelp(int index) const
{
    return optionValue(index);
}

QString M8TabBar::optionValue(int index) const
{
    const MainTab tab = tabAt(index);
    return m_running.contains(tab) ? runningValue(tab).value_or(QString()) : QString();
}

QSize M8TabBar::boundsSizeHint() const
{
    // Rounded up, so a fractional text width doesn't cut off the last pixel.
    return {int(std::ceil(m_layout.size.width())), int(std::ceil(m_layout.size.height()))};
}

void M8TabBar::paintControl(QPainter &painter)
{
    const Theme &current = theme();
    const M8Theme::Palette &palette = current.m8Palette();
    const QRectF tray = bounds();
    painter.fillPath(Paint::roundedRect(tray, kTrayRadius), palette.bg1);
    Paint::strokeInside(painter, tray, kTrayRadius, palette.border1);

    const QFont font = captionFont();
    for (int i = 0; i < m_layout.pills.size(); ++i) {
        const Pill &pill = *m_pills[std::size_t(i)];
        const PillLook look =
            pillLook(pill.active.value(), hoverAmount(i), palette, current.m8Accent());
        const QPointF origin = tray.topLeft();
        const QRectF rect = m_layout.pills[i].translated(origin);
        // Scale and opacity are set per pill; without the save and restore they would carry over
        // into the next one.
        painter.save();
        // Everything drawn for the pill, glow and caption included, scales about the centre of its
        // resting rectangle.
        scaleAbout(painter, rect.center(), pill.scale.value());
        const QPainterPath shape = Paint::roundedRect(rect, kPillRadius);
        M8GlowModifier{true, kGlowRadius}.draw(painter, shape, glowCache(), look.glowStrength);
        painter.fillPath(shape, look.fill);
        painter.setFont(font);
        painter.setPen(look.foreground);
        painter.drawText(m_layout.captions[i].translated(origin),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         options().at(i).label);
        if (const std::optional<QRectF> dot = m_layout.dots[i]) {
            QPainterPath circle;
            circle.addEllipse(dot->translated(origin));
            // Set only after the fill and caption are drawn, so the pulse fades the dot and its
            // glow but not the pill.
            painter.setOpacity(pill.pulse.opacity());
            M8GlowModifier{true, M8PulseModifier::kGlowRadius}.draw(painter, circle, glowCache(),
                                                                    pill.pulse.glowStrength());
            painter.fillPath(circle, look.dot);
        }
        painter.restore();
    }
}

void M8TabBar::themeChanged()
{
    // The caption font comes from the theme's typography, so the widths have to be measured again.
    relayout();
    M8OptionRow::themeChanged();
}

// Ties each option's hover to the scales, then measures the new captions.
void M8TabBar::optionsChanged()
{
    for (int i = 0; i < options().size(); ++i)
        connect(&optionHover(i), &M8HoverModifier::hoveringChanged, this,
                [this] { updateScales(); });
    relayout();
}

void M8TabBar::choose(int index)
{
    // Marks the selection change raised inside the base call as the user's own, which makes
    // updateActive() animate it. The flag must be down again before tabSelected(), so that a slot
    // calling setCurrentTab() gets the immediate switch.
    m_choosing = true;
    M8OptionRow::choose(index);
    m_choosing = false;
    Q_EMIT tabSelected(tabAt(index));
}

void M8TabBar::mousePressEvent(QMouseEvent *event)
{
    M8OptionRow::mousePressEvent(event);
    // The base class decides whether the press counts; only an accepted one starts the pressed
    // look.
    if (event->isAccepted()) {
        m_pressedPill = optionAt(event->position());
        m_pressedInside = true;
        updateScales();
    }
}

void M8TabBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressedPill < 0) {
        M8OptionRow::mouseMoveEvent(event);
        return;
    }
    // While a pill is held, moves don't reach the base class. Leaving the pill lifts the pressed
    // look and coming back restores it, as m_pressedPill is kept until release.
    m_pressedInside = optionAt(event->position()) == m_pressedPill;
    updateScales();
}

void M8TabBar::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared before the base class handles the release, so scales updated by a resulting choice
    // no longer see the pill as pressed.
    if (event->button() == Qt::LeftButton)
        m_pressedPill = -1;
    M8OptionRow::mouseReleaseEvent(event);
    updateScales();
}

void M8TabBar::changeEvent(QEvent *event)
{
    M8OptionRow::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // Disabling drops a press in progress, so the pill doesn't come back looking pressed when
        // the bar is enabled again.
        if (!isEnabled())
            m_pressedPill = -1;
        updateScales();
    }
}

// Used for both measuring and painting; the tracking must be in both, or the captions would
// outgrow their rectangles.
QFont M8TabBar::captionFont() const
{
    QFont font = M8Theme::font(captionFontChoice(theme().m8Typography()));
    font.setLetterSpacing(QFont::AbsoluteSpacing, kTracking);
    return font;
}

void M8TabBar::relayout()
{
    const QFont font = captionFont();
    const QFontMetricsF metrics(font);
    QList<double> widths;
    QList<bool> dots;
    for (int i = 0; i < options().size(); ++i) {
        widths.append(metrics.horizontalAdvance(options().at(i).label));
        // Pairs option i with tab i, so the options must stay in the order of kMainTabs.
        dots.append(showsDot(tabAt(i)));
    }
    m_layout = layout(widths, metrics.height(), dots);
    updateGeometry();
    update();
}

void M8TabBar::updateActive(bool animated)
{
    for (int i = 0; i < int(m_pills.size()); ++i) {
        AnimatedValue &active = m_pills[std::size_t(i)]->active;
        const double target = isSelected(i) ? 1.0 : 0.0;
        if (animated)
            active.animateTo(target, kSelectMs, AnimatedValue::easeInOut());
        else
            active.setValue(target);
    }
    // The scale depends on which pill is selected, so it follows each selection change.
    updateScales();
}

void M8TabBar::updateScales()
{
    // Bounded by both lists, as the pills and the options are filled separately.
    for (int i = 0; i < int(m_pills.size()) && i < options().size(); ++i) {
        // The selected pill gets 1.03 where the others get 1.05, so it reacts less strongly.
        const M8PressableStyle style{isSelected(i) ? 1.03 : 1.05, 0.97};
        const bool pressed = m_pressedPill == i && m_pressedInside;
        m_pills[std::size_t(i)]->scale.animateTo(
            style.scale(isEnabled(), pressed, optionHover(i).isHovering()));
    }
}

} // namespace quillo
