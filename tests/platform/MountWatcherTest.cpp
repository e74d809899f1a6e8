/*
 * Checks the comparison of two mount tables as plain data, then a live watcher against tmpfs
 * mounts, and last a watcher given a table path that does not exist. The live test hears of
 * changes through the shared VolumeEvents object and not from the watcher itself, so its handlers
 * are connected before the first mount. Where mounting is not possible, that test is skipped.
 */
#include "platform/MountWatcher.h"

#include "platform/VolumeEvents.h"
#include "support/ScopedMount.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

// The two other fields are the same in each entry, so tables built here differ only in their mount
// points, their order and how often a point occurs.
QList<MountEntry> table(const QStringList &mountPoints)
{
    QList<MountEntry> entries;
    for (const QString &point : mountPoints)
        entries.append({point, QStringLiteral("tmpfs"), QStringLiteral("tmpfs")});
    return entries;
}

TEST(MountWatcherTest, ComparesMountPointsCountingStackedMounts)
{
    const QString card = QStringLiteral("/media/user/M8");
    const QString drive = QStringLiteral("/media/user/Backups");
    struct Case {
        const char *what;
        QStringList before;
        QStringList after;
        MountWatcher::Changes expected;
    };
    // Expected changes list the mounted points first, then the unmounted ones. A card present once
    // before and twice after is one mount, though the set of points is the same.
    const Case cases[] = {
        {"nothing changed", {"/", card}, {"/", card}, {}},
        {"mounted", {"/"}, {"/", card, drive}, {{card, drive}, {}}},
        {"unmounted", {"/", card, drive}, {"/", drive}, {{}, {card}}},
        {"moved", {"/", card}, {"/", drive}, {{drive}, {card}}},
        {"stacked on an occupied point", {"/", card}, {"/", card, card}, {{card}, {}}},
        {"taken off a stack", {"/", card, card}, {"/", card}, {{}, {card}}},
        {"order of the tables", {"/", drive, card}, {"/"}, {{}, {drive, card}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MountWatcher::compare(table(c.before), table(c.after)), c.expected);
    }
}

TEST(MountWatcherTest, ReportsARealMountAndUnmount)
{
    test::TestTree tree;
    // Paths are matched as exact strings below, so symbolic links in the temporary path are
    // resolved first.
    const QString folder = QFileInfo(tree.mkdir(QStringLiteral("card"))).canonicalFilePath();
    const QString other = QFileInfo(tree.mkdir(QStringLiteral("other"))).canonicalFilePath();
    MountWatcher watcher;
    ASSERT_TRUE(watcher.isWatching());

    QStringList mounted;
    QStringList unmounted;
    // Declared after the two lists, so it is destroyed before them and the connections end while
    // the lists still exist.
    QObject context;
    QObject::connect(&VolumeEvents::instance(), &VolumeEvents::didMount, &context,
                     [&](const QString &path) { mounted.append(path); });
    QObject::connect(&VolumeEvents::instance(), &VolumeEvents::didUnmount, &context,
                     [&](const QString &path) { unmounted.append(path); });

    QString whyNot;
    auto mount = test::ScopedMount::fileSystem(QStringLiteral("tmpfs"), folder, &whyNot);
    if (!mount)
        GTEST_SKIP() << whyNot.toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return mounted.contains(folder); }));
    EXPECT_FALSE(unmounted.contains(folder));

    // A second change is seen as well, and only the folder that changed is reported.
    auto second = test::ScopedMount::fileSystem(QStringLiteral("tmpfs"), other, &whyNot);
    ASSERT_TRUE(second) << whyNot.toStdString();
    mount.reset();
    // Each change is awaited on its own, so it does not matter which is reported first.
    ASSERT_TRUE(test::waitUntil([&] { return unmounted.contains(folder); }));
    ASSERT_TRUE(test::waitUntil([&] { return mounted.contains(other); }));
    EXPECT_EQ(mounted.count(folder), 1);
    EXPECT_FALSE(unmounted.contains(other));
}

TEST(MountWatcherTest, UnreadableTableIsNotWatched)
{
    test::TestTree tree;
    const MountWatcher watcher(tree.path(QStringLiteral("no-such-table")));
    EXPECT_FALSE(watcher.isWatching());
}

} // namespace
} // namespace quillo
