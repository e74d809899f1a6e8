/*
 * Drives the engine's effect chain by hand: a pulled stream stands in for the sound device and a
 * manual clock for time, so each test decides when a block renders and when a hold may end. A test
 * installs a chain, plays, pulls frames and then compares the samples with a copy of the engine's
 * state. Because the source is a constant 0.25, a step, a gap or a silent stretch shows directly
 * in the output. Faults and ring-out are also followed into the levels that a tick hands on.
 */
#include "audio/SampleEditorEngine.h"
#include "core/Clock.h"
#include "platform/AudioStream.h"

#include "EngineTestPlugins.h"
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace quillo::engine_effects {
namespace {

using namespace std::chrono_literals;
using Engine = SampleEditorEngine;

constexpr double kRate = 48000;

// The effects path of an engine over a constant stereo source.
class EngineEffectsTest : public testing::Test
{
protected:
    EngineEffectsTest()
    {
        auto buffer = std::make_shared<AudioBuffer>(2, 48000);
        std::fill(buffer->samples.begin(), buffer->samples.end(), 0.25f);
        buffer->frameLength = 48000;
        engine = std::make_shared<Engine>(
            Engine::LoadedSource{buffer, {kRate, 2, AudioEncoding::lpcm, 32, true}}, true,
            [] { return std::make_unique<PullAudioStream>(); }, clock);
        engine->onTick = [this](const Engine::Levels &levels) { ticks.push_back(levels); };
        recipe = SampleProcessing::defaultRecipe({0, 1});
    }

    std::vector<std::vector<float>> pull(qint64 frames)
    {
        // The cast to a reference throws when the engine's stream is of another type, so a wrong
        // factory fails here.
        return dynamic_cast<PullAudioStream &>(*engine->stream()).pull(frames);
    }

    // Plays and lets the render thread acknowledge the hold, which then ends.
    void startPlaying(std::int64_t start = 0, std::int64_t end = 0, bool loop = true)
    {
        // An end of 0 makes the fourth argument true, so the defaults give the same call as the
        // tests that play the whole source directly.
        engine->play(recipe, start, end, end == 0, loop, 0, true);
        // Both steps are needed: the pull lets the render side acknowledge, and the clock step
        // lets the hold end. The assertion after them leaves only this helper, not the calling
        // test.
        pull(512);
        clock.advance(1ms);
        ASSERT_FALSE(engine->stateCopy().effectsHeld);
    }

    void install(std::shared_ptr<EffectChain> chain, const std::string &uri)
    {
        recipe.effects = {test::testInsert(uri)};
        engine->setEffects(std::move(chain), recipe);
    }

    // The engine is built with this clock, so the clock is declared first and destroyed after it.
    ManualClock clock;
    std::shared_ptr<Engine> engine;
    SampleProcessing recipe;
    std::vector<Engine::Levels> ticks;
};

TEST_F(EngineEffectsTest, PlayHoldsTheChainSilentUntilTheRenderThreadAcknowledges)
{
    install(test::chainOf("urn:quillo:test:gain", kRate), "urn:quillo:test:gain");
    engine->play(recipe, 0, 0, true, true, 0, true);
    ASSERT_TRUE(engine->stateCopy().effectsHeld);

    const auto held = pull(1024);
    for (float x : held[0])
        ASSERT_EQ(x, 0.0f);
    Engine::State state = engine->stateCopy();
    EXPECT_EQ(state.playhead, 0) << "the playhead waits while held";
    EXPECT_EQ(state.effectsHoldAcknowledged, state.effectsHoldEpoch);

    clock.advance(1ms);
    EXPECT_FALSE(engine->stateCopy().effectsHeld);
    // Sound comes out late by the limiter's latency, so the sample is read 100 frames after that
    // point. The playhead counts all 2048 frames pulled since the hold, without taking off the
    // latency, and none of the 1024 held ones.
    const auto playing = pull(2048);
    const std::int64_t latency = engine->stateCopy().limiterLatencyFrames;
    EXPECT_NEAR(playing[0][static_cast<std::size_t>(latency + 100)], 0.25f, 1e-5);
    EXPECT_EQ(engine->stateCopy().playhead, 2048);
}

TEST_F(EngineEffectsTest, AHoldNobodyAcknowledgesEndsAfterHalfASecond)
{
    install(test::chainOf("urn:quillo:test:gain", kRate), "urn:quillo:test:gain");
    engine->play(recipe, 0, 0, true, true, 0, true);
    // Nothing is pulled here, so only time can end the hold: it still stands at 499 ms and is gone
    // at 501 ms.
    clock.advance(499ms);
    EXPECT_TRUE(engine->stateCopy().effectsHeld);
    clock.advance(2ms);
    EXPECT_FALSE(engine->stateCopy().effectsHeld);
}

TEST_F(EngineEffectsTest, ChainSwapWhilePlayingCrossfadesWithoutAStep)
{
    install(test::chainOf("urn:quillo:test:gain", kRate), "urn:quillo:test:gain");
    startPlaying();
    pull(2048);
    auto replaced = engine->effects();

    install(test::chainOf("urn:quillo:test:gain", kRate), "urn:quillo:test:gain");
    Engine::State state = engine->stateCopy();
    EXPECT_EQ(state.fadingEffects, replaced);
    // 240 frames are 5 ms at 48 kHz. The 1024 frames pulled next outlast the fade, after which the
    // state lets go of the old chain.
    EXPECT_EQ(state.effectsFade, 240);

    const auto out = pull(1024);
    for (std::size_t k = 1; k < out[0].size(); ++k)
        ASSERT_NEAR(out[0][k], out[0][k - 1], 1e-4) << "frame " << k;
    state = engine->stateCopy();
    EXPECT_EQ(state.effectsFade, 0);
    EXPECT_EQ(state.fadingEffects, nullptr);
}

TEST_F(EngineEffectsTest, InsertFaultsReachTheTick)
{
    struct Case {
        const char *uri;
        InsertFault fault;
    };
    const Case cases[] = {{"urn:quillo:test:gain", InsertFault()},
                          {"urn:quillo:test:nan", InsertFault::invalidOutput}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uri);
        install(test::chainOf(c.uri, kRate), c.uri);
        // The second case replaces the chain of an engine that is still playing, so play is called
        // again to start from a fresh hold.
        startPlaying();
        const auto out = pull(1024);
        for (float x : out[0])
            ASSERT_TRUE(std::isfinite(x));
        // Dropping earlier ticks makes the front one the report on the block just pulled.
        ticks.clear();
        engine->tick();
        ASSERT_FALSE(ticks.empty());
        EXPECT_EQ(ticks.front().insertFault, c.fault);
    }
}

TEST_F(EngineEffectsTest, EndOfPlaybackRingsOutThenFlushes)
{
    install(test::chainOf("urn:quillo:test:gain", kRate), "urn:quillo:test:gain");
    recipe.effectTail = true;
    // The same chain is set again because the changed recipe, now with effectTail, has to reach
    // the engine.
    engine->setEffects(engine->effects(), recipe);
    startPlaying(47000, 48000, false);
    // The hold used none of the range, so its 1000 frames end inside this pull and the last 24
    // already belong to the ring-out.
    pull(1024);
    Engine::State state = engine->stateCopy();
    EXPECT_FALSE(state.playing);
    EXPECT_EQ(state.tailFrames, 48000) << "LV2 reports no tail: the 1 s ring-out";
    EXPECT_GT(state.ringing, 0);
    ticks.clear();
    engine->tick();
    ASSERT_FALSE(ticks.empty());
    EXPECT_TRUE(ticks.front().ringing);
    EXPECT_TRUE(engine->stateCopy().ringing > 0) << "a ringing engine is not stopped";

    // The 48000 tail frames need at most this much, and the 1024 on top leave room for the flush
    // to end as well.
    pull(48000 + 1024);
    state = engine->stateCopy();
    EXPECT_EQ(state.ringing, 0);
    EXPECT_EQ(state.flushing, 0);
}

} // namespace
} // namespace quillo::engine_effects
