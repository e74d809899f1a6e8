/*
 * Checks the two sources of folder names for staging a sample: the folders found on disk in a
 * backup version, and the choices built from plain lists of folder and file paths. The first needs
 * a real tree; the second works on text alone, where spelling, separators and duplicates matter.
 */
#include "edits/staging/StagingFolders.h"

#include "support/TestTree.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::TestTree;

// "/Samples" first, then every visible folder below it; hidden folders, files and links to
// folders outside stay out; a version without "Samples" has none.
TEST(StagingFoldersTest, CardFoldersListTheVersionsSampleFolders)
{
    TestTree tree;
    tree.writeFile("Version/Samples/Drums/808/kick.wav", "k");
    tree.mkdir("Version/Samples/.hidden/inner");
    tree.mkdir("Elsewhere/Secret");
    // The link leads to a folder with a visible subfolder, so following it would add entries to
    // the list.
    tree.symlink(tree.path("Elsewhere"), "Version/Samples/Out");
    QStringList folders = StagingFolders::cardFolders(tree.path("Version"));
    ASSERT_FALSE(folders.isEmpty());
    EXPECT_EQ(folders.first(), "/Samples");
    // Only the place of "/Samples" at the front is fixed; sorting keeps the test independent of
    // the disk's listing order.
    folders.sort();
    EXPECT_EQ(folders, (QStringList{"/Samples", "/Samples/Drums", "/Samples/Drums/808"}));
    EXPECT_TRUE(StagingFolders::cardFolders(tree.path("Elsewhere")).isEmpty());
}

TEST(StagingFoldersTest, OnlyTheSamplesFolderAndWhatLiesBelowItAreOffered)
{
    const struct {
        const char *name;
        QStringList folders;
        QStringList files;
        QStringList choices;
    } cases[] = {
        {"nothing given", {}, {}, {"/Samples"}},
        {"a file's folders in its spelling",
         {},
         {"samples\\Drums\\Kits/kick.wav"},
         {"/Samples", "/samples/Drums", "/samples/Drums/Kits"}},
        {"one spelling per folder, the first met",
         {"/Samples/Loops/", "/SAMPLES/loops", "//Samples//Bass"},
         {},
         {"/Samples", "/Samples/Bass", "/Samples/Loops"}},
        {"a file directly in the folder adds nothing", {}, {"/Samples/kick.wav"}, {"/Samples"}},
        {"a name that only begins like the folder is not in it",
         {"/SamplesOld", "/SamplesOld/Kicks", "/Samples2"},
         {"/SamplesOld/Kicks/kick.wav"},
         {"/Samples"}},
        {"other folders", {"/Songs", "/"}, {"/Songs/a.wav"}, {"/Samples"}},
    };
    // In the third row two spellings of Loops become the first one met, doubled slashes collapse,
    // and Bass precedes Loops although it was given last.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StagingFolders::sampleFolderChoices(c.folders, c.files), c.choices);
    }
}

} // namespace
} // namespace quillo
