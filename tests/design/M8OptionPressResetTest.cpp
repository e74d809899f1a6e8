#include "design/components/M8OptionPressReset.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QWidget>

#include "ControlTesting.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::mouse;

// Counts the presses that reach it; takes them or lets them go on to its parent.
class Target : public QWidget
{
public:
    explicit Target(QWidget *parent = nullptr, bool takes = true) : QWidget(parent), m_takes(takes)
    {
        resize(100, 40);
    }
    int presses = 0;
    int moves = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        event->setAccepted(m_takes);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        ++moves;
        event->setAccepted(m_takes);
    }

private:
    bool m_takes;
};

constexpr auto Press = QEvent::MouseButtonPress;
constexpr auto Move = QEvent::MouseMove;
constexpr auto Release = QEvent::MouseButtonRelease;
constexpr auto Left = Qt::LeftButton;
constexpr auto Alt = Qt::AltModifier;

TEST(M8OptionPressResetTest, AltAtTheStartOfAPressResetsOnceAndThePressStillArrives)
{
    Target target;
    auto *reset = new M8OptionPressReset(&target);
    QSignalSpy resets(reset, &M8OptionPressReset::resetRequested);

    // Alt-drag: one reset at the button-down, the widget sees every event.
    mouse(target, Press, {10, 10}, Left, Left, Alt);
    EXPECT_TRUE(reset->isPressed());
    mouse(target, Move, {20, 10}, Qt::NoButton, Left, Alt);
    mouse(target, Move, {30, 10}, Qt::NoButton, Left); // Alt let go: nothing changes
    mouse(target, Release, {30, 10}, Left, Qt::NoButton);
    EXPECT_FALSE(reset->isPressed());
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(target.presses, 1);
    EXPECT_EQ(target.moves, 2);

    // Alt pressed only once the button is down: no reset during that press.
    mouse(target, Press, {10, 10}, Left, Left);
    mouse(target, Move, {20, 10}, Qt::NoButton, Left, Alt);
    mouse(target, Release, {20, 10}, Left, Qt::NoButton, Alt);
    EXPECT_EQ(resets.count(), 1);

    // Two quick Alt-clicks (the second arrives as press and double-click) reset twice; other
    // modifiers with Alt do not get in the way.
    const Qt::KeyboardModifiers many = Alt | Qt::ShiftModifier | Qt::ControlModifier;
    mouse(target, Press, {10, 10}, Left, Left, many);
    mouse(target, Release, {10, 10}, Left, Qt::NoButton, many);
    mouse(target, Press, {10, 10}, Left, Left, Alt);
    mouse(target, QEvent::MouseButtonDblClick, {10, 10}, Left, Left, Alt);
    mouse(target, Release, {10, 10}, Left, Qt::NoButton, Alt);
    EXPECT_EQ(resets.count(), 3);

    // A middle-click resets too (window managers often keep Alt-click for themselves); a second
    // button added to a press under way does not.
    mouse(target, Press, {10, 10}, Qt::MiddleButton, Qt::MiddleButton);
    mouse(target, Release, {10, 10}, Qt::MiddleButton, Qt::NoButton);
    EXPECT_EQ(resets.count(), 4);
    mouse(target, Press, {10, 10}, Left, Left);
    mouse(target, Press, {10, 10}, Qt::MiddleButton, Left | Qt::MiddleButton);
    mouse(target, Release, {10, 10}, Qt::MiddleButton, Left);
    mouse(target, Release, {10, 10}, Left, Qt::NoButton);
    EXPECT_EQ(resets.count(), 4);
}

TEST(M8OptionPressResetTest, PressesOnChildrenCountOnceAndAStrayReleaseDoesNotBlockTheNextPress)
{
    Target target;
    auto *passing = new Target(&target, false); // lets presses go on to the target
    auto *reset = new M8OptionPressReset(&target);
    auto *later = new Target(&target); // added after the reset was attached
    QSignalSpy resets(reset, &M8OptionPressReset::resetRequested);

    mouse(*passing, Press, {5, 5}, Left, Left, Alt);
    mouse(*passing, Release, {5, 5}, Left, Qt::NoButton, Alt);
    EXPECT_EQ(passing->presses, 1);
    EXPECT_EQ(target.presses, 1);
    EXPECT_EQ(resets.count(), 1);

    // This press's release goes elsewhere (the widget was hidden meanwhile).
    mouse(*later, Press, {5, 5}, Left, Left, Alt);
    EXPECT_EQ(resets.count(), 2);
    mouse(*later, Press, {5, 5}, Left, Left, Alt);
    EXPECT_EQ(resets.count(), 3);
}

} // namespace
} // namespace quillo
