/*
 * Lays out, paints and operates a row of segments from one cached layout. currentLayout() measures
 * every option with the label font, and the stored result then serves painting, the size hint, hit
 * testing and tooltips, so a change of options, padding or font has to go through relayout(). The
 * cached rectangles count from the top left corner of bounds(), while the option methods take and
 * return widget coordinates. The MIDI id and the learn context together decide the outline's role,
 * the dot, the tooltip text and whether choose() selects an option or picks the control for
 * learning.
 */
#include "design/components/M8Segmented.h"

#include "design/GlowCache.h"
#include "design/Glyphs.h"
#include "design/M8GlowModifier.h"
#include "design/M8MIDILearnKey.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

// Extra space after each letter. labelFont() sets it for measuring as well as drawing, so a
// three-letter label is measured 3.6 wider than without it.
constexpr double kSegmentLabelTracking = 1.2;

// Scales the alpha the colour already has instead of replacing it: 0.5 scaled by 0.4 gives 0.2.
QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

} // namespace

// All segments share the height of the tallest content, at least kMinSegmentHeight. Two contents
// of 40 x 15, not compact, are each 40 + 2 * 12 = 64 wide and 28 high: the fills start at x = 2
// and x = 68, y = 2, and the frame is 134 x 32. The hit areas run the full 32 from top to bottom
// but leave the gap of 2 between segments uncovered. No contents give a frame of 4 x 32.
M8Segmented::Layout M8Segmented::layout(const QList<QSizeF> &contents, bool compact)
{
    Layout result;
    const double padding = horizontalPadding(compact);
    double height = kMinSegmentHeight;
    for (const QSizeF &content : contents)
        height = std::max(height, content.height());
    double x = kRowPadding;
    for (qsizetype i = 0; i < contents.size(); ++i) {
        if (i > 0)
            x += kSpacing;
        const double width = contents[i].width() + 2 * padding;
        const QRectF fill(x, kVerticalPadding, width, height);
        result.fills.append(fill);
        result.hitAreas.append(fill.adjusted(0, -kVerticalPadding, 0, kVerticalPadding));
        x += width;
    }
    result.size = QSizeF(x + kRowPadding, height + 2 * kVerticalPadding);
    return result;
}

// Selection wins over hover and disabling in the choice of fill, so a disabled selected segment
// keeps its accent, black text and glow and is dimmed only through the opacity.
M8Segmented::SegmentLook M8Segmented::segmentLook(bool selected, double hover, bool disabled,
                                                  const M8Theme::Palette &palette,
                                                  const QColor &accent)
{
    SegmentLook look;
    if (selected)
        look.fill = accent;
    else
        look.fill = withAlpha(palette.bg3, disabled ? 0.0 : hover);
    look.foreground = selected ? QColor(Qt::black) : palette.ink1;
    look.opacity = disabled ? kDisabledOpacity : 1.0;
    look.glow = selected;
    return look;
}

QString M8Segmented::helpText(const QString &label, const std::optional<QString> &binding)
{
    if (!binding)
        return label;
    return label + QStringLiteral(" · MIDI ") + *binding;
}

M8Segmented::M8Segmented(QWidget *parent) : M8OptionRow(parent)
{
    // The overhang is room outside bounds() for the widest of the glow, the learn outline and the
    // focus ring. The segments lie kVerticalPadding inside the frame, so their glow reaches that
    // much less beyond it.
    setOverhang(std::max({static_cast<int>(GlowCache::reach(kGlowRadius) - kVerticalPadding),
                          M8LearnOutline::reach(), kFocusRingReach}));
    connect(&m_outline, &M8LearnOutline::changed, this, [this] { update(); });
    relayout();
    new M8MIDILearnFollower(this, [this](const M8MIDILearnContext &c) { setLearnContext(c); });
}

M8Segmented::~M8Segmented() = default;

void M8Segmented::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    relayout();
}

// The role depends on both the id and the learn context, so this setter and setLearnContext() each
// hand the outline a fresh one.
void M8Segmented::setMidiID(const std::optional<QString> &midiID)
{
    m_midiID = midiID;
    m_outline.setRole(learnRole());
    update();
}

void M8Segmented::setLearnContext(const M8MIDILearnContext &context)
{
    m_learn = context;
    m_outline.setRole(learnRole());
    update();
}

bool M8Segmented::showsMIDIDot() const
{
    return !m_learn.learning && m_learn.bindingText(m_midiID).has_value();
}

int M8Segmented::optionAt(const QPointF &widgetPoint) const
{
    if (!inBounds(widgetPoint))
        return -1;
    const QPointF local = widgetPoint - bounds().topLeft();
    // Points in the gaps between segments or in the padding at the row's ends lie in no hit area
    // and give -1.
    for (qsizetype i = 0; i < m_layout.hitAreas.size(); ++i) {
        if (m_layout.hitAreas[i].contains(local))
            return int(i);
    }
    return -1;
}

// The index must be that of an existing option, as the list is read without a range check.
QRectF M8Segmented::optionRect(int index) const
{
    return m_layout.fills.at(index).translated(bounds().topLeft());
}

QString M8Segmented::optionHelp(int index) const
{
    return helpText(options().at(index).label, m_learn.bindingText(m_midiID));
}

QString M8Segmented::toolTipAt(const QPointF &widgetPoint) const
{
    const int index = optionAt(widgetPoint);
    return index < 0 ? QString() : optionHelp(index);
}

QSize M8Segmented::boundsSizeHint() const
{
    // Rounded up, since a fraction cut off would leave the frame narrower or lower than the
    // segments need.
    return {static_cast<int>(std::ceil(m_layout.size.width())),
            static_cast<int>(std::ceil(m_layout.size.height()))};
}

void M8Segmented::paintControl(QPainter &painter)
{
    const Theme &t = theme();
    const M8Theme::Palette &palette = t.m8Palette();
    const QRectF frame = bounds();
    QPainterPath frameShape;
    frameShape.addRoundedRect(frame, kFrameRadius, kFrameRadius);
    painter.fillPath(frameShape, palette.bg2);

    const QFont font = labelFont();
    for (int i = 0; i < options().size(); ++i) {
        const M8SegmentedOption &option = options().at(i);
        const SegmentLook look =
            segmentLook(isSelected(i), hoverAmount(i), option.isDisabled, palette, t.m8Accent());
        const QRectF fill = optionRect(i);
        painter.save();
        painter.setOpacity(look.opacity);
        QPainterPath shape;
        shape.addRoundedRect(fill, kSegmentRadius, kSegmentRadius);
        M8GlowModifier{look.glow, kGlowRadius}.draw(painter, shape, glowCache());
        painter.fillPath(shape, look.fill);
        if (!option.systemImage.isEmpty()) {
            Glyphs::draw(painter, option.systemImage, fill, kSymbolSize, QFont::Medium,
                         look.foreground);
        } else {
            painter.setFont(font);
            painter.setPen(look.foreground);
            // Tracking follows every letter, the last too: centre the letters themselves.
            painter.drawText(fill.translated(kSegmentLabelTracking / 2, 0), Qt::AlignCenter,
                             option.label);
        }
        painter.restore();
    }

    // The border comes after the segments so that their glow cannot cover it. A 1 wide pen
    // straddles its path, so the path is moved in by 0.5 to keep the whole stroke inside the
    // frame, and the radius shrinks by the same amount to stay concentric.
    painter.setPen(QPen(palette.border0, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), kFrameRadius - 0.5,
                            kFrameRadius - 0.5);

    if (KeyboardFocus::showsRing(*this))
        drawFocusRing(painter, frame, kFrameRadius);
    m_outline.draw(painter, frame, glowCache());
    if (showsMIDIDot())
        M8MIDIDot::draw(painter, frame.topRight());
}

void M8Segmented::themeChanged()
{
    // A new theme can change the label font, and with it every segment's width.
    relayout();
    M8OptionRow::themeChanged();
}

bool M8Segmented::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return M8OptionRow::event(event);
    auto *help = static_cast<QHelpEvent *>(event);
    const int index = optionAt(help->pos());
    if (index < 0) {
        // Between segments an old tip is taken down, and ignoring the event lets Qt offer it to
        // the parent widget.
        QToolTip::hideText();
        event->ignore();
    } else {
        // The rectangle makes Qt hide the tip once the mouse leaves this segment, so a neighbour's
        // help is never shown under the wrong label.
        QToolTip::showText(help->globalPos(), optionHelp(index), this,
                           optionRect(index).toAlignedRect());
    }
    return true;
}

void M8Segmented::choose(int index)
{
    // A learn target swallows the choice even when no select callback is set, so the selection
    // cannot change by accident while learning.
    if (m_learn.isLearnTarget(m_midiID)) {
        if (m_learn.select)
            m_learn.select(*m_midiID);
        return;
    }
    M8OptionRow::choose(index);
}

M8Theme::FontChoice M8Segmented::labelFontChoice(const M8Theme::Typography &typography)
{
    return typography.monoFontChoice(M8Theme::baseSize(M8Theme::TextRole::caption), QFont::Bold);
}

QFont M8Segmented::labelFont() const
{
    QFont font = M8Theme::font(labelFontChoice(theme().m8Typography()));
    font.setLetterSpacing(QFont::AbsoluteSpacing, kSegmentLabelTracking);
    return font;
}

// An option with a symbol is measured by the fixed symbol frame and its label is ignored, matching
// the choice made in paintControl().
M8Segmented::Layout M8Segmented::currentLayout() const
{
    const QFontMetricsF metrics(labelFont());
    QList<QSizeF> contents;
    for (const M8SegmentedOption &option : options()) {
        if (!option.systemImage.isEmpty())
            contents.append(kSymbolFrame);
        else
            contents.append(QSizeF(metrics.horizontalAdvance(option.label), metrics.height()));
    }
    return layout(contents, m_compact);
}

// Must run before the next paint after the options change: optionRect() indexes the cached fills,
// and too few of them would put it out of range.
void M8Segmented::relayout()
{
    m_layout = currentLayout();
    updateGeometry();
    update();
}

} // namespace quillo
