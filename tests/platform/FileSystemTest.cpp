/*
 * Checks FileSystem against real files in a temporary tree, since the results depend on what the
 * kernel and the file system do. Renames report 0 or an errno value, and creation times come back
 * as an optional that is empty for a missing path.
 */
#include "platform/FileSystem.h"

#include "support/ScopedMount.h"
#include "support/TestTree.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>

namespace quillo {

// A plain rename() may put a folder in place of an empty one, so the empty folder is the target
// that tells an exclusive rename apart. The dangling link must count as taken although it leads
// nowhere.
TEST(FileSystemTest, RenameExclusiveNeverReplacesAnything)
{
    test::TestTree tree;
    tree.writeFile(QStringLiteral("from/a.txt"), "moving");
    tree.writeFile(QStringLiteral("file"), "kept");
    tree.mkdir(QStringLiteral("empty-folder"));
    tree.symlink(tree.path(QStringLiteral("nowhere")), QStringLiteral("dangling"));

    for (const char *taken : {"file", "empty-folder", "dangling"}) {
        SCOPED_TRACE(taken);
        EXPECT_EQ(FileSystem::renameExclusive(tree.path(QStringLiteral("from")),
                                              tree.path(QString::fromLatin1(taken))),
                  EEXIST);
        // A refused rename leaves the source whole, which the next round of the loop also relies
        // on.
        EXPECT_EQ(tree.read(QStringLiteral("from/a.txt")), "moving");
    }
    EXPECT_EQ(tree.read(QStringLiteral("file")), "kept");
    // isSymLink() looks at the link itself; exists() would follow it and report false.
    EXPECT_TRUE(QFileInfo(tree.path(QStringLiteral("dangling"))).isSymLink());

    EXPECT_EQ(FileSystem::renameExclusive(tree.path(QStringLiteral("from")),
                                          tree.path(QStringLiteral("to"))),
              0);
    EXPECT_EQ(tree.read(QStringLiteral("to/a.txt")), "moving");
    // The source is gone after the move, so it was not a copy, and a second rename reports the
    // missing source.
    EXPECT_EQ(FileSystem::renameExclusive(tree.path(QStringLiteral("from")),
                                          tree.path(QStringLiteral("again"))),
              ENOENT);
}

TEST(FileSystemTest, CreationTimeIsTheBirthTimeElseTheModificationTime)
{
    test::TestTree tree;
    const QDateTime twoDaysAgo = QDateTime::currentDateTime().addDays(-2);
    // One second of slack, because the kernel's file times can lag slightly behind the clock read
    // here.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    tree.mkdir(QStringLiteral("born-now"));
    // If the modification time were returned instead, it would miss the check below by two days.
    tree.setModified(QStringLiteral("born-now"), twoDaysAgo);

    // This file system keeps birth times: changing the modification time does not matter.
    const std::optional<QDateTime> born =
        FileSystem::creationTime(tree.path(QStringLiteral("born-now")));
    ASSERT_TRUE(born.has_value());
    EXPECT_GE(*born, before);
    EXPECT_FALSE(FileSystem::creationTime(tree.path(QStringLiteral("missing"))).has_value());

    // ramfs keeps none, so the modification time stands in.
    QString whyNot;
    const auto ramfs = test::ScopedMount::fileSystem(QStringLiteral("ramfs"),
                                                     tree.mkdir(QStringLiteral("ram")), &whyNot);
    // Mounting can be impossible for the user running the tests. The birth-time checks above have
    // run by then; only the fallback is skipped.
    if (!ramfs)
        GTEST_SKIP() << whyNot.toStdString();
    tree.mkdir(QStringLiteral("ram/folder"));
    tree.setModified(QStringLiteral("ram/folder"), twoDaysAgo);
    const std::optional<QDateTime> fallback =
        FileSystem::creationTime(tree.path(QStringLiteral("ram/folder")));
    ASSERT_TRUE(fallback.has_value());
    // Allows a second either way for rounding of the stored time.
    EXPECT_LE(qAbs(fallback->secsTo(twoDaysAgo)), 1);
}

} // namespace quillo
