/*
 * Checks how a knob's encoding is found from one turn to the right and one to the left. `classify`
 * is tried alone on two lists of values; the session is then led through its phases by messages
 * passed straight to `receive`. Two kinds of time matter: the manual clock runs the quiet call and
 * the time-out, and the time stamped on a message lets the session see a pause by itself.
 */
#include "midi/MIDIHub.h"
#include "midi/MIDIKnobDetectSession.h"
#include "support/ManualMIDISchedule.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

using Encoding = MIDIBinding::Encoding;
using Phase = MIDIKnobDetectSession::Phase;

// The flag in the result says the knob is inverted. Steps are small numbers around a rest point:
// in two's complement 127 is -1 and 118 is 118 - 128 = -10; in binary offset 65 is +1 and 63 is -1
// around 64; in sign magnitude 65 is 64 + 1, so -1. Values that climb or fall along a turn mean an
// absolute knob. Two values in a turn are too few, and equal turns tell no direction.
TEST(MIDIKnobDetectTest, ClassifiesTheTwoTurns)
{
    struct Case {
        QList<quint8> right;
        QList<quint8> left;
        std::optional<std::pair<Encoding, bool>> expected;
    };
    const Case cases[] = {
        {{1, 1, 1}, {127, 127, 127}, std::pair{Encoding::twosComplement, false}},
        {{65, 65, 66}, {63, 62, 63}, std::pair{Encoding::binaryOffset, false}},
        {{1, 2, 1}, {65, 66, 65}, std::pair{Encoding::signMagnitude, false}},
        {{127, 127, 127}, {1, 1, 1}, std::pair{Encoding::twosComplement, true}},
        {{10, 20, 30, 40}, {40, 30, 20}, std::pair{Encoding::absolute, false}},
        {{40, 30, 20, 10}, {20, 30, 40}, std::pair{Encoding::absolute, true}},
        {{10, 10, 10}, {118, 118, 118}, std::pair{Encoding::twosComplement, false}},
        {{1, 1}, {127, 127, 127}, std::nullopt},
        {{1, 1, 1}, {1, 1, 1}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MIDIKnobDetectSession::classify(c.right, c.left), c.expected)
            << c.right.size() << " " << int(c.right.first());
}

// The hub gets no input factory and serves only to count the session's subscription. `at` stands
// still unless a test moves it, so by default turns end by the clock alone.
class MIDIKnobDetectSessionTest : public ::testing::Test
{
protected:
    MIDIKnobDetectSessionTest() : hub(nullptr), session(hub)
    {
        session.setSchedule(clock.schedule());
    }
    // Messages that came in at `at`.
    void send(std::initializer_list<int> values, int controller = 74, int status = 0xB0)
    {
        for (int v : values)
            session.receive({{quint8(status), quint8(controller), quint8(v)}, 1, at});
    }

    Clock::TimePoint at{};
    MIDIHub hub;
    MIDIKnobDetectSession session;
    test::ManualMIDISchedule clock;
};

TEST_F(MIDIKnobDetectSessionTest, RightThenLeftFindsTheKnob)
{
    session.start();
    EXPECT_EQ(session.phase(), Phase::turnRight);
    EXPECT_EQ(hub.subscriberCount(), 1);
    send({1, 1}, 74);
    // Controller 75 wins with three values against two. The two notes below also carry 74 and, if
    // counted, would give it four.
    send({1, 1, 1}, 75);      // another knob, busier
    send({64, 64}, 74, 0x90); // notes take no part
    clock.advance(MIDIKnobDetectSession::kQuietSeconds);
    EXPECT_EQ(session.phase(), Phase::turnLeft);
    send({127, 127}, 75);
    clock.advance(MIDIKnobDetectSession::kQuietSeconds);
    EXPECT_EQ(session.phase(), Phase::turnLeft); // too few values yet
    // The two earlier left values were kept through the quiet time, so this one makes three and
    // the next quiet call can decide.
    send({127}, 75);
    clock.advance(MIDIKnobDetectSession::kQuietSeconds);
    ASSERT_EQ(session.phase(), Phase::found);
    EXPECT_EQ(*session.detection(),
              (MIDIKnobDetection{{0, MIDISource::Kind::cc, 75}, Encoding::twosComplement, false}));
    EXPECT_EQ(hub.subscriberCount(), 0);
    // The old run's time-out does nothing.
    clock.advance(MIDIKnobDetectSession::kTimeoutSeconds);
    EXPECT_EQ(session.phase(), Phase::found);
}

TEST_F(MIDIKnobDetectSessionTest, APauseBetweenTheMessagesEndsATurnBeforeTheQuietCallComesDue)
{
    using namespace std::chrono_literals;
    session.start();
    send({1, 1, 1}, 75);
    // The GUI thread gets to the left turn before the quiet call: their times tell the pause.
    at += 500ms;
    send({1}, 75);
    EXPECT_EQ(session.phase(), Phase::turnRight); // a pause shorter than the quiet time
    // The clock has not moved, so the 700 ms between message times must end the right turn. The
    // first 127 already belongs to the left turn: without it only two values would be there, too
    // few for a result.
    at += 700ms;
    send({127, 127, 127}, 75);
    EXPECT_EQ(session.phase(), Phase::turnLeft);
    clock.advance(MIDIKnobDetectSession::kQuietSeconds);
    ASSERT_EQ(session.phase(), Phase::found);
    EXPECT_EQ(*session.detection(),
              (MIDIKnobDetection{{0, MIDISource::Kind::cc, 75}, Encoding::twosComplement, false}));
}

TEST_F(MIDIKnobDetectSessionTest, TooFewValuesEndUnclearAndANewRunStartsClean)
{
    session.start();
    send({1, 1});
    clock.advance(MIDIKnobDetectSession::kQuietSeconds);
    EXPECT_EQ(session.phase(), Phase::turnRight);
    clock.advance(MIDIKnobDetectSession::kTimeoutSeconds);
    EXPECT_EQ(session.phase(), Phase::unclear);
    EXPECT_EQ(hub.subscriberCount(), 0);

    session.start();
    // The abandoned run is one second short of its time-out. Advancing by 2 after the restart
    // passes that moment, while the new run is only two seconds old and must still be waiting for
    // the right turn.
    clock.advance(MIDIKnobDetectSession::kTimeoutSeconds - 1);
    session.start(); // the first time-out no longer counts
    clock.advance(2);
    EXPECT_EQ(session.phase(), Phase::turnRight);
    session.cancel();
    EXPECT_EQ(session.phase(), Phase::idle);
    EXPECT_EQ(hub.subscriberCount(), 0);
}

} // namespace
} // namespace quillo
