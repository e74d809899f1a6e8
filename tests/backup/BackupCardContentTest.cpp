#include "backup/BackupCardContent.h"

#include "core/AppNotifications.h"
#include "core/ModelWorkers.h"
#include "support/Wait.h"

#include "BackupModelFixture.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::waitUntil;

// The card content and its comparison with the latest backup, reached through the model that
// owns it.
class BackupCardContentTest : public BackupModelFixture
{
};

// A song saved to the card just before the backup is asked for: the confirmation takes its
// change summary from the comparison made before the song, and the card watcher reports the
// song a moment later. The summary must follow every newer comparison, as the status does.
TEST_F(BackupCardContentTest, TheChangeSummaryFollowsTheComparisonTheStatusShows)
{
    model->observeVolumes();
    mountCard();
    scanAndSettle();
    model->run().requestBackup(card());
    model->run().startBackup(card());
    ASSERT_TRUE(finishBackup());
    ASSERT_TRUE(waitUntil(
        [&] { return model->content().cardFreshness().value(id) == BackupFreshness::upToDate(); }));

    tree.writeFile("M8/Songs/new.m8s", "new song");
    model->run().requestBackup(card());
    ASSERT_TRUE(waitUntil([&] {
        return model->content().cardFreshness().value(id) == BackupFreshness::changes(1, 0, 0);
    }));
    EXPECT_EQ(BackupCardContent::freshnessText(model->content().cardFreshness().value(id)),
              "1 CHANGE");
    EXPECT_FALSE(model->content().cardDiffLoading().contains(id));
    EXPECT_EQ(model->content().cardDiffSummary().value(id),
              (BackupCardContent::DiffSummary{{{"Songs", 1, 0, 0}}}));
    EXPECT_EQ(model->cardState(id), CardState::confirming());

    // The backup folder moves to one without backups while the confirmation is open.
    settings.setBackupBaseDirPath(tree.mkdir("Elsewhere"));
    (void)model->replaceEditStore(nullptr);
    ASSERT_TRUE(waitUntil(
        [&] { return model->content().cardFreshness().value(id) == BackupFreshness::noBackup(); }));
    EXPECT_FALSE(model->content().cardDiffLoading().contains(id));
    EXPECT_FALSE(model->content().cardDiffSummary().contains(id));
}

// A scan of the card ends after it read the folders but before its result is taken, and a large
// sample is written to the card meanwhile (the watcher's report of it comes in): the scan's
// result is older than the card's last change, so the confirmation must wait for a new scan and
// never claim "no changes" from the old one.
TEST_F(BackupCardContentTest, AScanOlderThanTheCardsLastChangeIsNeverShown)
{
    model->observeVolumes();
    mountCard();
    scanAndSettle();
    model->run().requestBackup(card());
    model->run().startBackup(card());
    ASSERT_TRUE(finishBackup());
    ASSERT_TRUE(waitUntil(
        [&] { return model->content().cardFreshness().value(id) == BackupFreshness::upToDate(); }));

    AppNotifications::postCardContentMayHaveChanged(id);
    ASSERT_TRUE(model->content().isContentScanning(id));
    // The scan has walked the card; its result waits for the GUI thread.
    ASSERT_TRUE(ModelWorkers::waitForProcessIdle(std::chrono::milliseconds(test::kEventWaitMs)));
    tree.writeFile("M8/Samples/take.wav", QByteArray(8 << 20, 'w'));
    AppNotifications::postCardContentMayHaveChanged(id);
    model->run().requestBackup(card());
    ASSERT_TRUE(waitUntil([&] {
        return model->content().cardDiffSummary().contains(id) &&
               !model->content().isContentScanning(id);
    }));
    EXPECT_EQ(model->content().cardDiffSummary().value(id),
              (BackupCardContent::DiffSummary{{{"Samples", 1, 0, 0}}}));
    EXPECT_EQ(model->content().cardFreshness().value(id), BackupFreshness::changes(1, 0, 0));
}

} // namespace
} // namespace quillo
