/*
 * Checks the bug report from its raw facts to the finished text and links. A hand-filled snapshot
 * fixes the Markdown, the title, the masking and the two URLs, and static helpers for log tails
 * and log choice are tested on small inputs. The fixture at the end gathers a snapshot from real
 * app services in two steps: a quick one that reads settings and session, then a blocking one that
 * asks rsync, the log folder and the mounted volume. A fact that could not be read stays empty,
 * and the Markdown decides how that gap reads.
 */
#include "app/BugReport.h"

#include "app/QuilloApp.h"
#include "cards/CardRegistry.h"
#include "core/AppSettings.h"
#include "core/RsyncLogStore.h"
#include "support/ScopedEnv.h"
#include "support/TestTree.h"

#include <QDateTime>
#include <QFile>
#include <QSysInfo>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace quillo {
namespace {

using test::ScopedEnv;
using test::TestTree;

// A snapshot with every fact, a card and both logs.
BugReport fullReport()
{
    BugReport report;
    BugReport::Snapshot &s = report.snapshot;
    // The blank first line and the trailing newlines are there to be trimmed. The expected text
    // starts at "Backup stopped" and has one empty line after "then nothing".
    s.description = QStringLiteral("  \nBackup stopped at 40 %\nthen nothing\n\n");
    s.appVersion = QStringLiteral("2.1.0");
    s.appBuild = QStringLiteral("abc123def456");
    s.osVersion = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    s.architecture = QStringLiteral("x86_64");
    s.rsyncPath = QStringLiteral("/usr/bin/rsync");
    s.rsyncVersion = QStringLiteral("rsync  version 3.2.7  protocol version 31");
    s.backupDirectory = QStringLiteral("/home/me/Backups");
    s.cardVolumeName = QStringLiteral("M8SD");
    s.cardKind = QStringLiteral("M8 card");
    s.cardFilesystem = QStringLiteral("exfat");
    s.cardCapacity = QStringLiteral("31.9 GB");
    s.cardContents = QStringLiteral("12 songs");
    s.cardState = QStringLiteral("FAILED");
    s.failureMessage = QStringLiteral("rsync exited with code 23");
    s.cardLogTail = {QStringLiteral("sending Songs/"), QStringLiteral("error in file IO")};
    s.rsyncLogName = QStringLiteral("rsync-20250101-120000-000.log");
    s.logTail = {QStringLiteral("a"), QStringLiteral("b")};
    // The part that gets masked. The title and the links replace it with "~", while markdown()
    // leaves paths as they are, which is why the expected text below still shows /home/me/Backups.
    s.homeDirectory = QStringLiteral("/home/me");
    return report;
}

TEST(BugReportTest, MarkdownCarriesEverySectionInOrder)
{
    const BugReport report = fullReport();
    const QString expected = QStringLiteral(
        "# Quillo Bug Report\n\n## What happened\n\nBackup stopped at 40 %\nthen nothing\n\n"
        "## App\n\n- Version: 2.1.0 (abc123def456)\n- OS: Debian GNU/Linux 12 (bookworm)\n"
        "- Architecture: x86_64\n- rsync: /usr/bin/rsync\n"
        "- rsync version: rsync  version 3.2.7  protocol version 31\n"
        "- Backup directory: /home/me/Backups\n\n"
        "## Card\n\n- Volume: M8SD\n- Kind: M8 card\n- Filesystem: exfat\n- Capacity: 31.9 GB\n"
        "- Contents: 12 songs\n\n"
        "## Last operation\n\n- State: FAILED\n- Error: rsync exited with code 23\n\n"
        "## Card log (last 2 lines)\n\n```\nsending Songs/\nerror in file IO\n```\n\n"
        "## rsync log (rsync-20250101-120000-000.log, last 2 lines)\n\n```\na\nb\n```\n");
    EXPECT_EQ(report.markdown(true), expected);
    // Without logs both fenced sections go, the card log as well as the rsync log, and the text
    // ends after the last operation.
    const QString withoutLogs = report.markdown(false);
    EXPECT_TRUE(withoutLogs.endsWith(QStringLiteral("- Error: rsync exited with code 23\n\n")));
    EXPECT_FALSE(withoutLogs.contains(QStringLiteral("```")));
}

TEST(BugReportTest, MissingFactsReadAsUnknownAndSectionsWithoutFactsAreLeftOut)
{
    BugReport report = fullReport();
    BugReport::Snapshot &s = report.snapshot;
    // Only whitespace, which counts as no description: the section stays with "(no description)",
    // and the title falls back to "Bug report".
    s.description = QStringLiteral(" \n\t\n ");
    s.rsyncVersion.reset();
    s.cardFilesystem.reset();
    s.cardCapacity.reset();
    s.cardContents.reset();
    s.cardKind.reset();
    s.rsyncLogName.reset();
    s.cardLogTail.clear();
    const QString text = report.markdown(true);
    EXPECT_TRUE(text.contains(QStringLiteral("## What happened\n\n(no description)\n\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("- rsync version: unknown\n")));
    // Gaps read differently by field. The missing kind drops its line, filesystem and capacity
    // become "unknown", and contents become "not scanned".
    EXPECT_TRUE(text.contains(QStringLiteral(
        "- Volume: M8SD\n- Filesystem: unknown\n- Capacity: unknown\n- Contents: not scanned\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("## Card log")));
    // The name is gone but two log lines remain, so the section is kept under "unknown". The card
    // log has no lines and loses its section.
    EXPECT_TRUE(text.contains(QStringLiteral("## rsync log (unknown, last 2 lines)")));
    EXPECT_EQ(report.issueTitle(), QStringLiteral("[2.1.0 (abc123def456)] Bug report"));

    // No card: neither card section, unless a failure message was supplied.
    BugReport noCard = fullReport();
    noCard.snapshot.cardVolumeName.reset();
    noCard.snapshot.cardState.reset();
    noCard.snapshot.failureMessage.reset();
    // The newline in the pattern keeps it from matching the "## Card log" heading.
    EXPECT_FALSE(noCard.markdown(true).contains(QStringLiteral("## Card\n")));
    EXPECT_FALSE(noCard.markdown(true).contains(QStringLiteral("## Last operation")));
    // A message alone brings the last operation back, with an error line and no state line.
    noCard.snapshot.failureMessage = QStringLiteral("disk full");
    EXPECT_TRUE(noCard.markdown(false).contains(
        QStringLiteral("## Last operation\n\n- Error: disk full\n\n")));
}

TEST(BugReportTest, TitleTakesTheFirstLineWithTextTrimmedAndMasked)
{
    BugReport report = fullReport();
    // The first two lines hold only whitespace and are skipped. The third is trimmed, /home/me
    // becomes "~" and the eight hex digits after "M8SD_" become "<id>"; "second line" is ignored.
    report.snapshot.description =
        QStringLiteral("\n \t \r\n\t /home/me/M8SD_1A2B3C4D failed \t\nsecond line");
    EXPECT_EQ(report.issueTitle(), QStringLiteral("[2.1.0 (abc123def456)] ~/M8SD_<id> failed"));
}

TEST(BugReportTest, RedactionMasksHomeMountUserUuidsAndSetSuffixes)
{
    // One input to redact() with its expected result. The user name is the same for the whole
    // table and is passed in the loop.
    struct Case {
        const char *name;
        QString home;
        QString text;
        QString expected;
    };
    const QString uuid = QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    // A set suffix is an underscore and exactly eight hex digits attached to a name: a ninth digit
    // or a blank before the underscore leaves the text alone. An empty home must replace nothing,
    // and a trailing slash on the home gives the same result as none. The user name is masked as
    // the folder below a media mount, so /media/bob stays when the user is ann.
    const Case cases[] = {
        {"home", "/Users/me", "/Users/me/Backups", "~/Backups"},
        {"home with slash", "/Users/me/", "/Users/me/Backups", "~/Backups"},
        {"home inside a longer name", "/Users/me", "/Users/meg", "~g"},
        {"empty home", "", "/Users/me", "/Users/me"},
        {"set folder suffix", "/h", "M8SD_1A2B3C4D", "M8SD_<id>"},
        {"nine digits stay", "/h", "M8SD_1A2B3C4D5", "M8SD_1A2B3C4D5"},
        {"after a blank stays", "/h", "x _1A2B3C4D", "x _1A2B3C4D"},
        {"uuid in a path", "/h", "/mnt/" + uuid + "/x", "/mnt/<uuid>/x"},
        {"media mount", "/home/ann", "/media/ann/M8SD/Songs", "/media/~/M8SD/Songs"},
        {"run media mount", "/home/ann", "/run/media/ann/M8SD", "/run/media/~/M8SD"},
        {"other user's mount stays", "/home/ann", "/media/bob/M8SD", "/media/bob/M8SD"},
    };
    for (const Case &c : cases) {
        // Adds the case name to a failure message, since the rows share one assertion.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BugReport::redact(c.text, c.home, QStringLiteral("ann")), c.expected);
    }
    // Without a user given, the login name of this process is masked.
    const QString me = QString::fromLocal8Bit(getpwuid(getuid())->pw_name);
    // The home folder does not occur in the text, so the change can only come from masking the
    // user name.
    EXPECT_EQ(BugReport::redact(QStringLiteral("/media/") + me + QStringLiteral("/CARD"),
                                QStringLiteral("/nowhere")),
              QStringLiteral("/media/~/CARD"));
}

TEST(BugReportTest, LinksCarryTheMaskedReportWithoutLogsAndEncodePlusAndSpace)
{
    BugReport report = fullReport();
    report.snapshot.description = QStringLiteral("C++ crash in /home/me/x");
    const auto issue = report.newIssueURL(QStringLiteral("https://github.com/quillo/quillo"));
    ASSERT_TRUE(issue);
    // The encoded bytes are checked because decoding would hide the difference. Many readers of a
    // query take a bare "+" for a space, so "C++ crash" has to travel as C%2B%2B%20crash.
    const QByteArray encoded = issue->toEncoded();
    EXPECT_TRUE(encoded.startsWith("https://github.com/quillo/quillo/issues/new?title="));
    EXPECT_TRUE(encoded.contains("C%2B%2B%20crash")) << encoded.constData();
    EXPECT_FALSE(encoded.contains('+'));
    EXPECT_FALSE(encoded.contains("/home/me"));

    const QUrlQuery query(*issue);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded),
              QStringLiteral("[2.1.0 (abc123def456)] C++ crash in ~/x"));
    const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    // The body is built from the report without logs, masked as a whole and followed by the paste
    // request. The logs are left to the clipboard.
    EXPECT_EQ(body, BugReport::redact(report.markdown(false), QStringLiteral("/home/me")) +
                        QStringLiteral("\n\nFull report (including logs) is in the clipboard "
                                       "\u2014 paste it below this line.\n"));
    EXPECT_FALSE(body.contains(QStringLiteral("## Card log")));

    const auto mail = report.mailURL(QStringLiteral("help@example.org"));
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mail->path(), QStringLiteral("help@example.org"));
    const QUrlQuery mailQuery(*mail);
    EXPECT_EQ(mailQuery.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              report.issueTitle());
    // Mail and issue page share one body, so a change to either link's text has to keep them
    // equal.
    EXPECT_EQ(mailQuery.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), body);

    // An empty address (the build's default) forms no link.
    EXPECT_FALSE(report.newIssueURL(QString()));
    // Text that is not a usable web address is treated like an empty one and gives no link.
    EXPECT_FALSE(report.newIssueURL(QStringLiteral("not a url")));
    EXPECT_FALSE(report.mailURL(QString()));
}

TEST(BugReportTest, StateWordsCoverEveryState)
{
    struct Case {
        std::optional<CardState> state;
        QString word;
    };
    // A card with no recorded state reads the same as an idle one. Success carries its summary in
    // the word, while a failure's "boom" is left out here because the report gives the message its
    // own error line.
    const Case cases[] = {
        {std::nullopt, "IDLE"},
        {CardState::idle(), "IDLE"},
        {CardState::success(QStringLiteral("12 files")), "SUCCESS \u2014 12 files"},
        {CardState::failed(QStringLiteral("boom")), "FAILED"},
        {CardState::countdown({}, {}), "AUTO-BACKUP COUNTDOWN"},
        {CardState::confirming(), "CONFIRMING"},
        {CardState::running(), "RUNNING"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BugReport::stateWord(c.state), c.word);
}

TEST(BugReportTest, TailDropsTrailingEmptyLinesAndKeepsTheLastLines)
{
    // Only empty lines at the end are dropped. The line of two blanks is not empty, so it stays
    // and stops the trimming, and the empty line between "a" and "b" is kept.
    EXPECT_EQ(BugReport::tail(QStringLiteral("a\n\nb\n  \n\n\n")),
              (QStringList{"a", "", "b", "  "}));
    // A CR LF pair counts as one break, and a lone CR and the Unicode line separator each end a
    // line too.
    EXPECT_EQ(BugReport::tail(QStringLiteral("a\r\nb\rc\u2028d")),
              (QStringList{"a", "b", "c", "d"}));
    QStringList many;
    for (int i = 1; i <= 250; ++i)
        many += QString::number(i);
    // The empty end lines go before the last 200 are counted, which leaves 51 to 250. Counting
    // first would see 253 lines and spend three of the 200 places on blanks.
    const QStringList last = BugReport::tail(many.join(u'\n') + QStringLiteral("\n\n\n"));
    ASSERT_EQ(last.size(), 200);
    EXPECT_EQ(last.first(), QStringLiteral("51"));
    EXPECT_EQ(last.last(), QStringLiteral("250"));
}

TEST(BugReportTest, NewestLogGoesByTheNameStampElseByModificationTime)
{
    TestTree tree;
    const QString logs = tree.mkdir(QStringLiteral("logs"));
    const QDateTime old = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    tree.writeFile(QStringLiteral("logs/rsync-20250101-120000-000.log"), "older name");
    tree.writeFile(QStringLiteral("logs/rsync-20250301-080000-500.log"), "newer name");
    // The file with the newer name gets the older modification time, so picking it shows that the
    // stamp in the name decides.
    tree.setModified(QStringLiteral("logs/rsync-20250301-080000-500.log"), old);
    // Both 2099 stamps would win if they took part. The leading dot and the other prefix keep
    // these two files out.
    tree.writeFile(QStringLiteral("logs/.rsync-20990101-000000-000.log"), "hidden");
    tree.writeFile(QStringLiteral("logs/other-20990101-000000-000.log"), "not a log");
    tree.writeFile(QStringLiteral("logs/rsync-manual.log"), "no stamp");
    tree.setModified(QStringLiteral("logs/rsync-manual.log"), old);
    EXPECT_EQ(BugReport::newestRsyncLog(logs),
              logs + QStringLiteral("/rsync-20250301-080000-500.log"));

    // A file without a stamp competes by its modification time in the same form.
    tree.setModified(QStringLiteral("logs/rsync-manual.log"),
                     QDateTime(QDate(2025, 6, 1), QTime(9, 0), Qt::UTC));
    // The time of 1 June 2025, 09:00 reads as a stamp of 20250601, which sorts after 20250301, so
    // the file without a stamp now wins.
    EXPECT_EQ(BugReport::newestRsyncLog(logs), logs + QStringLiteral("/rsync-manual.log"));

    // A folder that does not exist and one without logs both give no result rather than an error.
    EXPECT_FALSE(BugReport::newestRsyncLog(tree.path(QStringLiteral("absent"))));
    EXPECT_FALSE(BugReport::newestRsyncLog(tree.mkdir(QStringLiteral("empty"))));
}

// The snapshot from the real app objects, the real rsync and the real log folder.
class BugReportCaptureTest : public ::testing::Test
{
protected:
    TestTree tree;
    // Set before `app` is built, because members are initialised in the order they are declared.
    // The app and its logs then stay inside the temporary tree.
    ScopedEnv state{"XDG_STATE_HOME", tree.mkdir(QStringLiteral("state")).toUtf8()};
    QuilloApp app{QuilloApp::Options{.testHost = true,
                                     .settingsFile = tree.path(QStringLiteral("settings.ini"))}};
    AppServices &services = app.services();
};

TEST_F(BugReportCaptureTest, GathersTheAppTheRealRsyncAndTheNewestLog)
{
    services.settings.setRsyncPath(QStringLiteral("/usr/bin/rsync"));
    services.settings.setBackupBaseDirPath(tree.mkdir(QStringLiteral("Backups")));
    RsyncLogStore::write(QStringLiteral("sent 10 bytes\ntotal size is 10\n\n\n"));

    // No card is passed, so the card's name and state stay empty instead of reading as idle.
    BugReport::Snapshot s = BugReport::Snapshot::gather(QStringLiteral("words"), std::nullopt,
                                                        services.cards, services.settings);
    EXPECT_EQ(s.description, QStringLiteral("words"));
    EXPECT_EQ(s.osVersion, QSysInfo::prettyProductName());
    EXPECT_EQ(s.architecture, QSysInfo::buildCpuArchitecture());
    EXPECT_FALSE(s.appBuild.isEmpty());
    EXPECT_EQ(s.backupDirectory, tree.path(QStringLiteral("Backups")));
    EXPECT_FALSE(s.cardVolumeName);
    EXPECT_FALSE(s.cardState);
    EXPECT_FALSE(s.rsyncVersion); // read by the blocking part only

    // Fills the snapshot in place with the facts that need a process or the disk. It has to follow
    // gather(), which supplies the rsync path it runs.
    BugReport::Snapshot::readSystemFacts(s, RsyncLogStore::logsDirectory());
    ASSERT_TRUE(s.rsyncVersion);
    EXPECT_TRUE(s.rsyncVersion->contains(QStringLiteral("version")))
        << s.rsyncVersion->toStdString();
    ASSERT_TRUE(s.rsyncLogName);
    EXPECT_TRUE(s.rsyncLogName->startsWith(QStringLiteral("rsync-")));
    // The log was written with three newlines at its end, and the empty lines they make are
    // dropped as in tail().
    EXPECT_EQ(s.logTail, (QStringList{"sent 10 bytes", "total size is 10"}));
}

TEST_F(BugReportCaptureTest, TheCardsStateContentsAndLogComeFromItsSession)
{
    const SDCard card{tree.mkdir(QStringLiteral("card")), QStringLiteral("M8SD"),
                      QStringLiteral("AAAA-0001"), SDCard::Kind::m8};
    // Sessions are found by the card's UUID. The state, contents and log set on this one reach the
    // snapshot only because gather() looks up the same key.
    CardSession &session = services.cards.session(card.diskUtilUUID);
    session.setState(CardState::failed(QStringLiteral("boom")));
    session.setContentSummary(M8ContentScanner::ContentSummary{{{QStringLiteral("Songs"), 3}}, {}});
    QStringList log;
    for (int line = 0; line < BugReport::kTailLines + 5; ++line)
        log.append(QString::number(line));
    session.setLog(log);

    const BugReport::Snapshot s =
        BugReport::Snapshot::gather({}, card, services.cards, services.settings);
    EXPECT_EQ(s.cardState, QStringLiteral("FAILED"));
    EXPECT_EQ(s.failureMessage, QStringLiteral("boom"));
    // Compared with the session's own formatted text, so the test does not depend on how a summary
    // is worded.
    EXPECT_EQ(s.cardContents, session.contentSummary()->formatted());
    EXPECT_EQ(s.cardLogTail, log.mid(5));
}

TEST_F(BugReportCaptureTest, ACardWithoutStateReadsIdleAndItsVolumeFactsComeFromTheMount)
{
    const SDCard card{tree.mkdir(QStringLiteral("card")), QStringLiteral("M8SD"),
                      QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"), SDCard::Kind::other};
    BugReport::Snapshot s =
        BugReport::Snapshot::gather({}, card, services.cards, services.settings);
    EXPECT_EQ(s.cardVolumeName, QStringLiteral("M8SD"));
    EXPECT_EQ(s.cardKind, QStringLiteral("Other card"));
    // A card is present but its session has no state, which reads as IDLE. Without a card the
    // field would be empty.
    EXPECT_EQ(s.cardState, QStringLiteral("IDLE"));
    EXPECT_FALSE(s.failureMessage);
    EXPECT_FALSE(s.cardContents);
    EXPECT_TRUE(s.cardLogTail.isEmpty());

    // An unrunnable rsync and an empty log folder: no version, no log; the volume is read.
    s.rsyncPath = tree.writeFile(QStringLiteral("not-rsync"), "plain text");
    // The rsync path now names a plain text file, so no version can be read, yet the volume facts
    // are still filled. One failed read must not stop the others.
    BugReport::Snapshot::readSystemFacts(s, tree.mkdir(QStringLiteral("nologs")));
    EXPECT_FALSE(s.rsyncVersion);
    EXPECT_FALSE(s.rsyncLogName);
    EXPECT_TRUE(s.cardFilesystem);
    EXPECT_TRUE(s.cardCapacity);
    const QString text = BugReport{s}.markdown(true);
    // The blank line right after the state shows that no error line is written when there is no
    // failure message.
    EXPECT_TRUE(text.contains(QStringLiteral("## Last operation\n\n- State: IDLE\n\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("- rsync version: unknown\n")));
}

} // namespace
} // namespace quillo
