/*
 * Checks how rsync's progress output becomes one fraction that a user can watch. Text lines are
 * parsed into samples, a tracker turns samples and read counts into a raw fraction, and the shown
 * value is held so that it does not fall within a phase and stays at 0.99 or less until the
 * transfer is marked finished. Expected totals are set before samples are fed, since they decide
 * which measure drives the fraction. The last test runs the same path on the output of real rsync
 * transfers.
 */
#include "backup/BackupProgressTracker.h"

#include "core/ProcessRunner.h"
#include "core/RsyncArguments.h"
#include "core/RsyncLocations.h"
#include "support/TestTree.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace quillo {
namespace {

using CheckKind = RsyncProgressSample::CheckKind;

// Builds a sample by position: bytes, percentage, check kind, remaining and total entries, then
// the file count. Arguments left out become empty optionals, which stand for a line without the
// counter part and differ from a count of 0.
RsyncProgressSample sample(qint64 bytes, int percent, std::optional<CheckKind> kind = {},
                           std::optional<qint64> remaining = {}, std::optional<qint64> total = {},
                           std::optional<qint64> files = {})
{
    return RsyncProgressSample{bytes, percent, kind, remaining, total, files};
}

TEST(BackupProgressTrackerTest, ParsesProgressLines)
{
    struct Case {
        const char *line;
        std::optional<RsyncProgressSample> expected;
    };
    // The counter part maps "to-chk" to a complete check and "ir-chk" to an incremental one, so
    // "to-chk=34/100" gives 34 remaining of 100. The rejected lines each break one thing: a
    // percentage above 100, text after the counters, a missing rate or time, or a lower-case unit.
    const Case cases[] = {
        {"      1,234,567  42%    1.23MB/s    0:00:05 (xfr#12, to-chk=34/100)",
         sample(1234567, 42, CheckKind::complete, 34, 100, 12)},
        // rsync 3.5.0 ends a line without the counter part with two spaces.
        {"         32.77K   2%    0.00kB/s    0:00:00  ", sample(32770, 2)},
        {"          1.23M  10%    1.00MB/s    ??:??:??", sample(1230000, 10)},
        {"          0.50K   1%    1.00kB/s    0:00:00", sample(500, 1)},
        {"             12   0%    0.00kB/s    0:00:00", sample(12, 0)},
        {"          2.50G  99%  100.12MB/s    1:02:03 (xfr#7, ir-chk=400/1000)",
         sample(2500000000, 99, CheckKind::incremental, 400, 1000, 7)},
        {"              0 100%    0.00kB/s    0:00:00 (xfr#0, to-chk=0/9)",
         sample(0, 100, CheckKind::complete, 0, 9, 0)},
        {"          1.23M 101%    1.00MB/s    0:00:00", std::nullopt},
        {"          1.23M  10%    1.00MB/s    0:00:00 (xfr#1, to-chk=1/2) more", std::nullopt},
        {"          1.23M  10%    0:00:00", std::nullopt},
        {"          1.23M  10%    1.00MB/s", std::nullopt},
        {"          1.23k  10%    1.00MB/s    0:00:00", std::nullopt},
        {"sending incremental file list", std::nullopt},
        {"Songs/song 1.m8s", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(BackupProgressTracker::parseProgressLine(QString::fromUtf8(c.line)), c.expected);
    }
}

TEST(BackupProgressTrackerTest, ParsesSizesInPowersOfThousand)
{
    struct Case {
        const char *amount;
        const char *unit;
        std::optional<qint64> bytes;
    };
    // Units step by 1000, not 1024, so 0.50 K is 500 and 1.23 M is 1230000. 9300 P would be
    // 9.3e18, above the largest qint64 of about 9.22e18, and yields nothing instead of wrapping.
    // Signs, spaces, "inf" and "nan" are refused although common number parsers accept some of
    // them.
    const Case cases[] = {
        {"1,234,567", "", 1234567},
        {"1.23", "M", 1230000},
        {"0.50", "K", 500},
        {"12", "", 12},
        {"3.5", "G", 3500000000},
        {"2", "T", 2000000000000},
        {"1", "P", 1000000000000000},
        {"1.9", "x", 1},             // an unknown unit counts 1 and truncates
        {"9300", "P", std::nullopt}, // 2^63 bytes or more
        {"-1", "", std::nullopt},
        {" 1", "", std::nullopt},
        {"1 ", "", std::nullopt},
        {"inf", "", std::nullopt},
        {"nan", "", std::nullopt},
        {"", "", std::nullopt},
        {"1,5", "", 15}, // commas are grouping only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.amount) + " " + c.unit);
        EXPECT_EQ(BackupProgressTracker::parseSize(QString::fromUtf8(c.amount),
                                                   QString::fromUtf8(c.unit)),
                  c.bytes);
    }
}

TEST(BackupProgressTrackerTest, FractionCombinesBytesFilesAndCheckCounts)
{
    struct Case {
        const char *name;
        std::optional<qint64> expectedBytes;
        std::optional<qint64> expectedFiles;
        std::optional<qint64> lastTransferred;
        RsyncProgressSample sample;
        double fraction;
    };
    // Without expected bytes the check counter comes first: 400 of 1000 remaining gives 1 - 0.4 =
    // 0.6. With bytes and files expected, the two shares are averaged: 500000 of 1000000 and 20 of
    // 100 give (0.5 + 0.2) / 2 = 0.35. With the remembered count of 40 it is (0.5 + 0.4) / 2 =
    // 0.45. A total or expectation of 0 must not be divided by, and 5000 of 1000 bytes is held at
    // 1.
    const Case cases[] = {
        {"checking without a total",
         {},
         {},
         {},
         sample(0, 100, CheckKind::incremental, 400, 1000),
         0.6},
        {"list complete and done", {}, {}, {}, sample(0, 100, CheckKind::complete, 0, 1000), 1},
        {"no counter at 100% and 0 bytes", {}, {}, {}, sample(0, 100), 0},
        {"rsync's percentage", {}, {}, {}, sample(5000, 37), 0.37},
        {"no bytes expected: check counter",
         0,
         {},
         {},
         sample(10, 50, CheckKind::complete, 1, 4),
         0.75},
        {"no bytes expected, no total", 0, {}, {}, sample(10, 50, CheckKind::complete, 1, 0), 0},
        {"bytes and files", 1000000, 100, {}, sample(500000, 50, {}, {}, {}, 20), 0.35},
        {"bytes and the last count", 1000000, 100, 40, sample(500000, 50), 0.45},
        {"bytes only", 1000000, 100, {}, sample(500000, 50), 0.5},
        {"no files expected", 1000000, 0, 40, sample(500000, 50), 0.5},
        {"more bytes than expected", 1000, {}, {}, sample(5000, 50), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BackupProgressTracker tracker;
        tracker.setExpectedBytes(c.expectedBytes);
        tracker.setExpectedFiles(c.expectedFiles);
        // An earlier sample plants the remembered file count. The sample under test has no count
        // of its own in these cases, so fraction() has to fall back on that one.
        if (c.lastTransferred)
            tracker.addSample(sample(0, 0, {}, {}, {}, c.lastTransferred));
        EXPECT_DOUBLE_EQ(tracker.fraction(c.sample), c.fraction);
    }
}

TEST(BackupProgressTrackerTest, ShownFractionNeverFallsWithinAPhaseAndStopsShortOfOne)
{
    BackupProgressTracker tracker;
    EXPECT_DOUBLE_EQ(tracker.shownFraction(), 0);
    // A sample of 70% shows 0.7, and a later 60% leaves it there. The finished check counter (0 of
    // 5 remaining) is worth 1 but shows as 0.99, because only setTransferFinished() may bring the
    // value to 1.
    EXPECT_DOUBLE_EQ(tracker.addSample(sample(0, 70)), 0.7);
    EXPECT_DOUBLE_EQ(tracker.addSample(sample(0, 60)), 0.7);
    EXPECT_DOUBLE_EQ(tracker.addSample(sample(0, 100, CheckKind::complete, 0, 5, 5)), 0.99);
    EXPECT_EQ(tracker.lastTransferred(), 5);
    EXPECT_EQ(tracker.lastCompleteRemaining(), 0);
    EXPECT_EQ(tracker.filesToGo(), 0);

    tracker.setTransferFinished();
    EXPECT_TRUE(tracker.isTransferFinished());
    EXPECT_DOUBLE_EQ(tracker.shownFraction(), 1);

    // The verification pass is a new phase: its first sample replaces the shown value and
    // its counts start afresh.
    EXPECT_DOUBLE_EQ(tracker.addSample(sample(0, 20, CheckKind::complete, 8, 10, 2)), 0.2);
    EXPECT_FALSE(tracker.isTransferFinished());
    EXPECT_EQ(tracker.lastTransferred(), 2);
    EXPECT_EQ(tracker.lastCompleteRemaining(), 8);
    // This sample alone is worth 0.1, so 0.2 stays. Its 9 remaining entries come from an
    // incremental check, whose total may still grow, and so do not replace the 8 from the complete
    // one.
    EXPECT_DOUBLE_EQ(tracker.addSample(sample(0, 10, CheckKind::incremental, 9, 10, 1)), 0.2);
    EXPECT_EQ(tracker.lastTransferred(), 2); // the highest count stays
    EXPECT_EQ(tracker.lastCompleteRemaining(), 8);
    EXPECT_EQ(tracker.filesToGo(), 8);

    // With an expected file count, the files to go are that count less those transferred: 5 - 2 =
    // 3. For 1 - 2 the result stops at 0 instead of turning negative. Without an expected count
    // the complete check's remainder was used, hence the 8 above.
    tracker.setExpectedFiles(5);
    EXPECT_EQ(tracker.filesToGo(), 3);
    tracker.setExpectedFiles(1);
    EXPECT_EQ(tracker.filesToGo(), 0);

    EXPECT_EQ(tracker.addLine(u"sending incremental file list"), std::nullopt);
}

// The sender's reads move the fraction once they come; progress lines then only count files.
TEST(BackupProgressTrackerTest, ReadCountsMoveTheFractionOnceTheyCome)
{
    BackupProgressTracker tracker;
    tracker.setExpectedBytes(1000);
    EXPECT_DOUBLE_EQ(tracker.addReadCount(500), 0); // no expected reads: nothing changes
    tracker.setExpectedReads(4000);
    // 100 of 1000 expected bytes gives 0.1. The read count fed earlier had no expected total to be
    // measured against, so the line still drives the value here.
    EXPECT_DOUBLE_EQ(tracker.addSample(sample(100, 10, CheckKind::incremental, 5, 9, 1)), 0.1);

    struct Step {
        std::optional<qint64> read;              // a read count, or
        std::optional<RsyncProgressSample> line; // a progress line
        double shown;
    };
    // Reads are measured against 4000: 200 is worth 0.05 and cannot lower the 0.1 on show, 1000
    // gives 0.25, 800 is worth 0.2 and changes nothing, and 5000 would be 1.25. The line in the
    // middle is worth 0.5 by its bytes, which shows that it has lost its hold on the fraction.
    const Step steps[] = {
        {200, {}, 0.1}, // below what the line showed
        {1000, {}, 0.25},
        {{}, sample(500, 50, CheckKind::complete, 3, 9, 2), 0.25}, // lines no longer move it
        {800, {}, 0.25},                                           // never backwards
        {2000, {}, 0.5},
        {5000, {}, 0.99}, // more than expected: capped
    };
    for (const Step &step : steps) {
        const double shown =
            step.read ? tracker.addReadCount(*step.read) : tracker.addSample(*step.line);
        // A failure prints the read count of the step, or -1 when the step was a progress line.
        EXPECT_DOUBLE_EQ(shown, step.shown) << (step.read ? *step.read : -1);
    }
    // The line that could not move the fraction was still taken in for its counts: 2 files
    // transferred and 3 entries remaining.
    EXPECT_EQ(tracker.lastTransferred(), 2);
    EXPECT_EQ(tracker.lastCompleteRemaining(), 3);

    // A retried transfer begins a new phase with its first read count.
    tracker.setTransferFinished();
    // 400 of 4000 reads gives 0.1, replacing the 1 of the finished phase. The file count of the
    // old phase is dropped too, and a read count brings no new one.
    EXPECT_DOUBLE_EQ(tracker.addReadCount(400), 0.1);
    EXPECT_EQ(tracker.lastTransferred(), std::nullopt);
    // A phase without read counts follows its lines again.
    tracker.setTransferFinished();
    EXPECT_DOUBLE_EQ(tracker.addSample(sample(300, 30)), 0.3);
    EXPECT_DOUBLE_EQ(tracker.addSample(sample(600, 60)), 0.6);
}

TEST(BackupProgressTrackerTest, LooksLikeProgressOutput)
{
    // This check is looser than parseProgressLine(): trailing text or a broken remainder still
    // counts as progress. The gap between the two lets the real transfer test find progress lines
    // that the parser fails on. A size without a percentage, or a number within a file name, is
    // not enough.
    EXPECT_TRUE(BackupProgressTracker::looksLikeProgressOutput(
        u"   1.23M  10%  1.00MB/s  0:00:00 (xfr#1, to-chk=1/2) extra"));
    EXPECT_TRUE(BackupProgressTracker::looksLikeProgressOutput(u"(xfr#1, ir-chk=1/2)"));
    EXPECT_TRUE(BackupProgressTracker::looksLikeProgressOutput(u"  1,234  10% garbled"));
    EXPECT_FALSE(BackupProgressTracker::looksLikeProgressOutput(u"sending incremental file list"));
    EXPECT_FALSE(BackupProgressTracker::looksLikeProgressOutput(u"total size is 1.50M"));
    EXPECT_FALSE(BackupProgressTracker::looksLikeProgressOutput(u"Samples/10 kick.wav"));
}

// Every progress line of real backup transfers (a first copy, then one linked to it) parses,
// and the shown fraction climbs to the cap.
TEST(BackupProgressTrackerTest, ReadsEveryProgressLineOfARealBackupTransfer)
{
    test::TestTree tree;
    qint64 totalBytes = 0;
    int fileCount = 0;
    for (const char *name : {"Songs/a.m8s", "Songs/b.m8s", "Samples/kick.wav",
                             "Samples/Drums/snare é.wav", "Instruments/bass.m8i"}) {
        // The sizes run from 300000 to 304000 in steps of 1000, which makes a total of 1510000
        // bytes.
        const qint64 size = 300000 + 1000 * fileCount;
        tree.writeFileOfSize(QStringLiteral("card/") + QString::fromUtf8(name), size);
        totalBytes += size;
        ++fileCount;
    }

    // The order matters: the first pass fills the folder "first", and the second pass links its
    // unchanged files to it.
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked" : "first copy");
        const QString destination =
            tree.mkdir(linked ? QStringLiteral("second") : QStringLiteral("first"));
        const std::optional<QString> linkFolder =
            linked ? std::optional<QString>(tree.path(QStringLiteral("first"))) : std::nullopt;

        BackupProgressTracker tracker;
        // A linked copy of an unchanged card transfers nothing, so both expectations are 0 and the
        // fraction has to come from the check counter.
        tracker.setExpectedBytes(linked ? 0 : totalBytes);
        tracker.setExpectedFiles(linked ? 0 : fileCount);
        QStringList unparsedProgress;
        std::optional<RsyncProgressSample> last;
        double shown = 0;
        bool monotonic = true;
        const auto result = ProcessRunner::shared().run(
            QString::fromLatin1(kSystemRsyncPath),
            RsyncArguments::rsyncBackupArguments(tree.path(QStringLiteral("card")), destination,
                                                 linkFolder, true),
            {}, [&](const QString &line) {
                const auto parsed = BackupProgressTracker::parseProgressLine(line);
                // Other output, such as file names, is expected and skipped. Only a line that
                // resembles progress but does not parse is kept, so that the failure message can
                // show it.
                if (!parsed) {
                    if (BackupProgressTracker::looksLikeProgressOutput(line))
                        unparsedProgress << line;
                    return;
                }
                last = parsed;
                const double next = tracker.addSample(*parsed);
                monotonic = monotonic && next >= shown;
                shown = next;
            });
        // The checks below read the last sample, which means little unless rsync ended
        // successfully.
        ASSERT_EQ(result.status, 0);
        EXPECT_TRUE(unparsedProgress.isEmpty()) << unparsedProgress.join(u'\n').toStdString();
        ASSERT_TRUE(last.has_value());
        EXPECT_TRUE(monotonic);
        // Ten entries: the root, four folders and five files.
        EXPECT_EQ(last->checkKind, CheckKind::complete);
        EXPECT_EQ(last->checkRemaining, 0);
        EXPECT_EQ(last->checkTotal, 5 + fileCount);
        if (linked) {
            EXPECT_EQ(last->transferredBytes, 0);
            EXPECT_EQ(last->filesTransferred, 0);
        } else {
            // A first copy reaches 100% with all five files counted. Its 1510000 bytes arrive as a
            // rounded figure, so the byte count is compared within one percent.
            EXPECT_EQ(last->percent, 100);
            EXPECT_EQ(last->filesTransferred, fileCount);
            // "-h" rounds to three significant digits.
            EXPECT_NEAR(static_cast<double>(last->transferredBytes),
                        static_cast<double>(totalBytes), totalBytes * 0.01);
        }
        // The value rests at the cap because setTransferFinished() was not called, even though
        // rsync has ended.
        EXPECT_DOUBLE_EQ(tracker.shownFraction(), 0.99);
    }
}

} // namespace
} // namespace quillo
