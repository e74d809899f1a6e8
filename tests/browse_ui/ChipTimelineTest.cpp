/*
 * Drives a timeline with synthetic mouse, hover, key and accessibility input and checks what it
 * reports, draws, announces and does to the application's cursor. A fixture builds one timeline
 * per test, and its seek and drag handlers append to two vectors that the tests compare with
 * expected lists. Pointer tests go press, moves, release, with positions turned into seconds by
 * the scale of width over span. Keyboard tests feed playhead positions between keys, since a seek
 * stays pending until the playhead reaches it. The override cursor stack is shared by the whole
 * application, so the fixture checks it again after the timeline is destroyed.
 */
#include "browse/ui/ChipTimeline.h"

#include "design/ControlTesting.h"
#include "design/ThemeFixture.h"
#include "design/components/Paint.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace quillo {
namespace {

using H = ChipRangeHandle;

// One drag report as the timeline made it.
struct TimelineDrag {
    ChipRangeHandle handle;
    ChipTimeRange range;
    double delta;
    bool alt;

    bool operator==(const TimelineDrag &) const = default;
};

// The override cursor stack, top first, left as it was.
std::vector<Qt::CursorShape> timelineCursorStack()
{
    std::vector<Qt::CursorShape> shapes;
    while (const QCursor *cursor = QGuiApplication::overrideCursor()) {
        shapes.push_back(cursor->shape());
        QGuiApplication::restoreOverrideCursor();
    }
    for (auto shape = shapes.rbegin(); shape != shapes.rend(); ++shape)
        QGuiApplication::setOverrideCursor(*shape);
    return shapes;
}

// A 300 × 32 timeline over 120 s (2.5 pt a second) that records its reports. The pointer had
// the wait cursor before, so a pop too many shows.
class ChipTimelineTest : public test::ThemeFixture
{
protected:
    // Half of the height of 32, so pointer events land on the track unless a test gives another y.
    static constexpr double kY = 16;
    static constexpr Qt::CursorShape kBefore = Qt::WaitCursor;

    void SetUp() override
    {
        test::ThemeFixture::SetUp();
        // Pushed before the timeline exists, so that it lies beneath whatever the timeline pushes.
        QGuiApplication::setOverrideCursor(kBefore);
        m_timeline = std::make_unique<ChipTimeline>();
        m_timeline->resize(300, 32);
        m_timeline->setSpan(120);
        m_timeline->setStart(10);
        m_timeline->setEnd(40);
        record();
    }

    // Installs both handlers afresh. The table test calls it for each case because a case may have
    // replaced the drag handler with an empty one.
    void record()
    {
        m_timeline->setOnSeek([this](double seconds) { m_seeks.push_back(seconds); });
        m_timeline->setOnDrag([this](H handle, ChipTimeRange range, double delta, bool alt) {
            m_drags.push_back({handle, range, delta, alt});
        });
    }

    void TearDown() override
    {
        // Destroyed before the stack is read, so a cursor the timeline still holds must be popped
        // by its destructor. A test may have reset the pointer already, and resetting it again
        // does nothing.
        m_timeline.reset();
        EXPECT_EQ(timelineCursorStack(), std::vector{kBefore}) << "the cursor from before is back";
        QGuiApplication::restoreOverrideCursor();
        test::ThemeFixture::TearDown();
    }

    void press(double x, Qt::KeyboardModifiers modifiers = Qt::NoModifier, double y = kY)
    {
        test::mouse(*m_timeline, QEvent::MouseButtonPress, {x, y}, Qt::LeftButton, Qt::LeftButton,
                    modifiers);
    }
    // A move carries no button of its own but reports the left one as held, as Qt does during a
    // drag.
    void move(double x, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        test::mouse(*m_timeline, QEvent::MouseMove, {x, kY}, Qt::NoButton, Qt::LeftButton,
                    modifiers);
    }
    void release(double x)
    {
        // By the time of a release the button is no longer among those held, hence the left button
        // as cause and none as state.
        test::mouse(*m_timeline, QEvent::MouseButtonRelease, {x, kY}, Qt::LeftButton, Qt::NoButton);
    }

    std::unique_ptr<ChipTimeline> m_timeline;
    std::vector<double> m_seeks;
    std::vector<TimelineDrag> m_drags;
};

TEST_F(ChipTimelineTest, PressesDragsAndReleasesReportAsTheirHandleSays)
{
    // The window 10 … 40 s lies at 25 … 100 pt unless a case says otherwise.
    const struct {
        const char *name;
        double start = 10;
        double end = 40;
        double span = 120;
        int width = 300;
        bool dragHandler = true;
        double press;
        std::vector<double> moves;
        double release;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        std::vector<TimelineDrag> drags = {};
        std::vector<double> seeks = {};
    } cases[] = {
        {.name = "an edge dragged 30 pt reports the whole drag from the press, never seeks",
         .press = 103,
         .moves = {113, 123, 133},
         .release = 133,
         .drags = {{H::end, {10, 40}, 4, false},
                   {H::end, {10, 40}, 8, false},
                   {H::end, {10, 40}, 12, false}}},
        {.name = "the start edge taken from within 6 pt outside it",
         .press = 19,
         .moves = {9},
         .release = 9,
         .drags = {{H::start, {10, 40}, -4, false}}},
        {.name = "a drag back to its press reports nothing there",
         .press = 60,
         .moves = {70, 60},
         .release = 60,
         .drags = {{H::body, {10, 40}, 4, false}},
         .seeks = {24}},
        {.name = "a body click moved under 2 pt seeks to the release",
         .press = 60,
         .moves = {61.5},
         .release = 61.5,
         .drags = {{H::body, {10, 40}, 0.6, false}},
         .seeks = {24.6}},
        {.name = "a body press moved 2 pt is a drag and does not seek",
         .press = 60,
         .moves = {62},
         .release = 62,
         .drags = {{H::body, {10, 40}, 0.8, false}}},
        {.name = "a plain click on the body seeks",
         .press = 60,
         .moves = {},
         .release = 60,
         .seeks = {24}},
        {.name = "Alt is reported as held at each movement",
         .press = 60,
         .moves = {70, 80},
         .release = 80,
         .modifiers = Qt::AltModifier,
         .drags = {{H::body, {10, 40}, 4, true}, {H::body, {10, 40}, 8, true}}},
        {.name = "a press away from the window seeks where it is released, drags nothing",
         .press = 150,
         .moves = {190, 230},
         .release = 230,
         .seeks = {92}},
        {.name = "a release past the track seeks its end",
         .press = 150,
         .moves = {400},
         .release = 400,
         .seeks = {120}},
        {.name = "edges under 12 pt apart: the nearer one",
         .start = 10,
         .end = 13,
         .press = 28,
         .moves = {18},
         .release = 18,
         .drags = {{H::start, {10, 13}, -4, false}}},
        {.name = "edges under 12 pt apart: midway takes the end",
         .start = 10,
         .end = 13,
         .press = 28.75,
         .moves = {38.75},
         .release = 38.75,
         .drags = {{H::end, {10, 13}, 4, false}}},
        {.name = "start equal to end takes the end",
         .start = 20,
         .end = 20,
         .press = 50,
         .moves = {60},
         .release = 60,
         .drags = {{H::end, {20, 20}, 4, false}}},
        {.name = "a window ending before its start is taken in order",
         .start = 40,
         .end = 10,
         .press = 25,
         .moves = {35},
         .release = 35,
         .drags = {{H::end, {10, 40}, 4, false}}},
        {.name = "without a drag handler an edge drag seeks at its release",
         .dragHandler = false,
         .press = 103,
         .moves = {133},
         .release = 133,
         .seeks = {53.2}},
        {.name = "with no span every seek is 0",
         .span = 0,
         .press = 150,
         .moves = {},
         .release = 150,
         .seeks = {0}},
        {.name = "with no width nothing is reported",
         .width = 0,
         .press = 0,
         .moves = {0},
         .release = 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Geometry and times are set anew for each case, because the same timeline serves them all
        // and the case before may have left it with no width or no span.
        m_timeline->resize(c.width, 32);
        m_timeline->setSpan(c.span);
        m_timeline->setStart(c.start);
        m_timeline->setEnd(c.end);
        record();
        if (!c.dragHandler)
            m_timeline->setOnDrag({});
        // Cleared after the setup, so the lists hold what the gesture alone caused.
        m_drags.clear();
        m_seeks.clear();

        press(c.press, c.modifiers);
        for (const double x : c.moves)
            move(x, c.modifiers);
        release(c.release);

        EXPECT_EQ(m_drags, c.drags);
        // Stops the test on a length mismatch, which keeps the loop below from reading past the
        // end of the recorded seeks.
        ASSERT_EQ(m_seeks.size(), c.seeks.size());
        for (std::size_t i = 0; i < c.seeks.size(); ++i)
            EXPECT_DOUBLE_EQ(m_seeks[i], c.seeks[i]);
        EXPECT_EQ(m_timeline->grab(), std::nullopt);
        // The release may leave the pointer over the window with a cursor pushed; leaving pops it
        // before the next case moves the window.
        test::hoverLeave(*m_timeline);
    }
}

TEST_F(ChipTimelineTest, ADragKeepsTheScaleOfItsPressWhileTheOwnerGrowsTheSpan)
{
    // The owner follows an end drag and lets the span grow with the end.
    m_timeline->setOnDrag([this](H handle, ChipTimeRange range, double delta, bool alt) {
        m_drags.push_back({handle, range, delta, alt});
        m_timeline->setEnd(range.upper + delta);
        m_timeline->setSpan(240);
    });
    press(100);
    // 50 pt at the press's 2.5 pt a second is 20 s.
    move(150);
    EXPECT_EQ(m_drags.back().delta, 20);
    ASSERT_NE(m_timeline->grab(), std::nullopt);
    // While the grab lasts the span of the press stays in force, although 240 has already been
    // set.
    EXPECT_EQ(m_timeline->effectiveSpan(), 120);
    EXPECT_EQ(m_timeline->xOf(60), 150) << "drawn at the press's scale";
    const QImage dragging = test::rendered(*m_timeline);
    // The end at 60 s lies at 150 pt and its mark is drawn inside the window, so 149 is sampled.
    const QPointF endMark = test::pictured(*m_timeline, {149, kY});
    EXPECT_TRUE(
        test::isColour(dragging.pixelColor(endMark.toPoint()), Theme::current().m8Accent()));
    // 100 pt from the press is 40 s at the old scale. At the new span a second is 1.25 pt wide,
    // which would give 80 s and make the end run ahead of the pointer.
    move(200);
    EXPECT_EQ(m_drags.back().delta, 40) << "not 80 at the owner's new span";

    release(200);
    // The release drops the kept scale, so the new span applies: 80 s is now at 80 × 300 / 240 =
    // 100 pt.
    EXPECT_EQ(m_timeline->effectiveSpan(), 240);
    EXPECT_EQ(m_timeline->xOf(80), 100);
    EXPECT_TRUE(m_seeks.empty());
    test::hoverLeave(*m_timeline);
}

TEST_F(ChipTimelineTest, PushesOneCursorAtMostAndPopsItWhenThePointerGoes)
{
    enum class Act { hover, leave, press, move, release, hide, show };
    const auto resize = Qt::SizeHorCursor;
    const auto open = Qt::OpenHandCursor;
    const auto closed = Qt::ClosedHandCursor;
    // The steps run on one timeline and each starts from the state the last one left, so their
    // order matters. The recording handler does not move the window, which stays at 25 … 100 pt:
    // 27 and 98 are within reach of an edge, 80 is in the body. A release picks the cursor anew
    // for the place where it happens, and showing again pushes none until the pointer moves over
    // the track.
    const struct {
        const char *name;
        Act act;
        double x;
        std::vector<Qt::CursorShape> stack;
    } steps[] = {
        {"over the body", Act::hover, 60, {open, kBefore}},
        {"over the start", Act::hover, 27, {resize, kBefore}},
        {"over the end", Act::hover, 98, {resize, kBefore}},
        {"beside the window", Act::hover, 200, {kBefore}},
        {"over the body again", Act::hover, 60, {open, kBefore}},
        {"leaving", Act::leave, 0, {kBefore}},
        {"leaving twice", Act::leave, 0, {kBefore}},
        {"pressing the body", Act::press, 60, {closed, kBefore}},
        {"hovering while dragging changes nothing", Act::hover, 200, {closed, kBefore}},
        {"leaving while dragging changes nothing", Act::leave, 0, {closed, kBefore}},
        {"dragging", Act::move, 80, {closed, kBefore}},
        {"released over the body", Act::release, 80, {open, kBefore}},
        {"leaving after the release", Act::leave, 0, {kBefore}},
        {"pressing beside the window", Act::press, 200, {kBefore}},
        {"released on the start", Act::release, 25, {resize, kBefore}},
        {"pressing the end", Act::press, 100, {resize, kBefore}},
        {"released beside the window", Act::release, 150, {kBefore}},
        {"over the start before hiding", Act::hover, 25, {resize, kBefore}},
        {"hidden", Act::hide, 0, {kBefore}},
        {"shown", Act::show, 0, {kBefore}},
        {"pressing the body, then hidden", Act::press, 60, {closed, kBefore}},
        {"hidden mid-drag", Act::hide, 0, {kBefore}},
        {"a release after the hide does nothing", Act::release, 60, {kBefore}},
    };
    // Shown first, so that the hide steps really change its state.
    m_timeline->show();
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        switch (step.act) {
        case Act::hover:
            test::hoverMove(*m_timeline, {step.x, kY});
            break;
        case Act::leave:
            test::hoverLeave(*m_timeline);
            break;
        case Act::press:
            press(step.x);
            break;
        case Act::move:
            move(step.x);
            break;
        case Act::release:
            release(step.x);
            break;
        case Act::hide:
            m_timeline->hide();
            break;
        case Act::show:
            m_timeline->show();
            break;
        }
        // Compares the whole stack, which catches a second push as well as a missing or extra pop.
        EXPECT_EQ(timelineCursorStack(), step.stack);
    }
    // The press at 200 was released at 25, which is 25 / 2.5 = 10 s. The release at 60 after the
    // hide would have been a click seeking 24 had the grab survived.
    EXPECT_EQ(m_seeks, std::vector<double>{10}) << "only the press beside the window sought";
    EXPECT_EQ(m_timeline->grab(), std::nullopt);

    // Over the band above the track, and over nothing without a drag handler.
    m_timeline->show();
    // The track is 28 high and centred in 32, so it starts at y = 2 and this point misses it,
    // although x is over the body.
    test::hoverMove(*m_timeline, {60, 1});
    EXPECT_EQ(timelineCursorStack(), std::vector{kBefore});
    m_timeline->setOnDrag({});
    // The start, the body and the end in turn, places that show a cursor while a drag handler is
    // set.
    for (const double x : {25.0, 60.0, 100.0}) {
        test::hoverMove(*m_timeline, {x, kY});
        EXPECT_EQ(timelineCursorStack(), std::vector{kBefore});
    }

    // Destroyed under the pointer.
    m_timeline->setOnDrag([](H, ChipTimeRange, double, bool) {});
    // Leaves a cursor pushed, so that destruction has one to pop.
    test::hoverMove(*m_timeline, {60, kY});
    EXPECT_EQ(timelineCursorStack(), (std::vector{open, kBefore}));
    m_timeline.reset();
    EXPECT_EQ(timelineCursorStack(), std::vector{kBefore});
}

TEST_F(ChipTimelineTest, DrawsTrackWindowMarksPlayheadAndBorderAndClampsTimesToTheTrack)
{
    // 60 s lies at 150 pt. The playhead is 2 pt wide around it, so 149 and 150 carry its colour
    // and 151 shows the track again.
    m_timeline->setPosition(60);
    const QImage image = test::rendered(*m_timeline);
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    const QColor accent = Theme::current().m8Accent();
    // Samples one pixel of the rendered picture at a point given in the timeline's own
    // coordinates.
    const auto at = [&](double x, double y = kY) {
        return image.pixelColor(test::pictured(*m_timeline, {x, y}).toPoint());
    };
    EXPECT_TRUE(test::isColour(at(25), accent)) << "the start mark";
    EXPECT_TRUE(test::isColour(at(60), Paint::mix(palette.bg0, accent, 0.22), 2)) << "the window";
    EXPECT_TRUE(test::isColour(at(99), accent)) << "the end mark, inside the window";
    EXPECT_TRUE(test::isColour(at(100), palette.bg0)) << "the track";
    EXPECT_TRUE(test::isColour(at(149), palette.ink0)) << "the playhead, centred";
    EXPECT_TRUE(test::isColour(at(150), palette.ink0));
    EXPECT_TRUE(test::isColour(at(151), palette.bg0));
    EXPECT_TRUE(test::isColour(at(200, 2), palette.border1)) << "the border, inside the track";
    EXPECT_EQ(at(200, 1).alpha(), 0) << "the track is 28 high in the middle of 32";

    // Times before 0 and past the span land on the track's edges.
    EXPECT_EQ(m_timeline->xOf(-10), 0);
    EXPECT_EQ(m_timeline->xOf(200), 300);
    // Without a span there is no scale to divide by, and each time lands at 0.
    m_timeline->setSpan(0);
    EXPECT_EQ(m_timeline->xOf(60), 0);
}

TEST_F(ChipTimelineTest, IsAnnouncedAsATimelineAndSeeksByKeyboard)
{
    // While no playhead is set the value is the window's start, so this is what reads 0:30.0
    // below.
    m_timeline->setStart(30);
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(m_timeline.get());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::SpinBox) << "a reader speaks its text, 1:15.2";
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Timeline"));
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("0:30.0"));
    m_timeline->setPosition(75.25);
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("1:15.2"));

    // While the tune plays, Left and Right seek at once from the playhead, within the track, each
    // from where the last went until the playhead gets there; from then on it is followed.
    const struct {
        Qt::Key key;
        std::optional<double> point;
        std::vector<double> seeks = {};
    } keys[] = {
        {Qt::Key_Right, 76.25, {76.25}},
        {Qt::Key_Right, 77.25, {76.25, 77.25}},
        {Qt::Key_Left, 76.25, {76.25, 77.25, 76.25}},
    };
    for (const auto &k : keys) {
        QTest::keyClick(m_timeline.get(), k.key);
        EXPECT_EQ(m_timeline->keyboardTime(), k.point);
        EXPECT_EQ(m_seeks, k.seeks);
    }
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("1:16.2"));
    // The pending target is 76.25 and the playhead has not reached it, so the announced time stays
    // at the target instead of jumping back.
    m_timeline->setPosition(75.5);
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("1:16.2")) << "not landed yet";
    // 76.3 is past the target of 76.25, which ends the wait; later positions are then announced as
    // they come.
    const struct {
        double position;
        const char *value;
    } follows[] = {{76.3, "1:16.3"}, {80, "1:20.0"}, {81.25, "1:21.2"}};
    for (const auto &f : follows) {
        m_timeline->setPosition(f.position);
        EXPECT_EQ(m_timeline->keyboardTime(), std::nullopt);
        EXPECT_EQ(element->text(QAccessible::Value), QString::fromUtf8(f.value));
    }
    // One second on would be 120.5, so the step is cut to the span.
    m_timeline->setPosition(119.5);
    QTest::keyClick(m_timeline.get(), Qt::Key_Right);
    EXPECT_EQ(m_timeline->keyboardTime(), 120.0) << "not past the span";
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("2:00.0"));
    ASSERT_FALSE(m_seeks.empty());
    EXPECT_EQ(m_seeks.back(), 120);
    // A playhead that jumps back also ends the wait for 120. Otherwise the two keys would step to
    // 118 and not reach 0.
    m_timeline->setPosition(0.5);
    QTest::keyClick(m_timeline.get(), Qt::Key_Left);
    QTest::keyClick(m_timeline.get(), Qt::Key_Left);
    EXPECT_EQ(m_timeline->keyboardTime(), 0.0) << "not before 0";
    ASSERT_FALSE(m_seeks.empty());
    EXPECT_EQ(m_seeks.back(), 0);

    // While it does not play, they move a seek point from the window's start; Return seeks it.
    m_timeline->setPosition(std::nullopt);
    EXPECT_EQ(m_timeline->keyboardTime(), std::nullopt);
    m_seeks.clear();
    QTest::keyClick(m_timeline.get(), Qt::Key_Right);
    QTest::keyClick(m_timeline.get(), Qt::Key_Right);
    // Two steps from 30. Nothing is sought until the key that confirms it, so the list below is
    // still empty.
    EXPECT_EQ(m_timeline->keyboardTime(), 32.0);
    EXPECT_EQ(m_seeks, std::vector<double>{});
    QTest::keyClick(m_timeline.get(), Qt::Key_Enter);
    EXPECT_EQ(m_seeks, std::vector<double>{32});
    // Confirming uses the point up, and the announced time falls back to the window's start.
    EXPECT_EQ(m_timeline->keyboardTime(), std::nullopt);
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("0:30.0"));
}

// Home and End go to the window's ends, as the arrows move: a seek point while the tune does not
// play, a seek at once while it does. While it plays, keys step from where a click's seek goes,
// not from a playhead that has not got there.
TEST_F(ChipTimelineTest, HomeAndEndGoToTheWindowAndKeysStepFromAClicksSeek)
{
    // Stopped, Home and End just move the point and Return seeks the last one, 40. Playing, both
    // keys seek at once and Return seeks 40 once more.
    const struct {
        const char *name;
        std::optional<double> position;
        std::vector<double> seeks; // after Home, then after End and Return
    } cases[] = {
        {"stopped", std::nullopt, {40}},
        {"playing", 75, {10, 40, 40}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_timeline->setPosition(c.position);
        m_seeks.clear();
        QTest::keyClick(m_timeline.get(), Qt::Key_Home);
        EXPECT_EQ(m_timeline->keyboardTime(), 10.0);
        QTest::keyClick(m_timeline.get(), Qt::Key_End);
        EXPECT_EQ(m_timeline->keyboardTime(), 40.0);
        QTest::keyClick(m_timeline.get(), Qt::Key_Return);
        EXPECT_EQ(m_seeks, c.seeks);
    }

    m_timeline->setPosition(75);
    m_seeks.clear();
    // 279 pt is away from the window, so the press and release seek 279 / 2.5 = 111.6 s.
    press(279);
    release(279);
    ASSERT_EQ(m_seeks.size(), 1u);
    // The recorded value is kept and the steps are compared with it, so rounding in the division
    // cannot make the exact comparison below fail.
    const double clicked = m_seeks[0];
    EXPECT_NEAR(clicked, 111.6, 1e-9);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(m_timeline.get(), Qt::Key_Right);
    // The playhead is still far from the target, so it must not replace the point the three keys
    // built up.
    m_timeline->setPosition(75.1);
    EXPECT_EQ(m_seeks, (std::vector<double>{clicked, clicked + 1, clicked + 2, clicked + 3}));
    EXPECT_EQ(m_timeline->keyboardTime(), clicked + 3) << "not landed yet";
}

// The time reaches assistive technology as a value: the seconds shown, rounded down to the tenth
// the text shows, on a range from 0 to the span; its changes are told as value changes, and a
// value set moves the keyboard's seek point that Return seeks.
TEST_F(ChipTimelineTest, TellsItsTimeAsAValueInTheTenthsItShows)
{
    std::vector<QAccessible::Event> told;
    // The watcher is shared beyond this one timeline, so reports about other objects are filtered
    // out.
    M8Accessible::setChangeWatcher([&](QAccessible::Event type, QObject *object) {
        if (object == m_timeline.get())
            told.push_back(type);
    });
    // Removes the watcher on each way out, including a failed ASSERT. It is declared after the
    // list the watcher writes to, so it runs before that list is destroyed.
    const auto unwatch = qScopeGuard([] { M8Accessible::setChangeWatcher({}); });
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(m_timeline.get());
    ASSERT_NE(element, nullptr);
    QAccessibleValueInterface *value = element->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toDouble(), 0.0);
    EXPECT_EQ(value->maximumValue().toDouble(), 120.0);
    EXPECT_DOUBLE_EQ(value->minimumStepSize().toDouble(), 0.1);

    // The cases build on each other. Right steps from the exact playhead, 75.25 to 76.25, although
    // 75.2 and then 76.2 are told. A value set from outside is itself cut to tenths, 42.04 to
    // 42.0, and to the span, 500 to 120.
    const struct {
        const char *name;
        std::function<void()> change;
        double value;
        QString text;
    } cases[] = {
        {"the window's start", [&] { m_timeline->setStart(12.34); }, 12.3, "0:12.3"},
        {"the playhead", [&] { m_timeline->setPosition(75.25); }, 75.2, "1:15.2"},
        {"Right", [&] { QTest::keyClick(m_timeline.get(), Qt::Key_Right); }, 76.2, "1:16.2"},
        {"a value set", [&] { value->setCurrentValue(42.04); }, 42.0, "0:42.0"},
        {"a value past the span", [&] { value->setCurrentValue(500.0); }, 120.0, "2:00.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        told.clear();
        c.change();
        EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), c.value);
        EXPECT_EQ(element->text(QAccessible::Value), c.text);
        // Exactly one report for each change: none would leave a reader with the old time, and two
        // would have it told twice.
        EXPECT_EQ(told, std::vector{QAccessible::ValueChanged});
        EXPECT_FALSE(element->text(QAccessible::Description).contains(c.text))
            << "the value is not told as the description";
    }
    // The first case set the window's start and the second the playhead, and neither seeks; the
    // key and the two values set do.
    EXPECT_EQ(m_seeks, (std::vector<double>{76.25, 42, 120})) << "while it plays, at once";

    m_timeline->setPosition(std::nullopt);
    m_seeks.clear();
    // With no playhead this just places the point. Return then seeks the value already rounded
    // down, 42.0 and not 42.04.
    value->setCurrentValue(42.04);
    EXPECT_EQ(m_seeks, std::vector<double>{});
    QTest::keyClick(m_timeline.get(), Qt::Key_Return);
    ASSERT_EQ(m_seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(m_seeks[0], 42.0);
    // Return has used the point up, so a new playhead is followed at once.
    m_timeline->setPosition(75.25);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 75.2) << "the playhead again";
}

} // namespace
} // namespace quillo
