/*
 * Exercises the dated folders below "<set>/Replaced". make() builds a name from the time and the
 * id, numbers it when taken and creates the folder; removeIfEmpty() clears a tree that holds no
 * file. Neither goes through a link.
 */
#include "edits/ReplacedFolder.h"

#include "support/TestTree.h"

#include <QDateTime>
#include <QUuid>

#include <gtest/gtest.h>

namespace quillo::replaced_folder {
namespace {

using test::TestTree;

TEST(ReplacedFolderTest, FoldersAreNumberedAndRefuseALink)
{
    TestTree tree;
    const QString set = tree.mkdir("set");
    const QDateTime when(QDate(2024, 5, 1), QTime(14, 30, 12));
    const QUuid id = QUuid::fromString(QStringLiteral("3F2A9C1D-0000-0000-0000-000000000000"));
    // 14:30:12 becomes "14.30", and the id gives its first eight digits in lower case. The first
    // call creates its folder, which is why the same call next gets " 2".
    EXPECT_EQ(ReplacedFolder::make(set, id, when), set + "/Replaced/2024-05-01 14.30 3f2a9c1d");
    EXPECT_EQ(ReplacedFolder::make(set, id, when), set + "/Replaced/2024-05-01 14.30 3f2a9c1d 2");
    // With 3 to 99 taken as well, the next call has no number left.
    for (int n = 3; n <= 99; ++n)
        tree.mkdir(QStringLiteral("set/Replaced/2024-05-01 14.30 3f2a9c1d %1").arg(n));
    try {
        ReplacedFolder::make(set, id, when);
        ADD_FAILURE() << "no error";
    } catch (const ReplacedFolder::Error &error) {
        EXPECT_EQ(error.kind(), ReplacedFolder::Error::Kind::noFreeName);
        EXPECT_EQ(error.text(), "invalid path: no free folder name in " + set + "/Replaced");
    }
    const QString linked = tree.mkdir("linked");
    tree.symlink(tree.path("set"), "linked/Replaced");
    try {
        ReplacedFolder::make(linked, id, when);
        ADD_FAILURE() << "no error";
    } catch (const ReplacedFolder::Error &error) {
        EXPECT_EQ(error.kind(), ReplacedFolder::Error::Kind::linked);
        EXPECT_EQ(error.text(), "symlink in target path: Replaced");
    }
    // A plain file in the folder's place is no link and comes out as a std::system_error.
    tree.writeFile("plain/Replaced", "a file");
    EXPECT_THROW(ReplacedFolder::make(tree.path("plain"), id, when), std::system_error);
}

// Only folders without a file go: a kept file holds its folder and every folder above it.
TEST(ReplacedFolderTest, RemoveIfEmptyKeepsEveryFolderThatHoldsAFile)
{
    TestTree tree;
    tree.mkdir("run/Samples/Drums");
    tree.mkdir("run/Songs");
    EXPECT_TRUE(ReplacedFolder::removeIfEmpty(tree.path("run")));
    EXPECT_FALSE(tree.exists("run"));
    // A folder that is already gone counts as removed.
    EXPECT_TRUE(ReplacedFolder::removeIfEmpty(tree.path("run")));

    tree.writeFile("kept/Samples/Drums/kick.wav", "old kick");
    tree.mkdir("kept/Songs/old");
    EXPECT_FALSE(ReplacedFolder::removeIfEmpty(tree.path("kept")));
    EXPECT_EQ(tree.read("kept/Samples/Drums/kick.wav"), "old kick");
    // The answer was false, yet the branch without files has gone.
    EXPECT_FALSE(tree.exists("kept/Songs"));

    tree.mkdir("linking");
    tree.symlink(tree.path("kept"), "linking/to-kept");
    // A link holds its folder as a file would, and its target stays untouched.
    EXPECT_FALSE(ReplacedFolder::removeIfEmpty(tree.path("linking")));
    EXPECT_TRUE(tree.exists("kept/Samples/Drums/kick.wav"));
}

} // namespace
} // namespace quillo::replaced_folder
