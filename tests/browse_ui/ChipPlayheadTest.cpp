/*
 * Checks a playhead widget against a real audio player: which position it shows, how long its
 * track spans, what its readout says while a stream jumps, and how mouse input and theme colours
 * reach it. The fixture builds the player on audio and time that the test controls; each test then
 * makes a playhead, starts a stream and reads the widget's timeline and readout. File, window and
 * song length reach the playhead through setters, while the position comes from what the player
 * publishes. A test that needs a seek to land pulls the audio itself, and one that needs time to
 * pass advances the manual clock.
 */
#include "browse/ui/ChipPlayhead.h"

#include "audio/AudioPlayerService.h"
#include "chip/FakeChipHelper.h"
#include "core/Clock.h"
#include "design/ControlTesting.h"
#include "design/ThemeFixture.h"
#include "design/components/LineText.h"
#include "design/components/M8Announcement.h"
#include "platform/AudioStream.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace quillo {
namespace {

using test::startFakeChipHelper;

// A real player whose files play on pulled streams and whose chip streams come from the stand-in
// helper into a pulled output; nothing is pulled unless a test does, so positions stay put.
class ChipPlayheadTest : public test::ThemeFixture
{
protected:
    ChipPlayheadTest()
    {
        m_player.setChipOutput(&m_pulled.output);
        m_tune = m_tree.path(QStringLiteral("tunes/song.sid"));
    }

    // Stops playback while the playhead, the clock and the pulled output are still there, before
    // any member is destroyed.
    ~ChipPlayheadTest() override { m_player.stop(); }

    // Plays `url` from `at`, landed there: a start far in is a jump until its first audio. The
    // stand-in helper's song lasts 10 minutes here.
    void playTune(const QString &url, double at)
    {
        // The length is in frames: 600 s at 44100 frames a second is 26460000.
        m_player.playChipStream(url, startFakeChipHelper({"play", "length=26460000"}), {}, at, 0,
                                600);
        // A failed ASSERT leaves only this helper, not the test that called it, so a test goes on
        // to its own checks after a failure here.
        ASSERT_TRUE(m_player.isPlaying());
        // Without this wait the readout could still say SEEKING when the caller goes on to check a
        // time.
        ASSERT_TRUE(test::waitUntil([this] { return !m_player.isStreamJumping(); }));
    }

    // Makes a new playhead in place of the last one, so a reference from an earlier call dangles
    // after the next. It has no parent widget; the fixture's pointer owns it.
    ChipPlayhead &playhead(ChipTimeRange range, std::optional<double> songLength)
    {
        m_playhead = std::make_unique<ChipPlayhead>(m_player, nullptr, m_clock);
        m_playhead->setURL(m_tune);
        m_playhead->setRange(range);
        m_playhead->setSongLength(songLength);
        return *m_playhead;
    }

    test::TestTree m_tree;
    QString m_tune;
    // Shared by the player and the playhead, so one advance moves time for both.
    ManualClock m_clock;
    test::PulledChipOutput m_pulled;
    // Declared after the clock it is built with and after the pulled output it is pointed at, so
    // it is destroyed before both.
    AudioPlayerService m_player{
        [] { return std::unique_ptr<AudioStream>(std::make_unique<PullAudioStream>()); }, m_clock};
    // Declared last and so destroyed first, while the player and clock it was built on still
    // exist.
    std::unique_ptr<ChipPlayhead> m_playhead;
};

// Runs one playhead per table row: the window, the song length and what plays go in; span, window
// end, position and readout come out.
TEST_F(ChipPlayheadTest, ShowsThePositionOfThisTunesChipStreamOnlyAndSpansToFit)
{
    // Only a chip stream of the playhead's own file may give a position. The last value plays that
    // very file, but as a sample, to show that an equal path is not enough.
    enum class Playing { nothing, thisTune, thisTuneJumping, otherTune, thisFileAsSample };
    const struct {
        const char *name;
        ChipTimeRange range;
        std::optional<double> songLength;
        Playing playing;
        double at;
        // With no known length the expected spans fit whole minutes with 30 s of room after the
        // later of window end and position, and no less than 120: 130 + 30 = 160 gives 180, 210 +
        // 30 = 240 gives 240, and 210.5 gives 300. A known length is the span itself.
        double span;
        // The window's end as drawn: a song of 95.5 s cuts a window of 90 to 120 down to 95.5.
        double end;
        bool playhead;
        const char *readout;
        // When set, the window's end becomes the span, whatever the song length or position: 130
        // with the stream at 170, and 120 for a song of 95.5 s, whose readout still gives 1:35.5
        // as the total.
        bool endsAtRange = false;
    } cases[] = {
        {"unknown length, nothing plays",
         {0, 30},
         {},
         Playing::nothing,
         0,
         120,
         30,
         false,
         "0:00.0"},
        {"unknown length, a later window",
         {100, 130},
         {},
         Playing::nothing,
         0,
         180,
         130,
         false,
         "0:00.0"},
        {"this tune at 170 s", {0, 30}, {}, Playing::thisTune, 170, 240, 30, true, "2:50.0"},
        {"this tune at 210 s", {0, 30}, {}, Playing::thisTune, 210, 240, 30, true, "3:30.0"},
        {"this tune just after 210 s",
         {0, 30},
         {},
         Playing::thisTune,
         210.5,
         300,
         30,
         true,
         "3:30.5"},
        {"a window past the song's end",
         {90, 120},
         95.5,
         Playing::nothing,
         0,
         95.5,
         95.5,
         false,
         "0:00.0 / 1:35.5"},
        {"this tune with its length",
         {0, 30},
         95.5,
         Playing::thisTune,
         12.34,
         95.5,
         30,
         true,
         "0:12.3 / 1:35.5"},
        {"another tune plays",
         {0, 30},
         95.5,
         Playing::otherTune,
         12,
         95.5,
         30,
         false,
         "0:00.0 / 1:35.5"},
        {"this file plays as a sample",
         {0, 30},
         {},
         Playing::thisFileAsSample,
         0,
         120,
         30,
         false,
         "0:00.0"},
        {"this tune jumping after a seek",
         {0, 30},
         95.5,
         Playing::thisTuneJumping,
         12,
         95.5,
         30,
         true,
         "SEEKING\u2026"},
        {"a set length ends the track with the window",
         {100, 130},
         {},
         Playing::thisTune,
         170,
         130,
         130,
         true,
         "2:50.0",
         true},
        {"a set length past the song's end",
         {90, 120},
         95.5,
         Playing::nothing,
         0,
         120,
         120,
         false,
         "0:00.0 / 1:35.5",
         true},
    };
    const QString sample = m_tree.path(QStringLiteral("samples/kick.wav"));
    // The folder has to exist before the sound file can be written into it.
    QDir().mkpath(QFileInfo(sample).path());
    ASSERT_TRUE(test::writeSoundFile(sample, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                     test::toneFrames(1, 44100, 4410)));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the stream of the row before, so that the new playhead starts with nothing playing.
        m_player.stop();
        ChipPlayhead &shown = playhead(c.range, c.songLength);
        // Replaces the tune that playhead() has set; m_playhead and shown are the same object.
        m_playhead->setURL(c.playing == Playing::thisFileAsSample ? sample : m_tune);
        m_playhead->setEndsAtRange(c.endsAtRange);
        // The playhead follows what the player publishes from here on.
        switch (c.playing) {
        case Playing::nothing:
            break;
        case Playing::thisTune:
            playTune(m_tune, c.at);
            break;
        case Playing::thisTuneJumping:
            playTune(m_tune, c.at);
            // Nothing pulls audio after this seek, so the jump is still open when the readout is
            // checked; the assertion below confirms it.
            m_player.seek(40);
            ASSERT_TRUE(m_player.isStreamJumping());
            break;
        case Playing::otherTune:
            playTune(m_tree.path(QStringLiteral("tunes/other.sid")), c.at);
            break;
        case Playing::thisFileAsSample:
            m_player.play(sample);
            ASSERT_TRUE(m_player.isPlaying());
            // Confirms that the player's URL equals the playhead's, so the missing position can
            // only come from the kind of playback.
            ASSERT_EQ(m_player.currentURL(), sample);
            break;
        }
        const ChipTimeline &timeline = shown.timeline();
        EXPECT_EQ(timeline.span(), c.span);
        EXPECT_EQ(timeline.start(), c.range.lower);
        EXPECT_EQ(timeline.end(), c.end);
        // Compared with the player's own time, which also covers the jumping row, where c.at is no
        // longer the place asked for.
        if (c.playhead)
            EXPECT_EQ(timeline.position(), m_player.playbackTime());
        else
            EXPECT_EQ(timeline.position(), std::nullopt);
        // The expected text is decoded as UTF-8 because of the ellipsis in the jumping row.
        EXPECT_EQ(shown.readout().text(), QString::fromUtf8(c.readout));
    }

    // Stopping is published too.
    m_player.stop();
    EXPECT_EQ(m_playhead->timeline().position(), std::nullopt);
    // The playhead of the last row is still in place, hence its length of 95.5 s as 1:35.5.
    EXPECT_EQ(m_playhead->readout().text(), QStringLiteral("0:00.0 / 1:35.5"));
}

TEST_F(ChipPlayheadTest, ReadsSeekingUntilTheStreamLandsThenTheTimeAgain)
{
    ChipPlayhead &shown = playhead({0, 30}, 95.5);
    // The stand-in helper's song lasts 10 s.
    playTune(m_tune, 2);
    // No audio is pulled until land() runs, so the checks up to there see the jump in progress.
    m_player.seek(5);
    EXPECT_EQ(shown.readout().text(), QStringLiteral("SEEKING\u2026"));
    // A jump that lasts is told once, by a line in the readout's place.
    const M8AnnouncedLine<LineText> &told = shown.seekingLine();
    // The playhead is never shown in this test, so isVisible() would be false throughout;
    // isVisibleTo() asks whether the line would show if the playhead did.
    EXPECT_FALSE(told.isVisibleTo(&shown)) << "not at once";
    m_clock.advance(ChipPlayhead::kSeekingTold);
    EXPECT_TRUE(told.isVisibleTo(&shown));
    EXPECT_EQ(told.text(), QStringLiteral("SEEKING\u2026"));
    EXPECT_EQ(told.line()->text(), QStringLiteral("SEEKING\u2026"));
    EXPECT_TRUE(told.isAnnounced());
    EXPECT_FALSE(shown.readout().isVisibleTo(&shown));
    // Pulls a small block on each poll, since nothing else drains the output, until the jump is
    // over and the time has reached the target. The device is touched only while the output runs.
    const auto land = [this](double at) {
        return test::waitUntil([this, at] {
            if (m_pulled.output.isRunning())
                m_pulled.device.load()->pull(512);
            return !m_player.isStreamJumping() && m_player.playbackTime() >= at;
        });
    };
    ASSERT_TRUE(land(5));
    // The pulls carry the time past 5 s by an amount the test does not fix, so the expected text
    // is made from the player's present time.
    EXPECT_EQ(shown.readout().text(),
              formatChipTime(m_player.playbackTime()) + QStringLiteral(" / 1:35.5"));
    EXPECT_EQ(shown.timeline().position(), m_player.playbackTime());
    EXPECT_FALSE(told.isVisibleTo(&shown));
    EXPECT_TRUE(shown.readout().isVisibleTo(&shown));

    // One that lands within the moment is not told.
    m_player.seek(7);
    // The manual clock stands still during the landing, so by that clock the jump takes no time at
    // all.
    ASSERT_TRUE(land(7));
    // Only now does the telling moment pass; the line must stay hidden although the seek had once
    // started the wait.
    m_clock.advance(ChipPlayhead::kSeekingTold);
    EXPECT_FALSE(told.isVisibleTo(&shown));
    EXPECT_TRUE(shown.readout().isVisibleTo(&shown));
}

// A start far in reads "SEEKING…" from the moment it starts, and a catch-up the helper tells
// with how far it has got from the moment it is told; the word is told once, the progress drawn
// beside it.
TEST_F(ChipPlayheadTest, ReadsACatchUpsProgressFromItsFirstWord)
{
    ChipPlayhead &shown = playhead({0, 30}, 95.5);
    // Started directly, not through playTune(), which would wait for the landing and miss the
    // catch-up.
    m_player.playChipStream(m_tune, startFakeChipHelper({"play", "catchup"}), {}, 2, 0, 60);
    EXPECT_EQ(shown.readout().text(), QStringLiteral("SEEKING…")) << "from the first moment";
    ASSERT_TRUE(test::waitUntil(
        [&] { return shown.readout().text() == QStringLiteral("SEEKING… 0:03.0"); }));
    EXPECT_TRUE(m_player.isStreamJumping());
    const M8AnnouncedLine<LineText> &told = shown.seekingLine();
    m_clock.advance(ChipPlayhead::kSeekingTold);
    EXPECT_TRUE(told.isVisibleTo(&shown));
    // The announced text keeps to the bare word while the drawn line carries the progress, so a
    // change of progress does not change what is announced.
    EXPECT_EQ(told.text(), QStringLiteral("SEEKING…"));
    EXPECT_EQ(told.line()->text(), QStringLiteral("SEEKING… 0:03.0"));

    m_player.send(ChipStreamCommand::mute({}));
    ASSERT_TRUE(test::waitUntil([this] {
        if (m_pulled.output.isRunning())
            m_pulled.device.load()->pull(512);
        return !m_player.isStreamJumping() && m_player.playbackTime() >= 2;
    }));
    EXPECT_FALSE(told.isVisibleTo(&shown));
    // The progress must go with the landing, or a later readout could show an old one.
    EXPECT_EQ(m_player.streamCatchUp(), std::nullopt);
}

TEST_F(ChipPlayheadTest, PassesClicksAndDragsToItsOwnerAndDrawsInTheTheme)
{
    // A small window of the playhead, as the chip controls hold it.
    QWidget window;
    // Fills the margins with a known colour, so the pixels read below come from a defined
    // background.
    window.setAutoFillBackground(true);
    QPalette background = window.palette();
    background.setColor(QPalette::Window, Theme::current().m8Palette().bg1);
    window.setPalette(background);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(12, 12, 12, 12);
    // Owned by the window as its child, unlike the fixture's playhead, and made without the manual
    // clock.
    auto *shown = new ChipPlayhead(m_player, &window);
    column->addWidget(shown);
    shown->setURL(m_tune);
    shown->setRange({10, 40});
    shown->setSongLength(120);
    std::vector<double> seeks;
    int drags = 0;
    shown->setOnSeek([&seeks](double seconds) { seeks.push_back(seconds); });
    shown->setOnDrag([&drags](ChipRangeHandle, ChipTimeRange, double, bool) { ++drags; });
    // Halfway through the 120 s song. Without pulls it stays there until the picture is taken.
    playTune(m_tune, 60);
    window.resize(324, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::kEventWaitMs));

    ChipTimeline &timeline = shown->timeline();
    // 324 less two margins of 12 leaves 300 pixels for 120 s, so each pixel is 0.4 s; the x values
    // below rely on this.
    ASSERT_EQ(timeline.width(), 300);
    const double y = timeline.height() / 2.0;
    // A press and release on one spot is a click: 200 × 0.4 = 80 s.
    test::mouse(timeline, QEvent::MouseButtonPress, {200, y}, Qt::LeftButton, Qt::LeftButton);
    test::mouse(timeline, QEvent::MouseButtonRelease, {200, y}, Qt::LeftButton, Qt::NoButton);
    // x 100 is 40 s, the window's upper end, so this press takes hold of that edge and the move to
    // 110 drags it to 44 s. It must report one drag and no seek.
    test::mouse(timeline, QEvent::MouseButtonPress, {100, y}, Qt::LeftButton, Qt::LeftButton);
    test::mouse(timeline, QEvent::MouseMove, {110, y}, Qt::NoButton, Qt::LeftButton);
    test::mouse(timeline, QEvent::MouseButtonRelease, {110, y}, Qt::LeftButton, Qt::NoButton);
    // Takes the pointer off the timeline, so no hover look gets into the picture.
    test::hoverLeave(timeline);
    EXPECT_EQ(seeks, std::vector<double>{80});
    EXPECT_EQ(drags, 1);

    const QImage image = window.grab().toImage();
    const QString shots = qEnvironmentVariable("QUILLO_SHOTS_DIR");
    if (!shots.isEmpty())
        image.save(QDir(shots).filePath(QStringLiteral("chip-playhead.png")));
    const M8Theme::Palette &palette = Theme::current().m8Palette();
    // The grabbed image is in device pixels, so widget coordinates are multiplied by this ratio
    // before a pixel is read.
    const qreal scale = image.devicePixelRatio();
    const auto at = [&](const QWidget &widget, double x, double atY) {
        return image.pixelColor((widget.mapTo(&window, QPointF(x, atY)) * scale).toPoint());
    };
    // 60 s lies at x 150, and the pixel just before it already belongs to the playhead. The click
    // moved nothing, as the seek went only to the callback.
    EXPECT_TRUE(test::isColour(at(timeline, 149, y), palette.ink0)) << "the playhead at 60 s";
    // x 25 is 10 s, the window's lower edge.
    EXPECT_TRUE(test::isColour(at(timeline, 25, y), Theme::current().m8Accent()));
    // x 250 is 100 s, outside the window and away from the playhead, so the bare track shows.
    EXPECT_TRUE(test::isColour(at(timeline, 250, y), palette.bg0));
    const LineText &readout = shown->readout();
    EXPECT_EQ(readout.text(), QStringLiteral("1:00.0 / 2:00.0"));
    EXPECT_EQ(readout.mapTo(&window, QPoint(0, 0)).y(),
              timeline.mapTo(&window, QPoint(0, 0)).y() + timeline.height() + 4);
    EXPECT_EQ(readout.x(), timeline.x()) << "left-aligned";
    const QRect text(readout.mapTo(&window, QPoint(0, 0)) * scale, readout.size() * scale);
    // Looks for the ink anywhere in the readout's area, as the place of a glyph's pixels depends
    // on the font.
    EXPECT_TRUE(test::anyPixel(image, text, palette.ink1));

    // At the largest type scale the readout is 12.5 pt monospaced, its digits all one width.
    Theme::current().install(std::nullopt, M8Theme::Accent::amber, M8Theme::TypeMode::sans,
                             M8Theme::TypeScale::xl);
    const QFont font = readout.style().font();
    // Sans is the installed type mode, so this also shows that the readout does not follow it.
    EXPECT_EQ(font, M8Theme::font({12.5, QFont::Normal, M8Theme::FontDesign::monospaced}));
    const QFontMetricsF metrics(font);
    // Equal widths keep the readout from shifting as its digits change.
    EXPECT_EQ(metrics.horizontalAdvance(QStringLiteral("0:00.0")),
              metrics.horizontalAdvance(QStringLiteral("8:41.7")));
}

} // namespace
} // namespace quillo
