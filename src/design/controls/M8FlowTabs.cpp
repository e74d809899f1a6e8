/*
 * Lays out, paints and operates a strip of interlocking arrow tabs. Setting options rebuilds one
 * hover object per option and measures the labels into a layout, which painting and hit testing
 * then share. Clicks and arrow keys end in act(), which stores the selection and then emits
 * activated(); setSelection() called from outside emits selectionChanged() alone, and just for a
 * changed value. A press is remembered by index until its release, so new options or disabling
 * must clear it.
 */
#include "design/controls/M8FlowTabs.h"

#include "design/GlowCache.h"
#include "design/M8GlowModifier.h"
#include "design/Theme.h"
#include "design/controls/KeyboardFocus.h"
#include "design/controls/OptionRowAccessible.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillo {

namespace {

constexpr double kTracking = 1.2;

QColor mix(const QColor &from, const QColor &to, double amount)
{
    const auto lerp = [amount](float a, float b) { return a + (b - a) * float(amount); };
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                            lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}

} // namespace

// Labels 50 and 40 wide: the first tab is 12 + 50 + 20 = 82 wide at x 0; the second starts at 82 -
// 6 = 76 and is 20 + 40 + 20 = 80 wide, so the strip is 156 wide. No labels give width 0.
M8FlowTabs::Layout M8FlowTabs::layout(const QList<double> &labelWidths)
{
    Layout result;
    double x = 0;
    for (qsizetype i = 0; i < labelWidths.size(); ++i) {
        if (i > 0)
            x -= kOverlap;
        const double width = leftPadding(i > 0) + labelWidths[i] + kRightPadding;
        result.tabs.append(QRectF(x, 0, width, kHeight));
        x += width;
    }
    result.size = QSizeF(x, kHeight);
    return result;
}

M8FlowTabs::TabLook M8FlowTabs::tabLook(bool selected, double hover, bool disabled,
                                        const M8Theme::Palette &palette, const QColor &accent)
{
    TabLook look;
    // A disabled tab ignores hover but still takes the accent when selected, dimmed by the
    // opacity.
    look.fill = selected ? accent : mix(palette.bg2, palette.bg3, disabled ? 0.0 : hover);
    look.border = selected ? QColor(Qt::transparent) : palette.border0;
    look.foreground = selected ? QColor(Qt::black) : palette.ink1;
    look.opacity = disabled ? kDisabledOpacity : 1.0;
    look.glow = selected;
    return look;
}

M8FlowTabs::M8FlowTabs(QWidget *parent) : M8Control(parent)
{
    // Reserves room outside the bounds for the selected tab's glow.
    setOverhang(static_cast<int>(GlowCache::reach(kGlowRadius)));
    setFocusPolicy(Qt::TabFocus);
    OptionRowAccessible::install();
    relayout();
}

M8FlowTabs::~M8FlowTabs() = default;

void M8FlowTabs::setOptions(const QList<M8SegmentedOption> &options)
{
    m_options = options;
    rebuildHovers();
    relayout();
}

void M8FlowTabs::setSelection(const QVariant &selection)
{
    // Compared before storing, so listeners hear about real changes only; the new value is in
    // place before the accessibility event and the signal, and a slot that reads selection() sees
    // it.
    const bool changed = selection != m_selection;
    m_selection = selection;
    if (!changed)
        return;
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::SelectionWithin);
        QAccessible::updateAccessibility(&event);
    }
    Q_EMIT selectionChanged(m_selection);
}

bool M8FlowTabs::isSelected(int index) const
{
    // Matches by value, so options with equal values are selected together, and a selection that
    // no option has leaves every tab unselected.
    return index >= 0 && index < m_options.size() && m_options[index].value == m_selection;
}

int M8FlowTabs::tabAt(const QPointF &widgetPoint) const
{
    if (!inBounds(widgetPoint))
        return -1;
    const QPointF local = widgetPoint - bounds().topLeft();
    // Neighbouring rectangles overlap by 6, so a rectangle test would be ambiguous at the joints;
    // the arrow paths decide instead. The layout starts at the strip's own corner, hence the shift
    // to `local`.
    for (qsizetype i = 0; i < m_layout.tabs.size(); ++i) {
        if (shape(int(i)).path(m_layout.tabs[i]).contains(local))
            return int(i);
    }
    return -1;
}

QRectF M8FlowTabs::tabRect(int index) const
{
    return m_layout.tabs.at(index).translated(bounds().topLeft());
}

QSize M8FlowTabs::boundsSizeHint() const
{
    return {static_cast<int>(std::ceil(m_layout.size.width())), static_cast<int>(kHeight)};
}

void M8FlowTabs::paintControl(QPainter &painter)
{
    const Theme &t = theme();
    const QFont font = labelFont();
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        const int index = int(i);
        const TabLook look = tabLook(isSelected(index), m_hovers[std::size_t(i)]->amount(),
                                     m_options[i].isDisabled, t.m8Palette(), t.m8Accent());
        const QRectF rect = tabRect(index);
        const M8FlowArrowShape arrow = shape(index);
        const QPainterPath outline = arrow.path(rect);

        // Saved and restored per tab, so one tab's opacity, pen and font don't reach the next tab
        // or the focus ring.
        painter.save();
        painter.setOpacity(look.opacity);
        // Drawn before the fill, which then covers the part of the glow inside the shape.
        M8GlowModifier{look.glow, kGlowRadius}.draw(painter, outline, glowCache());
        painter.fillPath(outline, look.fill);
        if (look.border.alpha() > 0) {
            painter.setPen(QPen(look.border, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(arrow.insetBy(0.5).path(rect));
        }
        const double left = leftPadding(arrow.notched);
        const QRectF text = rect.adjusted(left, 0, -kRightPadding, 0);
        painter.setFont(font);
        painter.setPen(look.foreground);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         m_options[i].label);
        painter.restore();
    }
    if (KeyboardFocus::showsRing(*this) && !m_options.isEmpty()) {
        // Around the whole strip: straight at the left, pointed at the right.
        const QRectF strip(bounds().topLeft(), m_layout.size);
        // The outline is moved out by 1 and stroked 2 wide, so the ring's inner edge runs along
        // the strip instead of covering the tabs.
        painter.setPen(QPen(t.m8Accent(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(M8FlowArrowShape{kPoint, false, 0}.insetBy(-1).path(strip));
    }
}

void M8FlowTabs::themeChanged()
{
    // The label font comes from the theme, so the tab widths have to be measured again.
    relayout();
    M8Control::themeChanged();
}

bool M8FlowTabs::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        trackPointer(static_cast<QHoverEvent *>(event)->position());
        break;
    case QEvent::HoverLeave:
        // A point outside the bounds matches no tab and so ends the hover on all of them.
        trackPointer(QPointF(-1, -1));
        break;
    default:
        break;
    }
    return M8Control::event(event);
}

void M8FlowTabs::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        updateHoverEnabled();
        // Drops a press in progress, so a release after the control is disabled chooses nothing.
        if (!isEnabled())
            m_pressed = -1;
    }
    M8Control::changeEvent(event);
}

void M8FlowTabs::mousePressEvent(QMouseEvent *event)
{
    const int index = tabAt(event->position());
    if (event->button() != Qt::LeftButton || index < 0 || !isOptionEnabled(index)) {
        event->ignore();
        return;
    }
    // Only remembered here; the release decides whether it becomes a click.
    m_pressed = index;
}

void M8FlowTabs::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_pressed < 0) {
        event->ignore();
        return;
    }
    // Cleared before act(), whose signals may run code that changes this control. Releasing over
    // another tab or outside cancels the click.
    const int pressed = std::exchange(m_pressed, -1);
    if (tabAt(event->position()) == pressed)
        act(pressed);
}

// Moves to the nearest enabled tab in the key's direction, skipping disabled ones and stopping at
// the ends without wrapping. With tabs 0 to 2, tab 1 disabled and tab 0 selected, Right chooses 2,
// and another Right does nothing.
void M8FlowTabs::keyPressEvent(QKeyEvent *event)
{
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    if (step == 0 || m_options.isEmpty()) {
        M8Control::keyPressEvent(event);
        return;
    }
    // Start from the option chosen last while it is selected, else from the first selected.
    int current = isSelected(m_current) ? m_current : -1;
    for (int i = 0; current < 0 && i < m_options.size(); ++i) {
        if (isSelected(i))
            current = i;
    }
    // With nothing selected, Right starts before the first tab and Left after the last: with three
    // tabs they start from -1 and 3 and first try 0 and 2.
    int index = current < 0 ? (step > 0 ? -1 : int(m_options.size())) : current;
    for (index += step; index >= 0 && index < m_options.size(); index += step) {
        if (isOptionEnabled(index)) {
            act(index);
            return;
        }
    }
}

M8Theme::FontChoice M8FlowTabs::labelFontChoice(const M8Theme::Typography &typography)
{
    return typography.monoFontChoice(M8Theme::baseSize(M8Theme::TextRole::caption), QFont::Bold);
}

QFont M8FlowTabs::labelFont() const
{
    QFont font = M8Theme::font(labelFontChoice(theme().m8Typography()));
    // Part of the font itself, so relayout() measures the same spacing that paintControl() draws.
    font.setLetterSpacing(QFont::AbsoluteSpacing, kTracking);
    return font;
}

void M8FlowTabs::relayout()
{
    const QFontMetricsF metrics(labelFont());
    QList<double> widths;
    for (const M8SegmentedOption &option : m_options)
        widths.append(metrics.horizontalAdvance(option.label));
    m_layout = layout(widths);
    updateGeometry();
    update();
}

// Keeps m_hovers parallel to m_options, as painting indexes both with the same number. The pressed
// and last chosen indexes belong to the old options, so they are reset.
void M8FlowTabs::rebuildHovers()
{
    m_hovers.clear();
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        auto hover = std::make_unique<M8HoverModifier>();
        connect(hover.get(), &M8HoverModifier::amountChanged, this, [this] { update(); });
        m_hovers.push_back(std::move(hover));
    }
    m_pressed = -1;
    m_current = -1;
    updateHoverEnabled();
}

void M8FlowTabs::updateHoverEnabled()
{
    for (std::size_t i = 0; i < m_hovers.size(); ++i)
        m_hovers[i]->setEnabled(isOptionEnabled(int(i)));
}

void M8FlowTabs::trackPointer(const QPointF &widgetPoint)
{
    const int index = tabAt(widgetPoint);
    // Every tab is told, so the one the pointer left fades out in the same call that starts the
    // new one.
    for (std::size_t i = 0; i < m_hovers.size(); ++i)
        m_hovers[i]->setPointerInside(int(i) == index);
}

bool M8FlowTabs::isOptionEnabled(int index) const
{
    return isEnabled() && index >= 0 && index < m_options.size() && !m_options[index].isDisabled;
}

void M8FlowTabs::clickOption(int index)
{
    if (isOptionEnabled(index))
        act(index);
}

void M8FlowTabs::act(int index)
{
    m_current = index;
    // A copy, because a slot run by setSelection() may replace the options before activated() is
    // emitted.
    const QVariant value = m_options[index].value;
    setSelection(value);
    Q_EMIT activated(value);
}

} // namespace quillo
