/*
 * Tests the live sample engine without a sound card: most sources live in memory, streams hand out
 * their output when pulled, and idle time passes when the clock is advanced. Typically a test
 * plays a recipe, pulls blocks as the audio side would, and compares the samples, the state copy
 * or the reports from a manual tick. Plan frame 0 appears at the output index equal to the limiter
 * latency, so sample checks count from there. The last tests cover loading real files from a
 * temporary folder and the order of calls when a stream is warmed up ahead of use.
 */
#include "audio/SampleEditorEngine.h"

#include "core/Clock.h"
#include "platform/AudioStream.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include "../support/SoundFiles.h"
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <sndfile.h>
#include <string>
#include <vector>

namespace quillo::sample_editor_engine {
namespace {

using namespace std::chrono_literals;
using Engine = SampleEditorEngine;

constexpr double kRate = 48000;

// Engines over in-memory sources, their streams pulled on the test thread.
class EngineTest : public testing::Test
{
protected:
    // Builds an engine over the given samples and routes its reports into the fixture. isFloat
    // changes only the declared format: the samples are stored as floats either way, so an integer
    // source can hold 1.3. The sample count should be a multiple of channels, since 201 samples in
    // 2 channels make 100 frames and the last sample falls outside them.
    std::shared_ptr<Engine> make(std::vector<float> interleaved, int channels, double rate = kRate,
                                 bool isFloat = true)
    {
        auto buffer = std::make_shared<AudioBuffer>(
            channels, static_cast<qint64>(interleaved.size()) / channels);
        buffer->samples = std::move(interleaved);
        buffer->frameLength = buffer->frameCapacity;
        AudioFileFormat format{rate, channels, AudioEncoding::lpcm, isFloat ? 32 : 16, isFloat};
        // The factory shares this flag with the fixture and looks at it when a stream is made, so
        // a test can make later opens fail on an engine that already exists.
        auto failOpen = m_failOpen;
        auto engine = std::make_shared<Engine>(
            Engine::LoadedSource{buffer, format}, true,
            [this, failOpen] {
                ++m_streamsMade;
                auto stream = std::make_unique<PullAudioStream>();
                if (*failOpen)
                    stream->failNextOpen(QStringLiteral("no device"));
                return stream;
            },
            m_clock);
        engine->onTick = [this](const Engine::Levels &levels) { m_ticks.push_back(levels); };
        engine->onOutputLost = [this] { ++m_lost; };
        return engine;
    }

    static SampleProcessing wholeRecipe(std::int64_t frames, double rate = kRate)
    {
        return SampleProcessing::defaultRecipe({0, static_cast<double>(frames) / rate});
    }

    static std::vector<std::vector<float>> pull(Engine &engine, qint64 frames)
    {
        auto *stream = dynamic_cast<PullAudioStream *>(engine.stream());
        // ASSERT_NE can't be used in a function that returns a value, hence the empty result as a
        // fallback.
        EXPECT_NE(stream, nullptr);
        return stream ? stream->pull(frames) : std::vector<std::vector<float>>{};
    }

    // The value tells the source frame: in a ramp of 1000 frames, 0.25 is frame 250. It stays
    // below 1, so nothing clips.
    static std::vector<float> ramp(std::int64_t frames)
    {
        std::vector<float> samples(static_cast<std::size_t>(frames));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float>(i) / static_cast<float>(frames);
        return samples;
    }

    ManualClock m_clock;
    std::shared_ptr<bool> m_failOpen = std::make_shared<bool>(false);
    int m_streamsMade = 0;
    std::vector<Engine::Levels> m_ticks;
    int m_lost = 0;
};

TEST_F(EngineTest, OneShotEndsInsideABlockFlushesTheLimiterAndTheNextTickStops)
{
    auto engine = make(std::vector<float>(1000, 0.5f), 1);
    const SampleProcessing recipe = wholeRecipe(1000);
    engine->apply(recipe, nullptr, false);
    engine->play(recipe, 0, 0, true, false, 0, true);
    const std::int64_t latency = engine->stateCopy().limiterLatencyFrames;
    // The second block runs 24 frames past the end of the source (2 * 512 - 1000). A latency of 24
    // or less would be flushed within it and leave nothing for the flushing check.
    ASSERT_GT(latency, 24);

    auto first = pull(*engine, 512);
    EXPECT_TRUE(engine->stateCopy().playing);
    auto second = pull(*engine, 512);
    Engine::State state = engine->stateCopy();
    EXPECT_FALSE(state.playing);
    EXPECT_EQ(state.playhead, 1000);
    EXPECT_EQ(state.flushing, latency - 24);

    std::vector<float> out = first[0];
    out.insert(out.end(), second[0].begin(), second[0].end());
    for (int i = 0; i < 3; ++i) {
        const auto more = pull(*engine, 512);
        out.insert(out.end(), more[0].begin(), more[0].end());
        EXPECT_EQ(more[0], more[1]) << "a mono source plays on both channels";
    }
    EXPECT_EQ(engine->stateCopy().flushing, 0);
    EXPECT_FLOAT_EQ(out[static_cast<std::size_t>(latency - 1)], 0.0f);
    EXPECT_NEAR(out[static_cast<std::size_t>(latency)], 0.5f, 1e-6);
    EXPECT_NEAR(out[static_cast<std::size_t>(latency + 999)], 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(out[static_cast<std::size_t>(latency + 1000)], 0.0f);

    // Playback has already ended during the pull. The tick notices it, reports the last peak of
    // about -6.02 dB, then stops the engine and leaves the idle timer armed.
    m_ticks.clear();
    engine->tick();
    ASSERT_EQ(m_ticks.size(), 2u) << "the tick's report, then the stop's";
    EXPECT_FALSE(m_ticks[0].playing);
    EXPECT_FALSE(m_ticks[0].ringing);
    EXPECT_NEAR(m_ticks[0].peakDB, 20 * std::log10(0.5), 0.01);
    EXPECT_EQ(m_ticks[1], Engine::Levels{});
    EXPECT_TRUE(engine->idleTimerArmed());
}

TEST_F(EngineTest, LoopWithSustainRegionRepeatsTheRegionAndPositionFollows)
{
    auto engine = make(ramp(1000), 1);
    SampleProcessing recipe = wholeRecipe(1000);
    recipe.loopRegion = SampleLoopRegion{200 / kRate, 600 / kRate};
    engine->play(recipe, 0, 0, true, true, 0, true);
    const std::int64_t latency = engine->stateCopy().limiterLatencyFrames;

    const auto out = pull(*engine, 2000);
    // The first pass plays frames 0 to 599, then the region repeats: output frame 600 is plan
    // frame 200, 999 is 599 and 1000 is 200 again. Plan frames from 600 on are never reached.
    const auto planFrame = [](std::int64_t j) { return j < 600 ? j : 200 + (j - 600) % 400; };
    for (std::int64_t k = latency; k < 2000; ++k) {
        const float expected = static_cast<float>(planFrame(k - latency)) / 1000;
        ASSERT_NEAR(out[0][static_cast<std::size_t>(k)], expected, 1e-6) << "output frame " << k;
    }

    const Engine::State state = engine->stateCopy();
    EXPECT_TRUE(state.playing);
    // The reported position is the frame being heard, which trails the 2000 frames pulled by one
    // block and the limiter latency.
    const std::int64_t delay = state.blockFrames + latency;
    EXPECT_EQ(engine->positionFrames(), planFrame(2000 - delay));
}

TEST_F(EngineTest, ClippingSourcesAreClampedAndCountedOncePerSample)
{
    struct Case {
        const char *name;
        bool isFloat;
        float written;
    };
    // Both sources hold 1.3 throughout. The integer one comes out at 1.0, the float one unchanged,
    // as this recipe has no limiter switched on.
    for (const Case c : {Case{"integer source", false, 1.0f}, Case{"float source", true, 1.3f}}) {
        SCOPED_TRACE(c.name);
        m_ticks.clear();
        auto engine = make(std::vector<float>(200, 1.3f), 2, kRate, c.isFloat);
        EXPECT_EQ(engine->clips(), !c.isFloat);
        engine->play(wholeRecipe(100), 0, 0, true, false, 0, true);
        const std::int64_t latency = engine->stateCopy().limiterLatencyFrames;
        const auto out = pull(*engine, 1024);
        EXPECT_FLOAT_EQ(out[0][static_cast<std::size_t>(latency + 10)], c.written);
        EXPECT_FLOAT_EQ(out[1][static_cast<std::size_t>(latency + 10)], c.written);
        engine->tick();
        ASSERT_FALSE(m_ticks.empty());
        // 100 frames of 2 channels give 200 for both sources, so the count is taken on the
        // unclamped value. The tick's own report comes first; the stop that follows sends an empty
        // one.
        EXPECT_EQ(m_ticks.front().clipCount, 200);
    }
}

TEST_F(EngineTest, ClickIsHeardButNotMetered)
{
    // The source is silent, so anything loud in the output is the click, and -160 dB is what the
    // meters show for silence.
    auto engine = make(std::vector<float>(48000, 0.0f), 1);
    engine->setClickTrack(ClickTrack{120, 4, 4, true, 1});
    engine->play(wholeRecipe(48000), 0, 0, true, false, 0, true);
    const auto out = pull(*engine, 4096);
    float loudest = 0;
    for (float x : out[0])
        loudest = std::max(loudest, std::abs(x));
    EXPECT_GT(loudest, 0.5f);
    engine->tick();
    ASSERT_FALSE(m_ticks.empty());
    EXPECT_FLOAT_EQ(m_ticks.front().peakDB, -160);
    EXPECT_FLOAT_EQ(m_ticks.front().meter.peakL, -160);
}

TEST_F(EngineTest, SetRangeWhilePlayingClampsOrRefuses)
{
    struct Case {
        std::int64_t start, end, rangeStart, rangeEnd;
    };
    // An end before the start and a range beyond the 100 frames are refused and leave the whole
    // plan, while a start of -10 is raised to 0.
    const Case cases[] = {{5, 3, 0, 100}, {-10, 50, 0, 50}, {200, 300, 0, 100}};
    auto engine = make(std::vector<float>(100, 0.1f), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "…" << c.end);
        // Playing again brings back the whole range, so the 0 to 50 of the second case doesn't
        // reach the third.
        engine->play(wholeRecipe(100), 0, 0, true, true, 0, true);
        engine->setRange(c.start, c.end);
        const Engine::State state = engine->stateCopy();
        EXPECT_EQ(state.rangeStart, c.rangeStart);
        EXPECT_EQ(state.rangeEnd, c.rangeEnd);
    }
}

TEST_F(EngineTest, PlayClampsRangeAndCursor)
{
    struct Case {
        const char *name;
        std::int64_t start, end, from;
        bool fromStart;
        bool playing;
        std::int64_t rangeStart, rangeEnd, playhead;
    };
    // The range end is exclusive, so a cursor at 700 lands on 599 and not on 600. An empty range
    // doesn't play, yet the playhead still moves to it.
    const Case cases[] = {
        {"slice past the plan end", 900, 1200, 0, true, true, 900, 1000, 900},
        {"empty slice", 500, 500, 0, true, false, 500, 500, 500},
        {"cursor before the slice", 300, 600, 100, false, true, 300, 600, 300},
        {"cursor past the slice", 300, 600, 700, false, true, 300, 600, 599},
        {"cursor inside", 300, 600, 450, false, true, 300, 600, 450},
    };
    auto engine = make(std::vector<float>(1000, 0.1f), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The engine isn't stopped between cases, so the empty slice also has to end the playback
        // that the case before it started.
        engine->play(wholeRecipe(1000), c.start, c.end, false, false, c.from, c.fromStart);
        const Engine::State state = engine->stateCopy();
        EXPECT_EQ(state.playing, c.playing);
        EXPECT_EQ(state.rangeStart, c.rangeStart);
        EXPECT_EQ(state.rangeEnd, c.rangeEnd);
        EXPECT_EQ(state.playhead, c.playhead);
    }
}

TEST_F(EngineTest, SeekOutsideTheSliceWidensTheRange)
{
    auto engine = make(std::vector<float>(1000, 0.1f), 1);
    EXPECT_FALSE(engine->seek(10)) << "no plan yet";
    engine->play(wholeRecipe(1000), 300, 600, false, true, 0, true);
    // The answer says whether the range changed: 400 lies within 300 to 600, while 50 lies outside
    // and opens the range to the whole plan.
    EXPECT_FALSE(engine->seek(400));
    EXPECT_EQ(engine->stateCopy().rangeStart, 300);
    EXPECT_TRUE(engine->seek(50));
    const Engine::State state = engine->stateCopy();
    EXPECT_EQ(state.rangeStart, 0);
    EXPECT_EQ(state.rangeEnd, 1000);
    EXPECT_EQ(state.playhead, 50);
    EXPECT_FALSE(engine->seek(-5)) << "clamped to frame 0, inside the widened range";
    EXPECT_EQ(engine->stateCopy().playhead, 0);
}

TEST_F(EngineTest, RecipeLimiterSettingsBecomeStageValues)
{
    struct Case {
        const char *name;
        std::optional<double> ceilingDB;
        std::optional<double> releaseMS;
        float ceiling;
        double release;
    };
    // Values outside the limits are pulled in: -20 dB becomes -12 dB (0.2512) and 0 dB becomes
    // -0.1 dB, while 5 ms is raised to 10 ms and 2000 ms cut to 500 ms. The default 0.9661 is
    // about -0.3 dB, but the exact conversion, 0.96605, would fail the float comparison.
    const Case cases[] = {
        {"defaults", {}, {}, 0.9661f, 0.08},
        {"ceiling far down", -20.0, 5.0, 0.251188643150958f, 0.01},
        {"ceiling at 0 dB", 0.0, 2000.0, static_cast<float>(std::pow(10.0, -0.1 / 20)), 0.5},
        {"ordinary", -6.0, 120.0, static_cast<float>(std::pow(10.0, -6.0 / 20)), 0.12},
    };
    auto engine = make(std::vector<float>(1000, 0.1f), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SampleProcessing recipe = wholeRecipe(1000);
        recipe.limiterCeilingDB = c.ceilingDB;
        recipe.limiterReleaseMS = c.releaseMS;
        engine->apply(recipe, nullptr, false);
        const Engine::State state = engine->stateCopy();
        EXPECT_FLOAT_EQ(state.limiterCeiling, c.ceiling);
        EXPECT_DOUBLE_EQ(state.limiterReleaseSeconds, c.release);
    }
}

TEST_F(EngineTest, TrailBucketsStayAtLeastFiveMillisecondsAndAtMost16384)
{
    struct Case {
        double rate;
        std::int64_t frames;
        std::int64_t bucket;
    };
    // 5 ms at 48 kHz is 240 frames, and 2880000 / 240 = 12000 buckets fit. At 4800 Hz, 5 ms would
    // be 24 frames and 120000 buckets, so the size grows to 2880000 / 16384, rounded up: 176. A
    // size of 175 would need 16458 buckets.
    const Case cases[] = {{48000, 2880000, 240}, {4800, 2880000, 176}, {48000, 1000, 240}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames at " << c.rate);
        auto engine = make(std::vector<float>(static_cast<std::size_t>(c.frames), 0.0f), 1, c.rate);
        engine->apply(wholeRecipe(c.frames, c.rate), nullptr, false);
        EXPECT_EQ(engine->stateCopy().trailBucketFrames, c.bucket);
    }
}

TEST_F(EngineTest, RecipeChangeKeepsOrMapsThePlayhead)
{
    auto engine = make(ramp(1000), 1);
    SampleProcessing recipe = wholeRecipe(1000);
    engine->play(recipe, 0, 0, true, true, 0, true);
    pull(*engine, 512);
    ASSERT_EQ(engine->stateCopy().playhead, 512);

    // A fade alters gains but not which source frames are played, so the playhead may stay. It
    // counts frames rendered, so the 512 includes what the limiter still holds back.
    recipe.fadeIn = 0.001;
    engine->apply(recipe, nullptr, false);
    Engine::State state = engine->stateCopy();
    EXPECT_EQ(state.playhead, 512) << "same geometry";
    EXPECT_EQ(state.blendRemaining, 240) << "the gain change blends over 5 ms";

    recipe.trim = {100 / kRate, 1000 / kRate};
    engine->apply(recipe, nullptr, false);
    state = engine->stateCopy();
    EXPECT_EQ(state.plan->lengthFrames, 900);
    EXPECT_EQ(state.playhead, 412) << "source frame 512 in the trimmed plan";
}

TEST_F(EngineTest, OutputLossIsReportedOnlyWhileAudioIsActive)
{
    auto engine = make(std::vector<float>(48000, 0.1f), 1);
    engine->play(wholeRecipe(48000), 0, 0, true, true, 0, true);
    pull(*engine, 512);

    *m_failOpen = true;
    // The signal makes the engine reopen its stream, which now fails while audio plays: one
    // report, and playback ends.
    Q_EMIT AudioConfigurationEvents::shared().configurationChanged();
    EXPECT_EQ(m_lost, 1);
    EXPECT_FALSE(engine->isPlaying());

    Q_EMIT AudioConfigurationEvents::shared().configurationChanged();
    EXPECT_EQ(m_lost, 1) << "stopped: a failed reopen is silent";

    *m_failOpen = false;
    engine->play(wholeRecipe(48000), 0, 0, true, true, 0, true);
    ASSERT_NE(engine->stream(), nullptr);
    *m_failOpen = true;
    dynamic_cast<PullAudioStream *>(engine->stream())->loseDevice();
    // Delivers what the lost device has queued before the count is read.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(m_lost, 2) << "a stream lost while playing that cannot be reopened";
}

TEST_F(EngineTest, ConfigurationChangeReopensOnlyWithinTheIdleTime)
{
    auto engine = make(std::vector<float>(4800, 0.1f), 1);
    engine->play(wholeRecipe(4800), 0, 0, true, false, 0, true);
    engine->stop();
    // play has already made a stream, so the checks count from here.
    const int made = m_streamsMade;
    Q_EMIT AudioConfigurationEvents::shared().configurationChanged();
    EXPECT_EQ(m_streamsMade, made + 1);
    ASSERT_NE(engine->stream(), nullptr);
    EXPECT_TRUE(engine->stream()->isRunning());

    // Past the idle time the stream is paused but kept. A configuration change then drops it
    // without opening a new one, and as nothing was playing, that isn't a loss.
    m_clock.advance(301s);
    EXPECT_FALSE(engine->idleTimerArmed());
    EXPECT_FALSE(engine->stream()->isRunning()) << "paused when idle";
    Q_EMIT AudioConfigurationEvents::shared().configurationChanged();
    EXPECT_EQ(m_streamsMade, made + 1);
    EXPECT_EQ(engine->stream(), nullptr);
    EXPECT_EQ(m_lost, 0);
}

TEST_F(EngineTest, TeardownDeliversOneStoppedReport)
{
    auto engine = make(std::vector<float>(4800, 0.1f), 1);
    engine->play(wholeRecipe(4800), 0, 0, true, true, 0, true);
    pull(*engine, 1024);
    m_ticks.clear();
    // The last report has to go out before the callback is cleared, so that a listener ends on the
    // stopped state.
    engine->teardown();
    ASSERT_EQ(m_ticks.size(), 1u);
    EXPECT_EQ(m_ticks[0], Engine::Levels{});
    EXPECT_FALSE(engine->onTick);
    EXPECT_EQ(engine->stream(), nullptr);
}

TEST_F(EngineTest, ReplacedObjectsWaitForTheRenderThread)
{
    auto engine = make(std::vector<float>(4800, 0.1f), 1);
    SampleProcessing recipe = wholeRecipe(4800);
    engine->play(recipe, 0, 0, true, true, 0, true);
    pull(*engine, 512);
    engine->tick();

    // A weak pointer watches the plan without keeping it alive, so expiry shows that the engine
    // has let go of it.
    std::weak_ptr<const SampleProcessor::FramePlan> oldPlan = engine->stateCopy().plan;
    recipe.trim.upper = 2000 / kRate;
    engine->apply(recipe, nullptr, false);
    // A tick may release replaced objects, but not before a block has been rendered with the new
    // plan; freeing the old one earlier would take it from under the audio side.
    engine->tick();
    EXPECT_FALSE(oldPlan.expired()) << "the audio side has not seen the new plan";

    pull(*engine, 512);
    pull(*engine, 512); // the blend is over, the old plan is out of the shared state
    engine->tick();
    EXPECT_TRUE(oldPlan.expired());
}

TEST_F(EngineTest, LeadInSettlesTheCompressorBeforeTheFirstFrame)
{
    // Loud second half; the trim plays it, the lead-in pre-rolls the same material.
    std::vector<float> source(48000, 0.0f);
    std::fill(source.begin() + 24000, source.end(), 0.9f);
    SampleProcessing recipe = SampleProcessing::defaultRecipe({0.5, 1.0});
    CompressorSettings compressor;
    compressor.thresholdDB = -30;
    compressor.ratio = 8;
    // With a hard knee and no make-up gain, a steady 0.9 (-0.9 dB) is about 29 dB over the
    // threshold, and a ratio of 8 leaves about 3.6 dB of that. A settled compressor then puts out
    // roughly 0.05, far below the half of 0.9 that the check allows.
    compressor.kneeDB = 0;
    compressor.makeupDB = 0.0;
    recipe.compressor = compressor;
    std::vector<float> firstFrames;
    // The case without lead-in must run first, because recipe is shared and keeps its lead-in once
    // set.
    for (const bool leadIn : {false, true}) {
        SCOPED_TRACE(leadIn);
        auto engine = make(source, 1);
        if (leadIn) {
            SampleLeadIn::Stretch stretch;
            stretch.start = 0.5;
            stretch.end = 1.0;
            recipe.leadIn = SampleLeadIn{{stretch}};
        }
        engine->play(recipe, 0, 0, true, false, 0, true);
        const std::int64_t latency = engine->stateCopy().limiterLatencyFrames;
        firstFrames.push_back(pull(*engine, 1024)[0][static_cast<std::size_t>(latency)]);
    }
    EXPECT_NEAR(firstFrames[0], 0.9f, 0.05f) << "a fresh compressor lets the attack through";
    EXPECT_LT(firstFrames[1], 0.5f * firstFrames[0]) << "a settled one reduces at once";
}

TEST_F(EngineTest, TrailPointsArriveOnceAudibleAndNeverFromAnOldEpoch)
{
    auto engine = make(std::vector<float>(48000, 0.9f), 1);
    SampleProcessing recipe = wholeRecipe(48000);
    CompressorSettings compressor;
    compressor.thresholdDB = -30;
    recipe.compressor = compressor;
    engine->play(recipe, 0, 0, true, false, 0, true);
    pull(*engine, 4096);
    m_ticks.clear();
    engine->tick();
    ASSERT_EQ(m_ticks.size(), 1u);
    const Engine::Levels &levels = m_ticks[0];
    ASSERT_FALSE(levels.compressorTrail.empty());
    // This recipe leaves the limiter off, so only the compressor has points to send.
    EXPECT_TRUE(levels.limiterTrail.empty());
    const Engine::State state = engine->stateCopy();
    const std::int64_t audible = 4096 - state.blockFrames - state.limiterLatencyFrames;
    for (std::size_t i = 0; i < levels.compressorTrail.size(); ++i) {
        const auto &point = levels.compressorTrail[i];
        EXPECT_EQ(point.bucket, static_cast<std::int64_t>(i));
        // A bucket is reported once its last frame is audible. With 240 frames a bucket, an
        // audible position of 3000 would admit bucket 11, which ends at 2879, but not bucket 12,
        // which ends at 3119.
        EXPECT_LE((point.bucket + 1) * state.trailBucketFrames - 1, audible);
        EXPECT_GT(point.reductionDB, 0);
    }

    // This pull leaves points that no tick has collected, and the seek outdates them before the
    // next tick can send them.
    pull(*engine, 4096);
    engine->seek(0);
    m_ticks.clear();
    engine->tick();
    ASSERT_EQ(m_ticks.size(), 1u);
    EXPECT_TRUE(m_ticks[0].compressorTrail.empty()) << "points of the old epoch are dropped";
}

TEST_F(EngineTest, LoadSourceRefusesTooLargeAndTellsWhetherItClips)
{
    QTemporaryDir dir;
    struct Case {
        const char *name;
        int format;
        bool clips;
    };
    const Case cases[] = {
        {"16-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
        {"24-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_24, true},
        {"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, false},
    };
    const auto frames = test::toneFrames(2, 44100, 1000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".wav"));
        ASSERT_TRUE(test::writeSoundFile(path, c.format, 44100, 2, frames));
        // The limit applies to the decoded size, 4 bytes for a float sample: 1000 frames of 2
        // channels need 8000 bytes even for the 16-bit file, whose audio data is only 4000. One
        // byte less is refused.
        const auto loaded = Engine::loadSource(path, 1000 * 2 * 4);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->buffer->frameLength, 1000);
        EXPECT_EQ(loaded->fileFormat.isFloat, !c.clips);
        EXPECT_FALSE(Engine::loadSource(path, 1000 * 2 * 4 - 1));
    }
    EXPECT_FALSE(Engine::loadSource(dir.filePath(QStringLiteral("absent.wav")), 1 << 20));
}

// A pull stream that logs the calls made on it and can refuse to open or to start.
class LoggedStream final : public AudioStream
{
public:
    // Keeps a reference to the log, so the log must outlive the stream.
    LoggedStream(std::vector<std::string> &log, bool failOpen, bool failStart)
        : m_log(log), m_failOpen(failOpen), m_failStart(failStart)
    {}

    bool open(const AudioStreamConfig &config, AudioRenderCallback render, QString *whyNot) override
    {
        // Logged before the refusal, so failed calls show up in the sequence as well.
        m_log.push_back("open " + std::to_string(config.channels));
        // A refusal writes its reason through whyNot, which must therefore point to a string.
        if (m_failOpen) {
            *whyNot = QStringLiteral("no device");
            return false;
        }
        return m_inner.open(config, std::move(render), whyNot);
    }
    bool start(QString *whyNot) override
    {
        m_log.push_back("start");
        if (m_failStart) {
            *whyNot = QStringLiteral("device busy");
            return false;
        }
        return m_inner.start(whyNot);
    }
    void stop() override
    {
        m_log.push_back("stop");
        m_inner.stop();
    }
    void close() override
    {
        m_log.push_back("close");
        m_inner.close();
    }
    // Queries go straight to the inner stream and aren't logged, so the expected sequences hold
    // only calls that change the stream.
    bool isOpen() const override { return m_inner.isOpen(); }
    bool isRunning() const override { return m_inner.isRunning(); }
    AudioStreamConfig config() const override { return m_inner.config(); }
    double deviceSampleRate() const override { return m_inner.deviceSampleRate(); }
    qint64 latencyFrames() const override { return m_inner.latencyFrames(); }

private:
    std::vector<std::string> &m_log;
    bool m_failOpen;
    bool m_failStart;
    PullAudioStream m_inner;
};

TEST(EnginePrewarmTest, OpensStartsAndClosesOneStreamWhateverFails)
{
    using Log = std::vector<std::string>;
    struct Case {
        const char *name;
        bool failOpen;
        bool failStart;
        Log expected;
    };
    // A stream that opened is stopped even if its start failed, one that never opened is not, and
    // both are closed. The 2 is the channel count asked for.
    const Case cases[] = {
        {"a device", false, false, {"open 2", "start", "stop", "close"}},
        {"one that will not start", false, true, {"open 2", "start", "stop", "close"}},
        {"none", true, false, {"open 2", "close"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        int made = 0;
        Engine::prewarm([&]() -> std::unique_ptr<AudioStream> {
            ++made;
            return std::make_unique<LoggedStream>(log, c.failOpen, c.failStart);
        });
        EXPECT_EQ(made, 1);
        EXPECT_EQ(log, c.expected);
    }
    // No stream to warm is no failure.
    Engine::prewarm([] { return std::unique_ptr<AudioStream>(); });
    // An empty factory must be noticed before it is used, since calling an empty std::function
    // throws.
    Engine::prewarm({});
}

} // namespace
} // namespace quillo::sample_editor_engine
