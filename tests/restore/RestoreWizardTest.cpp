// The wizard's steps, its sources (targets, sets, notes, sizes, songs) and the selection rules.
#include "backup/BackupRepository.h"
#include "backup/TransferError.h"
#include "core/ModelWorkers.h"

#include <QFileInfo>

#include "RestoreFixture.h"
#include <sys/stat.h>

namespace quillo::test {
namespace {

using Kind = RestoreViewModel::Step::Kind;
using Mode = RestoreViewModel::RestoreMode;
using SongsMode = RestoreViewModel::SongsRestoreMode;

TEST(TransferErrorTest, TextsForTheScreens)
{
    // The texts are compared whole, so a changed word or dash in a message must be changed here
    // too.
    const std::vector<std::pair<TransferError, const char *>> cases = {
        {TransferError::rsyncFailed(12), "rsync failed with exit code 12"},
        {TransferError::parseFailedWithLog("/l/rsync-1.log"),
         "rsync output parse failed — raw log saved to /l/rsync-1.log"},
        {TransferError::volumeDisconnectedMidRun("6BFF-9663"),
         "M8 card disconnected during restore — the target may be partially restored"},
        {TransferError::partialTransfer(), "Partial restore: some files could not be transferred "
                                           "(rsync code 23). Check the log for details."},
        {TransferError::sourceFilesVanished(), "Restore incomplete: source files disappeared "
                                               "during transfer. Check the log and backup source."},
        {TransferError::operationInProgress(),
         "Another operation is already running for this card."},
        {TransferError::volumeUnmounted(),
         "Target volume is no longer mounted. Was the device disconnected?"},
        {TransferError::backupNotFound(), "Backup source no longer exists on disk."},
        {TransferError::cancelled(),
         "Restore was cancelled — the target may be partially restored"},
        {TransferError::missingVolumeUUID(), "Missing volume UUID — reconnect card and retry."},
    };
    // The expected texts hold dashes outside ASCII, so they are decoded explicitly as UTF-8.
    for (const auto &[error, text] : cases)
        EXPECT_EQ(error.text(), QString::fromUtf8(text));
    // After a run a count of zero gives no text at all, while the preview's counterpart below does
    // put zero into words.
    EXPECT_EQ(RestoreRun::keptNewerText(0), std::nullopt);
    EXPECT_EQ(RestoreRun::keptNewerText(7), "7 files kept because they are newer on the card");
    EXPECT_EQ(RestorePreview::willKeepNewerText(0),
              "0 files will be kept because they are newer on the card");
    EXPECT_EQ(RestorePreview::willKeepNewerText(3),
              "3 files will be kept because they are newer on the card");
}

TEST(RestoreDiffsTest, NormalizedDiffsDropRepeatsAndSortByPathThenKind)
{
    using K = FileDiff::Kind;
    // Five entries go in and four come out: the second modified "b" is a repeat, while "a" stays
    // twice because its kinds differ. Capital "B" sorts before "a", so the order is by character
    // code and not by alphabet.
    const QList<FileDiff> diffs = RestoreOperation::normalizedDiffs({{"b", K::modified},
                                                                     {"a", K::deleted},
                                                                     {"b", K::modified},
                                                                     {"a", K::added},
                                                                     {"B", K::added}});
    QStringList keys;
    // Kind and path are joined into one string so that a failure prints readable entries.
    for (const FileDiff &diff : diffs)
        keys.append(FileDiff::rawValue(diff.kind) + '|' + diff.path);
    EXPECT_EQ(keys, (QStringList{"added|B", "added|a", "deleted|a", "modified|b"}));
}

class KeptNewerTest : public RestoreFixture
{
protected:
    // Writes the backup and card copies of `path`; the card's is `offset` seconds newer.
    void pair(const QString &path, const QByteArray &backup, const QByteArray &onCard,
              qint64 offset)
    {
        // A base one day back keeps the card's copy in the past even with the largest offset used
        // here, 3601 seconds.
        const QDateTime base = QDateTime::currentDateTime().addDays(-1);
        writeVersionFile(path, backup);
        // setModified takes a path relative to the tree's root, so the absolute version folder is
        // converted first. The time is set after the write, since writing would stamp the file
        // with the present.
        tree.setModified(QDir(tree.root()).relativeFilePath(versionFolder) + '/' + path, base);
        writeCardFile(path, onCard);
        // An offset of zero gives both copies the same time, which leaves size and content as the
        // only differences.
        tree.setModified("card/" + path, base.addSecs(offset));
    }

    QStringList check(const QStringList &paths)
    {
        return RestoreOperation::filterKeptNewer(paths, versionFolder, card.mountPath);
    }
};

TEST_F(KeptNewerTest, SizeTimeThenContentDecide)
{
    // 3601 seconds is one hour plus one second, so the tolerance also applies around the shifted
    // hour. The contents differ but have equal length, and still the file is not reported: the
    // time check ends the matter before any bytes are compared.
    pair("hour.wav", "same", "diff", 3601);    // a one-hour shift counts as the same time
    pair("close.wav", "same", "diff", 2);      // within the tolerance
    // Three seconds is just past the tolerance. As the sizes are equal, the bytes now decide, and
    // this file and the next differ in nothing else.
    pair("differs.wav", "same", "diff", 3);    // other bytes
    pair("identical.wav", "same", "same", 3);  // same bytes
    // The times are equal here, so this shows that a different size is enough by itself.
    pair("grown.wav", "same", "longer", 0);    // other size
    writeVersionFile("onlyInBackup.wav", "x"); // missing on the card: kept
    writeCardFile("onlyOnCard.wav", "x");      // missing in the backup: dropped
    // A folder that exists on both sides is passed by its own path, and must drop out of the
    // result.
    writeVersionFile("folder/inside.wav", "x");
    writeCardFile("folder/inside.wav", "x");

    // differs.wav is passed twice and comes back once, and the result is sorted although the input
    // is not.
    EXPECT_EQ(check({"onlyInBackup.wav", "hour.wav", "close.wav", "differs.wav", "identical.wav",
                     "grown.wav", "onlyOnCard.wav", "folder", "differs.wav"}),
              (QStringList{"differs.wav", "grown.wav", "onlyInBackup.wav"}));
    EXPECT_TRUE(check({}).isEmpty());
}

TEST_F(KeptNewerTest, UnreadableCardCopyIsKept)
{
    // Skipped for ordinary users; the steps below are written for a run as root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file unreadable for the check";
    // Two readable copies like these would be dropped as identical, as the test above shows, so
    // the expected entry depends on what now takes the place of the card's copy.
    pair("locked.wav", "same", "same", 60);
    // Root reads everything: take the card file's place with a folder the check cannot read.
    ASSERT_TRUE(QFile::remove(card.mountPath + "/locked.wav"));
    // The file has to be gone first, because a folder cannot be made under a name that a file
    // still holds.
    ASSERT_TRUE(QDir().mkpath(card.mountPath + "/locked.wav"));
    EXPECT_EQ(check({"locked.wav"}), QStringList{"locked.wav"});
}

TEST_F(RestoreFixture, NewModelStartsAtTheTargetStepWithNothingRunning)
{
    RestoreViewModel &vm = model();
    EXPECT_EQ(vm.step().kind, Kind::selectTarget);
    // True before any version has been looked at. It can turn false once a version is read, as the
    // next test shows.
    EXPECT_TRUE(vm.selection().isM8Version());
    EXPECT_EQ(vm.selection().restoreMode(), Mode::fullBackup);
    EXPECT_EQ(vm.selection().songsRestoreMode(), SongsMode::fullFolder);
    EXPECT_TRUE(vm.availableTargets().isEmpty());
    EXPECT_FALSE(vm.isLoadingTargets());
    EXPECT_FALSE(vm.isLoadingSets());
    EXPECT_FALSE(vm.run().isRestoreTaskRunning());
    // Next needs a target; Back does nothing at the first step.
    vm.next();
    // Neither call may move the wizard, so one check after both is enough.
    vm.back();
    EXPECT_EQ(vm.step().kind, Kind::selectTarget);
}

TEST_F(RestoreFixture, StepMachineMovesThroughTheFirstSteps)
{
    writeVersionFile("Songs/a.m8s", "a");
    RestoreViewModel &vm = model();
    // Choosing a target moves the wizard on without a call to next() and starts listing the sets.
    // The same holds below for choosing a set and a version.
    vm.selectTarget(card);
    EXPECT_EQ(vm.step().kind, Kind::selectSet);
    // The listing ends in the event loop, so the sets cannot be read straight after the choice.
    ASSERT_TRUE(waitUntil([&] { return !vm.isLoadingSets(); }));
    ASSERT_EQ(vm.availableSets().size(), 1);
    vm.next(); // no set yet
    EXPECT_EQ(vm.step().kind, Kind::selectSet);
    vm.selectSet(vm.availableSets().first());
    EXPECT_EQ(vm.step().kind, Kind::selectVersion);
    vm.back();
    EXPECT_EQ(vm.step().kind, Kind::selectSet);
    EXPECT_TRUE(vm.selection().selectedSet().has_value()); // Back clears nothing
    // The set is still chosen after going back, so the first next() moves to the version step. The
    // second has no version to go on with and stays there.
    vm.next();
    vm.next(); // no version yet
    EXPECT_EQ(vm.step().kind, Kind::selectVersion);
    vm.selectVersion(vm.selection().selectedSet()->versions.first());
    EXPECT_EQ(vm.step().kind, Kind::selectFolders);
    // The version is looked at off the GUI thread; songs count as loading until then.
    EXPECT_TRUE(vm.selection().isLoadingSongs());
    ASSERT_TRUE(waitUntil([&] { return !vm.selection().isLoadingSongs(); }));
    EXPECT_FALSE(vm.selection().isM8Version()); // no System/STARTUP.m8s, no Instruments
    // In full backup mode no folder or song has to be picked before confirming.
    vm.next();
    EXPECT_EQ(vm.step().kind, Kind::confirm);
    // At the confirm step next() does nothing; it does not start the restore.
    vm.next();
    EXPECT_EQ(vm.step().kind, Kind::confirm);

    // A new target at confirm starts over at the set step.
    vm.selection().setRestoreMode(Mode::folders);
    // The mode was changed just before, so the return to fullBackup checked below is a real reset
    // and not a value left untouched.
    vm.selectTarget(card);
    EXPECT_EQ(vm.step().kind, Kind::selectSet);
    EXPECT_FALSE(vm.selection().selectedSet().has_value());
    EXPECT_FALSE(vm.selection().selectedVersion().has_value());
    EXPECT_EQ(vm.selection().restoreMode(), Mode::fullBackup);
    // Choosing the target started another listing, which is let finish before the test ends.
    ASSERT_TRUE(waitUntil([&] { return !vm.isLoadingSets(); }));
}

TEST_F(RestoreFixture, BackupRootChangesOnlyWhenTheFolderDoes)
{
    writeVersionFile("Songs/a.m8s", "a");
    RestoreViewModel &vm = model();
    // With no target chosen the sets are listed but the wizard stays at its first step.
    vm.backupRootChanged();
    EXPECT_EQ(vm.step().kind, Kind::selectTarget);
    ASSERT_TRUE(waitUntil([&] { return !vm.isLoadingSets(); }));
    ASSERT_EQ(vm.availableSets().size(), 1);

    vm.selectTarget(card);
    ASSERT_TRUE(waitUntil([&] { return !vm.isLoadingSets(); }));
    vm.selectSet(vm.availableSets().first());
    // The same folder written differently: nothing changes, nothing is listed.
    appSettings.setBackupBaseDirPath(tree.path("Backups") + "/./");
    // The added "/./" changes the text of the path but not the folder, so the set chosen above
    // must survive.
    vm.backupRootChanged();
    // Checked without waiting: a listing that had started would already have set this mark, as the
    // waits elsewhere rely on.
    EXPECT_FALSE(vm.isLoadingSets());
    EXPECT_EQ(vm.step().kind, Kind::selectVersion);

    // Another folder: the target stays, the set goes.
    appSettings.setBackupBaseDirPath(tree.mkdir("Other"));
    vm.backupRootChanged();
    // The wizard was at the version step. It goes back only as far as the set step, because the
    // target does not depend on the backup folder.
    EXPECT_EQ(vm.step().kind, Kind::selectSet);
    EXPECT_FALSE(vm.selection().selectedSet().has_value());
    ASSERT_TRUE(waitUntil([&] { return !vm.isLoadingSets(); }));
    // The new folder is empty, so the set found earlier must not linger in the list.
    EXPECT_TRUE(vm.availableSets().isEmpty());
    EXPECT_EQ(vm.selection().selectedTarget(), card);
}

TEST_F(RestoreFixture, FailedSetListingEndsTheWizard)
{
    // A file where the backup folder should be cannot be listed, by root either.
    appSettings.setBackupBaseDirPath(tree.writeFile("not-a-folder", "x"));
    RestoreViewModel &vm = model();
    vm.loadSets();
    ASSERT_TRUE(waitUntil([&] { return !vm.isLoadingSets(); }));
    // A folder that cannot be listed ends the wizard with a failed outcome, which keeps it apart
    // from an empty folder, where the list is merely empty.
    EXPECT_EQ(vm.step().kind, Kind::done);
    EXPECT_FALSE(vm.step().outcome->succeeded());
}

TEST_F(RestoreFixture, NotesAreReadTrimmedSavedAndDeleted)
{
    writeVersionFile(".m8backup-note", "  before the gig \n");
    const QString second = tree.mkdir("Backups/M8_BFF-9663/backup-2024-01-01-000000");
    // A note of nothing but white space counts as no note, so this version must not appear in the
    // notes read below.
    tree.writeFile("Backups/M8_BFF-9663/backup-2024-01-01-000000/.m8backup-note", " \n\t\n");
    RestoreViewModel &vm = model();
    vm.loadSets();
    ASSERT_TRUE(waitUntil([&] { return !vm.isLoadingSets(); }));
    // The whole hash is compared, so it shows both the trimming of the first note and the absence
    // of the second.
    EXPECT_EQ(vm.versionNotes(), (QHash<QString, QString>{{versionFolder, "before the gig"}}));

    const BackupVersion older(second, false);
    // The text is trimmed before it is written, so the file and the model hold the same words.
    vm.saveNote(older, "  new take \n");
    ASSERT_TRUE(waitUntil([&] { return vm.versionNotes().contains(second); }));
    EXPECT_EQ(tree.read("Backups/M8_BFF-9663/backup-2024-01-01-000000/.m8backup-note"), "new take");
    EXPECT_EQ(vm.versionNotes().value(second), "new take");
    // Saving a blank text is how a note is deleted: the entry leaves the model and the file leaves
    // the disk.
    vm.saveNote(older, " \n ");
    ASSERT_TRUE(waitUntil([&] { return !vm.versionNotes().contains(second); }));
    EXPECT_FALSE(QFileInfo::exists(second + "/.m8backup-note"));
    // Deleting is not an error, and none of the saves so far may have left one behind.
    EXPECT_EQ(vm.noteSaveError(), std::nullopt);

    // Of quick saves the last one stays.
    for (const char *text : {"one", "two", "three"})
        vm.saveNote(older, text);
    // The three saves were started without waiting in between. Seeing "three" once does not prove
    // that an earlier save is not still under way.
    ASSERT_TRUE(waitUntil([&] { return vm.versionNotes().value(second) == "three"; }));
    // When the workers are idle and their results delivered, a late "one" or "two" would have
    // replaced the text in the model or on disk, so both are checked again.
    ASSERT_TRUE(ModelWorkers::waitForProcessIdle(std::chrono::milliseconds(test::kEventWaitMs)));
    QCoreApplication::processEvents();
    EXPECT_EQ(vm.versionNotes().value(second), "three");
    EXPECT_EQ(tree.read("Backups/M8_BFF-9663/backup-2024-01-01-000000/.m8backup-note"), "three");

    // A note into a folder that is gone cannot be saved.
    vm.saveNote(BackupVersion(tree.path("Backups/M8_BFF-9663/backup-gone"), false), "x");
    ASSERT_TRUE(waitUntil([&] { return vm.noteSaveError().has_value(); }));
    // Only the start of the message is fixed here; the reason that follows it is left open.
    EXPECT_TRUE(vm.noteSaveError()->startsWith("Could not save note: "));
}

TEST_F(RestoreFixture, VersionSizesComeFromTheCacheOrAreMeasured)
{
    // The test writes no such folders into this version, so its 350 bytes, 100 plus 250, can only
    // come from the cache.
    BackupRepository::writeSizesCache(versionFolder, {{"Songs", 100}, {"Samples", 250}});
    const QString second = tree.mkdir("Backups/M8_BFF-9663/backup-2024-01-01-000000");
    // The second version has no cache, so its 1000 bytes have to be measured from the files.
    tree.writeFileOfSize("Backups/M8_BFF-9663/backup-2024-01-01-000000/Songs/a.m8s", 1000);
    RestoreViewModel &vm = model();
    vm.loadSets();
    ASSERT_TRUE(waitUntil([&] { return !vm.isLoadingSets(); }));
    vm.selectSet(vm.availableSets().first());
    ASSERT_TRUE(waitUntil([&] { return !vm.isLoadingVersionSizes(); }));
    // Both ways of getting a size end in the same hash, keyed by the version's folder.
    EXPECT_EQ(vm.versionSizes(), (QHash<QString, qint64>{{versionFolder, 350}, {second, 1000}}));
}

TEST_F(RestoreFixture, FolderSizesFromTheCacheLeaveUnknownFoldersEmpty)
{
    writeVersionFile("Songs/a.m8s", "a");
    writeVersionFile("Samples/k.wav", "kick");
    // The cached 7 is deliberately not the real size of a.m8s, which holds one byte. That tells a
    // cached figure from a measured one.
    BackupRepository::writeSizesCache(versionFolder, {{"Songs", 7}});
    chooseVersion();
    const QList<FolderSelection> folders = model().selection().availableFolders();
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[0].name, "Samples");
    // A cache that exists is taken as it is: the folder it does not know gets no size, neither
    // zero nor a fresh measurement.
    EXPECT_EQ(folders[0].size, std::nullopt);
    EXPECT_EQ(folders[1].size, 7);
}

TEST_F(RestoreFixture, MeasuredFolderSizesAreCachedForNextTime)
{
    // No cache is written in this test, so the sizes have to be measured.
    tree.writeFileOfSize(QDir(tree.root()).relativeFilePath(versionFolder) + "/Samples/k.wav", 40);
    writeVersionFile(".hidden/x", "hidden");
    chooseVersion();
    // value(0) gives a default entry for an empty list, so a missing folder fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(model().selection().availableFolders().value(0).size, 40);
    // The cache file is waited for separately, since the sizes can be shown before it is on disk.
    ASSERT_TRUE(
        waitUntil([&] { return BackupRepository::readSizesCache(versionFolder).has_value(); }));
    // The hidden folder must not get into the cache either.
    EXPECT_EQ(*BackupRepository::readSizesCache(versionFolder),
              (QHash<QString, qint64>{{"Samples", 40}}));
}

TEST_F(RestoreFixture, TargetsAreCardsOtherCardsAndBlankCardsAwayFromTheBackups)
{
    const QString m8 = tree.mkdir("media/M8");
    const QString blankFat = tree.mkdir("media/BLANK");
    const QString backupDrive = tree.mkdir("media/DRIVE");
    const QString secondDrive = tree.mkdir("media/SPARE");
    const QString hfs = tree.mkdir("media/MAC");
    // The backup folder lies on the DRIVE volume, which must therefore not be offered as a target.
    // Restoring onto it would write to the drive that holds the backups.
    appSettings.setBackupBaseDirPath(backupDrive + "/Backups");
    // The volumes differ in what decides about them: M8 is detected as a card, BLANK and SPARE
    // have a FAT family file system, DRIVE holds the backups, and MAC has a file system that is
    // not offered.
    const QMap<QString, DiskInfo> disks = {
        {"/dev/sdb1", {"1111-1111", false, true, false, "msdos", "M8"}},
        {"/dev/sdc1", {"2222-2222", false, true, false, "msdos", "BLANK"}},
        {"/dev/sdd1", {"3333-3333", false, true, false, "exfat", "DRIVE"}},
        {"/dev/sde1", {"4444-4444", false, true, false, "exfat", "SPARE"}},
        {"/dev/sdf1", {"5555-5555", false, true, false, "hfsplus", "MAC"}},
    };
    RestoreViewModel::Services s = services();
    // The scanner gets made-up volumes whose mount paths are real folders in the tree, so the test
    // does not depend on the disks of the machine.
    s.scanner.volumesProvider = [=] {
        return QList<MountedVolume>{{m8, "/dev/sdb1"},
                                    {blankFat, "/dev/sdc1"},
                                    {backupDrive, "/dev/sdd1"},
                                    {secondDrive, "/dev/sde1"},
                                    {hfs, "/dev/sdf1"}};
    };
    s.scanner.diskInfoProvider = [=](const MountedVolume &volume, std::stop_token) {
        return disks.value(volume.device);
    };
    // Only the first folder counts as an M8 card. The others have to qualify in another way or not
    // at all.
    s.scanner.cardDetector = [=](const QString &path) { return path == m8; };
    s.scanner.accessDenied = [](const QString &) { return false; };
    makeModel(s);
    RestoreViewModel &vm = model();

    vm.loadTargets();
    // The mark is set before loadTargets() returns, so the wait below cannot end before the scan
    // has begun.
    EXPECT_TRUE(vm.isLoadingTargets());
    ASSERT_TRUE(waitUntil([&] { return !vm.isLoadingTargets(); }));
    QStringList mounts;
    for (const SDCard &target : vm.availableTargets())
        mounts.append(target.mountPath);
    EXPECT_EQ(mounts, (QStringList{m8, blankFat, secondDrive}));
    // Blank targets are marked by volume UUID, not by mount path. The M8 card is a target without
    // being in this set.
    EXPECT_EQ(vm.blankTargetIDs(), (QSet<QString>{"2222-2222", "4444-4444"}));

    // With other cards recognised, the blank FAT card is an other card, without the mark.
    appSettings.setRecognizeOtherCards(true);
    // The reset starts a new scan, and that scan works with the changed setting.
    vm.reset();
    ASSERT_TRUE(waitUntil([&] { return !vm.isLoadingTargets(); }));
    // The whole card is compared, so this proves its kind as well as its presence.
    EXPECT_TRUE(vm.availableTargets().contains(
        SDCard{blankFat, "BLANK", "2222-2222", SDCard::Kind::other}));
    EXPECT_FALSE(vm.blankTargetIDs().contains("2222-2222"));
}

TEST_F(RestoreFixture, ProbeNamesTheFileSystemNotStatfs)
{
    const QString fuse = tree.mkdir("media/FUSE");
    VolumeScanner::Options options;
    options.volumesProvider = [=] { return QList<MountedVolume>{{fuse, "/dev/sdg1"}}; };
    options.diskInfoProvider = [](const MountedVolume &, std::stop_token) {
        return DiskInfo{"7777-7777", false, true, false, "exfat", "FUSE"};
    };
    const auto type = RestoreViewModel::fileSystemTypeFromProbe(options);
    // The trailing slash must not keep the path from matching the mount point. The folder itself
    // sits on the file system of the test machine, so "exfat" is the probe's answer.
    EXPECT_EQ(type(fuse + "/", {}), "exfat");
    // The parent of a mount point is not itself a volume, so the probe's answer for the volume
    // below it must not be used.
    EXPECT_EQ(type(tree.path("media"), {}), std::nullopt); // not a mounted volume
    options.diskInfoProvider = [](const MountedVolume &, std::stop_token) -> DiskInfo {
        throw DiskProbeError("no answer");
    };
    // A fresh function is made from the changed options. A probe that throws ends as "unknown"
    // here, and the exception does not reach the caller.
    EXPECT_EQ(RestoreViewModel::fileSystemTypeFromProbe(options)(fuse, {}), std::nullopt);
}

TEST_F(RestoreFixture, TargetFiguresComeFromStatvfsAndTheProbesPlainName)
{
    const QString cardPath = tree.mkdir("media/CARD");
    VolumeScanner::Options options;
    options.volumesProvider = [=] { return QList<MountedVolume>{{cardPath, "/dev/sdg1"}}; };
    // The answer carries both the type "msdos" and the plain name "FAT32", and the figures must
    // show the plain name.
    DiskInfo answer{"7777-7777", false, true, false, "msdos", "CARD", "FAT32"};
    // The answer is captured by reference, so the change to it further down reaches the reader
    // made from these options.
    options.diskInfoProvider = [&answer](const MountedVolume &, std::stop_token) { return answer; };
    const auto read = RestoreViewModel::targetFiguresFromSystem(options);

    const RestoreViewModel::TargetFigures figures = read(cardPath, {});
    // Both values are checked before they are dereferenced. The real sizes vary by machine, so
    // only their sign and their order are tested.
    ASSERT_TRUE(figures.total && figures.free);
    EXPECT_GT(*figures.total, 0);
    EXPECT_LE(*figures.free, *figures.total);
    EXPECT_EQ(figures.fileSystem, "FAT32");

    // A folder that is no mounted volume has sizes but no file system; a path that is not
    // there has nothing.
    const RestoreViewModel::TargetFigures plain = read(tree.mkdir("plain"), {});
    EXPECT_TRUE(plain.total.has_value());
    EXPECT_EQ(plain.fileSystem, std::nullopt);
    // For a missing path the result equals a default-made one: no sizes, no name, and no error
    // thrown.
    EXPECT_EQ(read(tree.path("gone"), {}), RestoreViewModel::TargetFigures{});

    // A probe without a type gives no name.
    answer.fileSystem.clear();
    EXPECT_EQ(read(cardPath, {}).fileSystem, std::nullopt);
}

TEST_F(RestoreFixture, FoldersAndChildrenSelection)
{
    // The startup file and the Instruments folder make this an M8 version, which matters below for
    // how its Songs folder behaves.
    writeVersionFile("System/STARTUP.m8s", QByteArray("M8VERSION", 10));
    writeVersionFile("Instruments/bass.m8i", "bass");
    writeVersionFile("Samples/kick.wav", "kick");
    writeVersionFile("Samples/drums/snare.wav", "snare");
    writeVersionFile("Samples/drums/hat.wav", "hat");
    writeVersionFile("Songs/a.m8s", "song");
    writeVersionFile("backups/x", "x");
    writeVersionFile(".hidden/x", "x");
    chooseVersion();
    RestoreViewModel &vm = model();
    QStringList names;
    for (const FolderSelection &folder : vm.selection().availableFolders()) {
        names.append(folder.name);
        EXPECT_TRUE(folder.selected);
        EXPECT_EQ(folder.key(), folder.name);
    }
    // The capitals sort before "backups", and the hidden folder is left out of the list.
    EXPECT_EQ(names, (QStringList{"Instruments", "Samples", "Songs", "System", "backups"}));
    EXPECT_TRUE(vm.selection().isM8Version());
    EXPECT_TRUE(vm.selection().canProceedFromFolders());

    vm.selection().setRestoreMode(Mode::folders);
    // Folders are toggled by id, so this looks the id up by name. An unknown name gives a null id.
    const auto id = [&](const QString &name) {
        for (const FolderSelection &folder : vm.selection().availableFolders())
            if (folder.name == name)
                return folder.id;
        return QUuid();
    };
    // The folders start out selected, so this toggle takes Songs out.
    vm.selection().toggleFolder(id("Songs")); // an M8 Songs folder lists no children
    EXPECT_FALSE(vm.selection().loadingFolderChildren().contains("Songs"));
    // Taking Samples out of the selection is what makes its children load, as single entries can
    // be picked only while the folder is not taken whole.
    vm.selection().toggleFolder(id("Samples"));
    ASSERT_TRUE(waitUntil([&] { return vm.selection().folderChildren().contains("Samples"); }));
    const QList<RestoreSubpathSelection> children =
        vm.selection().folderChildren().value("Samples");
    // Two children, not four: the listing goes one level deep, so the files in drums are not in
    // it. The sub-folder comes before the file.
    ASSERT_EQ(children.size(), 2);
    EXPECT_TRUE(children[0].isDirectory);
    EXPECT_EQ(children[1].relativePath, "Samples/kick.wav");
    EXPECT_EQ(children[1].size, 4);
    EXPECT_FALSE(children[1].selected);
    // Other folders are still selected, so this list holds only entries picked inside folders, not
    // folders taken whole.
    EXPECT_TRUE(vm.selection().selectedRestorePaths().isEmpty());

    vm.selection().toggleSubpath("Samples", children[1].id);
    EXPECT_EQ(vm.selection().selectedRestorePaths(), QStringList{"Samples/kick.wav"});
    // A selected sub-folder stands for itself only.
    vm.selection().loadFolderChildren("Samples/drums");
    ASSERT_TRUE(
        waitUntil([&] { return vm.selection().folderChildren().contains("Samples/drums"); }));
    // This marks hat.wav and snare.wav inside drums. Once drums itself is marked as well, the
    // paths below name the folder once and leave out both files, which would otherwise be listed
    // twice over.
    vm.selection().setFolderAndChildren("Samples/drums", true);
    vm.selection().toggleSubpath("Samples", children[0].id);
    EXPECT_EQ(vm.selection().selectedRestorePaths(),
              (QStringList{"Samples/drums", "Samples/kick.wav"}));
    // Taking the folder whole hides the children's marks without clearing them.
    vm.selection().toggleFolder(id("Samples"));
    EXPECT_TRUE(vm.selection().selectedRestorePaths().isEmpty());
    EXPECT_TRUE(vm.selection().selectedFolderPaths().contains("Samples"));
    // The second toggle takes the folder out again, and the marks come back as they were.
    vm.selection().toggleFolder(id("Samples"));
    EXPECT_EQ(vm.selection().selectedRestorePaths(),
              (QStringList{"Samples/drums", "Samples/kick.wav"}));

    vm.selection().setAllFolders(false);
    // Marks inside a folder outlive the folder's own toggle, as just shown, so those in Samples
    // and in drums are cleared by name before the selection counts as empty.
    vm.selection().setFolderAndChildren("Samples", false);
    vm.selection().setFolderAndChildren("Samples/drums", false);
    EXPECT_FALSE(vm.selection().canProceedFromFolders());
    EXPECT_EQ(vm.selection().songsRestoreMode(), SongsMode::fullFolder);
    vm.selection().setSongsRestoreMode(SongsMode::individual);
    // Going back to a full backup also resets the choice of single songs, which would have no
    // meaning there.
    vm.selection().setRestoreMode(Mode::fullBackup);
    EXPECT_EQ(vm.selection().songsRestoreMode(), SongsMode::fullFolder);
}

TEST_F(RestoreFixture, SongsAreListedInNaturalOrderWithTheirSamples)
{
    writeVersionFile("System/STARTUP.m8s", QByteArray("M8VERSION", 10));
    // The names tell natural order from plain order: by number and without regard to case they run
    // 1, 2, 10, while a plain comparison would put "Song2" first and "song10" before 2.
    for (const char *name : {"song10", "Song2", "song1"})
        writeVersionFile(QStringLiteral("Songs/") + name + ".m8s", "not really a song");
    M8SongFixture song;
    // The two slots name the same file with and without a leading slash, so the song brings one
    // sample path and not two.
    song.setSampler(0, "A", "/Samples/a.wav");
    song.setSampler(1, "B", "Samples/a.wav");
    // This is the one file here with real song content. It lies in a sub-folder and has its
    // extension in capitals, and must be listed all the same.
    ASSERT_TRUE(song.writeSong(writeVersionFile("Songs/live/set.M8S", {})));
    writeVersionFile("Songs/.hidden.m8s", "hidden");
    writeVersionFile("Songs/notes.txt", "text");
    writeVersionFile("Samples/a.wav", "a");
    chooseVersion();
    RestoreViewModel &vm = model();
    QStringList names;
    for (const SongItem &item : vm.selection().availableSongs())
        names.append(item.relativePath);
    // The hidden song and the text file are missing from the list, while files that only carry the
    // song extension are in it.
    EXPECT_EQ(names, (QStringList{"Songs/live/set.M8S", "Songs/song1.m8s", "Songs/Song2.m8s",
                                  "Songs/song10.m8s"}));

    vm.selection().setRestoreMode(Mode::folders);
    vm.selection().setAllFolders(false);
    vm.selection().setSongsRestoreMode(SongsMode::individual);
    vm.selection().setAllSongs(false);
    // With no folder and no song chosen there is nothing to restore, so the wizard may not go on.
    EXPECT_FALSE(vm.selection().canProceedFromFolders());
    // Index 0 is set.M8S, the song with samples, and index 1 is song1.m8s, whose content is no
    // song.
    vm.selection().toggleSong(vm.selection().availableSongs()[0].id);
    vm.selection().toggleSong(vm.selection().availableSongs()[1].id);
    EXPECT_EQ(vm.selection().selectedSongNames(), (QStringList{"set", "song1"}));
    EXPECT_TRUE(vm.selection().autoIncludesReferencedSamples());
    // song1 adds no sample, and its unreadable content does not spoil the result for the other
    // song.
    EXPECT_EQ(vm.selection().referencedSamplePaths(), QStringList{"Samples/a.wav"});
    // The scope joins the chosen songs with the samples they bring, sorted by path.
    EXPECT_EQ(vm.selection().restoreScopePaths(),
              (QStringList{"Samples/a.wav", "Songs/live/set.M8S", "Songs/song1.m8s"}));
    EXPECT_TRUE(vm.selection().canProceedFromFolders());

    // While songs load, a selection that pulls in samples cannot go on.
    vm.selection().loadSongs(*vm.selection().selectedVersion());
    EXPECT_TRUE(vm.selection().isLoadingSongs());
    EXPECT_FALSE(vm.selection().canProceedFromFolders());
    ASSERT_TRUE(waitUntil([&] { return !vm.selection().isLoadingSongs(); }));

    // With Samples chosen, no sample path is added.
    vm.selection().setFolderAndChildren("Samples", true);
    // The folder already covers each file in it, so a separate path for a.wav would name it twice.
    EXPECT_TRUE(vm.selection().referencedSamplePaths().isEmpty());
}

TEST_F(RestoreFixture, ResetKeepsListsAndStartsATargetScan)
{
    writeVersionFile("Songs/a.m8s", "a");
    chooseVersion();
    RestoreViewModel &vm = model();
    // The list is kept as a copy to compare with the one after the reset.
    const QList<BackupSet> sets = vm.availableSets();
    vm.setStep(
        RestoreViewModel::Step::failed(std::make_exception_ptr(TransferError::backupNotFound())));
    // The reset has to work from a failed end as well: it clears the selection and returns to the
    // first step.
    vm.reset();
    EXPECT_EQ(vm.step().kind, Kind::selectTarget);
    EXPECT_FALSE(vm.selection().selectedTarget().has_value());
    EXPECT_TRUE(vm.selection().availableFolders().isEmpty());
    // The sets are left in place, so they can be shown again without waiting for a new listing.
    EXPECT_EQ(vm.availableSets(), sets);
    // Unlike the sets, the targets are scanned anew, and the scan is already under way when
    // reset() returns.
    EXPECT_TRUE(vm.isLoadingTargets());
    ASSERT_TRUE(waitUntil([&] { return !vm.isLoadingTargets(); }));
}

} // namespace
} // namespace quillo::test
