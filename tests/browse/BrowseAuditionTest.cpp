/*
 * Exercises the audition side of the browse session model: which sample carries the mark, when a
 * step plays it, and how the playing mark trails the player. The tests share a fixture holding a
 * temporary tree, settings stored in it and the model on top. The step table runs without sound;
 * the other two tests put a sound server into `sound` before the player is first used and skip
 * when the server gives a reason for not running. Player state is checked right after a call,
 * while the published playing URL is awaited, since it arrives later.
 */
#include "browse/BrowseSessionViewModel.h"
#include "core/AppSettings.h"
#include "support/BrowseCards.h"
#include "support/PulseServer.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::TestTree;
using test::waitUntil;

class BrowseAuditionTest : public ::testing::Test
{
protected:
    // Called from the initializer of `model`, so it may use only members declared above that one.
    BrowseSessionViewModel::Dependencies dependencies()
    {
        BrowseSessionViewModel::Dependencies made;
        made.macFolders = &macFolders;
        made.chip = BrowseSessionViewModel::ChipServices{};
        return made;
    }

    // Three WAV files of a song's sample list.
    QStringList writeSamples()
    {
        QStringList urls;
        for (const char *name : {"a.wav", "b.wav", "c.wav"}) {
            const QString url = tree.path(QLatin1String(name));
            // 44100 * 30 frames at 44100 Hz last 30 s, so a sample does not run out by itself
            // while a test steps and stops.
            EXPECT_TRUE(test::writeSoundFile(url, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                             test::toneFrames(1, 44100, 44100 * 30)));
            urls << url;
        }
        return urls;
    }

    // First, so that a test's server ends after the model's player.
    std::optional<test::PulseServer> sound;
    // Members are built in this order and destroyed in reverse: the settings file lies in the
    // tree, and the model comes last because it works on the members above it.
    TestTree tree;
    QSettings defaults{tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
    AppSettings settings{defaults};
    test::BrowseCards browseCards{settings};
    MacFolderStore macFolders;
    BrowseSessionViewModel model{settings, browseCards.access(), dependencies()};
};

// With audition off a step only moves the mark; the table walks it from where the last left it.
TEST_F(BrowseAuditionTest, StepsMoveTheMarkWithinTheListWithoutWrapping)
{
    const QStringList urls{QStringLiteral("/s/a.wav"), QStringLiteral("/s/b.wav"),
                           QStringLiteral("/s/c.wav")};
    // `from` is the mark before the step, or none, and `mark` the one expected after it.
    const struct {
        const char *name;
        std::optional<QString> from;
        int delta;
        QStringList urls;
        std::optional<QString> mark;
    } cases[] = {
        {"down without a mark", std::nullopt, 1, urls, urls[0]},
        {"up without a mark", std::nullopt, -1, urls, urls[2]},
        {"down from a mark not listed", QStringLiteral("/s/x.wav"), 2, urls, urls[0]},
        {"down past the end", urls[2], 1, urls, urls[2]},
        {"up past the start", urls[1], -4, urls, urls[0]},
        {"no step", urls[1], 0, urls, urls[1]},
        {"no samples", urls[1], 1, {}, urls[1]},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the mark of the row before. Without it "up without a mark" would start from
        // urls[0] and stay there instead of landing on urls[2].
        model.clearCursorAndAudition();
        // The starting mark is placed by a step of its own.
        if (c.from)
            model.audition().stepAudition(1, QStringList{*c.from});
        // The target is clamped to the list: from index 1 a delta of -4 ends at 0. With no listed
        // mark the size of the step does not count, so a delta of 2 still lands on the first
        // sample. An empty list leaves the mark alone.
        model.audition().stepAudition(c.delta, c.urls);
        EXPECT_EQ(model.audition().auditionURL(), c.mark);
        EXPECT_FALSE(model.audition().player().isPlaying());
        EXPECT_FALSE(model.audition().isAuditionOn());
    }
    EXPECT_FALSE(model.audition().endAudition()) << "nothing to end: the key passes on";
}

// For real through a null sink: a row's play button starts audition, steps play the samples,
// stopping the row keeps audition on, and the playing mark follows the player.
TEST_F(BrowseAuditionTest, TheRowButtonAndStepsPlayThroughTheSink)
{
    test::PulseServer &server = sound.emplace();
    // Checked before the samples are written, so a skipped run does no further work.
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << "no sound output for the test: " << server.whyNot().toStdString();
    const QStringList urls = writeSamples();

    model.audition().auditionRow(urls[0]);
    EXPECT_TRUE(model.audition().isAuditionOn()) << "playing a row switches audition on";
    EXPECT_EQ(model.audition().auditionURL(), urls[0]);
    EXPECT_TRUE(waitUntil([&] { return model.audition().playingURL() == urls[0]; }));

    model.audition().stepAudition(1, urls);
    EXPECT_EQ(model.audition().auditionURL(), urls[1]);
    // The player switches file within the call, but the playing mark follows later and has to be
    // awaited.
    EXPECT_EQ(model.audition().player().currentURL(), urls[1]);
    EXPECT_TRUE(waitUntil([&] { return model.audition().playingURL() == urls[1]; }));

    // The call that started a row stops it when that row is already playing; the audition mark
    // stays on it.
    model.audition().auditionRow(urls[1]);
    EXPECT_FALSE(model.audition().player().isPlaying());
    EXPECT_TRUE(model.audition().isAuditionOn()) << "stopping the row leaves audition on";
    EXPECT_EQ(model.audition().auditionURL(), urls[1]);
    EXPECT_TRUE(waitUntil([&] { return !model.audition().playingURL(); }));
    EXPECT_EQ(model.rowMarks().playingURL(), std::nullopt);

    // Audition is still on after the stop, so this step from urls[1] plays urls[2] again without a
    // row button.
    model.audition().stepAudition(1, urls);
    EXPECT_TRUE(waitUntil([&] { return model.audition().playingURL() == urls[2]; }));
    EXPECT_TRUE(model.audition().endAudition());
    EXPECT_FALSE(model.audition().isAuditionOn());
    EXPECT_FALSE(model.audition().player().isPlaying());
    EXPECT_TRUE(waitUntil([&] { return !model.audition().playingURL(); }));

    // With audition off a step stops what a row plays and only moves the mark.
    model.audition().toggleAudition(urls[0]);
    ASSERT_TRUE(model.audition().player().isPlaying());
    // Landing on urls[1] also shows that the toggle moved the mark to urls[0]: from the earlier
    // mark, urls[2], the step would have been clamped to urls[2].
    model.audition().stepAudition(1, urls);
    EXPECT_FALSE(model.audition().player().isPlaying());
    EXPECT_EQ(model.audition().auditionURL(), urls[1]);
}

TEST_F(BrowseAuditionTest, ThePlayingMarkFollowsThePlayer)
{
    test::PulseServer &server = sound.emplace();
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << "no sound output for the test: " << server.whyNot().toStdString();
    const QString tone = tree.path(QStringLiteral("tone.wav"));
    ASSERT_TRUE(test::writeSoundFile(tone, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                     test::toneFrames(1, 44100, 44100 * 30)));
    QSignalSpy marks(&model.rowMarks(), &BrowseRowMarks::playingURLChanged);
    // Played on the player directly, past the audition calls, so the mark can come only from what
    // the player reports.
    model.audition().player().play(tone);
    ASSERT_TRUE(model.audition().player().isPlaying());
    ASSERT_TRUE(waitUntil([&] { return model.audition().playingURL() == tone; }));
    EXPECT_EQ(model.rowMarks().playingURL(), tone);
    model.audition().player().play(tone); // started again while it plays: nothing new to publish
    // Delivers queued notifications first, so that a second change would be counted below.
    QCoreApplication::processEvents();
    EXPECT_EQ(marks.size(), 1);
    model.audition().player().stop();
    ASSERT_TRUE(waitUntil([&] { return !model.audition().playingURL(); }));
    EXPECT_FALSE(model.rowMarks().playingURL());
}

} // namespace
} // namespace quillo
