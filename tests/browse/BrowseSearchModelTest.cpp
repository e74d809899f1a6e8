/*
 * Runs searches through a whole browse session and checks when they start, which of them may
 * publish and what opening a hit or an origin does to path, selection and cursor. The session's
 * folder reads pass a gate that a test can close, and its typing delay runs on a manual clock, so
 * a test decides whether the tree or the delay is still outstanding. A typical test shows a
 * version, sets a filter or query, moves the clock and waits for the search task to end before it
 * reads the hits. Saved edits feed the history filter through their own store and a change notice.
 */
#include "browse/BrowseSessionViewModel.h"
#include "core/AppNotifications.h"
#include "core/AppSettings.h"
#include "samples/GeneratedAudioStore.h"
#include "samples/SampleEditStore.h"
#include "support/BrowseCards.h"
#include "support/Gate.h"
#include "support/M8SongFixture.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace quillo {
namespace {

using namespace std::chrono_literals;
using test::Gate;
using test::TestTree;
using test::waitUntil;

// A session over a real version tree read through a reader the test can hold, with its own
// edit store and a manual clock for the typing delay.
class BrowseSearchModelTest : public ::testing::Test
{
protected:
    // Lays out two versions of one set: the older has three songs and three samples, the newer a
    // single Samples/kick.wav. The set lists the newer version first, so versions[1] is the older
    // one that the tests mostly show. The model is already constructed when this body runs; its
    // listSets callback reads the field on each call.
    BrowseSearchModelTest()
    {
        for (const char *file :
             {"Songs/kick 3.m8s", "Songs/Old/old kick.m8s", "Songs/Old/2023/kick.m8s",
              "Samples/Drums/kick.wav", "Samples/Drums/snare.wav", "Samples/kick 3.wav"})
            tree.writeFile(QStringLiteral("Backups/M8_1/backup-2024-03-01-120000/") +
                           QLatin1String(file));
        version = tree.path(QStringLiteral("Backups/M8_1/backup-2024-03-01-120000"));
        tree.writeFile(QStringLiteral("Backups/M8_1/backup-2024-03-02-120000/Samples/kick.wav"));
        nextVersion = tree.path(QStringLiteral("Backups/M8_1/backup-2024-03-02-120000"));
        listed.id = listed.rootURL = tree.path(QStringLiteral("Backups/M8_1"));
        listed.folderName = QStringLiteral("M8_1");
        listed.volumeName = QStringLiteral("M8");
        listed.versions = {BackupVersion(nextVersion, true), BackupVersion(version, false)};
        settings.setBackupBaseDirPath(tree.path(QStringLiteral("Backups")));
    }

    // A test that fails with the gate closed returns early and may leave a reader held there.
    // Opening it lets that reader finish before the members go away.
    void TearDown() override { gate.open(); }

    BrowseSessionViewModel::Dependencies dependencies()
    {
        BrowseSessionViewModel::Dependencies made;
        made.macFolders = &macFolders;
        made.sampleEdits = &edits;
        made.generatedStore = &generated;
        made.clock = &clock;
        made.readFolder = [this](const QString &folder) {
            // Stands ahead of the read itself, so while the gate is closed nothing of the tree is
            // known to the model.
            gate.pass();
            ++reads;
            return BackupBrowserViewModel::readTree(
                folder, false, std::make_shared<BackupBrowserViewModel::FolderWalk>());
        };
        made.listSets = [this](const QString &) { return QList<BackupSet>{listed}; };
        made.chip = BrowseSessionViewModel::ChipServices{};
        return made;
    }

    // Waits for the complete tree, so a search started afterwards has only its typing delay to
    // wait for. A timeout ends this helper but not the calling test.
    void showVersion()
    {
        model.setBrowser(model.makeBrowser(version, QStringLiteral("rsync"),
                                           BackupBrowserViewModel::RootKind::backupVersion));
        ASSERT_TRUE(waitUntil([&] { return model.browser()->isTreeComplete(); }));
    }

    // The hits as "folder/name", in result order or sorted.
    QStringList hitPaths(bool sorted = false) const
    {
        QStringList paths;
        for (const BrowseSearchHit &hit : model.search().searchHits())
            paths << (hit.relativeFolder.isEmpty() ? hit.node.name
                                                   : hit.relativeFolder + u'/' + hit.node.name);
        // The sort compares letter case, so Songs/Old/2023/kick.m8s comes before Songs/kick 3.m8s:
        // a capital O sorts ahead of a small k.
        if (sorted)
            paths.sort();
        return paths;
    }

    // Does not move the clock. After typing under a tree filter a test has to advance it by 200 ms
    // first, or the waiting search keeps its task and this times out.
    bool searchEnds()
    {
        return waitUntil([&] { return !model.search().hasSearchTask(); });
    }

    FileNode topFolder(const QString &name) const
    {
        for (const FileNode &node : model.browser()->rootNodes()) {
            if (node.name == name)
                return node;
        }
        // Marks the test as failed but lets it go on with an empty node.
        ADD_FAILURE() << "no folder " << name.toStdString();
        return {};
    }

    // The order of these fields is the order of construction. The settings file and both stores
    // take their paths from the tree, and the model comes last because dependencies() hands it
    // pointers to the fields above; it is also destroyed first, while they still exist.
    TestTree tree;
    QSettings defaults{tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat};
    AppSettings settings{defaults};
    test::BrowseCards browseCards{settings};
    MacFolderStore macFolders;
    SampleEditStore edits{tree.path(QStringLiteral("edits"))};
    GeneratedAudioStore generated{tree.path(QStringLiteral("Generated"))};
    ManualClock clock;
    Gate gate;
    std::atomic<int> reads{0};
    QString version;
    QString nextVersion;
    BackupSet listed; // the one set the backup folder lists
    BrowseSessionViewModel model{settings, browseCards.access(), dependencies()};
};

TEST_F(BrowseSearchModelTest, TypingWaitsAFifthOfASecondAndAFilterSearchesAtOnce)
{
    showVersion();
    model.search().setSearchQuery(QStringLiteral("kick 3"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.search().searchHits().isEmpty());
    // One millisecond short of the delay the search is still pending; the next step reaches 200 ms
    // and starts it.
    clock.advance(199ms);
    EXPECT_TRUE(model.search().hasSearchTask());
    EXPECT_TRUE(model.search().searchHits().isEmpty()) << "the typing delay has not passed";
    clock.advance(1ms);
    ASSERT_TRUE(searchEnds());
    // Both files named kick 3 hold the two terms in their own names and come first.
    // Songs/Old/2023/kick.m8s follows because its folder 2023 supplies the 3.
    // Samples/Drums/kick.wav has no 3 in its path and is left out.
    EXPECT_EQ(hitPaths(),
              (QStringList{"Songs/kick 3.m8s", "Samples/kick 3.wav", "Songs/Old/2023/kick.m8s"}));

    // The same text again starts nothing.
    model.search().setSearchQuery(QStringLiteral("kick 3"));
    EXPECT_FALSE(model.search().hasSearchTask());

    // A filter chosen while a typed search waits replaces it and runs without the delay.
    model.search().setSearchQuery(QStringLiteral("kick"));
    model.search().setSearchFilter(BrowseSearchFilter::songs);
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(hitPaths(true), (QStringList{"Songs/Old/2023/kick.m8s", "Songs/Old/old kick.m8s",
                                           "Songs/kick 3.m8s"}));
    // Goes far past the 200 ms the typed query was waiting for, so a search that had survived the
    // replacement would start now.
    clock.advance(1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(model.search().searchHits().size(), 3) << "the replaced search never runs";

    // The scope follows the path and searches again at once.
    model.openNode(topFolder(QStringLiteral("Songs")));
    ASSERT_EQ(model.search().searchScope(), BrowseSearchScope::thisFolder);
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(hitPaths().size(), 3);
    const QList<FileNode> songs = model.currentNodes();
    const auto old = std::find_if(songs.cbegin(), songs.cend(),
                                  [](const FileNode &node) { return node.name == u"Old"; });
    ASSERT_NE(old, songs.cend());
    // A deeper folder keeps the scope, and the hits until the next search.
    model.openNode(*old);
    // The scope was thisFolder before this step and still is, so no search starts. The three hits
    // still include Songs/kick 3.m8s, which lies outside Old.
    EXPECT_FALSE(model.search().hasSearchTask());
    EXPECT_EQ(hitPaths().size(), 3);
    // With false the search runs without the typing delay, as the clock is not moved before the
    // wait. Only now does the scope narrow to Old, which drops Songs/kick 3.m8s and leaves two
    // hits.
    model.search().runSearch(false);
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(hitPaths(true), (QStringList{"Songs/Old/2023/kick.m8s", "Songs/Old/old kick.m8s"}));
}

TEST_F(BrowseSearchModelTest, NothingToSearchOrNoTreeClearsTheHits)
{
    const struct {
        const char *name;
        bool shown;
        QString query;
        BrowseSearchFilter filter;
    } cases[] = {
        {"blank query", true, QStringLiteral(" \t\n"), BrowseSearchFilter::all},
        {"no tree", false, QStringLiteral("kick"), BrowseSearchFilter::all},
        {"no tree, a filter", false, QString(), BrowseSearchFilter::samples},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins again with three song hits on show, so an empty list at the end proves
        // that they were cleared and not that they were never found.
        model.clearLocation();
        showVersion();
        model.search().setSearchFilter(BrowseSearchFilter::songs);
        ASSERT_TRUE(searchEnds());
        ASSERT_EQ(model.search().searchHits().size(), 3);
        if (!c.shown)
            model.setBrowser(nullptr);
        model.search().setSearchFilter(c.filter);
        model.search().setSearchQuery(c.query);
        // Checked straight after the setters, with no clock step and no events processed: clearing
        // is immediate, unlike a search.
        EXPECT_TRUE(model.search().searchHits().isEmpty());
        EXPECT_FALSE(model.search().searchTruncated());
        EXPECT_FALSE(model.search().hasSearchTask());
    }
    // The last case leaves the samples filter set and the query empty. A filter other than all
    // counts as searching by itself.
    EXPECT_TRUE(model.search().isSearching());
    model.search().resetSearch();
    EXPECT_EQ(model.search().searchFilter(), BrowseSearchFilter::all);
    EXPECT_TRUE(model.search().searchQuery().isEmpty());
    EXPECT_FALSE(model.search().isSearching());
}

// The tree is read while the searches wait: only the newest one publishes.
TEST_F(BrowseSearchModelTest, AnOlderSearchWaitingForTheTreePublishesNothing)
{
    gate.close();
    model.setBrowser(model.makeBrowser(version, QStringLiteral("rsync"),
                                       BackupBrowserViewModel::RootKind::backupVersion));
    // Starts a search at once, which has to wait for the unread tree. The query on the next line
    // replaces it before the gate opens.
    model.search().setSearchFilter(BrowseSearchFilter::songs);
    model.search().setSearchQuery(QStringLiteral("snare"));
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return model.browser()->isTreeComplete(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.search().searchHits().isEmpty())
        << "the songs of the first search came too late";
    // Lets the newer search run as well. It looks for snare among songs only, and the one snare is
    // a sample, so it too ends empty.
    clock.advance(200ms);
    ASSERT_TRUE(searchEnds());
    EXPECT_TRUE(model.search().searchHits().isEmpty()) << "no song is named snare";

    model.search().setSearchQuery(QStringLiteral("kick"));
    clock.advance(200ms);
    ASSERT_TRUE(searchEnds());
    EXPECT_EQ(model.search().searchHits().size(), 3);

    // A search whose tree is replaced before it publishes is dropped.
    model.search().setSearchFilter(BrowseSearchFilter::samples);
    // Follows the filter change with no events processed in between, so the samples search has had
    // no chance to deliver its result on this thread.
    model.setBrowser(model.makeBrowser(nextVersion, QStringLiteral("rsync"),
                                       BackupBrowserViewModel::RootKind::backupVersion));
    // Waits until the workers are idle and then delivers what they queued, so a stale result would
    // have arrived before the check.
    ASSERT_TRUE(waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
    QCoreApplication::processEvents();
    // The old tree has two samples matching kick and the new tree has one, so three hits can only
    // be the songs found earlier.
    EXPECT_EQ(model.search().searchHits().size(), 3) << "the samples of the old tree are not shown";
}

// The unused filter waits for the shown tree's index of its real songs.
TEST_F(BrowseSearchModelTest, TheUnusedFilterSearchesOnceTheSampleIndexIsBuilt)
{
    test::M8SongFixture song;
    // The only sample the song names. Of the three in the version this leaves snare.wav and kick
    // 3.wav as unused.
    song.setSampler(0, "KK", "/Samples/Drums/kick.wav");
    ASSERT_TRUE(song.writeSong(version + QStringLiteral("/Songs/Live.m8s")));
    // Closed before the browser is made, so isIndexing() is asked at a moment when neither tree
    // nor index can be ready.
    gate.close();
    model.setBrowser(model.makeBrowser(version, QStringLiteral("rsync"),
                                       BackupBrowserViewModel::RootKind::backupVersion));
    model.search().setSearchFilter(BrowseSearchFilter::unused);
    EXPECT_TRUE(model.search().isIndexing());
    gate.open();
    ASSERT_TRUE(searchEnds());
    EXPECT_FALSE(model.search().isIndexing());
    EXPECT_EQ(hitPaths(true), (QStringList{"Samples/Drums/snare.wav", "Samples/kick 3.wav"}));
}

TEST_F(BrowseSearchModelTest, AHitOpensWhereItLiesAndEndsTheSearch)
{
    showVersion();
    model.search().setSearchQuery(QStringLiteral("drums"));
    clock.advance(200ms);
    ASSERT_TRUE(searchEnds());
    ASSERT_EQ(hitPaths(),
              (QStringList{"Samples/Drums", "Samples/Drums/kick.wav", "Samples/Drums/snare.wav"}));
    // Copies, because opening a hit empties the list they come from and the folder hit is used
    // after that.
    const BrowseSearchHit folder = model.search().searchHits()[0];
    const BrowseSearchHit snare = model.search().searchHits()[2];

    // The node is a real file, but the folder given with it does not exist. The hit is opened
    // through its folder path, so nothing moves and the hits stay.
    model.search().openSearchHit(BrowseSearchHit{snare.node, QStringLiteral("Samples/Gone")});
    EXPECT_TRUE(model.path().isEmpty()) << "a hit whose folders are gone opens nothing";
    EXPECT_EQ(model.search().searchHits().size(), 3);

    model.search().openSearchHit(snare);
    QStringList names;
    for (const FileNode &node : model.path())
        names << node.name;
    EXPECT_EQ(names, (QStringList{"Samples", "Drums"}));
    EXPECT_EQ(model.selectedNode(), snare.node);
    EXPECT_FALSE(model.search().isSearching());
    EXPECT_TRUE(model.search().searchHits().isEmpty());

    model.goToTop();
    // A folder hit is entered itself, giving the path Samples, Drums with nothing selected. The
    // file hit above entered its folder and selected the file.
    model.search().openSearchHit(folder);
    EXPECT_EQ(model.path().size(), 2);
    EXPECT_EQ(model.path().last(), folder.node);
    EXPECT_FALSE(model.selectedNode());
}

TEST_F(BrowseSearchModelTest, HistoryHitsFollowTheSavedEditsAndLeaveWithTheirFilter)
{
    edits.waitForPreloadForTests();
    // Stores an edit under the given time and only then posts the notice, so a listener that reads
    // the store on hearing it finds the new edit.
    const auto save = [&](const QString &path, qint64 at) {
        SavedSampleEdit edit;
        edit.sourcePath = SampleEditStore::standardized(path);
        edit.savedAt = QDateTime::fromSecsSinceEpoch(at, Qt::UTC);
        edits.save(edit);
        AppNotifications::postSavedEditsDidChange(&edits);
    };
    const QString kick = version + QStringLiteral("/Samples/Drums/kick.wav");
    const QString creme = tree.writeFile(QString::fromUtf8("Mine/CR\xC3\x88ME kick.wav"));
    save(kick, 1'700'000'000);
    save(creme, 1'700'000'100);

    // With no tree shown the filter alone clears; a change of the saved edits fills the hits.
    model.search().setSearchFilter(BrowseSearchFilter::history);
    EXPECT_TRUE(model.search().searchHits().isEmpty());
    // The two edits saved earlier did not show when the filter was chosen. The notice for this
    // third one brings in all three.
    save(tree.writeFile(QStringLiteral("Mine/hat.wav")), 1'700'000'200);
    ASSERT_TRUE(waitUntil([&] { return model.search().searchHits().size() == 3; }));

    showVersion();
    // Hits run from the newest saved edit to the oldest: hat.wav ends in 200, the accented file in
    // 100 and kick.wav in 000. KICK/drums finds only the backup's kick.wav, since the other file
    // named kick lies in Mine and has no drums in its path.
    const struct {
        QString query;
        QStringList names;
    } cases[] = {
        {QString(), {"hat.wav", QString::fromUtf8("CR\xC3\x88ME kick.wav"), "kick.wav"}},
        {QStringLiteral("creme"), {QString::fromUtf8("CR\xC3\x88ME kick.wav")}},
        {QStringLiteral("KICK/drums"), {"kick.wav"}},
        {QStringLiteral("samples zzz"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        // The clock is not moved after this, so under the history filter a typed query does not
        // wait for the typing delay.
        model.search().setSearchQuery(c.query);
        ASSERT_TRUE(searchEnds());
        QStringList names;
        for (const BrowseSearchHit &hit : model.search().searchHits()) {
            names << hit.node.name;
            // History hits come from different places and carry no folder relative to the shown
            // tree. Where the file lies is told by its entry instead.
            EXPECT_TRUE(hit.relativeFolder.isEmpty());
            EXPECT_TRUE(model.search().historyEntry(hit.node.url));
        }
        EXPECT_EQ(names, c.names);
        EXPECT_FALSE(model.search().searchTruncated());
    }
    model.search().setSearchQuery(QStringLiteral("drums"));
    ASSERT_TRUE(searchEnds());
    const std::optional<BrowseHistoryEntry> entry = model.search().historyEntry(kick);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->origin, BrowseOrigin::backup(QStringLiteral("M8_1"),
                                                  QStringLiteral("backup-2024-03-01-120000"),
                                                  QStringLiteral("Samples/Drums/kick.wav")));
    // The path inside the version, which is how the query drums could find a file named kick.wav.
    EXPECT_EQ(entry->searchPath, u"Samples/Drums/kick.wav");

    // Leaving history deselects its file; the cursor goes only when it was on that file.
    model.setSelectedNode(entry->node);
    model.setCursorID(QStringLiteral("/elsewhere.wav"));
    // For the version on show the model's own browser is returned. Another version gets a browser
    // of its own, and only that one is counted in the order list, hence a size of 1. Leaving the
    // filter empties the list again.
    ASSERT_EQ(model.search().historyBrowser(version, false), model.browser());
    ASSERT_TRUE(model.search().historyBrowser(nextVersion, false));
    ASSERT_EQ(model.search().historyBrowserOrder().size(), 1);
    model.search().setSearchFilter(BrowseSearchFilter::all);
    EXPECT_FALSE(model.selectedNode());
    EXPECT_EQ(model.cursorID(), QStringLiteral("/elsewhere.wav"));
    EXPECT_FALSE(model.search().historyEntry(kick));
    EXPECT_TRUE(model.search().historyBrowserOrder().isEmpty());

    model.search().setSearchFilter(BrowseSearchFilter::history);
    ASSERT_TRUE(searchEnds());
    model.setSelectedNode(model.search().searchHits().first().node);
    // This time the cursor is on the backup's kick.wav, and resetSearch() takes it away together
    // with the selection.
    model.setCursorID(kick);
    model.search().resetSearch();
    EXPECT_FALSE(model.selectedNode());
    EXPECT_FALSE(model.cursorID());
    EXPECT_TRUE(model.search().searchHits().isEmpty());
}

// Show in folder selects the origin's version, ends the search and enters the file's folders
// once the tree is read; a folder that is gone leaves the path where it was.
TEST_F(BrowseSearchModelTest, ShowInFolderSelectsTheVersionAndPutsTheCursorOnTheFile)
{
    // An origin names its set and version by folder name, so the sets have to be listed before it
    // can be looked up.
    ASSERT_TRUE(waitUntil([&] { return !model.availableSets().isEmpty(); }));
    const auto inVersion = [](const char *relativePath) {
        return BrowseOrigin::backup(QStringLiteral("M8_1"),
                                    QStringLiteral("backup-2024-03-01-120000"),
                                    QLatin1String(relativePath));
    };
    const auto pathNames = [&] {
        QStringList names;
        for (const FileNode &node : model.path())
            names << node.name;
        return names;
    };
    // Left waiting on a clock that is not moved, so showInFolder() has an unfinished search to
    // end.
    model.search().setSearchQuery(QStringLiteral("snare"));

    model.search().showInFolder(inVersion("Samples/Drums/kick.wav"));
    EXPECT_TRUE(model.sidebar().openSetIDs().contains(listed.id));
    ASSERT_TRUE(model.selection());
    EXPECT_EQ(model.selection()->versionURL, version);
    EXPECT_TRUE(model.search().searchQuery().isEmpty());
    const QString kick = version + QStringLiteral("/Samples/Drums/kick.wav");
    // Selection and query have changed as soon as the call returns. The cursor needs the version's
    // tree, which is read in the background, so it has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return model.cursorID() == kick; }));
    EXPECT_EQ(pathNames(), (QStringList{"Samples", "Drums"}));
    EXPECT_EQ(model.selectedNode()->url, kick);

    const std::optional<BrowseHistoryContext> context =
        model.search().historyContext(inVersion("Samples/Drums/kick.wav"));
    ASSERT_TRUE(context);
    EXPECT_EQ(context->backupSet, listed);
    EXPECT_EQ(context->version, listed.versions[1]);
    EXPECT_EQ(context->browser, model.browser()) << "the shown version's own browser";

    model.search().showInFolder(inVersion("Samples/Gone/kick.wav"));
    // Gives a late path change the chance to happen before the path is compared.
    ASSERT_TRUE(waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(pathNames(), (QStringList{"Samples", "Drums"}));

    // Places that are not listed, and files of no set or folder, show nothing.
    for (const BrowseOrigin &origin :
         {BrowseOrigin::backup(QStringLiteral("M8_9"), QStringLiteral("backup-2024-03-01-120000"),
                               QStringLiteral("Samples/Drums/kick.wav")),
          BrowseOrigin::mac(QUuid::createUuid(), QStringLiteral("kick.wav")),
          BrowseOrigin{BrowseOrigin::Generated{}}, BrowseOrigin{}}) {
        model.search().showInFolder(origin);
        EXPECT_EQ(model.selection()->versionURL, version);
        EXPECT_FALSE(model.search().historyContext(origin));
    }
}

} // namespace
} // namespace quillo
