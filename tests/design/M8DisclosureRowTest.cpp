/*
 * Checks a row that opens and closes: a chevron, an upper-cased label with an optional count, and
 * an expanded state. Clicks, keys and the accessibility press action flip that state and emit
 * toggled(), while setExpanded() from the owner changes it without a signal; a click and
 * setExpanded() both start the chevron's animation. Label text, font and layout come from static
 * functions that are checked without a widget.
 */
#include "design/components/M8DisclosureRow.h"

#include "design/Theme.h"
#include "design/ThemeFixture.h"
#include "support/QtWarnings.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include "ControlTesting.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using M8Theme::TypeScale;

class M8DisclosureRowTest : public test::ThemeFixture
{
};

// A key press as the keyboard sends it, auto-repeated or not; returns whether it was taken.
bool press(QWidget &widget, Qt::Key key, bool autoRepeat)
{
    // Sent directly so that the test controls the auto-repeat flag and can read the answer. A key
    // the row does not handle comes back ignored, which is what lets Qt pass it on to the parent.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(&widget, &event);
    return event.isAccepted();
}

TEST_F(M8DisclosureRowTest, LabelAndAccessibleNameShowTheCountOnlyWhenGiven)
{
    EXPECT_EQ(M8DisclosureRow::labelText("Keys", 12), QStringLiteral("KEYS · 12"));
    // A count of 0 is still a count and is shown; only std::nullopt leaves the number out.
    EXPECT_EQ(M8DisclosureRow::labelText("Keys", 0), QStringLiteral("KEYS · 0"));
    EXPECT_EQ(M8DisclosureRow::labelText("Keys", std::nullopt), QStringLiteral("KEYS"));
    EXPECT_EQ(M8DisclosureRow::accessibleLabel("Keys", 12), QStringLiteral("Keys, 12 shortcuts"));
    EXPECT_EQ(M8DisclosureRow::accessibleLabel("Keys", 1), QStringLiteral("Keys, 1 shortcut"));
    EXPECT_EQ(M8DisclosureRow::accessibleLabel("Keys", std::nullopt), QStringLiteral("Keys"));

    // The label follows the type scale in the monospaced design; the chevron stays 9.
    const std::pair<TypeScale, double> sizes[] = {
        {TypeScale::xs, 7.5}, {TypeScale::md, 9}, {TypeScale::xl, 11.5}};
    for (const auto &[scale, size] : sizes) {
        const M8Theme::FontChoice choice =
            M8DisclosureRow::labelFontChoice({M8Theme::TypeMode::sans, scale});
        EXPECT_EQ(choice.size, size);
        EXPECT_EQ(choice.design, M8Theme::FontDesign::monospaced);
        EXPECT_EQ(choice.weight, QFont::Bold);
    }
    // The chevron is at x 8 and y (32 - 9) / 2 = 11.5; the label is at x 8 + 9 + 8 = 25 and y (32
    // - 12) / 2 = 10.
    const M8DisclosureRow::Layout layout =
        M8DisclosureRow::layout(QRectF(0, 0, 300, 32), QSizeF(60, 12));
    EXPECT_EQ(layout.chevron, QRectF(8, 11.5, 9, 9));
    EXPECT_EQ(layout.label, QRectF(25, 10, 60, 12));
}

TEST_F(M8DisclosureRowTest, AClickAnywhereInTheRowFlipsItAndTheChevronTurns)
{
    M8DisclosureRow row("Keys", 12);
    row.resize(400, row.sizeHint().height());
    EXPECT_EQ(row.bounds().height(), 32);
    QSignalSpy toggled(&row, &M8DisclosureRow::toggled);

    // Far right of the label, in the empty part of the row.
    const QPoint empty = (row.bounds().topRight() + QPointF(-5, 16)).toPoint();
    QTest::mouseClick(&row, Qt::LeftButton, {}, empty);
    ASSERT_EQ(toggled.count(), 1);
    // The signal carries the new state, not the old one.
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    EXPECT_TRUE(row.isExpanded());
    EXPECT_TRUE(row.chevronAnimation().isRunning());
    EXPECT_EQ(row.chevronAnimation().animation().duration(), 150);
    // The state flips at once, but the angle follows over 150 ms; finish() takes it to its end
    // value of 90.
    row.chevronAnimation().finish();
    EXPECT_EQ(row.chevronAngle(), 90);

    // The owner closing it turns the chevron back the same way, without a report.
    row.setExpanded(false);
    EXPECT_TRUE(row.chevronAnimation().isRunning());
    row.chevronAnimation().finish();
    EXPECT_EQ(row.chevronAngle(), 0);
    EXPECT_EQ(toggled.count(), 1);

    // Disabled: no hover look, and clicks do nothing.
    test::hoverMove(row, empty);
    EXPECT_TRUE(row.isHovered());
    row.setEnabled(false);
    EXPECT_FALSE(row.isHovered());
    {
        // Qt Test warns about a click on a disabled widget. The inner scope ends the expectation
        // right after this one click.
        const test::ExpectedQtWarnings ignored(test::ExpectedQtWarnings::ignoredClick());
        QTest::mouseClick(&row, Qt::LeftButton, {}, empty);
    }
    EXPECT_EQ(toggled.count(), 1);
}

TEST_F(M8DisclosureRowTest, SpaceAndReturnToggleOnEveryRepeatAndOtherKeysPassOn)
{
    M8DisclosureRow row("Keys");
    ASSERT_TRUE(test::showFocused(row));
    QSignalSpy toggled(&row, &M8DisclosureRow::toggled);

    // Each press flips the row, repeats included: open, closed, open, and then Return closes it
    // again, four signals in all.
    EXPECT_TRUE(press(row, Qt::Key_Space, false));
    EXPECT_TRUE(press(row, Qt::Key_Space, true));
    EXPECT_TRUE(press(row, Qt::Key_Space, true));
    EXPECT_TRUE(row.isExpanded());
    EXPECT_TRUE(press(row, Qt::Key_Return, false));
    EXPECT_FALSE(row.isExpanded());
    EXPECT_EQ(toggled.count(), 4);

    EXPECT_FALSE(press(row, Qt::Key_A, false));
    EXPECT_FALSE(press(row, Qt::Key_Down, false));
    EXPECT_EQ(toggled.count(), 4);
}

TEST_F(M8DisclosureRowTest, RendersHoverFillAndTheFocusRingOutsideTheRow)
{
    M8DisclosureRow row("Keys");
    row.resize(row.sizeHint());
    const Theme &t = Theme::current();
    // The bounds within the rendered picture, which has the overhang around them, so one pixel to
    // their left is where the ring goes.
    const QRectF b = test::pictured(row);
    const QPoint inside = (b.topRight() + QPointF(-4, 16)).toPoint();
    const QPoint ring = (b.topLeft() + QPointF(-1, 16)).toPoint();

    QImage image = test::rendered(row);
    EXPECT_EQ(image.pixelColor(inside).alpha(), 0);
    EXPECT_EQ(image.pixelColor(ring).alpha(), 0);

    test::hoverMove(row, inside);
    // Until the animation ends the fill may still be short of bg2, so it is finished before the
    // colour is compared.
    row.hoverAnimation().finish();
    image = test::rendered(row);
    EXPECT_TRUE(test::isColour(image.pixelColor(inside), t.m8Palette().bg2));

    ASSERT_TRUE(test::showFocused(row));
    EXPECT_TRUE(test::isColour(test::rendered(row).pixelColor(ring), t.m8Accent()));
}

TEST_F(M8DisclosureRowTest, AssistiveTechnologySeesAButtonWithItsStateAndCanToggleIt)
{
    M8DisclosureRow row("Keys", 3);
    QSignalSpy toggled(&row, &M8DisclosureRow::toggled);
    // The interface belongs to Qt's accessibility cache, so the test does not delete it.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&row);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Keys, 3 shortcuts"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("collapsed"));
    // A press through accessibility counts like a click: it emits toggled(), unlike setExpanded().
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("expanded"));
    EXPECT_EQ(toggled.count(), 1);
}

} // namespace
} // namespace quillo
