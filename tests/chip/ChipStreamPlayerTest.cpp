/*
 * Runs ChipStreamPlayer against a fake helper process whose arguments script its behaviour, and
 * checks position, epoch, jump state, end and errors. The tests act as the sound card for one
 * player: they pull blocks themselves while the event loop delivers the player's updates. The
 * other player has no output, so nothing drains its ring. The sample value tells which epoch a
 * frame belongs to: 0.1 is epoch 0, 0.2 is epoch 1, and so on up to 0.5 for epoch 4.
 */
#include "audio/ChipStreamPlayer.h"

#include "core/ModelWorkers.h"
#include "support/ProcessWait.h"

#include <QSignalSpy>

#include "FakeChipHelper.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::startFakeChipHelper;
using test::waitUntil;

const QString kTune = QStringLiteral("/tunes/song.sid");

class ChipStreamPlayerTest : public ::testing::Test
{
protected:
    // Pulls blocks (while the event loop runs the ticks) until `done`; returns the left channel,
    // which `done` finds in m_left meanwhile.
    std::vector<float> playUntil(const std::function<bool()> &done,
                                 int timeoutMs = test::kEventWaitMs)
    {
        // Counts made during or after a call cover only the frames pulled in that call. The caller
        // gets a copy, which the next call leaves alone.
        m_left.clear();
        EXPECT_TRUE(waitUntil(
            [&] {
                // Rounds in which the output is not running pull nothing and only evaluate `done`.
                if (m_pulled.output.isRunning()) {
                    const auto out = m_pulled.device.load()->pull(512);
                    m_left.insert(m_left.end(), out[0].begin(), out[0].end());
                }
                // Asked after the pull, so `done` sees the newest block. On a timeout the
                // expectation fails but the test goes on with what was pulled so far.
                return done();
            },
            timeoutMs));
        return m_left;
    }

    // Compares exactly, so a frame scaled by a fade counts for no epoch.
    static qsizetype countOf(const std::vector<float> &samples, float value)
    {
        return std::count(samples.begin(), samples.end(), value);
    }

    // Must stay declared before m_player, which holds a pointer to its output: members are
    // destroyed in reverse order, so the player goes first.
    test::PulledChipOutput m_pulled;
    ChipStreamPlayer m_player{&m_pulled.output};
    ChipStreamPlayer m_silent{nullptr};
    std::vector<float> m_left;
};

TEST_F(ChipStreamPlayerTest, PlaysTheHelperAfterItsStartCommands)
{
    QSignalSpy playing(&m_player, &ChipStreamPlayer::isPlayingChanged);
    m_player.start(kTune, startFakeChipHelper({"play", "channels=1", "block=300"}),
                   {ChipStreamCommand::seek(0, 1.0)});
    // No event loop has run since start(), so these states and the one signal must come from
    // start() itself.
    EXPECT_TRUE(m_player.isPlaying());
    EXPECT_EQ(m_player.currentURL(), kTune);
    EXPECT_EQ(playing.count(), 1);
    // Playback starts at 1.0, so passing 1.1 takes about 0.1 s, or 4410 frames at 44100 Hz; hence
    // the bound of 4000 below.
    const auto left = playUntil([this] { return m_player.position() > 1.1; });
    EXPECT_GT(countOf(left, 0.1f), 4000) << "mono audio of epoch 0";
    // Every frame is either full level or silence, with nothing in between.
    EXPECT_EQ(countOf(left, 0.1f) + countOf(left, 0.0f), qsizetype(left.size()));
    EXPECT_TRUE(m_player.isPlaying());
    EXPECT_EQ(m_player.error(), std::nullopt);
}

// A start past the beginning jumps from the first moment until its first audio; one from the
// beginning does not jump at all.
TEST_F(ChipStreamPlayerTest, AStartFarInIsAJumpUntilItsFirstAudio)
{
    for (const double from : {0.0, 2.0}) {
        SCOPED_TRACE(from);
        QSignalSpy jumping(&m_player, &ChipStreamPlayer::isJumpingChanged);
        m_player.start(kTune, startFakeChipHelper({"play", "block=300"}),
                       {ChipStreamCommand::seek(0, from)});
        EXPECT_EQ(m_player.isJumping(), from > 0);
        EXPECT_EQ(m_player.position(), from) << "until audio plays";
        // The audio condition matters for a start at 0.0, where isJumping() is false at once and
        // the wait would otherwise end before anything played.
        playUntil([this] { return !m_player.isJumping() && countOf(m_left, 0.1f) > 0; });
        EXPECT_EQ(jumping.count(), from > 0 ? 2 : 0) << "on as it started, off with the audio";
        m_player.stop();
    }
}

TEST_F(ChipStreamPlayerTest, WithoutOutputTheRingFillsToItsMarkAndWaits)
{
    m_silent.start(kTune, startFakeChipHelper({"play"}), {});
    const auto stream = m_silent.stream();
    // Frames written but not yet read.
    const auto buffered = [&stream] {
        const auto at = stream->ring().indices();
        return at.write - at.read;
    };
    ASSERT_TRUE(waitUntil([&] { return buffered() >= ChipStream::kHighWater; }));
    // A request sent just below the mark can still add its whole length, so the fill may pass the
    // mark by up to one request.
    EXPECT_LE(buffered(), ChipStream::kHighWater + ChipStream::kRequestFrames);
    // No frame was ever consumed, so the stream has no position and the player reports the start.
    EXPECT_EQ(stream->sharedCopy().position, std::nullopt);
    EXPECT_EQ(m_silent.position(), 0.0);
}

TEST_F(ChipStreamPlayerTest, JumpsPlayOnlyAudioOfTheNewEpoch)
{
    // Each answer of this helper starts with a block of the epoch before.
    m_player.start(kTune, startFakeChipHelper({"play", "stale", "block=256"}), {});
    playUntil([this] { return m_player.position() > 0.05; });

    QSignalSpy jumping(&m_player, &ChipStreamPlayer::isJumpingChanged);
    // Both seeks come before the event loop runs again. Each takes a new epoch, but the player is
    // already jumping at the second, so "on" is signalled once.
    m_player.seek(2.0);
    m_player.seek(3.0);
    EXPECT_EQ(m_player.epoch(), 2u);
    EXPECT_TRUE(m_player.isJumping());
    auto left = playUntil([this] { return !m_player.isJumping() && m_player.position() > 3.05; });
    EXPECT_EQ(jumping.count(), 2) << "on at the first seek, off once epoch 2 arrived";
    EXPECT_EQ(countOf(left, 0.2f), 0) << "epoch 1 was skipped";
    EXPECT_GT(countOf(left, 0.3f), 2000);
    // Splits the audio at the first frame of epoch 2. Before it only a short rest of epoch 0 may
    // sound; after it the helper's stale blocks must not show up.
    const auto firstNew = std::find(left.begin(), left.end(), 0.3f);
    EXPECT_LE(std::count_if(left.begin(), firstNew, [](float v) { return v > 0.0f; }), 220)
        << "at most 220 old frames, fading";
    EXPECT_TRUE(std::all_of(firstNew, left.end(), [](float v) { return v == 0.3f || v == 0.0f; }));

    m_player.selectSong(4);
    // A new song starts at its beginning.
    playUntil([this] {
        // The old position was beyond 3, so a value below 1.0 shows that the position was reset
        // too.
        return !m_player.isJumping() && countOf(m_left, 0.4f) > 0 && m_player.position() < 1.0;
    });
    m_player.selectModel(ChipStreamCommand::Model::mos6581);
    // Two seeks, a song and a model make four epochs.
    EXPECT_EQ(m_player.epoch(), 4u);
    playUntil([this] { return !m_player.isJumping() && countOf(m_left, 0.5f) > 0; });
}

TEST_F(ChipStreamPlayerTest, EndsOnceEverythingWasPlayed)
{
    int ended = 0;
    bool playingAtEnd = true;
    // 3000 is no multiple of 700: four blocks give 2800 frames and 200 remain, so a lost short
    // last block would show in the count.
    m_player.start(kTune, startFakeChipHelper({"play", "length=3000", "block=700"}), {}, [&] {
        ++ended;
        // Read inside the callback, because afterwards the order of the two changes could no
        // longer be seen.
        playingAtEnd = m_player.isPlaying();
    });
    const auto left = playUntil([&ended] { return ended > 0; });
    EXPECT_EQ(countOf(left, 0.1f), 3000) << "every frame, then the end";
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(playingAtEnd) << "isPlaying went false first";
    EXPECT_EQ(m_player.currentURL(), std::nullopt);
    EXPECT_EQ(m_player.error(), std::nullopt);
}

TEST_F(ChipStreamPlayerTest, AnEndAnsweringARequestBeforeARangeIsIgnored)
{
    const auto transport = startFakeChipHelper({"play", "lateend"});
    int ended = 0;
    m_player.start(kTune, transport, {}, [&ended] { ++ended; });
    // The helper holds its answer to the first request back until the next command.
    ASSERT_TRUE(waitUntil([&] { return transport->stderrText().has_value(); }));
    // The range ends at 2000 frames, given in seconds. If the late end counted for it, fewer than
    // 2000 frames would play.
    m_player.send(ChipStreamCommand::range(0, 2000.0 / 44100, false));
    const auto left = playUntil([&ended] { return ended > 0; });
    EXPECT_EQ(countOf(left, 0.1f), 2000) << "the range played, then ended";
}

TEST_F(ChipStreamPlayerTest, HelperFailuresStopWithTheirText)
{
    const struct {
        QStringList helper;
        const char *error;
    } cases[] = {
        {{"exit", "starting", "THE CHIP IS ON FIRE", ""}, "THE CHIP IS ON FIRE"},
        {{"exit"}, "THE PLAYER STOPPED"},
        {{"gone"}, "THE PLAYER STOPPED"},
        {{"garbage"}, "THE PLAYER SENT SOMETHING UNREADABLE"},
        {{"nan"}, "THE PLAYER SENT SOMETHING UNREADABLE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        m_silent.start(kTune, startFakeChipHelper(c.helper), {});
        // A weak pointer, so the test does not keep the stream alive itself; it expires once the
        // last owner lets go.
        const std::weak_ptr<ChipStream> stream = m_silent.stream();
        ASSERT_TRUE(waitUntil([this] { return !m_silent.isPlaying(); }));
        EXPECT_EQ(m_silent.error(), QString::fromLatin1(c.error));
        EXPECT_EQ(m_silent.currentURL(), std::nullopt);
        EXPECT_TRUE(waitUntil([&stream] { return stream.expired(); })) << "reader ended";
    }
}

TEST_F(ChipStreamPlayerTest, LostOutputStopsWithNoAudioOutput)
{
    // The device cannot open at all.
    m_pulled.failFirstOpen = QStringLiteral("no device");
    m_player.start(kTune, startFakeChipHelper({"play"}), {});
    ASSERT_TRUE(waitUntil([this] { return !m_player.isPlaying(); }));
    EXPECT_EQ(m_player.error(), QStringLiteral("NO AUDIO OUTPUT"));

    // The device goes away while playing and does not come back.
    m_pulled.failFirstOpen.clear();
    m_player.start(kTune, startFakeChipHelper({"play"}), {});
    EXPECT_EQ(m_player.error(), std::nullopt) << "start clears the error";
    playUntil([this] { return m_player.position() > 0.05; });
    // Set before the device is lost, so that the attempt to reopen it already fails.
    m_pulled.device.load()->failNextOpen(QStringLiteral("gone"));
    m_pulled.device.load()->loseDevice();
    ASSERT_TRUE(waitUntil([this] { return !m_player.isPlaying(); }));
    EXPECT_EQ(m_player.error(), QStringLiteral("NO AUDIO OUTPUT"));
}

TEST_F(ChipStreamPlayerTest, StopAndRestartShutTheHelperDown)
{
    // A helper that never answers: the reader waits in its read.
    const auto hanging = startFakeChipHelper({"hang"});
    m_silent.start(kTune, hanging, {});
    const std::weak_ptr<ChipStream> stream = m_silent.stream();
    // Created after start(), so it counts only what stop() and its aftermath publish; a requested
    // stop is no error.
    QSignalSpy errors(&m_silent, &ChipStreamPlayer::errorChanged);
    m_silent.stop();
    EXPECT_FALSE(m_silent.isPlaying());
    EXPECT_TRUE(test::endsWithin(hanging->processId(), test::kEventWaitMs));
    EXPECT_TRUE(waitUntil([&stream] { return stream.expired(); }));
    EXPECT_EQ(errors.count(), 0);

    // A start on a playing player quits the old helper and starts again at epoch 0.
    const auto first = startFakeChipHelper({"play", "saysquit"});
    m_silent.start(kTune, first, {});
    // Moves the epoch to 1 and begins a jump, so that the restart has something to reset.
    m_silent.seek(1.0);
    EXPECT_EQ(m_silent.epoch(), 1u);
    m_silent.start(kTune, startFakeChipHelper({"play"}), {});
    EXPECT_EQ(m_silent.epoch(), 0u);
    EXPECT_FALSE(m_silent.isJumping());
    EXPECT_TRUE(test::endsWithin(first->processId(), test::kEventWaitMs));
    // The helper's own text shows that it received the command and had time to answer it.
    EXPECT_TRUE(waitUntil([&first] { return first->stderrText() == QStringLiteral("quit"); }))
        << "quit, not terminated";
    m_silent.stop();
}

TEST_F(ChipStreamPlayerTest, AQuitWaitsForTheReaderAndTheHelpersShutdown)
{
    // This helper ignores "quit": its shutdown lasts until it is terminated.
    const auto stubborn = startFakeChipHelper({"hang"});
    m_silent.start(kTune, stubborn, {});
    const std::weak_ptr<ChipStream> stream = m_silent.stream();
    m_silent.stop();
    ASSERT_TRUE(ModelWorkers::waitForProcessIdle(std::chrono::milliseconds(test::kEventWaitMs)));
    // A timeout of zero: the helper must already be gone when the wait returns. The stream is
    // likewise checked without waiting.
    EXPECT_TRUE(test::endsWithin(stubborn->processId(), 0));
    EXPECT_TRUE(stream.expired()) << "the reader ended";
}

TEST_F(ChipStreamPlayerTest, IdlePlayerIgnoresCommandsAndPublishesNothing)
{
    QSignalSpy playing(&m_silent, &ChipStreamPlayer::isPlayingChanged);
    QSignalSpy jumping(&m_silent, &ChipStreamPlayer::isJumpingChanged);
    QSignalSpy url(&m_silent, &ChipStreamPlayer::currentURLChanged);
    QSignalSpy errors(&m_silent, &ChipStreamPlayer::errorChanged);
    m_silent.send(ChipStreamCommand::range(0, 1, true));
    m_silent.send(ChipStreamCommand::mute({1}));
    m_silent.seek(1.0);
    m_silent.selectSong(2);
    m_silent.selectModel(ChipStreamCommand::Model::mos8580);
    m_silent.stop();
    // On a playing player the seek, song and model calls would each have raised the epoch.
    EXPECT_EQ(m_silent.epoch(), 0u);
    EXPECT_EQ(playing.count() + jumping.count() + url.count() + errors.count(), 0);
    m_silent.stop(QStringLiteral("SHOWN"));
    EXPECT_EQ(m_silent.error(), QStringLiteral("SHOWN")) << "an error is published even when idle";
}

} // namespace
} // namespace quillo
