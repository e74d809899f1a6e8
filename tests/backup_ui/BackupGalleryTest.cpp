/*
 * Drives one backup tab through its screens, first in the dark and then in the light scheme, and
 * writes a PNG of each. The single test steers the fixture's model from no card to banner,
 * confirmation, countdown, held run, success and failure; each step starts from the state the one
 * before it left. Nothing compares the pictures: the checks cover that the states are reached and
 * the files written.
 */
#include "design/Theme.h"

#include <QTest>

#include "BackupPanelFixture.h"

#include <atomic>
#include <semaphore>

namespace quillo::test {
namespace {

class BackupGalleryTest : public BackupPanelFixture
{
protected:
    void save(const QString &name)
    {
        // Queued events run first, so that pending changes of the view are in the picture.
        QCoreApplication::processEvents();
        const QString folder = QCoreApplication::applicationDirPath() + "/gallery";
        QDir().mkpath(folder);
        EXPECT_TRUE(view->grab().save(folder + "/backup-" + name + ".png"));
    }
};

// Pictures of the tab's screens in both schemes, for a person to look at.
TEST_F(BackupGalleryTest, SavesTheTabsScreens)
{
    for (const auto scheme : {M8Theme::ColorScheme::dark, M8Theme::ColorScheme::light}) {
        Theme::current().install(scheme, M8Theme::Accent::cyan, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
        const QString suffix = scheme == M8Theme::ColorScheme::dark ? "-dark" : "-light";
        volumes.unmountAll();
        showView();
        save("no-card" + suffix);
        // The scheme's number ends the ID, so the second pass mounts a card the model has not met
        // in the first.
        const SDCard card = mountCard("M8", "CAFE-0000000" + QString::number(int(scheme)));
        ASSERT_TRUE(waitUntil([&] { return view->cardPanel() != nullptr; }));
        model->insertNewCardID(card.diskUtilUUID);
        save("card-found-banner" + suffix);
        model->removeNewCardID(card.diskUtilUUID);
        model->run().requestBackup(card);
        ASSERT_TRUE(
            waitUntil([&] { return model->selection().hasBackupSelection(card.diskUtilUUID); }));
        save("confirming" + suffix);
        model->run().cancelBackupRequest(card);
        settings.setAutoBackupDelaySeconds(10);
        // The change stops running countdowns once it has landed: start after that.
        QCoreApplication::processEvents();
        model->run().startAutoBackupCountdown(card);
        // Only the manual clock moves: 2.5 of the 10 seconds are gone in the picture, without
        // waiting.
        clock.advance(std::chrono::milliseconds(2500));
        save("countdown" + suffix);
        model->run().cancelAutoBackup(card);

        // A run held at its first copy.
        std::binary_semaphore release(0);
        std::atomic<bool> held = false;
        // Called off the test's thread, which polls `held` meanwhile. `exchange` returns false for
        // the first copy alone, so later copies of the run go straight through.
        beforeRsync = [&](std::stop_token) {
            if (!held.exchange(true))
                release.acquire();
        };
        model->run().requestBackup(card);
        ASSERT_TRUE(
            waitUntil([&] { return model->selection().hasBackupSelection(card.diskUtilUUID); }));
        model->run().startBackup(card);
        ASSERT_TRUE(waitUntil([&] { return held.load(); }));
        clock.advance(std::chrono::seconds(3));
        save("running" + suffix);
        release.release();
        ASSERT_TRUE(finishBackup(card.diskUtilUUID));
        // The hook refers to locals of this pass and must go before they do.
        beforeRsync = nullptr;
        model->run().dismissOutcome(card.diskUtilUUID);

        // A second backup gives the card the two versions awaited below.
        model->run().requestBackup(card);
        ASSERT_TRUE(
            waitUntil([&] { return model->selection().hasBackupSelection(card.diskUtilUUID); }));
        model->run().startBackup(card);
        ASSERT_TRUE(waitUntil(
            [&] {
                clock.advance(BackupRun::kOutputFlushInterval);
                return !model->run().hasRunningTask(card.diskUtilUUID);
            },
            60000));
        ASSERT_TRUE(waitUntil([&] { return view->cardPanel()->versionSizes().size() == 2; }));
        save("success" + suffix);
        model->run().dismissOutcome(card.diskUtilUUID);
        model->backupLocationAvailable = [](const QString &) { return false; };
        settings.setBackupBaseDirPath("/nonexistent-drive/Backups");
        model->run().requestBackup(card);
        ASSERT_TRUE(
            waitUntil([&] { return model->selection().hasBackupSelection(card.diskUtilUUID); }));
        model->run().startBackup(card);
        ASSERT_TRUE(waitUntil(
            [&] { return model->cardState(card.diskUtilUUID).kind == CardState::Kind::failed; },
            60000));
        save("failure" + suffix);
        // Both changes that forced the failure are undone, as the next scheme uses the same model
        // and settings.
        model->backupLocationAvailable = [](const QString &) { return true; };
        settings.setBackupBaseDirPath(tree.mkdir("Backups"));
        view.reset();
    }
}

} // namespace
} // namespace quillo::test
