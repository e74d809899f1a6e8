/*
 * Checks that the in-use registry keeps one canonical path per folder, however the caller spells
 * it, and lists it until both of its registrations have been released.
 */
#include "backup/BackupVersionsInUse.h"

#include "support/TestTree.h"

#include <gtest/gtest.h>

namespace quillo {

TEST(BackupVersionsInUseTest, SnapshotHoldsEachRegisteredFolderOnceByItsCanonicalPath)
{
    test::TestTree tree;
    const QString version = tree.mkdir(QStringLiteral("Backups/M8_1234ABCD/backup-1"));
    tree.symlink(tree.path(QStringLiteral("Backups")), QStringLiteral("link"));
    BackupVersionsInUse registry;

    const BackupVersionsInUse::Use first = registry.acquire(version);
    // The link, the dot, the detour through x and the closing slash all reduce to the path
    // registered first.
    const BackupVersionsInUse::Use second =
        registry.acquire(tree.path(QStringLiteral("link/M8_1234ABCD/./x/../backup-1/")));
    // This folder is never created, yet its path is still resolved through the link.
    const BackupVersionsInUse::Use gone =
        registry.acquire(tree.path(QStringLiteral("link/M8_1234ABCD/backup-2")));
    EXPECT_NE(first, second);
    EXPECT_EQ(registry.snapshot(),
              (QSet<QString>{version, tree.path(QStringLiteral("Backups/M8_1234ABCD/backup-2"))}));

    // One of two registrations of a folder ends: it is still in use until the other one ends.
    registry.release(first);
    registry.release(gone);
    EXPECT_EQ(registry.snapshot(), QSet<QString>{version});
    // Releasing an ended registration again must not use up the second one's hold.
    registry.release(first);
    EXPECT_EQ(registry.snapshot(), QSet<QString>{version});
    registry.release(second);
    EXPECT_TRUE(registry.snapshot().isEmpty());
}

} // namespace quillo
