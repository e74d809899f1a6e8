/*
 * Tests a vertical fader from its pure arithmetic up to its painted pixels. Snapping and geometry
 * are checked as plain functions first. The widget tests then share a fixture that writes the
 * fader's signals into one string log, so a test can compare both the values and their order.
 * Input arrives as key, wheel and mouse events, proposals come out, and the fixture plays the
 * owner by passing each value back unless feedBack is off. A hand-driven clock decides when a
 * wheel burst ends, so no test waits for it in real time.
 */
#include "design/components/M8Fader.h"

#include "design/ControlClock.h"
#include "design/ThemeFixture.h"
#include "design/components/M8ScrollCatcher.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>

#include "ControlTesting.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using namespace std::chrono_literals;
using test::mouse;
using test::position;
using test::reading;

// A proposal is rounded to the nearest multiple of the step and then clamped. In 1 to 10 by 3, 12
// is the fourth multiple and is clamped to 10, while 10 itself rounds down to 9; 0 and 1.4 both
// round to 0 and come up to the lower bound 1.
TEST(M8FaderCommitTest, ClampsAndSnapsToMultiplesOfTheStepCountedFromZero)
{
    struct Case {
        double proposal, lower, upper, step, committed;
    };
    const Case cases[] = {
        // 1...10 by 3: 1, 3, 6, 9 and 10 can be reached.
        {0, 1, 10, 3, 1},
        {1.4, 1, 10, 3, 1},
        {1.6, 1, 10, 3, 3},
        {4.5, 1, 10, 3, 6}, // halves away from zero
        {7.4, 1, 10, 3, 6},
        {10, 1, 10, 3, 9},
        {12, 1, 10, 3, 10},
        {-2.5, -10, 10, 1, -3},
        {2.5, -10, 10, 1, 3},
        {1.26, -24, 24, 0.1, 1.3},
        {99, -24, 24, 0.1, 24},
        {-100, -24, 24, 0.1, -24},
        // A step of 0 does not snap.
        {4.37, 1, 10, 0, 4.37},
        {-3, 1, 10, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.proposal);
        EXPECT_DOUBLE_EQ(M8Fader::commit(c.proposal, c.lower, c.upper, c.step), c.committed);
    }
}

// The position function maps 0 to 100 onto a 200 high track from the bottom up, so y is 200 - 2 ×
// value: 75 lands at 50.
TEST(M8FaderLayoutTest, TicksFillAndGhostFollowPosition)
{
    // Only a tick exactly equal to the origin is long. This sum leaves about 5.6e-17, which lands
    // on the same y as 0 but stays short.
    const double originOnlyNearly = 0.1 + 0.2 - 0.3; // not exactly 0
    const M8Fader::Layout layout =
        M8Fader::layout({32, 200}, 75, 0.0, {100, 0, 50, originOnlyNearly, 150}, 150.0, position);
    EXPECT_EQ(layout.trackLeft, 12);
    EXPECT_EQ(layout.track, QRectF(12, 0, 8, 200));

    struct Tick {
        double y;
        bool isLong;
    };
    // Ticks keep half a unit inside the track: 100 gives y 0 and moves to 0.5, 0 gives 200 and
    // moves to 199.5, and 150 gives -100 and also stops at 0.5.
    const Tick expected[] = {
        {0.5, false}, {199.5, true}, {100, false}, {199.5, false}, {0.5, false}};
    ASSERT_EQ(layout.ticks.size(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const M8Fader::Tick &tick = layout.ticks[i];
        EXPECT_EQ(tick.y, expected[i].y);
        EXPECT_EQ(tick.isLong, expected[i].isLong);
        const double length = expected[i].isLong ? 8 : 4;
        EXPECT_EQ(tick.left, QLineF(12 - length, tick.y, 12, tick.y));
        EXPECT_EQ(tick.right, QLineF(20, tick.y, 20 + length, tick.y));
    }
    EXPECT_EQ(layout.fill, QRectF(13, 50, 6, 150));
    EXPECT_EQ(layout.ghost, QRectF(8, 0, 16, 2)); // kept 1 inside the top

    // Below the origin, at it, outside the range, and without one.
    EXPECT_EQ(M8Fader::layout({32, 200}, 25, 50.0, {}, {}, position).fill, QRectF(13, 100, 6, 50));
    // At the origin the fill exists with no height; it is absent only when there is no origin.
    EXPECT_EQ(M8Fader::layout({32, 200}, 50, 50.0, {}, {}, position).fill->height(), 0);
    // The value is not clamped here: -20 gives y 240, so the fill runs 40 past the bottom.
    EXPECT_EQ(M8Fader::layout({32, 200}, -20, 0.0, {}, {}, position).fill, QRectF(13, 200, 6, 40));
    const M8Fader::Layout plain = M8Fader::layout({32, 200}, 50, {}, {0, 50}, {}, position);
    EXPECT_FALSE(plain.fill);
    EXPECT_FALSE(plain.ghost);
    EXPECT_FALSE(plain.ticks[0].isLong);
}

class M8FaderTest : public test::ThemeFixture
{
protected:
    // A 32 × 200 fader over 0...100 by 1 (coarse 10) at 50, in a window, logging its signals.
    void SetUp() override
    {
        ThemeFixture::SetUp();
        auto *column = new QVBoxLayout(&window);
        fader = new M8Fader;
        column->addWidget(fader);
        fader->setFixedSize(QSize(32, 200));
        // Time moves only when a test calls advance, so a burst cannot end by itself while a test
        // runs.
        fader->setClock(&clock);
        fader->setRange(0, 100);
        fader->setStep(1);
        fader->setCoarseStep(10);
        fader->setPosition(position);
        fader->setReading(reading);
        fader->setValue(50);
        QObject::connect(fader, &M8Fader::editBegan, [this] { log << "begin"; });
        QObject::connect(fader, &M8Fader::valueProposed, [this](double v) {
            log << QString::number(v);
            // With feedBack off the fader keeps its old value, so later proposals are compared
            // with that one.
            if (feedBack)
                fader->setValue(v);
        });
        QObject::connect(fader, &M8Fader::editEnded, [this] { log << "end"; });
        QObject::connect(fader, &M8Fader::resetRequested, [this] { log << "reset"; });
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::kEventWaitMs));
        // Focus would let the fader take the wheel ahead of a scroll view and could show the ring,
        // so each test starts without it.
        fader->clearFocus(); // activation gave it the focus
    }

    // Sends a key press; returns whether the fader handled it.
    bool key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeat);
        QCoreApplication::sendEvent(fader, &event);
        return event.isAccepted();
    }

    // A mouse event on the thumb's grab zone at height `y` of the track.
    void zone(QEvent::Type type, double y, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget &grab = *fader->thumb().grabZone();
        // Mapped anew for each event because the grab zone moves with the value; y stays a height
        // on the track.
        const QPointF at = grab.mapFrom(fader, fader->bounds().topLeft() + QPointF(16, y));
        mouse(grab, type, at, button, buttons, modifiers);
    }

    QWidget window;
    M8Fader *fader = nullptr;
    ManualControlClock clock;
    QStringList log;
    bool feedBack = true;
};

// From 50, two fine steps up give 52, Shift takes 10 off even with Ctrl held, and Left takes one
// more.
TEST_F(M8FaderTest, ArrowKeysStepOnlyOnTheFirstPressAndShiftMovesCoarse)
{
    EXPECT_EQ(fader->focusPolicy(), Qt::TabFocus);
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_TRUE(key(Qt::Key_Down, Qt::ShiftModifier | Qt::ControlModifier));
    EXPECT_TRUE(key(Qt::Key_Left));
    EXPECT_FALSE(key(Qt::Key_Up, Qt::NoModifier, true)); // a held key's repeats
    EXPECT_FALSE(key(Qt::Key_A));
    EXPECT_EQ(log, QStringList({"51", "52", "42", "41"}));

    // At the top ↑ is handled without a proposal; outside the range the first step comes back in.
    log.clear();
    // 100 + 1 is clamped to 100, which is no change and so not proposed. From 140 the same key
    // gives 141, clamped to 100, and that differs from the value, so it is logged.
    fader->setValue(100);
    EXPECT_TRUE(key(Qt::Key_Up));
    fader->setValue(140);
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_EQ(log, QStringList({"100"}));

    // With a step of 0 keys propose the value itself: nothing.
    log.clear();
    fader->setStep(0);
    fader->setValue(33.3);
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(M8FaderTest, AWheelBurstBeginsOnceAndEndsAfterItsLastStep)
{
    // Each step restarts the 400 ms wait. Counted from the first step, the wait would run out just
    // before the fifth, and an end would appear in the middle of the log.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(test::wheel(*fader, {0, 120}));
        clock.advance(100ms);
    }
    EXPECT_EQ(log, QStringList({"begin", "51", "52", "53", "54", "55"}));
    clock.advance(299ms); // 399 ms after the last step
    EXPECT_TRUE(fader->isWheelBurst());
    clock.advance(1ms);
    EXPECT_FALSE(fader->isWheelBurst());
    EXPECT_EQ(log.last(), QStringLiteral("end"));

    // Over the thumb, down, with Shift: a new burst in coarse steps, snapped to the step grid.
    log.clear();
    // 55.5 - 10 is 45.5, which the step of 1 rounds to 46: Shift changes the distance, not the
    // grid.
    fader->setValue(55.5);
    test::wheel(*fader->thumb().grabZone(), {0, -120}, {}, Qt::ShiftModifier);
    // Half a notch moves nothing by itself; it is kept and completes a step with the next half.
    test::wheel(*fader, {0, -60});
    test::wheel(*fader, {0, -60}); // a high-resolution wheel: one step per notch
    clock.advance(400ms);
    EXPECT_EQ(log, QStringList({"begin", "46", "45", "end"}));
}

TEST_F(M8FaderTest, TheWheelPolicyLetsAScrollViewGoFirstUnlessFocusedOrAlt)
{
    setKnobWheel(&window, M8KnobWheel::scrollViewFirst);
    EXPECT_FALSE(test::wheel(*fader, {0, 120}));
    EXPECT_TRUE(test::wheel(*fader, {0, 120}, {}, Qt::AltModifier));
    fader->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(fader->hasFocus());
    EXPECT_TRUE(test::wheel(*fader, {0, 120}));
    // The clock never moves here, so both accepted steps belong to one burst with a single begin
    // and no end.
    EXPECT_EQ(log, QStringList({"begin", "51", "52"}));
}

TEST_F(M8FaderTest, DragsProposeSnappedChangesAndAltClickOnlyResets)
{
    // The value stays 50 for the whole drag, so a proposal of 50 is dropped even after the pointer
    // has moved.
    feedBack = false;
    zone(QEvent::MouseButtonPress, 100, Qt::LeftButton, Qt::LeftButton); // 50: no change
    zone(QEvent::MouseMove, 101, Qt::NoButton, Qt::LeftButton);          // 49.5 → 50
    zone(QEvent::MouseMove, 103, Qt::NoButton, Qt::LeftButton);          // 48.5 → 49
    zone(QEvent::MouseMove, -400, Qt::NoButton, Qt::LeftButton);         // far above: 100
    zone(QEvent::MouseButtonRelease, -400, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(log, QStringList({"begin", "49", "100", "end"}));

    log.clear();
    zone(QEvent::MouseButtonPress, 100, Qt::LeftButton, Qt::LeftButton, Qt::AltModifier);
    zone(QEvent::MouseButtonRelease, 100, Qt::LeftButton, Qt::NoButton, Qt::AltModifier);
    zone(QEvent::MouseButtonPress, 100, Qt::MiddleButton, Qt::MiddleButton);
    zone(QEvent::MouseButtonRelease, 100, Qt::MiddleButton, Qt::NoButton);
    EXPECT_EQ(log, QStringList({"reset", "reset"}));

    // The owner passes each value back: the thumb moves under the pointer, the drag stays
    // relative to where it began.
    log.clear();
    feedBack = true;
    zone(QEvent::MouseButtonPress, 100, Qt::LeftButton, Qt::LeftButton);
    zone(QEvent::MouseMove, 110, Qt::NoButton, Qt::LeftButton);
    // 20 below the press is 40. Measured from the thumb, which already moved to 45, the same
    // distance would give 35.
    zone(QEvent::MouseMove, 120, Qt::NoButton, Qt::LeftButton);
    zone(QEvent::MouseButtonRelease, 120, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(log, QStringList({"begin", "45", "40", "end"}));
}

TEST_F(M8FaderTest, DisabledItDimsAndTakesNoKeysOrWheel)
{
    fader->setEnabled(false);
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(fader->graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.4);
    EXPECT_FALSE(key(Qt::Key_Up));
    test::wheel(*fader, {0, 120});
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(fader->focusPolicy(), Qt::TabFocus);
    fader->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(fader->hasFocus());

    fader->setEnabled(true);
    EXPECT_FALSE(fader->graphicsEffect());
}

TEST_F(M8FaderTest, InLearnModeAClickSelectsItAndNothingElseActs)
{
    using Role = M8MIDILearnContext::Role;
    QStringList selected;
    M8MIDILearnContext midi;
    midi.learning = true;
    midi.bindings = {{QStringLiteral("gain"), QStringLiteral("CC 7 · CH 1")}};
    midi.ghosts = {{QStringLiteral("gain"), 25.0}};
    midi.select = [&](const QString &id) { selected << id; };
    fader->setLabel(QStringLiteral("Output gain"));
    fader->setHelp(QStringLiteral("The OUT fader's gain"));
    fader->setMidiID(QStringLiteral("gain"));
    fader->setMIDILearn(midi);
    fader->setFocus(Qt::TabFocusReason);

    EXPECT_EQ(fader->role(), Role::mappable);
    EXPECT_FALSE(fader->ghost());
    const QPoint cap = (fader->bounds().topLeft() + QPointF(16, 100)).toPoint();
    EXPECT_EQ(fader->childAt(cap), nullptr); // the thumb lets the click through to the fader
    QTest::mouseClick(fader, Qt::LeftButton, {}, cap);
    EXPECT_EQ(selected, QStringList({"gain"}));
    EXPECT_FALSE(key(Qt::Key_Up));
    test::wheel(*fader, {0, 120});
    // Nor does assistive technology move it, by a value or a step.
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(fader);
    element->valueInterface()->setCurrentValue(80.0);
    element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    element->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(fader->accessibleName(), QStringLiteral("Output gain, MIDI CC 7 · CH 1"));
    // The picture has a margin around the fader; o is where the fader's top left corner falls in
    // it, which lets negative offsets look outside.
    const QPoint o = test::pictured(*fader).topLeft().toPoint();
    QImage image = test::rendered(*fader);
    EXPECT_TRUE(test::isColour(image.pixelColor(o + QPoint(-2, 150)), Theme::current().m8Accent()));

    // Learning over: the binding's dot, its name in the tooltip, the ghost marker.
    midi.learning = false;
    fader->setMIDILearn(midi);
    EXPECT_EQ(fader->role(), Role::normal);
    EXPECT_EQ(fader->toolTip(), QStringLiteral("The OUT fader's gain · MIDI CC 7 · CH 1"));
    EXPECT_EQ(fader->ghost(), 25.0);
    EXPECT_EQ(fader->currentLayout().ghost, QRectF(8, 149, 16, 2));
    EXPECT_NE(fader->childAt(cap), nullptr);
    // The focus ring is painted outside the left edge too, where the picture is expected to be
    // empty below.
    fader->clearFocus();
    image = test::rendered(*fader);
    EXPECT_TRUE(
        test::isColour(image.pixelColor(o + QPoint(32 - 3, 2)), Theme::current().m8Accent()));
    EXPECT_EQ(image.pixelColor(o + QPoint(-2, 150)).alpha(), 0);

    // Without an id while learning: dimmed (with disabled, to 0.16) and deaf to the pointer.
    fader->setMidiID(std::nullopt);
    midi.learning = true;
    fader->setMIDILearn(midi);
    EXPECT_EQ(fader->role(), Role::inert);
    EXPECT_TRUE(fader->testAttribute(Qt::WA_TransparentForMouseEvents));
    fader->setEnabled(false);
    // The dimming is animated, so it is finished before the opacity is read.
    fader->inertAnimation().finish();
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(fader->graphicsEffect());
    ASSERT_TRUE(effect);
    // A widget has one graphics effect, so the disabled and the inert factor are multiplied into
    // it: 0.4 × 0.4 = 0.16.
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.4 * 0.4);
    EXPECT_EQ(fader->accessibleName(), QStringLiteral("Output gain"));
}

TEST_F(M8FaderTest, PaintsTrackFillTicksCapAndTheFocusRing)
{
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    fader->setOrigin(0.0);
    fader->setTicks({0, 24.75}); // at y 199.5 (kept inside) and 150.5
    fader->setValue(75);         // fill from 200 up to 50; cap at 50
    const QPoint o = test::pictured(*fader).topLeft().toPoint();

    QImage image = test::rendered(*fader);
    // Row 20 lies above the cap, where the fill does not reach and the bare track shows.
    EXPECT_TRUE(test::isColour(image.pixelColor(o + QPoint(16, 20)), palette.bg0)); // track
    EXPECT_TRUE(test::isColour(image.pixelColor(o + QPoint(12, 20)), palette.border0));
    EXPECT_TRUE(test::isColour(image.pixelColor(o + QPoint(16, 120)), Theme::current().m8Accent()));
    EXPECT_TRUE(test::isColour(image.pixelColor(o + QPoint(16, 50)), palette.ink0)); // cap
    // The tick at the origin reaches from x 4 to 12, the short one only from 8, so x 5 tells them
    // apart.
    EXPECT_TRUE(test::isColour(image.pixelColor(o + QPoint(5, 199)), palette.ink1)); // long tick
    EXPECT_TRUE(test::isColour(image.pixelColor(o + QPoint(9, 150)), palette.ink3)); // short
    EXPECT_EQ(image.pixelColor(o + QPoint(-3, 100)).alpha(), 0);                     // no ring

    QTest::keyClick(&window, Qt::Key_Tab); // the ring is for keyboard focus
    ASSERT_TRUE(fader->hasFocus());
    image = test::rendered(*fader);
    EXPECT_TRUE(test::isColour(image.pixelColor(o + QPoint(-3, 100)), Theme::current().m8Accent()));
    EXPECT_TRUE(test::isColour(image.pixelColor(o + QPoint(16, -4)), Theme::current().m8Accent()));
}

} // namespace
} // namespace quillo
