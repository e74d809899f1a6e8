/*
 * Plays generated sound files through EngineFilePlayer on a pulled stream and a manual clock, and
 * checks which file frames are heard, where the play head stands and whether the end is reported.
 * The samples carry their own frame number, which frameOf() reads back from the output. The
 * fixture's start() sets a player going, pull() renders the output and `finished` collects the
 * players that reported an end. That report can come after the pull returns, so the tests wait for
 * it.
 */
#include "audio/EngineFilePlayer.h"

#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QFile>

#include "FilePlayback.h"
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sndfile.h>

namespace quillo {
namespace {

using test::PulledEngine;
using test::TestTree;
using test::waitUntil;

constexpr int rate = 48000;

// Mono float samples, each frame its own value: frame i holds (i + 1) / 2^20, so every frame is
// told apart and a step across a loop's wrap shows.
std::vector<float> countingFrames(qint64 frames)
{
    std::vector<float> samples(static_cast<size_t>(frames));
    // The + 1 keeps frame 0 apart from silence, which is 0. Dividing by a power of two is exact in
    // float at these lengths, so frameOf() gets the very index back.
    for (qint64 i = 0; i < frames; ++i)
        samples[static_cast<size_t>(i)] = static_cast<float>(i + 1) / 1048576.0f;
    return samples;
}

// The players are locals of the tests and so are destroyed before the engine here, which they
// refer to.
struct PlayerFixture : ::testing::Test {
    // The float format matters: a 16-bit sample has steps of 1/32768, which would give about 32
    // neighbouring frames the same value.
    QString writeCounting(const QString &name, qint64 frames, int fileRate = rate)
    {
        const QString path = tree.path(name);
        EXPECT_TRUE(test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, fileRate, 1,
                                         countingFrames(frames)));
        return path;
    }

    // Starts `player` as the preview player does.
    void start(EngineFilePlayer &player)
    {
        // Holds the player by reference, so the player has to stay where it is while it can still
        // finish.
        player.onFinish = [this, &player] { finished.push_back(&player); };
        player.hasStarted = true;
        player.isPlaying = true;
        player.reschedule();
    }

    // The frame index the output sample stands for (-1 for silence).
    static qint64 frameOf(float sample) { return std::lround(sample * 1048576.0f) - 1; }

    TestTree tree;
    PulledEngine pulled;
    // In the order the ends arrived. The pointers are only compared, never followed, so entries of
    // players already gone do no harm.
    std::vector<EngineFilePlayer *> finished;
};

TEST_F(PlayerFixture, PlaysTheWindowOnceAndEndsWithThePlayHeadAtItsEnd)
{
    const QString path = writeCounting(QStringLiteral("count.wav"), 4800);
    struct Case {
        const char *name;
        bool range; // else the whole file from `start`
        double start;
        double duration;
        qint64 first; // first frame heard
        qint64 count; // frames heard
    };
    // At 48000 frames a second, 0.01 s is frame 480 and 0.02 s is 960 frames. The range from 0.09
    // s starts at frame 4320, so of its ten seconds only 4800 - 4320 = 480 frames are there to be
    // heard.
    const Case cases[] = {
        {"whole file", false, 0, 0, 0, 4800},
        {"whole file from a start", false, 0.05, 0, 2400, 2400},
        {"a range", true, 0.01, 0.02, 480, 960},
        {"a range past the end is cut at the length", true, 0.09, 10, 4320, 480},
        {"an empty range still ends", true, 0.05, 0, 0, 0},
        {"a negative duration gives an empty window", true, 0.05, -0.01, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        finished.clear();
        EngineFilePlayer player(path, pulled.engine);
        if (c.range)
            player.setRange(c.start, c.duration);
        else
            player.seek(c.start);
        start(player);
        // Longer than the longest window of 4800 frames, so anything played past the end would be
        // counted too.
        const auto out = pulled.pull(6000);
        qint64 heard = 0;
        for (size_t i = 0; i < out[0].size(); ++i) {
            if (out[0][i] == 0.0f)
                continue;
            // Ties the output index to the file frame, so silence before the first frame fails as
            // well as a skipped or repeated one.
            EXPECT_EQ(frameOf(out[0][i]), c.first + static_cast<qint64>(i)) << "output frame " << i;
            EXPECT_EQ(out[1][i], out[0][i]) << "mono plays on both sides";
            ++heard;
            if (HasFailure())
                break;
        }
        EXPECT_EQ(heard, c.count);
        ASSERT_TRUE(waitUntil([&] { return !finished.empty(); }));
        EXPECT_EQ(finished, std::vector<EngineFilePlayer *>{&player});
        EXPECT_FALSE(player.isPlaying);
        // For the empty windows the end is also the start, frame 2400.
        EXPECT_EQ(player.framePosition(player.elapsedFrames()), player.windowEnd());
    }
}

TEST_F(PlayerFixture, SeekAndRangeClampToTheWindow)
{
    EngineFilePlayer player(writeCounting(QStringLiteral("count.wav"), 4800), pulled.engine);
    player.setRange(0.02, 0.04); // [960, 2880)
    // Frame 480 lies before the window and is moved to its start; one second, frame 48000, is
    // moved to its end.
    player.seek(0.01);
    EXPECT_EQ(player.anchor(), 960);
    player.seek(1);
    EXPECT_EQ(player.anchor(), 2880);
    player.seek(0.03);
    EXPECT_EQ(player.anchor(), 1440);
    // The start is raised to 0 and the duration counts from there: 0.5 s is 24000 frames, cut to
    // the file's 4800. Counted from -1 the range would end before the file begins.
    player.setRange(-1, 0.5);
    EXPECT_EQ(player.windowStart(), 0);
    EXPECT_EQ(player.windowEnd(), 4800);
}

TEST_F(PlayerFixture, LoopsTheWindowWithoutAGapAndPositionsWrap)
{
    const QString path = writeCounting(QStringLiteral("count.wav"), 4800);
    struct Case {
        const char *name;
        double start, duration, seekTo;
        qint64 windowStart, windowEnd, anchor;
    };
    const Case cases[] = {
        {"whole file", 0, 0, 0, 0, 4800, 0},
        {"whole file from its middle", 0, 0, 0.05, 0, 4800, 2400},
        {"a range entered inside", 0.01, 0.02, 0.02, 480, 1440, 960},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineFilePlayer player(path, pulled.engine);
        // A case with duration 0 sets no range and keeps the whole file as its window.
        if (c.duration > 0)
            player.setRange(c.start, c.duration);
        player.seek(c.seekTo);
        player.numberOfLoops = -1;
        start(player);
        const qint64 span = c.windowEnd - c.windowStart;
        // The rest of the first pass, four full passes and 100 frames of the next. For the range
        // entered inside: 480 + 4 * 960 + 100 = 4420.
        const qint64 total = (c.windowEnd - c.anchor) + 4 * span + 100;
        const auto out = pulled.pull(total);
        for (qint64 i = 0; i < total; ++i) {
            // Sets the sound heard against the player's own mapping from frames played to file
            // position, at every wrap.
            ASSERT_EQ(frameOf(out[0][static_cast<size_t>(i)]), player.framePosition(i))
                << "output frame " << i;
        }
        // Works the position out apart from framePosition(): in the range case (4420 - 480) % 960
        // = 100 frames into the window, so frame 580.
        EXPECT_EQ(player.framePosition(player.elapsedFrames()),
                  c.windowStart + (total - (c.windowEnd - c.anchor)) % span);
        player.stop();
        EXPECT_TRUE(finished.empty());
    }
}

TEST_F(PlayerFixture, LoopOffMidPassEndsAtThatPassEndAndOnAgainKeepsPlaying)
{
    const QString path = writeCounting(QStringLiteral("count.wav"), 4800);
    EngineFilePlayer player(path, pulled.engine);
    player.numberOfLoops = -1;
    start(player);
    {
        const auto first = pulled.pull(2 * 4800 + 1000); // into the third pass
        for (size_t i = 0; i < first[0].size(); ++i)
            ASSERT_EQ(frameOf(first[0][i]), static_cast<qint64>(i % 4800)) << "output frame " << i;
    }
    player.numberOfLoops = 0;
    // Setting numberOfLoops is followed by this call when the player is already playing, so that
    // what is queued can be changed to suit.
    player.loopModeChanged();
    // end() counts frames played since the start, not a place in the file: 10600 are played, so
    // the third pass ends at 14400.
    EXPECT_EQ(player.end(), 3 * 4800);
    auto out = pulled.pull(5000);
    // Frame 10600 + 3799 = 14399 of the play is the last one of the third pass.
    EXPECT_EQ(frameOf(out[0][3799]), 4799);
    EXPECT_EQ(out[0][3800], 0.0f) << "not a fourth pass";
    ASSERT_TRUE(waitUntil([&] { return !finished.empty(); }));
    // The play head rests at the window's end and does not wrap to 0, although 14400 is a multiple
    // of 4800.
    EXPECT_EQ(player.framePosition(player.elapsedFrames()), 4800);

    // On again before the pass ends: playing goes on from where it was.
    EngineFilePlayer again(path, pulled.engine);
    again.numberOfLoops = -1;
    finished.clear();
    start(again);
    // Stops 1000 frames into the second pass; the 1000 pulled with looping off bring the position
    // to 2000.
    pulled.pull(4800 + 1000);
    again.numberOfLoops = 0;
    again.loopModeChanged();
    pulled.pull(1000);
    again.numberOfLoops = -1;
    again.loopModeChanged(); // the end was queued: a new start from the position
    EXPECT_EQ(again.anchor(), 2000);
    out = pulled.pull(2 * 4800);
    // The new start leaves 4800 - 2000 = 2800 frames of its first pass, so output frame 2800 is
    // file frame 0 and the last, 2000 + 9599 = 11599, is file frame 1999.
    EXPECT_EQ(frameOf(out[0][0]), 2000);
    EXPECT_EQ(frameOf(out[0][2800]), 0) << "wrapped into another pass";
    EXPECT_EQ(frameOf(out[0][2 * 4800 - 1]), 1999);
    again.stop();
    // The end queued while looping was off must not be reported after the new start.
    EXPECT_TRUE(finished.empty());
}

TEST_F(PlayerFixture, AReplacedOrStoppedPlayerNeverFinishes)
{
    const QString path = writeCounting(QStringLiteral("count.wav"), 480);
    EngineFilePlayer first(path, pulled.engine);
    start(first);
    pulled.pull(400); // its last segment is queued
    EngineFilePlayer second(path, pulled.engine);
    start(second);
    // Output frame 0 must be the second player's first frame: the 80 frames the first had left are
    // dropped.
    const auto out = pulled.pull(1000);
    EXPECT_EQ(frameOf(out[0][0]), 0) << "the new player starts at once";
    ASSERT_TRUE(waitUntil([&] { return !finished.empty(); }));
    EXPECT_EQ(finished, std::vector<EngineFilePlayer *>{&second});

    EngineFilePlayer stopped(path, pulled.engine);
    start(stopped);
    pulled.pull(100);
    stopped.stop();
    const auto afterStop = pulled.pull(1000);
    EXPECT_TRUE(
        std::all_of(afterStop[0].begin(), afterStop[0].end(), [](float s) { return s == 0.0f; }));
    // One more play to its end gives a late report of the stopped player time to arrive. Two
    // entries with this one last mean that it sent none.
    EngineFilePlayer last(path, pulled.engine);
    start(last);
    pulled.pull(1000);
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 2; }));
    EXPECT_EQ(finished.back(), &last);
}

TEST_F(PlayerFixture, ATruncatedFlacShrinksToItsReadableFrames)
{
    const QString path = tree.path(QStringLiteral("cut.flac"));
    std::vector<float> tone = test::toneFrames(1, rate, rate);
    ASSERT_TRUE(test::writeSoundFile(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, rate, 1, tone));
    QFile file(path);
    // Half the bytes are gone, but the header at the front still states the full number of frames.
    ASSERT_TRUE(file.resize(file.size() / 2));
    EngineFilePlayer player(path, pulled.engine);
    EXPECT_EQ(player.length(), rate) << "the header's count";
    start(player);
    const auto out = pulled.pull(rate);
    // The player learns the true length only when reading fails, so the length, duration, window
    // and end all shrink while it plays.
    ASSERT_TRUE(waitUntil([&] { return player.length() < rate; }));
    EXPECT_LT(player.duration(), 1.0);
    EXPECT_EQ(player.windowEnd(), player.length());
    EXPECT_EQ(player.end(), player.length());
    ASSERT_TRUE(waitUntil([&] { return !finished.empty(); }));
    EXPECT_EQ(player.framePosition(player.elapsedFrames()), player.length());
    // What played is the readable part, then silence.
    const auto heard = static_cast<size_t>(player.length());
    // The tolerance covers the rounding to 16 bits.
    EXPECT_NEAR(out[0][heard - 1], tone[heard - 1], 1e-3);
    EXPECT_EQ(out[0][heard], 0.0f);
}

TEST_F(PlayerFixture, TheStreamFollowsTheFileRateAndStopsWhenIdle)
{
    const QString at48 = writeCounting(QStringLiteral("48.wav"), 480);
    const QString at44 = writeCounting(QStringLiteral("44.wav"), 441, 44100);
    {
        EngineFilePlayer player(at48, pulled.engine);
        start(player);
        pulled.pull(1000);
        ASSERT_TRUE(waitUntil([&] { return !finished.empty(); }));
    }
    EXPECT_EQ(pulled.stream().config().sampleRate, 48000);
    // Idle time passes only when the test moves this clock. Nine seconds must leave the stream
    // running; the ten further down must stop it.
    pulled.clock.advance(std::chrono::seconds(9));
    {
        EngineFilePlayer player(at48, pulled.engine);
        start(player);
        // The engine does its work on a queue, which has to be empty before the stream's state
        // tells anything.
        pulled.engine.drainQueue();
        EXPECT_TRUE(pulled.stream().isRunning()) << "kept running between previews";
        player.stop();
    }
    {
        EngineFilePlayer player(at44, pulled.engine);
        start(player);
        pulled.engine.drainQueue();
        EXPECT_EQ(pulled.stream().config().sampleRate, 44100) << "reopened at the new rate";
        player.stop();
    }
    pulled.clock.advance(std::chrono::seconds(10));
    pulled.engine.drainQueue();
    EXPECT_FALSE(pulled.stream().isRunning());
    EXPECT_FALSE(pulled.engine.isStreamRunning());
}

TEST_F(PlayerFixture, AStreamThatCannotOpenStopsThePlayerWithoutAnEnd)
{
    EngineFilePlayer player(writeCounting(QStringLiteral("count.wav"), 480), pulled.engine);
    // Set before start(), since starting the player is what makes the engine open the stream.
    pulled.stream().failNextOpen(QStringLiteral("no device"));
    start(player);
    ASSERT_TRUE(waitUntil([&] { return !player.isPlaying; }));
    EXPECT_TRUE(finished.empty());
}

TEST_F(PlayerFixture, LevelsMeterWhatWasOutput)
{
    EXPECT_FALSE(pulled.engine.takeLevels()) << "nothing output yet";
    const QString path = tree.path(QStringLiteral("tone.wav"));
    std::vector<float> tone(rate);
    // At 1000 Hz a cycle is 48 samples, so the crest itself is sampled. The peak is 20 *
    // log10(0.5) = -6.02 dB, and the mean level of a sine is 3.01 dB lower, -9.03.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<float>(
            0.5 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / rate));
    ASSERT_TRUE(test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 1, tone));
    EngineFilePlayer player(path, pulled.engine);
    start(player);
    // Half of the one-second file, so no silence after its end lowers the average.
    pulled.pull(rate / 2);
    const auto levels = pulled.engine.takeLevels();
    ASSERT_TRUE(levels);
    EXPECT_NEAR(levels->peakDB, -6.02, 0.05);
    EXPECT_NEAR(levels->averageDB, -9.03, 0.05);
    EXPECT_NEAR(levels->meter.rmsL, -9.03, 0.05);
    EXPECT_EQ(levels->meter.peakL, levels->meter.peakR) << "mono on both sides";
    EXPECT_EQ(levels->meter.rmsL, levels->meter.rmsR);
    EXPECT_FALSE(levels->meter.momentaryLUFS);
    ASSERT_TRUE(levels->dspLoad);
    EXPECT_GT(levels->dspLoad->second, 0.0f);
    EXPECT_FALSE(pulled.engine.takeLevels()) << "a take empties them";
    player.stop();

    pulled.pull(rate / 2); // silence
    const auto silent = pulled.engine.takeLevels();
    ASSERT_TRUE(silent);
    // Silence reads as the floor of -160, not as the minus infinity a logarithm of 0 would give.
    EXPECT_EQ(silent->peakDB, -160);
    EXPECT_EQ(silent->averageDB, -160);
    EXPECT_EQ(silent->meter.peakL, -160);
    EXPECT_EQ(silent->meter.rmsR, -160);
}

} // namespace
} // namespace quillo
