/*
 * Lays out, paints and hit-tests a strip of interlocking arrow tabs. relayout() measures the
 * labels and stores one rectangle per option in m_layout, and the size hint, optionRect(),
 * optionAt() and painting all read from it. It therefore has to run whenever the options or the
 * font change, which optionsChanged() and themeChanged() see to. Rectangles are kept relative to
 * the strip and moved by the bounds' top left corner for widget coordinates.
 */
#include "design/components/M8FlowTabs.h"

#include "design/GlowCache.h"
#include "design/M8GlowModifier.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/Paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillo {

namespace {

constexpr double kTabLabelTracking = 1.2;

} // namespace

// Label widths 40 and 50 give a first tab from 0 to 72 (12 + 40 + 20) and a second from 66 to 156
// (20 + 50 + 20), so the strip is 156 wide. The overlap of 6 is less than the point depth of 8,
// which leaves a gap of 2 between one tab's point and the next one's notch. No labels give a strip
// of width 0 that still has its full height.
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
    // A disabled tab ignores the hover amount, and a selected one shows the accent whether hovered
    // or not.
    look.fill = selected ? accent : Paint::mix(palette.bg2, palette.bg3, disabled ? 0.0 : hover);
    look.border = selected ? QColor(Qt::transparent) : palette.border0;
    look.foreground = selected ? QColor(Qt::black) : palette.ink1;
    look.opacity = disabled ? kDisabledOpacity : 1.0;
    look.glow = selected;
    return look;
}

M8FlowTabs::M8FlowTabs(QWidget *parent) : M8OptionRow(parent)
{
    setOverhang(static_cast<int>(GlowCache::reach(kGlowRadius)));
    // Gives the strip a valid layout, and so a size hint, before any option is set.
    relayout();
}

M8FlowTabs::~M8FlowTabs() = default;

int M8FlowTabs::optionAt(const QPointF &widgetPoint) const
{
    if (!inBounds(widgetPoint))
        return -1;
    const QPointF local = widgetPoint - bounds().topLeft();
    // Neighbouring rectangles overlap by 6, so a rectangle test could match two tabs; the shapes
    // themselves keep apart, so at most one holds the point.
    for (qsizetype i = 0; i < m_layout.tabs.size(); ++i) {
        if (shape(int(i)).path(m_layout.tabs[i]).contains(local))
            return int(i);
    }
    return -1;
}

QRectF M8FlowTabs::optionRect(int index) const
{
    // `index` must be a current option, as at() does not accept one out of range.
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
    // Indexes m_layout.tabs by option, so both lists must have the same length here.
    for (int index = 0; index < options().size(); ++index) {
        const TabLook look = tabLook(isSelected(index), hoverAmount(index),
                                     options().at(index).isDisabled, t.m8Palette(), t.m8Accent());
        const QRectF rect = optionRect(index);
        const M8FlowArrowShape arrow = shape(index);
        const QPainterPath outline = arrow.path(rect);

        // Keeps a disabled tab's opacity, and the pen and font, from carrying over to the next tab
        // and the focus ring.
        painter.save();
        painter.setOpacity(look.opacity);
        // The glow goes down first so that the fill and border cover it inside the shape.
        M8GlowModifier{look.glow, kGlowRadius}.draw(painter, outline, glowCache());
        painter.fillPath(outline, look.fill);
        if (look.border.alpha() > 0) {
            painter.setPen(QPen(look.border, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            painter.setBrush(Qt::NoBrush);
            // A 1-wide pen centred 0.5 inside the outline stays within the shape along its
            // straight edges.
            painter.drawPath(arrow.insetBy(0.5).path(rect));
        }
        const double left = leftPadding(arrow.notched);
        // Taking off the same paddings layout() added leaves just the measured label width.
        const QRectF text = rect.adjusted(left, 0, -kRightPadding, 0);
        painter.setFont(font);
        painter.setPen(look.foreground);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         options().at(index).label);
        painter.restore();
    }
    if (KeyboardFocus::showsRing(*this) && !options().isEmpty()) {
        // Around the whole strip: straight at the left, pointed at the right.
        const QRectF strip(bounds().topLeft(), m_layout.size);
        painter.setPen(QPen(t.m8Accent(), 2));
        painter.setBrush(Qt::NoBrush);
        // An inset of -1 grows the outline by 1, so the 2-wide pen runs from the strip's straight
        // edges to 2 outside them.
        painter.drawPath(M8FlowArrowShape{kPoint, false, 0}.insetBy(-1).path(strip));
    }
}

void M8FlowTabs::themeChanged()
{
    // The new theme may bring another label font, which makes the stored widths stale.
    relayout();
    M8OptionRow::themeChanged();
}

M8Theme::FontChoice M8FlowTabs::labelFontChoice(const M8Theme::Typography &typography)
{
    return typography.monoFontChoice(M8Theme::baseSize(M8Theme::TextRole::caption), QFont::Bold);
}

QFont M8FlowTabs::labelFont() const
{
    QFont font = M8Theme::font(labelFontChoice(theme().m8Typography()));
    // Set here rather than while painting, so relayout() measures with the same tracking that is
    // drawn; otherwise labels would outgrow their tabs.
    font.setLetterSpacing(QFont::AbsoluteSpacing, kTabLabelTracking);
    return font;
}

void M8FlowTabs::relayout()
{
    const QFontMetricsF metrics(labelFont());
    QList<double> widths;
    for (const M8SegmentedOption &option : options())
        widths.append(metrics.horizontalAdvance(option.label));
    m_layout = layout(widths);
    updateGeometry();
    update();
}

} // namespace quillo
