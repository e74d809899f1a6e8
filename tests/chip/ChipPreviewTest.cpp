/*
 * Drives an AudioPlayerService through chip streams served by a fake helper process, with a pulled
 * output in place of a sound device. Playback moves on only as the fixture pulls blocks, so a test
 * starts a stream, waits on a condition and then checks the player's state.
 */
#include "audio/AudioPlayerService.h"
#include "audio/ChipStreamPlayer.h"
#include "support/ProcessWait.h"

#include <QSignalSpy>

#include "FakeChipHelper.h"
#include <gtest/gtest.h>

namespace quillo::chip_preview {
namespace {

using test::startFakeChipHelper;
using test::waitUntil;

const QString kTune = QStringLiteral("/tunes/song.sid");

class ChipPreviewTest : public ::testing::Test
{
protected:
    ChipPreviewTest() { m_service.setChipOutput(&m_pulled.output); }

    // Pulls blocks while the event loop runs until `done`.
    bool playUntil(const std::function<bool()> &done)
    {
        return waitUntil([&] {
            // The device is touched only while the output runs; once a stream has failed or
            // stopped, `done` is still polled without a pull.
            if (m_pulled.output.isRunning())
                m_pulled.device.load()->pull(512);
            return done();
        });
    }

    // Declared before the service, which is handed a pointer to its output, so it is built first
    // and destroyed last.
    test::PulledChipOutput m_pulled;
    AudioPlayerService m_service;
};

TEST_F(ChipPreviewTest, PlaysFromTheStartMirrorsProgressAndStops)
{
    m_service.playChipStream(kTune, startFakeChipHelper({"play", "channels=1", "block=300"}), {},
                             1.0, 0.0, 60.0);
    // Nothing has been pulled yet, so these values come from the play call itself: time 1.0 is the
    // requested start, and the duration stays 0.0 although the range ends at 60.
    EXPECT_TRUE(m_service.isPlaying());
    EXPECT_EQ(m_service.currentURL(), kTune);
    EXPECT_EQ(m_service.playbackTime(), 1.0);
    EXPECT_EQ(m_service.playbackDuration(), 0.0);

    ASSERT_TRUE(playUntil([this] { return m_service.playbackTime() > 1.1; }))
        << "the stream's position, from the seek to the start";
    m_service.send(ChipStreamCommand::mute({1}));
    m_service.stop();
    EXPECT_FALSE(m_service.isPlaying());
    EXPECT_EQ(m_service.currentURL(), std::nullopt);
    EXPECT_EQ(m_service.playbackTime(), 0.0);
    EXPECT_FALSE(m_service.isStreamJumping());
    EXPECT_EQ(m_service.streamError(), std::nullopt);
}

TEST_F(ChipPreviewTest, AStreamThatFailsStopsThePlayerWithItsMessageUntilTheNextPlay)
{
    m_service.playChipStream(kTune, startFakeChipHelper({"exit"}), {}, std::nullopt, 0.0, 60.0);
    ASSERT_TRUE(playUntil([this] { return !m_service.isPlaying(); }));
    EXPECT_EQ(m_service.streamError(), QStringLiteral("THE PLAYER STOPPED"));
    EXPECT_EQ(m_service.currentURL(), std::nullopt);

    m_service.playChipStream(kTune, startFakeChipHelper({"play"}), {}, std::nullopt, 2.0, 60.0);
    EXPECT_EQ(m_service.streamError(), std::nullopt);
    EXPECT_EQ(m_service.playbackTime(), 2.0) << "no start time: the range's start";
    m_service.stop();
}

} // namespace
} // namespace quillo::chip_preview
