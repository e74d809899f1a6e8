/*
 * Tests how a backup step runs rsync and turns a failure into an error. The first tests feed fixed
 * output lines to the scan that names the side at fault, and to the line handlers that feed such
 * scans. The fixture then builds a card and a backup folder on disk and runs real rsync through
 * runGuardedRsync, with the process runner and the identity check passed in as callables. That
 * lets the later tests count runs, stop in the middle or fake a status. The order they hold to is:
 * stop request, identity check, rsync, stop request again, exit status, and only then the scan.
 */
#include "backup/BackupOperation.h"
#include "core/Cancellation.h"
#include "core/ProcessRunner.h"
#include "core/RsyncArguments.h"
#include "core/RsyncLocations.h"
#include "support/TestTree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

namespace quillo {

using test::TestTree;

namespace {

const QString kCard = QStringLiteral("/media/user/M8");
const QString kBase = QStringLiteral("/home/user/Backups");

// The scan needs an rsync line, a quoted path at or below one of the two roots, and a refusal it
// accepts. "Permission denied" counts for the calls listed here; "Operation not permitted" counts
// for opening a file and for mkdir, but not for setting times, chown, link or mkstemp. A path must
// match a root up to a component boundary, so /media/user/M80 isn't below /media/user/M8. Lines
// that name neither root are passed over: in the last case /tmp/other is skipped and the mkdir
// line decides, although a card line follows.
TEST(AccessProblemScanTest, FindsTheSideThatAPermissionFailureNames)
{
    struct Case {
        const char *name;
        QStringList lines;
        std::optional<AccessProblem> expected;
    };
    const Case cases[] = {
        {"unreadable card folder",
         {R"(rsync: [sender] opendir "/media/user/M8/Songs/locked" failed: Permission denied (13))"},
         AccessProblem::card},
        {"unreadable card file",
         {R"(rsync: [sender] send_files failed to open "/media/user/M8/Samples/a.wav": Permission denied (13))"},
         AccessProblem::card},
        {"card root itself",
         {R"(rsync: [sender] change_dir "/media/user/M8" failed: Permission denied (13))"},
         AccessProblem::card},
        {"backup root itself",
         {R"(rsync: [Receiver] mkdir "/home/user/Backups" failed: Permission denied (13))"},
         AccessProblem::backupFolder},
        {"file in the backup folder",
         {R"(rsync: [receiver] mkstemp "/home/user/Backups/M8_1234ABCD/.incomplete-X/.a.wav.Zq" failed: Permission denied (13))"},
         AccessProblem::backupFolder},
        {"only a shared leading text",
         {R"(rsync: [sender] opendir "/media/user/M8 Old/Songs" failed: Permission denied (13))",
          R"(rsync: [sender] opendir "/media/user/M80" failed: Permission denied (13))"},
         std::nullopt},
        {"open refused with EPERM",
         {R"(rsync: [sender] send_files failed to open "/media/user/M8/a.wav": Operation not permitted (1))"},
         AccessProblem::card},
        {"mkdir refused with EPERM",
         {R"(rsync: [generator] recv_generator: mkdir "/home/user/Backups/x/Songs" failed: Operation not permitted (1))"},
         AccessProblem::backupFolder},
        {"EPERM of calls a card file system cannot honour",
         {R"(rsync: [generator] failed to set times on "/media/user/M8/.": Operation not permitted (1))",
          R"(rsync: [receiver] chown "/media/user/M8/a.wav" failed: Operation not permitted (1))",
          R"(rsync: [generator] link "/home/user/Backups/x/b" => a failed: Operation not permitted (1))",
          R"(rsync: [receiver] mkstemp "/media/user/M8/.a.Zq" failed: Operation not permitted (1))"},
         std::nullopt},
        {"not an rsync line",
         {R"(  opendir "/media/user/M8/Songs" failed: Permission denied (13))"},
         std::nullopt},
        {"one double quote only",
         {R"(rsync: [sender] opendir "/media/user/M8/Songs failed: Permission denied (13))"},
         std::nullopt},
        {"another error",
         {R"(rsync: [sender] change_dir "/media/user/M8/x" failed: No such file or directory (2))"},
         std::nullopt},
        {"the first naming line decides",
         {R"(rsync: [sender] opendir "/tmp/other" failed: Permission denied (13))",
          R"(rsync: [Receiver] mkdir "/home/user/Backups/a" failed: Permission denied (13))",
          R"(rsync: [sender] opendir "/media/user/M8/b" failed: Permission denied (13))"},
         AccessProblem::backupFolder},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SDCard card{kCard, "M8", "1234-ABCD", SDCard::Kind::m8};
        EXPECT_EQ(BackupOperation::accessProblemInRsyncOutput(c.lines, card, kBase), c.expected);
        // Roots are compared in their clean form.
        const SDCard untidy{kCard + "/", "M8", "1234-ABCD", SDCard::Kind::m8};
        // The card root now ends in a slash and the backup root has a "/./" in it, while the rsync
        // lines keep the plain paths. A bare prefix comparison would fail here.
        EXPECT_EQ(
            BackupOperation::accessProblemInRsyncOutput(c.lines, untidy, "/home/user/./Backups/"),
            c.expected);
    }

    // A backup folder on the card is the card's problem.
    const SDCard card{kCard, "M8", "1234-ABCD", SDCard::Kind::m8};
    // This path lies below both roots, so the order of the two checks shows: the card is tried
    // first.
    const QStringList line = {
        R"(rsync: [Receiver] mkdir "/media/user/M8/Backups/x" failed: Permission denied (13))"};
    EXPECT_EQ(BackupOperation::accessProblemInRsyncOutput(line, card, kCard + "/Backups"),
              AccessProblem::card);
}

// The three handlers keep different amounts. The capture stores only lines with a permission error
// and forwards every line, the collector stores all, and the verification handler stores all and
// logs each with a "[verify] " prefix.
TEST(AccessProblemScanTest, LineHandlersKeepWhatTheirStepNeeds)
{
    const QStringList lines = {
        "sending incremental file list",
        R"(rsync: [sender] opendir "/x" failed: Permission denied (13))",
        R"(rsync: [generator] failed to set times on "/y": Operation not permitted (1))",
        "rsync error: some files/attrs were not transferred (code 23)",
    };
    QStringList blocked;
    QStringList forwarded;
    QStringList collected;
    QStringList verified;
    QStringList logged;
    const auto capture = BackupOperation::blockedLineCapture(
        blocked, [&](const QString &line) { forwarded.append(line); });
    const auto collect = BackupOperation::collector(collected);
    const auto verify = BackupOperation::verificationLineHandler(
        verified, [&](const QString &line) { logged.append(line); });
    // An empty forward handler is allowed: the capture then only stores.
    const auto captureOnly = BackupOperation::blockedLineCapture(blocked, {});
    for (const QString &line : lines) {
        capture(line);
        collect(line);
        verify(line);
        captureOnly(line);
    }
    // Both captures append to the same list, one after the other for each line, so every kept line
    // appears twice in a row. The set-times line is kept too, though the scan wouldn't blame a
    // side for it: the capture filters by error text, the scan by call and path. The code 23
    // summary isn't kept.
    EXPECT_EQ(blocked, (QStringList{lines[1], lines[1], lines[2], lines[2]}));
    EXPECT_EQ(forwarded, lines);
    EXPECT_EQ(collected, lines);
    EXPECT_EQ(verified, lines);
    ASSERT_EQ(logged.size(), lines.size());
    EXPECT_EQ(logged[0], "[verify] sending incremental file list");
}

// Real rsync runs on real trees. As root, rsync runs as "nobody" so that file modes bite.
class GuardedRsyncTest : public ::testing::Test
{
protected:
    // A fatal assertion in here keeps the test body from running, so no test works on a half-built
    // tree.
    void SetUp() override
    {
        // Let "nobody" reach into the test's private temporary folder.
        ASSERT_EQ(::chmod(QFile::encodeName(tree.root()).constData(), 0755), 0);
        tree.makeM8Card();
        tree.writeFile("card/Songs/a.m8s", "song");
        tree.writeFile("card/Samples/kick.wav", "kick");
        tree.mkdir("Backups");
        // The unprivileged rsync has to create the staging folder in here, and the folder belongs
        // to whoever runs the tests.
        ASSERT_EQ(::chmod(QFile::encodeName(tree.path("Backups")).constData(), 0777), 0);

        // Both roots are real paths in the tree, so the paths in rsync's messages can be matched
        // against them.
        request.card = {tree.path("card"), "M8", "1234-ABCD", SDCard::Kind::m8};
        request.baseURL = tree.path("Backups");
        request.rsyncPath = QString::fromLatin1(kSystemRsyncPath);
    }

    // Lies below baseURL, so a refusal on it counts as the backup folder's. Nothing creates it
    // beforehand: its absence after a run shows that rsync wrote nothing.
    QString staging() const { return tree.path("Backups/M8_1234ABCD"); }

    QStringList backupArguments() const
    {
        return RsyncArguments::rsyncBackupArguments(request.card.mountPath, staging(), std::nullopt,
                                                    false);
    }

    // Runs the step as the real runner would, but as "nobody" when the tests run as root.
    void run(const QStringList &arguments, std::stop_token stop = {})
    {
        // Counts the checks of this run alone. The collected lines aren't reset and add up when a
        // test runs more than once.
        identityChecks = 0;
        BackupOperation::runGuardedRsync(
            request, arguments, [this](const QString &line) { lines.append(line); },
            &runUnprivileged,
            [this](const SDCard &card, std::stop_token) {
                ++identityChecks;
                EXPECT_EQ(card, request.card);
            },
            stop);
    }

    // Static, so that its address can be passed as a plain function to runGuardedRsync.
    static qint32 runUnprivileged(const QString &rsync, const QStringList &arguments,
                                  const BackupOperation::LineHandler &onLine, std::stop_token stop)
    {
        // An ordinary user is already bound by file modes. Root isn't, and the unreadable files
        // below would be copied without an error.
        if (::geteuid() != 0)
            return BackupOperation::runProcessWithSharedRunner(rsync, arguments, onLine, stop);
        // The rsync path comes last among setpriv's own arguments, and rsync's arguments follow
        // it. setpriv replaces itself with rsync, so the status that comes back is rsync's.
        // Supplementary groups are cleared as well, since they could still grant access.
        const QStringList asNobody = {"--reuid=65534", "--regid=65534", "--clear-groups", rsync};
        return BackupOperation::runProcessWithSharedRunner("/usr/bin/setpriv", asNobody + arguments,
                                                           onLine, stop);
    }

    // Mode 0 takes every right from owner, group and others. On a folder rsync then fails to list
    // it, on a file to open it.
    void makeUnreadable(const QString &relative)
    {
        ASSERT_EQ(::chmod(QFile::encodeName(tree.path(relative)).constData(), 0), 0);
    }

    TestTree tree;
    BackupOperation::Request request;
    QStringList lines;
    int identityChecks = 0;
};

TEST_F(GuardedRsyncTest, CopiesWhenEverythingIsReadable)
{
    run(backupArguments());
    EXPECT_EQ(identityChecks, 1);
    EXPECT_EQ(tree.read("Backups/M8_1234ABCD/Samples/kick.wav"), "kick");
}

TEST_F(GuardedRsyncTest, UnreadableCardContentIsTheCardsAccessProblem)
{
    // One locked folder and one locked file give two separate failures, hence at least two
    // permission lines below.
    tree.mkdir("card/Songs/locked");
    makeUnreadable("card/Songs/locked");
    makeUnreadable("card/Samples/kick.wav");
    try {
        run(backupArguments());
        FAIL() << "no error";
    } catch (const AccessDeniedError &error) {
        EXPECT_EQ(error.problem(), AccessProblem::card);
    }
    // The caller saw every line, the failures and rsync's summary among them.
    EXPECT_TRUE(lines.filter("Permission denied (13)").size() >= 2)
        << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter("(code 23)").size(), 1);
    // rsync goes on past what it can't read, so the readable song arrives although the step ends
    // in an error.
    EXPECT_EQ(tree.read("Backups/M8_1234ABCD/Songs/a.m8s"), "song");
}

TEST_F(GuardedRsyncTest, AReadOnlyBackupFolderIsTheBackupFoldersAccessProblem)
{
    // Without the write bit nobody but root can create the staging folder, so rsync fails at its
    // first mkdir.
    ASSERT_EQ(::chmod(QFile::encodeName(tree.path("Backups")).constData(), 0555), 0);
    // EXPECT_THROW checks only the type. The inner handler looks at which side is blamed and
    // throws again, so that the outer check still sees the error.
    EXPECT_THROW(
        {
            try {
                run(backupArguments());
            } catch (const AccessDeniedError &error) {
                EXPECT_EQ(error.problem(), AccessProblem::backupFolder);
                throw;
            }
        },
        AccessDeniedError);
    EXPECT_FALSE(tree.exists("Backups/M8_1234ABCD"));
}

TEST_F(GuardedRsyncTest, OtherFailuresCarryRsyncsExitStatus)
{
    // A permission failure outside both roots is no access problem of the backup.
    tree.mkdir("elsewhere/locked");
    makeUnreadable("elsewhere/locked");
    // Both fail with 23, rsync's code for a partial transfer. The first is a permission failure,
    // but its path is below neither root; the second is below the card, but the error is a missing
    // folder. Neither meets both conditions of an access problem, so the plain status is reported.
    const QStringList cases[] = {
        RsyncArguments::rsyncBackupArguments(tree.path("elsewhere"), staging(), std::nullopt,
                                             false),
        RsyncArguments::rsyncBackupArguments(tree.path("card/Missing"), staging(), std::nullopt,
                                             false),
    };
    for (const QStringList &arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        try {
            run(arguments);
            FAIL() << "no error";
        } catch (const BackupOperationError &error) {
            EXPECT_EQ(error, BackupOperationError::transferFailed(23));
        }
    }
}

TEST_F(GuardedRsyncTest, CancellationAndIdentityComeBeforeAndAfterTheRun)
{
    int runs = 0;
    // Counts the real starts of rsync. The tally shows which of the calls below got as far as the
    // process.
    const auto countingRun = [&](const QString &rsync, const QStringList &arguments,
                                 const BackupOperation::LineHandler &onLine, std::stop_token stop) {
        ++runs;
        return runUnprivileged(rsync, arguments, onLine, stop);
    };
    // An identity check passes by returning and fails by throwing, so an empty body accepts the
    // card.
    const auto sameCard = [](const SDCard &, std::stop_token) {};

    // Stopped before: neither the identity check nor rsync runs.
    std::stop_source stopped;
    stopped.request_stop();
    bool checked = false;
    EXPECT_THROW(BackupOperation::runGuardedRsync(
                     request, backupArguments(), {}, countingRun,
                     [&](const SDCard &, std::stop_token) { checked = true; }, stopped.get_token()),
                 Cancelled);
    EXPECT_FALSE(checked);

    // A failed identity check ends the step with its own error before rsync runs.
    EXPECT_THROW(BackupOperation::runGuardedRsync(request, backupArguments(), {}, countingRun,
                                                  [](const SDCard &, std::stop_token) {
                                                      throw BackupOperationError::message(
                                                          "The card was replaced.");
                                                  },
                                                  {}),
                 BackupOperationError);
    // Covers both calls above: neither the stop nor the failed check let rsync start.
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(tree.exists("Backups/M8_1234ABCD"));

    // A stop that comes while rsync runs wins over its status 0.
    std::stop_source source;
    EXPECT_THROW(BackupOperation::runGuardedRsync(
                     request, backupArguments(), {},
                     [&](const QString &rsync, const QStringList &arguments,
                         const BackupOperation::LineHandler &onLine, std::stop_token stop) {
                         // rsync is left to finish with 0 before the stop is requested, so only a
                         // check after the run can notice it. Without that check a cancelled step
                         // would count as done.
                         const qint32 status = countingRun(rsync, arguments, onLine, stop);
                         EXPECT_EQ(status, 0);
                         source.request_stop();
                         return status;
                     },
                     sameCard, source.get_token()),
                 Cancelled);
    EXPECT_EQ(runs, 1);

    // rsync that cannot be started: the runner's error.
    request.rsyncPath = tree.path("no-such-rsync");
    // Uses the plain runner even as root. Through setpriv the launch itself would succeed, and the
    // missing program would show only as an exit status.
    EXPECT_THROW(BackupOperation::runGuardedRsync(request, backupArguments(), {},
                                                  &BackupOperation::runProcessWithSharedRunner,
                                                  sameCard, {}),
                 ProcessRunner::LaunchError);
}

TEST_F(GuardedRsyncTest, PermissionLinesAfterSuccessAreIgnored)
{
    // Status 0 decides, whatever was printed.
    const QString line =
        QStringLiteral(R"(rsync: [sender] opendir "%1/Songs" failed: Permission denied (13))")
            .arg(request.card.mountPath);
    // Stands in for rsync: it prints a line that would blame the card after a failure, then
    // returns 0. It ignores its arguments, so the call below can pass an empty list.
    const auto printing = [&](const QString &, const QStringList &,
                              const BackupOperation::LineHandler &onLine, std::stop_token) {
        onLine(line);
        return 0;
    };
    EXPECT_NO_THROW(BackupOperation::runGuardedRsync(request, {}, {}, printing,
                                                     [](const SDCard &, std::stop_token) {}, {}));
}

} // namespace
} // namespace quillo
