/*
 * Checks how the hub opens and closes its input as subscribers come and go, how it carries
 * messages from another thread to them, and how the monitor turns messages into lines of text.
 * Most tests run on a fake input whose names, arrival times and count of open inputs the test can
 * set or read. Monitor tests either call `receive` directly or deliver through the hub, where the
 * event loop has to turn before anything arrives. The monitor's frames and its light follow a
 * manual clock, so they pass only when a test advances it.
 */
#include "midi/MIDIHub.h"

#include "midi/MIDIMappingStore.h"
#include "midi/MIDIMonitor.h"
#include "support/FakeMIDIInput.h"
#include "support/ManualMIDISchedule.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <thread>

namespace quillo {
namespace {

TEST(MIDIHubTest, TheInputIsOpenExactlyWhileSomebodyListens)
{
    // `opened` counts openings over the whole test and `open` those still held. Two subscribers
    // share one input, so `opened` stays at 1 until the hub has closed and a later subscriber
    // opens it again.
    test::FakeMIDIInputs inputs;
    inputs.names = {QStringLiteral("Knobs"), QStringLiteral("Pads")};
    MIDIHub hub(inputs.factory());
    EXPECT_EQ(inputs.open, 0);
    const int first = hub.subscribe([](const MIDIHub::Event &) {});
    const int second = hub.subscribe([](const MIDIHub::Event &) {});
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(inputs.opened, 1);
    EXPECT_EQ(hub.sourceNames(), inputs.names);
    hub.unsubscribe(first);
    // An unknown token is ignored: the input stays open for the second subscriber.
    hub.unsubscribe(12345);
    EXPECT_EQ(inputs.open, 1);
    hub.unsubscribe(second);
    EXPECT_EQ(inputs.open, 0);
    EXPECT_FALSE(hub.isListening());
    EXPECT_EQ(hub.sourceNames(), inputs.names); // the last names stay
    // A new subscriber opens a new input; tokens are not reused.
    EXPECT_EQ(hub.subscribe([](const MIDIHub::Event &) {}), second + 1);
    EXPECT_EQ(inputs.opened, 2);
}

TEST(MIDIHubTest, SubscribersGetEveryMessageInOrderOnTheGuiThreadWithTheInputsTime)
{
    using namespace std::chrono_literals;
    test::FakeMIDIInputs inputs;
    inputs.names = {QStringLiteral("Knobs")};
    MIDIHub hub(inputs.factory());
    QStringList calls;
    std::vector<Clock::TimePoint> times;
    int selfToken = 0;
    // The callback reads `selfToken` by reference when it runs, which is after `subscribe` has
    // returned and the token is stored. Unsubscribing there must not upset the broadcast in
    // progress: the first message still reaches the second subscriber (a1, b1), while the second
    // message reaches that one alone (b2).
    selfToken = hub.subscribe([&](const MIDIHub::Event &event) {
        calls << QStringLiteral("a%1").arg(event.message.data1);
        hub.unsubscribe(selfToken); // the others of this broadcast still get it
    });
    hub.subscribe([&](const MIDIHub::Event &event) {
        calls << QStringLiteral("b%1").arg(event.message.data1);
        times.push_back(event.at);
    });
    const Clock::TimePoint start = inputs.now;
    std::thread sender([&] {
        inputs.callbacks.deliver({0xB0, 1, 10}, 1);
        inputs.now += 300ms;
        inputs.callbacks.deliver({0xB0, 2, 10}, 1);
    });
    // Both messages are in before the event loop turns, so they wait together. The join also ends
    // the sender's writes to `inputs.now`, and the 300 ms between the messages exist only in that
    // faked time.
    sender.join();
    ASSERT_TRUE(test::waitUntil([&] { return calls.size() == 3; }));
    EXPECT_EQ(calls, (QStringList{"a1", "b1", "b2"}));
    // When the messages came in, not when the GUI thread got to them.
    EXPECT_EQ(times, (std::vector<Clock::TimePoint>{start, start + 300ms}));
    // Source numbers count from 1, so 1 is the first name. A number with no name, such as 7 here,
    // gives the general "MIDI".
    EXPECT_EQ(hub.sourceName(1), "Knobs");
    EXPECT_EQ(hub.sourceName(7), "MIDI");

    inputs.names.append(QStringLiteral("Pads"));
    // The hub keeps its own list of names and reads the input's again on this callback; changing
    // `inputs.names` alone is not enough.
    inputs.callbacks.sourcesChanged();
    EXPECT_EQ(hub.sourceNames().size(), 2);
}

TEST(MIDIHubTest, TheSequencerInputWithoutASequencerHasNoSourcesAndNothingFails)
{
    MIDIHub hub; // RtMidi on the ALSA sequencer
    const int token = hub.subscribe([](const MIDIHub::Event &) {});
    EXPECT_TRUE(hub.isListening());
    // Sources are checked only where the machine has no sequencer device. With one, the list
    // depends on what is plugged in, but subscribing has to work either way.
    if (!QFile::exists(QStringLiteral("/dev/snd/seq"))) {
        EXPECT_TRUE(hub.sourceNames().isEmpty());
    }
    hub.unsubscribe(token);
    EXPECT_FALSE(hub.isListening());
}

// Members are built in the order they are declared: `defaults` needs the tree's path, `store`
// needs `defaults`, and `monitor` needs both `hub` and `store`. Keep that order when adding a
// member.
class MIDIMonitorTest : public ::testing::Test
{
protected:
    MIDIMonitorTest()
        : defaults(tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat),
          store(defaults), hub(inputs.factory()), monitor(hub, store)
    {
        inputs.names = {QStringLiteral("Knobs")};
        monitor.setSchedule(clock.schedule());
    }

    test::TestTree tree;
    QSettings defaults;
    MIDIMappingStore store;
    test::FakeMIDIInputs inputs;
    MIDIHub hub;
    MIDIMonitor monitor;
    test::ManualMIDISchedule clock;
};

// The channel shown is the status byte's low four bits plus one, so 0x99 is CH 10. Pitch joins two
// 7-bit halves, low one first, and takes off the middle: {127, 127} is 127 * 128 + 127 - 8192 =
// 8191, and {0, 64} is 64 * 128 - 8192 = 0.
TEST_F(MIDIMonitorTest, DescribesEveryKindOfMessage)
{
    struct Case {
        MIDIMessage message;
        const char *text;
    };
    const Case cases[] = {
        {{0xB0, 7, 100}, "CC 7 · CH 1 · 100"},     {{0x99, 60, 127}, "NOTE ON 60 · CH 10 · 127"},
        {{0x90, 60, 0}, "NOTE OFF 60 · CH 1 · 0"}, {{0x80, 60, 0}, "NOTE OFF 60 · CH 1 · 0"},
        {{0xA0, 60, 5}, "POLY AT 60 · CH 1 · 5"},  {{0xC2, 5, 0}, "PROG 5 · CH 3"},
        {{0xD1, 64, 0}, "AT · CH 2 · 64"},         {{0xE0, 127, 127}, "PITCH · CH 1 · +8191"},
        {{0xE0, 0, 0}, "PITCH · CH 1 · -8192"},    {{0xE0, 0, 64}, "PITCH · CH 1 · 0"},
        {{0xBF, 1, 2}, "CC 1 · CH 16 · 2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MIDIMonitor::describe(c.message), QString::fromUtf8(c.text)) << c.text;
}

TEST_F(MIDIMonitorTest, ABurstPublishesItsLastEightOncePerFrameAndNamesBoundControls)
{
    MIDIBinding cc;
    cc.source = {0, MIDISource::Kind::cc, 1};
    cc.controlID = QStringLiteral("not.in.catalogue");
    MIDIBinding note;
    note.source = {0, MIDISource::Kind::note, 60};
    note.controlID = QStringLiteral("pad");
    MIDIBinding named;
    named.source = {0, MIDISource::Kind::cc, 74};
    named.controlID = QStringLiteral("output.compRatio");
    store.setBindings({cc, note, named});
    monitor.start();

    // Twelve messages in one frame get the ids 1 to 12. Eight lines are kept, newest first, so the
    // list runs from 12 down to 5.
    for (int i = 0; i < 12; ++i)
        monitor.receive({{0xB0, 1, quint8(i)}, 1});
    EXPECT_TRUE(monitor.lines().isEmpty());
    clock.advance(MIDIMonitor::kFrameSeconds);
    ASSERT_EQ(monitor.lines().size(), 8);
    EXPECT_EQ(monitor.lines().first().id, 12);
    EXPECT_EQ(monitor.lines().last().id, 5);
    EXPECT_EQ(monitor.lines().first().device, "Knobs");
    // A control the catalogue does not know is shown by its ID.
    EXPECT_EQ(monitor.lines().first().bound, "not.in.catalogue");
    EXPECT_TRUE(monitor.lit());

    monitor.receive({{0x90, 60, 0}, 9}); // a Note On at 0 is a Note Off: never bound
    monitor.receive({{0x90, 60, 100}, 9});
    monitor.receive({{0xB0, 74, 3}, 1});
    // The newest line is at 0, so the three messages above are read back in reverse: CC 74, the
    // Note On at 100, then the one at 0. Source 9 has no name, hence "MIDI" as its device.
    clock.advance(MIDIMonitor::kFrameSeconds);
    EXPECT_EQ(monitor.lines().at(0).bound, "Comp ratio"); // the catalogue's name
    EXPECT_EQ(monitor.lines().at(1).bound, "pad");
    EXPECT_EQ(monitor.lines().at(2).bound, std::nullopt);
    EXPECT_EQ(monitor.lines().at(2).device, "MIDI");
    clock.advance(MIDIMonitor::kLightSeconds);
    EXPECT_FALSE(monitor.lit());

    monitor.clear();
    EXPECT_TRUE(monitor.lines().isEmpty());
}

TEST_F(MIDIMonitorTest, StartAndStopHoldOneSubscription)
{
    monitor.start();
    monitor.start();
    EXPECT_EQ(hub.subscriberCount(), 1);
    inputs.callbacks.deliver({0xB0, 3, 4}, 1);
    // Two steps lie between delivery and a line: the event loop hands the message to the monitor,
    // then a frame publishes it. The clock is advanced on each try because a frame is only of use
    // once the message has arrived.
    ASSERT_TRUE(test::waitUntil([&] {
        clock.advance(MIDIMonitor::kFrameSeconds);
        return !monitor.lines().isEmpty();
    }));
    // Ending the monitor's subscription also closes the input, since nobody else listens. The
    // published lines stay until they are cleared.
    monitor.stop();
    EXPECT_EQ(hub.subscriberCount(), 0);
    EXPECT_EQ(inputs.open, 0);
    EXPECT_EQ(monitor.lines().size(), 1);
}

} // namespace
} // namespace quillo
