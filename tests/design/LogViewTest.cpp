/*
 * Checks a log view that shows the newest 500 lines, under a row counting the earlier ones once
 * there are more. The tests feed it numbered lines, so a row's text tells its place in the log,
 * and read the result back from the text document block by block. Calling setLines() with a longer
 * list that starts the same counts as new output: it has to keep the selection, match a fresh view
 * and scroll to the end.
 */
#include "design/windows/LogView.h"

#include "design/Theme.h"
#include "support/Wait.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace quillo::log_view {
namespace {

// numbered(201) starts with exactly the lines of numbered(200), which is what makes the longer
// list an append. A count of 0 gives an empty list.
QStringList numbered(int count, int from = 1)
{
    QStringList lines;
    for (int i = from; i < from + count; ++i)
        lines += QStringLiteral("line %1").arg(i);
    return lines;
}

QStringList shownBlocks(const LogView &view)
{
    QStringList blocks;
    for (QTextBlock b = view.textView()->document()->firstBlock(); b.isValid(); b = b.next())
        blocks += b.text();
    return blocks;
}

TEST(LogViewTest, ShowsTheNewestFiveHundredLinesUnderACountOfTheEarlierOnes)
{
    struct Case {
        int lines;
        QString header;
    };
    const Case cases[] = {{0, {}},
                          {1, {}},
                          {500, {}},
                          {501, "\u2026 1 EARLIER LINES NOT SHOWN"},
                          {1734, "\u2026 1,234 EARLIER LINES NOT SHOWN"}};
    // A German default locale would write 1.234 for the 1734 - 500 = 1234 hidden lines, so the
    // comma shows that the header does not follow the default.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // grouping stays English
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        LogView view(numbered(c.lines));
        const QStringList blocks = shownBlocks(view);
        const int shown = std::min(c.lines, 500);
        if (c.header.isEmpty()) {
            EXPECT_EQ(blocks.size(), std::max(shown, 1)); // an empty document has one block
        } else {
            ASSERT_EQ(blocks.size(), shown + 1);
            EXPECT_EQ(blocks.first(), c.header);
        }
        if (c.lines > 0) {
            EXPECT_EQ(blocks.last(), QStringLiteral("line %1").arg(c.lines));
            EXPECT_EQ(blocks.at(c.header.isEmpty() ? 0 : 1),
                      QStringLiteral("line %1").arg(c.lines - shown + 1));
        }
    }
    // The default locale is shared by the whole process, so it is put back for the tests that
    // follow.
    QLocale::setDefault(QLocale::c());
}

TEST(LogViewTest, TheCountRowIsDimmerThanTheLinesAndEqualLinesAreSeparateRows)
{
    // 499 lines and two equal ones make 501, one over the limit, so the count row is there to look
    // at.
    QStringList lines = numbered(499);
    lines += {QStringLiteral("same"), QStringLiteral("same")};
    LogView view(lines);
    const QStringList blocks = shownBlocks(view);
    EXPECT_EQ(blocks.mid(blocks.size() - 2), (QStringList{"same", "same"}));
    const QTextBlock header = view.textView()->document()->firstBlock();
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    EXPECT_EQ(header.begin().fragment().charFormat().foreground().color(), palette.ink2);
    // The line rows draw in the text colour, ink1.
    EXPECT_EQ(header.next().begin().fragment().charFormat().foreground().style(), Qt::NoBrush);
    EXPECT_EQ(view.textView()->palette().color(QPalette::Text), palette.ink1);
}

// Lines added at the end are appended: the view shows what a new view of the same lines shows,
// and a line selected meanwhile stays selected.
TEST(LogViewTest, AppendedLinesKeepTheSelectionAndShowWhatANewViewShows)
{
    struct Case {
        int before;
        int after;
    };
    // The cases are no count row at all, one that appears, one that changes from 100 to 101, and
    // an append so long that the old lines all drop out.
    const Case cases[] = {{3, 5}, {499, 501}, {600, 601}, {10, 1200}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " then " << c.after);
        LogView view(numbered(c.before));
        QTextCursor cursor = view.textView()->textCursor();
        // The anchor stays at the end of the document, just where new lines go in, so a selection
        // that grew with the insertion would be caught below.
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
        view.textView()->setTextCursor(cursor);
        const QString selected = QStringLiteral("line %1").arg(c.before);
        ASSERT_EQ(view.textView()->textCursor().selectedText(), selected);

        view.setLines(numbered(c.after));
        const LogView fresh(numbered(c.after));
        EXPECT_EQ(shownBlocks(view), shownBlocks(fresh));
        const auto countColour = [](const LogView &v) {
            return v.textView()
                ->document()
                ->firstBlock()
                .begin()
                .fragment()
                .charFormat()
                .foreground();
        };
        EXPECT_EQ(countColour(view), countColour(fresh));
        if (c.after - c.before < LogView::kMaxLines) {
            EXPECT_EQ(view.textView()->textCursor().selectedText(), selected);
        }
    }
}

TEST(LogViewTest, FollowsNewOutputButOpensAtTheTop)
{
    LogView view(numbered(200));
    view.resize(400, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, test::kEventWaitMs));
    QScrollBar *bar = view.textView()->verticalScrollBar();
    // Without room to scroll, top and bottom would both be 0 and the checks below would tell
    // nothing.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);

    view.setLines(numbered(201));
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());

    // The same number of lines again: nothing scrolls.
    bar->setValue(0);
    view.setLines(numbered(201));
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
}

TEST(LogViewTest, IsBetweenOneSixtyAndTwoEightyHighAndIsReadOnlyButSelectable)
{
    LogView view;
    EXPECT_EQ(view.minimumHeight(), 160);
    EXPECT_EQ(view.maximumHeight(), 280);
    EXPECT_TRUE(view.textView()->isReadOnly());
    EXPECT_TRUE(view.textView()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    // The smallest role of the type scale, monospaced whatever the type mode.
    const QFont font = view.textView()->font();
    EXPECT_EQ(font, Theme::current().m8Typography().monoFont(9, QFont::Normal));
    EXPECT_DOUBLE_EQ(Theme::current().m8Typography().monoFontChoice(9, QFont::Normal).size,
                     M8Theme::scaledSize(9, Theme::current().m8Typography().scale));
    // QFontInfo describes the font the system really matched, not the one asked for.
    EXPECT_TRUE(QFontInfo(font).fixedPitch());
}

} // namespace
} // namespace quillo::log_view
