/*
 * Checks the connections that wireFirmware makes between three models, without a window or a
 * network. Signals emitted by hand on the remote model must reach the firmware model and its
 * store, and the backup model must get a hook that asks the firmware model whether to keep a card.
 */
#include "app/FirmwareWiring.h"

#include "backup/BackupViewModel.h"
#include "backup/VersionTrash.h"
#include "edits/PendingEdits.h"
#include "remote/M8RemoteViewModel.h"
#include "support/FirmwareFixture.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

// The firmware side as the shell wires it to the remote and backup models.
class FirmwareWiringTest : public ::testing::Test, public test::FirmwareFixture
{
protected:
    // The body runs after the base fixture and all members below are built, so remote and backup
    // are complete when they are wired.
    FirmwareWiringTest() { wireFirmware(model, remote, backup); }

    PendingEdits pendingEdits{*cards, nullptr};
    VersionTrash versionTrash{*cards};
    BackupViewModel backup{*cards, pendingEdits, versionTrash, {}};
    M8RemoteViewModel remote{*cards, settings};
};

TEST_F(FirmwareWiringTest, RecordsEveryIdentityTheRemoteModelReports)
{
    // An empty identity, as when no M8 is known, must not create a device record.
    Q_EMIT remote.identityChanged(std::nullopt);
    EXPECT_TRUE(store.contents().devices.isEmpty());
    Q_EMIT remote.identityChanged(M8Identity{QStringLiteral("SN1"), 3, QStringLiteral("6.6.0")});
    ASSERT_EQ(store.contents().devices.size(), 1);
    EXPECT_EQ(store.contents().devices[0].firmware, QStringLiteral("6.6.0"));
    EXPECT_EQ(store.contents().devices[0].lastSeen, now());
}

TEST_F(FirmwareWiringTest, FollowsTheMountedCardAndLinksItsVolume)
{
    // Creates the record that devices[0] reads below; the card names the same serial, SN1, so V1
    // is linked to it.
    Q_EMIT remote.identityChanged(M8Identity{QStringLiteral("SN1"), 3, QStringLiteral("6.6.0")});
    const M8MountedCard card{QStringLiteral("CARD"), QStringLiteral("V1"), QStringLiteral("SN1")};
    Q_EMIT remote.mountedCardChanged(card);
    EXPECT_EQ(model.mountedCard(), card);
    EXPECT_EQ(store.contents().devices[0].volumeUUIDs, QStringList{QStringLiteral("V1")});
    Q_EMIT remote.mountedCardChanged(std::nullopt);
    EXPECT_FALSE(model.mountedCard());
}

TEST_F(FirmwareWiringTest, AnswersTheBackupModelsKeepCardQuestion)
{
    // Calling an empty std::function throws, so the hook is tested for presence first.
    ASSERT_TRUE(backup.run().keepCardForFirmware);
    const SDCard card{QStringLiteral("/m"), QStringLiteral("M8"), QStringLiteral("CARD")};
    EXPECT_FALSE(backup.run().keepCardForFirmware(card));
    // Once the model is gone the hook answers no.
    side.viewModel.reset();
    // The hook is still installed in backup here, so it has to notice that its model was
    // destroyed.
    EXPECT_FALSE(backup.run().keepCardForFirmware(card));
}

} // namespace
} // namespace quillo
