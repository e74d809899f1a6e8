/*
 * Checks the sentence that explains a failed copy, against a small ext4 drive that is really
 * mounted. A helper builds the facts of a plain failure, and each case changes one thing before
 * explain is asked for a cause. Later steps change the drive itself, first filling it and then
 * remounting it read-only, so their order matters. Where nothing explains the failure, no cause
 * may be given.
 */
#include "core/TransferFailureCause.h"

#include "core/FileSizeText.h"
#include "core/ProcessRunner.h"
#include "support/SmallExt4Drive.h"
#include "support/TestTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

namespace quillo {
namespace {

using TransferFailureCause::Drive;

// A real 32 MiB drive as the backup drive and a folder as the card: what the cause says of each
// state the two can be in after a failed copy.
TEST(TransferFailureCauseTest, SaysWhatTheDrivesAndTheCardShow)
{
    // A machine that can't provide such a drive skips the test with the reason instead of failing
    // it.
    if (const QString reason = test::SmallExt4Drive::unavailableReason(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    test::TestTree tree;
    const QString card = tree.mkdir("card");
    const QString drive = tree.path("drive");
    const test::SmallExt4Drive ext4(tree.path("drive.img"), drive, 32 * 1024 * 1024);
    ASSERT_TRUE(ext4.ok());
    const QString set = drive + "/Backups/M8_1234";
    // Measured once and used as the boundary: half of it fits, one byte more doesn't.
    const qint64 free = ext4.freeBytes();
    // Facts of a failure with the card in place and its check passing. Leaving out the byte count
    // means the needed size is unknown, so a full drive must then show in the output, the error
    // number or the drive itself.
    const auto factsFor = [&](std::optional<qint64> bytes, QStringList output = {}) {
        TransferFailureCause::Facts facts;
        facts.cardRoot = card;
        facts.confirmCard = [] {};
        facts.destinations = {{Drive::backupDrive, set, bytes}};
        facts.output = std::move(output);
        return facts;
    };
    const QString fullText = QStringLiteral("The backup drive is full: ");
    // The quoted path lies below the set folder, which ties the message to this drive. The same
    // message for /elsewhere gives no cause.
    const QString noSpace = "rsync: [receiver] write failed on \"" + set +
                            "/.incomplete-1/Samples/a.wav\": No space left on device (28)";

    const struct {
        const char *name;
        TransferFailureCause::Facts facts;
        std::optional<QString> startsWith; // absent: no cause
    } cases[] = {
        {"room enough, nothing said", factsFor(free / 2, {"rsync error: x (code 11)"}), {}},
        {"more needed than free", factsFor(free + 1), fullText},
        {"the output says so for a path on the drive", factsFor(std::nullopt, {noSpace}), fullText},
        {"the output says so for another drive",
         factsFor(std::nullopt, {"rsync: write failed on \"/elsewhere/a\": No space left on "
                                 "device (28)"}),
         {}},
        {"our own copy ran out of room",
         [&] {
             TransferFailureCause::Facts facts = factsFor(std::nullopt);
             facts.error = ENOSPC;
             return facts;
         }(),
         fullText},
        {"the card's identity check fails",
         [&] {
             // One byte too many would by itself mean a full drive. The failing check must win
             // over that, and so must the missing source in the next case.
             TransferFailureCause::Facts facts = factsFor(free + 1);
             facts.confirmCard = [] { throw std::runtime_error("not the same card"); };
             return facts;
         }(),
         TransferFailureCause::kCardGoneText},
        {"the version it read is gone",
         [&] {
             TransferFailureCause::Facts facts = factsFor(free + 1);
             facts.sources = {set + "/backup-2024-01-02-030405"};
             return facts;
         }(),
         TransferFailureCause::kBackupGoneText},
        {"the card's folder is gone",
         [&] {
             // Here the check still passes, so the missing folder alone has to give the cause.
             TransferFailureCause::Facts facts = factsFor(std::nullopt);
             facts.cardRoot = tree.path("pulled");
             return facts;
         }(),
         TransferFailureCause::kCardGoneText},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> cause = TransferFailureCause::explain(c.facts);
        // Fatal on a mismatch, because the expected text is read below whenever a cause came back.
        ASSERT_EQ(cause.has_value(), c.startsWith.has_value()) << cause.value_or("").toStdString();
        if (cause) {
            EXPECT_TRUE(cause->startsWith(*c.startsWith)) << cause->toStdString();
        }
    }
    // Pins the whole sentence, with the free and needed sizes in the same format.
    EXPECT_EQ(*TransferFailureCause::explain(factsFor(free + 1000)),
              "The backup drive is full: " + fileSizeText(free) + " free, " +
                  fileSizeText(free + 1000) + " needed. Make room on it and try again.");

    // Filled up by another writer: full whatever the copy needed.
    ASSERT_TRUE(ext4.fillLeaving(drive + "/filler", 64 * 1024));
    EXPECT_TRUE(
        TransferFailureCause::explain(factsFor(std::nullopt)).value_or("").startsWith(fullText));

    // Mounted read-only.
    ASSERT_TRUE(QFile::remove(drive + "/filler"));
    ASSERT_EQ(ProcessRunner::shared()
                  .run(QStringLiteral("/usr/bin/mount"), {"-o", "remount,ro", drive})
                  .status,
              0);
    EXPECT_EQ(TransferFailureCause::explain(factsFor(1024)),
              QStringLiteral("The backup drive is read-only."));
}

} // namespace
} // namespace quillo
