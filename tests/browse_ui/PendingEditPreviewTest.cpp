/*
 * Checks the pane that describes a pending edit: its list of facts, its warning, the play and
 * action buttons and the summary of the staged sound file. Facts and warning are computed from a
 * row without a widget; the rest is seen by passing successive Shown values to one preview. The
 * summary reads its file on a worker, so the last test controls when results may arrive and checks
 * that those of an earlier edit do not appear under a later one.
 */
#include "browse/ui/PendingEditPreview.h"

#include "browse/ui/StagedFileSummary.h"
#include "core/ModelWorkers.h"
#include "design/components/M8GhostButton.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include "PendingEditRowFixture.h"
#include <gtest/gtest.h>

#include <sndfile.h>

namespace quillo {
namespace {

TEST(PendingEditPreviewTest, ListsTheFactsOfABackupOrAnOutsideSource)
{
    PendingEditRow row = test::backupSourcedRow();
    row.originBadge = QStringLiteral("From Sid");
    // The staged text is taken from the facts themselves, so the comparison pins its place in the
    // list and not its wording. That is why it is checked separately for not being empty.
    const QString staged = PendingEditPreview::facts(row).last().second;
    EXPECT_EQ(PendingEditPreview::facts(row),
              (QList<std::pair<QString, QString>>{{"KIND", "TRIM"},
                                                  {"TARGET", "/Samples/Kicks/kick_trim.wav"},
                                                  {"SOURCE", "/Samples/Kicks/kick.wav"},
                                                  {"ROTATION", "backup-2025-01-01-000000"},
                                                  {"STAGED", staged}}));
    EXPECT_FALSE(staged.isEmpty());
    // Setting a Mac path switches the list to its other form. The rotation line goes, the source
    // becomes the Mac path, and the badge, ignored until now, appears in capitals under an empty
    // label.
    row.macPath = QStringLiteral("/home/u/tune.sid");
    EXPECT_EQ(PendingEditPreview::facts(row),
              (QList<std::pair<QString, QString>>{{"KIND", "TRIM"},
                                                  {"TARGET", "/Samples/Kicks/kick_trim.wav"},
                                                  {"", "FROM SID"},
                                                  {"SOURCE", "/home/u/tune.sid"},
                                                  {"STAGED", staged}}));

    struct Case {
        bool mac;
        bool exists;
        std::optional<QString> warning;
    };
    const Case cases[] = {
        {false, true, std::nullopt},
        {true, true, std::nullopt},
        {false, false, "SOURCE VERSION NO LONGER EXISTS"},
        {true, false, "FILE MISSING / CHANGED"},
    };
    // Whether there is a warning depends on the source's existence alone; the Mac path just
    // selects the wording.
    for (const Case &c : cases) {
        PendingEditRow shown = test::backupSourcedRow();
        if (c.mac)
            shown.macPath = QStringLiteral("/m.wav");
        EXPECT_EQ(PendingEditPreview::warning(shown, c.exists), c.warning);
    }
}

TEST(PendingEditPreviewTest, ShowsPlayOrTheMissingStagedFileAndHandsOnItsActions)
{
    PendingEditPreview preview;
    // One value is reused and altered between calls, so each show must also undo what the previous
    // one displayed, such as the failure text.
    PendingEditPreview::Shown shown;
    shown.row = test::backupSourcedRow();
    shown.row.failure = QStringLiteral("Card check failed");
    shown.actions = {
        {PendingEditAction::Kind::changeTarget, "CHANGE TARGET\u2026", true},
        {PendingEditAction::Kind::sourceVersionGone, "SOURCE VERSION NO LONGER EXISTS", false},
        {PendingEditAction::Kind::divider, {}, true},
        {PendingEditAction::Kind::discard, "DISCARD", true}};
    preview.show(shown);
    EXPECT_EQ(preview.headerText(), QStringLiteral("kick_trim.wav"));
    EXPECT_EQ(preview.failureText(), QStringLiteral("Card check failed"));
    EXPECT_TRUE(preview.showsStagedMissing());
    EXPECT_EQ(preview.playTitle(), std::nullopt);

    shown.row.failure.reset();
    // No such file exists, yet the pane offers to play. The missing state follows from having no
    // staged URL, not from a look at the disk.
    shown.stagedURL = QStringLiteral("/nowhere/staged.wav");
    preview.show(shown);
    EXPECT_EQ(preview.failureText(), std::nullopt);
    EXPECT_FALSE(preview.showsStagedMissing());
    EXPECT_EQ(preview.playTitle(), QStringLiteral("\u25B6 PLAY"));
    shown.isPlaying = true;
    preview.show(shown);
    EXPECT_EQ(preview.playTitle(), QStringLiteral("\u25A0 STOP"));

    QSignalSpy play(&preview, &PendingEditPreview::playRequested);
    QSignalSpy acted(&preview, &PendingEditPreview::actionTriggered);
    // Emitting the signal directly avoids the need for a visible window and a real mouse event.
    Q_EMIT preview.playButton()->clicked();
    EXPECT_EQ(play.size(), 1);
    // Four actions were passed but the divider makes no button, which leaves three: change target
    // at 0, the disabled source item at 1 and discard at 2.
    ASSERT_EQ(preview.actionButtons().size(), 3);
    EXPECT_FALSE(preview.actionButtons()[1]->isEnabled());
    Q_EMIT preview.actionButtons()[2]->clicked();
    ASSERT_EQ(acted.size(), 1);
    EXPECT_EQ(acted.first().first().value<PendingEditAction::Kind>(),
              PendingEditAction::Kind::discard);

    // No actions: the section stays, empty.
    shown.actions.clear();
    preview.show(shown);
    EXPECT_TRUE(preview.actionButtons().isEmpty());
}

TEST(PendingEditPreviewTest, AnEditWithoutItsStagedFileShowsNoFactsOfTheEditBefore)
{
    test::TestTree tree;
    const QString staged = tree.path("staged.wav");
    // 22050 frames at 44100 Hz last half a second, which is the "0.500s" expected at the end.
    ASSERT_TRUE(test::writeSoundFile(staged, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                     test::toneFrames(1, 44100, 22050)));
    PendingEditPreview preview;
    // The summary widget is kept across calls to show, so this reference stays usable for the
    // whole test.
    StagedFileSummary &summary = *preview.summary();
    PendingEditPreview::Shown withFile;
    withFile.row = test::backupSourcedRow();
    withFile.stagedURL = staged;
    PendingEditPreview::Shown missing;
    missing.row = test::backupSourcedRow();

    // The first edit's file is read on a worker; its facts can only arrive through the event
    // loop, which has not run when the next edit, whose staged file is missing, is shown.
    preview.show(withFile);
    // Guards the scenario itself: if the read were already finished here, the checks that follow
    // would no longer cover a late result.
    ASSERT_TRUE(summary.isLoading());
    preview.show(missing);
    // First the worker is allowed to finish, then the events it may have posted are delivered. A
    // stale result would have landed by the time the checks below run.
    ASSERT_TRUE(test::waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(preview.showsStagedMissing());
    EXPECT_FALSE(summary.metadata());
    EXPECT_TRUE(summary.isHidden());
    EXPECT_FALSE(summary.isLoading());

    // Shown again, the first edit's summary starts empty and reads its file anew.
    preview.show(withFile);
    // Metadata must be absent straight after showing, even though this file was read before; the
    // wait that follows then proves that a new read took place.
    EXPECT_FALSE(summary.metadata());
    ASSERT_TRUE(test::waitUntil([&] { return summary.metadata().has_value(); }));
    EXPECT_EQ(summary.factsText(), QStringLiteral("0.500s  \u00B7  44.1 kHz  \u00B7  MONO"));
    EXPECT_FALSE(summary.isHidden());
    EXPECT_FALSE(preview.showsStagedMissing());
}

} // namespace
} // namespace quillo
