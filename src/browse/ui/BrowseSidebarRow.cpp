/*
 * Measures, paints and hit-tests the entries of the sidebar, each either a clickable row or a
 * caption. The lookup given to the constructor maps an index to its entry, and layout() splits the
 * index's rectangle into parts. Painting, clicks and tooltips take their rectangles from that one
 * function, so a mark is hit where it is drawn. heightFor() adds up the same paddings and line
 * heights on its own, so a change of vertical spacing has to be made in both. Fonts come from the
 * helpers at the top for measuring and drawing alike, and no geometry is kept between calls.
 */
#include "browse/ui/BrowseSidebarRow.h"

#include "design/Theme.h"
#include "design/components/M8Badge.h"
#include "design/components/M8Dot.h"
#include "design/components/M8Label.h"
#include "design/components/Paint.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>
#include <utility>

namespace quillo {

namespace {

using Entry = BrowseSidebarEntry;
using EntryKind = BrowseSidebarEntry::Kind;
using M8Theme::TextRole;

// In pixels, since tracked() sets absolute letter spacing rather than a percentage.
constexpr double kTrailingTracking = 1;

// Works on its own copy of the font, so the caller's font keeps its spacing.
QFont tracked(QFont font, double tracking)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

// Asked of the current theme on every call and not kept here, so a changed theme takes effect at
// the next measuring or painting.
const M8Theme::Typography &typography()
{
    return Theme::current().m8Typography();
}

// Layout, height and painting must all take the text's font from here: a text measured in one font
// and drawn in another would be elided too early or run past its rectangle. The switch has no
// default, so a compiler that warns about unhandled enumerators points at a newly added kind;
// until it gets a case, such a kind falls through to the plain mono face.
QFont textFont(EntryKind kind)
{
    const M8Theme::Typography &t = typography();
    switch (kind) {
    case EntryKind::treeHeader:
        return t.font(TextRole::title, QFont::DemiBold);
    case EntryKind::pendingEdits:
        return t.monoFont(12, QFont::Bold);
    case EntryKind::macAdd:
        return tracked(t.monoFont(11, QFont::DemiBold), kTrailingTracking);
    case EntryKind::setsHeader:
    case EntryKind::backupSetsHeader:
        return tracked(t.monoFont(9, QFont::Bold), M8Label::kTracking);
    case EntryKind::macHeader:
        return tracked(t.monoFont(9, QFont::Bold), M8Label::kTracking);
    case EntryKind::setsError:
        return t.font(TextRole::caption, QFont::Normal);
    case EntryKind::loadError:
    case EntryKind::placeholder:
        return t.font(TextRole::small, QFont::Normal);
    case EntryKind::version:
    case EntryKind::macFolder:
    case EntryKind::sampleSet:
        break;
    }
    return t.monoFont(12, QFont::Normal);
}

// A top-level set's name is set like a backup set's; a subset's in the fixed mono face.
QFont textFont(const Entry &entry)
{
    if (entry.kind == EntryKind::sampleSet && entry.depth == 0)
        return typography().font(TextRole::title, QFont::DemiBold);
    return textFont(entry.kind);
}

// The leading inset of a sample set's node beyond the row's own: 20 per level past the first.
double depthInset(const Entry &entry)
{
    if (entry.kind != EntryKind::sampleSet)
        return 0;
    // Depths 0 and 1 both give 0, so a top-level set and its direct subsets start at the same
    // place; depth 3 gives (3 - 1) * 20 = 40.
    return std::max(entry.depth - 1, 0) * BrowseSidebarRowDelegate::kDepthStep;
}

QFont leadFont(Entry::Lead lead)
{
    return lead == Entry::Lead::disclosure ? typography().font(TextRole::small, QFont::Normal)
                                           : typography().monoFont(12, QFont::Bold);
}

QFont markFont()
{
    return typography().monoFont(9, QFont::Bold);
}

QFont trailingFont(EntryKind kind)
{
    // The counts are not tracked; "LATEST", "NOT FOUND" and "New Set…" are.
    const bool count = kind == EntryKind::macHeader || kind == EntryKind::sampleSet;
    // The spacing is part of the measured advance, so layout() and the painting code both go
    // through this function to agree on the width.
    return tracked(typography().monoFont(9, QFont::Bold), count ? 0 : kTrailingTracking);
}

QFont badgeFont()
{
    return tracked(M8Theme::font(M8Badge::fontChoice(typography())), M8Badge::kTracking);
}

// Anything but a disclosure yields "+", so callers deal with a dot or no lead before they ask for
// a text.
QString leadText(Entry::Lead lead)
{
    return lead == Entry::Lead::disclosure ? QStringLiteral("▸") : QStringLiteral("+");
}

// The shown text: section captions as their labels draw them.
QString shownText(const Entry &entry)
{
    // Captions are measured and elided by this string, not by entry.text, because the displayed
    // form can have another width.
    if (entry.kind == EntryKind::setsHeader || entry.kind == EntryKind::backupSetsHeader)
        return M8Label::displayed(entry.text, true);
    return entry.text;
}

// Leading, top, trailing and bottom padding of a caption.
struct Insets {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// heightFor() adds the top and bottom values to the line height, and layout() takes them off
// again, which leaves exactly the line for the text. A setsHeader is thus its line plus 12 high, a
// backupSetsHeader its line plus 24. Kinds without a case, loadError among them, get no insets.
Insets captionInsets(EntryKind kind)
{
    switch (kind) {
    case EntryKind::setsHeader:
        return {14, 12, 14, 0};
    case EntryKind::backupSetsHeader:
        return {14, 16, 14, 8};
    case EntryKind::setsError:
    case EntryKind::placeholder:
        return {14, 0, 14, 0};
    case EntryKind::macHeader:
        return {34, 10, 0, 4};
    default:
        return {};
    }
}

// Rounded up to whole pixels: a font height and paddings of 15.4 together give 16. Both layout()
// and heightFor() use it, so the badge fits the height reserved for it.
double badgeHeight()
{
    return std::ceil(QFontMetricsF(badgeFont()).height() + 2 * M8Badge::kPaddingV);
}

} // namespace

BrowseSidebarRowLook browseSidebarRowLook(const M8Theme::Palette &palette, const QColor &accent,
                                          bool selected, double hover, bool paneActive)
{
    BrowseSidebarRowLook look;
    const QColor rest = selected ? palette.bg2 : QColor(Qt::transparent);
    const QColor hovered = selected ? palette.bg3 : palette.bg2;
    // A level at or beyond either end takes the end colour itself, so values outside 0…1 are
    // clamped and a row at rest has exactly its palette colour.
    if (hover <= 0) {
        look.background = rest;
    } else if (hover >= 1) {
        look.background = hovered;
    } else if (selected) {
        // Both ends are fills here, bg2 and bg3, so the colours themselves are blended.
        look.background = Paint::mix(rest, hovered, hover);
    } else {
        // From nothing: the fill itself fades in.
        look.background = hovered;
        // Qt::transparent is black with zero alpha, so blending from it could darken the row on
        // the way. Keeping the channels of bg2 and scaling its alpha avoids that: an opaque bg2 at
        // hover 0.25 is drawn with alpha 0.25.
        look.background.setAlphaF(float(hovered.alphaF() * hover));
    }
    look.bar = !selected ? QColor(Qt::transparent) : paneActive ? accent : palette.ink3;
    look.glow = QColor(Qt::transparent);
    // An unselected row, or one whose pane lacks the keyboard, keeps the fully transparent glow,
    // which paintRow() takes as the sign to draw no frames.
    if (selected && paneActive) {
        look.glow = accent;
        look.glow.setAlphaF(0.1F);
    }
    return look;
}

// The lookup must be callable: it is invoked without a check, and an empty std::function throws.
// The hover and turn functions are optional and tested before use.
BrowseSidebarRowDelegate::BrowseSidebarRowDelegate(EntryAt entryAt, QObject *parent)
    : QStyledItemDelegate(parent), m_entryAt(std::move(entryAt))
{}

// A caption fills content, text and perhaps trailing, and leaves the other parts empty. A row is
// laid out from both ends: x moves right past the lead, `right` moves left past the trailing part,
// and the text with its mark gets what remains between them.
BrowseSidebarRowDelegate::Layout BrowseSidebarRowDelegate::layout(const QRect &rect,
                                                                  const Entry &entry) const
{
    Layout out;
    const QRectF r(rect);
    if (!entry.isRow) {
        const Insets in = captionInsets(entry.kind);
        out.content = r.adjusted(in.left, in.top, -in.right, -in.bottom);
        out.text = out.content;
        if (!entry.trailing.isEmpty()) {
            const QFontMetricsF text(textFont(entry.kind));
            const double width = text.horizontalAdvance(shownText(entry));
            const double trailingWidth =
                QFontMetricsF(trailingFont(entry.kind)).horizontalAdvance(entry.trailing);
            if (entry.kind == EntryKind::setsHeader) {
                // The "New Set…" button sits at the trailing edge, the caption takes the rest.
                out.trailing = QRectF(out.content.right() - trailingWidth, out.content.top(),
                                      trailingWidth, out.content.height());
                // The button is placed first and the caption gives way. In a rectangle from 0 to
                // 200 the content runs from 14 to 186; a button 50 wide starts at 136, which
                // leaves the caption at most 136 - 8 - 14 = 114. When the button needs more than
                // there is, the width stops at 0 instead of turning negative.
                out.text.setWidth(std::max(
                    0.0, std::min(width, out.trailing.left() - kSpacing - out.text.left())));
            } else {
                // Here the trailing text follows the caption instead of sitting at the edge: a
                // caption 60 wide that starts at 34 ends at 94, and its trailing text starts at
                // 102.
                out.text.setWidth(std::min(width, out.content.width()));
                out.trailing = QRectF(out.text.right() + kSpacing, out.content.top(), trailingWidth,
                                      out.content.height());
            }
        }
        return out;
    }

    out.button = r.adjusted(kMargin, 0, -kMargin, 0);
    // For a rectangle from 0 to 240 the button spans 4 to 236 and the content 14 to 226, or 34 to
    // 226 when the row is indented.
    out.content =
        out.button.adjusted(entry.indented ? kIndent : kInset, kPadding, -kInset, -kPadding);
    const QFontMetricsF text(textFont(entry));
    const double line = text.height();
    double x = out.content.left() + depthInset(entry);
    const double top = out.content.top();
    if (entry.lead != Entry::Lead::none) {
        const double width =
            entry.lead == Entry::Lead::dot
                ? kDot
                : QFontMetricsF(leadFont(entry.lead)).horizontalAdvance(leadText(entry.lead));
        // The lead gets the text's line height, not its own, so that centring it vertically lines
        // it up with the name.
        out.lead = QRectF(x, top, width, line);
        x += width + kSpacing;
    }

    // From the trailing edge: the latest mark or "NOT FOUND", then the staged-edits mark
    // after the text.
    double right = out.content.right();
    // The dot wins over a trailing text, and paintRow() tests the two in the same order; they have
    // to match, or a text would be drawn into the dot's rectangle.
    if (entry.latestDot) {
        out.trailing = QRectF(right - kDot, top, kDot, line);
        right -= kDot + kSpacing;
    } else if (!entry.trailing.isEmpty()) {
        const double width =
            QFontMetricsF(trailingFont(entry.kind)).horizontalAdvance(entry.trailing);
        out.trailing = QRectF(right - width, top, width, line);
        right -= width + (entry.kind == EntryKind::version ? 4 : kSpacing);
    }
    double markWidth =
        entry.mark.isEmpty() ? 0 : QFontMetricsF(markFont()).horizontalAdvance(entry.mark);
    // The target dot takes the place of the staged-edits mark, even when the entry has both.
    // paintRow() keeps the same precedence.
    if (entry.isTarget)
        markWidth = kTargetDot;
    // The mark's width and gap are set aside before the text is measured, so a long name is
    // shortened and the mark stays whole. With x = 34, right = 226 and a mark 12 wide, the room is
    // 226 - 34 - 20 = 172: a name of 200 is cut to 172 and ends at 206, and the mark spans 214 to
    // 226. A short name keeps its own width, so its mark follows closely.
    const double room = std::max(0.0, right - x - (markWidth > 0 ? markWidth + kSpacing : 0));
    out.text = QRectF(x, top, std::min(text.horizontalAdvance(entry.text), room), line);
    if (markWidth > 0)
        out.mark = QRectF(out.text.right() + kSpacing, top, markWidth, line);
    if (!entry.badge.isEmpty()) {
        const double width =
            QFontMetricsF(badgeFont()).horizontalAdvance(entry.badge) + 2 * M8Badge::kPaddingH;
        // Starts at x, under the name and not under the lead. The gap of 4 and the badge's height
        // are the ones heightFor() adds.
        out.badge = QRectF(x, top + line + 4, width, badgeHeight());
    }
    return out;
}

// `point` is in the same coordinates as `rect`. Captions are ruled out first, as they have no
// button.
bool BrowseSidebarRowDelegate::hitsRow(const QRect &rect, const Entry &entry,
                                       const QPoint &point) const
{
    return entry.isRow && layout(rect, entry).button.contains(QPointF(point));
}

bool BrowseSidebarRowDelegate::hitsNewSet(const QRect &rect, const Entry &entry,
                                          const QPoint &point) const
{
    // A disabled button is still drawn, in the weaker ink, but takes no click.
    if (entry.kind != EntryKind::setsHeader || entry.trailing.isEmpty() || !entry.trailingEnabled)
        return false;
    // The caption's line is small: a few points around it count.
    return layout(rect, entry).trailing.adjusted(-4, -6, 4, 6).contains(QPointF(point));
}

// The mark is tested before the trailing part, so where their widened areas overlap, the mark's
// tooltip shows. A part without a tooltip of its own falls back to the row's.
QString BrowseSidebarRowDelegate::tooltipAt(const QRect &rect, const Entry &entry,
                                            const QPoint &point) const
{
    const Layout parts = layout(rect, entry);
    const QPointF at(point);
    // The small marks are hard to hit: a few points around them count.
    if (!entry.markTooltip.isEmpty() && parts.mark.adjusted(-2, -4, 2, 4).contains(at))
        return entry.markTooltip;
    if (!entry.trailingTooltip.isEmpty() && parts.trailing.adjusted(-4, -4, 4, 4).contains(at))
        return entry.trailingTooltip;
    return entry.tooltip;
}

// Must add up to what layout() spends vertically. A line of 15 gives 15 + 2 * 10 = 35; a badge 16
// high makes it 15 + 4 + 16 + 20 = 55. The sum is rounded up, so a fractional line height does not
// lose its last pixel.
int BrowseSidebarRowDelegate::heightFor(const Entry &entry) const
{
    const double line = QFontMetricsF(textFont(entry)).height();
    if (!entry.isRow) {
        const Insets in = captionInsets(entry.kind);
        return static_cast<int>(std::ceil(line + in.top + in.bottom));
    }
    double content = line;
    if (!entry.badge.isEmpty())
        content += 4 + badgeHeight();
    return static_cast<int>(std::ceil(content + 2 * kPadding));
}

QSize BrowseSidebarRowDelegate::sizeHint(const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    const Entry *entry = m_entryAt(index);
    // An index without an entry takes no height, which matches paint() drawing nothing for it.
    if (!entry)
        return {option.rect.width(), 0};
    return {option.rect.width(), heightFor(*entry)};
}

// The base class is not called, so the style draws no selection, focus frame or text of its own.
// Whether a row looks selected depends on the entry's isSelected, not on the view's selection
// state.
void BrowseSidebarRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    const Entry *entry = m_entryAt(index);
    if (!entry)
        return;
    double hover = 0;
    // A disabled item stays at 0, even while a hover function would still report a level for it.
    if (option.state.testFlag(QStyle::State_Enabled)) {
        hover = m_hoverLevel ? m_hoverLevel(*entry)
                             : (option.state.testFlag(QStyle::State_MouseOver) ? 1.0 : 0.0);
    }
    paintEntry(*painter, option.rect, *entry, hover);
}

void BrowseSidebarRowDelegate::paintEntry(QPainter &painter, const QRect &rect, const Entry &entry,
                                          double hover) const
{
    // A view paints its rows with one painter, so the state is restored here: otherwise the half
    // opacity of an unreachable row, or a font or pen, would carry over to the next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (entry.isRow)
        paintRow(painter, rect, entry, hover);
    else
        paintCaption(painter, rect, entry);
    painter.restore();
}

void BrowseSidebarRowDelegate::paintCaption(QPainter &painter, const QRect &rect,
                                            const Entry &entry) const
{
    const M8Theme::Palette &p = Theme::current().m8Palette();
    const Layout parts = layout(rect, entry);
    const bool isError = entry.kind == EntryKind::setsError || entry.kind == EntryKind::loadError;
    const QFont font = textFont(entry.kind);
    painter.setFont(font);
    painter.setPen(isError ? p.err : p.ink3);
    // layout() measured this same string in this same font, so it is shortened just when the space
    // cut its width.
    const QString text =
        QFontMetricsF(font).elidedText(shownText(entry), Qt::ElideRight, parts.text.width());
    painter.drawText(parts.text, Qt::AlignLeft | Qt::AlignVCenter, text);
    if (!parts.trailing.isEmpty()) {
        painter.setFont(trailingFont(entry.kind));
        // Other captions leave the pen alone, so their trailing text takes the caption's colour.
        if (entry.kind == EntryKind::setsHeader)
            painter.setPen(entry.trailingEnabled ? p.ink2 : p.ink3);
        painter.drawText(parts.trailing, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                         entry.trailing);
    }
}

// Draws from back to front: glow, fill, bar, lead, text, then the marks and the badge. Each part
// sets the pen and brush it needs, since the parts before it change them.
void BrowseSidebarRowDelegate::paintRow(QPainter &painter, const QRect &rect, const Entry &entry,
                                        double hover) const
{
    const Theme &theme = Theme::current();
    const M8Theme::Palette &p = theme.m8Palette();
    const Layout parts = layout(rect, entry);
    const BrowseSidebarRowLook look =
        browseSidebarRowLook(p, theme.m8Accent(), entry.isSelected, hover, m_paneActive);
    // Holds for all that follows, the frame included, until paintEntry() restores the painter.
    if (!entry.reachable)
        painter.setOpacity(0.5);

    // The glow: a few widening translucent frames, fainter outward.
    painter.setPen(Qt::NoPen);
    if (look.glow.alpha() > 0) {
        QColor layer = look.glow;
        layer.setAlphaF(look.glow.alphaF() / 3);
        // Three filled frames, grown by 6, 4 and 2, each with a third of the glow's alpha. They
        // overlap, so the outer ring gets one layer and the ring next to the button all three,
        // about the full 0.1.
        for (double grow = kGlowRadius; grow > 0; grow -= kGlowRadius / 3) {
            painter.setBrush(layer);
            painter.drawRoundedRect(parts.button.adjusted(-grow, -grow, grow, grow), kRadius + grow,
                                    kRadius + grow);
        }
    }
    // Painted after the glow, because its frames also cover the button's own area.
    painter.setBrush(look.background);
    painter.drawRoundedRect(parts.button, kRadius, kRadius);
    painter.setBrush(look.bar);
    // Shorter than the button by 4 at both ends: a button 35 high has a bar of 27. For an
    // unselected row the brush is transparent and nothing shows.
    painter.drawRect(QRectF(parts.button.left(), parts.button.top() + kBarInset, kBarWidth,
                            parts.button.height() - 2 * kBarInset));

    const bool selected = entry.isSelected;
    const QColor accent = theme.m8Accent();
    switch (entry.lead) {
    case Entry::Lead::dot: {
        // Pending edits keep their dot in the accent whether the row is selected or not.
        const bool lit = selected || entry.kind == EntryKind::pendingEdits;
        painter.setBrush(lit ? accent : p.ink3);
        const QPointF centre = parts.lead.center();
        // The ellipse is given by its radii, so half of kDot makes a dot kDot across. It relies on
        // the pen switched off before the glow.
        painter.drawEllipse(centre, kDot / 2, kDot / 2);
        break;
    }
    case Entry::Lead::disclosure: {
        // A set without subsets keeps the mark's room but draws none, so names stay aligned.
        if (entry.kind == EntryKind::sampleSet && !entry.hasSubsets)
            break;
        // An inner save, so that the rotation ends with the mark and the name after it is drawn
        // upright.
        painter.save();
        painter.setFont(leadFont(entry.lead));
        painter.setPen(p.ink2);
        painter.translate(parts.lead.center());
        // Moving the origin to the mark's centre and back makes it turn on the spot. Positive
        // angles turn clockwise on screen, so "▸" points down at 90; a turn function can return
        // values between to animate it.
        painter.rotate(m_leadTurn ? m_leadTurn(entry) : (entry.isOpen ? 90 : 0));
        painter.translate(-parts.lead.center());
        painter.drawText(parts.lead, Qt::AlignCenter, leadText(entry.lead));
        painter.restore();
        break;
    }
    case Entry::Lead::plus:
        painter.setFont(leadFont(entry.lead));
        painter.setPen(p.ink2);
        painter.drawText(parts.lead, Qt::AlignCenter, leadText(entry.lead));
        break;
    case Entry::Lead::none:
        break;
    }

    const QFont font = textFont(entry);
    QColor ink = selected ? p.ink0 : p.ink1;
    // These two kinds have a fixed ink, so selecting the row changes its frame but not its text
    // colour.
    if (entry.kind == EntryKind::treeHeader)
        ink = p.ink0;
    else if (entry.kind == EntryKind::macAdd)
        ink = p.ink2;
    painter.setFont(font);
    painter.setPen(ink);
    // Cutting in the middle keeps both ends of a name, so long names that differ at the end can
    // still be told apart.
    const Qt::TextElideMode elide =
        entry.kind == EntryKind::pendingEdits || entry.kind == EntryKind::macAdd ? Qt::ElideRight
                                                                                 : Qt::ElideMiddle;
    painter.drawText(parts.text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(entry.text, elide, parts.text.width()));

    if (entry.isTarget) {
        // A steady M8Dot: the dot over a soft glow of its colour.
        const M8Dot::Look dot = M8Dot::look(kTargetDot, false, 1);
        const QPointF centre = parts.mark.center();
        QColor glow = accent;
        glow.setAlphaF(0.25F);
        // The text before it set a pen, which would outline the dot and its glow.
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(centre, dot.diameter / 2 + dot.glowRadius / 2,
                            dot.diameter / 2 + dot.glowRadius / 2);
        // Drawn second, over the middle of the glow, which leaves the halo around it.
        painter.setBrush(accent);
        painter.drawEllipse(centre, dot.diameter / 2, dot.diameter / 2);
    } else if (!entry.mark.isEmpty()) {
        painter.setFont(markFont());
        painter.setPen(theme.m8AccentText());
        painter.drawText(parts.mark, Qt::AlignLeft | Qt::AlignVCenter, entry.mark);
    }
    if (entry.latestDot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.ink2);
        painter.drawEllipse(parts.trailing.center(), kDot / 2, kDot / 2);
    } else if (!entry.trailing.isEmpty()) {
        painter.setFont(trailingFont(entry.kind));
        painter.setPen(p.ink3);
        painter.drawText(parts.trailing, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                         entry.trailing);
    }
    if (!parts.badge.isEmpty()) {
        const M8Badge::Colors colors =
            M8Badge::colors(M8Tone::neutral, p, accent, theme.m8AccentText());
        painter.setPen(QPen(colors.border, 1));
        painter.setBrush(colors.fill);
        // A pen 1 wide is centred on its path, so the inset of a half keeps the border inside the
        // badge's rectangle.
        painter.drawRoundedRect(parts.badge.adjusted(0.5, 0.5, -0.5, -0.5), M8Badge::kRadius,
                                M8Badge::kRadius);
        painter.setFont(badgeFont());
        painter.setPen(colors.text);
        painter.drawText(parts.badge, Qt::AlignCenter, entry.badge);
    }
}

bool BrowseSidebarRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                         const QStyleOptionViewItem &option,
                                         const QModelIndex &index)
{
    const Entry *entry = m_entryAt(index);
    // Requests other than tooltips, and indexes without an entry, get the base class's handling.
    if (!entry || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = tooltipAt(option.rect, *entry, event->pos());
    // Takes down a tooltip that may still show from another part or row, and reports the event as
    // handled so that the base class does not show one.
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // The rectangle ties the tooltip to the row: Qt hides it once the pointer leaves that area.
    QToolTip::showText(event->globalPos(), text, view, option.rect);
    return true;
}

} // namespace quillo
