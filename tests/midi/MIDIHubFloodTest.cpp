#include "midi/MIDIHub.h"
#include "support/FakeMIDIInput.h"
#include "support/JackServer.h"
#include "support/LogCapture.h"
#include "support/VirtualMIDIController.h"
#include "support/Wait.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace quillo {
namespace {

using namespace std::chrono_literals;

// A faulty controller (or a MIDI loop) floods a real JACK port while the hub's subscriber takes
// a millisecond a message: far less than comes in. The GUI loop keeps turning, seen by a timer
// of the test's that keeps ticking while messages wait, and the waiting messages stay bounded.
TEST(MIDIHubFloodTest, AFloodOnARealPortLeavesTheGuiLoopTurningAndTheQueueBounded)
{
    test::JackServer jack;
    if (!jack.whyNot().isEmpty())
        GTEST_SKIP() << jack.whyNot().toStdString();
    MIDIHub hub([](MIDIInputBackend::Callbacks callbacks) {
        return makeRtMidiInput(std::move(callbacks), MIDIInputApi::jack);
    });
    std::atomic<bool> stop{false};
    hub.subscribe([&](const MIDIHub::Event &) {
        if (!stop)
            std::this_thread::sleep_for(1ms); // a subscriber's work on each message
    });
    test::VirtualMIDIController controller(hub, MIDIInputApi::jack, &jack);
    ASSERT_TRUE(controller.connect());

    // The flood gives up once far more waits than the hub may keep, so that a hub without a
    // bound fails here instead of taking the machine's memory.
    constexpr int kGiveUpAt = 20 * MIDIHub::kMaxPending;
    std::atomic<bool> overran{false};
    std::atomic<int> mostWaiting{0};
    std::thread flood([&] {
        for (int i = 0; !stop; ++i) {
            // A knob swept up and down, a few notes between.
            if (i % 64 == 0)
                controller.send({0x90, 60, 100});
            controller.send({0xB0, 7, static_cast<unsigned char>(i % 128)});
            const int waiting = hub.pendingCount();
            mostWaiting = std::max(mostWaiting.load(), waiting);
            if (waiting > kGiveUpAt) {
                overran = true;
                return;
            }
            std::this_thread::yield();
        }
    });

    // Ticks that came while the flood kept the hub behind.
    constexpr int kTicks = 20;
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (hub.pendingCount() > 0)
            ++ticks;
    });
    ticker.start();
    const bool turned = test::waitUntil([&] { return ticks >= kTicks || overran; });
    stop = true;
    flood.join();
    ticker.stop();

    ASSERT_FALSE(overran) << "more than " << kGiveUpAt << " messages waited";
    EXPECT_TRUE(turned);
    EXPECT_GE(ticks, kTicks);
    EXPECT_LE(mostWaiting.load(), MIDIHub::kMaxPending);
    // Once the flood ends, what waits is handed on.
    EXPECT_TRUE(test::waitUntil([&] { return hub.pendingCount() == 0; }));
}

// A subscriber may end the hub (a window closing on a key) while a batch is handed on: the rest
// of the batch goes nowhere.
TEST(MIDIHubFloodTest, ASubscriberMayEndTheHubInTheMiddleOfABatch)
{
    test::FakeMIDIInputs inputs;
    auto hub = std::make_unique<MIDIHub>(inputs.factory());
    int heard = 0;
    hub->subscribe([&](const MIDIHub::Event &) {
        ++heard;
        hub.reset();
    });
    for (quint8 value = 0; value < 3; ++value)
        inputs.callbacks.deliver({0xB0, 1, value}, 1);
    ASSERT_TRUE(test::waitUntil([&] { return !hub; }));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(inputs.open, 0);
}

// The hub behind its input, played without the event loop turning: what waits, and what the
// subscriber then gets, message by message.
class MIDIHubBehindTest : public ::testing::Test
{
protected:
    MIDIHubBehindTest() : hub(inputs.factory())
    {
        hub.subscribe([this](const MIDIHub::Event &event) { heard.push_back(event); });
    }

    Clock::TimePoint at(int ms) const { return start + std::chrono::milliseconds(ms); }
    void send(MIDIMessage message, int ms, quint32 source = 1)
    {
        inputs.now = at(ms);
        inputs.callbacks.deliver(message, source);
    }
    // Sends `count` notes, each at `ms`, and expects them.
    void sendNotes(int count, int ms)
    {
        for (int i = 0; i < count; ++i) {
            const MIDIMessage note{quint8(i % 2 == 0 ? 0x90 : 0x80), 60, quint8(i % 2 == 0)};
            send(note, ms);
            expected.push_back({note, 1, at(ms)});
        }
    }
    bool heardAll() const
    {
        return test::waitUntil([&] { return heard.size() >= expected.size(); }) &&
               heard.size() == expected.size();
    }

    test::FakeMIDIInputs inputs;
    MIDIHub hub;
    const Clock::TimePoint start = inputs.now;
    std::vector<MIDIHub::Event> heard;
    std::vector<MIDIHub::Event> expected;
};

// Below `kCoalesceFrom` every value of a knob waits (knob detection counts them, an encoder's
// steps add up). Past it a control's new value takes the place of its waiting one, with its
// time; notes stay, each with its time, and so do a button's press and release: MIDI learn
// tells a momentary button from a latching one by the time between them.
TEST_F(MIDIHubBehindTest, PastTheThresholdAControlsLatestValueWaitsBesideEveryNoteAndButtonEdge)
{
    for (int i = 0; i < MIDIHub::kCoalesceFrom; ++i) {
        send({0xB0, 1, 1}, i); // an encoder turning right
        expected.push_back({{0xB0, 1, 1}, 1, at(i)});
    }
    const std::pair<MIDIMessage, int> played[] = {
        {{0xB0, 7, 10}, 300},  {{0x90, 36, 100}, 301}, {{0xB0, 7, 20}, 302},
        {{0x80, 36, 0}, 303},  {{0xB0, 7, 30}, 304},   {{0xB0, 20, 127}, 400},
        {{0xB0, 20, 0}, 450},  {{0xB0, 20, 127}, 600}, {{0xB0, 20, 100}, 700},
        {{0xB0, 1, 127}, 701}, {{0xE0, 0, 64}, 800},   {{0xE0, 0, 70}, 801},
        {{0xD0, 5, 0}, 802},   {{0xD0, 9, 0}, 803},    {{0xC0, 3, 0}, 804},
        {{0xC0, 3, 0}, 805},
    };
    for (const auto &[message, ms] : played)
        send(message, ms);
    send({0xB0, 7, 90}, 900, 2); // the same control on another device is another control
    const std::vector<MIDIHub::Event> waits = {
        {{0xB0, 7, 30}, 1, at(304)},   {{0x90, 36, 100}, 1, at(301)}, {{0x80, 36, 0}, 1, at(303)},
        {{0xB0, 20, 127}, 1, at(400)}, {{0xB0, 20, 0}, 1, at(450)},   {{0xB0, 20, 100}, 1, at(700)},
        {{0xB0, 1, 127}, 1, at(701)},  {{0xE0, 0, 70}, 1, at(801)},   {{0xD0, 9, 0}, 1, at(803)},
        {{0xC0, 3, 0}, 1, at(804)},    {{0xC0, 3, 0}, 1, at(805)},    {{0xB0, 7, 90}, 2, at(900)},
    };
    expected.insert(expected.end(), waits.cbegin(), waits.cend());
    EXPECT_EQ(hub.pendingCount(), int(expected.size()));
    ASSERT_TRUE(heardAll());
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(hub.pendingCount(), 0);
}

// Past `kKeepEdgesFrom` a control change takes its control's waiting place whichever side of
// the middle it is on; at `kMaxPending` a message that has no waiting place to take is dropped
// (with a warning), while a waiting control still gets its latest value.
TEST_F(MIDIHubBehindTest, FarBehindTheQueueStopsAtItsBoundAndStillTakesTheLatestValues)
{
    test::LogCapture log("quillo.midi");
    sendNotes(MIDIHub::kKeepEdgesFrom - 1, 0);
    send({0xB0, 20, 127}, 100);
    send({0xB0, 20, 0}, 101);
    expected.push_back({{0xB0, 20, 0}, 1, at(101)});
    sendNotes(MIDIHub::kMaxPending - MIDIHub::kKeepEdgesFrom, 200);
    EXPECT_EQ(hub.pendingCount(), MIDIHub::kMaxPending);
    send({0x90, 61, 100}, 300); // dropped
    send({0xB0, 21, 5}, 301);   // a control with no waiting place: dropped
    send({0xB0, 20, 127}, 302);
    expected.at(MIDIHub::kKeepEdgesFrom - 1) = {{0xB0, 20, 127}, 1, at(302)};
    EXPECT_EQ(hub.pendingCount(), MIDIHub::kMaxPending);

    ASSERT_TRUE(heardAll());
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(log.lines().filter(QStringLiteral("dropped")).size(), 1)
        << log.lines().join('\n').toStdString();

    // With the queue emptied, every message comes through again.
    heard.clear();
    send({0xB0, 21, 6}, 400);
    ASSERT_TRUE(test::waitUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard.front(), (MIDIHub::Event{{0xB0, 21, 6}, 1, at(400)}));
}

} // namespace
} // namespace quillo
