/*
 * Drives the preview player through play, toggle, seek, looping and stop, and checks the state it
 * publishes and the sound it makes. Tests that need real output start a sound server of their own
 * and skip when it can't run. The fixture's tests instead pull the stream by hand and move a
 * manual clock, so positions can be checked to the frame. There the order is to pull frames, let
 * the end be reported, then advance the clock, because the published play head and levels follow
 * on a tick.
 */
#include "audio/AudioPlayerService.h"

#include "audio/EngineFilePlayer.h"
#include "audio/FilePlaybackEngine.h"
#include "support/LogCapture.h"
#include "support/PulseServer.h"
#include "support/ScopedEnv.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include "FilePlayback.h"
#include <gtest/gtest.h>

#include <cmath>
#include <sndfile.h>

namespace quillo::audio_player_service {
namespace {

using test::PulseServer;
using test::TestTree;
using test::waitUntil;

// The rate of the fixture's files, whose 4800 frames therefore last 0.1 s; a time in seconds times
// 48000 gives the frame a test expects.
constexpr int rate = 48000;
constexpr auto tick = std::chrono::microseconds(1'000'000 / 30);

TEST(AudioPlayerServiceTest, FollowsPlayToggleAndTheEnd)
{
    PulseServer server;
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << "no sound output for the test: " << server.whyNot().toStdString();
    TestTree tree;
    const QString shortTone = tree.path(QStringLiteral("short.wav"));
    const QString longTone = tree.path(QStringLiteral("long.wav"));
    ASSERT_TRUE(test::writeSoundFile(shortTone, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                     test::toneFrames(1, 44100, 4410)));
    // Thirty seconds, so that this tone can't end by itself while the test runs, and a stop can
    // only come from a toggle.
    ASSERT_TRUE(test::writeSoundFile(longTone, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                     test::toneFrames(1, 44100, 44100 * 30)));
    AudioPlayerService player;

    player.toggle(longTone);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.currentURL(), longTone);
    player.toggle(shortTone); // another file replaces the first
    EXPECT_EQ(player.currentURL(), shortTone);
    ASSERT_TRUE(waitUntil([&] { return !player.isPlaying(); })); // played to its end
    EXPECT_FALSE(player.currentURL().has_value());
    // The file's 4410 frames at 44100 Hz make 0.1 s.
    EXPECT_DOUBLE_EQ(player.playbackTime(), 0.1) << "the play head rests at the end";

    player.toggle(longTone);
    player.toggle(longTone); // the sounding file stops
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.currentURL().has_value());
}

// The sound server killed under a play: the preview says that no device could be opened (the
// machine's other audio systems are kept out), and a new server on the socket takes the message
// away by itself; the next play sounds.
TEST(AudioPlayerServiceTest, ANewServerTakesTheNoDeviceMessageAway)
{
    PulseServer server;
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << "no sound output for the test: " << server.whyNot().toStdString();
    TestTree tree;
    const QString noDevices = tree.writeFile(QStringLiteral("alsa.conf"));
    // ALSA and JACK read these variables when they are opened, so both are set before the player
    // first looks for an output. Otherwise the player could fall back to a real device once the
    // server is gone, and no error would show.
    const test::ScopedEnv alsa("ALSA_CONFIG_PATH", QFile::encodeName(noDevices));
    const test::ScopedEnv jack("JACK_DEFAULT_SERVER", "quillo-test-no-server");
    const QString tone = tree.path(QStringLiteral("long.wav"));
    ASSERT_TRUE(test::writeSoundFile(tone, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                     test::toneFrames(1, 44100, 44100 * 30)));
    AudioPlayerService player;
    player.toggle(tone);
    ASSERT_TRUE(player.isPlaying());

    server.kill();
    ASSERT_TRUE(waitUntil([&] { return player.playError().has_value(); }));
    EXPECT_EQ(player.playError(), AudioPlayerService::kNoDevice);
    // A restart that works answers with an empty string; comparing the text itself prints the
    // reason when it fails.
    ASSERT_EQ(server.restart(), QString());
    // Nothing is called on the player between the restart and this wait, so the message has to go
    // without a new play.
    EXPECT_TRUE(waitUntil([&] { return !player.playError().has_value(); }));

    ASSERT_TRUE(server.startRecording());
    // This toggle must start the tone, not stop it, so the sound expected below depends on the
    // lost play no longer counting as playing.
    player.toggle(tone);
    EXPECT_TRUE(waitUntil([&] {
        return test::toneFacts(server.recorded(), 2, 0, PulseServer::recordRate, 0.01f)
                   .soundingFrames > PulseServer::recordRate / 10;
    }));
    player.stop();
}

TEST(AudioPlayerServiceTest, AFileThatCannotBeOpenedLeavesThePlayerStopped)
{
    TestTree tree;
    const QString bogus = tree.writeFile(QStringLiteral("bogus.wav"), "not audio");
    AudioPlayerService player;
    int changes = 0;
    // Counts every change told, so a player that went to playing and straight back would be
    // caught, which the state afterwards alone would not show.
    QObject::connect(&player, &AudioPlayerService::isPlayingChanged, [&] { ++changes; });
    player.toggle(bogus);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(changes, 0);
    player.stop();
    EXPECT_FALSE(player.currentURL().has_value());
    player.stop(); // harmless twice
}

TEST(AudioPlayerServiceTest, AFileThatCannotBeOpenedIsLogged)
{
    TestTree tree;
    const QString bogus = tree.writeFile(QStringLiteral("bogus.wav"), "not audio");
    // Made before the toggle, so that the line logged by the failed open is captured.
    const test::LogCapture log("quillo.audio");
    AudioPlayerService player;
    player.toggle(bogus);
    EXPECT_TRUE(log.has({QStringLiteral("Cannot play"), bogus}))
        << log.lines().join(u'\n').toStdString();
    EXPECT_FALSE(log.lines().join(u'\n').contains(QStringLiteral("not audio")))
        << "never the file's contents";
}

// A preview player on pulled streams and a manual clock, with a file of frames that tell
// themselves apart: frame i holds (i + 1) / 2^20.
struct PulledService : ::testing::Test {
    PulledService()
    {
        std::vector<float> samples(4800);
        // Adding 1 keeps frame 0 apart from silence. The values are exact in a float, and the file
        // is written as float because 16-bit steps of 1/32768 would make about 32 neighbouring
        // frames look the same.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float>(i + 1) / 1048576.0f;
        file = tree.path(QStringLiteral("count.wav"));
        EXPECT_TRUE(test::writeSoundFile(file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 1, samples));
        other = tree.path(QStringLiteral("other.wav"));
        EXPECT_TRUE(test::writeSoundFile(other, SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 1, samples));
    }

    std::vector<std::vector<float>> pull(qint64 frames)
    {
        return test::pullOutput(*player.engine(), frames);
    }
    // Lets the feeder report an end, then runs the next progress tick.
    void tickAfterEnd()
    {
        // The order matters: what the feeder has queued is finished first, then the events posted
        // to this thread are delivered, and only then does the tick run, so it finds the end
        // already reported.
        player.engine()->drainQueue();
        QCoreApplication::processEvents();
        clock.advance(tick);
    }
    // The reverse of the constructor's formula: 2401 / 2^20 gives back frame 2400, and silence
    // gives -1, which is no frame of the file.
    static qint64 frameOf(float sample) { return std::lround(sample * 1048576.0f) - 1; }

    TestTree tree;
    // Stands before the player because members are built in this order and the player's
    // initializer takes the clock; it also outlives the player.
    ManualClock clock;
    AudioPlayerService player{test::pulledStreams(), clock};
    QString file;
    QString other;
};

TEST_F(PulledService, TogglesBetweenFilesAndStops)
{
    player.toggle(file);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.currentURL(), file);
    EXPECT_EQ(player.playbackDuration(), 0.1);
    player.toggle(other);
    EXPECT_EQ(player.currentURL(), other) << "another file replaces the first";
    player.toggle(other);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.currentURL());
    EXPECT_EQ(player.playbackDuration(), 0);
    player.toggle(other);
    EXPECT_TRUE(player.isPlaying()) << "toggled again it plays from 0";
    EXPECT_EQ(player.playbackTime(), 0);
}

TEST_F(PulledService, EndsOfWholeFilesAndRanges)
{
    struct Case {
        const char *name;
        double start;
        std::optional<double> duration;
        std::optional<double> startTime; // the play head at the start
        double endTime;                  // and once it ended
        double endDuration;
    };
    // A start time left empty is not checked. The range row plays from 0.02 s for 0.03 s, which is
    // frames 960 to 2400.
    const Case cases[] = {
        {"whole file: the head rests at the end", 0, std::nullopt, 0, 0.1, 0.1},
        {"a duration of 0 plays the whole file", 0.05, 0.0, 0.05, 0.1, 0.1},
        {"a start beyond the end ends at once", 5, std::nullopt, std::nullopt, 0.1, 0.1},
        {"a range end resets both times", 0.02, 0.03, 0.02, 0, 0},
    };
    // One player serves all the rows, so each play also starts from what the previous end left
    // behind.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        player.play(file, c.start, c.duration);
        if (c.startTime) {
            EXPECT_DOUBLE_EQ(player.playbackTime(), *c.startTime);
        }
        // More than the 4800 frames of the whole file, so each row gets past its end in one pull.
        pull(6000);
        tickAfterEnd();
        ASSERT_TRUE(waitUntil([&] { return !player.isPlaying(); }));
        EXPECT_FALSE(player.currentURL());
        EXPECT_DOUBLE_EQ(player.playbackTime(), c.endTime);
        EXPECT_DOUBLE_EQ(player.playbackDuration(), c.endDuration);
        EXPECT_EQ(player.livePeakDB(), -160) << "levels at rest";
    }
}

TEST_F(PulledService, TicksMoveThePlayHeadAndLevelsSeekClamps)
{
    QSignalSpy levels(&player, &AudioPlayerService::levelsChanged);
    player.play(file);
    pull(1200);
    clock.advance(tick);
    // 1200 frames at 48000 Hz are 0.025 s.
    EXPECT_DOUBLE_EQ(player.playbackTime(), 0.025);
    EXPECT_GT(player.livePeakDB(), -160);
    EXPECT_TRUE(player.liveDSPLoad());
    EXPECT_EQ(levels.count(), 1);
    clock.advance(tick);
    EXPECT_EQ(levels.count(), 1) << "no frames since: the levels stay";

    player.seek(-1);
    EXPECT_EQ(player.playbackTime(), 0);
    player.seek(7);
    EXPECT_DOUBLE_EQ(player.playbackTime(), 0.1);
    // Seeking to the end has not finished the play: after this seek back, output goes on at frame
    // 2400, which is 0.05 × 48000.
    player.seek(0.05);
    EXPECT_DOUBLE_EQ(player.playbackTime(), 0.05);
    const auto out = pull(10);
    EXPECT_EQ(frameOf(out[0][0]), 2400);
    player.stop();
    EXPECT_EQ(player.livePeakDB(), -160);
    EXPECT_EQ(player.liveMeter(), SampleEditorMeter{});
    EXPECT_FALSE(player.liveDSPLoad());
}

TEST_F(PulledService, TheLoopSwitchLoopsTheWholeFilePlayingButNotARange)
{
    player.play(file);
    pull(3000);
    player.setLoopsWholeFiles(true);
    // Starts at frame 3000, so output frame 1799 is the file's last, 4799, and output frame 1800
    // is frame 0 again, with no gap at the seam.
    auto out = pull(4800);
    for (size_t i = 0; i < out[0].size(); ++i)
        ASSERT_EQ(frameOf(out[0][i]), static_cast<qint64>((3000 + i) % 4800))
            << "output frame " << i;
    player.setLoopsWholeFiles(false);
    // The looped pull stopped at frame 3000 again, so 1800 frames are left and this pull runs past
    // the end.
    pull(4800);
    tickAfterEnd();
    ASSERT_TRUE(waitUntil([&] { return !player.isPlaying(); })) << "the pass played out";

    player.setLoopsWholeFiles(true);
    player.play(file, 0.01, 0.01); // a range keeps the loop flag it started with
    pull(100);
    // The switch is already on, so it goes off and on again to make a real change while the range
    // plays.
    player.setLoopsWholeFiles(false);
    player.setLoopsWholeFiles(true);
    out = pull(1000);
    // The range holds 480 frames, 480 to 959, and 100 were pulled before. Index 380 is thus the
    // first past its end; a loop would put frame 480 there, which is not zero.
    EXPECT_EQ(out[0][380], 0.0f) << "the range played once";
    tickAfterEnd();
    ASSERT_TRUE(waitUntil([&] { return !player.isPlaying(); }));
}

TEST_F(PulledService, AnOutputChangeGoesOnFromThePositionAndAFailedStartStops)
{
    player.play(file);
    pull(1000);
    clock.advance(tick);
    // The same reference is used for both losses, so the test counts on the engine reopening this
    // stream object rather than replacing it.
    auto &stream = static_cast<PullAudioStream &>(player.engine()->stream());
    stream.loseDevice();
    const auto out = pull(10);
    EXPECT_EQ(frameOf(out[0][0]), 1000) << "reopened, going on where it was";
    EXPECT_TRUE(player.isPlaying());

    // Set before the device is lost, because the loss is what brings on the reopening that has to
    // fail.
    stream.failNextOpen(QStringLiteral("no device"));
    stream.loseDevice();
    player.engine()->drainQueue();
    // The clock moves inside the wait because it is manual: without it no progress tick would come
    // in which the player can notice the failed output.
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(tick);
        return !player.isPlaying();
    }));
    // Unlike a stop or an end, which clear the file.
    EXPECT_EQ(player.currentURL(), file) << "the file stays named";
    // And the screens can say why nothing sounds.
    EXPECT_EQ(player.playError(), "Cannot play: no sound device could be opened.");
    player.play(file);
    EXPECT_EQ(player.playError(), std::nullopt);
}

TEST(AudioPlayerServiceTest, PlaysAFileToTheSpeakersAtItsPitchAndLevel)
{
    PulseServer server;
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << "no sound output for the test: " << server.whyNot().toStdString();
    TestTree tree;
    const QString tone = tree.path(QStringLiteral("tone.wav"));
    // Left 441 Hz at 0.25, right 882 Hz at 0.5.
    ASSERT_TRUE(test::writeSoundFile(tone, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2,
                                     test::toneFrames(2, 44100, 44100 * 20)));
    ASSERT_TRUE(server.startRecording());
    AudioPlayerService player;
    player.play(tone);
    ASSERT_TRUE(waitUntil([&] {
        return test::toneFacts(server.recorded(), 2, 0, PulseServer::recordRate, 0.01f)
                   .soundingFrames > PulseServer::recordRate / 2;
    }));
    EXPECT_GT(player.playbackTime(), 0);
    // The right channel's peak of 0.5 is about -6 dB and the left's 0.25 about -12 dB, so the
    // level has to follow the louder one.
    EXPECT_GT(player.livePeakDB(), -10);
    player.stop();
    const std::vector<float> &recorded = server.stopRecording();
    const auto left = test::toneFacts(recorded, 2, 0, PulseServer::recordRate, 0.01f);
    const auto right = test::toneFacts(recorded, 2, 1, PulseServer::recordRate, 0.01f);
    // One percent is 4.41 Hz here. The 44100 Hz file played unconverted at 48000 Hz would sound at
    // 480 Hz, and swapped channels would be an octave off.
    EXPECT_NEAR(left.frequency, 441, 441 * 0.01);
    EXPECT_NEAR(right.frequency, 882, 882 * 0.01);
    // A sine's RMS is its peak over the square root of 2, so about -15.1 dB is expected on the
    // left and -9.0 dB on the right.
    EXPECT_NEAR(20 * std::log10(left.rms), 20 * std::log10(0.25 / std::sqrt(2)), 0.5);
    EXPECT_NEAR(20 * std::log10(right.rms), 20 * std::log10(0.5 / std::sqrt(2)), 0.5);
}

} // namespace
} // namespace quillo::audio_player_service
