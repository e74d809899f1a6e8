/*
 * Exercises the path functions of BrowseFileService and the texts of BrowseFileError, mostly
 * through tables of cases. Where links or missing files matter, a TestTree supplies real folders,
 * since those results depend on what is on disk; the pure path checks use made-up paths. Failures
 * are expected as exceptions, so the tables compare either a returned path or the kind, payload or
 * text of the error thrown.
 */
#include "core/BrowseFileService.h"

#include "core/BrowseFileError.h"
#include "core/PathRules.h"
#include "support/TestTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <system_error>

namespace quillo {
namespace {

using test::TestTree;

class SampleCandidatesTest : public ::testing::Test
{
protected:
    // Members are initialised in declaration order: the tree must exist before the root folder is
    // made in it, and the root before its canonical form is taken.
    TestTree tree;
    QString root = tree.mkdir(QStringLiteral("v"));
    QString resolved = PathRules::canonicalPath(root);

    // Holders are given from the root, with a leading slash, because root + holder is a plain
    // string join. Only keys are returned, so expectations need not contain the tree's own
    // location.
    QStringList keys(const QString &reference, const QString &holder)
    {
        QStringList out;
        for (const auto &candidate :
             BrowseFileService::sampleCandidates(reference, root + holder, root, resolved))
            out << candidate.key;
        return out;
    }
};

TEST_F(SampleCandidatesTest, KeysInBaseOrder)
{
    struct Case {
        const char *reference;
        const char *holder;
        QStringList keys;
    };
    // An absolute reference gives one candidate. A relative one is tried from the parent of the
    // holder's folder, then from that folder, then from the root. So ../kick.wav held in
    // /Songs/old gives /kick.wav, then /Songs/kick.wav, then a path above the root.
    const Case cases[] = {
        {"/Samples/kick.wav", "/Songs/A.m8s", {"/Samples/kick.wav"}},
        {"  \\Samples\\kick.wav\n", "/Songs/A.m8s", {"/Samples/kick.wav"}},
        {"//Samples//kick.wav/", "/Songs/A.m8s", {"/Samples/kick.wav"}},
        // One level down: the parent base is the root, so the root's own candidate repeats.
        {"kick.wav", "/Songs/A.m8s", {"/kick.wav", "/Songs/kick.wav"}},
        {"s/kick.wav",
         "/Songs/old/A.m8s",
         {"/Songs/s/kick.wav", "/Songs/old/s/kick.wav", "/s/kick.wav"}},
        // Candidates that leave the root are dropped; the rest stay.
        {"../kick.wav", "/Songs/old/A.m8s", {"/kick.wav", "/Songs/kick.wav"}},
        // Keys differing only in case count once.
        {"KICK.wav", "/A.m8s", {"/KICK.wav"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reference);
        EXPECT_EQ(keys(QString::fromUtf8(c.reference), QString::fromUtf8(c.holder)), c.keys);
    }
}

TEST_F(SampleCandidatesTest, UrlsAreLinkResolvedAndKeysComposed)
{
    tree.mkdir(QStringLiteral("v/Samples"));
    tree.symlink(root + QStringLiteral("/Samples"), QStringLiteral("v/Alias"));
    // The sample kick.wav is never created, so a candidate must come back for a file that does not
    // exist, with the link in its folder part still followed.
    const auto candidates = BrowseFileService::sampleCandidates(
        QStringLiteral("/Alias/kick.wav"), root + QStringLiteral("/A.m8s"), root, resolved);
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_EQ(candidates[0].url, resolved + QStringLiteral("/Samples/kick.wav"));
    EXPECT_EQ(candidates[0].key, QStringLiteral("/Samples/kick.wav"));

    // The reference spells the letter as e plus a combining accent (U+0301); the key must hold the
    // single character U+00E9, so both spellings meet in one key.
    const QString decomposed = QStringLiteral("/Cafe\u0301.wav");
    EXPECT_EQ(keys(decomposed, QStringLiteral("/A.m8s")),
              QStringList{QStringLiteral("/Caf\u00e9.wav")});
}

TEST_F(SampleCandidatesTest, Refusals)
{
    tree.mkdir(QStringLiteral("outside"));
    // The link lies inside the root but its target is a sibling of the root, so /Out/kick.wav
    // looks contained until the link is resolved.
    tree.symlink(tree.path(QStringLiteral("outside")), QStringLiteral("v/Out"));
    struct Case {
        QString reference;
        BrowseFileError::Kind kind;
    };
    // A blank reference counts as missing, while one made only of slashes names the root itself
    // and is refused as an escape.
    const Case cases[] = {
        {QStringLiteral("  \n"), BrowseFileError::Kind::sampleMissing},
        {QStringLiteral("///"), BrowseFileError::Kind::samplePathEscapesVersion},
        {QStringLiteral("/../../etc/passwd"), BrowseFileError::Kind::samplePathEscapesVersion},
        {QStringLiteral("/Out/kick.wav"), BrowseFileError::Kind::samplePathEscapesVersion},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reference.toStdString());
        try {
            BrowseFileService::sampleCandidates(c.reference, root + QStringLiteral("/A.m8s"), root,
                                                resolved);
            // Reached only when nothing was thrown; without it a case that is wrongly accepted
            // would pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const BrowseFileError &error) {
            EXPECT_EQ(error.kind(), c.kind);
            // The payload is the reference as given, before trimming: the blank case must return
            // its two spaces and line break.
            EXPECT_EQ(error.payload(), c.reference);
        }
    }
}

TEST(BrowseFileServiceTest, IsInside)
{
    // A shared text prefix is not enough: /ab starts with /a but is not below it. Dots are
    // resolved first, so /a/../b is judged as /b, and the two spellings of an accented letter
    // compare equal.
    EXPECT_TRUE(BrowseFileService::isInside(QStringLiteral("/a/b"), QStringLiteral("/a")));
    EXPECT_TRUE(BrowseFileService::isInside(QStringLiteral("/a/"), QStringLiteral("/a")));
    EXPECT_TRUE(BrowseFileService::isInside(QStringLiteral("/x"), QStringLiteral("/")));
    EXPECT_FALSE(BrowseFileService::isInside(QStringLiteral("/ab"), QStringLiteral("/a")));
    EXPECT_FALSE(BrowseFileService::isInside(QStringLiteral("/a/../b"), QStringLiteral("/a")));
    EXPECT_TRUE(
        BrowseFileService::isInside(QStringLiteral("/Cafe\u0301/x"), QStringLiteral("/Caf\u00e9")));
}

TEST(BrowseFileServiceTest, RelativePathIsBelowTheResolvedRoot)
{
    TestTree tree;
    const QString root = tree.mkdir(QStringLiteral("Backups/set/v"));
    tree.writeFile(QStringLiteral("Backups/set/v/Samples/kick.wav"));
    tree.writeFile(QStringLiteral("Backups/set/outside.wav"));
    tree.symlink(root, QStringLiteral("linked-v"));
    tree.symlink(tree.path(QStringLiteral("Backups/set/outside.wav")),
                 QStringLiteral("Backups/set/v/Samples/out.wav"));
    // Folds both results into one string, so a row can expect either a relative path or an error
    // text. Other exception types pass through and fail the test.
    const auto outcome = [&](const QString &source, const QString &base) -> QString {
        try {
            return BrowseFileService::relativePath(source, base);
        } catch (const BrowseFileError &error) {
            return error.text();
        }
    };
    const QString outside = QStringLiteral("The selected file is outside this backup version.");
    // Both sides are resolved before comparing: linked-v/Samples/kick.wav is accepted for the real
    // root, while Samples/out.wav is refused because its target lies outside. The root itself is
    // refused too, as it has no path below itself.
    const struct {
        const char *name;
        QString source;
        QString root;
        QString expected;
    } cases[] = {
        {"a file", root + "/Samples/kick.wav", root, "Samples/kick.wav"},
        {"a folder", root + "/Samples", root, "Samples"},
        {"through a linked root", tree.path("linked-v/Samples/kick.wav"), root, "Samples/kick.wav"},
        {"the root itself", root, root, outside},
        {"the root itself, linked", tree.path("linked-v"), root, outside},
        {"beside the root", tree.path("Backups/set/outside.wav"), root, outside},
        {"a link leading out", root + "/Samples/out.wav", root, outside},
        {"deleted", root + "/Samples/gone.wav", root, "Source file not found: gone.wav"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(c.source, c.root), c.expected);
    }
}

// Hidden names and links (also links to folders) are left out; capitals count as songs.
TEST(BrowseFileServiceTest, ReferencingFilesListsSongsAndInstrumentsDepthFirst)
{
    TestTree tree;
    const QString root = tree.mkdir(QStringLiteral("v"));
    tree.writeFile(QStringLiteral("v/Songs/old/MYSONG.M8S"), "x");
    tree.writeFile(QStringLiteral("v/Songs/empty.m8s"));
    tree.writeFile(QStringLiteral("v/Songs/.hidden.m8s"), "x");
    tree.writeFile(QStringLiteral("v/Songs/notes.txt"), "x");
    tree.writeFile(QStringLiteral("v/Instruments/K.m8i"), "x");
    tree.writeFile(QStringLiteral("v/.Trash/gone.m8s"), "x");
    tree.symlink(tree.path(QStringLiteral("v/Songs")), QStringLiteral("v/LinkedSongs"));
    tree.symlink(tree.path(QStringLiteral("v/Instruments/K.m8i")), QStringLiteral("v/L.m8i"));
    QList<BrowseFileService::ReferencingFile> files = BrowseFileService::referencingFiles(root);
    // Sorting makes the comparison independent of the order in which folders are listed.
    std::sort(files.begin(), files.end(),
              [](const auto &a, const auto &b) { return a.relativePath < b.relativePath; });
    // The flag is true for the song written without content and false for the files holding "x".
    EXPECT_EQ(files, (QList<BrowseFileService::ReferencingFile>{{"Instruments/K.m8i", false},
                                                                {"Songs/empty.m8s", true},
                                                                {"Songs/old/MYSONG.M8S", false}}));
    // Started at Songs, the listing finds only empty.m8s and old/MYSONG.M8S; the instrument lies
    // outside that folder.
    EXPECT_EQ(BrowseFileService::referencingFiles(root + "/Songs", QStringLiteral("Songs")).size(),
              2);
    // A folder that cannot be listed must throw, so that it is not mistaken for one without songs.
    EXPECT_THROW(BrowseFileService::referencingFiles(tree.path(QStringLiteral("none"))),
                 std::system_error);
}

TEST(BrowseFileErrorTest, Texts)
{
    // A missing source is named by its last path part only, whereas a missing sample keeps the
    // reference exactly as written, with its spaces and backslash.
    EXPECT_EQ(BrowseFileError::transferFailed(23).text(),
              QStringLiteral("Copy failed (rsync exit 23)."));
    EXPECT_EQ(BrowseFileError::sourceMissing(QStringLiteral("/v/Songs/A.m8s")).text(),
              QStringLiteral("Source file not found: A.m8s"));
    EXPECT_EQ(BrowseFileError::sampleMissing(QStringLiteral(" a\\b ")).text(),
              QStringLiteral("Referenced sample is missing:  a\\b "));
}

} // namespace
} // namespace quillo
