/*
 * Checks the matching of queries, filters and scopes against a file tree, without the session, its
 * clock or its tasks. Most tests read a card-like version from disk into a list of nodes, pass
 * that list to matchSearchTree() and compare the hits as paths in result order. The list is a
 * snapshot: files written later count only after it is read again, and nodes can be added to it
 * that are not on disk. The unused filter also needs a test function, which the last test builds
 * from a browser's sample index.
 */
#include "browse/BrowseSearch.h"

#include "browse/BackupBrowserViewModel.h"
#include "support/BrowseCards.h"
#include "support/M8SongFixture.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include "FileNodes.h"
#include <gtest/gtest.h>

#include <algorithm>

namespace quillo {
namespace browse_search_test {

using BrowseSearch::Filter;
using test::TestTree;

// "folder/name" of each hit, in result order.
QStringList hitPaths(const BrowseSearch::Result &result)
{
    QStringList out;
    for (const BrowseSearch::Hit &hit : result.hits)
        out << (hit.relativeFolder.isEmpty() ? hit.node.name
                                             : hit.relativeFolder + u'/' + hit.node.name);
    return out;
}

// Reads the complete tree on the calling thread with a fresh FolderWalk, so there is nothing to
// wait for and no state is shared between reads.
QList<FileNode> readWhole(const QString &root)
{
    return BackupBrowserTree::readTree(root, false,
                                       std::make_shared<BackupBrowserTree::FolderWalk>());
}

// A card-like version on disk, read by the browser's reader.
class BrowseSearchTest : public ::testing::Test
{
protected:
    // Many entries are there to be left out by a filter. Bundles/notes.txt is neither a bundle nor
    // listed under other, Samples/Renders/r.wav is a sample although its folder is called Renders,
    // and trailing. ends in a dot with no extension after it.
    BrowseSearchTest()
    {
        for (const char *path : {
                 "System/STARTUP.m8s",
                 "Songs/Kick Song.m8s",
                 "Songs/Old/old kick.m8s",
                 "Songs/Old/2023/Kick 2023.m8s",
                 "Instruments/Kick.m8i",
                 "Instruments/readme.txt",
                 "Samples/Drums/909/kick.wav",
                 "Samples/Drums/909/snare.WAV",
                 "Samples/909 drum loop.wav",
                 "Samples/KICK.WAV",
                 "Samples/Kick Folder/kick.wav",
                 "Samples/Renders/r.wav",
                 "Samples/Stra\u00dfe.wav",
                 "Samples/trailing.",
                 "Samples/Cafe\xCC\x81 Cre\xCC\x80me.wav", // decomposed, as a Mac may write it
                 "Themes/Dark.m8t",
                 "Scales/Blues.m8n",
                 "Bundles/Pack A/kit.wav",
                 "Bundles/Pack A/info.txt",
                 "Bundles/notes.txt",
                 "Renders/Song 1.wav",
                 "Renders/Sub/Song 2.wav",
             })
            tree.writeFile(QStringLiteral("v/") + QString::fromUtf8(path));
        roots = readWhole(tree.path(QStringLiteral("v")));
    }

    // Passes an empty test for unused samples, so through this helper the unused filter finds
    // nothing.
    BrowseSearch::Result search(const QString &query, Filter filter, const QString &scope = {})
    {
        return BrowseSearch::matchSearchTree(roots, query, filter, {}, scope);
    }

    TestTree tree;
    QList<FileNode> roots;
};

TEST_F(BrowseSearchTest, TermsFiltersAndScopeChooseTheHitsInResultOrder)
{
    struct Case {
        const char *name;
        const char *query;
        Filter filter;
        const char *scope;
        QStringList expected;
    };
    // Has to be spelled with separate combining accents like the file on disk. QString compares
    // code units, so the composed spelling would look the same and still not be equal.
    const QString cafe = QString::fromUtf8("Samples/Cafe\xCC\x81 Cre\xCC\x80me.wav");
    // Split in two because a hex escape takes in every hex digit that follows, and the e would
    // become part of it.
    const QString strasse = QString::fromUtf8("Samples/Stra\xC3\x9F"
                                              "e.wav");
    // A term may be met by the item's own name or by a folder above it. For drum 909 the file 909
    // drum loop.wav holds both terms and leads, while Drums/909/kick.wav gets both from its
    // folders. For kick, the matching folder comes first, then files by name regardless of letter
    // case. The three files called kick.wav tie on name and follow their folders: Samples,
    // Samples/Drums/909, Samples/Kick Folder.
    const Case cases[] = {
        {"blank query under all is no search", " \t\n", Filter::all, "", {}},
        {"a filter alone lists its kind",
         "",
         Filter::songs,
         "",
         {"Songs/Old/2023/Kick 2023.m8s", "Songs/Kick Song.m8s", "Songs/Old/old kick.m8s",
          "System/STARTUP.m8s"}},
        {"folders use up terms; own-name matches first",
         "drum 909",
         Filter::samples,
         "",
         {"Samples/909 drum loop.wav", "Samples/Drums/909/kick.wav",
          "Samples/Drums/909/snare.WAV"}},
        {"a slash splits terms",
         "909/DRUM",
         Filter::all,
         "",
         {"Samples/909 drum loop.wav", "Samples/Drums/909", "Samples/Drums/909/kick.wav",
          "Samples/Drums/909/snare.WAV"}},
        {"name matches, folders first, then name, then folder",
         "kick",
         Filter::all,
         "",
         {"Samples/Kick Folder", "Songs/Old/2023/Kick 2023.m8s", "Songs/Kick Song.m8s",
          "Instruments/Kick.m8i", "Samples/KICK.WAV", "Samples/Drums/909/kick.wav",
          "Samples/Kick Folder/kick.wav", "Songs/Old/old kick.m8s"}},
        {"this folder and below only",
         "kick",
         Filter::songs,
         "Songs/Old",
         {"Songs/Old/2023/Kick 2023.m8s", "Songs/Old/old kick.m8s"}},
        {"a scope is a whole folder name", "kick", Filter::songs, "Songs/Ol", {}},
        {"renders: audio under the top-level Renders",
         "",
         Filter::renders,
         "",
         {"Renders/Song 1.wav", "Renders/Sub/Song 2.wav"}},
        {"samples: any audio outside it, any letter case",
         "",
         Filter::samples,
         "",
         {"Samples/909 drum loop.wav", cafe, "Samples/KICK.WAV", "Samples/Drums/909/kick.wav",
          "Samples/Kick Folder/kick.wav", "Bundles/Pack A/kit.wav", "Samples/Renders/r.wav",
          "Samples/Drums/909/snare.WAV", strasse}},
        {"bundles: folders directly inside Bundles", "", Filter::bundles, "", {"Bundles/Pack A"}},
        {"other: no audio or M8 file, nothing in Bundles",
         "",
         Filter::other,
         "",
         {"Instruments/readme.txt", "Samples/trailing."}},
        {"instruments", "", Filter::instruments, "", {"Instruments/Kick.m8i"}},
        {"themes", "", Filter::themes, "", {"Themes/Dark.m8t"}},
        {"scales", "", Filter::scales, "", {"Scales/Blues.m8n"}},
        {"unused without a test admits nothing", "", Filter::unused, "", {}},
        {"history never searches the tree", "", Filter::history, "", {}},
        {"an accented term finds a decomposed name", "CAF\xC3\x89", Filter::all, "", {cafe}},
        {"a plain term finds an accented name", "creme", Filter::all, "", {cafe}},
        {"ss finds sharp s", "STRASSE", Filter::all, "", {strasse}},
        {"sharp s finds itself",
         "stra\xC3\x9F"
         "e",
         Filter::all,
         "",
         {strasse}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The table holds UTF-8 bytes, so query and scope are decoded here; reading them as
        // Latin-1 would break the accented cases.
        const BrowseSearch::Result result =
            search(QString::fromUtf8(c.query), c.filter, QString::fromUtf8(c.scope));
        EXPECT_EQ(hitPaths(result), c.expected);
        EXPECT_FALSE(result.truncated);
    }
}

TEST_F(BrowseSearchTest, OnlyATopLevelRendersOrBundlesFolderIsSpecial)
{
    tree.writeFile(QStringLiteral("v/Samples/Bundles/Deep/x.wav"));
    tree.writeFile(QStringLiteral("v/RENDERS/Loud.WAV"));
    // The nodes from the constructor do not know the two files just written.
    roots = readWhole(tree.path(QStringLiteral("v")));
    // Samples/Bundles/Deep is missing because its Bundles folder is not at the top. RENDERS in
    // capitals does count as the top-level Renders, so Loud.WAV is a render and not a sample.
    EXPECT_EQ(hitPaths(search({}, Filter::bundles)), QStringList{"Bundles/Pack A"});
    EXPECT_EQ(hitPaths(search(QStringLiteral("loud"), Filter::renders)),
              QStringList{"RENDERS/Loud.WAV"});
    EXPECT_TRUE(search(QStringLiteral("loud"), Filter::samples).hits.isEmpty());
    EXPECT_EQ(hitPaths(search(QStringLiteral("x.wav"), Filter::samples)),
              QStringList{"Samples/Bundles/Deep/x.wav"});
}

TEST_F(BrowseSearchTest, FilesOfOpenedArchivesAreFoundButTheirFoldersCannotBeWalked)
{
    // A reference into the list itself, so the archive appended below becomes part of the tree
    // that search() reads. The constructor's files guarantee that Samples is found.
    FileNode &samples = *std::find_if(roots.begin(), roots.end(),
                                      [](const FileNode &n) { return n.name == u"Samples"; });
    // Made without the folder flag that inner gets on the next line: the archive has children but
    // is not a directory.
    FileNode archive = test::entry(samples.url + QStringLiteral("/pack.zip"));
    FileNode inner = test::entry(archive.url + QStringLiteral("/inner"), true);
    // Lists hold copies of their nodes, so the tree is filled from the innermost level outwards. A
    // child added to inner after it went into the archive would not be seen there.
    inner.children = QList<FileNode>{test::entry(inner.url + QStringLiteral("/zap.wav"))};
    archive.children = QList<FileNode>{inner};
    samples.children->append(archive);

    const BrowseSearch::Result result = search(QStringLiteral("zap"), Filter::samples);
    ASSERT_EQ(hitPaths(result), QStringList{"Samples/pack.zip/inner/zap.wav"});
    // The chain stops at pack.zip, which is not a folder, although the hit's path runs through it.
    EXPECT_FALSE(BrowseSearch::folderChain(roots, result.hits[0].relativeFolder));

    const auto chain = BrowseSearch::folderChain(roots, QStringLiteral("Samples/Drums/909"));
    ASSERT_TRUE(chain);
    QStringList names;
    for (const FileNode &node : *chain)
        names << node.name;
    EXPECT_EQ(names, (QStringList{"Samples", "Drums", "909"}));
    // Unlike a search term, a folder path has to match in letter case.
    EXPECT_FALSE(BrowseSearch::folderChain(roots, QStringLiteral("Samples/drums")));
    // The empty path is valid and gives an empty chain, which differs from the missing value for a
    // folder that cannot be found.
    EXPECT_EQ(BrowseSearch::folderChain(roots, {}), QList<FileNode>{});
}

TEST(BrowseSearchLimitTest, KeepsTheFirst500OfTheResultOrderAndSaysWhenMoreMatched)
{
    // The limit and one above it: 500 matches are all kept and nothing is reported as cut, while
    // with 501 the last in order, s500.wav, is dropped and truncated is set.
    for (const int count : {500, 501}) {
        SCOPED_TRACE(count);
        QList<FileNode> nodes;
        // Listed last-first, so the kept hits are not simply the first ones found.
        for (int i = count - 1; i >= 0; --i)
            nodes << test::entry(QStringLiteral("/v/s%1.wav").arg(i, 3, 10, QLatin1Char('0')));
        const BrowseSearch::Result result =
            BrowseSearch::matchSearchTree(nodes, QStringLiteral("s"), Filter::samples, {}, {});
        ASSERT_EQ(result.hits.size(), 500);
        // Numbers are padded to three digits, so name order is number order and s000.wav comes
        // first although it was listed last.
        EXPECT_EQ(result.hits.first().node.name, u"s000.wav");
        EXPECT_EQ(result.hits.last().node.name, u"s499.wav");
        EXPECT_EQ(result.truncated, count == 501);
    }
}

TEST(BrowseSearchQueryTest, TokensAndWhetherTheListSearches)
{
    EXPECT_EQ(BrowseSearch::searchTokens(QStringLiteral("kick/808")), (QStringList{"kick", "808"}));
    // Whitespace and slashes both separate, and empty pieces from doubled or trailing separators
    // are dropped.
    EXPECT_EQ(BrowseSearch::searchTokens(QStringLiteral(" a\tb\n c//d/ ")),
              (QStringList{"a", "b", "c", "d"}));
    EXPECT_TRUE(BrowseSearch::searchTokens(QStringLiteral(" / ")).isEmpty());
    // Terms are tokens with case and accents folded away, so the umlaut becomes a plain u. The
    // literal is split so that the C after the escape is not read as another hex digit.
    EXPECT_EQ(BrowseSearch::searchTerms(QString::fromUtf8("K\xC3\x9C"
                                                          "CHE Kick")),
              (QStringList{"kuche", "kick"}));

    // Under all, only a query with something besides whitespace counts as searching; another
    // filter is enough without a query.
    EXPECT_FALSE(BrowseSearch::isSearching(Filter::all, QStringLiteral(" \n\t")));
    EXPECT_TRUE(BrowseSearch::isSearching(Filter::all, QStringLiteral(" k ")));
    EXPECT_TRUE(BrowseSearch::isSearching(Filter::songs, {}));
}

// The unused filter over the browser's own index of real song and instrument files.
TEST(BrowseSearchUnusedTest, UnusedSamplesAreTheAudioFilesNoSongOrInstrumentNames)
{
    TestTree tree;
    const QString version = tree.mkdir(QStringLiteral("v"));
    test::M8SongFixture song;
    // Three ways of naming a sample are covered: from the card's root with other letter case than
    // the file has, by bare name beside the song, and from an instrument file in capitals. All
    // three have to reach their files for the result below to hold.
    song.setSampler(0, "KK", "/Samples/Kick.wav");
    song.setSampler(1, "SN", "snare.wav"); // beside the song
    tree.mkdir(QStringLiteral("v/Songs"));
    ASSERT_TRUE(song.writeSong(version + QStringLiteral("/Songs/Live.m8s")));
    test::M8SongFixture instrument;
    instrument.setSampler(0, "HH", "/SAMPLES/HAT.WAV");
    tree.writeFile(QStringLiteral("v/Instruments/Hat.m8i"), instrument.instrument(0));
    for (const char *file : {"Samples/kick.wav", "Samples/hat.wav", "Samples/tom.wav",
                             "Songs/snare.wav", "Songs/spare.wav", "Renders/Live.wav"})
        tree.writeFile(QStringLiteral("v/") + QString::fromLatin1(file));

    test::BrowseCards cards;
    BackupBrowserViewModel browser(version, QStringLiteral("rsync"),
                                   BackupBrowserViewModel::RootKind::backupVersion, cards.access());
    bool built = false;
    // The callback gets a null exception pointer on success. The flag therefore tells a successful
    // build from one that only ended.
    browser.buildSampleIndex([&](std::exception_ptr failure) { built = !failure; });
    ASSERT_TRUE(test::waitUntil([&] { return browser.sampleIndexBuilt(); }));
    ASSERT_TRUE(built);

    const BrowseSearch::UnusedTest unused =
        BrowseSearch::unusedTest(browser.versionURL(), browser.sampleUsage());
    const BrowseSearch::Result result =
        BrowseSearch::matchSearchTree(readWhole(version), {}, Filter::unused, unused, {});
    // tom.wav and spare.wav are named nowhere. Renders/Live.wav is not named either but is missing
    // here, so renders are not reported as unused samples.
    EXPECT_EQ(hitPaths(result), (QStringList{"Songs/spare.wav", "Samples/tom.wav"}));
    // The index says nothing about files outside its version, so such a file is not called unused.
    EXPECT_FALSE(unused(test::entry(tree.path(QStringLiteral("elsewhere.wav")))));
}

} // namespace browse_search_test
} // namespace quillo
