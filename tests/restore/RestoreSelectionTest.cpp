// What a restore takes, chosen on its own: listings of a real version folder and the request
// that the choice makes.
#include "restore/RestoreSelection.h"

#include "RestoreFixture.h"

namespace quillo::test {
namespace {

using Mode = RestoreSelection::RestoreMode;
using SongsMode = RestoreSelection::SongsRestoreMode;

class RestoreSelectionTest : public RestoreFixture
{
protected:
    void SetUp() override { makeM8Version(); }

    // Chooses the fixture's version and waits for its folders, sizes and songs.
    void chooseVersion()
    {
        selection.chooseTarget(card);
        selection.chooseVersion(BackupVersion(versionFolder, true));
        // Folders, sizes and songs arrive asynchronously, so all three are waited for. The two
        // songs are alpha and beta, which the request cases below rely on.
        ASSERT_TRUE(waitUntil([&] {
            return !selection.isLoadingSongs() && selection.folderSizesLoaded() &&
                   selection.availableSongs().size() == 2;
        }));
    }

    RestoreSelection selection;
};

TEST_F(RestoreSelectionTest, ChoosingHigherUpClearsWhatDependsOnIt)
{
    chooseVersion();
    selection.setRestoreMode(Mode::folders);
    selection.setAllFolders(false);
    selection.setSongsRestoreMode(SongsMode::individual);
    selection.loadFolderChildren("Samples");
    ASSERT_TRUE(waitUntil([&] { return selection.folderChildren().contains("Samples"); }));

    // Dropping the set takes the version and all that was read from it, and puts both modes back
    // to their defaults. The target was chosen before the set and stays.
    selection.chooseSet(std::nullopt);
    EXPECT_TRUE(selection.selectedTarget().has_value());
    EXPECT_FALSE(selection.selectedVersion().has_value());
    EXPECT_TRUE(selection.availableSongs().isEmpty());
    EXPECT_TRUE(selection.folderChildren().isEmpty());
    EXPECT_EQ(selection.restoreMode(), Mode::fullBackup);
    EXPECT_EQ(selection.songsRestoreMode(), SongsMode::fullFolder);

    // Clearing goes one step further and drops the target too.
    selection.clear();
    EXPECT_FALSE(selection.selectedTarget().has_value());
    EXPECT_TRUE(selection.availableFolders().isEmpty());
    EXPECT_FALSE(selection.folderSizesLoaded());
}

TEST_F(RestoreSelectionTest, AListingThatEndsAfterItsVersionWasDroppedIsNotPublished)
{
    selection.chooseVersion(BackupVersion(versionFolder, true));
    // The version is dropped before the test handles any event, so its listing can only end after
    // nobody wants it.
    selection.chooseSet(std::nullopt);
    // First the workers finish, then the queued results are delivered. Without both steps the
    // lists could be empty merely because nothing had arrived yet.
    ASSERT_TRUE(ModelWorkers::waitForProcessIdle(std::chrono::milliseconds(test::kEventWaitMs)));
    QCoreApplication::processEvents();

    EXPECT_TRUE(selection.availableFolders().isEmpty());
    // The loading mark must go even though the result was thrown away, or the wizard would wait
    // for ever.
    EXPECT_FALSE(selection.isLoadingSongs());
    EXPECT_TRUE(selection.availableSongs().isEmpty());
}

// The request that the preview and the run are given for each way of choosing.
TEST_F(RestoreSelectionTest, RequestFollowsTheChoice)
{
    struct Case {
        const char *name;
        Mode mode;
        QStringList folders; // chosen whole
        bool singleSongs;    // beta alone
        bool wholeVersion;
        QStringList chosenPaths;
        QStringList sampleSongs;
        std::optional<qsizetype> announcedSongs;
    };
    // Songs bring their samples only while the Samples folder is not itself chosen: with both
    // folders sampleSongs is empty, yet two songs are still announced.
    const Case cases[] = {
        {"whole version", Mode::fullBackup, {}, false, true, {}, {}, std::nullopt},
        {"songs folder brings its samples",
         Mode::folders,
         {"Songs"},
         false,
         false,
         {"Songs"},
         {"alpha", "beta"},
         2},
        {"songs and samples folders",
         Mode::folders,
         {"Samples", "Songs"},
         false,
         false,
         {"Samples", "Songs"},
         {},
         2},
        {"one song brings its samples",
         Mode::folders,
         {},
         true,
         false,
         {"Songs/beta.m8s"},
         {"beta"},
         1},
        {"folders without songs",
         Mode::folders,
         {"Instruments"},
         false,
         false,
         {"Instruments"},
         {},
         std::nullopt},
    };
    chooseVersion();
    // The cases share one selection, so each round sets the mode, the folders and the songs
    // afresh.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        selection.setRestoreMode(c.mode);
        // In the whole-version case this unmarks every folder, and the request must still ask for
        // the whole version.
        for (const FolderSelection &folder : selection.availableFolders())
            selection.setFolderAndChildren(folder.key(), c.folders.contains(folder.name));
        selection.setSongsRestoreMode(c.singleSongs ? SongsMode::individual
                                                    : SongsMode::fullFolder);
        // For a single song all marks are cleared first, so the toggle below can only switch beta
        // on. It is at index 1, after alpha.
        selection.setAllSongs(!c.singleSongs);
        if (c.singleSongs)
            selection.toggleSong(selection.availableSongs().at(1).id);

        const RestoreOperation::Request request = selection.request("/usr/bin/rsync");
        EXPECT_EQ(request.target.mountPath, card.mountPath);
        EXPECT_EQ(request.version.url, versionFolder);
        EXPECT_EQ(request.rsyncPath, "/usr/bin/rsync");
        // In the last case both songs are still marked, but without the Songs folder they are
        // neither announced nor searched for samples.
        EXPECT_EQ(request.wholeVersion, c.wholeVersion);
        EXPECT_EQ(request.chosenPaths, c.chosenPaths);
        QStringList songs;
        for (const SongItem &song : request.sampleSongs)
            songs.append(song.name);
        EXPECT_EQ(songs, c.sampleSongs);
        EXPECT_EQ(request.announcedSongs, c.announcedSongs);
    }
}

} // namespace
} // namespace quillo::test
