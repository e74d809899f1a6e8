// The sample preview over a real M8 version, a real player on a pulled stream and an edit store
// of its own.
#include "browse/ui/SamplePreview.h"

#include "audio/AudioPlayerService.h"
#include "browse/BackupBrowserViewModel.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/PreviewWaveform.h"
#include "browse/ui/SamplePreviewFacts.h"
#include "core/ModelWorkers.h"
#include "design/components/LineText.h"
#include "design/components/M8Announcement.h"
#include "design/components/M8Badge.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/WrappedText.h"
#include "platform/RtAudioStream.h"
#include "samples/SampleEditStore.h"
#include "samples/dsp/ClickTrack.h"
#include "samples/dsp/SampleProcessing.h"
#include "support/BrowseCards.h"
#include "support/HeldAudioProbe.h"
#include "support/M8SongFixture.h"
#include "support/PulseServer.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDateTime>

#include "browse_ui/PreviewRig.h"
#include <gtest/gtest.h>

#include <csignal>
#include <sndfile.h>

namespace quillo {
namespace samplepreview {
namespace {

using test::waitUntil;

// A version of an M8 card: Kick.wav used by one song and two instruments, Pad.wav by none.
class SamplePreviewTest : public ::testing::Test
{
protected:
    // Writes the whole version before making the reader at the end. Kick is 88200 frames at 44100
    // Hz, so 2 s, and Pad is 0.1 s. The checks are EXPECT, as ASSERT cannot be used in a
    // constructor.
    SamplePreviewTest()
    {
        for (const char *folder : {"v/Samples", "v/Songs", "v/Instruments", "v/System"})
            tree.mkdir(QString::fromLatin1(folder));
        tree.writeFile(QStringLiteral("v/System/STARTUP.m8s"));
        EXPECT_TRUE(test::writeSoundFile(kick, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                         test::toneFrames(1, 44100, 44100 * 2)));
        EXPECT_TRUE(test::writeSoundFile(pad, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                         test::toneFrames(1, 44100, 4410)));
        test::M8SongFixture song;
        song.setSampler(0, "K", "/Samples/Kick.wav");
        EXPECT_TRUE(song.writeSong(version + QStringLiteral("/Songs/Beat.m8s")));
        // Two instruments with the same sample in them, so that songs and instruments give
        // different counts: 1 and 2.
        for (const QString &name : {QStringLiteral("Bass"), QStringLiteral("Drum")}) {
            test::M8SongFixture instrument;
            instrument.setSampler(0, "K", "/Samples/Kick.wav");
            tree.writeFile(QStringLiteral("v/Instruments/") + name + QStringLiteral(".m8i"),
                           instrument.instrument(0));
        }
        reader = std::make_unique<BackupBrowserViewModel>(
            version, QStringLiteral("rsync"), BackupBrowserViewModel::RootKind::backupVersion,
            browseCards.access());
    }
    // Runs before any member is destroyed, so a test may end with a file still playing.
    ~SamplePreviewTest() override { player().stop(); }

    // Builds a preview without showing it, because showing is what starts the load and tests check
    // the state before that. The test owns the result, and must let it go before any browser or
    // player of its own that it passed in.
    std::unique_ptr<SamplePreview> preview(const QString &path, BackupBrowserViewModel *from,
                                           std::optional<SamplePreview::BackTarget> back = {},
                                           AudioPlayerService *through = nullptr)
    {
        SamplePreview::Inputs inputs;
        inputs.node.url = path;
        inputs.node.name = QFileInfo(path).fileName();
        inputs.browser = from;
        inputs.backTarget = std::move(back);
        // This is the fixture's store, not the one the rig gives its session. An edit meant to
        // show in the preview has to be saved here.
        inputs.editStore = &edits;
        inputs.player = through ? through : &audio;
        inputs.songBackupBase = tree.mkdir(QStringLiteral("copies"));
        auto made = std::make_unique<SamplePreview>(std::move(inputs), session);
        made->resize(300, 900);
        return made;
    }
    // Waits for the workers, then handles events twice, so that what the first pass queues gets
    // its turn too. A load or an index build that is still running would make the checks after it
    // depend on timing.
    void settle()
    {
        ASSERT_TRUE(waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    AudioPlayerService &player() { return audio; }
    // A part that was never made counts as not shown, so callers can pass a null pointer. A part
    // counts as shown if it would be seen once the preview is, even when the preview is hidden.
    static bool shows(const QWidget &in, const QWidget *part)
    {
        return part && part->isVisibleTo(&in);
    }

    // Declared in order of need: the tree gives the paths, the rig gives settings, session and
    // player, and the references point into the rig. Putting the rig below them would bind them to
    // an object not yet made.
    test::TestTree tree;
    QString version = tree.mkdir(QStringLiteral("v"));
    QString kick = version + QStringLiteral("/Samples/Kick.wav");
    QString pad = version + QStringLiteral("/Samples/Pad.wav");
    test::PreviewRig rig{tree.path(QStringLiteral("Quillo.conf"))};
    test::BrowseCards browseCards{rig.settings};
    BrowseSessionViewModel &session = rig.session;
    // Made once the version is written: it looks at the card's marker file when made.
    std::unique_ptr<BackupBrowserViewModel> reader;
    AudioPlayerService &audio = rig.player;
    SampleEditStore edits{tree.path(QStringLiteral("edits"))};
};

TEST_F(SamplePreviewTest, LoadsWhenShownThenShowsDurationWaveformAndUsers)
{
    auto shown = preview(kick, reader.get());
    EXPECT_EQ(shown->model().sourceURL(), std::nullopt) << "nothing read before it shows";
    ASSERT_NE(shown->references(), nullptr);
    EXPECT_EQ(shown->referenceNote()->text(), "Checking references…");

    shown->show();
    // Checked right after show(), before events are handled: the source and the loading state are
    // set at once, and the facts come later from a worker.
    EXPECT_EQ(shown->model().sourceURL(), kick);
    EXPECT_TRUE(shown->waveform()->isLoading());
    EXPECT_EQ(shown->nameLine()->text(), "Kick.wav");
    EXPECT_FALSE(shows(*shown, shown->durationLine())) << "no facts yet";
    // Showing the preview is what starts the index; the test never asks for it. The wait is on the
    // index itself, and settle() then brings in the sample's facts.
    ASSERT_TRUE(waitUntil([&] { return reader->sampleIndexBuilt(); }));
    settle();
    // The first stop, Play, carries the facts a reader hears with it once they are read, and
    // what uses the sample.
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(shown->playButton())->text(QAccessible::Description),
        "WAV, 44.1 kHz, 16-bit, Mono, 2.000s. Used In 1 song, 2 instruments: Bass.m8i, Drum.m8i, "
        "Beat.m8s.");

    EXPECT_TRUE(shows(*shown, shown->durationLine()));
    // This line has two decimals where the facts have three: the same 88200 frames read 2.00s here
    // and 2.000s in the description above.
    EXPECT_EQ(shown->durationLine()->text(), "2.00s");
    ASSERT_TRUE(shown->waveform()->waveform());
    EXPECT_EQ(shown->waveform()->waveform()->peaks.size(),
              std::size_t(SamplePreview::kWaveformBins));
    EXPECT_FALSE(shown->facts()->rows().empty());
    EXPECT_FALSE(shows(*shown, shown->loadErrorLine()));

    EXPECT_FALSE(shows(*shown, shown->referenceNote()));
    EXPECT_TRUE(shows(*shown, shown->usageBadge()));
    EXPECT_EQ(shown->usageBadge()->text(), "1 song, 2 instruments");
    EXPECT_EQ(shown->usageBadge()->tone(), M8Tone::accent);
    // One name for each user, songs and instruments together: Beat, Bass and Drum.
    EXPECT_EQ(shown->usedInNames().size(), 3);
    EXPECT_TRUE(shown->usedInNames().contains("Beat.m8s"));
    EXPECT_TRUE(shown->usedInNames().contains("Drum.m8i"));
    EXPECT_TRUE(shows(*shown->actions(), shown->actions()->backupButton()));
}

TEST_F(SamplePreviewTest, AnUnusedSampleSaysSoAndAFailedIndexShowsItsText)
{
    auto unused = preview(pad, reader.get());
    unused->show();
    ASSERT_TRUE(waitUntil([&] { return reader->sampleIndexBuilt(); }));
    settle();
    EXPECT_EQ(unused->usageBadge()->text(), "unused");
    EXPECT_EQ(unused->usageBadge()->tone(), M8Tone::neutral);
    EXPECT_TRUE(shows(*unused, unused->referenceNote()));
    EXPECT_EQ(unused->referenceNote()->text(),
              "not used by any song or instrument in this version");
    EXPECT_FALSE(shows(*unused, unused->scanningLine()));
    EXPECT_TRUE(unused->usedInNames().isEmpty());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(unused->playButton())
                    ->text(QAccessible::Description)
                    .endsWith("Not used by any song or instrument in this version."));
    EXPECT_FALSE(shows(*unused->actions(), unused->actions()->backupButton()));

    // A sample reference of blanks names no file: the whole check fails.
    test::M8SongFixture blank;
    // Written after the reader has built its index, so a second browser over the same version is
    // made to read it.
    blank.setSampler(0, "X", "   ");
    ASSERT_TRUE(blank.writeSong(version + QStringLiteral("/Songs/Bad.m8s")));
    BackupBrowserViewModel failing{version, QStringLiteral("rsync"),
                                   BackupBrowserViewModel::RootKind::backupVersion,
                                   browseCards.access()};
    auto failed = preview(kick, &failing);
    failed->show();
    // Waits for the error, not for a built index, since here the check as a whole fails.
    ASSERT_TRUE(waitUntil([&] { return failing.sampleIndexError().has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(failed->referenceNote()->text().startsWith("Reference check failed: "));
    // The reason after the colon may vary, but there must be one.
    EXPECT_GT(failed->referenceNote()->text().size(),
              QStringLiteral("Reference check failed: ").size());

    // The next preview (Down held through the list) shows that failure without reading the
    // version again.
    int builds = 0;
    // The signal also comes when a build ends, so it counts only while a build is running. It is
    // connected after the first failure, so any count above 0 means the next preview started
    // another.
    QObject::connect(&failing, &BackupBrowserViewModel::sampleIndexChanged, [&] {
        if (failing.isBuildingSampleIndex())
            ++builds;
    });
    auto next = preview(pad, &failing);
    next->show();
    // Gives a build time to start and be counted; without this wait the count of 0 would prove
    // little.
    settle();
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(next->referenceNote()->text(), failed->referenceNote()->text());
}

// A cut song among good ones: Used In lists the files read, and the songs not read are said apart,
// on screen and in what a reader hears with Play.
TEST_F(SamplePreviewTest, AnUnreadableSongLeavesTheUsesReadAndIsToldApart)
{
    // Keeps the first 50 bytes of a good song. The reader already exists, but it reads the songs
    // only when the index is built, which happens once the preview below is shown.
    tree.writeFile(QStringLiteral("v/Songs/BAD.m8s"), test::M8SongFixture().song().left(50));
    const auto described = [](const SamplePreview &shown) {
        return QAccessible::queryAccessibleInterface(shown.playButton())
            ->text(QAccessible::Description);
    };
    auto used = preview(kick, reader.get());
    used->show();
    // An error is set here too, although the uses that could be read are kept. An error alone
    // therefore does not mean that the whole check failed.
    ASSERT_TRUE(waitUntil([&] { return reader->sampleIndexError().has_value(); }));
    settle();
    EXPECT_FALSE(shows(*used, used->referenceNote()));
    EXPECT_TRUE(shows(*used, used->usageBadge()));
    EXPECT_EQ(used->usageBadge()->text(), "1 song, 2 instruments");
    QStringList names = used->usedInNames();
    // Sorted, so that this check is about which names are there. Their order on screen is covered
    // by the description below.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Bass.m8i", "Beat.m8s", "Drum.m8i"}));
    EXPECT_TRUE(shows(*used, used->unreadableNote()));
    EXPECT_EQ(used->unreadableNote()->text(), "Could not read 1 song: BAD.m8s.");
    EXPECT_TRUE(described(*used).endsWith(
        "Used In 1 song, 2 instruments: Bass.m8i, Drum.m8i, Beat.m8s. Could not read 1 song: "
        "BAD.m8s."))
        << described(*used).toStdString();

    // No use among the files read is no claim that none uses it.
    auto unused = preview(pad, reader.get());
    unused->show();
    settle();
    // With every file read, an unused sample gets an "unused" badge. With one unread, that would
    // claim too much, so there is no badge and the note speaks only of files that could be read.
    EXPECT_FALSE(shows(*unused, unused->usageBadge()));
    EXPECT_TRUE(unused->usedInNames().isEmpty());
    EXPECT_EQ(unused->referenceNote()->text(),
              "not used by any song or instrument that could be read");
    EXPECT_TRUE(shows(*unused, unused->unreadableNote()));
    EXPECT_TRUE(described(*unused).endsWith("Not used by any song or instrument that could be "
                                            "read. Could not read 1 song: BAD.m8s."))
        << described(*unused).toStdString();
    EXPECT_FALSE(shows(*unused->actions(), unused->actions()->backupButton()));
}

TEST_F(SamplePreviewTest, AFolderOnThisComputerHasNoReferencesBlock)
{
    // The same files as before, opened as a plain folder. It is the kind of root and not the
    // contents that decides, so Kick has no references here although songs in the version use it.
    BackupBrowserViewModel folder{tree.path(QStringLiteral("v/Samples")), QStringLiteral("rsync"),
                                  BackupBrowserViewModel::RootKind::macFolder,
                                  browseCards.access()};
    auto shown = preview(kick, &folder);
    shown->show();
    settle();
    // The block is not made at all, so code that uses references() must allow for null.
    EXPECT_EQ(shown->references(), nullptr);
    EXPECT_FALSE(shows(*shown->actions(), shown->actions()->backupButton()));
}

TEST_F(SamplePreviewTest, PlayStopAndLeavingStopOnlyThisFile)
{
    auto shown = preview(kick, reader.get());
    shown->show();
    settle();
    EXPECT_EQ(shown->playButton()->title(), "▶ Play");
    shown->playButton()->accessiblePress();
    QCoreApplication::processEvents();
    EXPECT_EQ(player().currentURL(), kick);
    EXPECT_EQ(shown->playButton()->title(), "■ Stop");
    // The manual clock has not moved, so the line is exactly at the start while playing, and gone,
    // not at 0, once stopped.
    EXPECT_EQ(shown->waveform()->locatorOffset(), 0.0);
    shown->playButton()->accessiblePress();
    QCoreApplication::processEvents();
    EXPECT_FALSE(player().isPlaying());
    EXPECT_EQ(shown->playButton()->title(), "▶ Play");
    EXPECT_EQ(shown->waveform()->locatorOffset(), std::nullopt);

    // Played through the player and not with the button: hiding stops the file because it is this
    // preview's, whoever started it.
    player().play(kick);
    shown->hide();
    EXPECT_FALSE(player().isPlaying()) << "leaving stops its own file";

    shown->show();
    // Hiding and then destroying the preview are both tried while Pad plays, since either could
    // stop the player. Pad is still playing at the end, and the fixture's destructor stops it.
    player().play(pad);
    shown->hide();
    shown.reset();
    EXPECT_TRUE(player().isPlaying()) << "another file plays on";
    EXPECT_EQ(player().currentURL(), pad);
}

// The sound server stops answering: a play of the sample says why where the preview shows its
// errors, and the button offers a play again.
TEST_F(SamplePreviewTest, APlayTheAudioSystemDoesNotAnswerSaysSo)
{
    test::PulseServer server;
    // Without a sound server there is nothing to hold up, so the test is skipped rather than
    // failed.
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << server.whyNot().toStdString();
    // Taken as a starting point, since the count may not be 0 when this test begins; the last
    // check compares with it.
    const int leftBefore = audioCallsLeftBehind();
    // Unlike the other tests this one uses the default audio streams, to reach the server, but
    // keeps the rig's manual clock. It is declared before the preview, so it outlives it.
    AudioPlayerService live(defaultAudioStreamFactory(), rig.clock);
    auto shown = preview(kick, reader.get(), std::nullopt, &live);
    shown->show();
    settle();
    ::kill(static_cast<pid_t>(server.pid()), SIGSTOP);
    {
        // From here until the server runs again the checks are EXPECT. An ASSERT that failed would
        // leave the test with the server still stopped.
        test::HeldAudioProbe probe;
        shown->playButton()->accessiblePress();
        EXPECT_TRUE(waitUntil([&] {
            // Each look moves the manual clock on by 50 ms. Nothing else moves it, so without this
            // step a time limit measured on that clock would never run out.
            rig.clock.advance(std::chrono::milliseconds(50));
            return shows(*shown, shown->loadErrorLine()) &&
                   shown->playButton()->title() == "▶ Play";
        }));
        EXPECT_EQ(shown->loadErrorLine()->text(), audioSystemNotAnswering());
        ::kill(static_cast<pid_t>(server.pid()), SIGCONT);
    }
    // With the server running again, the call that was held up can finish. Waiting for the count
    // to come back down keeps it from running on into later tests.
    EXPECT_TRUE(waitUntil([&] { return audioCallsLeftBehind() <= leftBefore; }));
}

TEST_F(SamplePreviewTest, TheEditedMarkFollowsTheSavedSettings)
{
    auto shown = preview(kick, reader.get());
    shown->show();
    EXPECT_FALSE(shows(*shown, shown->editedBadge()));
    // Default settings are saved on purpose: the mark tells that an edit is saved, not that it
    // changes the sound.
    edits.saveQueued(SampleProcessing{}, TimeSignature{4, 4}, std::nullopt,
                     QDateTime::currentDateTimeUtc(), kick);
    // Handled here so that the store's news reaches the preview; the same goes for the removal
    // below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown->hasSavedEdit());
    EXPECT_TRUE(shows(*shown, shown->editedBadge()));
    edits.removeEdit(kick);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shows(*shown, shown->editedBadge()));
    // Showing the preview started a load that this test did not wait for. It is finished here,
    // before the preview is destroyed.
    settle();
}

TEST_F(SamplePreviewTest, TheBackLinkRunsItsTargetAndAMissingFileShowsItsError)
{
    int back = 0;
    // The path lies inside the version but no file was written there, so only the load of the
    // sample fails.
    auto missing =
        preview(tree.path(QStringLiteral("v/Samples/gone.wav")), reader.get(),
                SamplePreview::BackTarget{QStringLiteral("← BACK TO BEAT.M8S"), [&] { ++back; }});
    ASSERT_NE(missing->backLink(), nullptr);
    EXPECT_EQ(missing->backLink()->text(), "← BACK TO BEAT.M8S");
    // Pressed before the preview is shown: the link does not depend on the load, so it works even
    // for a file that cannot be read.
    missing->backLink()->accessiblePress();
    EXPECT_EQ(back, 1);
    missing->show();
    settle();
    EXPECT_TRUE(shows(*missing, missing->loadErrorLine()));
    EXPECT_FALSE(missing->loadErrorLine()->text().isEmpty());
    // Told as it appears, without the focus going to it: a notification named by the error.
    QAccessibleInterface *told = QAccessible::queryAccessibleInterface(missing->loadErrorBox());
    EXPECT_TRUE(shows(*missing, missing->loadErrorBox()));
    EXPECT_EQ(told->role(), QAccessible::Notification);
    // The name is what a screen reader says when the box appears, so it has to be the same text as
    // the line on screen.
    EXPECT_EQ(told->text(QAccessible::Name), missing->loadErrorLine()->text());
    EXPECT_TRUE(missing->facts()->rows().empty());
    EXPECT_FALSE(shows(*missing, missing->durationLine()));
    // A failed load must also end the strip's loading state; otherwise it would look as if the
    // waveform were still on its way.
    EXPECT_EQ(missing->waveform()->waveform(), std::nullopt);
    EXPECT_FALSE(missing->waveform()->isLoading());

    // Without a back target the link is not made. The preview here is a temporary that is never
    // shown, so it starts no load.
    EXPECT_EQ(preview(kick, reader.get())->backLink(), nullptr);
}

} // namespace
} // namespace samplepreview
} // namespace quillo
