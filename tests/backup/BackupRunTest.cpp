/*
 * Runs BackupOperation::run against small card folders and mounted card images, mostly with the
 * system's rsync, and judges each run by what lies on disk afterwards. The fixture builds a card
 * and a request, and its backup() passes callbacks that record log lines, progress events and
 * process calls. Tests steer a run through hooks: one before each process, one in the identity
 * check, one after each step, and a replaceable process runner. The disk is then read back through
 * file maps, inode numbers and link texts, which show whether versions are complete, share files
 * and leave earlier ones untouched. Tests that need a mount, a small drive or root rights skip
 * themselves where these are unavailable.
 */
#include "backup/BackupOperation.h"
#include "backup/BackupRepository.h"
#include "backup/BackupVersionsInUse.h"
#include "cards/CardIdentityCheck.h"
#include "core/Cancellation.h"
#include "core/FileOps.h"
#include "core/MountStamp.h"
#include "core/ProcessRunner.h"
#include "core/RsyncLocations.h"
#include "support/FailingDrive.h"
#include "support/M8SongFixture.h"
#include "support/MountedCardImage.h"
#include "support/NoAccessOverride.h"
#include "support/ProcessWait.h"
#include "support/ScopedEnv.h"
#include "support/ScopedMount.h"
#include "support/SmallExt4Drive.h"
#include "support/TestTree.h"
#include "support/Wait.h"
#include "support/WriteLease.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QUuid>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace quillo {

using test::M8SongFixture;
using test::TestTree;

namespace {

using Files = QMap<QString, QByteArray>;
using Step = BackupOperation::RunStep;

// Every file below `folder` (hidden ones too) by relative path, with its content.
Files filesIn(const QString &folder)
{
    // The map is ordered by path, so two folders compare equal whatever order the directory walk
    // took. Empty folders leave no trace in it, and a missing folder gives an empty map.
    Files files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened fails the test but does not end it: it enters the map with
        // empty content, so the comparison that follows still runs.
        if (!file.open(QIODevice::ReadOnly))
            ADD_FAILURE() << "unreadable " << path.toStdString();
        files.insert(QDir(folder).relativeFilePath(path), file.readAll());
    }
    return files;
}

// Two names with the same inode on one file system are hard links to the same file. A missing file
// gives 0, so an equality means sharing only for files known to exist, which the content
// comparisons beside it establish.
ino_t inodeOf(const QString &path)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_ino;
}

// The text stored in the link at `path`; empty when there is none.
QString linkTextOf(const QString &path)
{
    char buffer[4096];
    // readlink does not terminate the text with a zero byte, so the returned length marks where it
    // ends.
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(buffer, length));
}

// The three predicates tell rsync calls apart by their first argument alone. The match is exact,
// so "-anic" does not also count as the dry run "-an", and an empty argument list matches none of
// them.
bool isVerify(const QStringList &arguments)
{
    return arguments.value(0) == u"-anic";
}

bool isDryRun(const QStringList &arguments)
{
    return arguments.value(0) == u"-an";
}

bool isTransfer(const QStringList &arguments)
{
    return arguments.value(0) == u"-avh";
}

// A small M8 card in "card/", its backup base folder "Backups/", and a run whose rsync calls
// the test can watch and interfere with.
class BackupRunTest : public ::testing::Test
{
protected:
    // Samples/lost.wav is named by the song but never written, so selective runs have a missing
    // sample to report. Eight files are written and one of them is excluded, so a complete backup
    // holds seven.
    void SetUp() override
    {
        tree.writeFile("card/System/STARTUP.m8s", "M8VERSION");
        writeSong("Songs/a.m8s", {"Samples/kick.wav", "Samples/lost.wav"});
        tree.writeFile("card/Songs/b.m8s", "not really a song");
        tree.writeFile("card/Samples/kick.wav", "kick");
        tree.writeFile("card/Samples/snare.wav", "snare");
        tree.writeFile("card/Instruments/bass.m8i", "bass");
        tree.writeFile("card/.hidden", "hidden");
        tree.writeFile("card/Songs/._a.m8s", "resource fork"); // excluded from every backup

        // A set folder is named from the label and the last eight characters of the identifier:
        // "M8" and "1234-ABCD" give "M8_234-ABCD". The card is a plain folder here, so backup()
        // stands a hook in for the real identity check.
        request.card = {tree.path("card"), "M8", "1234-ABCD", SDCard::Kind::m8};
        request.baseURL = tree.mkdir("Backups");
        request.rsyncPath = QString::fromLatin1(kSystemRsyncPath);
        request.keepCount = 10;
        request.mismatchAction = "flag";
    }

    // Sample path number i goes into instrument slot i under the name "S" and i. A different tempo
    // changes the song's bytes without changing its length.
    void writeSong(const QString &relative, const QList<QByteArray> &samples, double tempo = 120)
    {
        M8SongFixture song;
        song.setTempo(tempo);
        for (int slot = 0; slot < samples.size(); ++slot)
            song.setSampler(slot, "S" + QByteArray::number(slot), samples[slot]);
        tree.mkdir(QFileInfo("card/" + relative).path());
        // A failed ASSERT returns from this helper only; the calling test is marked failed but
        // goes on.
        ASSERT_TRUE(song.writeSong(tree.path("card/" + relative)));
    }

    QString set() const { return request.baseURL + "/" + request.card.setFolderName(); }

    // What a complete backup of the card holds now.
    Files cardFiles() const
    {
        // This reads the card as it stands at the moment of the call. A test that needs the
        // earlier state must take it before it edits the card.
        Files files = filesIn(request.card.mountPath);
        files.remove("Songs/._a.m8s");
        return files;
    }

    // The records are cleared first, so log, events and rsyncCalls describe the latest run alone.
    // identityChecks is left as it is and adds up over all runs of a test.
    BackupOperation::Outcome backup(std::stop_token stop = {})
    {
        log.clear();
        events.clear();
        rsyncCalls.clear();
        return BackupOperation::run(
            request, [this](const QString &line) { log.append(line); },
            [this](const BackupOperation::ProgressEvent &event) { events.append(event); },
            [this](const QString &rsync, const QStringList &arguments,
                   const BackupOperation::LineHandler &onLine, std::stop_token token) {
                // The call is recorded before the hook and the process run, so it counts even when
                // either of them makes the run fail.
                rsyncCalls.append(arguments);
                if (beforeRsync)
                    beforeRsync(arguments);
                // The member is looked up at each call, so a test may replace runProcess between
                // two runs, or wrap the shared runner to watch its output or change its status.
                return runProcess(rsync, arguments, onLine, token);
            },
            [this](const SDCard &card, std::stop_token) {
                EXPECT_EQ(card, request.card);
                ++identityChecks;
                // The hook stands for a changed card by throwing; returning normally accepts the
                // card.
                if (identityCheck)
                    identityCheck();
            },
            stop, options);
    }

    // The set's entries, hidden ones included, sorted.
    QStringList setEntries() const
    {
        // QDir::System brings in dangling links, which would be left out otherwise. Sorting by
        // name puts the versions before "latest", the order the expected lists are written in. A
        // set folder that does not exist gives an empty list.
        return QDir(set()).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The anchored pattern leaves out "latest", staging folders and versions that are being
    // deleted. Tests list the names oldest first, so name order has to follow creation order.
    QStringList versionNames() const { return setEntries().filter(QRegularExpression("^backup-")); }

    // An empty result means no staging folder or more than one. Cases that keep one therefore
    // remove it before the next case looks.
    QString stagingFolder() const
    {
        const QStringList staging = setEntries().filter(QRegularExpression("^\\.incomplete-"));
        return staging.size() == 1 ? set() + "/" + staging.first() : QString();
    }

    // This is the stored link text, a bare version name, and it is returned even when its target
    // does not exist.
    QString latestTarget() const { return linkTextOf(set() + "/latest"); }

    // Each matching call becomes one string joined with spaces, so a test can search for an option
    // and its value at once.
    QStringList callsWhere(bool (*kind)(const QStringList &)) const
    {
        QStringList found;
        for (const QStringList &call : rsyncCalls)
            if (kind(call))
                found.append(call.join(' '));
        return found;
    }

    // Declared first and so destroyed last: the folder outlives the members below that refer to
    // paths in it.
    TestTree tree;
    BackupOperation::Request request;
    BackupOperation::RunOptions options;
    // The real runner is the default. A test that replaces it puts it back before a run that has
    // to succeed.
    BackupOperation::RunProcess runProcess = &BackupOperation::runProcessWithSharedRunner;
    std::function<void(const QStringList &)> beforeRsync;
    std::function<void()> identityCheck;
    int identityChecks = 0;
    QStringList log;
    QList<BackupOperation::ProgressEvent> events;
    QList<QStringList> rsyncCalls;
};

TEST_F(BackupRunTest, FirstBackupCopiesTheCardAndPublishesItAsLatest)
{
    request.verify = true;
    // File times come from a coarser clock than currentDateTime(), so a folder made right after
    // this moment may carry a slightly earlier time. One second of slack absorbs that.
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    const BackupOperation::Outcome outcome = backup();

    const QString version = outcome.versionURL;
    EXPECT_EQ(QFileInfo(version).path(), set());
    EXPECT_EQ(outcome.warning, std::nullopt);
    EXPECT_EQ(filesIn(version), cardFiles());
    // The exact list also shows that no staging folder or other helper entry stays behind in the
    // set.
    EXPECT_EQ(setEntries(), (QStringList{QFileInfo(version).fileName(), "latest"}));
    EXPECT_EQ(latestTarget(), QFileInfo(version).fileName());
    EXPECT_GE(QFileInfo(version).lastModified(), started);

    // A dry run, one transfer, one verification; nothing to link against yet.
    EXPECT_EQ(callsWhere(isDryRun).size(), 1);
    // ASSERT, because the next lines index the list and must not run on an empty one.
    ASSERT_EQ(callsWhere(isTransfer).size(), 1);
    EXPECT_TRUE(callsWhere(isTransfer)[0].contains("--info=progress2"));
    EXPECT_FALSE(callsWhere(isTransfer)[0].contains("--link-dest"));
    EXPECT_EQ(callsWhere(isVerify).size(), 1);
    // A lower bound: a run confirms the card again between its steps, and further checks may be
    // added without breaking this.
    EXPECT_GE(identityChecks, 5);

    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0].kind, BackupOperation::ProgressEvent::Kind::expectedBytes);
    // The byte total comes from rsync's dry run, so only its presence and sign are checked. The
    // file count that follows is exact: seven.
    EXPECT_GT(events[0].count.value_or(0), 0);
    EXPECT_EQ(events[1], BackupOperation::ProgressEvent::expectedFiles(cardFiles().size()));
    EXPECT_EQ(events[2], BackupOperation::ProgressEvent::transferFinished());
    EXPECT_EQ(log.first(), "Checking disk space…");
    EXPECT_TRUE(log.contains("Verifying selected backup content with checksums…"));
    EXPECT_EQ(log.last(), "Verification passed — selected files match.");
    // rsync prints this heading in every recursive run that sends a list. One bare occurrence
    // means the dry run's output stays out of the log, while verification lines carry a "[verify]"
    // prefix.
    EXPECT_TRUE(log.filter(QRegularExpression("^sending incremental file list$")).size() == 1)
        << log.join('\n').toStdString();
}

TEST_F(BackupRunTest, SecondBackupLinksUnchangedFilesAndFollowsChanges)
{
    const QString first = backup().versionURL;
    // Taken before the edits below, because cardFiles() reads the live card and could not give the
    // old content later.
    const Files before = cardFiles();

    tree.writeFile("card/Instruments/bass.m8i", "bass, louder");
    QFile::remove(tree.path("card/Samples/snare.wav"));
    tree.writeFile("card/Samples/new.wav", "new");
    request.verify = true;
    const BackupOperation::Outcome outcome = backup();
    const QString second = outcome.versionURL;

    EXPECT_NE(second, first);
    EXPECT_EQ(outcome.warning, std::nullopt);
    EXPECT_EQ(filesIn(second), cardFiles());
    // The first version still has its old content, so the changed file was written as a new one
    // and not through the hard link.
    EXPECT_EQ(filesIn(first), before);
    EXPECT_EQ(latestTarget(), QFileInfo(second).fileName());
    EXPECT_EQ(versionNames().size(), 2);

    // Unchanged files share the previous version's inode; changed ones do not.
    EXPECT_EQ(inodeOf(second + "/Samples/kick.wav"), inodeOf(first + "/Samples/kick.wav"));
    EXPECT_EQ(inodeOf(second + "/Songs/a.m8s"), inodeOf(first + "/Songs/a.m8s"));
    EXPECT_NE(inodeOf(second + "/Instruments/bass.m8i"), inodeOf(first + "/Instruments/bass.m8i"));
    EXPECT_FALSE(QFile::exists(second + "/Samples/snare.wav"));

    // The dry run needs the same link folder as the transfer; without it the estimate would count
    // files that are going to be linked.
    for (const QString &call : callsWhere(isDryRun) + callsWhere(isTransfer))
        EXPECT_TRUE(call.contains("--link-dest=" + first)) << call.toStdString();
    // With "--checksum" the sender reads every card file, then the two that changed.
    qint64 cardBytes = 0;
    for (const QByteArray &content : cardFiles())
        cardBytes += content.size();
    // The two changed files add 12 and 3 bytes, so the expected total is the whole card plus 15.
    EXPECT_TRUE(events.contains(BackupOperation::ProgressEvent::expectedReads(
        cardBytes + QByteArray("bass, louder").size() + QByteArray("new").size())));

    // A forced full copy links nothing.
    request.forceFullCopy = true;
    const QString third = backup().versionURL;
    EXPECT_EQ(filesIn(third), cardFiles());
    // The content is equal but the inode differs, which tells a full copy from a linked one.
    EXPECT_NE(inodeOf(third + "/Samples/kick.wav"), inodeOf(second + "/Samples/kick.wav"));
    for (const QString &call : callsWhere(isDryRun) + callsWhere(isTransfer))
        EXPECT_FALSE(call.contains("--link-dest")) << call.toStdString();
}

TEST_F(BackupRunTest, SelectiveBackupsStartFromTheLatestVersion)
{
    // A temporary folder of this test's own, so lists of tests running beside it don't show.
    const test::ScopedEnv runtime("XDG_RUNTIME_DIR", QFile::encodeName(tree.mkdir("runtime")));
    // No folder or song is selected yet. That is accepted only while the set has no version to
    // start from; the end of this test repeats the empty selection and expects an error.
    request.selective = true;
    request.verify = true;
    // Without a previous version a selective request backs up the whole card.
    const QString full = backup().versionURL;
    EXPECT_EQ(filesIn(full), cardFiles());
    EXPECT_FALSE(log.contains("Creating base snapshot from previous backup…"));

    tree.writeFile("card/Instruments/bass.m8i", "bass, louder");
    writeSong("Songs/a.m8s",
              {"Samples/kick.wav", "Samples/new.wav", "Samples/lost.wav", "../../../etc/passwd"},
              150);
    tree.writeFile("card/Samples/new.wav", "new");
    // This edit is the control: b.m8s is never selected, so its old content must appear in both
    // selective versions below.
    tree.writeFile("card/Songs/b.m8s", "changed, not chosen");
    // Edits made later on the M8: rsync's quick check compares whole seconds, and a song keeps
    // its size.
    for (const char *edited : {"card/Instruments/bass.m8i", "card/Songs/a.m8s", "card/Songs/b.m8s"})
        tree.setModified(edited, QDateTime::currentDateTime().addSecs(2));

    // A folder: only it comes from the card.
    request.selectedFolders = {"Instruments"};
    const QString folder = backup().versionURL;
    EXPECT_TRUE(log.contains("Creating base snapshot from previous backup…"));
    // The expected content starts from the full backup and not from the card, since unselected
    // edits must not show up.
    Files expected = filesIn(full);
    expected["Instruments/bass.m8i"] = "bass, louder";
    EXPECT_EQ(filesIn(folder), expected);
    EXPECT_EQ(inodeOf(folder + "/Samples/kick.wav"), inodeOf(full + "/Samples/kick.wav"));
    // A selective run reports that no byte total is known, where the full backup's first event
    // carries one.
    EXPECT_EQ(events.first(), BackupOperation::ProgressEvent::expectedBytes(std::nullopt));
    // The checksum pass reads the chosen folder, then sends what changed in it: its reads have
    // a total of their own, not the whole card's.
    const qint64 bass = QByteArray("bass, louder").size();
    // The one file in the folder is read in full and then sent in full: 12 + 12 = 24 bytes.
    EXPECT_TRUE(events.contains(BackupOperation::ProgressEvent::expectedReads(bass + bass)));

    // A song: it and the samples it uses come from the card; missing and unsafe samples are
    // named apart.
    request.selectedFolders.clear();
    request.selectedSongs = {"Songs/a.m8s"};
    const QString song = backup().versionURL;
    // The expectations build on those of the folder run, because this run starts from that
    // version: the louder bass stays although it is not selected now.
    expected["Songs/a.m8s"] = tree.read("card/Songs/a.m8s");
    expected["Samples/new.wav"] = "new";
    EXPECT_EQ(filesIn(song), expected);
    // The song and the samples on the card that it uses.
    const qint64 chosen =
        tree.read("card/Songs/a.m8s").size() + QByteArray("kick").size() + QByteArray("new").size();
    EXPECT_TRUE(events.contains(BackupOperation::ProgressEvent::expectedReads(chosen + chosen)));
    EXPECT_TRUE(log.contains("Skipped 1 sample reference(s) that no longer exist on the card: "
                             "Samples/lost.wav"))
        << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("Skipped 1 unsafe sample reference(s) that could lead outside the "
                             "card: ../../../etc/passwd"))
        << log.join('\n').toStdString();
    const QStringList transfers = callsWhere(isTransfer);
    ASSERT_EQ(transfers.size(), 1);
    EXPECT_TRUE(transfers[0].contains("--files-from="));
    // The link folder is the newest version, not the full backup the series began with.
    EXPECT_TRUE(transfers[0].contains("--link-dest=" + folder));
    ASSERT_EQ(callsWhere(isVerify).size(), 1);
    EXPECT_TRUE(callsWhere(isVerify)[0].contains("--files-from="));
    // The file list is gone.
    EXPECT_TRUE(QDir(FileOps::privateTemporaryFolder())
                    .entryList({"m8-files-*"}, QDir::Files | QDir::Hidden)
                    .isEmpty());

    // With a previous version, a selective request must name something.
    request.selectedSongs.clear();
    // If backup() returns, ADD_FAILURE records it and the test goes on; the expected exception
    // skips that line. The other failure tests use the same pattern.
    try {
        backup();
        ADD_FAILURE() << "backed up nothing";
    } catch (const BackupOperationError &error) {
        EXPECT_EQ(error.text(), "Nothing selected to back up.");
    }
    // The full, folder and song versions. The refused run added none and left no staging folder.
    EXPECT_EQ(versionNames().size(), 3);
    EXPECT_EQ(stagingFolder(), QString());
}

TEST_F(BackupRunTest, AnOldRsyncMakesIndependentCopies)
{
    // Made with the current rsync, so there is a version the second run could link to if it
    // wrongly tried.
    const QString first = backup().versionURL;

    // An rsync that calls itself 2.6.9 and copies with the real one.
    const QString old =
        tree.writeFile("old-rsync", "#!/bin/sh\n"
                                    "if [ \"$1\" = --version ]; then\n"
                                    "  echo 'rsync  version 2.6.9  protocol version 29'\n"
                                    "  exit 0\n"
                                    "fi\n"
                                    "exec " +
                                        QByteArray(kSystemRsyncPath) + " \"$@\"\n");
    // The file is written without the execute bit, and the operation has to be able to start it as
    // a program.
    QFile::setPermissions(old, QFile::permissions(old) | QFile::ExeOwner);
    request.rsyncPath = old;
    request.verify = true;
    request.selective = true;
    request.selectedSongs = {"Songs/a.m8s"};
    tree.writeFile("card/Songs/b.m8s", "changed, not chosen");
    const QString second = backup().versionURL;

    // The selected song has not changed and the changed song is not selected, so the second
    // version must equal the first.
    Files expected = filesIn(first);
    EXPECT_EQ(filesIn(second), expected);
    EXPECT_NE(inodeOf(second + "/Samples/snare.wav"), inodeOf(first + "/Samples/snare.wav"));
    // Several rsync calls are made in this run, but the notice appears once.
    EXPECT_EQ(log.filter("System rsync: using independent copies to preserve backup contents "
                         "and timestamps.")
                  .size(),
              1);
    ASSERT_FALSE(rsyncCalls.isEmpty());
    // The real rsync behind the script would accept both options. Their absence shows that the
    // reported version decides what is passed.
    for (const QStringList &call : rsyncCalls) {
        EXPECT_FALSE(call.join(' ').contains("--link-dest")) << call.join(' ').toStdString();
        EXPECT_FALSE(call.contains("--info=progress2"));
    }
    // The snapshot of the previous version is copied by checksum.
    EXPECT_TRUE(std::any_of(rsyncCalls.begin(), rsyncCalls.end(), [&](const QStringList &call) {
        // The last two arguments are source and destination. The trailing slash on the source
        // makes rsync copy the folder's content, not the folder itself into the destination.
        return call.mid(0, 2) == QStringList{"-a", "--checksum"} &&
               call.value(call.size() - 2) == first + "/";
    }));
}

TEST_F(BackupRunTest, AFailedVerificationIsRetriedOnceWhenAsked)
{
    const QString first = backup().versionURL;
    // Versions share files by hard link, so this copy shows in every case whether damage in a
    // staging folder reached the first version.
    const Files firstFiles = filesIn(first);
    tree.writeFile("card/Samples/new.wav", "new sample");
    request.verify = true;

    // Each case damages a number of verifications and states what must follow. With "retry" and
    // one corruption, the first verification fails, the second attempt passes and the version is
    // published after two attempts. With two corruptions the second attempt fails too, and the
    // staging folder is kept.
    struct Case {
        const char *action;
        int corruptions; // verifications that find a damaged copy
        bool publishes;
        bool keepsStaging;
        int attempts;
    };
    const Case cases[] = {
        {"retry", 1, true, false, 2},
        {"retry", 2, false, true, 2},
        {"flag", 1, false, true, 1},
        {"abort", 1, false, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1, %2 corruption(s)").arg(c.action).arg(c.corruptions).toStdString());
        request.mismatchAction = c.action;
        // A fresh counter for each case. The hook below refers to it, so it must not be called
        // after this pass; the next pass replaces the hook before it runs a backup.
        int corruptions = c.corruptions;
        beforeRsync = [&](const QStringList &arguments) {
            // Only verifications count down, because the first half of the condition returns early
            // for other calls. Starting from 1, the first verification sees 1 and does the damage,
            // and the second sees 0 and leaves the copy alone.
            if (!isVerify(arguments) || corruptions-- <= 0)
                return;
            // A new file, not a write through the hard link the previous version shares.
            const QString copy = stagingFolder() + "/Samples/kick.wav";
            ASSERT_TRUE(QFile::remove(copy));
            QFile damaged(copy);
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            // As long as the original "kick", so a comparison of sizes alone would not find the
            // damage.
            damaged.write("KICK");
        };
        // Taken anew for each case, because the first case publishes a version that the later ones
        // must leave in place.
        const QStringList versionsBefore = versionNames();
        const QString latestBefore = latestTarget();
        try {
            const BackupOperation::Outcome outcome = backup();
            EXPECT_TRUE(c.publishes);
            EXPECT_EQ(filesIn(outcome.versionURL), cardFiles());
            EXPECT_EQ(latestTarget(), QFileInfo(outcome.versionURL).fileName());
            EXPECT_EQ(stagingFolder(), QString());
        } catch (const BackupOperationError &error) {
            EXPECT_FALSE(c.publishes);
            EXPECT_EQ(error.text(), "Backup verification failed: 1 file or folder difference(s)");
            EXPECT_EQ(versionNames(), versionsBefore);
            EXPECT_EQ(latestTarget(), latestBefore);
            const QString staging = stagingFolder();
            // "flag" and a used-up "retry" keep the evidence; "abort" removes it.
            EXPECT_EQ(!staging.isEmpty(), c.keepsStaging);
            if (c.keepsStaging) {
                QFile marker(staging + "/failure.txt");
                ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
                EXPECT_EQ(marker.readAll(), "Incomplete backup. Not a restore source.\n" +
                                                error.text().toUtf8() + "\n");
                // The message must come last, so that a reader of the log ends on the folder's
                // place and its fate.
                EXPECT_EQ(log.last(), "Incomplete backup retained for diagnosis at " + staging +
                                          ". It is not listed for restore and will be removed "
                                          "automatically on the next backup run for this card.");
                // The next run would clear it too, but removing it here lets each case start from
                // a set without leftovers.
                BackupOperation::removeItem(staging);
            }
        }
        EXPECT_EQ(filesIn(first), firstFiles);
        EXPECT_EQ(callsWhere(isVerify).size(), c.attempts);
        // A retry repeats the transfer as well as the check, since verifying the same damaged copy
        // again could not succeed.
        EXPECT_EQ(callsWhere(isTransfer).size(), c.attempts);
        EXPECT_EQ(log.contains("Retrying backup and verification once…"), c.attempts == 2);
        // ">f" is rsync's mark for a file whose content it would send, and a tab separates the
        // marks from the path. Each case damages at least one verification, so each log must have
        // such a line.
        EXPECT_FALSE(
            log.filter(QRegularExpression("^\\[verify\\] >f.*\tSamples/kick.wav$")).isEmpty())
            << log.join('\n').toStdString();
    }
}

TEST_F(BackupRunTest, CancellationMidTransferRemovesTheStagingFolder)
{
    const QString first = backup().versionURL;
    // Compared after each cancelled run: an equal list means no new version, no staging folder and
    // "latest" still there.
    const QStringList entries = setEntries();
    tree.writeFileOfSize("card/Samples/big.wav", 2'000'000);
    // Both actions are tried because a cancellation is neither a mismatch to keep for diagnosis
    // nor a failure to retry.
    for (const char *action : {"flag", "retry"}) {
        SCOPED_TRACE(action);
        request.mismatchAction = action;
        request.verify = true;
        // A stop request cannot be taken back, so each pass needs a source of its own.
        std::stop_source source;
        runProcess = [&](const QString &rsync, const QStringList &arguments,
                         const BackupOperation::LineHandler &onLine, std::stop_token stop) {
            return BackupOperation::runProcessWithSharedRunner(
                rsync, arguments,
                [&](const QString &line) {
                    onLine(line);
                    // The dry run goes through undisturbed. The first output line of the transfer
                    // requests the stop, and requests from later lines change nothing.
                    if (isTransfer(arguments))
                        source.request_stop();
                },
                stop);
        };
        // The exception type matters: a cancellation must not arrive as a BackupOperationError,
        // which callers would take for a failed backup.
        EXPECT_THROW(backup(source.get_token()), Cancelled);
        EXPECT_EQ(setEntries(), entries);
        EXPECT_EQ(callsWhere(isVerify).size(), 0);
    }
    EXPECT_EQ(latestTarget(), QFileInfo(first).fileName());
}

// The process ids of this process's own rsync children.
QList<pid_t> rsyncChildren()
{
    QList<pid_t> children;
    const QString self = QString::number(::getpid());
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + entry + "/stat");
        // Entries that are not processes have no such file to read, and a process may end between
        // the listing and the open. Both are skipped.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid …"
        const QString line = QString::fromUtf8(stat.readAll());
        // The name in parentheses may itself hold spaces or parentheses, so the last one ends it.
        // For "812 (rsync) S 640 1" it is at index 10, the rest from index 12 is "S 640 1", and
        // field 1 is the parent, 640.
        const qsizetype close = line.lastIndexOf(')');
        const QStringList rest = line.mid(close + 2).split(' ');
        // Comparing the parent leaves out rsync processes of other programs, and the ones that
        // rsync itself started.
        if (line.contains("(rsync)") && rest.value(1) == self)
            children.append(entry.toInt());
    }
    return children;
}

TEST_F(BackupRunTest, ARsyncKilledMidTransferLeavesOnlyCompleteVersions)
{
    const QString first = backup().versionURL;
    const Files firstFiles = filesIn(first);
    for (int i = 0; i < 8; ++i)
        tree.writeFileOfSize(QStringLiteral("card/Samples/big%1.wav").arg(i), 1'000'000);
    // After the held song: only rsync's sender can bring it.
    tree.writeFile("card/Songs/c.m8s", "new song");

    // The transfer checksums each card file against the first version before it links it: its
    // open of the first version's song waits on the lease, so it stands still there.
    test::WriteLease lease(first + "/Songs/a.m8s");
    // Without the lease the transfer would not stall, and the kill would race with its end.
    ASSERT_TRUE(lease.isHeld()) << lease.error();
    std::atomic<bool> killed = false;
    // Declared after the lease and the flag, so that on an early return the thread is joined
    // before the objects it uses are destroyed.
    std::jthread killer;
    runProcess = [&](const QString &rsync, const QStringList &arguments,
                     const BackupOperation::LineHandler &onLine, std::stop_token stop) {
        if (!isTransfer(arguments))
            return BackupOperation::runProcessWithSharedRunner(rsync, arguments, onLine, stop);
        // The stall depends on both options: they make rsync read the first version's song to
        // compare checksums. If either went missing, the wait below would have nothing to wait
        // for.
        EXPECT_TRUE(arguments.contains("--checksum") && arguments.contains("--link-dest=" + first))
            << arguments.join(' ').toStdString();
        killer = std::jthread([&] {
            // The inner function confines a failed ASSERT: it returns from there, and the lease is
            // still released afterwards. Otherwise rsync would stay blocked on the open.
            [&] {
                ASSERT_TRUE(lease.waitForBreak(120'000)) << "rsync never opened the held song";
                const QList<pid_t> children = rsyncChildren();
                // Exactly one child is required, so that the signal cannot hit another rsync.
                ASSERT_EQ(children.size(), 1);
                ASSERT_EQ(::kill(children.first(), SIGKILL), 0);
                killed = true;
                // The sender must be gone before the lease is released, or it could carry on with
                // the transfer.
                EXPECT_TRUE(test::endsWithin(children.first(), test::kEventWaitMs));
            }();
            // The processes rsync started go on with the open, and find the sender gone.
            lease.release();
        });
        return BackupOperation::runProcessWithSharedRunner(rsync, arguments, onLine, stop);
    };
    try {
        backup();
        ADD_FAILURE() << "no error";
    } catch (const BackupOperationError &error) {
        EXPECT_EQ(error.kind(), BackupOperationError::Kind::transferFailed);
    }
    // The join comes before the flag is read, so the thread has finished its work and its checks.
    // The thread is not joinable if the run failed before the transfer.
    if (killer.joinable())
        killer.join();
    ASSERT_TRUE(killed);
    EXPECT_EQ(versionNames(), (QStringList{QFileInfo(first).fileName()}));
    EXPECT_EQ(latestTarget(), QFileInfo(first).fileName());
    EXPECT_EQ(filesIn(first), firstFiles);
    const QString partial = stagingFolder();
    EXPECT_TRUE(QFile::exists(partial + "/failure.txt"));
    // The card holds 7 + 8 + 1 = 16 files at this point, so a complete copy with failure.txt
    // beside it would have 17.
    EXPECT_NE(filesIn(partial).size(), cardFiles().size() + 1);
    EXPECT_FALSE(filesIn(partial).contains("Songs/c.m8s"));
    EXPECT_TRUE(log.contains("Incomplete backup retained for diagnosis at " + partial +
                             ". It is not listed for restore and will be removed automatically "
                             "on the next backup run for this card."));

    // The replaced runner would start another killer at the next transfer.
    runProcess = &BackupOperation::runProcessWithSharedRunner;
    const QString next = backup().versionURL;
    EXPECT_EQ(filesIn(next), cardFiles());
    EXPECT_EQ(latestTarget(), QFileInfo(next).fileName());
    // As the log said: the next run removed it.
    EXPECT_TRUE(log.contains("Removed 1 incomplete backup(s) left by earlier failed runs."));
    EXPECT_FALSE(QFileInfo::exists(partial));
}

TEST_F(BackupRunTest, FailuresPublishNothingAndLeaveEarlierVersionsAlone)
{
    const QString first = backup().versionURL;
    const Files firstFiles = filesIn(first);
    // Equal content alone would not show that the file was replaced by an identical copy; the
    // inode does.
    const ino_t kickInode = inodeOf(first + "/Samples/kick.wav");
    tree.writeFile("card/Samples/new.wav", "new");
    const QString card = request.card.mountPath;

    // arrange installs the fault through the hooks, options or request. text is the whole message,
    // which must also stand in failure.txt when the staging folder is kept.
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString text;
        bool keepsStaging;
    };
    // Set by the second case alone. It is not reset, because no later case reads it.
    bool transferred = false;
    const Case cases[] = {
        {"the card vanished before the transfer",
         [&] {
             // The rename happens just before rsync starts, after the checks that came earlier
             // have passed. rsync then misses its source and exits with 23.
             beforeRsync = [&](const QStringList &arguments) {
                 if (isTransfer(arguments))
                     QDir().rename(card, card + "-gone");
             };
         },
         "The card was removed or changed during the copy. Reconnect it and try again. The backup "
         "was not published. (rsync exit 23)",
         true},
        {"the card was replaced after the transfer",
         [&] {
             beforeRsync = [&](const QStringList &arguments) {
                 transferred = transferred || isTransfer(arguments);
             };
             // The check accepts the card until the transfer is about to start and rejects it from
             // then on, so the copy itself can go through and the run still has to fail.
             identityCheck = [&] {
                 if (transferred)
                     throw BackupOperationError::message(
                         "Volume identity or mount path changed. Reconnect the card and select "
                         "it again.");
             };
         },
         "Volume identity or mount path changed. Reconnect the card and select it again.", true},
        {"source files vanished during the transfer",
         [&] {
             runProcess = [](const QString &rsync, const QStringList &arguments,
                             const BackupOperation::LineHandler &onLine, std::stop_token stop) {
                 const qint32 status =
                     BackupOperation::runProcessWithSharedRunner(rsync, arguments, onLine, stop);
                 // The transfer really succeeds and only its status is replaced by 24, rsync's
                 // code for vanished source files. A staging folder that looks complete must be
                 // refused all the same.
                 return isTransfer(arguments) ? 24 : status;
             };
         },
         "Source files disappeared during backup. The backup is incomplete and was not "
         "published.",
         true},
        {"a full disk", [&] { options.capacity = [](const QString &) { return qint64(1000); }; },
         "Not enough disk space for this backup.", true},
        {"a full disk, abort",
         [&] {
             options.capacity = [](const QString &) { return qint64(1000); };
             // The same fault as in the case before; only the action differs, and with it the fate
             // of the staging folder.
             request.mismatchAction = "abort";
         },
         "Not enough disk space for this backup.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        try {
            backup();
            ADD_FAILURE() << "no error";
        } catch (const std::exception &error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), c.text);
        }
        // The next case needs the card back at its path.
        if (QFileInfo::exists(card + "-gone"))
            QDir().rename(card + "-gone", card);
        EXPECT_EQ(versionNames(), (QStringList{QFileInfo(first).fileName()}));
        EXPECT_EQ(latestTarget(), QFileInfo(first).fileName());
        EXPECT_EQ(filesIn(first), firstFiles);
        EXPECT_EQ(inodeOf(first + "/Samples/kick.wav"), kickInode);
        const QString staging = stagingFolder();
        EXPECT_EQ(!staging.isEmpty(), c.keepsStaging);
        if (!staging.isEmpty()) {
            // tree.read() takes a path relative to the tree's root, so the absolute staging path
            // is converted first.
            EXPECT_EQ(tree.read(QDir(tree.root()).relativeFilePath(staging + "/failure.txt")),
                      "Incomplete backup. Not a restore source.\n" + c.text.toUtf8() + "\n");
            BackupOperation::removeItem(staging);
        }
        // Every hook and setting a case may have changed goes back to its default, or one fault
        // would carry over into the next case.
        beforeRsync = {};
        identityCheck = {};
        runProcess = &BackupOperation::runProcessWithSharedRunner;
        options = {};
        request.mismatchAction = "flag";
    }
}

// Every folder and file below `root`, relative.
QStringList everythingIn(const QString &root)
{
    // Unlike filesIn(), this lists folders too, so even an empty folder made by a refused run
    // shows up. Contents are not compared.
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(QDir(root).relativeFilePath(it.next()));
    // The directory walk gives no fixed order, and the lists are compared as they are.
    paths.sort();
    return paths;
}

// Removes a folder tree made outside the test's own tree when the test ends.
struct RemovedAtEnd {
    // Removing a path that does not exist is no error, so the object may be made before the folder
    // is.
    QString path;
    ~RemovedAtEnd() { std::filesystem::remove_all(QFile::encodeName(path).toStdString()); }
};

TEST_F(BackupRunTest, BadInputFailsBeforeAnythingIsWritten)
{
    const QString card = request.card.mountPath;
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString textContains;
    };
    // Each case changes one thing in a valid request. The case with the card inside the set folder
    // spells out that folder's name, "M8_234-ABCD", which follows from the fixture's label and
    // identifier.
    const Case cases[] = {
        {"the base folder is a file",
         [&] { request.baseURL = tree.writeFile("Backups-file", "x"); }, "Not a directory"},
        {"the base folder's drive is not mounted",
         [&] { request.baseURL = tree.path("drive/Backups"); },
         "The backup folder " + tree.path("drive/Backups") + " does not exist."},
        {"the set folder would lie on the card", [&] { request.baseURL = card + "/Backups"; },
         "Source and destination must not overlap."},
        {"the card lies in the set folder",
         [&] { request.card.mountPath = tree.path("Backups/M8_234-ABCD/card"); },
         "Source and destination must not overlap."},
        {"an unsupported rsync", [&] { request.rsyncPath = "/bin/echo"; },
         "Unsupported rsync version. Select a supported rsync in Settings."},
        {"no rsync", [&] { request.rsyncPath = tree.path("no-rsync"); }, "no-rsync"},
        {"another card at the mount path",
         [&] {
             identityCheck = [] {
                 throw BackupOperationError::message(
                     "Volume identity or mount path changed. Reconnect the card and select it "
                     "again.");
             };
         },
         "Volume identity or mount path changed."},
    };
    // Cases overwrite different fields of the request, so the whole of it is restored after each
    // one.
    const BackupOperation::Request original = request;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Listed after arrange, because the first case creates a file of its own.
        const QStringList before = everythingIn(tree.root());
        try {
            backup();
            ADD_FAILURE() << "no error";
        } catch (const std::exception &error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(c.textContains)) << error.what();
        }
        EXPECT_EQ(everythingIn(tree.root()), before);
        // The version query for the unsupported rsync does not pass through the recording
        // callback, so the list must stay empty in that case too.
        EXPECT_TRUE(rsyncCalls.isEmpty());
        request = original;
        identityCheck = {};
    }

    // The default folder in the home folder is the one base folder that may be made.
    const test::ScopedEnv home("HOME", QFile::encodeName(tree.mkdir("home")));
    // This folder does not exist yet. Unlike the missing drive folder above, it lies in the home
    // folder, so the run creates it.
    request.baseURL = tree.path("home/Backups");
    const QString version = backup().versionURL;
    EXPECT_EQ(filesIn(version), cardFiles());
}

TEST_F(BackupRunTest, ABackupFolderOnADriveThatIsNotMountedIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a drive's mount point under /media needs root";
    // A drive's mount point and a backup folder in it, as plain folders of the system disk.
    const QString media = "/media/quillo-test-" + QUuid::createUuid().toString(QUuid::Id128);
    // Made before the first folder, so a failed ASSERT below leaves nothing under /media.
    const RemovedAtEnd cleanUp{media};
    const QString drive = media + "/Drive";
    ASSERT_TRUE(QDir().mkpath(drive + "/Backups"));
    request.baseURL = drive + "/Backups";

    const QStringList before = everythingIn(media);
    try {
        backup();
        ADD_FAILURE() << "no error";
    } catch (const BackupOperationError &error) {
        EXPECT_EQ(error.text(), "The backup folder " + request.baseURL +
                                    " is on a drive that is not connected. Connect the drive "
                                    "that holds it, or choose another backup folder.");
    }
    EXPECT_EQ(everythingIn(media), before);
    EXPECT_TRUE(rsyncCalls.isEmpty());
    // The refusal comes before the card is looked at. The count can be compared with 0 because
    // this is the first run of the test and backup() does not reset it.
    EXPECT_EQ(identityChecks, 0);

    // The drive connected: a file system mounted there.
    QString whyNot;
    const auto mounted = test::ScopedMount::fileSystem("tmpfs", drive, &whyNot);
    ASSERT_TRUE(mounted) << whyNot.toStdString();
    // The new file system hides the folder made above, so the backup folder has to be made again
    // inside it.
    ASSERT_TRUE(QDir().mkpath(request.baseURL));
    EXPECT_EQ(filesIn(backup().versionURL), cardFiles());
}

TEST_F(BackupRunTest, AReadOnlyBackupFolderIsAnAccessProblem)
{
    // A first run creates the set folder, whose mode is changed next.
    backup();
    const QStringList before = setEntries();
    const QByteArray setPath = QFile::encodeName(set());

    // The staging folder cannot be made.
    ASSERT_EQ(::chmod(setPath.constData(), 0555), 0);
    {
        // Mode bits do not hold root back by themselves. The guard covers just this run, so the
        // rest of the test keeps its usual rights.
        const test::NoAccessOverride asAnyUser;
        try {
            backup();
            ADD_FAILURE() << "no error";
        } catch (const AccessDeniedError &error) {
            EXPECT_EQ(error.problem(), AccessProblem::backupFolder);
        }
    }
    // The mode goes back before the second half, which needs to get past the creation of the
    // staging folder.
    ASSERT_EQ(::chmod(setPath.constData(), 0755), 0);
    EXPECT_EQ(setEntries(), before);

    // rsync, running as a user who may read the card but not write the staging folder.
    ASSERT_EQ(::chmod(QFile::encodeName(tree.root()).constData(), 0755), 0);
    runProcess = [](const QString &rsync, const QStringList &arguments,
                    const BackupOperation::LineHandler &onLine, std::stop_token stop) {
        if (::geteuid() != 0)
            return BackupOperation::runProcessWithSharedRunner(rsync, arguments, onLine, stop);
        // 65534 is the usual number of the user "nobody". These options belong to setpriv; the
        // rsync path that follows is the program it starts, and rsync's own arguments come after
        // that.
        const QStringList asNobody = {"--reuid=65534", "--regid=65534", "--clear-groups", rsync};
        return BackupOperation::runProcessWithSharedRunner("/usr/bin/setpriv", asNobody + arguments,
                                                           onLine, stop);
    };
    tree.writeFile("card/Samples/new.wav", "new");
    try {
        backup();
        ADD_FAILURE() << "no error";
    } catch (const AccessDeniedError &error) {
        EXPECT_EQ(error.problem(), AccessProblem::backupFolder);
        // The test's own process writes the marker, so it can exist although rsync was not able to
        // write in the folder.
        EXPECT_TRUE(QFile::exists(stagingFolder() + "/failure.txt"));
    }
    EXPECT_EQ(versionNames(), before.filter(QRegularExpression("^backup-")));
}

TEST_F(BackupRunTest, RotationKeepsTheNewestVersionsAndThoseInUse)
{
    request.rotate = true;
    // With a limit of two, the third run is the first that has something to remove: v1 goes, v2
    // and the third stay.
    request.keepCount = 2;
    const QString v1 = backup().versionURL;
    const QString v2 = backup().versionURL;
    EXPECT_EQ(versionNames().size(), 2);
    const BackupOperation::Outcome third = backup();
    EXPECT_EQ(third.warning, std::nullopt);
    EXPECT_EQ(versionNames(),
              (QStringList{QFileInfo(v2).fileName(), QFileInfo(third.versionURL).fileName()}));
    EXPECT_EQ(latestTarget(), QFileInfo(third.versionURL).fileName());

    // By count the fourth run would keep the third and fourth versions. v2 is held while that run
    // rotates, so three remain.
    const BackupVersionsInUse::Use use = BackupVersionsInUse::shared().acquire(v2);
    const QString fourth = backup().versionURL;
    BackupVersionsInUse::shared().release(use);
    EXPECT_EQ(versionNames(),
              (QStringList{QFileInfo(v2).fileName(), QFileInfo(third.versionURL).fileName(),
                           QFileInfo(fourth).fileName()}));
    EXPECT_FALSE(QFile::exists(v1));

    // Rotation off: nothing is counted or removed.
    request.rotate = false;
    // The limit is still two, yet the set grows to four: v2, the third, the fourth and this one.
    backup();
    EXPECT_EQ(versionNames().size(), 4);
}

// However the previous version is found, a far smaller new version, or one that cannot be
// compared, removes nothing.
TEST_F(BackupRunTest, NoVersionIsPrunedWithoutASoundComparison)
{
    request.rotate = true;
    // With a limit of one, the second run of each case would delete the first version if nothing
    // held it back.
    request.keepCount = 1;
    // Eight of these are new and two are in the fixture already, so the card has 7 + 8 = 15 files
    // before the loop below shrinks it, and 5 after.
    const QStringList extra = {"Samples/s0.wav",   "Samples/s1.wav", "Samples/s2.wav",
                               "Samples/s3.wav",   "Samples/s4.wav", "Samples/s5.wav",
                               "Samples/s6.wav",   "Samples/s7.wav", "Samples/kick.wav",
                               "Samples/snare.wav"};
    struct Case {
        const char *name;
        std::function<void(const QString &previous)> damage;
        bool shrinkCard;
        QString warningStart;
    };
    // Optional, so that a damage function can put the restriction in force and the loop can lift
    // it right after the run.
    std::optional<test::NoAccessOverride> withoutOverride;
    const Case cases[] = {
        {"latest in place", [](const QString &) {}, true,
         "Backup saved, but it holds far fewer files than the previous one ("},
        {"latest missing", [&](const QString &) { ASSERT_TRUE(QFile::remove(set() + "/latest")); },
         true, "Backup saved, but it holds far fewer files than the previous one ("},
        {"latest dangling",
         [&](const QString &) {
             // The new link names a version the set does not have, so the previous one has to be
             // found in another way.
             ASSERT_TRUE(QFile::remove(set() + "/latest"));
             tree.symlink("backup-1999-01-01-000000",
                          QDir(tree.root()).relativeFilePath(set() + "/latest"));
         },
         true, "Backup saved, but it holds far fewer files than the previous one ("},
        {"previous unreadable",
         [&](const QString &previous) {
             // The folder can no longer be listed, so the previous version's files cannot be
             // counted. The guard is needed because root could read it regardless of its mode.
             ASSERT_EQ(::chmod(QFile::encodeName(previous + "/Samples").constData(), 0), 0);
             withoutOverride.emplace();
         },
         false, "Backup saved, but it could not be compared with the previous one: "},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The number changes the last eight characters, so the set folders end in "234-0001",
        // "234-0002" and so on. Each case starts with an empty set, and two versions at its end
        // are its own.
        request.card.diskUtilUUID = QStringLiteral("1234-000%1").arg(++number); // a set each
        for (const QString &path : extra)
            tree.writeFile("card/" + path, path.toUtf8());
        // Counted before the card shrinks; this is the second number in the warning.
        const qsizetype fullCount = cardFiles().size();
        const QString previous = backup().versionURL;
        c.damage(previous);
        if (c.shrinkCard) {
            for (const QString &path : extra)
                QFile::remove(tree.path("card/" + path));
        }
        const BackupOperation::Outcome outcome = backup();
        // Lifted before the checks, so that neither they nor the later clean-up run under the
        // restriction.
        withoutOverride.reset();
        ASSERT_TRUE(outcome.warning) << "pruned without a warning";
        EXPECT_TRUE(outcome.warning->startsWith(c.warningStart)) << outcome.warning->toStdString();
        if (c.shrinkCard) {
            // Here the message reads "5 vs 15": what the new version holds against what the
            // previous one held.
            EXPECT_EQ(*outcome.warning,
                      QStringLiteral("Backup saved, but it holds far fewer files than the "
                                     "previous one (%1 vs %2). Older backups were kept — check "
                                     "the card.")
                          .arg(cardFiles().size())
                          .arg(fullCount));
        }
        EXPECT_TRUE(log.contains(*outcome.warning));
        EXPECT_TRUE(QFile::exists(previous));
        EXPECT_EQ(versionNames().size(), 2);
        ::chmod(QFile::encodeName(previous + "/Samples").constData(), 0755);
    }
}

TEST_F(BackupRunTest, ProblemsAfterPublishingAreWarnings)
{
    request.rotate = true;
    request.keepCount = 1;
    const QString first = backup().versionURL;

    // Cancelled while the new version is compared: it stays published, nothing is removed.
    std::stop_source source;
    // The stop comes once the version has its final name, so it can affect only the work that is
    // left: comparing and removing old versions.
    options.afterStep = [&](Step step) {
        if (step == Step::published)
            source.request_stop();
    };
    const BackupOperation::Outcome cancelled = backup(source.get_token());
    // The hook must not outlive its purpose: the next run is meant to get as far as rotation.
    options = {};
    EXPECT_EQ(cancelled.warning, "Backup saved. Old versions were not removed because the "
                                 "operation was cancelled.");
    EXPECT_EQ(latestTarget(), QFileInfo(cancelled.versionURL).fileName());
    EXPECT_EQ(versionNames().size(), 2);

    // "latest" cannot be replaced (a folder took its name) and an old version cannot be
    // deleted (a folder in it may not be read): two warnings, the link's first.
    ASSERT_TRUE(QFile::remove(set() + "/latest"));
    // A link cannot be renamed over a folder, so the update of "latest" fails while the version
    // itself is already in place.
    tree.mkdir(QDir(tree.root()).relativeFilePath(set() + "/latest"));
    ASSERT_EQ(::chmod(QFile::encodeName(first + "/Samples").constData(), 0), 0);
    // Declared outside the block so that the result outlives the guard, which should cover nothing
    // but the run.
    BackupOperation::Outcome warned;
    {
        const test::NoAccessOverride asAnyUser;
        warned = backup();
    }
    ::chmod(QFile::encodeName(first + "/Samples").constData(), 0755);
    // Checked only after the folder's mode is restored. A failed ASSERT before that would end the
    // test with a folder the clean-up may be unable to read.
    ASSERT_TRUE(warned.warning);
    const QString linkWarning =
        "Backup saved, but the \"latest\" link could not be updated: Atomic symlink rename "
        "failed: ";
    const QString pruneWarning = "Backup saved, but old versions could not be fully removed: ";
    EXPECT_TRUE(warned.warning->startsWith(linkWarning)) << warned.warning->toStdString();
    const qsizetype prune = warned.warning->indexOf(" " + pruneWarning);
    // The two messages are joined by a space. The second must begin beyond the fixed start of the
    // first, which leaves room for the system's reason between them.
    EXPECT_GT(prune, linkWarning.size()) << warned.warning->toStdString();
    EXPECT_EQ(filesIn(warned.versionURL), cardFiles());
    EXPECT_TRUE(QFileInfo(set() + "/latest").isDir());
}

// The names serve as folder names and map keys for the images, so they must differ from each
// other. There is no default label, which lets the compiler warn when a new step has no name.
QString nameOf(Step step)
{
    switch (step) {
    case Step::stagingCreated:
        return "stagingCreated";
    case Step::transferred:
        return "transferred";
    case Step::verified:
        return "verified";
    case Step::stagingDated:
        return "stagingDated";
    case Step::published:
        return "published";
    }
    return {};
}

// A kill at any moment of a run leaves the backup folder as it was at that moment. Each image
// here is a copy of the backup folder taken at one step (or made as a kill inside publishing
// or rotation leaves it): it holds only complete versions, "latest" names one of them, and the
// next run on it cleans up and succeeds.
TEST_F(BackupRunTest, AKillAtAnyStepLeavesASetTheNextRunRepairs)
{
    request.verify = true;
    request.rotate = true;
    request.keepCount = 1;
    const QString first = backup().versionURL;
    // The two states a version may legally have in any image: the card before the edits and after
    // them.
    const Files before = cardFiles();
    tree.writeFile("card/Samples/new.wav", "new");
    tree.writeFile("card/Songs/b.m8s", "changed");
    const Files after = cardFiles();

    const auto copyOf = [&](const QString &from, const QString &name) {
        const QString image = tree.path("images/" + name);
        tree.mkdir("images");
        // cp -a keeps links, hard links, modes and times, so the image matches the folder in what
        // the next run may look at. EXPECT is used because ASSERT cannot return from a function
        // that has a result.
        EXPECT_EQ(ProcessRunner::shared().run("/bin/cp", {"-a", from, image}).status, 0);
        return image;
    };
    QMap<QString, QString> images;
    QList<Step> reachedSteps;
    options.afterStep = [&](Step step) {
        reachedSteps.append(step);
        images.insert(nameOf(step), copyOf(request.baseURL, nameOf(step)));
    };
    const QString second = backup().versionURL;
    // Besides ending the copies, this keeps the runs in the loop below from inserting into the map
    // while it is being walked.
    options = {};
    EXPECT_EQ(reachedSteps, (QList<Step>{Step::stagingCreated, Step::transferred, Step::verified,
                                         Step::stagingDated, Step::published}));

    // Killed between the rename of the staging folder and the move of "latest".
    {
        // At this step the copy is complete but still has its staging name. Renaming it by hand
        // gives a set with two versions whose "latest" still names the older one.
        const QString image = copyOf(images["stagingDated"], "renamedOnly");
        const QString setInImage = image + "/" + request.card.setFolderName();
        // The name begins with a dot, so the listing needs QDir::Hidden to find it.
        const QStringList staging =
            QDir(setInImage).entryList({".incomplete-*"}, QDir::Dirs | QDir::Hidden);
        ASSERT_EQ(staging.size(), 1);
        ASSERT_TRUE(QDir(setInImage).rename(staging.first(), QFileInfo(second).fileName()));
        images.insert("renamedOnly", image);
    }
    // Killed while rotation deleted the old version.
    {
        const QString image = copyOf(images["published"], "deleting");
        const QString setInImage = image + "/" + request.card.setFolderName();
        // The old version has left the list of versions before its files go, so one that has lost
        // a file is never taken for a complete backup.
        ASSERT_TRUE(QDir(setInImage).rename(QFileInfo(first).fileName(), ".deleting-X"));
        ASSERT_TRUE(QFile::remove(setInImage + "/.deleting-X/Samples/kick.wav"));
        images.insert("deleting", image);
    }

    for (auto it = images.cbegin(); it != images.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        // set(), versionNames() and latestTarget() all follow this path, so the checks below look
        // at the image.
        request.baseURL = it.value();
        const QStringList versions = versionNames();
        ASSERT_FALSE(versions.isEmpty());
        for (const QString &version : versions) {
            const Files files = filesIn(set() + "/" + version);
            // A version that mixes old and new files, or lacks some, equals neither state and
            // fails here.
            EXPECT_TRUE(files == before || files == after) << version.toStdString();
        }
        EXPECT_TRUE(versions.contains(latestTarget())) << latestTarget().toStdString();

        const QString next = backup().versionURL;
        // The card has not been edited since, so the repaired set must end with the newer state,
        // even in images that held only the old one.
        EXPECT_EQ(filesIn(next), after);
        EXPECT_EQ(latestTarget(), QFileInfo(next).fileName());
        // Staging folders of runs that are over go at once, whatever their age.
        EXPECT_EQ(setEntries(), (QStringList{QFileInfo(next).fileName(), "latest"}));
    }
}

// The backup drive filled by another writer after the space check: the run fails saying the
// drive is full, rsync's status as the detail and its lines in the log; nothing is published.
TEST_F(BackupRunTest, ADriveThatFillsMidBackupIsSaidToBeFull)
{
    if (const QString reason = test::SmallExt4Drive::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const QString root = tree.path("drive");
    // The drive is sized from the operation's own margin, so the space check passes and the
    // failure has to come from the transfer.
    const test::SmallExt4Drive drive(tree.path("drive.img"), root,
                                     BackupOperation::kDiskSpaceMargin + 48 * 1024 * 1024);
    ASSERT_TRUE(drive.ok());
    // More than the room the drive keeps for root, which the filler leaves alone.
    tree.writeFileOfSize("card/Samples/long.wav", 16 * 1024 * 1024);
    request.baseURL = root + "/Backups";
    ASSERT_TRUE(QDir().mkpath(request.baseURL));
    // The filler is written when the transfer is about to start, after the check has seen enough
    // room. It leaves 256 KiB, far too little for the 16 MiB sample.
    beforeRsync = [&](const QStringList &arguments) {
        if (isTransfer(arguments)) {
            ASSERT_TRUE(drive.fillLeaving(root + "/filler", 256 * 1024));
        }
    };

    try {
        backup();
        ADD_FAILURE() << "no error";
    } catch (const BackupOperationError &error) {
        EXPECT_EQ(error.kind(), BackupOperationError::Kind::transferFailed);
        const QString &text = error.text();
        // The amount still free stands between the two fixed parts and varies from run to run, so
        // it is not compared.
        EXPECT_TRUE(text.startsWith("The backup drive is full: ")) << text.toStdString();
        EXPECT_TRUE(text.endsWith(" free. Make room on it and try again. The backup was not "
                                  "published. (rsync exit " +
                                  QString::number(error.exitStatus()) + ")"))
            << text.toStdString();
    }
    EXPECT_TRUE(std::any_of(log.cbegin(), log.cend(), [](const QString &line) {
        return line.startsWith("rsync") && line.contains("No space left on device");
    })) << log.join('\n').toStdString();
    EXPECT_EQ(versionNames(), QStringList());
}

// The copy reached the drive's memory but not the drive: nothing may be published as a version.
TEST_F(BackupRunTest, AVersionTheDriveCannotKeepIsNeverPublished)
{
    if (const QString reason = test::FailingDrive::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << "No failing drive here: " << reason.toStdString();
    const test::FailingDrive drive(tree.mkdir("drive"));
    ASSERT_TRUE(drive.ok());
    // Three times what the drive keeps, so at least part of this file cannot survive there.
    tree.writeFileOfSize("card/Samples/long.wav", 3 * test::FailingDrive::kKeptBytes);
    request.baseURL = drive.root() + "/Backups";
    ASSERT_TRUE(QDir().mkpath(request.baseURL));

    // Any exception will do: what matters is that the run does not report success, and the next
    // lines show that it left no version and no link.
    EXPECT_THROW(backup(), std::exception);
    EXPECT_EQ(versionNames(), QStringList());
    EXPECT_EQ(latestTarget(), QString());
}

TEST(MountedCardBackupTest, BacksUpAMountedExfatCard)
{
    if (const QString reason = test::MountedCardImage::unavailableReason(); !reason.isEmpty()) {
        std::cout << "Cannot mount a card image here: " << reason.toStdString() << '\n';
        GTEST_SKIP() << reason.toStdString();
    }
    TestTree tree;
    const QString label = QStringLiteral("M8RUN");
    // Declared after the tree, so the image is destroyed before the folder that holds its file is
    // removed.
    test::MountedCardImage image(tree.path("card.img"), label);
    ASSERT_TRUE(image.ok());
    const QString &root = image.mountPoint();
    for (const auto &[path, content] :
         {std::pair<QString, QByteArray>{"System/STARTUP.m8s", "M8VERSION"},
          {"Songs/a.m8s", "song"},
          {"Samples/Drums/Kick.wav", QByteArray(300'000, 'k')},
          {"Instruments/bass.m8i", "bass"}}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(root + "/" + path).path()));
        QFile file(root + "/" + path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    BackupOperation::Request request;
    request.card = {root, label, image.uuid(), SDCard::Kind::m8};
    request.baseURL = tree.mkdir("Backups");
    request.rsyncPath = QString::fromLatin1(kSystemRsyncPath);
    request.keepCount = 5;
    request.verify = true;
    request.mismatchAction = "flag";
    request.rotate = true;
    QStringList log;
    const auto logLine = [&](const QString &line) { log.append(line); };
    // A settings file of the test's own, which does not exist yet, keeps the user's settings from
    // influencing the identity check.
    const QSettings settings(tree.path("Quillo.conf"), QSettings::IniFormat);
    // The request is captured by reference, so the change of identifier at the end takes effect in
    // the next call. Each call makes a new probe.
    const auto run = [&] {
        return BackupOperation::run(request, logLine, {},
                                    &BackupOperation::runProcessWithSharedRunner,
                                    CardIdentityCheck::probe(settings));
    };

    // The real identity check and the real process runner throughout.
    const BackupOperation::Outcome first = run();
    EXPECT_EQ(first.warning, std::nullopt) << log.join('\n').toStdString();
    EXPECT_EQ(filesIn(first.versionURL), filesIn(root));
    EXPECT_EQ(QFileInfo(first.versionURL).path(),
              request.baseURL + "/" + label + "_" + image.uuid().right(8));

    QFile song(root + "/Songs/a.m8s");
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    song.write("song, changed");
    // Closing writes out what QFile still buffers; the next run could otherwise copy the song
    // without its new content.
    song.close();
    const BackupOperation::Outcome second = run();
    EXPECT_EQ(filesIn(second.versionURL), filesIn(root));
    // The link works although the source is exFAT, which has no hard links: both names lie in the
    // backup folder.
    EXPECT_EQ(inodeOf(second.versionURL + "/Samples/Drums/Kick.wav"),
              inodeOf(first.versionURL + "/Samples/Drums/Kick.wav"));
    EXPECT_TRUE(log.contains("Verification passed — selected files match."));

    // A card that is not the one asked for is refused by the real check.
    request.card.diskUtilUUID = "0000-0000";
    EXPECT_THROW(run(), BackupOperationError);
}

// The card's file system reports rwxrwxrwx for everything; a backup takes the user's umask,
// and nothing in it is ever writable by others.
TEST(MountedCardBackupTest, BackupsTakeTheUsersUmaskNotTheCardsModes)
{
    if (const QString reason = test::MountedCardImage::unavailableReason(); !reason.isEmpty()) {
        std::cout << "Cannot mount a card image here: " << reason.toStdString() << '\n';
        GTEST_SKIP() << reason.toStdString();
    }
    TestTree tree;
    const QString label = QStringLiteral("M8MODES");
    test::MountedCardImage image(tree.path("card.img"), label);
    ASSERT_TRUE(image.ok());
    for (const char *path : {"System/STARTUP.m8s", "Songs/a.m8s", "Samples/Drums/Kick.wav"}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(image.mountPoint() + "/" + path).path()));
        QFile file(image.mountPoint() + "/" + path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(path);
    }
    BackupOperation::Request request;
    request.card = {image.mountPoint(), label, image.uuid(), SDCard::Kind::m8};
    request.baseURL = tree.mkdir("Backups");
    request.rsyncPath = QString::fromLatin1(kSystemRsyncPath);
    request.verify = true;
    request.mismatchAction = "flag";
    // The three runs share one set. A linked file would be the earlier version's inode, with the
    // mode it got under the previous mask.
    request.forceFullCopy = true;

    // umask can be read only by setting it, so it is set to 0 and put back at once.
    const mode_t before = ::umask(0);
    ::umask(before);
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(0)}) {
        SCOPED_TRACE(mask);
        ::umask(mask);
        QString version;
        // The mask belongs to the whole process. Catching the exception makes sure that the line
        // which restores it is reached, and the result is checked only after that.
        try {
            version =
                BackupOperation::run(request, {}, {}, &BackupOperation::runProcessWithSharedRunner,
                                     [](const SDCard &, std::stop_token) {})
                    .versionURL;
        } catch (const std::exception &error) {
            ADD_FAILURE() << error.what();
        }
        ::umask(before);
        ASSERT_FALSE(version.isEmpty());
        // The iterator lists what is below the folder but not the folder itself, so the version is
        // added by hand.
        QStringList items = {version};
        QDirIterator it(version, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            items.append(it.next());
        EXPECT_EQ(items.size(), 8); // the version, 4 folders, 3 files
        for (const QString &item : items) {
            struct stat status;
            ASSERT_EQ(::lstat(QFile::encodeName(item).constData(), &status), 0);
            // Mask 022 gives 0755 for folders and 0644 for files, and 077 gives 0700 and 0600.
            // Mask 0 gives 0775 and 0664, so others get no write permission even when the mask
            // would allow it.
            const mode_t wanted = (S_ISDIR(status.st_mode) ? 0775 : 0664) & ~mask;
            // The comparison takes in the set-user, set-group and sticky bits, none of which may
            // be set.
            EXPECT_EQ(status.st_mode & 07777, wanted) << item.toStdString();
        }
    }
}

// A card pulled, lazily unmounted or swapped for another one between two steps of a run.
TEST(MountedCardBackupTest, ACardThatWentAwayOrChangedFailsTheRun)
{
    if (const QString reason = test::MountedCardImage::unavailableReason(); !reason.isEmpty()) {
        std::cout << "Cannot mount a card image here: " << reason.toStdString() << '\n';
        GTEST_SKIP() << reason.toStdString();
    }
    const QString label = QStringLiteral("M8GONE");
    // "none" is the control: it shows that the set-up itself lets a run succeed, so the other
    // cases fail because of their change.
    enum class Change { none, pulled, lazilyUnmounted, swapped };
    struct Case {
        const char *name;
        Change change;
        Step after;
    };
    for (const Case &c : {
             Case{"unchanged", Change::none, Step::stagingCreated},
             Case{"pulled before the transfer", Change::pulled, Step::stagingCreated},
             Case{"lazily unmounted after the transfer", Change::lazilyUnmounted,
                  Step::transferred},
             Case{"swapped before the transfer", Change::swapped, Step::stagingCreated},
             Case{"swapped after the transfer", Change::swapped, Step::transferred},
         }) {
        SCOPED_TRACE(c.name);
        TestTree tree;
        // Held by pointer, so the end of each pass can decide the order in which cards are taken
        // down.
        auto card = std::make_unique<test::MountedCardImage>(tree.path("card.img"), label);
        ASSERT_TRUE(card->ok());
        for (const char *path : {"System/STARTUP.m8s", "Songs/a.m8s", "Samples/kick.wav"}) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(card->mountPoint() + "/" + path).path()));
            QFile file(card->mountPoint() + "/" + path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(path);
        }
        std::unique_ptr<test::MountedCardImage> other;
        std::unique_ptr<QFile> inUse; // keeps a lazily unmounted card busy
        // Read while the card is still mounted. It decides below whether the exact number of
        // probes can be expected.
        const bool uniqueMountIDs = MountStamp::of(card->mountPoint()).value().uniqueMountID != 0;

        BackupOperation::Request request;
        request.card = {card->mountPoint(), label, card->uuid(), SDCard::Kind::m8};
        request.baseURL = tree.mkdir("Backups");
        request.rsyncPath = QString::fromLatin1(kSystemRsyncPath);
        request.verify = true;
        request.mismatchAction = "flag";
        const QSettings settings(tree.path("Quillo.conf"), QSettings::IniFormat);
        int probes = 0;
        const BackupOperation::ConfirmIdentity probe = CardIdentityCheck::probe(settings);
        BackupOperation::RunOptions options;
        options.afterStep = [&](Step step) {
            // The hook is called after each step but acts after one of them, which places the
            // change between that step and the next.
            if (step != c.after || c.change == Change::none)
                return;
            if (c.change == Change::lazilyUnmounted) {
                // Opened before the unmount, so the old file system lives on through this file
                // although its path is gone.
                inUse = std::make_unique<QFile>(request.card.mountPath + "/Songs/a.m8s");
                ASSERT_TRUE(inUse->open(QIODevice::ReadOnly));
            }
            card->remove(c.change == Change::lazilyUnmounted);
            if (c.change == Change::swapped) {
                other = std::make_unique<test::MountedCardImage>(tree.path("other.img"), label);
                ASSERT_TRUE(other->ok());
                // The same label leads to the same mount path, so the identifier is what tells the
                // two cards apart.
                ASSERT_EQ(other->mountPoint(), request.card.mountPath);
                ASSERT_NE(other->uuid(), request.card.diskUtilUUID);
            }
        };
        try {
            const BackupOperation::Outcome outcome = BackupOperation::run(
                request, {}, {}, &BackupOperation::runProcessWithSharedRunner,
                [&](const SDCard &checked, std::stop_token stop) {
                    // Counts the calls that reach the real probe, which then does its work as
                    // usual.
                    ++probes;
                    probe(checked, stop);
                },
                {}, options);
            // Only the unchanged card may get here; a changed one whose run succeeds fails this
            // line.
            EXPECT_EQ(c.change, Change::none);
            EXPECT_EQ(filesIn(outcome.versionURL).size(), 3);
            // Probed once at the start; the mount stamp answered every later check (where the
            // kernel reuses mount IDs, any mount elsewhere meanwhile asks for a probe too).
            if (uniqueMountIDs) {
                EXPECT_EQ(probes, 1);
            }
        } catch (const std::exception &error) {
            EXPECT_NE(c.change, Change::none) << error.what();
            // Pulled, unmounted or swapped, the user reads the same message, whichever step
            // noticed the change.
            EXPECT_EQ(QString::fromUtf8(error.what()),
                      "Volume identity or mount path changed. Reconnect the card and select it "
                      "again.");
            // One probe accepted the card at the start, and at least one more was made after the
            // change.
            EXPECT_GE(probes, 2);
            const QString set = request.baseURL + "/" + request.card.setFolderName();
            EXPECT_TRUE(QDir(set).entryList({"backup-*"}, QDir::AllEntries).isEmpty());
        }
        // The open file is closed first because it keeps the first card busy. The second card goes
        // next, as it sits on the mount path they share.
        inUse.reset();
        other.reset();
        card.reset();
    }
}

} // namespace
} // namespace quillo
