#include "backup/BackupCardContent.h"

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

} // namespace
} // namespace quillo
