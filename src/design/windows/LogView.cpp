/*
 * Keeps the whole log in m_lines but only its tail in the text document, one block per line, with
 * a count row first once lines are left out. setLines() compares the new log with the old one and
 * either edits the document in place through append() or replaces it through rebuild(). Both must
 * give the same rows, since a later append() works out the document's state from line counts
 * alone.
 */
#include "design/windows/LogView.h"

#include "design/Decoration.h"
#include "design/Theme.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace quillo {

LogView::LogView(const QStringList &lines, QWidget *parent)
    : QFrame(parent), m_lines(lines), m_text(new QPlainTextEdit(this))
{
    setMinimumHeight(kMinHeight);
    setMaximumHeight(kMaxHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_text);
    // The text area reads the text itself: its drawing surface is passed by. The surface stays
    // the one the text area made (its text layout draws on it).
    markAsDecoration(*m_text->viewport());
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Appending and trimming would otherwise pile up undo steps for text the reader cannot edit.
    m_text->setUndoRedoEnabled(false);
    m_text->document()->setDocumentMargin(kInset);
    // The count row's colour is stored in the document's text, where a palette change does not
    // reach it, so the text is rebuilt as well.
    connect(&Theme::current(), &Theme::changed, this, [this] {
        applyTheme();
        rebuild();
    });
    applyTheme();
    rebuild();
}

qsizetype LogView::firstShownIndex(qsizetype lineCount)
{
    return lineCount >= kMaxLines ? lineCount - kMaxLines : 0;
}

QString LogView::earlierLinesText(qsizetype lineCount)
{
    if (lineCount <= kMaxLines)
        return {};
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral("\u2026 ") + english.toString(lineCount - kMaxLines) +
           QStringLiteral(" EARLIER LINES NOT SHOWN");
}

void LogView::setLines(const QStringList &lines)
{
    const qsizetype shown = m_lines.size();
    const bool grew = lines.size() != shown;
    // True only if the old log is an unchanged prefix of the longer new one. A first fill, a
    // shorter log, an edited line or an equal count goes to rebuild(). The size test comes first
    // so that std::equal never reads past the end of `lines`.
    const bool appended = shown > 0 && lines.size() > shown &&
                          std::equal(m_lines.begin(), m_lines.end(), lines.begin());
    m_lines = lines;
    if (appended)
        append(shown);
    else
        rebuild();
    if (grew)
        scrollToEnd();
}

void LogView::setLogName(const QString &name)
{
    m_text->setAccessibleName(name);
}

QTextCharFormat LogView::countFormat() const
{
    QTextCharFormat format;
    format.setForeground(Theme::current().m8Palette().ink2);
    return format;
}

// Replaces the whole document, so a selection does not survive it.
void LogView::rebuild()
{
    const qsizetype n = m_lines.size();
    const qsizetype first = firstShownIndex(n);
    QString text;
    const QString header = earlierLinesText(n);
    if (!header.isEmpty())
        text = header + u'\n';
    text += QStringList(m_lines.mid(first)).join(u'\n');
    m_text->setPlainText(text);
    // The count row in ink2; the line rows take the widget's ink1.
    if (!header.isEmpty()) {
        QTextCursor cursor(m_text->document()->firstBlock());
        cursor.select(QTextCursor::BlockUnderCursor);
        cursor.mergeCharFormat(countFormat());
    }
}

// Expects m_lines to hold the new log already and `shown` to be above zero and below its size. The
// row arithmetic takes each line as one block, so lines must not contain line breaks.
void LogView::append(qsizetype shown)
{
    QTextDocument *document = m_text->document();
    const bool hadCount = !earlierLinesText(shown).isEmpty();
    const qsizetype n = m_lines.size();
    // The reader's selection stays on its text: what is written at its end does not join it.
    const QTextCursor reader = m_text->textCursor();
    // Document edits move these two cursors along with the text around them. Two are needed to
    // keep the anchor and the moving end apart, and with them the direction of the selection.
    QTextCursor anchor(document);
    anchor.setPosition(reader.anchor());
    anchor.setKeepPositionOnInsert(true);
    QTextCursor position(document);
    position.setPosition(reader.position());
    position.setKeepPositionOnInsert(true);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    // The last row has no line break after it, so the new text starts with one. The empty format
    // leaves the colour to the palette.
    cursor.insertText(u'\n' + QStringList(m_lines.mid(shown)).join(u'\n'), QTextCharFormat());

    // The oldest rows beyond the newest kMaxLines go.
    const int countRows = hadCount ? 1 : 0;
    // Going from 600 to 603 lines, the document has 1 count row and 503 lines, so 504 - 1 - 500 =
    // 3 rows go. From 499 to 502 there is no count row yet, and 502 - 0 - 500 = 2 go.
    const qsizetype excess = document->blockCount() - countRows - (n - firstShownIndex(n));
    if (excess > 0) {
        // Starts below the count row and ends at the start of the first kept row, so the removed
        // rows take their line breaks with them.
        cursor.setPosition(document->findBlockByNumber(countRows).position());
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, int(excess));
        cursor.removeSelectedText();
    }
    const QString count = earlierLinesText(n);
    // An existing count is overwritten within its row, keeping the line break; a first count needs
    // a new block to part it from the lines.
    if (hadCount) {
        cursor.setPosition(0);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(count, countFormat());
    } else if (!count.isEmpty()) {
        cursor.setPosition(0);
        cursor.insertText(count, countFormat());
        cursor.insertBlock();
    }
    cursor.endEditBlock();
    // Asked after the edits: a selection whose text was trimmed away entirely is gone by now and
    // is not restored.
    if (reader.hasSelection()) {
        QTextCursor kept(document);
        kept.setPosition(anchor.position());
        kept.setPosition(position.position(), QTextCursor::KeepAnchor);
        m_text->setTextCursor(kept);
    }
}

void LogView::applyTheme()
{
    const Theme &theme = Theme::current();
    const M8Theme::Palette &palette = theme.m8Palette();
    m_text->setFont(theme.m8Typography().monoFont(9, QFont::Normal));
    QPalette colours = m_text->palette();
    // Lets the panel drawn by paintEvent() show through the text area.
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, palette.ink1);
    colours.setColor(QPalette::Highlight, theme.m8Accent());
    colours.setColor(QPalette::HighlightedText, Qt::black);
    m_text->setPalette(colours);
    m_text->viewport()->setAutoFillBackground(false);
    update();
}

void LogView::scrollToEnd()
{
    if (m_lines.isEmpty())
        return;
    QScrollBar *bar = m_text->verticalScrollBar();
    bar->setValue(bar->maximum());
    // The range grows again once the new text is laid out at the current width.
    QMetaObject::invokeMethod(
        bar, [bar] { bar->setValue(bar->maximum()); }, Qt::QueuedConnection);
}

void LogView::paintEvent(QPaintEvent *)
{
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the 1 wide outline on pixel centres, inside the widget; the
    // layout's margin of 1 keeps the text area off it.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, palette.bgLCD);
    painter.setPen(QPen(palette.border0, 1));
    painter.drawPath(shape);
}

} // namespace quillo
