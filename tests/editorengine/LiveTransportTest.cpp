/*
 * Drives a live transport against a real engine and a fake host, and checks how their time scales
 * are converted. Resume and seek times are source seconds, slices and ticks use output seconds,
 * and the engine counts plan frames. Tests set the host's values, play, and then read the engine's
 * state copy and the ticks the transport sends. Those ticks pile up in the fixture, so they are
 * cleared before an action whose reports are counted.
 */
#include "audio/AudioPlayerService.h"
#include "audio/SampleEditorEngine.h"
#include "audio/SampleEditorTransport.h"
#include "core/Clock.h"
#include "platform/AudioStream.h"

#include <QCoreApplication>

#include "FakeTransportHost.h"
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace quillo::live_transport {
namespace {

// One frame is one millisecond, so frame numbers in the checks read as output times in ms.
constexpr double kRate = 1000;

using FakeHost = test::FakeTransportHost;

// A live transport on a 10 s engine at 1 kHz whose trim starts at 1 s.
class LiveTransportTest : public testing::Test
{
protected:
    LiveTransportTest()
    {
        auto buffer = std::make_shared<AudioBuffer>(1, 10000);
        std::fill(buffer->samples.begin(), buffer->samples.end(), 0.25f);
        buffer->frameLength = 10000;
        engine = std::make_shared<SampleEditorEngine>(
            SampleEditorEngine::LoadedSource{buffer, {kRate, 1, AudioEncoding::lpcm, 32, true}},
            true, [] { return std::make_unique<PullAudioStream>(); }, clock);
        // The plan is 8000 frames long and its frame 0 is source second 1, so source time t lands
        // on frame (t - 1) * 1000.
        recipe = SampleProcessing::defaultRecipe({1, 9});
        transport = std::make_unique<LiveTransport>(engine, player, recipe);
        transport->setHost(&host);
        transport->onTick = [this](const SampleEditorTick &tick) { ticks.push_back(tick); };
    }

    // Clock, player and host are declared before the transport, so they are still alive when it is
    // destroyed.
    ManualClock clock;
    AudioPlayerService player;
    std::shared_ptr<SampleEditorEngine> engine;
    SampleProcessing recipe;
    FakeHost host;
    std::unique_ptr<LiveTransport> transport;
    std::vector<SampleEditorTick> ticks;
};

TEST_F(LiveTransportTest, MissingSliceOrHostPlaysNothing)
{
    EXPECT_FALSE(transport->play(PlaybackTarget::sliceAt(3), false));
    EXPECT_FALSE(engine->isPlaying());
    // Neither slice 3 nor the empty value that playing everything sets.
    EXPECT_EQ(host.playingSlice, std::optional<int>(-1));

    transport->setHost(nullptr);
    EXPECT_FALSE(transport->play(PlaybackTarget::all(), false));
    EXPECT_FALSE(transport->isPlaying());
    EXPECT_TRUE(ticks.empty());
}

TEST_F(LiveTransportTest, PlayAllResumesFromTheHostsSourceTime)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        std::optional<double> resume;
        bool reverse;
        std::int64_t playhead;
    };
    // 2.5 s is 1.5 s into the trim, hence frame 1500, or 8000 - 1500 = 6500 when reversed. 1.0019
    // s gives 1.9, cut to 1. Converting NaN or 1e300 to an integer is undefined in C++, so those
    // rows need a limit applied before the conversion; the highest start is the last frame, 7999.
    const Case cases[] = {
        {"from the start", {}, false, 0},     {"resume inside", 2.5, false, 1500},
        {"resume reversed", 2.5, true, 6500}, {"truncated toward zero", 1.0019, false, 1},
        {"before the trim", 0.2, false, 0},   {"NaN", kNaN, false, 0},
        {"far beyond", 1e300, false, 7999},   {"far before", -1e300, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the report left by the stop at the end of the previous round.
        ticks.clear();
        host.resume = c.resume;
        recipe.reverse = c.reverse;
        transport->setProcessing(recipe);
        ASSERT_TRUE(transport->play(PlaybackTarget::all(), false));
        EXPECT_EQ(host.playingSlice, std::nullopt);
        EXPECT_EQ(engine->stateCopy().playhead, c.playhead);
        ASSERT_EQ(ticks.size(), 1u);
        EXPECT_EQ(ticks[0].kind, SampleEditorTick::Kind::levels);
        EXPECT_TRUE(ticks[0].levels.playing);
        EXPECT_DOUBLE_EQ(ticks[0].levels.time, static_cast<double>(c.playhead) / kRate);
        transport->stop();
    }
}

TEST_F(LiveTransportTest, SeekAnswersWhatTheEngineDid)
{
    EXPECT_FALSE(transport->seek(3, true)) << "nothing plays";
    host.slices[0] = {1.0, 0.5}; // output seconds 1 … 1.5: source 2 … 2.5
    ASSERT_TRUE(transport->play(PlaybackTarget::sliceAt(0), true));
    EXPECT_EQ(host.playingSlice, std::optional<int>(0));
    for (const bool slicePlaying : {true, false}) {
        SCOPED_TRACE(slicePlaying);
        ticks.clear();
        // Source 2.2 s is output 1.2 s, inside the slice, so the range stays and the answer is
        // false whichever flag is passed.
        EXPECT_FALSE(transport->seek(2.2, slicePlaying));
        EXPECT_EQ(engine->stateCopy().playhead, 1200);
        ASSERT_EQ(ticks.size(), 1u);
        EXPECT_EQ(ticks[0].kind, SampleEditorTick::Kind::time);
        EXPECT_DOUBLE_EQ(ticks[0].time, 1.2);
    }
    // Source 6 s is frame 5000, past the slice's end at 1500.
    EXPECT_TRUE(transport->seek(6, false)) << "outside the slice: the whole plan";
    EXPECT_EQ(engine->stateCopy().rangeEnd, 8000);
}

TEST_F(LiveTransportTest, LoopedSliceFollowsAnEditOfItsBoundaries)
{
    host.slices[1] = {2.0, 1.0};
    ASSERT_TRUE(transport->play(PlaybackTarget::sliceAt(1), true));
    EXPECT_EQ(engine->stateCopy().rangeStart, 2000);
    EXPECT_EQ(engine->stateCopy().rangeEnd, 3000);

    host.slices[1] = {2.5, 2.0};
    recipe.gainDB = -3;
    transport->setProcessing(recipe);
    // Lets any change the transport has queued take effect before the state is read.
    QCoreApplication::sendPostedEvents();
    const auto state = engine->stateCopy();
    EXPECT_EQ(state.rangeStart, 2500);
    EXPECT_EQ(state.rangeEnd, 4500);
    // The plan holds its gain in two factors, so their product is compared: -3 dB is about 0.708.
    EXPECT_NEAR(state.plan->scale * state.plan->outputGain, std::pow(10.0, -3.0 / 20), 1e-6);
}

TEST_F(LiveTransportTest, EngineReportsReachTheViewModel)
{
    ASSERT_TRUE(transport->play(PlaybackTarget::all(), false));
    ASSERT_TRUE(transport->isPlaying());
    ticks.clear();
    transport->stop();
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_FALSE(ticks[0].levels.playing);
    EXPECT_FALSE(transport->isPlaying());
    EXPECT_EQ(transport->playheadSeconds(), std::nullopt);

    ASSERT_TRUE(transport->play(PlaybackTarget::all(), false));
    ticks.clear();
    auto *stream = dynamic_cast<PullAudioStream *>(engine->stream());
    ASSERT_NE(stream, nullptr);
    // Runs the callback directly, without losing a stream.
    engine->onOutputLost();
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.back().kind, SampleEditorTick::Kind::outputLost);
    EXPECT_FALSE(transport->isPlaying());

    // The fixture still holds the engine, so the engine outlives the transport that hooked into
    // it.
    transport.reset();
    engine->stop(); // the callbacks of a transport that is gone do nothing
}

} // namespace
} // namespace quillo::live_transport
