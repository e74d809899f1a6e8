/*
 * Lays out, paints and hit-tests one queue row, with geometry() as the single source of positions
 * for all three. Each call looks the edit up afresh by row number through factsOf(), then measures
 * it with the current theme's fonts; no layout is kept between calls. sizeHint() takes its height
 * from geometry(), paint() draws into its rectangles, and editorEvent() and helpEvent() search its
 * button list. Clicks change nothing here: they leave as the triggered signal with the edit's id.
 * The text heights are worked out once for measuring and again while painting, so a changed font,
 * gap or line limit has to be changed in both places.
 */
#include "edits/ui/EditRowDelegate.h"

#include "design/M8Theme.h"
#include "design/Theme.h"
#include "design/components/M8Badge.h"
#include "edits/apply/EditQueueViewModel.h"
#include "edits/ui/EditQueueListModel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

namespace quillo {

namespace {

namespace RowTexts = PendingEditsSheetTexts;
using RowStatus = PendingEditsSheetTexts::RowStatus;

constexpr double kPadH = 16;
constexpr double kPadV = 8;
constexpr double kSpacing = 8;
constexpr double kBox = 18;
constexpr double kSmallButton = 22;
constexpr double kMediumButton = 26;

// Asks the current theme on every call instead of keeping a font, so the next measurement or paint
// after a theme change uses the new one.
QFont monoFont(M8Theme::TextRole role, QFont::Weight weight)
{
    return Theme::current().m8Typography().monoFont(M8Theme::baseSize(role), weight);
}

// Shared by detailsHeight(), geometry() and paint(), which keeps the measured path line as high as
// the drawn one.
QFont pathFont()
{
    return monoFont(M8Theme::TextRole::small, QFont::Normal);
}

// The proportional font of the status messages, unlike the monospaced rest of the row. geometry()
// measures with it and paint() draws with it.
QFont freeFont()
{
    return Theme::current().m8Typography().font(M8Theme::TextRole::micro, QFont::Normal);
}

double lineHeight(const QFont &font)
{
    return QFontMetricsF(font).height();
}

// The height of `text` wrapped to `width`, at most `maxLines` lines.
double wrappedHeight(const QString &text, const QFont &font, double width, int maxLines = 100)
{
    const QFontMetricsF metrics(font);
    const double full =
        metrics.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::TextWordWrap, text)
            .height();
    return std::min(full, metrics.height() * maxLines);
}

// The title's width plus 10 on either side, cut to `limit` so that a button can't grow out of its
// column. A title 40 wide gives 60. The font chosen by `small` has to be the one paintButton()
// draws with.
double buttonWidth(const QString &title, bool small, double limit)
{
    const QFontMetricsF metrics(
        monoFont(small ? M8Theme::TextRole::micro : M8Theme::TextRole::caption, QFont::Bold));
    return std::min(limit, metrics.horizontalAdvance(title) + 20);
}

// Fixed by the kind, not by the row's width, so status texts wrap the same way however wide the
// view is. A collision's column is just as wide as its RENAME button. 0 means there is no column,
// and geometry() then gives the space to the details.
double statusWidth(RowStatus::Kind kind)
{
    switch (kind) {
    case RowStatus::Kind::decision:
        return 190;
    case RowStatus::Kind::keptCopy:
        return 160;
    case RowStatus::Kind::progress:
        return 80;
    case RowStatus::Kind::failed:
    case RowStatus::Kind::missing:
    case RowStatus::Kind::moreSongs:
    case RowStatus::Kind::fewerSongs:
        return 110;
    case RowStatus::Kind::collision:
        return buttonWidth(QStringLiteral("RENAME"), false, 200);
    case RowStatus::Kind::done:
        return QFontMetricsF(monoFont(M8Theme::TextRole::caption, QFont::Bold))
            .horizontalAdvance(RowTexts::rowStatusText(RowStatus::Kind::done));
    case RowStatus::Kind::none:
        break;
    }
    return 0;
}

// A snapshot for one call. `edit` is borrowed from the model and isn't to be kept; when it is null
// the other fields hold their defaults and mean nothing.
struct RowFacts {
    const EditEntry *edit = nullptr;
    bool selected = false;
    bool applying = false;
    RowStatus status;
};

RowFacts factsOf(const EditQueueListModel &model, int row)
{
    RowFacts facts;
    facts.edit = model.entry(row);
    if (!facts.edit)
        return facts;
    const EditQueueViewModel &queue = model.queue();
    facts.selected = queue.selection().contains(facts.edit->id);
    facts.applying = queue.isApplying();
    facts.status = model.status(row);
    return facts;
}

// Adds up the same lines and gaps that paint() walks through with its `y`. For an overwrite with a
// source origin and two songs shown, with badge 14, path 13, micro 12 and caption 13: 14 + 2 + 13
// is 29, the count badge with its gaps makes 47, two songs of 12 + 2 make 75, and the caption line
// ends it at 88. Paths are elided, not wrapped, so the width plays no part.
double detailsHeight(const EditEntry &edit, double badgeHeight)
{
    const double path = lineHeight(pathFont());
    double height = edit.hasSourceOrigin() ? badgeHeight + 2 + path : path;
    if (edit.mode == EditMode::saveAsNew)
        height += 2 + path;
    if (edit.mode == EditMode::overwrite && !edit.affectedSongs.isEmpty()) {
        const RowTexts::SongList songs = RowTexts::affectedSongs(edit.affectedSongs);
        const double micro = lineHeight(monoFont(M8Theme::TextRole::micro, QFont::Normal));
        height += 2 + badgeHeight + 2 + double(songs.shown.size()) * (micro + 2);
        if (songs.more)
            height += micro + 2;
        height += lineHeight(monoFont(M8Theme::TextRole::caption, QFont::Bold));
    }
    return height;
}

void paintButton(QPainter &painter, const EditRowDelegate::Button &button, bool small)
{
    const M8Theme::Palette &p = Theme::current().m8Palette();
    QPainterPath shape;
    // The half-unit inset centres the 1-wide line within the edge pixels, so it stays sharp and
    // inside the button's rectangle.
    shape.addRoundedRect(button.rect.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.setPen(QPen(button.enabled ? p.border0 : p.border1, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.setPen(button.enabled ? p.ink1 : p.ink3);
    painter.setFont(
        monoFont(small ? M8Theme::TextRole::micro : M8Theme::TextRole::caption, QFont::Bold));
    painter.drawText(button.rect, Qt::AlignCenter, button.title);
}

} // namespace

// The model is held by reference and must outlive the delegate. Rows are looked up in it by
// index.row() alone, so the view has to show this model's rows in this model's order; a sorting or
// filtering proxy between them would draw and trigger the wrong edits.
EditRowDelegate::EditRowDelegate(EditQueueListModel &model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model)
{}

// Works from left to right for the box and badge and from the right edge for the status column;
// the details get what remains. A row without an edit yields an empty geometry: height 0 and no
// buttons, so nothing can be hit.
EditRowDelegate::Geometry EditRowDelegate::geometry(int row, const QRect &rect) const
{
    Geometry g;
    const RowFacts facts = factsOf(m_model, row);
    if (!facts.edit)
        return g;
    const EditEntry &edit = *facts.edit;
    const QFont badgeFont = M8Badge::font(Theme::current().m8Typography());
    const QString kind =
        edit.mode == EditMode::overwrite ? QStringLiteral("REPLACE") : QStringLiteral("+ NEW");
    const QSizeF badge = M8Badge::naturalSize(kind, badgeFont);
    const double top = rect.top() + kPadV;
    g.box = QRectF(rect.left() + kPadH, top, kBox, kBox);
    // The selection box is listed as a button so that the click search finds it too. It has no
    // title, and paint() leaves it out of the button drawing because it draws the box itself.
    // While edits are being applied it is disabled, which freezes the selection.
    g.buttons.append({Action::toggleSelection, g.box, {}, !facts.applying, {}});
    g.badge = QRectF(QPointF(g.box.right() + kSpacing, top), badge);

    const RowStatus &status = facts.status;
    const double statusW = statusWidth(status.kind);
    // QRect::right() is the last pixel inside, hence the + 1. For a row 400 wide starting at 0
    // this is 399 + 1 - 16 = 384; a decision column of 190 then starts at 194, and the details end
    // at 186.
    const double right = rect.right() + 1 - kPadH;
    g.status = QRectF(right - statusW, top, statusW, 0);
    const double detailsLeft = g.badge.right() + kSpacing;
    const double detailsRight = statusW > 0 ? g.status.left() - kSpacing : right;
    // Without the lower bound, a narrow row would give the details a negative width.
    g.details = QRectF(detailsLeft, top, std::max(0.0, detailsRight - detailsLeft),
                       detailsHeight(edit, badge.height()));

    // The status column's height and buttons.
    const QFont micro = monoFont(M8Theme::TextRole::micro, QFont::Bold);
    double statusH = 0;
    const bool enabled = !facts.applying;
    // Places a button at the current bottom of the column, flush right, and moves that bottom down
    // by the button's height. The texts above must therefore be in `statusH` before the call, and
    // any gap between two buttons has to be added by the caller.
    const auto addButton = [&](Action action, const QString &title, bool small,
                               const QString &tooltip) {
        const double w = buttonWidth(title, small, statusW);
        const double h = small ? kSmallButton : kMediumButton;
        g.buttons.append({action, QRectF(right - w, top + statusH, w, h), title, enabled, tooltip});
        statusH += h;
    };
    switch (status.kind) {
    case RowStatus::Kind::decision:
        // The gaps here mirror paint(): 4 below the heading, then either the note and an optional
        // message of up to two lines, or the two choices 4 apart. Once decided, the buttons are
        // gone, so the choice can't be made twice from this row.
        statusH = wrappedHeight(RowTexts::rowStatusText(status.kind), micro, statusW) + 4;
        if (status.decided) {
            statusH += wrappedHeight(QStringLiteral("A COPY WILL BE KEPT IN THE BACKUP FOLDER"),
                                     monoFont(M8Theme::TextRole::micro, QFont::Normal), statusW);
            if (status.message)
                statusH += 4 + wrappedHeight(*status.message, freeFont(), statusW, 2);
        } else {
            addButton(
                Action::keepCopy, QStringLiteral("KEEP A COPY & REPLACE"), true,
                QStringLiteral(
                    "Copies the card's file to Replaced/ in the backup folder, then replaces it"));
            statusH += 4;
            addButton(
                Action::saveAsNew, QStringLiteral("SAVE AS NEW"), true,
                QStringLiteral("Writes the edit as a new file; the card's file stays as it is"));
        }
        break;
    case RowStatus::Kind::failed:
        // Reserves the heading, a gap of 2, the message and another 2 before RETRY is placed. A
        // failure without a message measures an empty text.
        statusH = lineHeight(monoFont(M8Theme::TextRole::body, QFont::Bold)) + 2 +
                  wrappedHeight(status.message.value_or(QString()), freeFont(), statusW, 2) + 2;
        addButton(Action::retry, QStringLiteral("RETRY"), false, {});
        break;
    case RowStatus::Kind::collision:
        statusH = lineHeight(micro) + 2;
        addButton(Action::rename, QStringLiteral("RENAME"), false, {});
        break;
    case RowStatus::Kind::keptCopy:
        statusH = lineHeight(monoFont(M8Theme::TextRole::caption, QFont::Bold));
        if (status.message)
            statusH += 2 + wrappedHeight(*status.message, freeFont(), statusW, 3);
        break;
    case RowStatus::Kind::progress:
        statusH = 8;
        break;
    case RowStatus::Kind::none:
        break;
    default:
        statusH = wrappedHeight(RowTexts::rowStatusText(status.kind), micro, statusW);
        break;
    }
    // The rectangle was made with height 0 because its height is known only after the texts and
    // buttons have been stacked.
    g.status.setHeight(statusH);
    if (edit.mode == EditMode::overwrite && edit.affectedSongs.size() >= 4) {
        const RowTexts::SongList songs = RowTexts::affectedSongs(edit.affectedSongs);
        const double microLine = lineHeight(monoFont(M8Theme::TextRole::micro, QFont::Normal));
        const double path = lineHeight(pathFont());
        // Repeats the sums of detailsHeight() up to the line below the listed songs, so that the
        // hover area lies on the text paint() puts there.
        double y = top + (edit.hasSourceOrigin() ? badge.height() + 2 + path : path) + 2 +
                   badge.height() + 2 + double(songs.shown.size()) * (microLine + 2);
        // Not a real button: it exists to give that line a tooltip. paint() draws no frame for it
        // and editorEvent() passes over it, and it stays enabled while edits are being applied.
        g.buttons.append({Action::moreSongs,
                          QRectF(detailsLeft, y, g.details.width(), microLine),
                          {},
                          true,
                          songs.moreTooltip});
    }
    // The tallest of box, details and status decides. Rounding up keeps fractional font heights
    // from being cut, and the extra 1 is the separator line at the bottom. Details of 29.4 give
    // 45.4 with the padding, then 46, then 47.
    g.height = int(std::ceil(std::max({kBox, g.details.height(), statusH}) + 2 * kPadV)) + 1;
    return g;
}

QSize EditRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The floor of 400 covers a view that passes a narrow or empty rectangle. It affects the width
    // alone, since the height comes from elided lines and a fixed status column and is the same at
    // any row width. A row without an edit gets height 0.
    const int width = std::max(option.rect.width(), 400);
    return {width, geometry(index.row(), QRect(0, 0, width, 0)).height};
}

void EditRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    const RowFacts facts = factsOf(m_model, index.row());
    // Leaves before save(), so the early return needs no restore().
    if (!facts.edit)
        return;
    const EditEntry &edit = *facts.edit;
    const Geometry g = geometry(index.row(), option.rect);
    const Theme &theme = Theme::current();
    const M8Theme::Palette &p = theme.m8Palette();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(option.rect, p.bg0);
    // QRect::bottom() is the last pixel row inside, the one geometry() added for this line.
    painter->fillRect(QRectF(option.rect.left(), option.rect.bottom(), option.rect.width(), 1),
                      p.border1);

    // The selection box.
    QPainterPath box;
    box.addRoundedRect(g.box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    if (facts.selected) {
        QColor fill = theme.m8Accent();
        fill.setAlphaF(0.2);
        painter->fillPath(box, fill);
        painter->setPen(QPen(theme.m8Accent(), 1));
        painter->drawPath(box);
        QFont mark = theme.m8Typography().monoFont(11, QFont::Bold);
        mark.setPixelSize(11);
        painter->setFont(mark);
        painter->setPen(theme.m8AccentText());
        painter->drawText(g.box, Qt::AlignCenter, QStringLiteral("\u2713"));
    } else {
        painter->fillPath(box, p.bg2);
        painter->setPen(QPen(p.border0, 1));
        painter->drawPath(box);
    }

    const QFont badgeFont = M8Badge::font(theme.m8Typography());
    const bool replace = edit.mode == EditMode::overwrite;
    M8Badge::paint(*painter, g.badge, replace ? QStringLiteral("REPLACE") : QStringLiteral("+ NEW"),
                   replace ? M8Tone::warn : M8Tone::ok, badgeFont, theme);

    // The details column.
    const QFont path = pathFont();
    const QFontMetricsF pathMetrics(path);
    const double pathLine = pathMetrics.height();
    const double badgeH = g.badge.height();
    double y = g.details.top();
    // Draws at the shared `y` and moves it past the line, so the order of the calls is the order
    // on screen. Eliding in the middle keeps both the start of the path and the file name at its
    // end readable.
    const auto drawPath = [&](const QString &text, const QColor &colour, double left) {
        painter->setFont(path);
        painter->setPen(colour);
        const double width = g.details.right() - left;
        painter->drawText(QRectF(left, y, width, pathLine), Qt::AlignLeft | Qt::AlignVCenter,
                          pathMetrics.elidedText(text, Qt::ElideMiddle, width));
        y += pathLine;
    };
    if (edit.sourceOrigin) {
        const QString label = RowTexts::originLabel(edit);
        const QSizeF size = M8Badge::naturalSize(label, badgeFont);
        M8Badge::paint(*painter, QRectF(QPointF(g.details.left(), y), size), label, M8Tone::neutral,
                       badgeFont, theme);
        y += size.height() + 2;
        drawPath(edit.sourceOrigin->macPath, p.ink1, g.details.left());
    } else {
        drawPath(edit.sourceRelativePath, p.ink1, g.details.left());
    }
    if (edit.mode == EditMode::saveAsNew) {
        y += 2;
        const QString arrow = QStringLiteral("\u2192");
        const double arrowW = pathMetrics.horizontalAdvance(arrow);
        painter->setFont(path);
        painter->setPen(p.ink3);
        // Drawn directly rather than through drawPath(), which would move `y` on: the arrow and
        // the target share a line. The target starts 4 after the arrow, and its elision width
        // shrinks by as much.
        painter->drawText(QRectF(g.details.left(), y, arrowW, pathLine), Qt::AlignVCenter, arrow);
        QColor target = p.ok;
        target.setAlphaF(0.9);
        drawPath(edit.targetRelativePath, target, g.details.left() + arrowW + 4);
    }
    if (replace && !edit.affectedSongs.isEmpty()) {
        y += 2;
        const QString count = RowTexts::songCount(edit.affectedSongs.size());
        const QSizeF size = M8Badge::naturalSize(count, badgeFont);
        M8Badge::paint(*painter, QRectF(QPointF(g.details.left(), y), size), count, M8Tone::warn,
                       badgeFont, theme);
        y += badgeH + 2;
        const RowTexts::SongList songs = RowTexts::affectedSongs(edit.affectedSongs);
        const QFont micro = monoFont(M8Theme::TextRole::micro, QFont::Normal);
        const QFontMetricsF microMetrics(micro);
        painter->setFont(micro);
        for (const QString &song : songs.shown) {
            painter->setPen(p.ink2);
            painter->drawText(QRectF(g.details.left(), y, g.details.width(), microMetrics.height()),
                              Qt::AlignVCenter,
                              microMetrics.elidedText(song, Qt::ElideMiddle, g.details.width()));
            y += microMetrics.height() + 2;
        }
        if (songs.more) {
            painter->setPen(p.ink3);
            painter->drawText(QRectF(g.details.left(), y, g.details.width(), microMetrics.height()),
                              Qt::AlignVCenter, *songs.more);
            y += microMetrics.height() + 2;
        }
        QFont caption = monoFont(M8Theme::TextRole::caption, QFont::Bold);
        // Letter spacing widens the text but leaves the line height alone, so the plain caption
        // font used in detailsHeight() still measures this line correctly.
        caption.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        painter->setFont(caption);
        painter->setPen(p.ink3);
        painter->drawText(QRectF(g.details.left(), y, g.details.width(), lineHeight(caption)),
                          Qt::AlignVCenter, QStringLiteral("FROM THE BACKUP AT STAGING TIME"));
    }

    // The status column.
    const RowStatus &status = facts.status;
    const QRectF column = g.status;
    // Returns the bottom of the drawn text, from which the next text is placed. The height comes
    // from wrappedHeight() as in geometry(), and since the drawing is clipped to the rectangle,
    // text beyond `maxLines` is not shown.
    const auto wrapped = [&](const QString &text, const QFont &font, const QColor &colour,
                             double top, int maxLines) {
        const double h = wrappedHeight(text, font, column.width(), maxLines);
        painter->setFont(font);
        painter->setPen(colour);
        painter->drawText(QRectF(column.left(), top, column.width(), h),
                          Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, text);
        return top + h;
    };
    const QFont microBold = monoFont(M8Theme::TextRole::micro, QFont::Bold);
    switch (status.kind) {
    case RowStatus::Kind::decision: {
        double top =
            wrapped(RowTexts::rowStatusText(status.kind), microBold, p.warn, column.top(), 100);
        if (status.decided) {
            // The same texts, fonts, gaps and line limits as the decided case in geometry(). When
            // undecided, the space below the heading belongs to the two buttons drawn at the end.
            top = wrapped(QStringLiteral("A COPY WILL BE KEPT IN THE BACKUP FOLDER"),
                          monoFont(M8Theme::TextRole::micro, QFont::Normal), p.ink2, top + 4, 100);
            if (status.message)
                wrapped(*status.message, freeFont(), p.err, top + 4, 2);
        }
        break;
    }
    case RowStatus::Kind::progress: {
        const int cells = 24;
        // 24 cells have 23 gaps of 2 between them: in the column of 80 that leaves 34, about 1.42
        // for each cell.
        const double cellW = (column.width() - 2.0 * (cells - 1)) / cells;
        for (int cell = 0; cell < cells; ++cell) {
            QColor colour = cell < 12 ? theme.m8Accent() : p.bg2;
            painter->fillRect(QRectF(column.left() + cell * (cellW + 2), column.top(), cellW, 8),
                              colour);
        }
        break;
    }
    case RowStatus::Kind::done:
        wrapped(RowTexts::rowStatusText(status.kind),
                monoFont(M8Theme::TextRole::caption, QFont::Bold), p.ok, column.top(), 1);
        break;
    case RowStatus::Kind::keptCopy: {
        const double top =
            wrapped(RowTexts::rowStatusText(status.kind),
                    monoFont(M8Theme::TextRole::caption, QFont::Bold), p.ok, column.top(), 1);
        // The copy was kept, so the message is drawn as a warning and not as an error. Its gap of
        // 2 and limit of three lines match geometry().
        if (status.message)
            wrapped(*status.message, freeFont(), p.warn, top + 2, 3);
        break;
    }
    case RowStatus::Kind::failed: {
        const double top =
            wrapped(RowTexts::rowStatusText(status.kind),
                    monoFont(M8Theme::TextRole::body, QFont::Bold), p.err, column.top(), 1);
        wrapped(status.message.value_or(QString()), freeFont(), p.err, top + 2, 2);
        break;
    }
    case RowStatus::Kind::collision:
        wrapped(RowTexts::rowStatusText(status.kind), microBold, p.err, column.top(), 1);
        break;
    case RowStatus::Kind::missing:
        wrapped(RowTexts::rowStatusText(status.kind),
                monoFont(M8Theme::TextRole::micro, QFont::DemiBold), p.err, column.top(), 100);
        break;
    case RowStatus::Kind::moreSongs:
        wrapped(RowTexts::rowStatusText(status.kind),
                monoFont(M8Theme::TextRole::micro, QFont::DemiBold), p.warn, column.top(), 100);
        break;
    case RowStatus::Kind::fewerSongs:
        wrapped(RowTexts::rowStatusText(status.kind),
                monoFont(M8Theme::TextRole::micro, QFont::Normal), p.ink2, column.top(), 100);
        break;
    case RowStatus::Kind::none:
        break;
    }
    for (const Button &button : g.buttons) {
        // The box is already painted and the songs line is plain text, so neither gets a frame.
        // The two decision buttons are the small ones, as in geometry(); a new small button must
        // be added to this test, or its title is drawn in the larger font.
        if (button.action != Action::toggleSelection && button.action != Action::moreSongs)
            paintButton(*painter, button,
                        button.action == Action::keepCopy || button.action == Action::saveAsNew);
    }
    painter->restore();
}

bool EditRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                  const QStyleOptionViewItem &option, const QModelIndex &index)
{
    Q_UNUSED(model);
    // Acts on the release, not the press. The type has to be checked before the cast, as other
    // events also come through here.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const EditEntry *edit = m_model.entry(index.row());
    if (!edit)
        return false;
    // Computed from the same rectangle paint() gets, so the click is tested against the buttons
    // where they were drawn.
    const Geometry g = geometry(index.row(), option.rect);
    for (const Button &button : g.buttons) {
        if (button.rect.contains(mouse->position()) && button.action != Action::moreSongs) {
            if (button.enabled)
                Q_EMIT triggered(button.action, edit->id);
            // A disabled button also consumes the click, so a release on it while edits are being
            // applied does nothing at all. Clicks on the songs line or elsewhere in the row end in
            // false and are left to the view.
            return true;
        }
    }
    return false;
}

bool EditRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const Geometry g = geometry(index.row(), option.rect);
    for (const Button &button : g.buttons) {
        // Enabled or not makes no difference here, so the decision buttons explain themselves even
        // while edits are being applied.
        if (button.rect.contains(event->pos()) && !button.tooltip.isEmpty()) {
            QToolTip::showText(event->globalPos(), button.tooltip, view);
            return true;
        }
    }
    // Clears a tooltip left from another part of the row. Returning true even then marks the event
    // as handled. A row without an edit has no buttons and ends here as well.
    QToolTip::hideText();
    return true;
}

} // namespace quillo
