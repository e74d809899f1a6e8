/*
 * Turns one model row into a picture and into click targets. content() reads the index's roles
 * into what to show, geometry() cuts the row rectangle into cells, and badgeRect() combines the
 * two. paint() draws from these, and the hover, click and tooltip handlers test the pointer
 * against the same rectangles, so a layout change moves the drawing and the targets together. The
 * button's hover fade runs beside this: eventFilter() finds the button under the pointer,
 * setButtonHover() starts two animations, and their value changes repaint the row that paint()
 * then draws with buttonHoverLevel().
 */
#include "browse/ui/BrowseFileRowDelegate.h"

#include "design/AnimatedValue.h"
#include "design/Theme.h"
#include "design/components/M8Badge.h"
#include "design/components/Paint.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

using M8Theme::TextRole;

// The spacing is absolute: pixels added between letters, not a percentage of the font's own
// advance.
QFont tracked(const M8Theme::FontChoice &choice, double letterSpacing)
{
    QFont font = M8Theme::font(choice);
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

std::optional<BrowseBadge> badgeOf(const QModelIndex &index)
{
    const QVariant value = index.data(BrowseFileRowDelegate::BadgeRole);
    // A role the model leaves out comes back as an invalid QVariant, which fails this test;
    // without it value() would hand out a default-made badge as if the row had one.
    if (!value.canConvert<BrowseBadge>())
        return std::nullopt;
    return value.value<BrowseBadge>();
}

// When the role is missing or holds another type, value() yields a default-made kind rather than
// failing.
BrowseFileKind kindOf(const QModelIndex &index)
{
    return index.data(BrowseFileRowDelegate::KindRole).value<BrowseFileKind>();
}

// Scales the alpha the colour already has instead of replacing it: a colour at alpha 0.5 with
// opacity 0.12 ends at 0.06.
QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

} // namespace

BrowseFileRowDelegate::BrowseFileRowDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view), m_view(view), m_hoverIn(new AnimatedValue(0.0, this)),
      m_hoverOut(new AnimatedValue(0.0, this))
{
    // Each fade step repaints one row, not the whole list. The index is persistent, so it follows
    // its row when others are inserted or removed and turns invalid when its own row goes, which
    // the check catches.
    connect(m_hoverIn, &AnimatedValue::valueChanged, this, [this] {
        if (m_buttonHover.isValid())
            m_view->viewport()->update(m_view->visualRect(m_buttonHover));
    });
    connect(m_hoverOut, &AnimatedValue::valueChanged, this, [this] {
        if (m_buttonLeft.isValid())
            m_view->viewport()->update(m_view->visualRect(m_buttonLeft));
    });
    // The view does not take ownership through setItemDelegate(); the delegate lives as long as
    // the view because the view is its QObject parent.
    view->setItemDelegate(this);
    view->setMouseTracking(true);
    // Makes Qt send the viewport HoverEnter, HoverMove and HoverLeave, the events eventFilter()
    // works from. The filter sits on the viewport, not the view, because the viewport receives
    // them and its coordinates are those of visualRect() and indexAt().
    view->viewport()->setAttribute(Qt::WA_Hover);
    view->viewport()->installEventFilter(this);
}

void BrowseFileRowDelegate::setListLayout(const BrowseListLayout &list)
{
    // Stored for the next content() and geometry() calls; no repaint or new row layout is
    // requested here.
    m_list = list;
}

void BrowseFileRowDelegate::setPaneActive(bool active)
{
    m_paneActive = active;
}

QString BrowseFileRowDelegate::kindLabel(const BrowseFileKind &kind)
{
    using Case = BrowseFileKind::Case;
    switch (kind.kind) {
    case Case::song:
        return QStringLiteral("SONG");
    case Case::instrument:
        return QStringLiteral("INST");
    case Case::theme:
        return QStringLiteral("THEME");
    case Case::scale:
        return QStringLiteral("SCALE");
    case Case::up:
    case Case::folder:
        return {};
    case Case::audio:
    case Case::chip:
    case Case::archive:
    case Case::otherM8:
    case Case::file:
        // paint() draws this text without eliding it, so a longer label is dropped rather than
        // cut: four characters are shown, six leave the column blank.
        return kind.label.size() <= 5 ? kind.label : QString();
    }
    // Reached only by a value outside the enumerators. With no default label in the switch, a
    // compiler can warn when a new case is left out.
    return {};
}

QString BrowseFileRowDelegate::auditionTooltip(bool playing)
{
    return playing ? QStringLiteral("Stop") : QStringLiteral("Play");
}

QString BrowseFileRowDelegate::accessibleText(const QModelIndex &index)
{
    QStringList parts{index.data(Qt::DisplayRole).toString()};
    // Takes the badge's first form whatever the column widths, so the spoken text does not change
    // when the list is resized.
    if (const std::optional<BrowseBadge> badge = badgeOf(index); badge && !badge->forms.isEmpty())
        parts.append(badge->forms.first());
    parts.append(kindLabel(kindOf(index)));
    parts.append(index.data(SizeTextRole).toString());
    parts.append(index.data(ModifiedTextRole).toString());
    // Drops empty parts so that no stray separators are left: a folder "Drums" with no badge or
    // size, modified "3 May", reads "Drums, 3 May".
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

BrowseFileRowDelegate::Content BrowseFileRowDelegate::content(const QModelIndex &index,
                                                              bool hovered) const
{
    const Theme &theme = Theme::current();
    const M8Theme::Palette &p = theme.m8Palette();
    const BrowseFileKind kind = kindOf(index);
    Content c;
    c.glyph = kind.glyph();
    const bool folderLike =
        kind.kind == BrowseFileKind::Case::up || kind.kind == BrowseFileKind::Case::folder;
    c.glyphColour = folderLike ? p.ink1 : p.ink2;
    c.name = index.data(Qt::DisplayRole).toString();
    c.kindLabel = kindLabel(kind);
    c.sizeText = index.data(SizeTextRole).toString();
    c.modifiedText = index.data(ModifiedTextRole).toString();
    if (const std::optional<BrowseBadge> badge = badgeOf(index)) {
        // The form depends on the room the list layout grants, not on this row's name. An empty
        // badgeForm means no badge, whatever the tone says; badgeRect() tests for that.
        c.badgeForm = badge->formFitting(m_list.badgeRoom());
        c.badgeTone = badge->tone;
    }
    const bool selected = index.data(SelectedRole).toBool();
    c.playing = index.data(AuditionPlayingRole).toBool();
    // The slot holds one thing and the button wins, so a selected row with a button shows its
    // selection through background and bar alone.
    if (index.data(HasAuditionRole).toBool())
        c.trailing = Trailing::audition;
    else if (selected)
        c.trailing = Trailing::dot;
    // Selection outranks hover. A row that is neither keeps both colours invalid, and paint() then
    // fills nothing.
    if (selected && m_paneActive) {
        c.background = withOpacity(theme.m8Accent(), 0.12);
        c.bar = theme.m8Accent();
    } else if (selected) {
        c.background = p.bg2;
        c.bar = p.ink3;
    } else if (hovered) {
        c.background = p.bg1;
    }
    return c;
}

// Cells are cut from the right edge inwards, and the name takes what is left. With padding 10,
// spacing 8 and trailing 32, a row from 0 to 300 has its trailing cell at 258 to 290 and the next
// cell ends at 250. A hidden column takes neither its width nor its spacing, so the name cell
// grows by both.
BrowseFileRowDelegate::Geometry BrowseFileRowDelegate::geometry(const QRectF &rowRect) const
{
    const BrowseListMetrics &m = m_list.metrics;
    Geometry g;
    g.bar = QRectF(rowRect.left(), rowRect.top(), kBarWidth, rowRect.height());
    const QRectF inner = rowRect.adjusted(m.padding, 0, -m.padding, 0);
    double right = inner.right();
    const auto takeFromRight = [&](double width) {
        const QRectF cell(right - width, inner.top(), width, inner.height());
        right -= width + m.spacing;
        return cell;
    };
    g.trailing = takeFromRight(m.trailing);
    if (m_list.columns.modified)
        g.modified = takeFromRight(m.modified);
    if (m_list.columns.size)
        g.size = takeFromRight(m.size);
    if (m_list.columns.kind)
        g.kind = takeFromRight(m.kind);
    // In a very narrow row the cells may use up more than there is; the width then stops at 0
    // instead of going negative.
    g.nameCell =
        QRectF(inner.left(), inner.top(), std::max(right - inner.left(), 0.0), inner.height());
    const double side = BrowseFileGlyphs::kSide;
    g.glyph = QRectF(g.nameCell.left(), g.nameCell.center().y() - side / 2, side, side);
    // Computed for rows without a button too, so callers check HasAuditionRole, or the trailing
    // kind, before using it.
    g.audition = QRectF(g.trailing.center().x() - kAuditionSide / 2,
                        g.trailing.center().y() - kAuditionSide / 2, kAuditionSide, kAuditionSide);
    return g;
}

QRectF BrowseFileRowDelegate::badgeRect(const Geometry &geometry, const Content &content) const
{
    if (!content.badgeForm)
        return {};
    const M8Theme::Typography &typography = Theme::current().m8Typography();
    const QSizeF badge = M8Badge::naturalSize(*content.badgeForm, M8Badge::font(typography));
    const QFontMetricsF nameMetrics(M8Theme::font(BrowseListMetrics::nameFont(typography)));
    const double nameLeft = geometry.glyph.right() + kGlyphGap;
    // The badge keeps its natural size; the name gives way to it.
    const double nameRoom = geometry.nameCell.right() - nameLeft - kGlyphGap - badge.width();
    // With the name starting at 30, the cell ending at 200 and a badge 40 wide, the name has 200 -
    // 30 - 10 - 40 = 120. A name of 80 puts the badge at 120; a name of 300 is held to 120 and the
    // badge lies at 160 to 200. Rounding up keeps a name that fits from being elided over a
    // fraction of a pixel, and the inner max keeps clamp's upper bound from falling below its
    // lower one.
    const double nameWidth = std::clamp(std::ceil(nameMetrics.horizontalAdvance(content.name)), 0.0,
                                        std::max(nameRoom, 0.0));
    return QRectF(nameLeft + nameWidth + kGlyphGap,
                  geometry.nameCell.center().y() - badge.height() / 2, badge.width(),
                  badge.height());
}

void BrowseFileRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const Theme &theme = Theme::current();
    const M8Theme::Palette &p = theme.m8Palette();
    const M8Theme::Typography &typography = theme.m8Typography();
    const Content c = content(index, option.state.testFlag(QStyle::State_MouseOver));
    const Geometry g = geometry(option.rect);

    painter->save();
    // Set before anything is drawn, so it fades the whole row, background included. Without the
    // role the painter's opacity stays as it came.
    if (const QVariant opacity = index.data(OpacityRole); opacity.isValid())
        painter->setOpacity(std::clamp(opacity.toDouble(), 0.0, 1.0));
    if (c.background.isValid())
        painter->fillRect(option.rect, c.background);
    if (c.bar.isValid())
        painter->fillRect(g.bar, c.bar);

    BrowseFileGlyphs::paint(*painter, c.glyph, g.glyph, c.glyphColour);

    // Needed before the name is drawn, since the name's right edge ends one gap short of the
    // badge.
    const QRectF badge = badgeRect(g, c);
    const QFont nameFont = M8Theme::font(BrowseListMetrics::nameFont(typography));
    const double nameLeft = g.glyph.right() + kGlyphGap;
    const double nameRight = badge.isEmpty() ? g.nameCell.right() : badge.left() - kGlyphGap;
    const QRectF nameRect(nameLeft, g.nameCell.top(), std::max(nameRight - nameLeft, 0.0),
                          g.nameCell.height());
    painter->setFont(nameFont);
    painter->setPen(p.ink0);
    painter->drawText(
        nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetricsF(nameFont).elidedText(c.name, Qt::ElideMiddle, nameRect.width()));
    if (!badge.isEmpty())
        M8Badge::paint(*painter, badge, *c.badgeForm, c.badgeTone, M8Badge::font(typography),
                       theme);

    // A hidden column has an empty rectangle, which is how paint() knows to skip it.
    if (!g.kind.isEmpty()) {
        painter->setFont(
            tracked(BrowseListMetrics::labelFont(typography), BrowseListMetrics::kLabelTracking));
        painter->setPen(p.ink3);
        painter->drawText(g.kind, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          c.kindLabel);
    }
    const QFont dataFont = M8Theme::font(BrowseListMetrics::dataFont(typography));
    painter->setFont(dataFont);
    painter->setPen(p.ink2);
    if (!g.size.isEmpty())
        painter->drawText(g.size, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                          c.sizeText);
    if (!g.modified.isEmpty())
        painter->drawText(g.modified, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                          QFontMetricsF(dataFont).elidedText(c.modifiedText, Qt::ElideMiddle,
                                                             g.modified.width()));

    if (c.trailing == Trailing::dot) {
        painter->setFont(typography.font(TextRole::micro, QFont::Normal));
        painter->setPen(theme.m8AccentText());
        painter->drawText(g.trailing, Qt::AlignCenter, QStringLiteral("●"));
    } else if (c.trailing == Trailing::audition) {
        painter->setRenderHint(QPainter::Antialiasing);
        // The level scales the plate's alpha, so halfway through a fade the plate has half its
        // full strength.
        if (const double level = buttonHoverLevel(index); level > 0)
            painter->fillPath(Paint::roundedRect(g.audition, 4), withOpacity(p.bg3, level));
        painter->setFont(typography.font(TextRole::caption, QFont::Bold));
        painter->setPen(c.playing ? theme.m8AccentText() : p.ink2);
        painter->drawText(g.audition, Qt::AlignCenter,
                          c.playing ? QStringLiteral("■") : QStringLiteral("▶"));
    }
    // The view goes on to paint other rows with the same painter; opacity, font, pen and
    // antialiasing must not carry over to them.
    painter->restore();
}

QSize BrowseFileRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // As wide as the list's viewport (a scroll bar takes its room): a narrow list squeezes the
    // name, it never scrolls sideways.
    const QFontMetricsF name(
        M8Theme::font(BrowseListMetrics::nameFont(Theme::current().m8Typography())));
    // The taller of text and glyph sets the line, the same for every row as the index is ignored.
    // If the name's 18.2 is the taller, it rounds up to 19 and the row is 19 + 2 * 8 = 35 high.
    const double line = std::max(std::ceil(name.height()), BrowseFileGlyphs::kSide);
    return {m_view->viewport()->width(), int(line + 2 * kVerticalPadding)};
}

double BrowseFileRowDelegate::buttonHoverLevel(const QModelIndex &index) const
{
    // An invalid index equals an empty persistent one, so without this test it would match
    // m_buttonHover while no button is lit.
    if (!index.isValid())
        return 0;
    // Tested before m_buttonLeft because both can name the same row: the pointer leaves a button
    // and returns to it. The fade in then decides.
    if (m_buttonHover == index)
        return m_hoverIn->value();
    if (m_buttonLeft == index)
        return m_hoverOut->value();
    return 0;
}

void BrowseFileRowDelegate::setButtonHover(const QModelIndex &index)
{
    // Hover moves arrive continually while the pointer stays on one button; without this return
    // each would start the fade again from 0.
    if (QPersistentModelIndex(index) == m_buttonHover)
        return;
    // The plate left behind fades out from where it stands; the new one fades in from clear.
    if (m_buttonHover.isValid()) {
        // The row is recorded before the value changes, so the repaint hooked to m_hoverOut goes
        // to the right row. The level must also be read before m_hoverIn is set to 0 below: a
        // button left at 0.4 fades from 0.4, not from full.
        m_buttonLeft = m_buttonHover;
        m_hoverOut->setValue(m_hoverIn->value());
        m_hoverOut->easeTo(0.0);
    }
    m_buttonHover = QPersistentModelIndex(index);
    m_hoverIn->setValue(0.0);
    if (m_buttonHover.isValid())
        m_hoverIn->easeTo(1.0);
}

bool BrowseFileRowDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport()) {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverMove) {
            const QPoint at = static_cast<QHoverEvent *>(event)->position().toPoint();
            const QModelIndex index = m_view->indexAt(at);
            // Over blank space the index is invalid and its data converts to false, so no button
            // is lit there.
            const bool onButton = index.data(HasAuditionRole).toBool() &&
                                  geometry(m_view->visualRect(index)).audition.contains(at);
            setButtonHover(onButton ? index : QModelIndex());
        } else if (event->type() == QEvent::HoverLeave) {
            setButtonHover({});
        }
    }
    // The hover events are only observed here; whether an event is consumed is left to the base
    // class.
    return QStyledItemDelegate::eventFilter(watched, event);
}

bool BrowseFileRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                        const QStyleOptionViewItem &option,
                                        const QModelIndex &index)
{
    const bool hasAudition = index.data(HasAuditionRole).toBool();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Other buttons emit none of the signals and go on to the base class.
        if (mouse->button() != Qt::LeftButton)
            break;
        // The second click of a double click on the button is a click of its own.
        if (hasAudition && geometry(option.rect).audition.contains(mouse->position())) {
            // Emitted on the press, not the release. Returning true marks the event as handled, so
            // a press on the button never emits rowClicked or rowDoubleClicked.
            Q_EMIT auditionClicked(index);
            return true;
        }
        // Qt sends a double click as a press followed by a double-click event, so off the button
        // rowClicked comes first and rowDoubleClicked second.
        if (event->type() == QEvent::MouseButtonPress)
            Q_EMIT rowClicked(index);
        else
            Q_EMIT rowDoubleClicked(index);
        break;
    }
    default:
        break;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// The button is tried first, then the badge. Elsewhere, or when the tip found is empty, the base
// class shows the row's own Qt::ToolTipRole text.
bool BrowseFileRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                      const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        const Geometry g = geometry(option.rect);
        const QPointF at = event->pos();
        QString tip;
        if (index.data(HasAuditionRole).toBool() && g.audition.contains(at)) {
            // Passing false for hovered is enough, as hover changes only the background. A row
            // without a badge yields an empty rectangle, which contains no point.
            tip = auditionTooltip(index.data(AuditionPlayingRole).toBool());
        } else if (const std::optional<BrowseBadge> badge = badgeOf(index);
                   badge && badgeRect(g, content(index, false)).contains(at)) {
            tip = badge->tooltip;
        }
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace quillo
