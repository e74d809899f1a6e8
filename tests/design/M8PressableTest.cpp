/*
 * Exercises press and hover feedback at three levels: the mapping from state flags to a scale, the
 * hover flag with its eased amount, and a button widget that combines both. The first two need no
 * widget or events. The button tests send simulated pointer and key events and then end the
 * running animation, so they compare settled scales instead of waiting for frames.
 */
#include "design/ThemeFixture.h"
#include "design/components/M8AccentButton.h"
#include "design/components/M8HoverModifier.h"
#include "design/components/M8PressableStyle.h"
#include "support/QtWarnings.h"

#include <QSignalSpy>
#include <QTest>

#include "ControlTesting.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::hoverLeave;
using test::hoverMove;

TEST(M8PressableStyleTest, PressWinsOverHoverAndDisabledNeverScales)
{
    // 1.05 is the hover factor and 0.97 the pressed one. They differ from those of button(), so a
    // result taken from a fixed preset would show up here.
    const M8PressableStyle pill{1.05, 0.97};
    struct Case {
        bool enabled, pressed, hovering;
        double scale;
    };
    const Case cases[] = {
        {true, false, false, 1.0}, {true, false, true, 1.05}, {true, true, false, 0.97},
        {true, true, true, 0.97},  {false, false, true, 1.0}, {false, true, true, 1.0},
        {false, true, false, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled << c.pressed << c.hovering);
        // Exact comparison of doubles works because the expected results are the given factors
        // themselves or 1.0, with nothing calculated from them.
        EXPECT_EQ(pill.scale(c.enabled, c.pressed, c.hovering), c.scale);
    }
    EXPECT_EQ(M8PressableStyle::button(), (M8PressableStyle{1.02, 0.98}));
    // 1.02 on a 100 wide label reaches 1 beyond each side; 1.05 on 100 reaches 2.5, so 3.
    EXPECT_EQ(M8PressableStyle::button().reach(100, 28), 1);
    // At 1.05 the height of 28 grows by only 0.7 a side, so the wider dimension decides the reach.
    EXPECT_EQ(pill.reach(100, 28), 3);
    EXPECT_EQ(M8PressableStyle::plain().reach(100, 28), 0);
}

TEST(M8HoverModifierTest, WritesOnlyOnEnterAndLeaveWhileEnabled)
{
    M8HoverModifier hover;
    // A spy records only what is emitted after its construction, so it has to exist before the
    // first pointer change for the final count to cover the whole sequence.
    QSignalSpy changes(&hover, &M8HoverModifier::hoveringChanged);

    hover.setPointerInside(true);
    EXPECT_TRUE(hover.isHovering());
    EXPECT_EQ(hover.amount(), 0.0); // eases in over 0.15 s
    // Jumps to the end of the easing, so the test does not depend on real time.
    hover.finish();
    EXPECT_EQ(hover.amount(), 1.0);

    // Disabling a hovered part drops the flag at once; enabling it under the pointer does not
    // bring it back until the pointer leaves and enters again.
    hover.setEnabled(false);
    EXPECT_FALSE(hover.isHovering());
    hover.setEnabled(true);
    // The pointer has been inside since the first call, so this is no new entry and the flag stays
    // down.
    hover.setPointerInside(true);
    EXPECT_FALSE(hover.isHovering());
    hover.setPointerInside(false);
    hover.setPointerInside(true);
    EXPECT_TRUE(hover.isHovering());

    // Entering a disabled part never sets the flag.
    hover.setPointerInside(false);
    hover.setEnabled(false);
    hover.setPointerInside(true);
    EXPECT_FALSE(hover.isHovering());

    // The four writes are the first entry, the disabling, the re-entry and the last leave. The
    // other calls change nothing and must not signal. ASSERT stops here on a wrong count, because
    // the loop below indexes all four records.
    ASSERT_EQ(changes.count(), 4);
    const QList<bool> written = {true, false, true, false};
    for (int i = 0; i < written.size(); ++i)
        EXPECT_EQ(changes.at(i).at(0).toBool(), written[i]) << i;
}

class M8PressableButtonTest : public test::ThemeFixture
{
protected:
    void SetUp() override
    {
        ThemeFixture::SetUp();
        button.resize(button.sizeHint());
        // Read after the resize, so the point belongs to the final size. Nearly all pointer events
        // below aim at it.
        centre = button.bounds().center().toPoint();
    }

    // While the animation runs, scale() lags behind targetScale(). Finishing it first makes the
    // two agree.
    double settledScale()
    {
        button.scaleAnimation().finish();
        return button.scale();
    }

    M8AccentButton button{QStringLiteral("Apply")};
    QPoint centre;
};

TEST_F(M8PressableButtonTest, GrowsUnderThePointerShrinksWhilePressedAndClicksOnRelease)
{
    QSignalSpy clicked(&button, &M8PressableButton::clicked);
    EXPECT_EQ(button.scale(), 1.0);

    hoverMove(button, centre);
    // The target changes at once with the hover, while the scale itself still has to ease towards
    // it.
    EXPECT_EQ(button.targetScale(), 1.02);
    EXPECT_TRUE(button.scaleAnimation().isRunning());
    EXPECT_EQ(button.scaleAnimation().animation().duration(), 150);
    EXPECT_EQ(settledScale(), 1.02);

    QTest::mousePress(&button, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(button.isPressed());
    EXPECT_EQ(settledScale(), 0.98);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, centre);
    // The pointer is still inside after the release, so the button returns to the hover scale and
    // not to 1.0.
    EXPECT_EQ(settledScale(), 1.02);
    EXPECT_EQ(clicked.count(), 1);

    // Dragged off before release: no click, and no pressed look while outside.
    QTest::mousePress(&button, Qt::LeftButton, {}, centre);
    QTest::mouseMove(&button, QPoint(-20, centre.y()));
    EXPECT_FALSE(button.isPressed());
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(-20, centre.y()));
    EXPECT_EQ(clicked.count(), 1);
    hoverLeave(button);
    EXPECT_EQ(settledScale(), 1.0);

    // Only the left button, and only within the bounds (not the overhang just outside them).
    QTest::mouseClick(&button, Qt::RightButton, {}, centre);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(-1, centre.y()));
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(M8PressableButtonTest, DisabledKeepsItsSizeButTracksThePointer)
{
    QSignalSpy clicked(&button, &M8PressableButton::clicked);
    button.setEnabled(false);
    hoverMove(button, centre);
    EXPECT_EQ(settledScale(), 1.0);
    {
        const test::ExpectedQtWarnings ignored(test::ExpectedQtWarnings::ignoredClick());
        QTest::mouseClick(&button, Qt::LeftButton, {}, centre);
    }
    EXPECT_EQ(settledScale(), 1.0);
    EXPECT_EQ(clicked.count(), 0);

    // Enabled with the pointer still inside: the hover scale at once.
    button.setEnabled(true);
    // The hover was tracked while the button was disabled, so no new entry is needed here, unlike
    // with M8HoverModifier above.
    EXPECT_EQ(button.targetScale(), 1.02);
    EXPECT_EQ(settledScale(), 1.02);
}

TEST_F(M8PressableButtonTest, SpaceAndReturnClickWhenFocusedByTab)
{
    QSignalSpy clicked(&button, &M8PressableButton::clicked);
    EXPECT_EQ(button.focusPolicy(), Qt::TabFocus);
    ASSERT_TRUE(test::showFocused(button));

    QTest::keyPress(&button, Qt::Key_Space);
    // Space acts like the mouse: pressed while held down, with the click at the release.
    EXPECT_TRUE(button.isPressed());
    EXPECT_EQ(settledScale(), 0.98);
    QTest::keyRelease(&button, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 1);
    QTest::keyClick(&button, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 2);
    // The keypad flag must not count as a modifier that blocks the click, while Control does block
    // it in the next lines.
    QTest::keyClick(&button, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(clicked.count(), 3);
    QTest::keyClick(&button, Qt::Key_Space, Qt::ControlModifier);
    QTest::keyClick(&button, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicked.count(), 3);
}

} // namespace
} // namespace quillo
