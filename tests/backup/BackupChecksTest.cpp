/*
 * Checks the single steps around a backup one by one: finding the latest version, refusing
 * overlapping folders, confirming the card, estimating the space, and comparing, counting and
 * removing versions. The steps are called directly on temporary folders or literal input, without
 * a model. A missing value is reported as an empty optional, while a condition that must stop the
 * backup is thrown as an exception. The disk space test runs the real rsync but injects the free
 * capacity, so that the limit can be tested to the byte.
 */
#include "backup/BackupOperation.h"
#include "cards/CardIdentityCheck.h"
#include "core/Cancellation.h"
#include "core/MountStamp.h"
#include "core/RsyncLocations.h"
#include "core/UserFacingError.h"
#include "support/ScopedMount.h"
#include "support/TestTree.h"

#include <QDir>
#include <QLocale>
#include <QSettings>

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <system_error>

namespace quillo {

using test::TestTree;

namespace {

// Accepts whatever card it is given. The test's card is a plain folder, which the real check would
// refuse as no mounted volume.
const auto noIdentityCheck = [](const SDCard &, std::stop_token) {};

TEST(BackupChecksTest, LatestVersionIsOnlyARealVersionFolderOfTheSameSet)
{
    TestTree tree;
    const QString set = tree.mkdir("Backups/M8_1234ABCD");
    const QString version = tree.mkdir("Backups/M8_1234ABCD/backup-2024-01-02-030405");
    tree.mkdir("Backups/M8_1234ABCD/old");
    tree.writeFile("Backups/M8_1234ABCD/backup-file");
    const QString otherSet = tree.mkdir("Backups/Other_99999999/backup-2024-01-01-000000");

    struct Case {
        const char *name;
        QString linkText; // empty: no link
        std::optional<QString> expected;
    };
    // The refused links each break one rule: the other set's folder has a valid name but the wrong
    // parent, "old" is a folder with the wrong name, and "backup-file" is no folder. Accepted
    // links give the full path of the version, however the link was written.
    const Case cases[] = {
        {"bare name", "backup-2024-01-02-030405", version},
        {"absolute path", version, version},
        {"through a trailing slash and a dot", "./backup-2024-01-02-030405/", version},
        {"version of another set", otherSet, std::nullopt},
        {"not a version name", "old", std::nullopt},
        {"a file", "backup-file", std::nullopt},
        {"dangling", "backup-2099-01-01-000000", std::nullopt},
        {"no link", "", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the link of the case before; this removes the link itself and leaves its target
        // alone. In the first round there is nothing to remove, which does no harm.
        QFile::remove(set + "/latest");
        if (!c.linkText.isEmpty())
            tree.symlink(c.linkText, "Backups/M8_1234ABCD/latest");
        EXPECT_EQ(BackupOperation::latestVersionURL(set), c.expected);
    }

    // A set folder reached through a link still finds its own version, resolved.
    QFile::remove(set + "/latest");
    tree.symlink("backup-2024-01-02-030405", "Backups/M8_1234ABCD/latest");
    const QString linkedSet = tree.symlink(set, "linked-set");
    EXPECT_EQ(BackupOperation::latestVersionURL(linkedSet), version);

    // A real folder named "latest" is no link.
    QFile::remove(set + "/latest");
    tree.mkdir("Backups/M8_1234ABCD/latest");
    EXPECT_EQ(BackupOperation::latestVersionURL(set), std::nullopt);
}

TEST(BackupChecksTest, OverlapIsRefusedInBothDirectionsAndThroughLinks)
{
    TestTree tree;
    const QString card = tree.mkdir("A");
    // "AB" starts with the same text as "A" but is its neighbour, so paths have to be compared by
    // whole components and not as plain string prefixes.
    tree.mkdir("AB");
    tree.symlink(card, "link-to-A");
    struct Case {
        QString source;
        QString destination;
        bool overlaps;
    };
    // The root is a case of its own: a prefix test that adds a slash to the source would look for
    // "//" and miss that "/" contains the card.
    const Case cases[] = {
        {card, tree.path("A/Backups/M8_1"), true},
        {tree.path("A/Backups"), card, true},
        {card, card + "/", true},
        {card, tree.path("AB/Backups"), false},
        {tree.path("AB"), card, false},
        {tree.path("link-to-A"), tree.path("A/Backups"), true},
        {card, tree.path("link-to-A/x"), true},
        {"/", card, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.source + " / " + c.destination).toStdString());
        try {
            BackupOperation::checkNoOverlap(c.source, c.destination);
            // Reached only when nothing was thrown, so a case passes through either this
            // expectation or those in the handler.
            EXPECT_FALSE(c.overlaps);
        } catch (const BackupOperationError &error) {
            EXPECT_TRUE(c.overlaps);
            EXPECT_EQ(error.text(), "Source and destination must not overlap.");
        }
    }
}

TEST(BackupChecksTest, CardIdentityNeedsTheSameUuidAndMountPath)
{
    const SDCard card{"/media/user/M8", "M8", "1234-ABCD", SDCard::Kind::m8};
    // Neither a trailing slash nor a new volume name makes it another card; only the UUID and the
    // mount path count.
    SDCard sameWithSlash = card;
    sameWithSlash.mountPath += "/";
    sameWithSlash.volumeName = "Renamed";
    SDCard moved = card;
    moved.mountPath = "/media/user/M8 1";
    SDCard otherUuid = card;
    otherUuid.diskUtilUUID = "1234-ABCE";
    SDCard noUuid = card;
    noUuid.diskUtilUUID.clear();

    EXPECT_TRUE(CardIdentityCheck::sameCard(card, sameWithSlash));
    EXPECT_FALSE(CardIdentityCheck::sameCard(card, moved));
    EXPECT_FALSE(CardIdentityCheck::sameCard(card, otherUuid));
    // Two empty UUIDs are equal as text but identify nothing, so a card without one does not even
    // match itself.
    EXPECT_FALSE(CardIdentityCheck::sameCard(noUuid, noUuid));

    // A folder that is no mounted volume, or a card without a UUID, is never confirmed.
    TestTree tree;
    // The settings live in the temporary tree, so the user's own settings play no part in the
    // result.
    const QSettings settings(tree.path("Quillo.conf"), QSettings::IniFormat);
    const BackupOperation::ConfirmIdentity check = CardIdentityCheck::probe(settings);
    // The first card has a UUID, but its path is an ordinary folder; the second is a real mount
    // point without a UUID. Both must end in the same message.
    for (const SDCard &unconfirmed : {SDCard{tree.root(), "M8", "1234-ABCD", SDCard::Kind::m8},
                                      SDCard{"/", "root", "", SDCard::Kind::m8}}) {
        try {
            check(unconfirmed, {});
            ADD_FAILURE() << "confirmed " << unconfirmed.mountPath.toStdString();
        } catch (const UserFacingError &error) {
            EXPECT_EQ(error.text(), "Volume identity or mount path changed. Reconnect the card "
                                    "and select it again.");
        }
    }
    // A stop must surface as Cancelled and not as the identity error, or a cancelled backup would
    // tell the user to reconnect the card.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(check(card, stopped.get_token()), Cancelled);
}

TEST(BackupChecksTest, AFolderOnADriveThatIsNotMountedIsUnavailable)
{
    // The mount list is passed in, so the outcome depends on these strings and not on the drives
    // of the machine that runs the test.
    const QStringList mounts = {"/", "/home", "/media/ann/Drive", "/mnt"};
    struct Case {
        const char *folder;
        bool available;
    };
    // For /media/ann/Other/Backups the only listed mount above it is "/", so the drive that should
    // be at /media/ann/Other is absent and a backup would land on the system disk. /media/ann
    // itself is available, because it is the parent of mount points and not a drive's folder.
    for (const Case &c : {
             Case{"/home/ann/Backups", true},
             Case{"/media/ann/Drive/Backups", true},
             Case{"/media/ann/Drive", true},
             Case{"/media/ann/Other/Backups", false},
             Case{"/media/ann/Other", false},
             Case{"/run/media/ann/Other/Backups", false},
             Case{"/mnt/anything/Backups", true}, // /mnt itself is a mounted drive here
             Case{"/media/ann", true},
         }) {
        EXPECT_EQ(BackupOperation::backupLocationAvailable(c.folder, mounts), c.available)
            << c.folder;
    }
    // The same kind of path as /mnt/anything above, but with /mnt not mounted: now /mnt/usb counts
    // as a drive that is absent.
    EXPECT_FALSE(BackupOperation::backupLocationAvailable("/mnt/usb/Backups", {"/"}));
}

TEST(BackupChecksTest, StatisticsValuesAreReadFromTheFirstMatchingLineOnly)
{
    struct Case {
        const char *name;
        QStringList lines;
        // Empty means that the value is unknown, which differs from 0, a real result when nothing
        // needs copying. An expectation written as {} in the cases is empty too.
        std::optional<qint64> bytes;
        std::optional<qint64> files;
    };
    // Similar lines such as "Number of files" and "Total file size" must not match. Commas are
    // dropped, so 209,715,200 reads as 209715200, while signs and units such as 1.2M make the
    // value unknown. An unreadable first match is final: "?" gives no count although a later line
    // says 3. The value in "too large" is one above the largest qint64.
    const Case cases[] = {
        {"rsync's dry run",
         {"Number of files: 2,345 (reg: 2,000, dir: 345)", "Number of created files: 2,344",
          "Number of regular files transferred: 2,000", "Total file size: 209,715,200 bytes",
          "Total transferred file size: 209,715,200 bytes"},
         209'715'200,
         2000},
        {"zero", {"Total transferred file size: 0 bytes", "Number of files transferred: 0"}, 0, 0},
        {"older rsync's file line", {"Number of files transferred: 12"}, std::nullopt, 12},
        {"human-readable size", {"Total transferred file size: 1.2M bytes"}, std::nullopt, {}},
        {"signed",
         {"Total transferred file size: -5 bytes", "Number of files transferred: +5"},
         std::nullopt,
         std::nullopt},
        {"only the first line counts",
         {"Total transferred file size: x bytes", "Total transferred file size: 7 bytes",
          "Number of regular files transferred: ?", "Number of files transferred: 3"},
         std::nullopt,
         std::nullopt},
        {"no colon", {"Total transferred file size 7 bytes"}, std::nullopt, {}},
        {"spaces and tabs around", {"Total transferred file size:\t 42 \t"}, 42, {}},
        {"too large",
         {"Total transferred file size: 9,223,372,036,854,775,808 bytes"},
         std::nullopt,
         {}},
        {"largest",
         {"Total transferred file size: 9223372036854775807 bytes"},
         9'223'372'036'854'775'807,
         {}},
        {"nothing", {}, std::nullopt, std::nullopt},
    };
    // Both parsers read the same lines, so a case also shows that a bad size does not spoil a good
    // count, and the other way round.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BackupOperation::parseTransferredBytes(c.lines), c.bytes);
        EXPECT_EQ(BackupOperation::parseTransferredFileCount(c.lines), c.files);
    }
}

// The real rsync dry run of a small card against a folder whose free space the test decides.
TEST(BackupChecksTest, DiskSpaceNeedsTheEstimatePlusTheMargin)
{
    TestTree tree;
    tree.writeFile("card/System/STARTUP.m8s", "M8VERSION");
    tree.writeFileOfSize("card/Samples/a.wav", 300'000);
    tree.writeFileOfSize("card/Songs/b.m8s", 6);
    const QString staging = tree.mkdir("Backups/M8_1234ABCD/.incomplete-X");
    BackupOperation::Request request;
    request.card = {tree.path("card"), "M8", "1234-ABCD", SDCard::Kind::m8};
    request.baseURL = tree.path("Backups");
    request.rsyncPath = QString::fromLatin1(kSystemRsyncPath);

    QStringList log;
    QStringList rsyncArguments;
    // Runs the check with a chosen free capacity; an empty one stands for a file system that gives
    // no answer. The log is cleared first, so it holds the lines of the last run only. The runner
    // passes everything on to the real one and just keeps the arguments.
    const auto check = [&](std::optional<qint64> capacity) {
        log.clear();
        return BackupOperation::checkDiskSpace(
            request, staging, std::nullopt, [&](const QString &line) { log.append(line); },
            [&](const QString &rsync, const QStringList &arguments,
                const BackupOperation::LineHandler &onLine, std::stop_token stop) {
                rsyncArguments = arguments;
                return BackupOperation::runProcessWithSharedRunner(rsync, arguments, onLine, stop);
            },
            noIdentityCheck, {}, [capacity](const QString &) { return capacity; });
    };

    // An unknown capacity does not stop the backup, and the estimate is still returned; the exact
    // limit below is built from it.
    const BackupOperation::TransferEstimate estimate = check(std::nullopt);
    EXPECT_EQ(log, (QStringList{"Checking disk space…", "Disk space check skipped: rsync did not "
                                                        "report a transfer size."}));
    ASSERT_TRUE(estimate.bytes);
    // The two sized files make 300,000 + 6 bytes; the marker adds its own few, hence a lower
    // bound.
    EXPECT_GE(*estimate.bytes, 300'006); // a.wav, b.m8s and the card's marker
    // Only regular files count; the folders that rsync would create are not included.
    EXPECT_EQ(estimate.files, 3);
    // "--stats" makes rsync print the lines that the parsers read, and the "n" in "-an" makes it a
    // dry run.
    EXPECT_TRUE(rsyncArguments.contains("--stats"));
    EXPECT_TRUE(rsyncArguments.contains("-an"));

    // The limit is inclusive: free space equal to the estimate plus the margin passes, and one
    // byte less is refused below.
    const qint64 enough = *estimate.bytes + BackupOperation::kDiskSpaceMargin;
    EXPECT_EQ(check(enough), estimate);
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[1].startsWith("Estimated transfer: ")) << log[1].toStdString();
    EXPECT_TRUE(log[1].contains(", available: "));
    try {
        check(enough - 1);
        ADD_FAILURE() << "one byte short passed";
    } catch (const BackupOperationError &error) {
        EXPECT_EQ(error.text(), "Not enough disk space for this backup.");
    }
    // The dry run wrote nothing.
    EXPECT_TRUE(QDir(staging).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    // The real capacity of the temporary folder's file system is read.
    EXPECT_GT(BackupOperation::availableCapacity(staging).value_or(0), 0);
    EXPECT_EQ(BackupOperation::availableCapacity(tree.path("missing")), std::nullopt);
}

TEST(BackupChecksTest, ComparisonWarnsOnlyAboutAFarSmallerOrUnreadableVersion)
{
    // Holds the default locale in force now. It is shared by the whole process, so it has to be
    // put back before other tests run.
    const QLocale saved;
    // German groups digits with a dot, as in 1.234, so a count formatted with the default locale
    // would fail here.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(BackupOperation::formatCount(1234), "1,234");
    EXPECT_EQ(BackupOperation::formatCount(5678), "5,678");
    EXPECT_EQ(BackupOperation::formatCount(0), "0");
    QLocale::setDefault(saved);

    TestTree tree;
    // Makes a version folder with the given number of songs; with 0 the folder exists but is
    // empty.
    const auto version = [&](const QString &name, int files) {
        const QString folder = tree.mkdir(name);
        for (int i = 0; i < files; ++i)
            tree.writeFile(name + QStringLiteral("/Songs/%1.m8s").arg(i));
        return folder;
    };
    struct Case {
        int previous;
        int now;
        bool warns;
    };
    // The cases fix two limits. The count must fall below half: from 10, 5 is exactly half and
    // stays silent, while 4 warns, as does 14 from 30. The previous version must also be large
    // enough: 9 files shrinking to 0 give no warning.
    for (const Case &c : {Case{9, 0, false}, Case{10, 5, false}, Case{10, 4, true},
                          Case{30, 14, true}, Case{0, 0, false}}) {
        SCOPED_TRACE(QStringLiteral("%1 then %2").arg(c.previous).arg(c.now).toStdString());
        // Both numbers go into the folder name, so that no case counts files left by another.
        const QString previous =
            version(QStringLiteral("p%1-%2").arg(c.previous).arg(c.now), c.previous);
        const QString now = version(QStringLiteral("n%1-%2").arg(c.previous).arg(c.now), c.now);
        const std::optional<QString> warning =
            BackupOperation::compareWithPrevious(now, previous, {});
        if (!c.warns) {
            EXPECT_EQ(warning, std::nullopt);
            continue;
        }
        EXPECT_EQ(warning,
                  QStringLiteral("Backup saved, but it holds far fewer files than the previous one "
                                 "(%1 vs %2). Older backups were kept — check the card.")
                      .arg(c.now)
                      .arg(c.previous));
    }

    const QString now = version("now", 3);
    // A first backup has nothing to be compared with, so there is no warning.
    EXPECT_EQ(BackupOperation::compareWithPrevious(now, std::nullopt, {}), std::nullopt);
    // The new backup is already saved at this point, so a previous version that can't be read
    // leads to a warning and not to an exception.
    const std::optional<QString> unreadable =
        BackupOperation::compareWithPrevious(now, tree.path("gone"), {});
    // The counting error's own text ends in a period, and the warning adds its own.
    EXPECT_EQ(unreadable, "Backup saved, but it could not be compared with the previous one: "
                          "Could not read " +
                              tree.path("gone") + ".. Older backups were kept.");

    // Unlike a read error, a stop is not turned into a warning; it passes through to the caller.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(BackupOperation::compareWithPrevious(now, version("p", 2), stopped.get_token()),
                 Cancelled);
}

TEST(BackupChecksTest, CountingSkipsTheNoteTheSizesAndLinks)
{
    TestTree tree;
    tree.writeFile("v/.m8backup-note", "note");
    EXPECT_EQ(BackupOperation::countBackupFiles(tree.path("v"), {}), 0);

    tree.writeFile("v/.m8backup-sizes.json", "{}");
    tree.writeFile("v/Songs/.hidden.m8s");
    tree.writeFile("v/Songs/deep/a.m8s");
    tree.writeFile("v/Songs/deep/.m8backup-note"); // skipped by name, wherever it is
    tree.writeFile("v/.Trash-0/files/x");
    tree.mkdir("v/Empty");
    // Following the links would count a.m8s once more through the first and both songs again
    // through the second, giving 6 instead of 3.
    tree.symlink(tree.path("v/Songs/deep/a.m8s"), "v/link.m8s");
    tree.symlink(tree.path("v/Songs"), "v/linked-folder");
    // The three are .hidden.m8s, deep/a.m8s and the file x in .Trash-0, so hidden files and hidden
    // folders do count.
    EXPECT_EQ(BackupOperation::countBackupFiles(tree.path("v"), {}), 3);

    try {
        // A missing folder must throw: a count of 0 could not be told from an empty version.
        BackupOperation::countBackupFiles(tree.path("missing"), {});
        ADD_FAILURE() << "counted a missing folder";
    } catch (const BackupOperationError &error) {
        EXPECT_EQ(error.text(), "Could not read " + tree.path("missing") + ".");
    }
}

// Three forms with different rules: recreateFolder empties an existing folder and keeps it,
// removeItem insists that the item exists, and removeIfPresent accepts a missing path or no path
// at all.
TEST(BackupChecksTest, RemovalForms)
{
    TestTree tree;
    tree.writeFile("staging/Songs/a.m8s", "a");
    const QString target = tree.writeFile("kept/file", "k");
    tree.symlink(tree.path("kept"), "staging/link");

    BackupOperation::recreateFolder(tree.path("staging"));
    EXPECT_TRUE(
        QDir(tree.path("staging"))
            .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QFile::exists(target)); // a link is removed, never followed
    // The folder has to exist already; a missing one is an error and is not created, whether its
    // parent exists or not.
    EXPECT_THROW(BackupOperation::recreateFolder(tree.path("missing")), std::system_error);
    EXPECT_THROW(BackupOperation::recreateFolder(tree.path("no/parent")), std::system_error);

    const QString link = tree.symlink(tree.path("kept"), "link");
    BackupOperation::removeItem(link);
    // Asks about the link itself; a plain existence test would follow it and answer for the
    // target.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFile::exists(target));
    // Given the real folder, the same call removes it with its contents, and a second call on the
    // now missing path throws.
    BackupOperation::removeItem(tree.path("kept"));
    EXPECT_FALSE(tree.exists("kept"));
    EXPECT_THROW(BackupOperation::removeItem(tree.path("kept")), std::system_error);

    EXPECT_NO_THROW(BackupOperation::removeIfPresent(std::nullopt));
    EXPECT_NO_THROW(BackupOperation::removeIfPresent(tree.path("kept")));
    BackupOperation::removeIfPresent(tree.path("staging"));
    EXPECT_FALSE(tree.exists("staging"));
}

} // namespace
} // namespace quillo
