/*
 * Tests a work folder that is locked with flock() while its object lives and deleted when the
 * object goes. The lock is what tells a folder in use from one left behind: removeOrphans()
 * deletes only those that nobody holds. The tests ask for the lock through a second descriptor and
 * surround live folders with orphans and look-alikes.
 */
#include "edits/StagingWorkFolder.h"

#include "core/UserFacingError.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

namespace quillo {
namespace {

using test::TestTree;

// Whether another holder could take the folder's lock now.
bool lockIsFree(const QString &folder)
{
    // A flock() lock belongs to the open file description, so this new open() competes with the
    // holder even inside one process.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    // LOCK_NB answers at once instead of waiting; if the lock was taken, closing the descriptor
    // gives it back.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

QStringList workFolders(const QString &setFolder)
{
    // Names with a leading dot are hidden on Unix and are listed only with QDir::Hidden.
    return QDir(setFolder).entryList({".work-*"}, QDir::Dirs | QDir::Hidden);
}

// "<base>/.edits/<set>/.work-<UUID>", locked while it lives, gone with everything in it when
// it goes; a move hands both on.
TEST(StagingWorkFolderTest, LivesLockedAndGoesWithItsContents)
{
    TestTree tree;
    const QString base = tree.mkdir("Backups");
    // Declared outside the block so that the path can still be checked after the destructors have
    // run.
    QString path;
    {
        StagingWorkFolder folder = StagingWorkFolder::create(base, "M8-SET");
        path = folder.path();
        const QString name = QFileInfo(path).fileName();
        EXPECT_EQ(QFileInfo(path).path(), base + "/.edits/M8-SET");
        ASSERT_TRUE(name.startsWith(".work-"));
        // Six is the length of ".work-". Writing the parsed id out again then proves the spelling:
        // upper case, without braces.
        const QUuid id = QUuid::fromString(name.mid(6));
        EXPECT_FALSE(id.isNull());
        EXPECT_EQ(name.mid(6), id.toString(QUuid::WithoutBraces).toUpper());
        EXPECT_FALSE(lockIsFree(path));
        tree.writeFile(QDir(tree.root()).relativeFilePath(path) + "/staged.wav", "x");

        // Both objects die at the end of the block, but only `moved` still owns the folder. Until
        // then the emptied `folder` must neither unlock nor delete it.
        StagingWorkFolder moved = std::move(folder);
        EXPECT_EQ(moved.path(), path);
        EXPECT_FALSE(lockIsFree(path));
        EXPECT_EQ(StagingWorkFolder::removeOrphans(base + "/.edits/M8-SET"), 0);
        EXPECT_TRUE(QFileInfo(path).isDir());
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Orphans are the work folders nobody holds; links, files and other names stay.
TEST(StagingWorkFolderTest, RemovesOnlyUnheldWorkFolders)
{
    TestTree tree;
    const QString base = tree.mkdir("Backups");
    const StagingWorkFolder live = StagingWorkFolder::create(base, "SET");
    const QString set = base + "/.edits/SET";
    tree.writeFile("Backups/.edits/SET/.work-DEAD/inner/file.wav", "left by a killed run");
    tree.mkdir("Backups/.edits/SET/.work-EMPTY");
    tree.writeFile("Backups/.edits/SET/.work-FILE", "not a folder");
    tree.writeFile("Keep/precious.wav", "outside");
    tree.symlink(tree.path("Keep"), "Backups/.edits/SET/.work-LINK");
    tree.mkdir("Backups/.edits/SET/staged");

    // The two are ".work-DEAD", with its nested file, and ".work-EMPTY"; what follows the prefix
    // need not be a UUID.
    EXPECT_EQ(StagingWorkFolder::removeOrphans(set), 2);
    QStringList left =
        QDir(set).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    QStringList expected = {QFileInfo(live.path()).fileName(), ".work-FILE", ".work-LINK",
                            "staged"};
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_EQ(tree.read("Keep/precious.wav"), "outside");
    // A set folder that does not exist has no orphans and is no error.
    EXPECT_EQ(StagingWorkFolder::removeOrphans(tree.path("missing")), 0);
}

TEST(StagingWorkFolderTest, RefusesBadSetNamesAndLinkedFolders)
{
    TestTree tree;
    const QString base = tree.mkdir("Backups");
    // None of these names a direct child of ".edits": one is empty, one climbs out, one goes a
    // level deeper.
    for (const QString &set : {QString(), QStringLiteral(".."), QStringLiteral("a/b")}) {
        SCOPED_TRACE(set.toStdString());
        EXPECT_THROW(StagingWorkFolder::create(base, set), UserFacingError);
    }
    EXPECT_THROW(StagingWorkFolder::create(QString(), "SET"), UserFacingError);
    tree.mkdir("Elsewhere");
    tree.mkdir("Backups/.edits");
    tree.symlink(tree.path("Elsewhere"), "Backups/.edits/LINKED");
    EXPECT_THROW(StagingWorkFolder::create(base, "LINKED"), UserFacingError);
    // Nothing may have been created through the link before the refusal.
    EXPECT_TRUE(workFolders(tree.path("Elsewhere")).isEmpty());
    EXPECT_TRUE(workFolders(base + "/.edits/LINKED").isEmpty());
}

} // namespace
} // namespace quillo
