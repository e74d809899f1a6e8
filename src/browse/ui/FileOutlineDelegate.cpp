/*
 * Draws the rows of the outline and answers where their buttons are, what they are called and
 * whether they are enabled. The buttons are not widgets: revealRect and copyRect derive their
 * places from the row's rectangle, and painting, hit testing and tooltips all go through these
 * two, so what is drawn and what responds stay together. What varies between uses comes from the
 * callbacks in m_state, asked afresh each time, so a change there shows only once the row is
 * repainted.
 */
#include "browse/ui/FileOutlineDelegate.h"

#include "browse/ui/FileOutlineModel.h"
#include "core/FileSizeText.h"
#include "design/Glyphs.h"
#include "design/M8Theme.h"
#include "design/Theme.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace quillo {

namespace {

constexpr int kButtonWidth = 24;
constexpr int kButtonHeight = 20;
// Separates the symbol, the name and the size, and the copy button from the text; the two buttons
// themselves stand 6 apart.
constexpr int kGap = 8;
constexpr int kInset = 4; // the highlight reaches this far past the content on both sides

void paintButton(QPainter &painter, const QRect &rect, const QString &symbol, bool enabled)
{
    const M8Theme::Palette &p = Theme::current().m8Palette();
    painter.save();
    // A disabled button is still drawn, only fainter, so the columns do not move when it is
    // enabled.
    painter.setOpacity(enabled ? 1.0 : 0.4);
    painter.setPen(QPen(p.border0, 1));
    painter.setBrush(p.bg2);
    // Half a pixel in on each side puts the one-pixel border on pixel centres: it stays sharp and
    // inside the rectangle.
    painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    Glyphs::draw(painter, symbol, rect, 12, QFont::Normal, p.ink1);
    painter.restore();
}

} // namespace

FileOutlineDelegate::FileOutlineDelegate(const FileOutlineModel &model, State state,
                                         QObject *parent)
    : QStyledItemDelegate(parent), m_model(model), m_state(std::move(state))
{}

QString FileOutlineDelegate::kindSymbol(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // The dot must not come first, so a file named ".wav" has no extension and gets the plain
    // document symbol, while "SONG.M8S" is lowered to "m8s" and gets the note.
    const QString extension = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    if (extension == u"m8s")
        return QStringLiteral("music.note");
    if (extension == u"m8i")
        return QStringLiteral("pianokeys");
    if (extension == u"wav" || extension == u"aiff" || extension == u"mp3" || extension == u"flac")
        return QStringLiteral("speaker.wave.2");
    if (extension == u"png" || extension == u"jpg" || extension == u"jpeg" || extension == u"bmp")
        return QStringLiteral("photo");
    return QStringLiteral("doc");
}

QRect FileOutlineDelegate::revealRect(const QRect &rowRect) const
{
    // QRect's right() is the last pixel inside, hence the + 1. In a row 300 wide and 22 high at
    // the origin, right() is 299 and center().y() is 10, so the button starts at (272, 1) and
    // covers 272 to 295 across and 1 to 20 down, with 4 pixels free at the right.
    return {rowRect.right() - kInset - kButtonWidth + 1,
            rowRect.center().y() - kButtonHeight / 2 + 1, kButtonWidth, kButtonHeight};
}

QRect FileOutlineDelegate::copyRect(const QRect &rowRect) const
{
    // Without a copy button the rectangle is a null one, and callers use isValid() to tell.
    // Otherwise it is the reveal button moved left by its width and a gap of 6: from 272 to 242 in
    // a 300-pixel row.
    if (!m_state.showsCopy())
        return {};
    return revealRect(rowRect).translated(-(kButtonWidth + 6), 0);
}

FileOutlineDelegate::Hit FileOutlineDelegate::hitTest(const QRect &rowRect,
                                                      const QPoint &point) const
{
    if (revealRect(rowRect).contains(point))
        return Hit::reveal;
    const QRect copy = copyRect(rowRect);
    if (copy.isValid() && copy.contains(point))
        return Hit::copy;
    // Whatever is not on a button counts as the row, including the 6 pixels between the two
    // buttons.
    return Hit::row;
}

void FileOutlineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    const FileNode &node = m_model.node(index);
    const M8Theme::Palette &p = Theme::current().m8Palette();
    const M8Theme::Typography &t = Theme::current().m8Typography();
    const QRect row = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The highlight follows the url the state reports, not the view's own selection flag in
    // `option`. It is painted first so that the symbol, buttons and text lie over it.
    if (m_state.highlighted() == node.url) {
        QColor fill = Theme::current().m8Accent();
        fill.setAlphaF(0.15f);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(row), 4, 4);
    }
    int x = row.left() + kInset;
    const QRect symbolBox(x, row.top(), 16, row.height());
    if (node.isDirectory)
        Glyphs::draw(*painter, u"folder.fill", symbolBox, 14, QFont::Normal,
                     Theme::current().m8AccentText());
    else
        Glyphs::draw(*painter, kindSymbol(node.name), symbolBox, 14, QFont::Normal, p.ink2);
    x += 16 + kGap;

    int right = row.right() - kInset;
    const QRect reveal = revealRect(row);
    paintButton(*painter, reveal, QStringLiteral("arrow.right.circle"), true);
    // `right` is the edge the text may reach and moves left as things are placed. In a 300-pixel
    // row at x 0 it is 266 after the reveal button, or 234 when the copy button at 242 is there
    // too.
    right = reveal.left() - 6;
    const QRect copy = copyRect(row);
    if (copy.isValid()) {
        paintButton(*painter, copy, QStringLiteral("arrow.right.doc.on.clipboard"),
                    isButtonEnabled(Hit::copy));
        right = copy.left() - kGap;
    }
    if (!node.isDirectory) {
        const QFont sizeFont =
            t.monoFont(M8Theme::baseSize(M8Theme::TextRole::micro), QFont::Normal);
        const QString size = fileSizeText(node.fileSize);
        const int width = QFontMetrics(sizeFont).horizontalAdvance(size);
        painter->setFont(sizeFont);
        painter->setPen(p.ink2);
        painter->drawText(QRect(right - width, row.top(), width, row.height()),
                          Qt::AlignVCenter | Qt::AlignRight, size);
        // A size text 40 wide takes 194 to 233 and leaves the edge at 186; with the name starting
        // at 28, 158 pixels remain for it.
        right -= width + kGap;
    }
    const QFont nameFont = t.bodyFont();
    painter->setFont(nameFont);
    painter->setPen(p.ink0);
    // The cut goes in the middle, so the start of the name and its extension stay readable. In a
    // very narrow row `right` can fall below x, and the width is then held at 0.
    const QString name =
        QFontMetrics(nameFont).elidedText(node.name, Qt::ElideMiddle, std::max(0, right - x));
    painter->drawText(QRect(x, row.top(), std::max(0, right - x), row.height()),
                      Qt::AlignVCenter | Qt::AlignLeft, name);
    painter->restore();
}

QSize FileOutlineDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The height is the same for every row, whatever its content; paint works from the rectangle
    // it is given, not from this width.
    return {200, kRowHeight};
}

QString FileOutlineDelegate::copyTooltip() const
{
    // The targetName callback may be unset; that and an empty name both give "Copy to SD card".
    // The text also serves as the action's name for assistive technology, which is matched by it.
    const QString name = m_state.targetName ? m_state.targetName() : QString();
    return QStringLiteral("Copy to ") + (name.isEmpty() ? QStringLiteral("SD card") : name);
}

QList<FileOutlineDelegate::Hit> FileOutlineDelegate::buttons() const
{
    // Listed left to right as they stand in the row. Hit::row is left out, as it is no button.
    if (m_state.showsCopy())
        return {Hit::copy, Hit::reveal};
    return {Hit::reveal};
}

QString FileOutlineDelegate::buttonText(Hit button) const
{
    switch (button) {
    case Hit::copy:
        return copyTooltip();
    case Hit::reveal:
        return QStringLiteral("Reveal in File Manager");
    case Hit::row:
        break;
    }
    return {};
}

bool FileOutlineDelegate::isButtonEnabled(Hit button) const
{
    // Only the copy button depends on the state; the copyEnabled callback is not called for the
    // others.
    return button != Hit::copy || m_state.copyEnabled();
}

QRect FileOutlineDelegate::buttonRect(const QRect &rowRect, Hit button) const
{
    switch (button) {
    case Hit::copy:
        return copyRect(rowRect);
    case Hit::reveal:
        return revealRect(rowRect);
    case Hit::row:
        break;
    }
    // Reached for Hit::row, which has no button rectangle; a copy button that is not shown gives a
    // null one as well.
    return {};
}

bool FileOutlineDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // The pointer position and option.rect are both in viewport coordinates, so the hit test is
    // the same one a click gets.
    if (const Hit hit = hitTest(option.rect, event->pos()); hit != Hit::row) {
        QToolTip::showText(event->globalPos(), buttonText(hit), view);
        return true;
    }
    // Moving from a button to the rest of the row takes the old tip away. Returning true marks the
    // event as handled, so the base class shows no tip of its own there.
    QToolTip::hideText();
    return true;
}

} // namespace quillo
