/*
 * Checks a split handle from four sides: the geometry and colours that look() computes, the drag
 * signals, the override cursor and the rendered pixels. The interaction tests send synthetic
 * events to a handle and read the outcome from signal spies or from the application's stack of
 * override cursors. That stack is shared by the whole process, so the fixture checks after each
 * test that it is empty.
 */
#include "design/components/M8SplitHandle.h"

#include "design/Theme.h"
#include "design/ThemeFixture.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include "ControlTesting.h"
#include <gtest/gtest.h>

#include <memory>

namespace quillo {
namespace {

class M8SplitHandleTest : public test::ThemeFixture
{
protected:
    // EXPECT rather than ASSERT, because an ASSERT would return here and skip the base class's
    // teardown.
    void TearDown() override
    {
        // No test may leave a pointer behind for the next one.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        test::ThemeFixture::TearDown();
    }

    // Qt exposes just the top of the override stack, so the depth is found by popping until
    // nothing is left and then pushing as many back. The refilled entries are Qt::SizeVerCursor
    // whatever they were before, so a test of the shape must come before this call.
    static int pushedCursors()
    {
        int count = 0;
        for (QCursor *c = QGuiApplication::overrideCursor(); c;
             c = QGuiApplication::overrideCursor()) {
            QGuiApplication::restoreOverrideCursor();
            ++count;
        }
        // Without the refill the stack would now be empty, and a later check for 0 would pass even
        // if the handle never restored its cursor.
        for (int i = 0; i < count; ++i)
            QGuiApplication::setOverrideCursor(Qt::SizeVerCursor);
        return count;
    }
};

TEST_F(M8SplitHandleTest, RuleAndGripSitInTheMiddleOfTheBandAndStrengthenUnderThePointer)
{
    const M8Theme::Palette &p = M8Theme::Palette::dark();
    // In a band 9 high the 1-high rule starts at (9 − 1) / 2 = 4 and the 3-high grip at (9 − 3) /
    // 2 = 3. Across, the 32-wide grip starts at (200 − 32) / 2 = 84.
    const M8SplitHandle::Look idle = M8SplitHandle::look(QRectF(0, 0, 200, 9), 0, p);
    EXPECT_EQ(idle.rule, QRectF(0, 4, 200, 1));
    EXPECT_EQ(idle.grip, QRectF(84, 3, 32, 3));
    EXPECT_EQ(idle.ruleColour, p.border1);
    EXPECT_EQ(idle.gripColour, p.border0);
    const M8SplitHandle::Look hovered = M8SplitHandle::look(QRectF(0, 0, 200, 9), 1, p);
    EXPECT_EQ(hovered.ruleColour.rgba(), p.border0.rgba());
    EXPECT_EQ(hovered.gripColour.rgba(), p.ink2.rgba());

    M8SplitHandle handle;
    EXPECT_EQ(handle.sizeHint().height(), 9);
    EXPECT_EQ(handle.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(handle.accessibleName(), QStringLiteral("Resize"));
}

TEST_F(M8SplitHandleTest, DragReportsTheTotalOffsetFromItsStartAndEndsOnce)
{
    M8SplitHandle handle;
    handle.resize(200, 9);
    QSignalSpy dragged(&handle, &M8SplitHandle::dragChanged);
    QSignalSpy ended(&handle, &M8SplitHandle::dragEnded);
    QSignalSpy reset(&handle, &M8SplitHandle::resetRequested);
    const QPointF start(100, 4);
    using test::mouse;

    // A 1 pt wobble is no drag.
    mouse(handle, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    mouse(handle, QEvent::MouseMove, start + QPointF(0, 1), Qt::NoButton, Qt::LeftButton);
    mouse(handle, QEvent::MouseButtonRelease, start + QPointF(0, 1), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(dragged.count(), 0);
    EXPECT_EQ(ended.count(), 0);

    // 30 down then 10 back up (the pointer leaves the band): the last report is 20.
    mouse(handle, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // A move of 2 already counts, and it is reported in full: the offset runs from the press, not
    // from the point where the wobble limit was passed.
    mouse(handle, QEvent::MouseMove, start + QPointF(0, 2), Qt::NoButton, Qt::LeftButton);
    // Only the vertical part is reported; the 7 sideways does not show in the 30 expected below.
    mouse(handle, QEvent::MouseMove, start + QPointF(7, 30), Qt::NoButton, Qt::LeftButton);
    mouse(handle, QEvent::MouseMove, start + QPointF(3, 20), Qt::NoButton, Qt::LeftButton);
    mouse(handle, QEvent::MouseButtonRelease, start + QPointF(3, 20), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(dragged.count(), 3);
    EXPECT_EQ(dragged.at(0).at(0).toDouble(), 2);
    EXPECT_EQ(dragged.at(1).at(0).toDouble(), 30);
    EXPECT_EQ(dragged.at(2).at(0).toDouble(), 20);
    EXPECT_EQ(ended.count(), 1);

    // A double-click asks for the reset and never drags.
    dragged.clear();
    // The reset spy is still at 0 here, while ended keeps its 1 from the drag above, so an
    // unchanged 1 means that the double-click ended no drag.
    QTest::mouseDClick(&handle, Qt::LeftButton, {}, start.toPoint());
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(dragged.count(), 0);
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(M8SplitHandleTest, ThePointerIsPushedOnceWhileOverItAndRestoredWhenItGoes)
{
    auto handle = std::make_unique<M8SplitHandle>();
    handle->resize(200, 9);
    handle->show();

    test::hoverMove(*handle, QPointF(50, 4));
    test::hoverMove(*handle, QPointF(60, 4));
    // A null cursor would crash the next line, hence ASSERT.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeVerCursor);
    EXPECT_EQ(pushedCursors(), 1);
    test::hoverLeave(*handle);
    test::hoverLeave(*handle);
    EXPECT_EQ(pushedCursors(), 0);

    // Hidden while under the pointer, and destroyed while under it.
    test::hoverMove(*handle, QPointF(50, 4));
    handle->hide();
    EXPECT_EQ(pushedCursors(), 0);
    handle->show();
    test::hoverLeave(*handle);
    test::hoverMove(*handle, QPointF(50, 4));
    EXPECT_EQ(pushedCursors(), 1);
    // No leave event comes first, so the destructor itself has to give the cursor back.
    handle.reset();
    EXPECT_EQ(pushedCursors(), 0);
}

TEST_F(M8SplitHandleTest, RendersTheGripInItsHoverColour)
{
    M8SplitHandle handle;
    handle.resize(200, 9);
    const M8Theme::Palette &p = Theme::current().m8Palette();
    QImage image = test::rendered(handle);
    // x = 100 lies within the grip (84 to 116) and x = 20 on the bare rule. Row 1 is above both
    // and must stay transparent.
    EXPECT_TRUE(test::isColour(image.pixelColor(100, 4), p.border0)); // grip
    EXPECT_TRUE(test::isColour(image.pixelColor(20, 4), p.border1));  // rule
    EXPECT_EQ(image.pixelColor(20, 1).alpha(), 0);

    test::hoverMove(handle, QPointF(50, 4));
    // Jumps to the end of the hover animation; otherwise the picture would show a blend of idle
    // and hover colours.
    handle.hoverAnimation().finish();
    image = test::rendered(handle);
    EXPECT_TRUE(test::isColour(image.pixelColor(100, 4), p.ink2));
    EXPECT_TRUE(test::isColour(image.pixelColor(20, 4), p.border0));
    test::hoverLeave(handle);
}

} // namespace
} // namespace quillo
