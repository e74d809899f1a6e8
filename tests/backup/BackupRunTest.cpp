#include "backup/BackupOperation.h"

#include "backup/BackupRepository.h"
#include "core/Cancellation.h"
#include "core/FileOps.h"
#include "core/ProcessRunner.h"
#include "core/RsyncLocations.h"
#include "support/M8SongFixture.h"
#include "support/NoAccessOverride.h"
#include "support/ScopedEnv.h"
#include "support/TestTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <stdexcept>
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
    Files files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            ADD_FAILURE() << "unreadable " << path.toStdString();
        files.insert(QDir(folder).relativeFilePath(path), file.readAll());
    }
    return files;
}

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
    const ssize_t length =
        ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(buffer, length));
}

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

        request.card = {tree.path("card"), "M8", "1234-ABCD", SDCard::Kind::m8};
        request.baseURL = tree.mkdir("Backups");
        request.rsyncPath = QString::fromLatin1(kSystemRsyncPath);
        request.keepCount = 10;
        request.mismatchAction = "flag";
    }

    void writeSong(const QString &relative, const QList<QByteArray> &samples, double tempo = 120)
    {
        M8SongFixture song;
        song.setTempo(tempo);
        for (int slot = 0; slot < samples.size(); ++slot)
            song.setSampler(slot, "S" + QByteArray::number(slot), samples[slot]);
        tree.mkdir(QFileInfo("card/" + relative).path());
        ASSERT_TRUE(song.writeSong(tree.path("card/" + relative)));
    }

    QString set() const { return request.baseURL + "/" + request.card.setFolderName(); }

    // What a complete backup of the card holds now.
    Files cardFiles() const
    {
        Files files = filesIn(request.card.mountPath);
        files.remove("Songs/._a.m8s");
        return files;
    }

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
                rsyncCalls.append(arguments);
                if (beforeRsync)
                    beforeRsync(arguments);
                return runProcess(rsync, arguments, onLine, token);
            },
            [this](const SDCard &card, std::stop_token) {
                EXPECT_EQ(card, request.card);
                ++identityChecks;
                if (identityCheck)
                    identityCheck();
            },
            stop, options);
    }

    // The set's entries, hidden ones included, sorted.
    QStringList setEntries() const
    {
        return QDir(set()).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    QStringList versionNames() const { return setEntries().filter(QRegularExpression("^backup-")); }

    QString stagingFolder() const
    {
        const QStringList staging = setEntries().filter(QRegularExpression("^\\.incomplete-"));
        return staging.size() == 1 ? set() + "/" + staging.first() : QString();
    }

    QString latestTarget() const { return linkTextOf(set() + "/latest"); }

    QStringList callsWhere(bool (*kind)(const QStringList &)) const
    {
        QStringList found;
        for (const QStringList &call : rsyncCalls)
            if (kind(call))
                found.append(call.join(' '));
        return found;
    }

    TestTree tree;
    BackupOperation::Request request;
    BackupOperation::RunOptions options;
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
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    const BackupOperation::Outcome outcome = backup();

    const QString version = outcome.versionURL;
    EXPECT_EQ(QFileInfo(version).path(), set());
    EXPECT_EQ(outcome.warning, std::nullopt);
    EXPECT_EQ(filesIn(version), cardFiles());
    EXPECT_EQ(setEntries(), (QStringList{QFileInfo(version).fileName(), "latest"}));
    EXPECT_EQ(latestTarget(), QFileInfo(version).fileName());
    EXPECT_GE(QFileInfo(version).lastModified(), started);

    // A dry run, one transfer, one verification; nothing to link against yet.
    EXPECT_EQ(callsWhere(isDryRun).size(), 1);
    ASSERT_EQ(callsWhere(isTransfer).size(), 1);
    EXPECT_TRUE(callsWhere(isTransfer)[0].contains("--info=progress2"));
    EXPECT_FALSE(callsWhere(isTransfer)[0].contains("--link-dest"));
    EXPECT_EQ(callsWhere(isVerify).size(), 1);
    EXPECT_GE(identityChecks, 5);

    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0].kind, BackupOperation::ProgressEvent::Kind::expectedBytes);
    EXPECT_GT(events[0].count.value_or(0), 0);
    EXPECT_EQ(events[1], BackupOperation::ProgressEvent::expectedFiles(cardFiles().size()));
    EXPECT_EQ(events[2], BackupOperation::ProgressEvent::transferFinished());
    EXPECT_EQ(log.first(), "Checking disk space…");
    EXPECT_TRUE(log.contains("Verifying selected backup content with checksums…"));
    EXPECT_EQ(log.last(), "Verification passed — selected files match.");
    EXPECT_TRUE(log.filter(QRegularExpression("^sending incremental file list$")).size() == 1)
        << log.join('\n').toStdString();
}

TEST_F(BackupRunTest, SecondBackupLinksUnchangedFilesAndFollowsChanges)
{
    const QString first = backup().versionURL;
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
    EXPECT_EQ(filesIn(first), before);
    EXPECT_EQ(latestTarget(), QFileInfo(second).fileName());
    EXPECT_EQ(versionNames().size(), 2);

    // Unchanged files share the previous version's inode; changed ones do not.
    EXPECT_EQ(inodeOf(second + "/Samples/kick.wav"), inodeOf(first + "/Samples/kick.wav"));
    EXPECT_EQ(inodeOf(second + "/Songs/a.m8s"), inodeOf(first + "/Songs/a.m8s"));
    EXPECT_NE(inodeOf(second + "/Instruments/bass.m8i"), inodeOf(first + "/Instruments/bass.m8i"));
    EXPECT_FALSE(QFile::exists(second + "/Samples/snare.wav"));

    for (const QString &call : callsWhere(isDryRun) + callsWhere(isTransfer))
        EXPECT_TRUE(call.contains("--link-dest=" + first)) << call.toStdString();

    // A forced full copy links nothing.
    request.forceFullCopy = true;
    const QString third = backup().versionURL;
    EXPECT_EQ(filesIn(third), cardFiles());
    EXPECT_NE(inodeOf(third + "/Samples/kick.wav"), inodeOf(second + "/Samples/kick.wav"));
    for (const QString &call : callsWhere(isDryRun) + callsWhere(isTransfer))
        EXPECT_FALSE(call.contains("--link-dest")) << call.toStdString();
}

TEST_F(BackupRunTest, SelectiveBackupsStartFromTheLatestVersion)
{
    request.selective = true;
    request.verify = true;
    // Without a previous version a selective request backs up the whole card.
    const QString full = backup().versionURL;
    EXPECT_EQ(filesIn(full), cardFiles());
    EXPECT_FALSE(log.contains("Creating base snapshot from previous backup…"));

    tree.writeFile("card/Instruments/bass.m8i", "bass, louder");
    writeSong("Songs/a.m8s", {"Samples/kick.wav", "Samples/new.wav", "Samples/lost.wav"}, 150);
    tree.writeFile("card/Samples/new.wav", "new");
    tree.writeFile("card/Songs/b.m8s", "changed, not chosen");

    // A folder: only it comes from the card.
    request.selectedFolders = {"Instruments"};
    const QString folder = backup().versionURL;
    EXPECT_TRUE(log.contains("Creating base snapshot from previous backup…"));
    Files expected = filesIn(full);
    expected["Instruments/bass.m8i"] = "bass, louder";
    EXPECT_EQ(filesIn(folder), expected);
    EXPECT_EQ(inodeOf(folder + "/Samples/kick.wav"), inodeOf(full + "/Samples/kick.wav"));
    EXPECT_EQ(events.first(), BackupOperation::ProgressEvent::expectedBytes(std::nullopt));

    // A song: it and the samples it uses come from the card; missing samples are named.
    request.selectedFolders.clear();
    request.selectedSongs = {"Songs/a.m8s"};
    const QString song = backup().versionURL;
    expected["Songs/a.m8s"] = tree.read("card/Songs/a.m8s");
    expected["Samples/new.wav"] = "new";
    EXPECT_EQ(filesIn(song), expected);
    EXPECT_TRUE(log.contains("Skipped 1 sample reference(s) that no longer exist on the card: "
                             "Samples/lost.wav"))
        << log.join('\n').toStdString();
    const QStringList transfers = callsWhere(isTransfer);
    ASSERT_EQ(transfers.size(), 1);
    EXPECT_TRUE(transfers[0].contains("--files-from="));
    EXPECT_TRUE(transfers[0].contains("--link-dest=" + folder));
    ASSERT_EQ(callsWhere(isVerify).size(), 1);
    EXPECT_TRUE(callsWhere(isVerify)[0].contains("--files-from="));
    // The file list is gone.
    EXPECT_TRUE(QDir(FileOps::privateTemporaryFolder())
                    .entryList({"m8-files-*"}, QDir::Files | QDir::Hidden)
                    .isEmpty());

    // With a previous version, a selective request must name something.
    request.selectedSongs.clear();
    try {
        backup();
        ADD_FAILURE() << "backed up nothing";
    } catch (const BackupOperationError &error) {
        EXPECT_EQ(error.text(), "Nothing selected to back up.");
    }
    EXPECT_EQ(versionNames().size(), 3);
    EXPECT_EQ(stagingFolder(), QString());
}

} // namespace
} // namespace quillo
