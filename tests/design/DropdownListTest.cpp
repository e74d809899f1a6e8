/*
 * Checks a dropdown's option list, from its pure geometry and matching functions up to a live
 * widget. The plain tests call static functions with fixed numbers; the fixture tests send key and
 * mouse events straight to a list and read back the highlight, scroll offset, typed text and
 * signals. Where timing matters, the list runs on the fixture's hand-moved clock, so the
 * one-second typing limit is tested without waiting. Both option builders use the row index as the
 * value, so a picked value can be compared with a row.
 */
#include "design/ControlClock.h"
#include "design/ThemeFixture.h"
#include "design/components/M8DropdownList.h"
#include "support/Wait.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using namespace std::chrono_literals;

TEST(TypeAheadTest, FirstLabelBeginningWithTheTypedTextIgnoringCaseButNotAccents)
{
    // The last two labels start with the same accented letter in different encodings: index 3 has
    // one code point, index 4 a plain e followed by a combining accent. Matching has to compare
    // whole characters, so a typed "e" finds neither, although label 4 begins with that very code
    // unit.
    const QStringList labels{"Alpha", "beta", "Bravo", QString::fromUtf8("École"),
                             QStringLiteral("e\u0301tude")};
    // Ties go to the earlier row: "b" fits both "beta" and "Bravo" and gives 1, and it takes "br"
    // to reach 2. Empty text matches nothing, although it is formally a prefix of any label.
    const struct {
        QString typed;
        std::optional<int> match;
    } cases[] = {
        {"", std::nullopt},
        {"b", 1},
        {"B", 1},
        {"br", 2},
        {"BRAV", 2},
        {"a", 0},
        {"alpha!", std::nullopt},
        {"x", std::nullopt},
        {"xa", std::nullopt},
        {QString::fromUtf8("é"), 3},    // composed prefix of a composed label
        {"e", std::nullopt},            // É is not E
        {QStringLiteral("e\u0301"), 3}, // the same letter decomposed
        {QString::fromUtf8("ét"), 4},   // composed prefix of a decomposed label
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(typeAheadMatch(c.typed, labels), c.match);
    }
    EXPECT_EQ(typeAheadMatch("a", {}), std::nullopt);
}

TEST(TypeAheadTest, NonTextCharactersAreControlFormatAndPrivateUse)
{
    // One non-text character is enough to mark the whole string, as "a" plus U+200D shows. The
    // thumbs-up is stored as two surrogate halves and still counts as text, so the check must look
    // at whole code points.
    const struct {
        QString text;
        bool nonText;
    } cases[] = {
        {"", false},
        {"a", false},
        {" ", false},
        {QString::fromUtf8("é"), false},
        {QString::fromUtf8("👍"), false},
        {"\t", true},
        {"\x1b", true},
        {"\x7f", true},
        {QStringLiteral("a\u200d"), true}, // a format character
        {QString(QChar(0xF700)), true},    // where function keys report
        {QString(QChar(0xE000)), true},
        {QString(QChar(0xF8FF)), true},
        {QString(QChar(0xF900)), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(containsNonTextCharacters(c.text), c.nonText);
    }
}

TEST(DropdownListGeometryTest, HeightRowsAndScrolling)
{
    // The height is 8 of padding plus 32 a row, capped at ten rows: 8 + 10 * 32 = 328. Eleven rows
    // need 360, which leaves 32 to scroll; twenty need 648, which leaves 320.
    const struct {
        qsizetype count;
        double height;
        double maxOffset;
    } heights[] = {{0, 8, 0}, {1, 40, 0}, {10, 328, 0}, {11, 328, 32}, {20, 328, 320}};
    for (const auto &c : heights) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(M8DropdownList::listHeight(c.count), c.height);
        EXPECT_EQ(M8DropdownList::maxScrollOffset(c.count), c.maxOffset);
    }

    // Padding of 4 on each side makes a row 112 wide at width 120, and row 3 starts at 4 + 3 * 32
    // = 100. So 99.5 still belongs to row 2, and five rows end at 164.
    EXPECT_EQ(M8DropdownList::rowRect(0, 120), QRectF(4, 4, 112, 32));
    EXPECT_EQ(M8DropdownList::rowRect(3, 120), QRectF(4, 100, 112, 32));
    EXPECT_EQ(M8DropdownList::rowAt({10, 4}, 120, 5), 0);
    EXPECT_EQ(M8DropdownList::rowAt({10, 99.5}, 120, 5), 2);
    EXPECT_EQ(M8DropdownList::rowAt({10, 3}, 120, 5), std::nullopt);   // top padding
    EXPECT_EQ(M8DropdownList::rowAt({2, 50}, 120, 5), std::nullopt);   // side padding
    EXPECT_EQ(M8DropdownList::rowAt({10, 170}, 120, 5), std::nullopt); // past the rows

    // Centring: as far as the ends allow.
    EXPECT_EQ(M8DropdownList::centredOffset(0, 20), 0);
    // Row 10 has its middle at 340 and half the visible height is 164, which gives 176. Row 19
    // would give 464 and is held at the maximum of 320; eight rows fit, so they never scroll.
    EXPECT_EQ(M8DropdownList::centredOffset(10, 20), 4 + 10.5 * 32 - 164);
    EXPECT_EQ(M8DropdownList::centredOffset(19, 20), 320);
    EXPECT_EQ(M8DropdownList::centredOffset(5, 8), 0);

    // Revealing: the least movement, nothing when the row is already shown.
    EXPECT_EQ(M8DropdownList::revealOffset(0, 5, 20), 0);
    // Row 10 ends at 356, 28 below the visible 328, so the offset becomes 28. Moving up, the row's
    // top edge is aligned instead: 68. Row 19 is already visible at 320, so the offset stays,
    // though 316 would also show it.
    EXPECT_EQ(M8DropdownList::revealOffset(0, 10, 20), 4 + 11 * 32 - 328);
    EXPECT_EQ(M8DropdownList::revealOffset(200, 2, 20), 4 + 2 * 32);
    EXPECT_EQ(M8DropdownList::revealOffset(320, 19, 20), 320);
}

M8MenuOptions lettered(const QStringList &labels)
{
    M8MenuOptions options;
    for (int i = 0; i < labels.size(); ++i)
        options.append({i, labels[i]});
    return options;
}

M8MenuOptions numbered(int count)
{
    M8MenuOptions options;
    for (int i = 0; i < count; ++i)
        options.append({i, QStringLiteral("Option %1").arg(i)});
    return options;
}

class DropdownListTest : public test::ThemeFixture
{
protected:
    // Sends a key press the way the window would; true when the list took it.
    static bool press(QWidget &list, Qt::Key key, Qt::KeyboardModifiers modifiers = {},
                      const QString &text = {}, bool autoRepeat = false)
    {
        // The event is built by hand and delivered synchronously, so the outcome is known on
        // return. A new event starts out accepted; false therefore means that the list ignored the
        // key.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text, autoRepeat);
        QApplication::sendEvent(&list, &event);
        return event.isAccepted();
    }
    static bool type(QWidget &list, const QString &text, Qt::KeyboardModifiers modifiers = {})
    {
        // Qt numbers its letter keys by their upper-case character, so "b" gives 0x42, Qt::Key_B.
        // Empty text gives key 0 instead of reading a character that is not there.
        const auto key = Qt::Key(text.isEmpty() ? 0 : text.at(0).toUpper().unicode());
        return press(list, key, modifiers, text);
    }

    // Lists are handed a pointer to this clock. As a fixture member it outlives them, since they
    // are locals of the test bodies.
    ManualControlClock clock;
};

TEST_F(DropdownListTest, OpensOnTheSelectedRowCentredWithTheFocus)
{
    QWidget window;
    M8DropdownList list(numbered(20), 12, 60, &window);
    list.setClock(&clock);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::kEventWaitMs));

    EXPECT_EQ(list.highlighted(), 12);
    EXPECT_EQ(list.scrollOffset(), M8DropdownList::centredOffset(12, 20));
    EXPECT_TRUE(list.showsScrollIndicator());
    // Asks the window which child has the focus, because hasFocus() would also depend on the
    // window being active.
    EXPECT_EQ(window.focusWidget(), &list);
    EXPECT_EQ(list.sizeHint().height(), 328);
    EXPECT_GE(list.sizeHint().width(), 60);

    // No matching value: nothing highlighted, no scrolling; a narrow list widens to minWidth.
    M8DropdownList other(numbered(3), 99, 300);
    other.show();
    EXPECT_EQ(other.highlighted(), std::nullopt);
    EXPECT_EQ(other.scrollOffset(), 0);
    EXPECT_FALSE(other.showsScrollIndicator());
    EXPECT_EQ(other.sizeHint(), QSize(300, 104));
}

TEST_F(DropdownListTest, ArrowsStopAtTheEndsAndStartFromEitherEnd)
{
    M8DropdownList list(numbered(12), QVariant(), 100);
    list.setClock(&clock);
    list.show();

    ASSERT_EQ(list.highlighted(), std::nullopt);
    // With nothing highlighted, Up enters from the bottom. Row 11 ends at 388, so revealing it
    // scrolls to 388 - 328 = 60. The Down after it is consumed but does not wrap to the top.
    EXPECT_TRUE(press(list, Qt::Key_Up));
    EXPECT_EQ(list.highlighted(), 11);
    EXPECT_EQ(list.scrollOffset(), M8DropdownList::revealOffset(0, 11, 12)); // into view
    EXPECT_TRUE(press(list, Qt::Key_Down));
    EXPECT_EQ(list.highlighted(), 11);
    EXPECT_TRUE(press(list, Qt::Key_Up));
    EXPECT_EQ(list.highlighted(), 10);
    // A held key moves once: repeats are left alone.
    EXPECT_FALSE(press(list, Qt::Key_Up, {}, {}, true));
    EXPECT_EQ(list.highlighted(), 10);

    M8DropdownList fresh(numbered(12), QVariant(), 100);
    fresh.show();
    EXPECT_TRUE(press(fresh, Qt::Key_Down));
    EXPECT_EQ(fresh.highlighted(), 0);
    EXPECT_TRUE(press(fresh, Qt::Key_Up));
    EXPECT_EQ(fresh.highlighted(), 0);

    // An empty list still takes Down, Return and letters, so they do not travel on, but it has no
    // row to highlight or pick.
    M8DropdownList empty({}, QVariant(), 100);
    QSignalSpy picked(&empty, &M8DropdownList::picked);
    empty.show();
    EXPECT_EQ(empty.sizeHint().height(), 8);
    EXPECT_TRUE(press(empty, Qt::Key_Down));
    EXPECT_EQ(empty.highlighted(), std::nullopt);
    EXPECT_TRUE(press(empty, Qt::Key_Return));
    EXPECT_TRUE(type(empty, "a"));
    EXPECT_EQ(picked.count(), 0);
}

TEST_F(DropdownListTest, ReturnPicksTheHighlightedRowAndEscapeAsksToClose)
{
    M8DropdownList list(lettered({"Alpha", "beta", "Bravo"}), 1, 100);
    QSignalSpy picked(&list, &M8DropdownList::picked);
    QSignalSpy closing(&list, &M8DropdownList::closeRequested);
    list.show();

    EXPECT_TRUE(press(list, Qt::Key_Down));
    EXPECT_TRUE(press(list, Qt::Key_Return));
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0), QVariant(2));

    // Rows vanishing under the highlight: Return does nothing, still consumed.
    list.setOptions(lettered({"Alpha"}));
    // The highlight was on row 2 and only row 0 is left, so picking must check the row against the
    // current options before using it.
    EXPECT_TRUE(press(list, Qt::Key_Return));
    EXPECT_EQ(picked.count(), 1);

    EXPECT_TRUE(press(list, Qt::Key_Escape));
    EXPECT_EQ(closing.count(), 1);
    EXPECT_EQ(picked.count(), 1);
}

TEST_F(DropdownListTest, TypeAheadBuildsTextWithinOneSecond)
{
    M8DropdownList list(lettered({"Alpha", "beta", "Bravo", "Charlie"}), 3, 100);
    list.setClock(&clock);
    list.show();
    ASSERT_EQ(list.highlighted(), 3);

    EXPECT_TRUE(type(list, "b"));
    EXPECT_EQ(list.highlighted(), 1);
    clock.advance(1000ms); // exactly one second still appends
    EXPECT_TRUE(type(list, "r"));
    EXPECT_EQ(list.typed(), "br");
    EXPECT_EQ(list.highlighted(), 2);
    // One millisecond past the limit starts a new text. Appended, it would have been "bra" and the
    // highlight would have stayed on "Bravo".
    clock.advance(1001ms);
    EXPECT_TRUE(type(list, "a"));
    EXPECT_EQ(list.typed(), "a");
    EXPECT_EQ(list.highlighted(), 0);

    // No match keeps the highlight and the text, and still takes the key.
    clock.advance(2s);
    EXPECT_TRUE(type(list, "x"));
    EXPECT_EQ(list.highlighted(), 0);
    // The clock has not moved, so "a" is appended to the unmatched "x". The highlight is 0 either
    // way; typed() is what tells this apart from a fresh "a".
    EXPECT_TRUE(type(list, "a"));
    EXPECT_EQ(list.typed(), "xa");
    EXPECT_EQ(list.highlighted(), 0);

    // Shortcuts pass by; Shift types.
    clock.advance(2s);
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::AltModifier),
          Qt::KeyboardModifiers(Qt::MetaModifier)}) {
        // The old text has expired by now and still reads "xa": it is replaced when the next
        // letter arrives, not when its time runs out.
        EXPECT_FALSE(type(list, "b", modifiers));
        EXPECT_EQ(list.typed(), "xa");
    }
    EXPECT_TRUE(type(list, "B", Qt::ShiftModifier));
    EXPECT_EQ(list.typed(), "B");
    EXPECT_EQ(list.highlighted(), 1);

    // Keys that type no text leave the buffer alone and go on.
    EXPECT_FALSE(press(list, Qt::Key_F5, {}, QString(QChar(0xF708))));
    EXPECT_FALSE(press(list, Qt::Key_Tab, {}, "\t"));
    EXPECT_FALSE(press(list, Qt::Key_Left));
    EXPECT_EQ(list.typed(), "B");
}

TEST_F(DropdownListTest, PointerHighlightsAndClickPicks)
{
    M8DropdownList list(lettered({"Alpha", "beta", "Bravo"}), 0, 100);
    QSignalSpy picked(&list, &M8DropdownList::picked);
    list.resize(list.sizeHint());
    list.show();

    const QPoint overBravo = M8DropdownList::rowRect(2, list.width()).center().toPoint();
    QMouseEvent move(QEvent::MouseMove, overBravo, list.mapToGlobal(overBravo), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&list, &move);
    EXPECT_EQ(list.highlighted(), 2);
    // Leaving the rows keeps the last one.
    QMouseEvent away(QEvent::MouseMove, QPoint(1, 1), list.mapToGlobal(QPoint(1, 1)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // The point (1, 1) lies in the 4-wide padding, where there is no row. Return then picks row 2,
    // which shows that pointer and keys share one highlight.
    QApplication::sendEvent(&list, &away);
    EXPECT_EQ(list.highlighted(), 2);
    EXPECT_TRUE(press(list, Qt::Key_Return));
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0), QVariant(2));

    QTest::mouseClick(&list, Qt::LeftButton, {},
                      M8DropdownList::rowRect(1, list.width()).center().toPoint());
    ASSERT_EQ(picked.count(), 2);
    EXPECT_EQ(picked.at(1).at(0), QVariant(1));
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(50, 1)); // the padding
    EXPECT_EQ(picked.count(), 2);
}

TEST_F(DropdownListTest, PaintsHighlightAndSelection)
{
    M8DropdownList list(lettered({"Alpha", "beta", "Bravo"}), 0, 120);
    list.resize(list.sizeHint());
    list.show();
    press(list, Qt::Key_Down); // highlight beta

    QImage image(list.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    list.render(&image, {}, {}, QWidget::DrawChildren);
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    EXPECT_EQ(image.pixelColor(2, 2).rgb(), palette.bg1.rgb());
    const QRectF beta = M8DropdownList::rowRect(1, list.width());
    // The samples lie 3 from the right end of a row, clear of the short labels. Row 0 is selected
    // but not highlighted, so its fill has to stay bg1.
    EXPECT_EQ(image.pixelColor(int(beta.right()) - 3, int(beta.center().y())).rgb(),
              palette.bg3.rgb());
    const QRectF alpha = M8DropdownList::rowRect(0, list.width());
    EXPECT_EQ(image.pixelColor(int(alpha.right()) - 3, int(alpha.center().y())).rgb(),
              palette.bg1.rgb());
    // The selected row's text is in the accent.
    bool accentText = false;
    // Glyph edges blend into the background, so no fixed pixel is sure to have the pure accent.
    // One exact match in the row's left half is enough.
    for (int x = int(alpha.left()); x < int(alpha.center().x()); ++x) {
        for (int y = int(alpha.top()); y < int(alpha.bottom()); ++y)
            accentText =
                accentText || image.pixelColor(x, y).rgb() == Theme::current().m8AccentText().rgb();
    }
    EXPECT_TRUE(accentText);
}

} // namespace
} // namespace quillo
