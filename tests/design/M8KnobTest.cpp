#include "design/components/M8Knob.h"

#include "design/ControlClock.h"
#include "design/ThemeFixture.h"
#include "design/components/M8KnobDial.h"
#include "design/components/M8ScrollCatcher.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "ControlTesting.h"
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quillo {
namespace {

using namespace std::chrono_literals;
using test::mouse;

// The point size of a monospaced font of `pixels`.
double points(double pixels)
{
    return M8Theme::font({pixels, QFont::Normal, M8Theme::FontDesign::monospaced}).pointSizeF();
}

TEST(M8KnobSettleTest, ClampsRoundsToTheQuantumAndNeverLeavesTheRange)
{
    struct Case {
        double proposal, lower, upper, quantum, settled;
    };
    const Case cases[] = {
        {0.25, 0, 1, 0.5, 0.5}, // halves away from zero
        {-0.25, -1, 1, 0.5, -0.5},
        {0.3, 0, 1, 0, 0.3}, // no quantum: no rounding
        {0.3, 0, 1, -1, 0.3},
        {-4, 0, 1, 0, 0},
        {7, 0, 1, 0.1, 1},
        {0.26, 0, 1, 0.1, 0.3},
        // Bounds off the quantum grid: rounding would leave the range; it is brought back.
        {-5, 0.1, 10, 0.25, 0.1},
        {0.11, 0.1, 10, 0.25, 0.1},
        {20, 1, 9.9, 0.5, 9.9},
        {9.8, 1, 9.9, 0.5, 9.9},
        {9.7, 1, 9.9, 0.5, 9.5},
        // An empty or reversed range gives its upper bound for anything.
        {3, 5, 5, 0, 5},
        {-100, 5, 2, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.proposal << " in " << c.lower << "..." << c.upper << " by " << c.quantum);
        EXPECT_DOUBLE_EQ(M8Knob::settled(c.proposal, c.lower, c.upper, c.quantum), c.settled);
    }
    EXPECT_TRUE(std::isnan(M8Knob::settled(std::nan(""), 0, 1, 0.5)));
}

TEST(M8KnobParseTest, ReadsTheFirstNumberOfTheText)
{
    struct Case {
        const char16_t *text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {u"\u22123,5 dB", -3.5}, {u"+2", 2.0},         {u".5", 0.5},         {u"5.", 5.0},
        {u"1e3", 1.0},           {u"-12 ms", -12.0},   {u"gain 4.25", 4.25}, {u"abc", std::nullopt},
        {u"", std::nullopt},     {u"-", std::nullopt},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(M8Knob::parseNumber(text), c.value);
    }
    EXPECT_EQ(M8Knob::capitalised(QStringLiteral("fade IN\tlevel")),
              QStringLiteral("Fade In\tLevel"));
}

TEST(M8KnobGeometryTest, AnglesAndTheValueArcFollowTheValue)
{
    using Arc = M8Knob::Arc;
    EXPECT_EQ(M8Knob::angle(0, 0, 1), 135);
    EXPECT_EQ(M8Knob::angle(-3, 0, 1), 135); // below the range: the start
    EXPECT_EQ(M8Knob::angle(0.5, 0, 1), 270);
    EXPECT_EQ(M8Knob::angle(7, 0, 1), 405);   // above: the end
    EXPECT_EQ(M8Knob::angle(0.5, 1, 1), 135); // empty range
    EXPECT_EQ(M8Knob::angle(std::nan(""), 0, 1), 135);

    EXPECT_FALSE(M8Knob::valueArc(0, 0, 1, false)); // unipolar at its start
    EXPECT_EQ(M8Knob::valueArc(0.5, 0, 1, false), (Arc{135, 270}));
    EXPECT_FALSE(M8Knob::valueArc(0.5, 0, 1, true));             // bipolar at the top
    EXPECT_FALSE(M8Knob::valueArc(0.5 + 0.4 / 270, 0, 1, true)); // within half a degree
    EXPECT_EQ(M8Knob::valueArc(1, 0, 1, true), (Arc{270, 405}));
    EXPECT_EQ(M8Knob::valueArc(-1, -1, 1, true), (Arc{135, 270}));
}

class M8KnobTest : public test::ThemeFixture
{
protected:
    // A "Gain" knob over 0...1 by 0.01 (quantum 0.01) at 0.5, in a window, logging its signals.
    void SetUp() override
    {
        ThemeFixture::SetUp();
        auto *column = new QVBoxLayout(&window);
        knob = new M8Knob;
        column->addWidget(knob);
        knob->setClock(&clock);
        knob->setLabel(QStringLiteral("gain"));
        knob->setRange(0, 1);
        knob->setStep(0.01);
        knob->setQuantum(0.01);
        knob->setValue(0.5);
        knob->setValueWidth(48);
        knob->setFormat([](double v) { return QString::number(v, 'f', 2); });
        QObject::connect(knob, &M8Knob::editBegan, [this] { log << "begin"; });
        QObject::connect(knob, &M8Knob::valueProposed, [this](double v) {
            log << QString::number(v);
            if (feedBack)
                knob->setValue(v);
        });
        QObject::connect(knob, &M8Knob::editEnded, [this] { log << "end"; });
        QObject::connect(knob, &M8Knob::stepped,
                         [this](int n) { log << "step " + QString::number(n); });
        QObject::connect(knob, &M8Knob::resetRequested, [this] { log << "reset"; });
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, test::kEventWaitMs));
        dial().clearFocus();
    }

    M8KnobDial &dial() { return knob->dial(); }
    // The dial's centre in its own coordinates.
    QPointF centre() { return dial().bounds().center(); }

    bool key(QWidget &to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             bool repeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeat);
        QCoreApplication::sendEvent(&to, &event);
        return event.isAccepted();
    }

    // A vertical drag on the dial through the `dys` (from the press), with `modifiers` at each
    // movement.
    void drag(std::initializer_list<double> dys, Qt::KeyboardModifiers modifiers = {})
    {
        const QPointF at = centre();
        mouse(dial(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
        double last = 0;
        for (double dy : dys) {
            mouse(dial(), QEvent::MouseMove, at + QPointF(0, dy), Qt::NoButton, Qt::LeftButton,
                  modifiers);
            last = dy;
        }
        mouse(dial(), QEvent::MouseButtonRelease, at + QPointF(0, last), Qt::LeftButton,
              Qt::NoButton, modifiers);
    }

    void typeAndReturn(const QString &text)
    {
        knob->field().setText(text);
        QTest::keyClick(&knob->field(), Qt::Key_Return);
    }

    QWidget window;
    M8Knob *knob = nullptr;
    ManualControlClock clock;
    QStringList log;
    bool feedBack = true;
};

TEST_F(M8KnobTest, LaysOutEachStyle)
{
    const QPointF o = knob->bounds().topLeft();
    EXPECT_EQ(knob->dialRect().size(), QSizeF(44, 44));
    EXPECT_EQ(knob->dialRect().top(), o.y());
    EXPECT_EQ(knob->captionRect().top(), knob->dialRect().bottom() + 2);
    EXPECT_EQ(knob->readoutRect().top(), knob->captionRect().bottom() + 2);
    EXPECT_EQ(knob->readoutRect().width(), 48);
    EXPECT_EQ(knob->dialRect().center().x(), knob->readoutRect().center().x());
    EXPECT_EQ(dial().geometry(), knob->dialRect().toRect());
    EXPECT_EQ(knob->captionFont().pointSizeF(), points(9));
    EXPECT_EQ(knob->readoutFont().pointSizeF(), points(10));
    EXPECT_EQ(knob->captionFont().letterSpacing(), 1.0);

    struct Case {
        M8Knob::Style style;
        double dial;
    };
    for (const Case c : {Case{M8Knob::Style::compact, 34}, Case{M8Knob::Style::inline_, 40}}) {
        knob->setStyle(c.style);
        knob->resize(knob->sizeHint());
        EXPECT_EQ(knob->dialRect().size(), QSizeF(c.dial, c.dial));
        EXPECT_TRUE(knob->captionRect().isEmpty());
        EXPECT_EQ(knob->readoutRect().left(), knob->dialRect().right() + 4);
        EXPECT_EQ(knob->sizeHint(), QSize(int(c.dial) + 4 + 48, int(c.dial)));
    }

    // Text follows the type scale.
    Theme::current().install(std::nullopt, M8Theme::Accent::amber, M8Theme::TypeMode::sans,
                             M8Theme::TypeScale::xl);
    EXPECT_EQ(knob->captionFont().pointSizeF(), points(11.5));
    EXPECT_EQ(knob->readoutFont().pointSizeF(), points(12.5));
    EXPECT_EQ(knob->readoutFont().family(), M8Theme::fontFamily(M8Theme::FontDesign::monospaced));
}

TEST_F(M8KnobTest, AVerticalDragCoversTheSpanIn200PointsAndCtrlMovesATenth)
{
    feedBack = false;
    knob->setQuantum(0);
    knob->setValue(0.2);
    drag({-0.5, -50, -100});
    EXPECT_EQ(log, QStringList({"begin", "0.45", "0.7", "end"}));
    EXPECT_FALSE(knob->isDragging());

    log.clear();
    drag({-100}, Qt::ControlModifier);
    EXPECT_EQ(log, QStringList({"begin", "0.25", "end"}));

    // The drag span replaces the range; a drag past the ends settles on them.
    log.clear();
    knob->setDragSpan(0.1);
    drag({-100, 1000});
    EXPECT_EQ(log, QStringList({"begin", "0.25", "0", "end"}));
    log.clear();
    knob->setDragSpan(std::nullopt);
    drag({-1000});
    EXPECT_EQ(log, QStringList({"begin", "1", "end"}));

    // A click without movement changes nothing.
    log.clear();
    drag({0.4});
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(M8KnobTest, TheOwnerFeedsValuesBackAndTheQuantumRounds)
{
    knob->setQuantum(0.5);
    knob->setValue(0);
    drag({-10, -50, -100, -150});
    // 0.05 rounds to 0 (the shown value), 0.25 to 0.5 (halves away from zero), 0.5 stays, 0.75
    // rounds to 1.
    EXPECT_EQ(log, QStringList({"begin", "0.5", "1", "end"}));
    EXPECT_EQ(knob->value(), 1);
}

TEST_F(M8KnobTest, AltClickAndMiddleClickOnlyAskForTheReset)
{
    drag({-50, -100}, Qt::AltModifier);
    EXPECT_EQ(log, QStringList({"reset"}));
    log.clear();
    mouse(dial(), QEvent::MouseButtonPress, centre(), Qt::MiddleButton, Qt::MiddleButton);
    mouse(dial(), QEvent::MouseMove, centre() + QPointF(0, -40), Qt::NoButton, Qt::MiddleButton);
    mouse(dial(), QEvent::MouseButtonRelease, centre(), Qt::MiddleButton, Qt::NoButton);
    EXPECT_EQ(log, QStringList({"reset"}));

    // Alt-double-click does not open typed entry.
    mouse(dial(), QEvent::MouseButtonDblClick, centre(), Qt::LeftButton, Qt::LeftButton,
          Qt::AltModifier);
    EXPECT_FALSE(knob->isTyping());
}

TEST_F(M8KnobTest, ArrowKeysStepOnTheFirstPressAndShiftMovesTen)
{
    EXPECT_EQ(dial().focusPolicy(), Qt::TabFocus);
    EXPECT_TRUE(key(dial(), Qt::Key_Up));
    EXPECT_TRUE(key(dial(), Qt::Key_Right, Qt::ShiftModifier));
    EXPECT_TRUE(key(dial(), Qt::Key_Down));
    EXPECT_TRUE(key(dial(), Qt::Key_Left, Qt::ShiftModifier));
    EXPECT_FALSE(key(dial(), Qt::Key_Up, Qt::NoModifier, true)); // a held key's repeats
    EXPECT_FALSE(key(dial(), Qt::Key_A));
    EXPECT_EQ(log, QStringList({"0.51", "0.61", "0.6", "0.5"}));

    // At the top nothing is proposed; with steps reported the value is the owner's affair.
    log.clear();
    knob->setValue(1);
    key(dial(), Qt::Key_Up);
    knob->setReportsSteps(true);
    key(dial(), Qt::Key_Up, Qt::ShiftModifier);
    key(dial(), Qt::Key_Left);
    EXPECT_EQ(log, QStringList({"step 10", "step -1"}));

    // The adjust actions of assistive technology step the same way.
    log.clear();
    knob->setReportsSteps(false);
    knob->setValue(0.5);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&dial());
    ASSERT_TRUE(face);
    EXPECT_EQ(face->role(), QAccessible::SpinBox);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Gain"));
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("0.50"));
    face->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    face->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(log, QStringList({"0.51", "0.5"}));
}

TEST_F(M8KnobTest, AWheelBurstBeginsOnceAndEndsAfterItsLastEvent)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(test::wheel(dial(), {0, 120}));
        clock.advance(100ms);
    }
    EXPECT_EQ(log, QStringList({"begin", "0.51", "0.52", "0.53"}));
    clock.advance(299ms);
    EXPECT_TRUE(knob->isWheelBurst());
    clock.advance(1ms);
    EXPECT_FALSE(knob->isWheelBurst());
    EXPECT_EQ(log.last(), QStringLiteral("end"));

    // Reported as counts, touchpad fractions carried: one begin, one end.
    log.clear();
    knob->setReportsSteps(true);
    test::wheel(dial(), {0, -120}, {0, -20}, Qt::ShiftModifier); // Shift does not matter
    test::wheel(dial(), {0, -30}, {0, -5});
    clock.advance(400ms);
    EXPECT_EQ(log, QStringList({"begin", "step -2", "step -1", "end"}));

    // The readout and the focus ring's margin are not the dial: the wheel goes on.
    EXPECT_FALSE(test::wheel(*knob, {0, 120}));
    QWheelEvent margin(QPointF(-1, -1), dial().mapToGlobal(QPointF(-1, -1)), QPoint(), {0, 120},
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&dial(), &margin);
    EXPECT_FALSE(margin.isAccepted());

    // A screen area that lets its scroll view go first: only with focus or Alt.
    log.clear();
    setKnobWheel(&window, M8KnobWheel::scrollViewFirst);
    EXPECT_FALSE(test::wheel(dial(), {0, 120}));
    EXPECT_TRUE(test::wheel(dial(), {0, 120}, {}, Qt::AltModifier));
    dial().setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(test::wheel(dial(), {0, 120}));
    EXPECT_EQ(log, QStringList({"begin", "step 1", "step 1"}));
}

TEST_F(M8KnobTest, TypedEntryProposesWhatItReadsOnReturn)
{
    dial().setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(key(dial(), Qt::Key_Return));
    ASSERT_TRUE(knob->isTyping());
    EXPECT_TRUE(knob->field().isVisible());
    EXPECT_TRUE(knob->field().hasFocus());
    EXPECT_EQ(knob->field().text(), QStringLiteral("0.50"));
    EXPECT_EQ(knob->field().geometry(), knob->readoutRect().toRect());
    EXPECT_FALSE(key(dial(), Qt::Key_Up)); // the dial's keys rest while the field is open

    typeAndReturn(QStringLiteral("  \u22120,257 dB\t"));
    EXPECT_FALSE(knob->isTyping());
    EXPECT_TRUE(dial().hasFocus());
    EXPECT_EQ(log, QStringList({"begin", "0", "end"})); // settled into the range

    // The same value, text that holds no number: nothing, and the field closes.
    log.clear();
    for (const char *text : {"0", "abc", ""}) {
        knob->beginTyping();
        typeAndReturn(QString::fromLatin1(text));
        EXPECT_FALSE(knob->isTyping());
    }
    EXPECT_TRUE(log.isEmpty());

    // The owner's reader goes first; what it cannot read falls to the built-in one.
    knob->setParse([](const QString &text) -> std::optional<double> {
        if (text == QStringLiteral("max"))
            return 1.0;
        return std::nullopt;
    });
    knob->beginTyping();
    typeAndReturn(QStringLiteral("max"));
    knob->beginTyping();
    typeAndReturn(QStringLiteral(".254"));
    EXPECT_EQ(log, QStringList({"begin", "1", "end", "begin", "0.25", "end"}));
}

TEST_F(M8KnobTest, EscapeFocusLossAndLearningCloseTypedEntryWithoutAChange)
{
    // Opened by a double-click on the readout or on the dial.
    const QPointF readout = knob->readoutRect().center();
    mouse(*knob, QEvent::MouseButtonPress, readout, Qt::LeftButton, Qt::LeftButton);
    mouse(*knob, QEvent::MouseButtonRelease, readout, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(knob->isTyping());
    mouse(*knob, QEvent::MouseButtonDblClick, readout, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(knob->isTyping());
    knob->field().setText(QStringLiteral("0.9"));
    QTest::keyClick(&knob->field(), Qt::Key_Escape);
    EXPECT_FALSE(knob->isTyping());

    mouse(dial(), QEvent::MouseButtonDblClick, centre(), Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(knob->isTyping());
    knob->field().setText(QStringLiteral("0.9"));
    knob->field().clearFocus();
    EXPECT_FALSE(knob->isTyping());

    knob->beginTyping();
    M8MIDILearnContext midi;
    midi.learning = true;
    knob->setMIDILearn(midi);
    EXPECT_FALSE(knob->isTyping());
    knob->beginTyping(); // not while learning
    EXPECT_FALSE(knob->isTyping());
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(M8KnobTest, InLearnModeAClickSelectsTheKnobAndNothingElseActs)
{
    using Role = M8MIDILearnContext::Role;
    QStringList selected;
    M8MIDILearnContext midi;
    midi.learning = true;
    midi.bindings = {{QStringLiteral("gain"), QStringLiteral("CC 7 · CH 1")}};
    midi.ghosts = {{QStringLiteral("gain"), 0.75}};
    midi.select = [&](const QString &id) { selected << id; };
    knob->setMidiID(QStringLiteral("gain"));
    knob->setMIDILearn(midi);

    EXPECT_EQ(knob->role(), Role::mappable);
    EXPECT_FALSE(knob->ghost());
    const QPoint face = knob->dialRect().center().toPoint();
    EXPECT_EQ(knob->childAt(face), nullptr); // the dial lets the click through to the knob
    QTest::mouseClick(knob, Qt::LeftButton, {}, face);
    EXPECT_EQ(selected, QStringList({"gain"}));
    drag({-100});
    dial().setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(key(dial(), Qt::Key_Up));
    test::wheel(dial(), {0, 120});
    dial().accessibleAdjust(+1);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(knob->accessibleName(), QStringLiteral("Gain, MIDI CC 7 · CH 1"));
    // The readout names the binding in ink0, or shows "—" in ink2 (wide enough not to shrink).
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    knob->setValueWidth(100);
    knob->resize(knob->sizeHint());
    // (where the readout lies in the picture, the overhang around the knob)
    const QRect readout =
        knob->readoutRect().toAlignedRect().translated(test::pictured(*knob).topLeft().toPoint());
    EXPECT_TRUE(test::anyPixel(test::rendered(*knob), readout, palette.ink0));
    midi.bindings.clear();
    knob->setMIDILearn(midi);
    EXPECT_EQ(knob->accessibleName(), QStringLiteral("Gain, MIDI not assigned"));
    const QImage unbound = test::rendered(*knob);
    EXPECT_FALSE(test::anyPixel(unbound, readout, palette.ink0));
    // (the dash is too thin for a fully covered pixel: its most opaque one shows the colour)
    QColor strongest(Qt::transparent);
    for (int y = readout.top(); y <= readout.bottom(); ++y)
        for (int x = readout.left(); x <= readout.right(); ++x)
            if (unbound.pixelColor(x, y).alpha() > strongest.alpha())
                strongest = unbound.pixelColor(x, y);
    strongest.setAlpha(255);
    EXPECT_TRUE(test::isColour(strongest, palette.ink2, 8));
    knob->setValueWidth(48);
    knob->resize(knob->sizeHint());

    // Learning over: dot, tooltip, ghost marker.
    midi.learning = false;
    midi.bindings = {{QStringLiteral("gain"), QStringLiteral("CC 7 · CH 1")}};
    knob->setMIDILearn(midi);
    EXPECT_EQ(knob->role(), Role::normal);
    EXPECT_EQ(dial().toolTip(), QStringLiteral("Gain · MIDI CC 7 · CH 1"));
    knob->setHelp(QStringLiteral("Input gain"));
    EXPECT_EQ(dial().toolTip(), QStringLiteral("Input gain · MIDI CC 7 · CH 1"));
    EXPECT_EQ(knob->ghost(), 0.75);
    EXPECT_EQ(knob->childAt(face), &dial());

    // Without an id while learning: dimmed and deaf to the pointer.
    knob->setMidiID(std::nullopt);
    midi.learning = true;
    knob->setMIDILearn(midi);
    EXPECT_EQ(knob->role(), Role::inert);
    EXPECT_TRUE(knob->testAttribute(Qt::WA_TransparentForMouseEvents));
    knob->inertAnimation().finish();
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(knob->graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.4);
    midi.learning = false;
    knob->setMIDILearn(midi);
    knob->inertAnimation().finish();
    EXPECT_FALSE(knob->graphicsEffect());
}

TEST_F(M8KnobTest, TheVerticalResizeCursorShowsOverTheDialAndDuringADrag)
{
    test::hoverMove(dial(), centre());
    EXPECT_EQ(dial().cursor().shape(), Qt::SizeVerCursor);
    test::hoverLeave(dial());
    EXPECT_FALSE(dial().testAttribute(Qt::WA_SetCursor));

    // A drag holds it after the pointer left, until the release.
    mouse(dial(), QEvent::MouseButtonPress, centre(), Qt::LeftButton, Qt::LeftButton);
    mouse(dial(), QEvent::MouseMove, centre() + QPointF(0, -80), Qt::NoButton, Qt::LeftButton);
    test::hoverLeave(dial());
    EXPECT_EQ(dial().cursor().shape(), Qt::SizeVerCursor);
    mouse(dial(), QEvent::MouseButtonRelease, centre(), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(dial().testAttribute(Qt::WA_SetCursor));

    // Disabled: no cursor, no focus, nothing acts.
    log.clear();
    knob->setEnabled(false);
    test::hoverMove(dial(), centre());
    EXPECT_FALSE(dial().testAttribute(Qt::WA_SetCursor));
    dial().setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(dial().hasFocus());
    drag({-50});
    test::wheel(dial(), {0, 120});
    knob->beginTyping();
    EXPECT_FALSE(knob->isTyping());
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(M8KnobTest, PaintsTheArcPointerGhostDotAndFocusRing)
{
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    const QColor accent = Theme::current().m8Accent();
    knob->setValue(1);
    const QPointF c = dial().geometry().topLeft() + centre() +
                      QPointF(knob->overhang().left(), knob->overhang().top());
    // On the arc of radius 17 (R − 1): 180° (left) and 0° (right, near the end of the sweep).
    const auto at = [&](double degrees, double radius) {
        const double r = degrees * std::numbers::pi / 180;
        return (c + QPointF(radius * std::cos(r), radius * std::sin(r))).toPoint();
    };
    QImage image = test::rendered(*knob);
    EXPECT_TRUE(test::isColour(image.pixelColor(at(180, 17)), accent));
    EXPECT_TRUE(test::anyPixel(image, QRect(at(0, 17) - QPoint(1, 1), QSize(3, 3)), accent));
    EXPECT_TRUE(test::isColour(image.pixelColor(at(45, 8)), palette.ink0));  // pointer at 405°
    EXPECT_TRUE(test::isColour(image.pixelColor(c.toPoint()), palette.bg2)); // body

    // Bipolar at the middle: no value arc, the track shows.
    knob->setBipolar(true);
    knob->setValue(0.5);
    image = test::rendered(*knob);
    EXPECT_TRUE(test::isColour(image.pixelColor(at(180, 17)), palette.border1));

    // Disabled: the arc in ink3, dimmed.
    knob->setBipolar(false);
    knob->setEnabled(false);
    image = test::rendered(*knob);
    // (the arc at 0.4 over the track at 0.4)
    const auto channel = [](float arc, float track) {
        return (arc * 0.4f + track * 0.24f) / 0.64f;
    };
    const QColor dimmed =
        QColor::fromRgbF(channel(palette.ink3.redF(), palette.border1.redF()),
                         channel(palette.ink3.greenF(), palette.border1.greenF()),
                         channel(palette.ink3.blueF(), palette.border1.blueF()), 0.64f);
    EXPECT_TRUE(test::isColour(image.pixelColor(at(180, 17)), dimmed, 3));
    knob->setEnabled(true);

    // Bound: the dot at the frame's top trailing corner and the ghost marker at 0.25 (202.5°).
    M8MIDILearnContext midi;
    midi.bindings = {{QStringLiteral("gain"), QStringLiteral("CC 7")}};
    midi.ghosts = {{QStringLiteral("gain"), 0.25}};
    knob->setMidiID(QStringLiteral("gain"));
    knob->setMIDILearn(midi);
    knob->setValue(0);
    image = test::rendered(*knob);
    const QPointF frame = dial().geometry().topLeft() + dial().bounds().topRight() +
                          QPointF(knob->overhang().left(), knob->overhang().top());
    EXPECT_TRUE(test::isColour(image.pixelColor((frame + QPointF(-2.5, 2.5)).toPoint()), accent));
    EXPECT_TRUE(
        test::anyPixel(image, QRect(at(202.5, 20) - QPoint(1, 1), QSize(3, 3)), palette.ink1));

    // Focused by the keyboard: the ring just outside the frame (radius 23).
    QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_TRUE(dial().hasFocus());
    image = test::rendered(*knob);
    EXPECT_TRUE(test::isColour(image.pixelColor(at(90, 23)), accent, 8));
}

} // namespace
} // namespace quillo
