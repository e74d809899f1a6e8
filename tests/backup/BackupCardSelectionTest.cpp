/*
 * Drives the folder and song choices through the backup model and checks what they turn into in
 * the backup request. The fixture tests mount a temporary card, scan it and request a backup; they
 * then wait, because folder lists, sizes and songs arrive asynchronously. Choices are made with
 * the ids that the lists hand out and read back through makeRequest, and cancelling the request
 * ends the loading and clears the lists. The last test needs no model: it calls the static song
 * listing on a plain folder tree.
 */
#include "backup/BackupCardSelection.h"

#include "support/M8SongFixture.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QFile>
#include <QHash>
#include <QUuid>

#include "BackupModelFixture.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using test::waitUntil;

// The folder and song selection, reached through the model that owns it.
class BackupCardSelectionTest : public BackupModelFixture
{
};

// The song list shows the latest backup's songs first and is then refilled from the card; a
// row the screen holds must stay the same song across the refill.
TEST_F(BackupCardSelectionTest, SongsKeepTheirIdsAndChoicesWhenRefilledFromTheCard)
{
    // The two escaped bytes are "è" as one code point, the composed form. The test later renames
    // the file to the decomposed form.
    const QString composed = QString::fromUtf8("Songs/cr\xC3\xA8me.m8s");
    tree.writeFile("M8/Songs/live/b.m8s", "song b");
    tree.writeFile("M8/" + composed, "creme");
    tree.writeFile("M8/Songs/gone.m8s", "gone");
    mountCard();
    scanAndSettle();
    // A finished backup has to exist first: the later request takes its first song list from that
    // version, before the card has been read.
    model->run().requestBackup(card());
    model->run().startBackup(card());
    ASSERT_TRUE(finishBackup());
    ASSERT_EQ(versions().size(), 1);

    // On the card since: a folder renamed in letter case, a name in the other Unicode
    // composition, a song removed and one added.
    ASSERT_TRUE(QFile::rename(tree.path("M8/Songs/live"), tree.path("M8/Songs/LIVE")));
    // Decomposing turns "è" into "e" plus a combining accent, so the path has other bytes but
    // still names the same song.
    const QString decomposed = composed.normalized(QString::NormalizationForm_D);
    ASSERT_TRUE(QFile::rename(tree.path("M8/" + composed), tree.path("M8/" + decomposed)));
    ASSERT_TRUE(QFile::remove(tree.path("M8/Songs/gone.m8s")));
    tree.writeFile("M8/Songs/new.m8s", "new");

    // Connected before the request so that no change is missed; the exact sequence is compared
    // below.
    QList<bool> loading;
    QObject::connect(&model->selection(), &BackupCardSelection::songsLoadingChanged, model.get(),
                     [&] { loading.append(model->selection().songsLoading(id)); });
    QHash<QString, QUuid> firstIDs; // by path, from the backup's list
    QObject::connect(&model->selection(), &BackupCardSelection::cardSongsChanged, model.get(), [&] {
        const QList<SongItem> songs = model->selection().cardSongs().value(id);
        // Only the first list that has songs is recorded. The refill must not overwrite these ids,
        // and since the map is filled before the toggle below, a signal sent by that toggle stops
        // here as well.
        if (!firstIDs.isEmpty() || songs.isEmpty())
            return;
        for (const SongItem &song : songs)
            firstIDs.insert(song.relativePath, song.id);
        model->selection().toggleSong(id, firstIDs.value("Songs/live/b.m8s")); // before the refill
    });
    model->run().requestBackup(card());
    // The folders are listed in the background, and the deselection below needs them to be there.
    ASSERT_TRUE(waitUntil([&] { return model->selection().cardFolders().contains(id); }));
    // With the Songs folder no longer chosen as a whole, the single songs are needed, so loading
    // starts within this call.
    model->selection().deselectAllFolders(id);
    EXPECT_TRUE(model->selection().songsLoading(id));
    ASSERT_TRUE(waitUntil([&] { return !model->selection().songsLoading(id); }));
    // One true and one false: showing the backup's list in between does not count as the end of
    // loading.
    EXPECT_EQ(loading, (QList<bool>{true, false}));
    // The old spellings and the removed song prove that this list came from the backup and not
    // from the card.
    EXPECT_EQ(QSet<QString>(firstIDs.keyBegin(), firstIDs.keyEnd()),
              (QSet<QString>{"Songs/a.m8s", "Songs/live/b.m8s", composed, "Songs/gone.m8s"}));

    QHash<QString, std::pair<QUuid, bool>> refilled;
    for (const SongItem &song : model->selection().cardSongs().value(id))
        refilled.insert(song.relativePath, {song.id, song.selected});
    ASSERT_EQ(QSet<QString>(refilled.keyBegin(), refilled.keyEnd()),
              (QSet<QString>{"Songs/a.m8s", "Songs/LIVE/b.m8s", decomposed, "Songs/new.m8s"}));
    // The id and the choice are compared together: a.m8s keeps its id and stays selected, while
    // b.m8s below keeps its id and the deselection made before the refill.
    EXPECT_EQ(refilled.value("Songs/a.m8s"), std::pair(firstIDs.value("Songs/a.m8s"), true));
    EXPECT_EQ(refilled.value("Songs/LIVE/b.m8s"),
              std::pair(firstIDs.value("Songs/live/b.m8s"), false));
    EXPECT_EQ(refilled.value(decomposed).first, firstIDs.value(composed));
    // An added song needs an id of its own; with a reused one, a row still held from the first
    // list would act on another song.
    EXPECT_FALSE(QList<QUuid>(firstIDs.cbegin(), firstIDs.cend())
                     .contains(refilled.value("Songs/new.m8s").first));

    // A toggle sent with a row of the first list reaches the refilled song.
    model->selection().toggleSong(id, firstIDs.value(composed));
    // Of the four songs on the card, b.m8s was deselected before the refill and the accented one
    // just now, which leaves a.m8s and new.m8s.
    EXPECT_EQ(model->run().makeRequest(card()).selectedSongs,
              (QStringList{"Songs/a.m8s", "Songs/new.m8s"}));

    // Cancelling during a second load ends the loading state at once, without a wait, and adds one
    // more true and false to the record.
    model->selection().loadSongs(card());
    EXPECT_TRUE(model->selection().songsLoading(id));
    model->run().cancelBackupRequest(card());
    EXPECT_FALSE(model->selection().songsLoading(id));
    EXPECT_EQ(loading, (QList<bool>{true, false, true, false}));
}

TEST_F(BackupCardSelectionTest, FolderSizesComeFromTheSizesFileOrAreMeasuredAndCached)
{
    const QString version = "Backups/" + card().setFolderName() + "/backup-2025-01-01-000000";
    tree.writeFileOfSize(version + "/Samples/kick.wav", 1000);
    tree.writeFileOfSize(version + "/Songs/a.m8s", 24);
    ASSERT_TRUE(QFile::link("backup-2025-01-01-000000", setFolder() + "/latest"));
    // These numbers differ on purpose from the real 1000 and 24 bytes, so the result shows which
    // source was used.
    const QByteArray cached = R"({"Samples":1048576,"Songs":20480})";
    tree.writeFile(version + "/.m8backup-sizes.json", cached);
    mountCard();
    scanAndSettle();

    // A folder without a known size is shown as -1, which keeps it apart from an empty folder of
    // size 0.
    const auto sizes = [&] {
        QMap<QString, qint64> found;
        for (const FolderSelection &folder : model->selection().cardFolders().value(id))
            found.insert(folder.name, folder.size.value_or(-1));
        return found;
    };
    model->run().requestBackup(card());
    ASSERT_TRUE(waitUntil([&] { return model->selection().folderSizesLoaded().contains(id); }));
    EXPECT_EQ(sizes(), (QMap<QString, qint64>{{"Instruments", -1},
                                              {"Samples", 1048576},
                                              {"Songs", 20480},
                                              {"System", -1},
                                              {"Themes", -1}}));
    // Reading the sizes must leave the file as it was, byte for byte.
    EXPECT_EQ(tree.read(version + "/.m8backup-sizes.json"), cached);

    // The new request finds no sizes file and has to measure the version, so Samples changes from
    // 1048576 to 1000.
    model->run().cancelBackupRequest(card());
    QFile::remove(tree.path(version + "/.m8backup-sizes.json"));
    model->run().requestBackup(card());
    ASSERT_TRUE(waitUntil([&] { return model->selection().folderSizesLoaded().contains(id); }));
    EXPECT_EQ(sizes().value("Samples"), 1000);
    EXPECT_EQ(sizes().value("Songs"), 24);
    EXPECT_EQ(sizes().value("System"), -1); // not in the backup
    // The file may be written after the sizes are shown, so it needs its own wait. Folders that
    // the backup lacks are left out of it, not stored as 0.
    ASSERT_TRUE(waitUntil([&] { return tree.exists(version + "/.m8backup-sizes.json"); }));
    EXPECT_EQ(BackupRepository::readSizesCache(tree.path(version)),
              (QHash<QString, qint64>{{"Samples", 1000}, {"Songs", 24}}));
}

TEST_F(BackupCardSelectionTest, FolderAndSongSelectionShapeTheRequest)
{
    tree.mkdir("M8/Songs/live");
    test::M8SongFixture song;
    song.setSampler(0, "KICK", "/Samples/kick.wav");
    song.setSampler(1, "ESC", "/../../etc/passwd"); // could leave the card: never a sample
    song.setSampler(2, "SNARE", "Samples/snare.wav");
    ASSERT_TRUE(song.writeSong(tree.path("M8/Songs/live/b.m8s")));
    mountCard();
    scanAndSettle();
    model->run().requestBackup(card());
    ASSERT_TRUE(waitUntil([&] {
        return model->selection().cardFolders().contains(id);
    })); // listed off the GUI thread
    QList<FolderSelection> folders = model->selection().cardFolders().value(id);
    QStringList names;
    // The star marks a locked folder, one that stays in the request even after everything is
    // deselected.
    for (const FolderSelection &folder : folders)
        names.append(folder.name + (folder.locked ? "*" : ""));
    EXPECT_EQ(names, (QStringList{"Instruments", "Samples", "Songs", "System*", "Themes*"}));
    EXPECT_TRUE(
        model->selection().folderSizesLoaded().contains(id)); // no backup yet: nothing to load

    model->selection().deselectAllFolders(id);
    ASSERT_TRUE(waitUntil([&] { return model->selection().cardSongs().value(id).size() == 2; }));
    const QList<SongItem> songs = model->selection().cardSongs().value(id);
    EXPECT_EQ(songs[0].relativePath, "Songs/a.m8s");
    EXPECT_EQ(songs[1].relativePath, "Songs/live/b.m8s");
    // Both samples come from b.m8s, as a.m8s holds only plain text. Paths with and without a
    // leading slash come out relative to the card.
    EXPECT_EQ(model->selection().referencedSamplePaths(id),
              (QStringList{"Samples/kick.wav", "Samples/snare.wav"}));
    model->selection().toggleSong(id, songs[1].id);
    EXPECT_TRUE(model->selection().referencedSamplePaths(id).isEmpty());
    EXPECT_TRUE(model->selection().usesSongSelection(id));
    EXPECT_TRUE(model->selection().isSelectiveBackup(id));

    const BackupOperation::Request request = model->run().makeRequest(card());
    // The locked folders remain. Songs is absent here because its chosen songs are listed one by
    // one in selectedSongs.
    EXPECT_EQ(request.selectedFolders, (QStringList{"System", "Themes"}));
    EXPECT_EQ(request.selectedSongs, QStringList{"Songs/a.m8s"});
    EXPECT_TRUE(request.selective);
    EXPECT_FALSE(request.forceFullCopy);

    // Choosing all folders drops the song list, so the deselected song no longer narrows the
    // backup.
    model->selection().selectAllFolders(id);
    EXPECT_FALSE(model->selection().cardSongs().contains(id));
    EXPECT_FALSE(model->selection().isSelectiveBackup(id));
    model->run().cancelBackupRequest(card());
    EXPECT_FALSE(model->selection().cardFolders().contains(id));
    EXPECT_EQ(model->cardState(id), CardState::idle());
}

TEST(BackupCardSelectionSongs, ListingOrderAndSampleReferences)
{
    test::TestTree tree;
    for (const char *name : {"Songs/B.M8S", "Songs/a.m8s", "Songs/song10.m8s", "Songs/song9.m8s",
                             "Songs/.hidden.m8s", "Songs/notes.txt"})
        tree.writeFile(name, "x");
    // A folder with a song's extension must be left out, so a check of the name alone is not
    // enough.
    tree.mkdir("Songs/folder.m8s");
    QStringList order;
    for (const SongItem &song : BackupCardSelection::listSongs(tree.path("Songs"), tree.root()))
        order.append(song.name);
    // Letter case is ignored in the order and in the extension, and digits compare as numbers:
    // song9 comes before song10, although "1" sorts before "9" as text. Names lose their
    // extension.
    EXPECT_EQ(order, (QStringList{"a", "B", "song9", "song10"}));
}

} // namespace
} // namespace quillo
