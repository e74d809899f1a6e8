/*
 * Draws each line of the pending-edits list and turns presses and hovering on it into signals and
 * tooltips. content() decides from the model's item what a line says, and geometry() decides from
 * the line's rectangle and that content where its parts lie. Painting, presses and tooltips work
 * both out again from option.rect, so the button and the badges react exactly where they are
 * drawn. Nothing is remembered per line; a change of layout therefore belongs in geometry(), not
 * in one of its callers.
 */
#include "browse/ui/PendingEditRowView.h"

#include "chip/ChipFileNames.h"
#include "core/DateText.h"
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

QFont rowMono(TextRole role, QFont::Weight weight)
{
    return Theme::current().m8Typography().monoFont(M8Theme::baseSize(role), weight);
}

} // namespace

PendingEditRowView::PendingEditRowView(QAbstractItemView *view, const PendingEditRowsModel *model)
    : QStyledItemDelegate(view), m_view(view), m_model(model)
{
    // setItemDelegate() does not take ownership; the view owns this object as the parent given to
    // the base class.
    view->setItemDelegate(this);
    // Without tracking, Qt sends mouse moves only while a button is held down, and the line under
    // a resting pointer would not light up.
    view->setMouseTracking(true);
    view->viewport()->setAttribute(Qt::WA_Hover);
}

bool PendingEditRowView::hasPlayControl(const QString &target,
                                        const std::optional<QString> &stagedURL)
{
    if (!stagedURL)
        return false;
    // Without a slash lastIndexOf() gives -1, so mid(0) keeps the whole target.
    // "/Samples/kick.WAV" gives "kick.WAV", its dot is at 4 and "wav" is looked up. Cutting the
    // folders off first keeps a dot in a folder name from counting as the start of an extension.
    const QString name = target.mid(target.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 && audioFileExtensions().contains(name.mid(dot + 1).toLower());
}

PendingEditRowView::Content PendingEditRowView::content(const PendingEditRowsModel::Item &item)
{
    const PendingEditRow &row = item.row;
    Content c;
    c.hasPlay = hasPlayControl(row.target, item.stagedURL);
    c.playLabel = item.isPlaying ? QStringLiteral("Stop") : QStringLiteral("Play the staged file");
    c.firstLine = row.target;
    c.secondLine =
        row.macPath ? *row.macPath : row.source + QStringLiteral("  \u00B7  ") + row.versionFolder;
    if (row.macPath)
        c.badges.append(row.originBadge.toUpper());
    c.badges.append(rawValue(row.kind));
    c.failed = row.failure.has_value();
    // The state is appended last: paint() colours the last badge by it, and helpEvent() shows the
    // failure over the last badge. A new badge must go in before it.
    c.badges.append(c.failed ? QStringLiteral("FAILED") : QStringLiteral("STAGED"));
    c.date = abbreviatedDateTimeText(row.createdAt);
    return c;
}

PendingEditRowView::Geometry PendingEditRowView::geometry(const QRectF &rect,
                                                          const Content &content) const
{
    Geometry g;
    // There is no padding on the left, so the selection bar touches the edge of the list.
    const QRectF inner = rect.adjusted(0, kVerticalPadding, -kTrailingPadding, -kVerticalPadding);
    g.bar = QRectF(inner.left(), inner.top(), kBarWidth, inner.height());
    // The button's place is kept even when the line has no button, so the texts of all lines start
    // at the same x: 2 + 8 + 32 + 8 = 50 from the left edge.
    g.play =
        QRectF(g.bar.right() + kSpacing, inner.center().y() - kPlaySide / 2, kPlaySide, kPlaySide);
    g.date = QRectF(inner.right() - kDateWidth, inner.top(), kDateWidth, inner.height());
    const QFont badgeFont = M8Badge::font(Theme::current().m8Typography());
    double right = g.date.left() - kSpacing;
    QList<QRectF> badges;
    for (auto shown = content.badges.crbegin(); shown != content.badges.crend(); ++shown) {
        const QSizeF size = M8Badge::naturalSize(*shown, badgeFont);
        badges.prepend(QRectF(right - size.width(), inner.center().y() - size.height() / 2,
                              size.width(), size.height()));
        right -= size.width() + kSpacing;
    }
    g.badges = badges;
    const double textLeft = g.play.right() + kSpacing;
    // The text gets what is left over. When badges and date use up a narrow line, the width stops
    // at 0 instead of turning negative.
    g.text = QRectF(textLeft, inner.top(), std::max(0.0, right - textLeft), inner.height());
    return g;
}

void PendingEditRowView::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    const PendingEditRowsModel::Item *item = m_model->item(index);
    if (!item)
        return;
    const Theme &theme = Theme::current();
    const M8Theme::Palette &p = theme.m8Palette();
    const Content c = content(*item);
    const Geometry g = geometry(option.rect, c);
    const bool hovering = option.state.testFlag(QStyle::State_MouseOver);

    painter->save();
    if (item->isSelected)
        painter->fillRect(option.rect, p.bg2);
    else if (hovering)
        painter->fillRect(option.rect, p.bg1);
    if (item->isSelected)
        painter->fillRect(g.bar, theme.m8Accent());

    painter->setRenderHint(QPainter::Antialiasing);
    if (c.hasPlay) {
        painter->setFont(theme.m8Typography().font(TextRole::caption, QFont::Bold));
        painter->setPen(item->isPlaying ? theme.m8AccentText() : p.ink1);
        painter->drawText(g.play, Qt::AlignCenter,
                          item->isPlaying ? QStringLiteral("\u25A0") : QStringLiteral("\u25B6"));
    }

    const QFont first = rowMono(TextRole::title, QFont::Medium);
    const QFont second = rowMono(TextRole::small, QFont::Normal);
    const QFontMetricsF firstMetrics(first);
    const QFontMetricsF secondMetrics(second);
    const double block = firstMetrics.height() + kLineGap + secondMetrics.height();
    const double top = g.text.center().y() - block / 2;
    painter->setFont(first);
    painter->setPen(p.ink0);
    // Both texts are elided on the left, so the end of a long path, with the file name, stays
    // readable.
    painter->drawText(QRectF(g.text.left(), top, g.text.width(), firstMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      firstMetrics.elidedText(c.firstLine, Qt::ElideLeft, g.text.width()));
    painter->setFont(second);
    painter->setPen(p.ink2);
    painter->drawText(QRectF(g.text.left(), top + firstMetrics.height() + kLineGap, g.text.width(),
                             secondMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      secondMetrics.elidedText(c.secondLine, Qt::ElideLeft, g.text.width()));

    const QFont badgeFont = M8Badge::font(theme.m8Typography());
    for (qsizetype i = 0; i < c.badges.size(); ++i) {
        const bool state = i == c.badges.size() - 1;
        const M8Tone tone = state ? (c.failed ? M8Tone::err : M8Tone::accent) : M8Tone::neutral;
        M8Badge::paint(*painter, g.badges.at(i), c.badges.at(i), tone, badgeFont, theme);
    }

    painter->setFont(rowMono(TextRole::micro, QFont::Normal));
    painter->setPen(p.ink3);
    painter->drawText(g.date, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, c.date);
    painter->restore();
}

QSize PendingEditRowView::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Measures with the same two fonts and gap that paint() uses; they have to change together.
    // With a text block 30 high the button decides: 32 + 2 * 6 = 44.
    const double block = QFontMetricsF(rowMono(TextRole::title, QFont::Medium)).height() +
                         kLineGap + QFontMetricsF(rowMono(TextRole::small, QFont::Normal)).height();
    const double line = std::max(block, kPlaySide) + 2 * kVerticalPadding;
    // As wide as the list: a narrow list squeezes the texts, it never scrolls sideways.
    return QSize(std::max(0, option.rect.width()), static_cast<int>(std::ceil(line)));
}

bool PendingEditRowView::editorEvent(QEvent *event, QAbstractItemModel *model,
                                     const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const PendingEditRowsModel::Item *item = m_model->item(index);
        if (mouse->button() == Qt::LeftButton && item) {
            const Content c = content(*item);
            // A press gives one signal or the other, not both, so a receiver of playClicked that
            // also wants the line selected must do that itself.
            if (c.hasPlay && geometry(option.rect, c).play.contains(mouse->position()))
                Q_EMIT playClicked(index);
            else
                Q_EMIT rowClicked(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool PendingEditRowView::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                   const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const PendingEditRowsModel::Item *item = m_model->item(index);
    if (event->type() == QEvent::ToolTip && item) {
        const Content c = content(*item);
        const Geometry g = geometry(option.rect, c);
        QString tip;
        // The tooltip of the button comes first. content() adds the kind and the state to every
        // line, so last() has a badge to return, and `failed` is set only when the row has a
        // failure to read.
        if (c.hasPlay && g.play.contains(event->pos()))
            tip = c.playLabel;
        else if (c.failed && g.badges.last().contains(event->pos()))
            tip = *item->row.failure;
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace quillo
