/*
 * Tests the search field and the capped text field, from pure layout and character counting up to
 * live widgets in an active window. Keys go to the inner line edit, and the outcome is read as
 * text, signals, focus state and pixels. The fixture puts a plain line edit beside the field under
 * test, so the focus has somewhere else to go. Tests add their field to the row first and then
 * open the window; fades are finished by hand before a picture is judged.
 */
#include "design/ThemeFixture.h"
#include "design/components/M8Label.h"
#include "design/components/M8SearchField.h"
#include "design/components/M8TextField.h"
#include "support/Wait.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "ControlTesting.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

TEST(SearchFieldLayoutTest, ItemsAndTrailingPadding)
{
    // The input starts at 27: 8 of padding, an 11-wide icon and 8 of gap. Alone, it ends 8 before
    // the edge and is 300 - 8 - 27 = 265 wide. A text narrows the end padding to 4, so the 32-wide
    // clear button starts at 264. With a trailing item as well, that item starts at 256 and the
    // clear button at 256 - 8 - 32 = 216.
    const QRectF bounds(0, 0, 300, 32);
    const struct {
        bool hasText;
        std::optional<QSizeF> trailing;
        QRectF input;
        std::optional<QRectF> clear;
        std::optional<QRectF> trailingRect;
    } cases[] = {
        {false, std::nullopt, {27, 0, 265, 32}, std::nullopt, std::nullopt},
        {true,
         std::nullopt,
         {27, 0, 300 - 4 - 32 - 8 - 27, 32},
         QRectF(264, 0, 32, 32),
         std::nullopt},
        {false,
         QSizeF(40, 20),
         {27, 0, 300 - 8 - 40 - 8 - 27, 32},
         std::nullopt,
         QRectF(252, 6, 40, 20)},
        {true,
         QSizeF(40, 20),
         {27, 0, 300 - 4 - 40 - 8 - 32 - 8 - 27, 32},
         QRectF(216, 0, 32, 32),
         QRectF(256, 6, 40, 20)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.hasText << " " << c.trailing.has_value());
        const auto items = M8SearchField::layout(bounds, c.hasText, c.trailing);
        EXPECT_EQ(items.icon, QRectF(8, 10.5, 11, 11));
        EXPECT_EQ(items.input, c.input);
        EXPECT_EQ(items.clear, c.clear);
        EXPECT_EQ(items.trailing, c.trailingRect);
    }
}

class FieldTest : public test::ThemeFixture
{
protected:
    void SetUp() override
    {
        ThemeFixture::SetUp();
        // The window owns the row and the widgets added to it, so tests create their fields with
        // new and do not delete them.
        row = new QHBoxLayout(&window);
        other = new QLineEdit;
        row->addWidget(other);
    }
    // Kept apart from SetUp() so that a test can add fields and set a text or the focus before the
    // window opens; the cap and early-focus tests depend on that order.
    void showWindow()
    {
        window.resize(400, 80);
        window.show();
        window.activateWindow();
        // hasFocus() is true only in the active window, and activation arrives some time after
        // show().
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::kEventWaitMs));
    }

    QWidget window;
    QHBoxLayout *row = nullptr;
    QLineEdit *other = nullptr;
};

TEST_F(FieldTest, TypingShowsTheClearButtonAndEscapeEmptiesTheText)
{
    auto *field = new M8SearchField(QStringLiteral("Search shortcuts"));
    row->addWidget(field);
    showWindow();
    QSignalSpy edited(field, &M8FieldFrame::textEdited);
    field->setFocused(true);
    ASSERT_TRUE(field->input()->hasFocus());
    EXPECT_EQ(field->input()->placeholderText(), "Search shortcuts");
    EXPECT_EQ(field->input()->accessibleName(), "Search shortcuts");
    EXPECT_FALSE(field->clearButton()->isVisible());
    const double emptyInputRight = field->input()->geometry().right();

    QTest::keyClicks(field->input(), "k");
    EXPECT_EQ(field->text(), "k");
    // The prompt goes with a text, for a reader too; it is back once the text is gone.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field->input())->text(QAccessible::Description),
              "");
    EXPECT_EQ(field->input()->placeholderText(), "");
    EXPECT_EQ(field->prompt(), "Search shortcuts");
    EXPECT_TRUE(field->clearButton()->isVisible());
    EXPECT_EQ(field->clearButton()->toolTip(), "Clear search");
    // With a text, the space after the input grows from 8 to 4 + 32 + 8 = 44, so its right edge
    // moves in by 36.
    EXPECT_LT(field->input()->geometry().right(), emptyInputRight - 32);
    QTest::keyClick(field->input(), Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(field->input()->placeholderText(), "Search shortcuts");
    EXPECT_FALSE(field->clearButton()->isVisible());
    ASSERT_EQ(edited.count(), 2);
    EXPECT_EQ(edited.at(1).at(0).toString(), "");

    QTest::keyClicks(field->input(), "key");
    // Drops the signals from typing "key", so the count below shows that Escape empties three
    // letters in a single report.
    edited.clear();
    QTest::keyClick(field->input(), Qt::Key_Escape);
    EXPECT_EQ(field->text(), "");
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited.at(0).at(0).toString(), "");
    EXPECT_TRUE(field->isFocused());
    QTest::keyClick(field->input(), Qt::Key_Escape); // empty: nothing to report
    EXPECT_EQ(edited.count(), 1);
}

TEST_F(FieldTest, TheKeyHandlerSeesPressesFirst)
{
    auto *field = new M8SearchField(QStringLiteral("Search"));
    row->addWidget(field);
    showWindow();
    field->setFocused(true);
    QList<int> seen;
    // The handler's answer decides what follows: "handled" stops the key before the field's own
    // reaction, such as Escape clearing the text, while "ignored" lets it go on, so "ab" is still
    // typed.
    field->setKeyHandler([&](const QKeyEvent &event) {
        seen.append(event.key());
        return event.key() == Qt::Key_Escape || event.key() == Qt::Key_Down
                   ? M8SearchField::KeyResult::handled
                   : M8SearchField::KeyResult::ignored;
    });

    QTest::keyClicks(field->input(), "ab");
    EXPECT_EQ(field->text(), "ab");
    QTest::keyClick(field->input(), Qt::Key_Escape); // handled: the text stays
    EXPECT_EQ(field->text(), "ab");
    QTest::keyPress(field->input(), Qt::Key_Down);
    // Auto-repeat of a held key does not reach the handler: the list below holds Down once.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(field->input(), &repeat);
    EXPECT_EQ(seen, QList<int>({Qt::Key_A, Qt::Key_B, Qt::Key_Escape, Qt::Key_Down}));
}

TEST_F(FieldTest, ClearButtonAndClicksFocusTheField)
{
    auto *field = new M8SearchField(QStringLiteral("Search"));
    row->addWidget(field);
    showWindow();
    field->setText(QStringLiteral("reverb"));
    // The focus is moved away before the spies are attached, so the single focusChanged(true)
    // counted below comes from the click on the clear button.
    other->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return other->hasFocus(); }));
    EXPECT_FALSE(field->isFocused());
    QSignalSpy edited(field, &M8FieldFrame::textEdited);
    QSignalSpy focus(field, &M8FieldFrame::focusChanged);

    ASSERT_TRUE(field->clearButton()->isVisible());
    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    EXPECT_EQ(field->text(), "");
    // Clearing by the button counts as an edit and is reported, just like a typed change.
    ASSERT_EQ(edited.count(), 1);
    EXPECT_TRUE(field->isFocused());
    EXPECT_TRUE(field->input()->hasFocus());
    ASSERT_EQ(focus.count(), 1);
    EXPECT_TRUE(focus.at(0).at(0).toBool());

    // A click on the icon focuses the input too.
    other->setFocus();
    ASSERT_FALSE(field->isFocused());
    // layout() places the icon relative to the box it is given, so it gets the field's own bounds.
    // The click then goes to the field, not to the input, which has to receive the focus from it.
    const QPointF icon = M8SearchField::layout(field->bounds(), false, {}).icon.center();
    QTest::mouseClick(field, Qt::LeftButton, {}, icon.toPoint());
    EXPECT_TRUE(field->input()->hasFocus());
    field->setFocused(false);
    EXPECT_FALSE(field->isFocused());
}

TEST_F(FieldTest, SearchFieldPaintsBoxRingIconAndHint)
{
    auto *field = new M8SearchField(QStringLiteral("Search"));
    row->addWidget(field);
    showWindow();
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    // The picture has room around the box for the focus ring, so the box is located in it and not
    // assumed to start at 0.
    const QRectF box = test::pictured(*field);
    const int midY = int(box.center().y());

    QImage image = test::rendered(*field);
    // The pixel 3 inside the left edge lies before the icon, which starts at 8, so it shows the
    // bare fill. The one 2 outside belongs to the ring.
    EXPECT_EQ(image.pixelColor(int(box.left()) + 3, midY).rgb(), palette.bg2.rgb());
    EXPECT_EQ(image.pixelColor(int(box.left()) - 2, midY).alpha(), 0); // no ring

    field->setFocused(true);
    field->focusAnimation().finish();
    image = test::rendered(*field);
    EXPECT_EQ(image.pixelColor(int(box.left()) - 2, midY).rgb(), Theme::current().m8Accent().rgb());
    EXPECT_EQ(image.pixelColor(int(box.right()) + 1, midY).rgb(),
              Theme::current().m8Accent().rgb());
    // The magnifying glass turns to the accent.
    const QRect icon = M8SearchField::layout(box, false, {}).icon.toAlignedRect();
    bool accentIcon = false;
    for (int x = icon.left(); x <= icon.right(); ++x)
        for (int y = icon.top(); y <= icon.bottom(); ++y)
            accentIcon =
                accentIcon || image.pixelColor(x, y).rgb() == Theme::current().m8AccentText().rgb();
    EXPECT_TRUE(accentIcon);

    // The completion shows after the typed text, only while there is text.
    const auto hintPixels = [&] {
        const QImage shot = test::rendered(*field);
        const QRect input = field->input()->geometry();
        const int textEnd =
            input.left() + 2 +
            int(QFontMetricsF(field->input()->font()).horizontalAdvance(field->text()));
        int count = 0;
        for (int x = textEnd + 1; x < input.right(); ++x)
            for (int y = input.top(); y < input.bottom(); ++y)
                count += shot.pixelColor(x, y).rgb() != palette.bg2.rgb() ? 1 : 0;
        return count;
    };
    const int promptOnly = hintPixels();
    field->setCompletion(QStringLiteral("everb"));
    EXPECT_EQ(hintPixels(), promptOnly); // no text yet: the prompt shows, not the hint
    field->setText(QStringLiteral("r"));
    const int withHint = hintPixels();
    field->setCompletion(std::nullopt);
    // Both counts are taken with the text "r", so the hint is what makes the difference. The
    // margin of 20 keeps a few stray pixels from passing for one.
    EXPECT_GT(withHint, hintPixels() + 20);
}

TEST(TextFieldCountTest, CharactersAreWhatTheUserSees)
{
    const QString thumbs = QString::fromUtf8("👍🏽"); // with a skin tone
    const QString accented = QStringLiteral("e\u0301");
    // A thumb with its skin tone is two code points and four QChars but one character, so two of
    // them and an "x" count 3 while size() is 9. Truncation must cut between such characters: a
    // cap of 1 keeps the e together with its accent.
    const struct {
        QString text;
        int count;
        int cap;
        QString truncated;
    } cases[] = {
        {"", 0, 3, ""},
        {"abcdef", 6, 4, "abcd"},
        {"abcd", 4, 4, "abcd"},
        {"abcd", 4, 0, ""},
        {thumbs + thumbs + "x", 3, 2, thumbs + thumbs},
        {accented + accented, 2, 1, accented},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(M8TextField::characterCount(c.text), c.count);
        EXPECT_EQ(M8TextField::truncated(c.text, c.cap), c.truncated);
    }
}

TEST_F(FieldTest, TheCapTrimsEveryChangeAfterTheFieldAppeared)
{
    auto *field = new M8TextField(QStringLiteral("Card name"), QStringLiteral("M8 card"), 4);
    field->setText(QStringLiteral("TOO LONG")); // before showing: kept whole
    row->addWidget(field);
    showWindow();
    QSignalSpy edited(field, &M8TextField::textEdited);
    EXPECT_EQ(field->text(), "TOO LONG");

    field->setFocused(true);
    QTest::keyClick(field->field()->input(), Qt::Key_End);
    // Backspace leaves seven characters, and this first change after showing applies the cap,
    // which keeps "TOO " with its space. The one signal carries the trimmed text, not the
    // seven-character step in between.
    QTest::keyClick(field->field()->input(), Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "TOO ");
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited.at(0).at(0).toString(), "TOO ");

    field->field()->input()->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("abcdef"));
    // The paste replaces the selected text with six characters, of which four stay. The "e" typed
    // after them is cut off again.
    field->field()->input()->paste();
    EXPECT_EQ(field->text(), "abcd");
    QTest::keyClicks(field->field()->input(), "e");
    EXPECT_EQ(field->text(), "abcd");
    EXPECT_EQ(edited.last().at(0).toString(), "abcd");

    // Unlike the write before showing, this one is trimmed, and it is reported through textEdited
    // although nobody typed.
    field->setText(QStringLiteral("vwxyz")); // a write from elsewhere
    EXPECT_EQ(field->text(), "vwxy");
    EXPECT_EQ(edited.last().at(0).toString(), "vwxy");
}

TEST_F(FieldTest, ReturnSubmitsAndEscapeIsLeftAlone)
{
    auto *field = new M8TextField(std::nullopt, QStringLiteral("Name the card"));
    row->addWidget(field);
    showWindow();
    // Without a caption there is no caption label, and the prompt serves as the accessible name.
    // With one, as below, the label shows capitals while a screen reader gets the name as written.
    EXPECT_EQ(field->caption(), nullptr);
    EXPECT_EQ(field->field()->input()->accessibleName(), "Name the card");
    QSignalSpy submitted(field, &M8TextField::submitted);
    field->setFocused(true);
    QTest::keyClicks(field->field()->input(), "DRUMS");
    QTest::keyClick(field->field()->input(), Qt::Key_Return);
    EXPECT_EQ(submitted.count(), 1);
    EXPECT_EQ(field->text(), "DRUMS");
    // The search field empties its text on Escape; this field must keep it.
    QTest::keyClick(field->field()->input(), Qt::Key_Escape);
    EXPECT_EQ(field->text(), "DRUMS");

    M8TextField labelled(QStringLiteral("Card name"), QStringLiteral("M8 card"));
    ASSERT_NE(labelled.caption(), nullptr);
    EXPECT_EQ(labelled.caption()->text(), "CARD NAME");
    EXPECT_EQ(labelled.field()->input()->accessibleName(), "Card name");
}

TEST_F(FieldTest, TextFieldPaintsHoverFillAndFocusRing)
{
    auto *field = new M8TextField(QStringLiteral("Card name"), QStringLiteral("M8 card"));
    row->addWidget(field);
    showWindow();
    M8FieldFrame *frame = field->field();
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    const QRectF box = test::pictured(*frame);
    // A point near the right end, clear of the text, so its pixel shows the fill alone.
    const QPoint inside(int(frame->bounds().right()) - 3, int(frame->bounds().center().y()));

    QHoverEvent hover(QEvent::HoverMove, inside, frame->mapToGlobal(inside), QPointF(-1, -1));
    QApplication::sendEvent(frame, &hover);
    frame->hoverAnimation().finish();
    QImage image = test::rendered(*frame);
    // Events use the widget's coordinates and pixels the picture's. The distance between the two
    // box corners converts one into the other.
    const QPoint insidePictured = inside + (box.topLeft() - frame->bounds().topLeft()).toPoint();
    EXPECT_EQ(image.pixelColor(insidePictured).rgb(), palette.bg3.rgb());
    EXPECT_EQ(image.pixelColor(int(box.center().x()), int(box.top()) - 2).alpha(), 0);

    field->setFocused(true);
    frame->focusAnimation().finish();
    image = test::rendered(*frame);
    EXPECT_EQ(image.pixelColor(int(box.center().x()), int(box.top()) - 2).rgb(),
              Theme::current().m8Accent().rgb());
    // The ring covers the pixel 2 above the box but not the one 4 above, which limits how far it
    // reaches.
    EXPECT_EQ(image.pixelColor(int(box.center().x()), int(box.top()) - 4).alpha(), 0);
}

// A control that takes the focus as its window opens, as screens do for their first field.
class FocusOnShow : public QLineEdit
{
protected:
    void showEvent(QShowEvent *event) override
    {
        // The base class handles the event first; the focus is then taken while show() is still
        // running, so the field loses it before the test goes on.
        QLineEdit::showEvent(event);
        setFocus(Qt::OtherFocusReason);
    }
};

TEST_F(FieldTest, AFocusGivenBeforeTheWindowOpensLeavesNoRingWhenAnotherControlTakesIt)
{
    auto *field = new M8TextField(QStringLiteral("Card name"), QStringLiteral("M8 card"));
    row->addWidget(field);
    auto *taker = new FocusOnShow;
    row->addWidget(taker);
    // The field reports the focus although its window is not open yet. That early state has to be
    // undone when another control takes over.
    field->setFocused(true);
    EXPECT_TRUE(field->isFocused());
    QSignalSpy focus(field, &M8TextField::focusChanged);

    showWindow();
    ASSERT_TRUE(taker->hasFocus());
    EXPECT_FALSE(field->isFocused());
    // Opening may report more than one change, so the last one is checked and not the count. The
    // assertion keeps last() from being called on an empty list.
    ASSERT_FALSE(focus.isEmpty());
    EXPECT_FALSE(focus.last().at(0).toBool());
    M8FieldFrame *frame = field->field();
    // A ring that is still fading out would leave coloured pixels, so the fade is finished before
    // the picture is taken.
    frame->focusAnimation().finish();
    const QRectF box = frame->bounds();
    // A pixel of the ring, just above the field.
    const QPoint ring = test::pictured(*frame, QPointF(box.center().x(), box.top() - 2)).toPoint();
    EXPECT_EQ(test::rendered(*frame).pixelColor(ring).alpha(), 0);

    // The focus coming back by a click brings the ring back.
    QTest::mouseClick(frame, Qt::LeftButton, {}, box.center().toPoint());
    EXPECT_TRUE(field->isFocused());
    frame->focusAnimation().finish();
    EXPECT_EQ(test::rendered(*frame).pixelColor(ring).rgb(), Theme::current().m8Accent().rgb());
}

} // namespace
} // namespace quillo
