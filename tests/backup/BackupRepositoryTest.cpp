/*
 * Exercises the life of backup versions on a real folder tree: a staging folder is made and
 * locked, filled, renamed to a dated version, listed, measured, pruned and moved to the Trash. A
 * set folder holds the versions and a "latest" link, and most tests look at the set's raw entries
 * afterwards, so leftovers and unwanted deletions show up. Two pieces of state are shared across
 * the process: the change notifications, which a spy counts, and the registry of versions in use,
 * whose entries a test has to release. Several tests rely on real file system behaviour such as
 * hard links, FIFOs and permission bits.
 */
#include "backup/BackupRepository.h"

#include "backup/BackupVersionsInUse.h"
#include "core/AppNotifications.h"
#include "core/Cancellation.h"
#include "platform/Trash.h"
#include "support/NoAccessOverride.h"
#include "support/ScopedEnv.h"
#include "support/ScopedMount.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <system_error>
#include <unistd.h>

namespace quillo {

namespace {

QDateTime localTime(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own tree
// holding one empty set, and with a notification spy that has counted nothing yet.
class BackupRepositoryTest : public ::testing::Test
{
protected:
    // A version folder in the set with one song in it.
    QString makeVersion(const QString &name)
    {
        // The song's content is the version's own name, which lets a test tell after a move which
        // version it came from. A dated name also fixes the size at 24 bytes.
        tree.writeFile(QStringLiteral("Backups/M8_1234ABCD/") + name +
                           QStringLiteral("/Songs/a.m8s"),
                       name.toUtf8());
        return set + QLatin1Char('/') + name;
    }

    // The names of the set's entries, hidden ones included, sorted.
    QStringList setEntries() const
    {
        // Qt leaves out links whose target is missing unless QDir::System is given, and a broken
        // "latest" link is one of the things these tests must see.
        return QDir(set).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    QStringList listedNames() const
    {
        QStringList names;
        for (const BackupVersion &version : BackupRepository::listVersions(set))
            names.append(version.folderName);
        return names;
    }

    std::optional<QString> rawLatestText() const
    {
        // The link's own text is read, so a link with a missing target works too. readlink() adds
        // no terminating zero, which is why the length is passed on.
        char buffer[4096];
        const ssize_t n = ::readlink(QFile::encodeName(set + QStringLiteral("/latest")).constData(),
                                     buffer, sizeof buffer);
        if (n < 0)
            return std::nullopt;
        return QFile::decodeName(QByteArray(buffer, n));
    }

    // Members are initialised in the order of their declaration: the tree has to exist before the
    // folders in it are made, and the base folder before the repository that takes it.
    test::TestTree tree;
    const QString base = tree.mkdir(QStringLiteral("Backups"));
    const QString set = tree.mkdir(QStringLiteral("Backups/M8_1234ABCD"));
    BackupRepository repository{base};
    // AppNotifications is one object for the whole process. The spy counts only the signals sent
    // during its own lifetime.
    QSignalSpy notifications{&AppNotifications::instance(), &AppNotifications::backupsDidChange};
};

// The reason the call was refused with; nothing when it was not refused.
std::optional<VersionTrashRefusal::Reason> refusalOf(const std::function<void()> &call)
{
    // Only a refusal is turned into a value. Any other exception passes through and fails the
    // calling test, so an unexpected error cannot be mistaken for "not refused".
    try {
        call();
    } catch (const VersionTrashRefusal &refusal) {
        return refusal.reason();
    }
    return std::nullopt;
}

} // namespace

// ---- listing ---------------------------------------------------------------------------------

TEST_F(BackupRepositoryTest, ListsSetsAndVersionsNewestFirstWithUndatedLast)
{
    // A missing base folder lists as no sets, whereas listing the versions of a missing set
    // throws, as the end of this test shows.
    EXPECT_TRUE(BackupRepository(tree.path(QStringLiteral("missing"))).listBackupSets().isEmpty());

    makeVersion(QStringLiteral("backup-2024-01-02-100000"));
    makeVersion(QStringLiteral("backup-garbage"));
    makeVersion(QStringLiteral("backup-2024-01-03-090000"));
    makeVersion(QStringLiteral("backup-2024-01-01-120000"));
    makeVersion(QStringLiteral(".incomplete-1"));
    // Decoys that have the right name but are not real folders: a file and a link, both dated
    // later than the real versions, so that either would come first in the list if it were
    // accepted.
    tree.writeFile(QStringLiteral("Backups/M8_1234ABCD/backup-2024-01-05-000000"), "a file");
    tree.symlink(set + QStringLiteral("/backup-2024-01-01-120000"),
                 QStringLiteral("Backups/M8_1234ABCD/backup-2024-01-04-000000"));
    tree.symlink(QStringLiteral("backup-2024-01-02-100000"),
                 QStringLiteral("Backups/M8_1234ABCD/latest"));
    tree.mkdir(QStringLiteral("Backups/alpha_99999999"));
    tree.mkdir(QStringLiteral("Backups/.edits/x"));
    tree.writeFile(QStringLiteral("Backups/notes.txt"), "not a set");
    tree.symlink(set, QStringLiteral("Backups/Linked_00000000"));

    const QList<BackupSet> sets = repository.listBackupSets();
    ASSERT_EQ(sets.size(), 2);
    EXPECT_EQ(sets[0].folderName, QStringLiteral("M8_1234ABCD")); // upper case first
    // The volume name is the part of the folder name before the identifier: "M8_1234ABCD" gives
    // "M8".
    EXPECT_EQ(sets[0].volumeName, QStringLiteral("M8"));
    EXPECT_EQ(sets[0].rootURL, set);
    EXPECT_EQ(sets[0].id, set);
    EXPECT_EQ(sets[1].folderName, QStringLiteral("alpha_99999999"));
    EXPECT_TRUE(sets[1].versions.isEmpty());

    QStringList names;
    QStringList latest;
    for (const BackupVersion &version : sets[0].versions) {
        names.append(version.folderName);
        if (version.isLatest)
            latest.append(version.folderName);
    }
    // The versions were created out of order, so this order must come from the dates in their
    // names. A name without a readable date is still a version and comes after the dated ones.
    EXPECT_EQ(names, QStringList({QStringLiteral("backup-2024-01-03-090000"),
                                  QStringLiteral("backup-2024-01-02-100000"),
                                  QStringLiteral("backup-2024-01-01-120000"),
                                  QStringLiteral("backup-garbage")}));
    EXPECT_EQ(latest, QStringList{QStringLiteral("backup-2024-01-02-100000")});
    EXPECT_EQ(sets[0].versions[0].url, set + QStringLiteral("/backup-2024-01-03-090000"));

    // The undated version counts, the staging folder and the decoys do not. An empty set and a
    // missing one both give nothing instead of 0, so a caller cannot tell them apart here.
    EXPECT_EQ(BackupRepository::versionCount(set), 4);
    EXPECT_EQ(BackupRepository::versionCount(base + QStringLiteral("/alpha_99999999")),
              std::nullopt);
    EXPECT_EQ(BackupRepository::versionCount(base + QStringLiteral("/missing")), std::nullopt);
    EXPECT_TRUE(BackupRepository::containsBackups(base));
    // The question is about a base folder that holds sets. A set folder contains versions directly
    // and therefore does not qualify.
    EXPECT_FALSE(BackupRepository::containsBackups(set));
    EXPECT_FALSE(BackupRepository::containsBackups(tree.path(QStringLiteral("missing"))));
    EXPECT_THROW(BackupRepository::listVersions(base + QStringLiteral("/missing")),
                 std::system_error);
}

TEST_F(BackupRepositoryTest, LatestFlagComesFromTheLinkTextAlone)
{
    makeVersion(QStringLiteral("backup-2024-01-01-120000"));
    makeVersion(QStringLiteral("backup-2024-01-02-120000"));
    struct Case {
        const char *name;
        std::optional<QString> linkText; // nothing: no link at all
        QStringList expected;
    };
    // Only the last part of the link text is compared with the version names, and a trailing slash
    // is ignored. The path into /elsewhere thus marks the version of the same name in this set,
    // although the link itself leads nowhere.
    const Case cases[] = {
        {"no link", std::nullopt, {}},
        {"bare name",
         QStringLiteral("backup-2024-01-01-120000"),
         {QStringLiteral("backup-2024-01-01-120000")}},
        {"path into another folder whose target is gone",
         QStringLiteral("/elsewhere/backup-2024-01-02-120000/"),
         {QStringLiteral("backup-2024-01-02-120000")}},
        {"name of no version", QStringLiteral("backup-2023-01-01-000000"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The link of the previous case has to go first, since a new link cannot be created over
        // an existing one. In the first case there is nothing to remove, and the result is
        // ignored.
        QFile::remove(set + QStringLiteral("/latest"));
        if (c.linkText)
            tree.symlink(*c.linkText, QStringLiteral("Backups/M8_1234ABCD/latest"));
        QStringList latest;
        for (const BackupVersion &version : BackupRepository::listVersions(set))
            if (version.isLatest)
                latest.append(version.folderName);
        EXPECT_EQ(latest, c.expected);
    }
}

// ---- staging and publishing ------------------------------------------------------------------

TEST_F(BackupRepositoryTest, PublishRenamesTheStagingFolderAndMovesLatestOverIt)
{
    // With the set folder gone, makeStagingDirectory() has to create it along with the staging
    // folder. The base folder still exists.
    QDir(set).removeRecursively();
    const QString staging = repository.makeStagingDirectory(set);
    // The name is the prefix followed by a UUID in upper case, which keeps the staging folders of
    // separate runs apart.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^\\.incomplete-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(QFileInfo(staging).fileName())
                    .hasMatch())
        << staging.toStdString();
    // The staging folder sits directly in the set, so publishing is a rename within one folder and
    // no data has to be copied.
    EXPECT_EQ(QFileInfo(staging).path(), set);
    EXPECT_TRUE(QDir(staging).isEmpty());
    // writeFile() is given a path relative to the tree's root, while the staging path is absolute.
    tree.writeFile(QDir(tree.root()).relativeFilePath(staging) + QStringLiteral("/Songs/a.m8s"),
                   "song");

    const QDateTime noon = localTime(2024, 5, 1, 12, 0, 0);
    const QString first = repository.publish(staging, set, noon);
    EXPECT_EQ(first, set + QStringLiteral("/backup-2024-05-01-120000"));
    EXPECT_EQ(tree.read(QStringLiteral("Backups/M8_1234ABCD/backup-2024-05-01-120000/Songs/a.m8s")),
              "song");
    EXPECT_FALSE(QFileInfo::exists(staging));
    // The link text is the bare version name, so the link still works when the whole set folder is
    // moved elsewhere.
    EXPECT_EQ(rawLatestText(), QStringLiteral("backup-2024-05-01-120000"));
    ASSERT_EQ(notifications.size(), 1);
    EXPECT_EQ(notifications[0][0].toString(), base);

    // The same second again, then a clock set back: each new name is one second past the newest.
    makeVersion(QStringLiteral("backup-garbage"));
    // 12:00:00 is already taken, so the second version becomes 12:00:01. The third is asked for
    // with a date in April, before the newest version, and becomes 12:00:02. The undated
    // "backup-garbage" has no date to count from and does not disturb this.
    const QString second = repository.publish(repository.makeStagingDirectory(set), set, noon);
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("backup-2024-05-01-120001"));
    const QString third = repository.publish(repository.makeStagingDirectory(set), set,
                                             localTime(2024, 4, 1, 8, 0, 0));
    EXPECT_EQ(QFileInfo(third).fileName(), QStringLiteral("backup-2024-05-01-120002"));
    EXPECT_EQ(rawLatestText(), QStringLiteral("backup-2024-05-01-120002"));
    EXPECT_EQ(listedNames().first(), QStringLiteral("backup-2024-05-01-120002"));

    // A cancelled publish leaves its staging folder where it was.
    const QString cancelled = repository.makeStagingDirectory(set);
    // The stop is requested before the call, so publish() must notice it before the rename. No
    // temporary ".latest-" link may be left either.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(repository.publish(cancelled, set, noon, stopped.get_token()), Cancelled);
    EXPECT_TRUE(QFileInfo(cancelled).isDir());
    EXPECT_EQ(setEntries().filter(QStringLiteral(".latest-")), QStringList());
}

TEST_F(BackupRepositoryTest, PublishNeverReplacesAnItemOfTheSameName)
{
    // A file holds 12:00:00 and a broken link holds 12:00:01, so the first free name is 12:00:02.
    // A check that follows links would take the second name for free, because the link's target
    // does not exist.
    tree.writeFile(QStringLiteral("Backups/M8_1234ABCD/backup-2024-05-01-120000"), "a file");
    tree.symlink(tree.path(QStringLiteral("nowhere")),
                 QStringLiteral("Backups/M8_1234ABCD/backup-2024-05-01-120001"));

    const QString published = repository.publish(repository.makeStagingDirectory(set), set,
                                                 localTime(2024, 5, 1, 12, 0, 0));
    EXPECT_EQ(QFileInfo(published).fileName(), QStringLiteral("backup-2024-05-01-120002"));
    EXPECT_EQ(tree.read(QStringLiteral("Backups/M8_1234ABCD/backup-2024-05-01-120000")), "a file");
    EXPECT_TRUE(QFileInfo(set + QStringLiteral("/backup-2024-05-01-120001")).isSymLink());
}

TEST_F(BackupRepositoryTest, PublishInTheRepeatedHourOfAutumnNamesTheNewestVersion)
{
    // The version's name holds local time without an offset, so the result depends on the time
    // zone, which has to be fixed for the test.
    const test::ScopedEnv berlin("TZ", QByteArray("Europe/Berlin"));
    // 02:30 in summer time, before the clocks went back from 03:00 to 02:00.
    makeVersion(QStringLiteral("backup-2024-10-27-023000"));
    // 02:10 in winter time: an hour later, though its local time reads earlier.
    const QDateTime later = QDateTime(QDate(2024, 10, 27), QTime(1, 10, 0), Qt::UTC);

    // 01:10 UTC is 02:10 local time, and a name built from that would sort before 02:30. The new
    // version would then not be listed as the newest, so it is named one second past the existing
    // one, 02:30:01.
    const QString published = repository.publish(repository.makeStagingDirectory(set), set, later);
    EXPECT_EQ(QFileInfo(published).fileName(), QStringLiteral("backup-2024-10-27-023001"));
    EXPECT_EQ(listedNames().first(), QStringLiteral("backup-2024-10-27-023001"));
}

TEST_F(BackupRepositoryTest, PublishRefusesWhatIsNoStagingFolderOfTheSet)
{
    // Each path breaks one rule: right name but another set, right set but a version's name, then
    // a link, a file and a missing path, all three with a proper staging name. The link leads to a
    // real folder, so only a check that does not follow links refuses it.
    const QString foreign = tree.mkdir(QStringLiteral("Backups/Other_00000000/.incomplete-A"));
    const QString named = makeVersion(QStringLiteral("backup-2024-01-01-000000"));
    const QString link = tree.symlink(foreign, QStringLiteral("Backups/M8_1234ABCD/.incomplete-L"));
    const QString file = tree.writeFile(QStringLiteral("Backups/M8_1234ABCD/.incomplete-F"), "x");
    const QString missing = set + QStringLiteral("/.incomplete-M");
    struct Case {
        QString staging;
        QString message;
    };
    const Case cases[] = {
        {foreign,
         QStringLiteral("Staging directory %1 is not inside backup set %2.").arg(foreign, set)},
        {named, QStringLiteral("Refusing to publish backup-2024-01-01-000000: not a staging "
                               "directory.")},
        {link, QStringLiteral("Staging path %1 is not a directory (symbolic links are never "
                              "published).")
                   .arg(link)},
        {file, QStringLiteral("Staging path %1 is not a directory (symbolic links are never "
                              "published).")
                   .arg(file)},
        {missing, QStringLiteral("Staging path %1 is not a directory (symbolic links are never "
                                 "published).")
                      .arg(missing)},
    };
    // The entries are recorded now, after all the decoys are in place, to show later that no
    // refused call renamed or added anything.
    const QStringList before = setEntries();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.staging.toStdString());
        try {
            repository.publish(c.staging, set, QDateTime::currentDateTime());
            // Reached only when publish() did not throw, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << "published";
        } catch (const BackupRepositoryError &error) {
            EXPECT_EQ(error.code(), 22);
            EXPECT_EQ(QString::fromStdString(error.what()), c.message);
        }
    }
    EXPECT_EQ(setEntries(), before);
    // The folder in the other set has to stay where it was, and refused calls must not announce a
    // change.
    EXPECT_TRUE(QFileInfo(foreign).isDir());
    EXPECT_TRUE(notifications.isEmpty());
}

// The folder is renamed first and the link is moved afterwards. When the second step fails the
// backup is already published, so the error carries the version's path and callers can still treat
// the version as present.
TEST_F(BackupRepositoryTest, PublishReportsALatestLinkThatCannotBeReplacedAfterPublishing)
{
    // A folder in the link's place cannot be replaced by a link.
    tree.writeFile(QStringLiteral("Backups/M8_1234ABCD/latest/x"), "x");
    const QString staging = repository.makeStagingDirectory(set);
    try {
        repository.publish(staging, set, localTime(2024, 5, 1, 12, 0, 0));
        ADD_FAILURE() << "no failure";
    } catch (const BackupRepository::LatestLinkFailure &failure) {
        EXPECT_EQ(failure.versionURL, set + QStringLiteral("/backup-2024-05-01-120000"));
        EXPECT_STREQ(failure.what(), "Atomic symlink rename failed: Is a directory");
        // The cause travels inside the failure as an exception pointer. Rethrowing it is the way
        // to see its type and its error code.
        try {
            std::rethrow_exception(failure.underlying);
        } catch (const BackupRepositoryError &underlying) {
            EXPECT_EQ(underlying.code(), EISDIR);
        }
    }
    EXPECT_TRUE(QFileInfo(set + QStringLiteral("/backup-2024-05-01-120000")).isDir());
    // The new version is announced in spite of the link failure, because the set did change.
    EXPECT_EQ(notifications.size(), 1);
    EXPECT_EQ(setEntries(),
              QStringList({QStringLiteral("backup-2024-05-01-120000"), QStringLiteral("latest")}));
}

TEST_F(BackupRepositoryTest, StagingNeverCreatesAMissingBaseFolderUnlessAllowed)
{
    // Not even the parent "drive" exists, as when a drive is not connected. Creating the path here
    // would put backups on the wrong disk, so the call has to fail and leave no folder behind.
    const QString unplugged = tree.path(QStringLiteral("drive/Backups"));
    BackupRepository unpluggedRepository(unplugged);
    try {
        unpluggedRepository.makeStagingDirectory(unplugged + QStringLiteral("/M8_1234ABCD"));
        ADD_FAILURE() << "made a staging folder";
    } catch (const BackupRepositoryError &error) {
        EXPECT_EQ(QString::fromStdString(error.what()),
                  QStringLiteral("The backup folder %1 does not exist. Connect the drive that "
                                 "holds it, or choose another backup folder.")
                      .arg(unplugged));
    }
    EXPECT_FALSE(tree.exists(QStringLiteral("drive")));

    // The default folder may be made, but only the folder itself.
    const QString home = tree.path(QStringLiteral("home/Backups"));
    // Permission to create covers the last level only. While "home" is missing the call throws,
    // and once it exists "Backups", the set and the staging folder are all made.
    BackupRepository allowed(home, BackupRepository::BaseFolderCreation::allowed);
    EXPECT_THROW(allowed.makeStagingDirectory(home + QStringLiteral("/M8_1234ABCD")),
                 std::system_error);
    EXPECT_FALSE(tree.exists(QStringLiteral("home")));
    tree.mkdir(QStringLiteral("home"));
    const QString staging = allowed.makeStagingDirectory(home + QStringLiteral("/M8_1234ABCD"));
    EXPECT_TRUE(BackupRepository::isRealDirectory(staging));

    // A base folder that is a file.
    const QString file = tree.writeFile(QStringLiteral("file"), "x");
    // The path exists but is a file. This has to surface as a system error and not as the message
    // about a missing backup folder.
    BackupRepository onAFile(file);
    try {
        onAFile.makeStagingDirectory(file + QStringLiteral("/M8_1234ABCD"));
        ADD_FAILURE() << "made a staging folder";
    } catch (const std::system_error &error) {
        EXPECT_EQ(error.code(), std::errc::not_a_directory);
    }
}

// ---- finding and measuring -------------------------------------------------------------------

TEST_F(BackupRepositoryTest, FindsTheVersionFolderThatHoldsAFile)
{
    const QString version = makeVersion(QStringLiteral("backup-2024-01-01-000000"));
    tree.symlink(base, QStringLiteral("BackupsLink"));
    // "Backups2" begins with the same letters as "Backups". A plain comparison of text prefixes
    // would take this file for one inside the base folder.
    tree.writeFile(QStringLiteral("Backups2/M8_1234ABCD/backup-2024-01-01-000000/Songs/a.m8s"));
    struct Case {
        QString file;
        std::optional<QString> expected;
    };
    // The file itself need not exist, since a path to "not-yet-there.m8s" still finds its version.
    // Links and ".." are resolved before comparing, and the answer is the real path of the version
    // folder. Loose files in the set, staging folders and the base folder belong to no version.
    const Case cases[] = {
        {version + QStringLiteral("/Songs/a.m8s"), version},
        {version + QStringLiteral("/Songs/not-yet-there.m8s"), version},
        {version, version},
        {tree.path(QStringLiteral("BackupsLink/M8_1234ABCD/backup-2024-01-01-000000/Songs/a.m8s")),
         version},
        {set + QStringLiteral("/other/../backup-2024-01-01-000000/Songs"), version},
        {set + QStringLiteral("/loose.txt"), std::nullopt},
        {set + QStringLiteral("/.incomplete-A/Songs/a.m8s"), std::nullopt},
        {base, std::nullopt},
        {tree.path(QStringLiteral("Backups2/M8_1234ABCD/backup-2024-01-01-000000/Songs/a.m8s")),
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        EXPECT_EQ(BackupRepository::versionFolderContaining(c.file, base), c.expected);
    }
    // Here the base folder is given through the link and the file by its real path, the reverse of
    // the linked case above. Both sides have to be resolved for them to meet.
    EXPECT_EQ(BackupRepository::versionFolderContaining(version + QStringLiteral("/Songs/a.m8s"),
                                                        tree.path(QStringLiteral("BackupsLink"))),
              version);
}

TEST_F(BackupRepositoryTest, MeasuresVisibleRegularFilesAndCachesFolderSizes)
{
    const QString version = makeVersion(QStringLiteral("backup-2024-01-01-000000")); // 24 bytes
    tree.writeFileOfSize(QStringLiteral("Backups/M8_1234ABCD/backup-2024-01-01-000000/Samples/"
                                        "kick.wav"),
                         1000);
    tree.writeFileOfSize(QStringLiteral("Backups/M8_1234ABCD/backup-2024-01-01-000000/.hidden"),
                         5000);
    tree.writeFileOfSize(QStringLiteral("Backups/M8_1234ABCD/backup-2024-01-01-000000/.dir/x"),
                         5000);
    tree.symlink(version + QStringLiteral("/Samples"),
                 QStringLiteral("Backups/M8_1234ABCD/backup-2024-01-01-000000/link"));
    // The cache is written into the version folder before measuring, to show that its own bytes do
    // not count towards the size.
    BackupRepository::writeSizesCache(version, {{QStringLiteral("Songs"), 24}});
    // 24 bytes of song and 1000 of sample make 1024. The two hidden items of 5000 bytes each, the
    // cache file and the link to "Samples" add nothing.
    EXPECT_EQ(BackupRepository::totalFileSize(version), 1024);

    const QString hiddenOnly = tree.mkdir(QStringLiteral("hidden-only"));
    tree.writeFile(QStringLiteral("hidden-only/.x"), "hidden");
    tree.symlink(version + QStringLiteral("/Samples/kick.wav"), QStringLiteral("hidden-only/l"));
    EXPECT_EQ(BackupRepository::totalFileSize(hiddenOnly), 0);
    std::stop_source stopped;
    stopped.request_stop();
    // A cancelled measurement returns 0 instead of throwing, so a caller has to look at its own
    // stop token to tell this from an empty folder.
    EXPECT_EQ(BackupRepository::totalFileSize(version, stopped.get_token()), 0);

    const QList<BackupVersion> versions{BackupVersion(version, false),
                                        BackupVersion(hiddenOnly, false)};
    const QHash<QString, qint64> measured = BackupRepository::measureSizes(versions);
    // The results are keyed by the version's path, and a version that measures 0 still gets an
    // entry.
    EXPECT_EQ(measured, (QHash<QString, qint64>{{version, 1024}, {hiddenOnly, 0}}));

    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly. It survives the round trip
    // only when sizes are read and written as integers.
    const QHash<QString, qint64> sizes{{QStringLiteral("Songs"), 24},
                                       {QStringLiteral("Samples/Drums"), 1000},
                                       {QStringLiteral("Huge"), 9007199254740993}};
    BackupRepository::writeSizesCache(version, sizes);
    EXPECT_EQ(BackupRepository::readSizesCache(version), sizes);
    const QByteArray written =
        tree.read(QStringLiteral("Backups/M8_1234ABCD/backup-2024-01-01-000000/"
                                 ".m8backup-sizes.json"));
    EXPECT_FALSE(written.contains(' ') || written.contains('\n')) << written.toStdString();

    // One unusable value spoils the whole cache: text that is not JSON, an array, a size given as
    // a string and a fractional size all read as no cache.
    for (const char *content : {"not json", "[1,2]", R"({"Songs":"24"})", R"({"Songs":1.5})"}) {
        SCOPED_TRACE(content);
        tree.writeFile(QStringLiteral("Backups/M8_1234ABCD/backup-2024-01-01-000000/"
                                      ".m8backup-sizes.json"),
                       content);
        EXPECT_EQ(BackupRepository::readSizesCache(version), std::nullopt);
    }
    EXPECT_EQ(BackupRepository::readSizesCache(hiddenOnly), std::nullopt);
    // Writing a cache for a version that is gone fails silently and must not bring its folder
    // back.
    BackupRepository::writeSizesCache(tree.path(QStringLiteral("missing")), sizes);
    EXPECT_FALSE(tree.exists(QStringLiteral("missing")));

    // A FIFO in its place is no cache and does not hold the reader up.
    const QString cache = version + QStringLiteral("/.m8backup-sizes.json");
    // The regular cache file has to go first, because mkfifo() fails on an existing path. Opening
    // a FIFO for reading normally waits for a writer, and none ever comes here, so a reader that
    // waited would hang the test.
    ASSERT_TRUE(QFile::remove(cache));
    ASSERT_EQ(::mkfifo(QFile::encodeName(cache).constData(), 0600), 0);
    EXPECT_EQ(BackupRepository::readSizesCache(version), std::nullopt);
}

TEST_F(BackupRepositoryTest, ReadsAVersionNoteTrimmedAndOnlyFromASmallTextFile)
{
    const QString version = makeVersion(QStringLiteral("backup-2024-01-01-000000"));
    const QString note = version + QStringLiteral("/.m8backup-note");
    tree.writeFile(QStringLiteral("elsewhere.txt"), "not this note");
    struct Case {
        const char *name;
        std::function<void()> make;
        std::optional<QString> expected;
    };
    // Returns a function to run later, inside the loop. The content is captured by value because
    // the temporary it comes from is gone by then.
    const auto write = [&](const QByteArray &content) {
        return [&, content] { tree.writeFile(QDir(tree.root()).relativeFilePath(note), content); };
    };
    // Outer white space is trimmed while inner line breaks stay, and a note with nothing left
    // counts as none. The byte E9 without its following bytes is invalid UTF-8. The oversized note
    // is one byte past the limit. Links are refused whatever they lead to, and /dev/zero would
    // supply data without end.
    const Case cases[] = {
        {"text", write("  before the gig \n\n"), QStringLiteral("before the gig")},
        {"lines", write("one\ntwo\n"), QStringLiteral("one\ntwo")},
        {"accents", write("caf\xC3\xA9"), QString::fromUtf8("caf\xC3\xA9")},
        {"blank", write(" \n\t "), std::nullopt},
        {"empty", write(""), std::nullopt},
        {"not UTF-8", write("caf\xE9"), std::nullopt},
        {"too large", write(QByteArray(BackupRepository::kMaxNoteBytes + 1, 'x')), std::nullopt},
        {"missing", [] {}, std::nullopt},
        {"a link",
         [&] {
             tree.symlink(tree.path(QStringLiteral("elsewhere.txt")),
                          QDir(tree.root()).relativeFilePath(note));
         },
         std::nullopt},
        {"a link to /dev/zero",
         [&] {
             tree.symlink(QStringLiteral("/dev/zero"), QDir(tree.root()).relativeFilePath(note));
         },
         std::nullopt},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(note).constData(), 0600), 0); },
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, since neither a link nor a FIFO can be created over
        // an existing item. It also makes the "missing" case true, as its own step does nothing.
        QFile::remove(note);
        c.make();
        EXPECT_EQ(BackupRepository::readNote(version), c.expected);
    }
}

// ---- rotation --------------------------------------------------------------------------------

TEST_F(BackupRepositoryTest, PruneKeepsTheNewestAndNeverAVersionInUse)
{
    // Listed from oldest to newest, so seven[0] is the version that goes first and the one that
    // the cases mark as in use.
    const QStringList seven{
        QStringLiteral("backup-2024-01-01-000000"), QStringLiteral("backup-2024-01-02-000000"),
        QStringLiteral("backup-2024-01-03-000000"), QStringLiteral("backup-2024-01-04-000000"),
        QStringLiteral("backup-2024-01-05-000000"), QStringLiteral("backup-2024-01-06-000000"),
        QStringLiteral("backup-2024-01-07-000000")};
    // The ways in which a version can be in use: named in the call by its real path, named by a
    // path through a link, or only registered in the process-wide registry.
    enum class Use { none, given, givenThroughLink, registered };
    struct Case {
        const char *name;
        QStringList versions;
        int keep;
        Use use; // the oldest version is in use this way
        QStringList gone;
    };
    // Seven versions with five to keep lose the two oldest. If the oldest is in use only seven[1]
    // goes and six remain: no newer version is removed to make up for it. A count of 0 is treated
    // as 1, so three versions lose two. An undated version ranks as the oldest.
    const Case cases[] = {
        {"two beyond the count", seven, 5, Use::none, {seven[0], seven[1]}},
        {"oldest in use", seven, 5, Use::given, {seven[1]}},
        {"oldest in use through a link", seven, 5, Use::givenThroughLink, {seven[1]}},
        {"oldest in the registry only", seven, 5, Use::registered, {seven[1]}},
        {"as many as the count", seven.mid(0, 5), 5, Use::none, {}},
        {"count below one keeps one", seven.mid(0, 3), 0, Use::none, {seven[0], seven[1]}},
        {"undated goes first",
         QStringList{QStringLiteral("backup-x")} + seven.mid(0, 2),
         2,
         Use::none,
         {QStringLiteral("backup-x")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty set, and makeVersion() creates the set folder again
        // together with the versions.
        QDir(set).removeRecursively();
        for (const QString &name : c.versions)
            makeVersion(name);
        tree.symlink(set, QStringLiteral("set-link"));
        QSet<QString> inUse;
        std::optional<BackupVersionsInUse::Use> registration;
        if (c.use == Use::given)
            inUse.insert(set + QLatin1Char('/') + seven[0]);
        // This path reaches the same folder through "set-link" but differs as text, so it protects
        // the version only if paths are resolved before they are compared.
        if (c.use == Use::givenThroughLink)
            inUse.insert(tree.path(QStringLiteral("set-link/")) + seven[0]);
        if (c.use == Use::registered)
            registration = BackupVersionsInUse::shared().acquire(set + QLatin1Char('/') + seven[0]);
        // Only what pruneVersions() announces is to be counted, so signals from earlier cases are
        // dropped.
        notifications.clear();

        repository.pruneVersions(set, c.keep, inUse);

        // The registry outlives this case. A registration left behind would protect the same path
        // in later cases and tests.
        if (registration)
            BackupVersionsInUse::shared().release(*registration);
        QFile::remove(tree.path(QStringLiteral("set-link")));
        QStringList expected = c.versions;
        for (const QString &gone : c.gone)
            expected.removeOne(gone);
        EXPECT_EQ(setEntries(), expected);
        // One notification covers the whole pruning, even when two versions went, and none is sent
        // when nothing was removed.
        EXPECT_EQ(notifications.size(), c.gone.isEmpty() ? 0 : 1);
    }
}

TEST_F(BackupRepositoryTest, PruneRepointsALatestLinkWhoseVersionWentAway)
{
    const QString oldest = makeVersion(QStringLiteral("backup-2024-01-01-000000"));
    makeVersion(QStringLiteral("backup-2024-01-02-000000"));
    makeVersion(QStringLiteral("backup-2024-01-03-000000"));
    // The link names the oldest version by its full path. Keeping one version removes its target,
    // so pruning has to move the link to the survivor, this time by bare name.
    tree.symlink(oldest, QStringLiteral("Backups/M8_1234ABCD/latest"));

    repository.pruneVersions(set, 1, {});
    EXPECT_EQ(rawLatestText(), QStringLiteral("backup-2024-01-03-000000"));
    EXPECT_EQ(setEntries(),
              QStringList({QStringLiteral("backup-2024-01-03-000000"), QStringLiteral("latest")}));
}

TEST_F(BackupRepositoryTest, RepointingOnlyRepairsALinkThatPointsAtNothing)
{
    makeVersion(QStringLiteral("backup-2024-01-01-000000"));
    // A set without a link stays without one, since repairing does not create links.
    BackupRepository::repointLatestLink(set);
    EXPECT_EQ(rawLatestText(), std::nullopt);

    tree.symlink(QStringLiteral("backup-2024-01-01-000000"),
                 QStringLiteral("Backups/M8_1234ABCD/latest"));
    makeVersion(QStringLiteral("backup-2024-01-02-000000"));
    // The link points at an existing version that is not the newest. It is intact and is left
    // alone.
    BackupRepository::repointLatestLink(set);
    EXPECT_EQ(rawLatestText(), QStringLiteral("backup-2024-01-01-000000"));

    QDir(set + QStringLiteral("/backup-2024-01-01-000000")).removeRecursively();
    QDir(set + QStringLiteral("/backup-2024-01-02-000000")).removeRecursively();
    // With both versions gone there is nothing to point at, so the broken link is removed.
    BackupRepository::repointLatestLink(set);
    EXPECT_EQ(setEntries(), QStringList());

    // A version outside the set is named by its full path.
    const QString foreign = tree.mkdir(QStringLiteral("elsewhere/backup-2024-01-03-000000"));
    // The link is created here although none existed before. Since the target is not in the set, a
    // bare name would lead nowhere. The entries are checked as well, to show that no temporary
    // link remains.
    BackupRepository::replaceSymlinkAtomically(set, foreign);
    EXPECT_EQ(rawLatestText(), foreign);
    EXPECT_EQ(setEntries(), QStringList{QStringLiteral("latest")});
}

TEST_F(BackupRepositoryTest, PreviousVersionFallsBackToTheNewestListedVersion)
{
    const QString older = makeVersion(QStringLiteral("backup-2024-01-01-000000"));
    const QString newer = makeVersion(QStringLiteral("backup-2024-01-02-000000"));
    const QString created = makeVersion(QStringLiteral("backup-2024-01-03-000000"));
    // An existing version that the caller names wins even when a newer one is there. Without one,
    // the newest version other than the one just created is taken, and an empty created path
    // excludes nothing.
    EXPECT_EQ(BackupRepository::previousVersion(set, older, created), older);
    EXPECT_EQ(BackupRepository::previousVersion(set, std::nullopt, created), newer);
    EXPECT_EQ(BackupRepository::previousVersion(set, std::nullopt, QString()), created);
    QDir(older).removeRecursively();
    QDir(newer).removeRecursively();
    // Only the version just created is left, and it cannot be its own predecessor. A missing set
    // also gives nothing here, although listVersions() throws for it.
    EXPECT_EQ(BackupRepository::previousVersion(set, std::nullopt, created), std::nullopt);
    EXPECT_EQ(
        BackupRepository::previousVersion(base + QStringLiteral("/missing"), std::nullopt, created),
        std::nullopt);
}

// ---- Trash -----------------------------------------------------------------------------------

TEST_F(BackupRepositoryTest, TrashRefusesWithoutChangingAnything)
{
    const QString only = makeVersion(QStringLiteral("backup-2024-01-01-000000"));
    const QString other = tree.mkdir(QStringLiteral("elsewhere/M8_1234ABCD/backup-x"));
    // A second version in the foreign set ensures that the refusal is due to the location and not
    // to the rule about the last version.
    tree.mkdir(QStringLiteral("elsewhere/M8_1234ABCD/backup-y"));
    const QString linkedSet = tree.symlink(set, QStringLiteral("Backups/Linked_00000000"));
    const QString linkedVersion =
        tree.symlink(only, QStringLiteral("Backups/M8_1234ABCD/backup-link"));
    tree.mkdir(QStringLiteral("Backups/M8_1234ABCD/not-a-version"));
    int trashCalls = 0;
    // Stands in for the real Trash and counts its calls. A refused version must not reach it at
    // all.
    const auto trash = [&trashCalls](const QString &) -> std::optional<QString> {
        ++trashCalls;
        return std::nullopt;
    };

    using Reason = VersionTrashRefusal::Reason;
    struct Case {
        const char *name;
        QString version;
        QString set;
        QSet<QString> pending;
        QSet<QString> inUse;
        Reason expected;
    };
    // Pending edits are given by folder name, versions in use by full path. Several cases break
    // two rules at once and so fix the order of the checks: the only version reports being in use
    // or having pending edits before it reports being the last one.
    const Case cases[] = {
        {"not named as a version",
         set + QStringLiteral("/not-a-version"),
         set,
         {},
         {},
         Reason::notABackupVersion},
        {"outside the base folder",
         other,
         tree.path(QStringLiteral("elsewhere/M8_1234ABCD")),
         {},
         {},
         Reason::notABackupVersion},
        {"in another set than given",
         only,
         base + QStringLiteral("/Other"),
         {},
         {},
         Reason::notABackupVersion},
        {"through a linked set",
         linkedSet + QStringLiteral("/backup-2024-01-01-000000"),
         linkedSet,
         {},
         {},
         Reason::notABackupVersion},
        {"a link to a version", linkedVersion, set, {}, {}, Reason::notABackupVersion},
        {"the only version, in use", only, set, {}, {only}, Reason::inUse},
        {"pending edits",
         only,
         set,
         {QStringLiteral("backup-2024-01-01-000000")},
         {},
         Reason::pendingEdits},
        {"the only version", only, set, {}, {}, Reason::lastVersion},
    };
    const QStringList before = setEntries();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusalOf([&] {
                      repository.moveVersionToTrash(c.version, c.set, c.pending, c.inUse, trash);
                  }),
                  c.expected);
    }

    // With a second version: one in the registry is refused too, then a volume without a usable
    // Trash, and any other failure of the Trash comes through as it is.
    makeVersion(QStringLiteral("backup-2024-01-02-000000"));
    // The call below passes no versions in use, so the refusal can only come from the registry. It
    // has to be released before the next calls, or they would be refused for the same reason.
    const BackupVersionsInUse::Use use = BackupVersionsInUse::shared().acquire(only);
    EXPECT_EQ(refusalOf([&] { repository.moveVersionToTrash(only, set, {}, {}, trash); }),
              Reason::inUse);
    BackupVersionsInUse::shared().release(use);
    // A missing Trash becomes a refusal with its own reason, so that it can be shown as a plain
    // message, while the I/O error below is passed on unchanged.
    const auto noTrash = [](const QString &path) -> std::optional<QString> {
        throw NoTrashError(path);
    };
    EXPECT_EQ(refusalOf([&] { repository.moveVersionToTrash(only, set, {}, {}, noTrash); }),
              Reason::noTrash);
    EXPECT_EQ(VersionTrashRefusal(Reason::noTrash).description(),
              QStringLiteral("THIS VOLUME HAS NO TRASH"));
    const auto failing = [](const QString &) -> std::optional<QString> {
        throw std::system_error(EIO, std::generic_category());
    };
    EXPECT_THROW(repository.moveVersionToTrash(only, set, {}, {}, failing), std::system_error);

    EXPECT_EQ(trashCalls, 0);
    // The second version was added by the test itself, so it is the one permitted difference from
    // the recorded entries.
    QStringList after = before + QStringList{QStringLiteral("backup-2024-01-02-000000")};
    after.sort();
    EXPECT_EQ(setEntries(), after);
    EXPECT_TRUE(notifications.isEmpty());
}

TEST_F(BackupRepositoryTest, TrashMovesOneVersionAndKeepsLatestOnTheNewest)
{
    // The calls below use the default Trash, which on Linux lies under XDG_DATA_HOME. Pointing
    // that into the test tree keeps the user's own Trash out of it and makes the target path
    // known.
    const test::ScopedEnv dataHome("XDG_DATA_HOME",
                                   QFile::encodeName(tree.mkdir(QStringLiteral("data"))));
    const QString oldest = makeVersion(QStringLiteral("backup-2024-01-01-000000"));
    makeVersion(QStringLiteral("backup-2024-01-02-000000"));
    const QString newest = makeVersion(QStringLiteral("backup-2024-01-03-000000"));
    BackupRepository::replaceSymlinkAtomically(set, newest);

    // The oldest version is not the link's target, so the link has to stay as it is after this
    // move.
    const BackupRepository::VersionTrashOutcome first =
        repository.moveVersionToTrash(oldest, set, {}, {});
    EXPECT_EQ(first.trashedURL,
              tree.path(QStringLiteral("data/Trash/files/backup-2024-01-01-000000")));
    EXPECT_EQ(first.warning, std::nullopt);
    EXPECT_EQ(tree.read(QStringLiteral("data/Trash/files/backup-2024-01-01-000000/Songs/a.m8s")),
              "backup-2024-01-01-000000");
    EXPECT_EQ(rawLatestText(), QStringLiteral("backup-2024-01-03-000000"));

    // Now the link's target itself goes, and the link must follow to the newest remaining version,
    // that of January 2. The two moves send one notification each.
    repository.moveVersionToTrash(newest, set, {}, {});
    EXPECT_EQ(rawLatestText(), QStringLiteral("backup-2024-01-02-000000"));
    EXPECT_EQ(setEntries(),
              QStringList({QStringLiteral("backup-2024-01-02-000000"), QStringLiteral("latest")}));
    EXPECT_EQ(notifications.size(), 2);
}

TEST_F(BackupRepositoryTest, TrashWarnsWhenLatestCannotBeRepairedAfterwards)
{
    makeVersion(QStringLiteral("backup-2024-01-01-000000"));
    const QString newest = makeVersion(QStringLiteral("backup-2024-01-02-000000"));
    BackupRepository::replaceSymlinkAtomically(set, newest);
    const QString trashFolder = tree.mkdir(QStringLiteral("trash"));
    // The move succeeds, then the set folder no longer takes new links.
    const auto trash = [&](const QString &path) -> std::optional<QString> {
        // The set folder is made read-only only after the rename, because moving a version out of
        // it needs write permission as well. The link repair that follows then fails.
        const QString target = trashFolder + QStringLiteral("/v");
        if (!QDir().rename(path, target))
            throw std::runtime_error("move failed");
        ::chmod(QFile::encodeName(set).constData(), 0555);
        return target;
    };
    // Permission bits do not stop a process that is privileged to override them, and this test
    // depends on mode 0555 having its effect.
    const test::NoAccessOverride noOverride;
    const BackupRepository::VersionTrashOutcome outcome =
        repository.moveVersionToTrash(newest, set, {}, {}, trash);
    ::chmod(QFile::encodeName(set).constData(), 0755);

    // The move itself succeeded, so the outcome gives the new place and the link failure comes as
    // a warning instead of an exception. Throwing would suggest that the version is still in the
    // set.
    EXPECT_EQ(outcome.trashedURL, trashFolder + QStringLiteral("/v"));
    ASSERT_TRUE(outcome.warning.has_value());
    EXPECT_TRUE(outcome.warning->startsWith(
        QStringLiteral("Moved to the Trash, but the latest link could not be updated: ")))
        << outcome.warning->toStdString();
    EXPECT_TRUE(outcome.warning->endsWith(QStringLiteral("Permission denied")));
    EXPECT_EQ(notifications.size(), 1);
}

// ---- leftovers of earlier runs ---------------------------------------------------------------

TEST_F(BackupRepositoryTest, StaleStagingRemovalGoesByTheLockOfTheFoldersRun)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Makes a staging folder with partial content and, if asked, the marker file that a failed run
    // leaves in it. The folder starts out unlocked.
    const auto staging = [&](const QString &name, bool failed) {
        const QString relative = QStringLiteral("Backups/M8_1234ABCD/") + name;
        tree.writeFile(relative + QStringLiteral("/Songs/a.m8s"), "partial");
        if (failed)
            tree.writeFile(relative + QStringLiteral("/failure.txt"), "why");
        return set + QLatin1Char('/') + name;
    };
    const QString deleting = staging(QStringLiteral(".deleting-A"), false);
    const QString running = staging(QStringLiteral(".incomplete-1"), false);
    const QString runningFailed = staging(QStringLiteral(".incomplete-2"), true);
    const QString free = staging(QStringLiteral(".incomplete-3"), false);
    const QString freeFailed = staging(QStringLiteral(".incomplete-4"), true);
    makeVersion(QStringLiteral("backup-2024-01-01-000000"));
    // Items with a leftover's name that are not real folders: two files, a link to a running
    // staging folder and a temporary "latest" link. All of them have to survive the removal.
    tree.writeFile(QStringLiteral("Backups/M8_1234ABCD/.deleting-file"), "x");
    tree.writeFile(QStringLiteral("Backups/M8_1234ABCD/.incomplete-file"), "x");
    tree.symlink(running, QStringLiteral("Backups/M8_1234ABCD/.incomplete-link"));
    tree.symlink(QStringLiteral("backup-2024-01-01-000000"),
                 QStringLiteral("Backups/M8_1234ABCD/.latest-C"));
    // Two runs still going; only one holder at a time.
    const BackupRepository::StagingLock runningLock = BackupRepository::lockStaging(running);
    const BackupRepository::StagingLock failedLock = BackupRepository::lockStaging(runningFailed);
    ASSERT_TRUE(runningLock.isHeld() && failedLock.isHeld());
    EXPECT_THROW(BackupRepository::lockStaging(running), std::system_error);
    EXPECT_THROW(BackupRepository::lockStaging(set + QStringLiteral("/.incomplete-gone")),
                 std::system_error);

    // Folders of runs that are over go at once, whatever their age; locked ones stay even
    // when old.
    EXPECT_EQ(BackupRepository::removeStaleStaging(set, now, 86400),
              QList<QString>({deleting, free, freeFailed}));
    // Three days later, with a maximum age of 86400 seconds or one day, the locked folders are
    // long past it. They still stay, one of them even with a failure marker, so a held lock
    // outranks both signs.
    EXPECT_TRUE(BackupRepository::removeStaleStaging(set, now.addDays(3), 86400).isEmpty());
    EXPECT_EQ(setEntries(),
              QStringList({QStringLiteral(".deleting-file"), QStringLiteral(".incomplete-1"),
                           QStringLiteral(".incomplete-2"), QStringLiteral(".incomplete-file"),
                           QStringLiteral(".incomplete-link"), QStringLiteral(".latest-C"),
                           QStringLiteral("backup-2024-01-01-000000")}));
    // The entry list shows only that the folder is there. Its content must not have been touched
    // either.
    EXPECT_TRUE(tree.exists(QStringLiteral("Backups/M8_1234ABCD/.incomplete-1/Songs/a.m8s")));
}

TEST_F(BackupRepositoryTest, StaleStagingWithoutALockGoesByFailureMarkerOrAge)
{
    // A folder that cannot be opened cannot be locked either. Its removal then fails for
    // the same reason, which is how these cases show that it was due.
    const QDateTime now = QDateTime::currentDateTime();
    struct Case {
        const char *name;
        mode_t mode;
        bool failed;
        QDateTime at;
        bool due;
    };
    // Mode 0000 hides even the marker from a lookup. Mode 0100 lets a file be looked up by its
    // name but still keeps the folder from being opened, so the marker can be found while locking
    // fails. With a maximum age of one day, two days on is due and the present is not.
    const Case cases[] = {
        {"young, though modified long ago: the age is the birth time", 0000, false, now, false},
        {"older than the maximum age", 0000, false, now.addDays(2), true},
        {"young with a failure marker", 0100, true, now, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString relative = QStringLiteral("Backups/M8_1234ABCD/.incomplete-1");
        tree.writeFile(relative + QStringLiteral("/Songs/a.m8s"), "partial");
        if (c.failed)
            tree.writeFile(relative + QStringLiteral("/failure.txt"), "why");
        // The modification time is set five days back while the birth time stays at the present. A
        // check by modification time would wrongly find the first case due.
        tree.setModified(relative, now.addDays(-5));
        const QString folder = tree.path(relative);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.mode), 0);
        bool threw = false;
        QList<QString> removed;
        {
            // The guard is confined to this block, so it covers the removal alone and has ended
            // when the mode is put back.
            const test::NoAccessOverride noOverride;
            try {
                removed = BackupRepository::removeStaleStaging(set, c.at, 86400);
            } catch (const std::system_error &error) {
                threw = error.code() == std::errc::permission_denied;
            }
        }
        // Access is needed again for the second removal, and the next case has to write to the
        // same folder.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        EXPECT_EQ(threw, c.due);
        EXPECT_TRUE(removed.isEmpty());
        // Once it can be locked, its free lock says that its run is over.
        EXPECT_EQ(BackupRepository::removeStaleStaging(set, now, 86400), QList<QString>{folder});
    }

    std::stop_source stopped;
    stopped.request_stop();
    // Cancelling is reported by an exception, so an interrupted run cannot pass for one that found
    // nothing. A missing set simply has nothing to remove.
    EXPECT_THROW(BackupRepository::removeStaleStaging(set, now, 86400, stopped.get_token()),
                 Cancelled);
    EXPECT_TRUE(BackupRepository::removeStaleStaging(base + QStringLiteral("/missing"), now, 86400)
                    .isEmpty());
}

TEST_F(BackupRepositoryTest, ReclaimableBytesCountOnlyFilesNoOtherVersionShares)
{
    const QString older = makeVersion(QStringLiteral("backup-2024-01-01-000000"));
    const QString newer = makeVersion(QStringLiteral("backup-2024-01-02-000000"));
    const QString unique = tree.writeFileOfSize(
        QStringLiteral("Backups/M8_1234ABCD/backup-2024-01-02-000000/Samples/new.wav"), 20000);
    const QString hidden = tree.writeFileOfSize(
        QStringLiteral("Backups/M8_1234ABCD/backup-2024-01-02-000000/.hidden/x"), 9000);
    // This file belongs to the older version and is hard-linked into the newer one below. Deleting
    // either version would free none of its 50000 bytes, so it must be absent from both results.
    const QString shared = tree.writeFileOfSize(
        QStringLiteral("Backups/M8_1234ABCD/backup-2024-01-01-000000/Samples/kick.wav"), 50000);
    tree.mkdir(QStringLiteral("Backups/M8_1234ABCD/backup-2024-01-02-000000/Samples"));
    ASSERT_EQ(::link(QFile::encodeName(shared).constData(),
                     QFile::encodeName(newer + QStringLiteral("/Samples/kick.wav")).constData()),
              0);
    tree.symlink(unique, QStringLiteral("Backups/M8_1234ABCD/backup-2024-01-02-000000/link"));
    // The cache claims 70000 bytes for "Samples". Neither that figure nor the cache file's own
    // space appears in the expected sum, although other hidden files do count.
    BackupRepository::writeSizesCache(newer, {{QStringLiteral("Samples"), 70000}});
    // Measures the space taken on disk and not the file's length: st_blocks counts units of 512
    // bytes. On a file system with 4096-byte blocks, 20000 bytes usually take five blocks, or
    // 20480 bytes.
    const auto allocated = [](const QString &path) {
        struct stat info;
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
        return static_cast<qint64>(info.st_blocks) * 512;
    };

    EXPECT_EQ(BackupRepository::reclaimableBytes(newer),
              allocated(unique) + allocated(hidden) +
                  allocated(newer + QStringLiteral("/Songs/a.m8s")));
    // Rules out a hollow match: if files took no blocks, the sums above would agree at 0 and prove
    // nothing.
    EXPECT_GT(allocated(unique), 0);
    EXPECT_EQ(BackupRepository::reclaimableBytes(older),
              allocated(older + QStringLiteral("/Songs/a.m8s")));
    std::stop_source stopped;
    stopped.request_stop();
    // Unlike totalFileSize(), which returns 0, a cancelled count throws, so a partial sum is not
    // taken for the space to be gained.
    EXPECT_THROW(BackupRepository::reclaimableBytes(newer, stopped.get_token()), Cancelled);
}

} // namespace quillo
