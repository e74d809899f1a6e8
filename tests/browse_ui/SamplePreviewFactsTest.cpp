// The sample preview's facts and actions over real files, a real version and its sample index.
#include "browse/ui/SamplePreviewFacts.h"

#include "audio/AudioPlayerService.h"
#include "browse/BackupBrowserViewModel.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/SamplePreviewViewModel.h"
#include "browse/ui/SaveACopyRow.h"
#include "core/DateText.h"
#include "core/ModelWorkers.h"
#include "design/components/LineText.h"
#include "design/components/M8AccentButton.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8StatRow.h"
#include "design/components/WrappedText.h"
#include "samples/SampleMetadata.h"
#include "support/BrowseCards.h"
#include "support/M8SongFixture.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimeZone>

#include "browse_ui/PreviewRig.h"
#include <gtest/gtest.h>

#include <sndfile.h>

namespace quillo {
namespace previewblocks {
namespace {

using Fact = SamplePreviewFacts::Fact;
using test::waitUntil;

// Reads the rows back as label and value pairs, so that one comparison covers the texts, their
// order and any row too many.
std::vector<Fact> shownFacts(const SamplePreviewFacts &block)
{
    std::vector<Fact> shown;
    for (const M8StatRow *row : block.rows())
        shown.push_back({row->label(), row->value()});
    return shown;
}

TEST(SamplePreviewFactsTest, RowsLeaveOutWhatIsNotKnown)
{
    // Bit depth and modified date are left unset, and their rows must be missing altogether, not
    // present and blank. Sizes count in thousands: 1500000 bytes is 1.5 MB. From a minute up the
    // duration has minutes: 75.25 s is 1:15.250.
    SampleMetadata six;
    six.formatName = QStringLiteral("MP3");
    six.sampleRate = 48000;
    six.channelCount = 6;
    six.durationSeconds = 75.25;
    six.fileSize = 1500000;
    EXPECT_EQ(SamplePreviewFacts::facts(six), (std::vector<Fact>{{"FORMAT", "MP3"},
                                                                 {"SAMPLE RATE", "48.0 kHz"},
                                                                 {"CHANNELS", "6 ch"},
                                                                 {"DURATION", "1:15.250"},
                                                                 {"SIZE", "1.5 MB"}}));
    // Only one and two channels have names; other counts, 0 among them, are shown as a number.
    for (const auto &[channels, text] :
         std::vector<std::pair<int, QString>>{{1, "Mono"}, {2, "Stereo"}, {0, "0 ch"}, {8, "8 ch"}})
        EXPECT_EQ(SampleMetadata::channelsText(channels), text) << channels;
}

// A version holding a song that uses Samples/Kick.wav and an unused sample, a browse session for
// the Save a Copy row, and a preview model copying songs into "Copies" at a fixed time.
class SamplePreviewBlocksTest : public ::testing::Test
{
protected:
    // Before the browser is made: it reads the version's tree when made.
    bool writeVersion()
    {
        // Kick is 22050 stereo frames at 44100 Hz, half a second. Pad differs in rate, depth and
        // channels, so facts left over from Kick would show.
        tree.mkdir(QStringLiteral("v/Samples"));
        tree.mkdir(QStringLiteral("v/Songs"));
        EXPECT_TRUE(test::writeSoundFile(kick, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                         test::toneFrames(2, 44100, 22050)));
        EXPECT_TRUE(test::writeSoundFile(unused, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 1,
                                         test::toneFrames(1, 48000, 4800)));
        test::M8SongFixture fixture;
        // The song names the sample by its path from the version's root, not by its place on this
        // computer. This is what ties Kick to the song in the index.
        fixture.setSampler(0, "K", "/Samples/Kick.wav");
        EXPECT_TRUE(fixture.writeSong(song));
        return true;
    }
    // Waits for the workers to finish, then handles events so that results queued for this thread
    // reach the model and the blocks.
    void settle()
    {
        ASSERT_TRUE(waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
        QCoreApplication::processEvents();
    }
    // The callback sets the flag whether or not the build failed, so a failure does not hang here
    // but shows in the checks that follow.
    void buildIndex()
    {
        bool built = false;
        browser.buildSampleIndex([&](std::exception_ptr) { built = true; });
        ASSERT_TRUE(waitUntil([&] { return built; }));
        QCoreApplication::processEvents();
    }
    static FileNode node(const QString &path)
    {
        FileNode file;
        file.url = path;
        file.name = QFileInfo(path).fileName();
        return file;
    }

    // Members are made in the order written here, and several depend on it: the paths need the
    // tree, and the files must exist before the browser.
    test::TestTree tree;
    QString version = tree.mkdir(QStringLiteral("v"));
    QString kick = version + QStringLiteral("/Samples/Kick.wav");
    QString unused = version + QStringLiteral("/Samples/Pad.wav");
    QString song = version + QStringLiteral("/Songs/Beat.m8s");
    QString copies = tree.mkdir(QStringLiteral("Copies"));
    test::PreviewRig rig{tree.path(QStringLiteral("Quillo.conf"))};
    test::BrowseCards browseCards{rig.settings};
    BrowseSessionViewModel &session = rig.session;
    // A member only so that writeVersion() runs at this point, after the paths are set and before
    // the browser is made. Moving it below the browser would have the browser read an empty
    // version.
    bool written = writeVersion();
    BackupBrowserViewModel browser{version, QStringLiteral("rsync"),
                                   BackupBrowserViewModel::RootKind::backupVersion,
                                   browseCards.access()};
    AudioPlayerService &player = rig.player;
    QStringList revealed;
    // The fixed time makes the backup folder's name predictable, and the last argument notes the
    // path to reveal instead of opening anything.
    SamplePreviewViewModel model{
        &player, copies,
        [] { return QDateTime(QDate(2026, 3, 1), QTime(10, 15, 0), QTimeZone::utc()); },
        [this](const QString &path) { revealed << path; }};
};

TEST_F(SamplePreviewBlocksTest, FactsShowWhileLoadingThenTheFileFactsThenNothingAfterAFailure)
{
    // The block is never shown. isVisibleTo() tells whether a part would be seen if the block
    // were, so the checks need no window.
    SamplePreviewFacts block(model);
    EXPECT_TRUE(block.rows().empty());
    EXPECT_FALSE(block.loadingLine()->isVisibleTo(&block));

    model.load(kick);
    // Checked before any events are handled: the line has to appear within load() itself, ahead of
    // the worker's result.
    EXPECT_TRUE(block.loadingLine()->isVisibleTo(&block));
    EXPECT_EQ(block.loadingLine()->text(), "loading metadata…");
    settle();
    EXPECT_FALSE(block.loadingLine()->isVisibleTo(&block));
    ASSERT_TRUE(model.metadata() && model.metadata()->modifiedDate);
    // Format name and date are taken from the model, as the date depends on when the test runs.
    // The rest is fixed: 22050 frames * 2 channels * 2 bytes is 88200 bytes, which with the small
    // WAV header still reads 88.2 kB.
    EXPECT_EQ(
        shownFacts(block),
        (std::vector<Fact>{{"FORMAT", model.metadata()->formatName},
                           {"SAMPLE RATE", "44.1 kHz"},
                           {"BIT DEPTH", "16-bit"},
                           {"CHANNELS", "Stereo"},
                           {"DURATION", "0.500s"},
                           {"SIZE", "88.2 kB"},
                           {"MODIFIED", abbreviatedDateText(*model.metadata()->modifiedDate)}}));

    model.load(unused);
    settle();
    const std::vector<Fact> pad = shownFacts(block);
    // Stops the test here if rows are missing, since the lines below index into the list.
    ASSERT_EQ(pad.size(), 7u);
    EXPECT_EQ(pad[1].value, "48.0 kHz");
    EXPECT_EQ(pad[2].value, "24-bit");
    EXPECT_EQ(pad[3].value, "Mono");

    // The block still holds Pad's rows at this point, so the failed load has to clear them as well
    // as end the loading line.
    model.load(tree.path(QStringLiteral("missing.wav")));
    settle();
    ASSERT_TRUE(model.loadError());
    EXPECT_TRUE(block.rows().empty());
    EXPECT_FALSE(block.loadingLine()->isVisibleTo(&block)) << "a failed read shows nothing";
}

TEST_F(SamplePreviewBlocksTest, AddToCardOnlyWhenOfferedAndSaveACopyAlways)
{
    // Without a callback the button is not made at all, so callers must expect null rather than a
    // hidden button.
    SamplePreviewActions without(node(kick), session, &browser, model);
    EXPECT_EQ(without.addToCardButton(), nullptr);
    ASSERT_NE(without.saveACopyRow(), nullptr);
    EXPECT_TRUE(without.saveACopyRow()->isVisibleTo(&without));

    int added = 0;
    SamplePreviewActions with(node(kick), session, &browser, model, [&] { ++added; });
    ASSERT_NE(with.addToCardButton(), nullptr);
    EXPECT_EQ(with.addToCardButton()->title(), "Add to Card…");
    // Presses through the button's accessible action, which needs no mouse event and no shown
    // window.
    with.addToCardButton()->accessiblePress();
    EXPECT_EQ(added, 1);
    EXPECT_TRUE(with.saveACopyRow()->isVisibleTo(&with));
}

TEST_F(SamplePreviewBlocksTest, SongBackupShowsOnceTheIndexFindsUsersAndKeepsTheLastRevealOnFailure)
{
    model.load(kick);
    settle();
    // All three blocks are made before the index exists, so the button can appear only if a block
    // follows the browser's later news. They share one model and differ in sample and browser.
    SamplePreviewActions used(node(kick), session, &browser, model);
    SamplePreviewActions notUsed(node(unused), session, &browser, model);
    SamplePreviewActions noBrowser(node(kick), session, nullptr, model);
    const auto shows = [](const SamplePreviewActions &block, QWidget *part) {
        return part->isVisibleTo(&block);
    };
    EXPECT_FALSE(shows(used, used.backupButton())) << "before the index";

    buildIndex();
    EXPECT_TRUE(shows(used, used.backupButton()));
    EXPECT_EQ(used.backupButton()->title(), "Backup Affected Songs");
    EXPECT_FALSE(shows(used, used.revealButton()));
    EXPECT_FALSE(shows(notUsed, notUsed.backupButton()));
    // Without a browser there is no index to ask, so the button stays hidden even for a sample
    // that a song uses.
    EXPECT_FALSE(shows(noBrowser, noBrowser.backupButton()));

    used.backupButton()->accessiblePress();
    settle();
    // The name joins the sample's name without its suffix and the fixed time in UTC, with dashes
    // in place of colons: 10:15:00 becomes 10-15-00Z.
    const QString folder = copies + QStringLiteral("/Quillo-songs-using-Kick-2026-03-01T10-15-00Z");
    ASSERT_EQ(model.lastSongBackupDir(), folder)
        << model.songBackupError().value_or("").toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Beat.m8s")));
    EXPECT_TRUE(shows(used, used.revealButton()));
    EXPECT_TRUE(shows(used, used.backupFolderLine()));
    EXPECT_EQ(used.backupFolderLine()->text(), QFileInfo(folder).fileName());
    EXPECT_FALSE(shows(used, used.backupErrorLine()));
    used.revealButton()->accessiblePress();
    EXPECT_EQ(revealed, QStringList{folder});

    // The copies' base is gone: the failure shows, the earlier backup stays revealable.
    ASSERT_TRUE(QDir(copies).removeRecursively());
    used.backupButton()->accessiblePress();
    settle();
    EXPECT_TRUE(shows(used, used.backupErrorLine()));
    // The wording of the failure is left open; what counts is that the line is not blank.
    EXPECT_FALSE(used.backupErrorLine()->text().isEmpty());
    EXPECT_TRUE(shows(used, used.revealButton()));
    EXPECT_EQ(model.lastSongBackupDir(), folder);
}

} // namespace
} // namespace previewblocks
} // namespace quillo
