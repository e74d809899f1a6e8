/*
 * Checks how a sound file's facts are written out and how the summary widget follows the file it
 * is given. The first test formats metadata filled in by hand, with no file involved. The second
 * hands real files to one widget in turn, each read finishing some time after setUrl returns, so
 * it waits on isLoading before it looks at a result. The files come in a fixed order, as each step
 * starts from what the last one left on show.
 */
#include "browse/ui/StagedFileSummary.h"

#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sndfile.h>

namespace quillo {
namespace {

using test::waitUntil;

TEST(StagedFileSummaryTest, WritesLengthRateAndChannelsOfTheFile)
{
    struct Case {
        const char *name;
        double seconds;
        double rate;
        int channels;
        const char *facts;
    };
    // Hours and minutes are left out below a minute: 61.25 s gives 1:01.250 while 0.5 s gives
    // 0.500s. Six channels still read STEREO.
    const Case cases[] = {
        {"mono", 0.5, 44100, 1, "0.500s  \u00B7  44.1 kHz  \u00B7  MONO"},
        {"stereo", 2, 8000, 2, "2.000s  \u00B7  8.0 kHz  \u00B7  STEREO"},
        {"any other count", 61.25, 48000, 6, "1:01.250  \u00B7  48.0 kHz  \u00B7  STEREO"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SampleMetadata metadata;
        metadata.durationSeconds = c.seconds;
        metadata.sampleRate = c.rate;
        metadata.channelCount = c.channels;
        EXPECT_EQ(StagedFileSummary::factsLine(metadata), QString::fromUtf8(c.facts));
    }
}

TEST(StagedFileSummaryTest, ReadsEachFileAndKeepsTheLastFactsUntilTheNextArrive)
{
    test::TestTree tree;
    const QString mono = tree.path("mono.wav");
    const QString stereo = tree.path("stereo.wav");
    // The frame counts set the lengths expected below: 22050 frames at 44100 Hz last 0.5 s, 8000
    // frames at 8000 Hz last 1 s.
    ASSERT_TRUE(test::writeSoundFile(mono, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                     test::toneFrames(1, 44100, 22050)));
    ASSERT_TRUE(test::writeSoundFile(stereo, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 2,
                                     test::toneFrames(2, 8000, 8000)));
    const QString broken = tree.writeFile("broken.wav", "not audio at all");

    StagedFileSummary summary;
    QSignalSpy changed(&summary, &StagedFileSummary::metadataChanged);
    EXPECT_TRUE(summary.isHidden());
    EXPECT_TRUE(summary.factsText().isEmpty());

    summary.setUrl(mono);
    ASSERT_TRUE(waitUntil([&] { return !summary.isLoading(); }));
    EXPECT_EQ(summary.factsText(), QStringLiteral("0.500s  \u00B7  44.1 kHz  \u00B7  MONO"));
    EXPECT_EQ(summary.sizeText(), StagedFileSummary::sizeLine(*summary.metadata()));
    EXPECT_FALSE(summary.isHidden());

    // While the next file is read the last facts stay.
    summary.setUrl(stereo);
    // Has to come before any wait, since the stereo facts may replace these once events run.
    EXPECT_TRUE(summary.factsText().startsWith(QStringLiteral("0.500s")));
    ASSERT_TRUE(waitUntil([&] { return !summary.isLoading(); }));
    EXPECT_EQ(summary.factsText(), QStringLiteral("1.000s  \u00B7  8.0 kHz  \u00B7  STEREO"));

    // A file that does not read shows nothing at all.
    summary.setUrl(broken);
    ASSERT_TRUE(waitUntil([&] { return !summary.isLoading(); }));
    EXPECT_FALSE(summary.metadata());
    EXPECT_TRUE(summary.isHidden());
    // Starts from a summary already hidden, so this checks that a failed open does not bring it
    // back.
    summary.setUrl(tree.path("missing.wav"));
    ASSERT_TRUE(waitUntil([&] { return !summary.isLoading(); }));
    EXPECT_TRUE(summary.isHidden());
}

} // namespace
} // namespace quillo
