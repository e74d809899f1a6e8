/*
 * Feeds hand-made messages to a MIDIEditorRouter and checks what reaches the controls, the
 * plug-ins and the binding store. The fixture plays the editor: resolve hands out knobs, toggles
 * and actions whose closures write to one log, so the order across controls can be compared. Knob
 * moves wait in `scheduled` until a test calls flush(), while toggles and actions take effect
 * inside handle(). Time is set by hand on two clocks: inputs.now stamps the messages, and `clock`
 * drives the router's timers.
 */
#include "midi/MIDIEditorRouter.h"

#include "core/Clock.h"
#include "midi/MIDIMappingStore.h"
#include "support/FakeMIDIInput.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QSettings>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>

namespace quillo {
namespace {

using namespace std::chrono_literals;
using Router = MIDIEditorRouter;
using Mode = MIDIBinding::ToggleMode;
using Encoding = MIDIBinding::Encoding;

// The editor's side: controls by id, whose closures write what happens to `log`.
class MIDIEditorRouterTest : public ::testing::Test
{
protected:
    // The state behind a knob. `applies` counts the calls of apply, which shows whether several
    // messages were merged into one move.
    struct Dial {
        double value = 0;
        int applies = 0;
    };

    MIDIEditorRouterTest()
        : defaults(tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat),
          store(defaults), hub(inputs.factory()), router(store, hub)
    {
        // The target is returned as a copy. A test that changes an option must change it in
        // `targets`, through the reference that knob() or toggle() returns, so that the next
        // resolve sees it.
        router.resolve = [this](const QString &id) -> std::optional<Router::Target> {
            const auto found = targets.find(id);
            return found == targets.end() ? std::nullopt : std::optional(found->second);
        };
        router.environment.clock = &clock;
        // Holds the router's deferred work back until flush(), so a test decides which messages
        // fall into the same batch.
        router.environment.schedule = [this](std::function<void()> call) {
            scheduled.push_back(std::move(call));
        };
        // This closure and the two slot closures read the members at the time of the call, so a
        // test can change them without wiring the router again.
        router.environment.appIsActive = [this] { return active; };
        router.environment.keyPluginSlot = [this] { return keySlot; };
        router.environment.frontPluginSlot = [this] { return frontSlot; };
        // Only the slot and the third byte are logged: {0xB0, 20, 127} for slot 1 becomes "plugin
        // 1 127".
        router.environment.sendToPlugin = [this](int slot, const MIDIMessage &m) {
            log << QStringLiteral("plugin %1 %2").arg(slot).arg(m.data2);
        };
        router.start();
    }

    // Adds the knob or replaces one of the same id, with its dial set to `value` and its count to
    // zero. The returned reference is for setting further options such as quantum or zoomStep.
    Router::Knob &knob(const QString &id, double lower, double upper, double value)
    {
        // The closures keep this reference. std::map does not move its elements, so it stays valid
        // when more knobs are added.
        Dial &dial = dials[id];
        dial = Dial{value, 0};
        Router::Knob k;
        k.value = [&dial] { return dial.value; };
        k.range = {lower, upper};
        k.step = 1;
        k.apply = [this, &dial, id](double v) {
            dial.value = v;
            ++dial.applies;
            log << QStringLiteral("apply %1 %2").arg(id).arg(v);
        };
        k.begin = [this, id] { log << QStringLiteral("begin ") + id; };
        k.end = [this, id] { log << QStringLiteral("end ") + id; };
        k.reveal = [this, id] { log << QStringLiteral("reveal ") + id; };
        targets[id] = k;
        return std::get<Router::Knob>(targets[id]);
    }
    Router::Toggle &toggle(const QString &id)
    {
        Router::Toggle t;
        // An id without an entry reads as off, because operator[] inserts false. Clearing
        // `switches` therefore turns all toggles off.
        t.isOn = [this, id] { return switches[id]; };
        t.set = [this, id](bool on) {
            switches[id] = on;
            log << QStringLiteral("set %1 %2").arg(id).arg(on);
        };
        t.reveal = [this, id] { log << QStringLiteral("reveal ") + id; };
        targets[id] = t;
        return std::get<Router::Toggle>(targets[id]);
    }
    void action(const QString &id)
    {
        targets[id] = Router::Action{true, [this, id] { log << QStringLiteral("perform ") + id; }};
    }
    // Options other than source and id keep the defaults of MIDIBinding until tune() changes them.
    // The list is read, extended and stored as a whole.
    void bind(const QString &id, MIDISource source)
    {
        MIDIBinding b;
        b.source = source;
        b.controlID = id;
        QList<MIDIBinding> list = store.bindings();
        list.append(b);
        store.setBindings(list);
    }
    // Sets options of a stored binding.
    void tune(const QString &id, const std::function<void(MIDIBinding &)> &change)
    {
        QList<MIDIBinding> list = store.bindings();
        for (MIDIBinding &b : list) {
            if (b.controlID == id)
                change(b);
        }
        store.setBindings(list);
    }
    static MIDISource cc(int number, int channel = 0)
    {
        return {quint8(channel), MIDISource::Kind::cc, quint8(number)};
    }
    static MIDISource note(int number, int channel = 0)
    {
        return {quint8(channel), MIDISource::Kind::note, quint8(number)};
    }
    // Messages of the controller, stamped with its clock `inputs.now`.
    void send(int number, int value, int channel = 0)
    {
        // 0xB0 is the status of a control change, with the channel in its low four bits: channel 1
        // gives 0xB1. The channel must stay within 0 to 15 and the other two values within 0 to
        // 127.
        router.handle({quint8(0xB0 | channel), quint8(number), quint8(value)}, inputs.now);
    }
    void noteOn(int number, int velocity = 100)
    {
        // 0x90 is a note on for channel 0. By the MIDI standard, velocity 0 means a release.
        router.handle({0x90, quint8(number), quint8(velocity)}, inputs.now);
    }
    void flush()
    {
        // Takes the queue out before running it. A call that schedules another one then adds to a
        // fresh vector, which neither disturbs this loop nor runs before the next flush.
        for (auto calls = std::exchange(scheduled, {}); auto &call : calls)
            call();
    }
    // Empties the log as it returns it, so each expectation sees only what happened since the last
    // one.
    QStringList takeLog() { return std::exchange(log, {}); }

    // Members are built in the order of declaration, and the constructor relies on it: the tree
    // gives `defaults` its path, the store reads `defaults`, and the hub takes its factory from
    // `inputs`.
    test::TestTree tree;
    QSettings defaults;
    MIDIMappingStore store;
    test::FakeMIDIInputs inputs;
    MIDIHub hub;
    ManualClock clock;
    std::vector<std::function<void()>> scheduled;
    bool active = true;
    std::optional<int> keySlot;
    std::optional<int> frontSlot;
    std::map<QString, Dial> dials;
    std::map<QString, bool> switches;
    std::map<QString, Router::Target> targets;
    QStringList log;
    // Declared last, so it is built when everything it refers to exists, and destroyed first,
    // while the clock, the store and the containers used by its closures are still alive.
    Router router;
};

// ---- where a message goes -----------------------------------------------------------------------

TEST_F(MIDIEditorRouterTest, EachMessageEndsInOnePlace)
{
    toggle(QStringLiteral("fx.tail"));
    bind(QStringLiteral("fx.tail"), cc(20));
    struct Case {
        const char *what;
        bool learning;
        bool active;
        std::optional<int> keySlot;
        std::optional<int> frontSlot;
        MIDIMessage message;
        QStringList log;
    };
    // Read together, the cases give the precedence. A key plug-in window wins over both learning
    // and a binding; in the background the front plug-in gets even a bound message; learning
    // without a selection keeps a bound message from its control and from the front plug-in.
    const Case cases[] = {
        {"bound: the control",
         false,
         true,
         {},
         2,
         {0xB0, 20, 127},
         {"reveal fx.tail", "set fx.tail 1"}},
        {"a key plug-in window takes it", false, true, 1, 2, {0xB0, 20, 127}, {"plugin 1 127"}},
        {"also while learning", true, true, 1, {}, {0xB0, 20, 127}, {"plugin 1 127"}},
        {"learning without a selection drops it", true, true, {}, 2, {0xB0, 20, 127}, {}},
        {"in the background: the front plug-in",
         false,
         false,
         {},
         2,
         {0xB0, 20, 127},
         {"plugin 2 127"}},
        {"in the background without one: nowhere", false, false, {}, {}, {0xB0, 20, 127}, {}},
        {"unbound: the front plug-in", false, true, {}, 3, {0xB0, 21, 127}, {"plugin 3 127"}},
        {"no key, never a control", false, true, {}, 3, {0xE0, 0, 64}, {"plugin 3 64"}},
        {"a note off has no key", false, true, {}, {}, {0x80, 20, 0}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with the toggle off, so the bound case must log a switch to 1.
        switches.clear();
        router.setLearning(c.learning);
        active = c.active;
        keySlot = c.keySlot;
        frontSlot = c.frontSlot;
        router.stop(); // forgets the controller's level
        router.start();
        router.handle(c.message, inputs.now);
        EXPECT_EQ(takeLog(), c.log);
        // No route may add or remove a binding, not even the case that is learning.
        EXPECT_EQ(store.bindings().size(), 1);
    }
}

// ---- learning -----------------------------------------------------------------------------------

TEST_F(MIDIEditorRouterTest, ASwitchReleasedWithinHalfASecondOfItsPressIsLearnedAsMomentary)
{
    toggle(QStringLiteral("fx.tail"));
    struct Case {
        const char *what;
        std::chrono::milliseconds held;    // from press to release, by the messages' own times
        std::chrono::milliseconds handled; // from press to release on the GUI thread's clock
        Mode mode;
    };
    // In the first and last case the two times fall on opposite sides of the 500 ms limit, so a
    // router that measured with the wrong clock would fail both.
    const Case cases[] = {
        {"a button the GUI thread got to late", 300ms, 2000ms, Mode::momentary},
        {"at the limit", 500ms, 500ms, Mode::momentary},
        {"a latching switch handled at once", 700ms, 0ms, Mode::absolute},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        store.removeAll();
        router.setLearning(false);
        router.setLearning(true);
        router.select(QStringLiteral("fx.tail"));
        send(20, 127);
        // The press alone is already stored, as absolute. Only the release can show that the
        // switch is momentary, and it then changes this binding instead of adding a second one.
        EXPECT_EQ(store.binding(QStringLiteral("fx.tail"))->toggleMode, Mode::absolute);
        // The messages' own times decide, not when the GUI thread handled them.
        inputs.now += c.held;
        clock.advance(c.handled);
        send(20, 0);
        ASSERT_TRUE(router.lastLearned());
        EXPECT_EQ(router.lastLearned()->toggleMode, c.mode);
        EXPECT_EQ(store.bindings().size(), 1);
    }
    // Switching the latching switch on, then off much later, leaves its binding alone.
    QSignalSpy published(&store, &MIDIMappingStore::bindingsChanged);
    send(20, 127);
    inputs.now += 2s;
    send(20, 0);
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(store.binding(QStringLiteral("fx.tail"))->toggleMode, Mode::absolute);
}

TEST_F(MIDIEditorRouterTest, LearningFollowsTheKindOfControl)
{
    knob(QStringLiteral("output.compRatio"), 0, 10, 5);
    toggle(QStringLiteral("fx.tail"));
    action(QStringLiteral("action.editor.undo"));
    router.setLearning(true);

    // Notes never bind to knobs: nothing changes, not even the last learned binding.
    router.select(QStringLiteral("output.compRatio"));
    // Created after select(), so that only the note could raise the signal.
    QSignalSpy learned(&router, &Router::lastLearnedChanged);
    noteOn(36);
    EXPECT_TRUE(store.bindings().isEmpty());
    EXPECT_EQ(learned.count(), 0);
    send(74, 10);
    EXPECT_EQ(store.binding(cc(74))->controlID, "output.compRatio");
    EXPECT_EQ(router.lastLearned(), store.binding(QStringLiteral("output.compRatio")));

    router.select(QStringLiteral("fx.tail"));
    noteOn(40);
    EXPECT_EQ(store.binding(QStringLiteral("fx.tail"))->source, note(40));

    // An action learned again from its own source: the store stays, the binding is published
    // and the control's ghost goes.
    router.select(QStringLiteral("action.editor.undo"));
    send(30, 127);
    router.select(QStringLiteral("action.editor.undo"));
    // Selecting clears the last learned binding although the store still holds it. Its return
    // below therefore comes from the new message.
    EXPECT_FALSE(router.lastLearned());
    QSignalSpy published(&store, &MIDIMappingStore::bindingsChanged);
    send(30, 0);
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(router.lastLearned(), store.binding(QStringLiteral("action.editor.undo")));

    // A control the editor cannot resolve learns nothing; an unselected message is dropped.
    router.select(QStringLiteral("slice.gain"));
    send(50, 64);
    EXPECT_FALSE(store.binding(QStringLiteral("slice.gain")));
    // The three are cc 74 for the knob, note 40 for the toggle and cc 30 for the action.
    EXPECT_EQ(store.bindings().size(), 3);
}

TEST_F(MIDIEditorRouterTest, LearningAKnobClearsItsTakeoverAndForgettingRemovesTheBinding)
{
    knob(QStringLiteral("fx.1.in"), 0, 100, 80);
    bind(QStringLiteral("fx.1.in"), cc(7));
    // Position 0 is far from the value 80, so the knob does not move and a ghost marks where the
    // controller stands.
    send(7, 0);
    flush();
    EXPECT_TRUE(router.ghosts().contains(QStringLiteral("fx.1.in")));
    router.setLearning(true);
    router.select(QStringLiteral("fx.1.in"));
    // Learning from another source replaces cc 7 with cc 8. The ghost belonged to the old source
    // and has to go with it.
    send(8, 10);
    EXPECT_TRUE(router.ghosts().isEmpty());
    EXPECT_FALSE(router.pickups().contains(QStringLiteral("fx.1.in")));
    EXPECT_EQ(store.binding(QStringLiteral("fx.1.in"))->source, cc(8));
    // Removes the binding and the last learned entry but keeps the selection. The empty store also
    // proves that cc 7 was replaced earlier, not kept beside cc 8.
    router.forgetSelected();
    EXPECT_TRUE(store.bindings().isEmpty());
    EXPECT_FALSE(router.lastLearned());
    EXPECT_EQ(router.selected(), "fx.1.in");
}

// ---- toggles and actions
// --------------------------------------------------------------------------

TEST_F(MIDIEditorRouterTest, TogglesFollowTheirMode)
{
    toggle(QStringLiteral("fx.tail"));
    struct Case {
        const char *what;
        MIDISource source;
        Mode mode;
        bool invert;
        std::vector<int> values;
        std::vector<bool> states; // after each value
    };
    // Momentary ignores the zeros, so 127, 0, 127, 0 gives on, on, off, off. Absolute is on from
    // 64 upwards, and inverting turns that round. The note case sets absolute and invert, yet two
    // presses simply flip on and off: neither option applies to notes.
    const Case cases[] = {
        {"momentary flips on presses only",
         cc(20),
         Mode::momentary,
         false,
         {127, 0, 127, 0},
         {true, true, false, false}},
        {"absolute follows 64",
         cc(20),
         Mode::absolute,
         false,
         {64, 63, 127, 0},
         {true, false, true, false}},
        {"inverted", cc(20), Mode::absolute, true, {64, 63, 127, 0}, {false, true, false, true}},
        {"a note flips", note(20), Mode::absolute, true, {100, 100}, {true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        store.removeAll();
        switches.clear();
        bind(QStringLiteral("fx.tail"), c.source);
        tune(QStringLiteral("fx.tail"), [&](MIDIBinding &b) {
            b.toggleMode = c.mode;
            b.invert = c.invert;
        });
        for (size_t i = 0; i < c.values.size(); ++i) {
            if (c.source.kind == MIDISource::Kind::note)
                noteOn(20, c.values[i]);
            else
                send(20, c.values[i]);
            EXPECT_EQ(switches[QStringLiteral("fx.tail")], c.states[i]) << i;
        }
    }
    // A disabled switch ignores MIDI.
    toggle(QStringLiteral("fx.tail")).isEnabled = false;
    takeLog();
    noteOn(20);
    EXPECT_TRUE(takeLog().isEmpty());
}

TEST_F(MIDIEditorRouterTest, ActionsFireOnRisingEdgesAfterPendingKnobMoves)
{
    action(QStringLiteral("action.editor.undo"));
    action(QStringLiteral("action.editor.redo"));
    knob(QStringLiteral("fx.1.in"), 0, 127, 0).quantum = 0;
    bind(QStringLiteral("action.editor.undo"), cc(30));
    bind(QStringLiteral("action.editor.redo"), note(40));
    bind(QStringLiteral("fx.1.in"), cc(7));
    tune(QStringLiteral("fx.1.in"),
         [](MIDIBinding &b) { b.takeover = MIDIBinding::Takeover::jump; });

    // Fires twice: the second 127 is no rise because the level is already high, and the 0 lowers
    // it so that the last 127 counts again.
    for (int value : {127, 127, 0, 127})
        send(30, value);
    noteOn(40);
    noteOn(40, 0);
    noteOn(40);
    EXPECT_EQ(takeLog(), (QStringList{"perform action.editor.undo", "perform action.editor.undo",
                                      "perform action.editor.redo", "perform action.editor.redo"}));

    // This move is still queued when the action arrives. Without any flush() the action must apply
    // it first, or an undo would run before the change the user made earlier. The 0 is needed
    // because cc 30 was left at 127.
    send(7, 50);
    send(30, 0);
    send(30, 100);
    EXPECT_EQ(takeLog(), (QStringList{"reveal fx.1.in", "begin fx.1.in", "apply fx.1.in 50",
                                      "perform action.editor.undo"}));
}

// ---- knob engine --------------------------------------------------------------------------------

TEST_F(MIDIEditorRouterTest, AbsolutePositionsMapIntoTheBindingsRange)
{
    struct Case {
        const char *what;
        double lower, upper, quantum;
        bool bipolar;
        double rangeLow, rangeHigh;
        bool invert;
        int value;
        double expected;
    };
    // A bipolar knob has its centre at exactly 64. A straight mapping of 64/127 onto -1 to 1 would
    // give about 0.008 and never hit zero. rangeLow and rangeHigh are fractions of the knob's
    // range, so 0.25 of 0 to 100 is 25.
    const Case cases[] = {
        {"bipolar bottom", -1, 1, 0, true, 0, 1, false, 0, -1},
        {"bipolar centre", -1, 1, 0, true, 0, 1, false, 64, 0},
        {"bipolar top", -1, 1, 0, true, 0, 1, false, 127, 1},
        {"range bottom", 0, 100, 0, false, 0.25, 0.75, false, 0, 25},
        {"range top", 0, 100, 0, false, 0.25, 0.75, false, 127, 75},
        {"range inverted", 0, 100, 0, false, 0.25, 0.75, true, 0, 75},
        {"snapped", 0, 100, 10, false, 0, 1, false, 70, 60}, // 55.1 rounds to 60
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        store.removeAll();
        // The start value 0.5 equals none of the expected results, so each case needs a real move
        // to pass.
        Router::Knob &k = knob(QStringLiteral("fx.1.in"), c.lower, c.upper, 0.5);
        k.quantum = c.quantum;
        k.bipolar = c.bipolar;
        bind(QStringLiteral("fx.1.in"), cc(7));
        tune(QStringLiteral("fx.1.in"), [&](MIDIBinding &b) {
            b.takeover = MIDIBinding::Takeover::jump;
            b.rangeLow = c.rangeLow;
            b.rangeHigh = c.rangeHigh;
            b.invert = c.invert;
        });
        send(7, c.value);
        flush();
        EXPECT_DOUBLE_EQ(dials[QStringLiteral("fx.1.in")].value, c.expected);
        EXPECT_TRUE(router.pickups().isEmpty()); // jump keeps no takeover state
    }
}

TEST_F(MIDIEditorRouterTest, PickupShowsAGhostUntilTheKnobReachesOrPassesTheValue)
{
    const QString id = QStringLiteral("fx.1.in");
    knob(id, 0, 100, 80);
    bind(id, cc(7));
    struct Step {
        int value;
        double control; // after the flush
        std::optional<double> ghost;
    };
    // 100/127 per controller step: 101 lands within one step of 80, 127 follows.
    const Step approach[] = {{25, 80, 25 * 100.0 / 127},
                             {60, 80, 60 * 100.0 / 127},
                             {101, 101 * 100.0 / 127, {}},
                             {127, 100, {}}};
    for (const Step &s : approach) {
        send(7, s.value);
        flush();
        EXPECT_DOUBLE_EQ(dials[id].value, s.control) << s.value;
        // -1 stands for "no ghost" on both sides. It lies outside the range 0 to 100, so it cannot
        // be mistaken for a real position.
        EXPECT_EQ(router.ghosts().value(id, -1), s.ghost.value_or(-1)) << s.value;
    }

    // The mouse moved it: the knob must pick it up again; passing over the value takes it.
    dials[id].value = 50;
    // 120 is 94.5, too far from 50 to take over. 10 is 7.9, on the other side of 50, so the knob
    // has passed the value and takes it without coming near.
    const Step passing[] = {{120, 50, 120 * 100.0 / 127}, {10, 10 * 100.0 / 127, {}}};
    for (const Step &s : passing) {
        send(7, s.value);
        flush();
        EXPECT_DOUBLE_EQ(dials[id].value, s.control) << s.value;
        EXPECT_EQ(router.ghosts().value(id, -1), s.ghost.value_or(-1)) << s.value;
    }

    // After an undo the holding knob waits again, even where nothing moved the control: a move
    // away shows a ghost, one back over the value takes over.
    router.resetPickups();
    // The control is at 7.9 and this position is 15.7. Before the reset the knob held the control
    // and would have moved it. The next position, 5, is 3.9 and crosses 7.9, which takes over
    // again.
    send(7, 20);
    flush();
    EXPECT_DOUBLE_EQ(dials[id].value, 10 * 100.0 / 127);
    EXPECT_TRUE(router.ghosts().contains(id));
    send(7, 5);
    flush();
    EXPECT_DOUBLE_EQ(dials[id].value, 5 * 100.0 / 127);
    EXPECT_TRUE(router.ghosts().isEmpty());
}

TEST_F(MIDIEditorRouterTest, RelativeTicksAddUpAndAFlushAppliesEachControlOnce)
{
    const QString id = QStringLiteral("fx.1.in");
    struct Case {
        const char *what;
        Encoding encoding;
        double step;
        double quantum;
        std::vector<int> values; // within one flush
        double expected;         // from 50
        int applies;
    };
    // The ticks are summed before the range limits them: 63 and 63 from 50 would reach 176 and
    // stop at 100. Binary offset counts from 64, so 62 is two steps down. With a step of 0.1 and a
    // quantum of 0.5, one tick moves 0.5. For positions only the last of the burst counts.
    const Case cases[] = {
        {"+1 and +1 make one move of two", Encoding::twosComplement, 1, 0, {1, 1}, 52, 1},
        {"two's complement 0 moves nothing", Encoding::twosComplement, 1, 0, {0}, 50, 0},
        {"binary offset 64 moves nothing", Encoding::binaryOffset, 1, 0, {64}, 50, 0},
        {"binary offset down", Encoding::binaryOffset, 1, 0, {62}, 48, 1},
        {"the quantum is the least step", Encoding::signMagnitude, 0.1, 0.5, {1}, 50.5, 1},
        {"clamped to the range", Encoding::twosComplement, 1, 0, {63, 63}, 100, 1},
        {"a burst of positions", Encoding::absolute, 1, 0, {0, 10, 20, 30, 40, 127}, 100, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        store.removeAll();
        Router::Knob &k = knob(id, 0, 100, 50);
        k.step = c.step;
        k.quantum = c.quantum;
        bind(id, cc(7));
        tune(id, [&](MIDIBinding &b) {
            b.encoding = c.encoding;
            b.takeover = MIDIBinding::Takeover::jump;
        });
        for (int value : c.values)
            send(7, value);
        // One call is scheduled per batch, however many messages came in, and even when they move
        // nothing.
        EXPECT_EQ(scheduled.size(), 1u);
        takeLog();
        flush();
        EXPECT_DOUBLE_EQ(dials[id].value, c.expected);
        EXPECT_EQ(dials[id].applies, c.applies);
        // Nothing moved: no turn began either.
        EXPECT_EQ(takeLog().contains(QStringLiteral("begin ") + id), c.applies > 0);
        // Closes the turn so that neither it nor its idle timer reaches into the next case.
        router.endTurn();
    }

    // A relative move, then an absolute one of a new binding before the flush: the absolute.
    store.removeAll();
    knob(id, 0, 100, 50);
    bind(id, cc(7));
    tune(id, [](MIDIBinding &b) {
        b.encoding = Encoding::twosComplement;
        b.takeover = MIDIBinding::Takeover::jump;
    });
    send(7, 5);
    tune(id, [](MIDIBinding &b) { b.encoding = Encoding::absolute; });
    send(7, 127);
    flush();
    EXPECT_EQ(dials[id].value, 100);
    // A count of 1 shows that the five ticks were dropped. Applying them first would have passed
    // through 55 and counted 2.
    EXPECT_EQ(dials[id].applies, 1);
}

TEST_F(MIDIEditorRouterTest, ZoomedEdgesTurnByTheZoomStepFromWhereTheyAre)
{
    const QString id = QStringLiteral("trim.start");
    Router::Knob &k = knob(id, 0, 1000, 400);
    // With a zoom step set, positions are read as differences from the previous one. The knob then
    // turns from its current value and needs no pickup.
    k.zoomStep = 2;
    bind(id, cc(7));
    send(7, 60); // only sets the origin
    flush();
    EXPECT_EQ(dials[id].applies, 0);
    // From the origin 60 this is +3, and the next message is -2. The sum of one tick times the
    // zoom step 2 moves 400 to 402 in a single apply.
    send(7, 63);
    send(7, 61);
    flush();
    EXPECT_EQ(dials[id].value, 402);
    EXPECT_EQ(dials[id].applies, 1);

    // A stepper of its own gets the ticks and the step instead.
    std::vector<std::pair<int, double>> steps;
    k.stepBy = [&](int ticks, double step) { steps.emplace_back(ticks, step); };
    tune(id, [](MIDIBinding &b) { b.invert = true; });
    send(7, 50); // a changed binding sets a new origin
    // Three up from the new origin 50, inverted to -3; the sign goes into the ticks and the step
    // stays 2. Without the new origin, the way from 61 to 50 would have been counted too.
    send(7, 53);
    flush();
    EXPECT_EQ(steps, (std::vector<std::pair<int, double>>{{-3, 2}}));
}

TEST_F(MIDIEditorRouterTest, TurnsEndBeforeTheNextKnobAndAfterTheIdleTime)
{
    knob(QStringLiteral("a"), 0, 127, 0);
    knob(QStringLiteral("b"), 0, 127, 0);
    for (const auto &[id, number] : {std::pair(QStringLiteral("a"), 1), {QStringLiteral("b"), 2}}) {
        bind(id, cc(number));
        tune(id, [](MIDIBinding &b) { b.encoding = Encoding::twosComplement; });
    }
    send(1, 1);
    flush();
    // The second move logs "begin" again but no "end" before it: the turn stays open across
    // flushes until another knob moves or the idle time runs out.
    send(1, 1);
    flush();
    send(2, 1);
    flush();
    // One millisecond short of the idle time of 400 ms, so b's turn must still be open here.
    clock.advance(399ms);
    EXPECT_EQ(takeLog(), (QStringList{"reveal a", "begin a", "apply a 1", "begin a", "apply a 2",
                                      "end a", "reveal b", "begin b", "apply b 1"}));
    clock.advance(1ms);
    EXPECT_EQ(takeLog(), QStringList{"end b"});

    // Learn mode, a pickup reset and stopping each end the turn at once.
    for (const std::function<void()> &ending : std::initializer_list<std::function<void()>>{
             [&] { router.setLearning(true); }, [&] { router.resetPickups(); },
             [&] { router.stop(); }}) {
        // Undoes the ending of the previous round, which may have left the router learning or
        // stopped.
        router.setLearning(false);
        router.start();
        send(2, 1);
        flush();
        takeLog();
        ending();
        EXPECT_EQ(takeLog(), QStringList{"end b"});
        // The idle timer must go with the turn, or it would fire later for a turn that has already
        // ended.
        EXPECT_EQ(clock.pendingCount(), 0u);
    }
}

TEST_F(MIDIEditorRouterTest, StoppingForgetsMovesAndLevelsAndStartingListensAgain)
{
    action(QStringLiteral("action.editor.undo"));
    knob(QStringLiteral("fx.1.in"), 0, 100, 80);
    bind(QStringLiteral("action.editor.undo"), cc(30));
    bind(QStringLiteral("fx.1.in"), cc(7));
    // Leaves a ghost at 0 against the value 80, which must outlive the stop.
    send(7, 0);
    flush();
    send(30, 127);
    send(7, 127); // queued, then dropped by the stop
    takeLog();

    router.stop();
    EXPECT_EQ(hub.subscriberCount(), 0);
    send(30, 0);
    // Runs the call that was scheduled before the stop. It must find nothing left to apply, so the
    // value stays at 80 although position 127 had passed over it.
    flush();
    EXPECT_TRUE(takeLog().isEmpty());
    EXPECT_EQ(dials[QStringLiteral("fx.1.in")].value, 80);
    EXPECT_TRUE(router.ghosts().contains(QStringLiteral("fx.1.in"))); // kept

    router.start();
    // Starting twice must not subscribe twice, or each message would arrive two times and perform
    // the action twice.
    router.start();
    EXPECT_EQ(hub.subscriberCount(), 1);
    // Through the hub: the level was forgotten, so 127 rises again.
    inputs.callbacks.deliver({0xB0, 30, 127}, 1);
    // The other tests call handle() directly. A message sent through the hub may arrive only after
    // deliver() has returned, so the test waits for the log to fill.
    ASSERT_TRUE(test::waitUntil([&] { return !log.isEmpty(); }));
    EXPECT_EQ(takeLog(), QStringList{"perform action.editor.undo"});
}

} // namespace
} // namespace quillo
