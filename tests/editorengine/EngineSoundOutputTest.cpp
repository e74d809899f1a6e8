/*
 * Plays a sound file through the real output stream into a private sound server and measures what
 * the server recorded. The first test checks pitch, level and both speakers; the second holds the
 * device probe so that the engine has to go on without output and recover later. Both skip
 * themselves when the server gives a reason why it can't run. Sound arrives in its own time, so
 * the tests poll for it under a time limit rather than expect it at once.
 */
#include "audio/SampleEditorEngine.h"
#include "platform/AudioStream.h"
#include "platform/RtAudioStream.h"

#include "../support/HeldAudioProbe.h"
#include "../support/PulseServer.h"
#include "../support/SoundFiles.h"
#include "../support/TestTree.h"
#include "../support/Wait.h"
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <sndfile.h>

namespace quillo {
namespace {

using test::PulseServer;

TEST(EngineSoundOutputTest, PlaysAMonoToneOnBothSpeakersAtItsPitchAndGain)
{
    PulseServer server;
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << "no sound output for the test: " << server.whyNot().toStdString();
    test::TestTree tree;
    // 441 Hz at 0.5, at a rate the server's sink does not run at.
    const QString path = tree.path(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1,
                                     test::toneFrames(1, 44100, 44100)));
    auto source = SampleEditorEngine::loadSource(path, SampleEditorEngine::kMaxSourceBytes);
    ASSERT_TRUE(source);
    auto engine =
        std::make_shared<SampleEditorEngine>(std::move(*source), true, defaultAudioStreamFactory());
    // Starts far below the tone, so a run without a playing tick fails the level check.
    float tickPeakDB = -160;
    engine->onTick = [&](const SampleEditorEngine::Levels &levels) {
        if (levels.playing)
            tickPeakDB = std::max(tickPeakDB, levels.peakDB);
    };
    int lost = 0;
    engine->onOutputLost = [&] { ++lost; };

    SampleProcessing recipe = SampleProcessing::defaultRecipe({0, 1.0});
    recipe.gainDB = -6;
    // 0.5 lowered by 6 dB is about 0.25, or -12.02 dB.
    const double level = 0.5 * std::pow(10.0, -6 / 20.0);
    // Recording begins before the play so that it holds the tone from its start.
    ASSERT_TRUE(server.startRecording());
    engine->play(recipe, 0, 0, true, true, 0, true);
    // More than one second of sound is asked for although the file lasts one second; the play
    // loops, so the tone goes on past the file's end.
    ASSERT_TRUE(test::waitUntil([&] {
        return test::toneFacts(server.recorded(), 2, 1, PulseServer::recordRate, 0.01f)
                   .soundingFrames > PulseServer::recordRate;
    })) << "the tone sounded only "
        << test::toneFacts(server.recorded(), 2, 1, PulseServer::recordRate, 0.01f).soundingFrames
        << " frames";
    engine->stop();
    engine->teardown();
    const std::vector<float> &recorded = server.stopRecording();

    EXPECT_EQ(lost, 0);
    EXPECT_NEAR(tickPeakDB, 20 * std::log10(level), 0.5) << "the ticks meter what sounds";
    for (const int channel : {0, 1}) {
        SCOPED_TRACE(channel == 0 ? "left" : "right");
        const auto tone = test::toneFacts(recorded, 2, channel, PulseServer::recordRate, 0.01f);
        EXPECT_NEAR(tone.frequency, 441, 441 * 0.01);
        // A sine's RMS lies a factor of √2 under its peak, so about -15.03 dB is expected. Each
        // speaker has to carry the mono tone at full level, not a share of it.
        EXPECT_NEAR(20 * std::log10(tone.rms), 20 * std::log10(level / std::sqrt(2)), 0.5);
    }
}

// The probe under the engine's stream open is stuck in the sound library: the load and a play
// return without output (the play reports it lost) after one limit between them, and a play once
// the probe has returned sounds.
TEST(EngineSoundOutputTest, AStuckProbeLeavesTheEngineWithoutOutputUntilItReturns)
{
    PulseServer server;
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << "no sound output for the test: " << server.whyNot().toStdString();
    test::TestTree tree;
    const QString path = tree.path(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1,
                                     test::toneFrames(1, 44100, 44100)));
    auto source = SampleEditorEngine::loadSource(path, SampleEditorEngine::kMaxSourceBytes);
    ASSERT_TRUE(source);
    // The counters may already hold calls from earlier tests in this process, so the checks use
    // the difference from these values.
    const int leftBefore = audioCallsLeftBehind();
    const int waitsBefore = audioCallsGivenUp();
    // The probe has to be held before the engine is built, as the constructor already opens a
    // stream. The optional lets the test end the hold's lifetime itself.
    std::optional<test::HeldAudioProbe> probe(std::in_place);
    auto engine =
        std::make_shared<SampleEditorEngine>(std::move(*source), true, defaultAudioStreamFactory());
    EXPECT_FALSE(engine->stream() && engine->stream()->isRunning());
    ASSERT_TRUE(test::waitUntil([&] { return probe->entered() == 1; }));
    // The handler is set after the load, so the count covers only the plays.
    int lost = 0;
    engine->onOutputLost = [&] { ++lost; };
    const SampleProcessing recipe = SampleProcessing::defaultRecipe({0, 1.0});
    engine->play(recipe, 0, 0, true, true, 0, true);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(audioCallsGivenUp() - waitsBefore, 1) << "one limit waited, not one per open";

    probe->release();
    // A longer limit keeps a slow but working device from being given up in the second play. The
    // wait below lets the stuck call return first.
    setAudioAnswerLimit(std::chrono::milliseconds(test::kEventWaitMs));
    ASSERT_TRUE(test::waitUntil([&] { return audioCallsLeftBehind() <= leftBefore; }));
    ASSERT_TRUE(server.startRecording());
    engine->play(recipe, 0, 0, true, true, 0, true);
    // A failed expectation does not end the test, so the engine is still stopped and torn down
    // when no sound came.
    EXPECT_TRUE(test::waitUntil([&] {
        return test::toneFacts(server.recorded(), 2, 0, PulseServer::recordRate, 0.01f)
                   .soundingFrames > 0;
    }));
    engine->stop();
    engine->teardown();
    server.stopRecording();
    probe.reset();
    // Still 1, so the second play reported no loss.
    EXPECT_EQ(lost, 1);
}

} // namespace
} // namespace quillo
