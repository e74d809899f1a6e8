// Copies onto real exFAT card images with the real identity check, lock and rsync: a card
// swapped, pulled or too full in the middle of a copy.
#include "browse/BrowseCopyOperation.h"
#include "cards/CardIdentityCheck.h"
#include "core/BrowseFileError.h"
#include "core/OperationLock.h"
#include "core/TransferFailureCause.h"
#include "support/MountedCardImage.h"
#include "support/PulledRsync.h"
#include "support/TestTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>

#include "BrowseCopyFixture.h"
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>

namespace quillo::browse_copy_card_test {
namespace {

using test::CopyOutcome;
using test::MountedCardImage;
using test::TestTree;
using Step = BrowseCopyOperation::Step;

// Each byte depends on its offset and the seed, and `i / 4096` moves the pattern on by one per 4
// KiB block. With seed 's' (115), byte 0 is 115 and byte 4096 is 116, so a lost or shifted block
// shows up in a comparison. The pattern repeats after 1 MiB.
QByteArray patterned(qint64 size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed + i / 4096) & 0xff);
    return bytes;
}

// Makes missing parent folders and returns true only when every byte was accepted and flushed from
// Qt's buffer. Callers assert on it, since a short setup file would make the later checks
// meaningless.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// A file that cannot be opened reads as empty, so comparing it with non-empty bytes fails.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every entry below `root` with its size, hidden ones included.
QStringList listing(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The extra 1 skips the slash after `root`: with root `/m`, a 3-byte `/m/Songs/a` becomes
        // `Songs/a 3`. Only names and sizes are compared, not contents.
        entries << path.mid(root.size() + 1) + u' ' + QString::number(it.fileInfo().size());
    }
    // QDirIterator promises no order, so two listings are comparable only once sorted.
    entries.sort();
    return entries;
}

class BrowseCopyCardTest : public ::testing::Test
{
protected:
    // Declared first because the members below build their paths from it in their initializers.
    TestTree tree;
    QString set = tree.mkdir(QStringLiteral("Backups/M8COPY_1"));
    QString version = tree.mkdir(QStringLiteral("Backups/M8COPY_1/backup-2024-05-06-070809"));
    QSettings settings{tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat};

    void SetUp() override
    {
        // A skip or a fatal failure in SetUp keeps the test body from running, so the tests may
        // take a mountable image and an rsync for granted.
        if (const QString reason = MountedCardImage::unavailableReason(); !reason.isEmpty()) {
            std::cout << "Cannot mount a card image here: " << reason.toStdString() << '\n';
            GTEST_SKIP() << reason.toStdString();
        }
        ASSERT_FALSE(test::systemRsync().isEmpty());
    }
    static SDCard cardOf(const MountedCardImage &image, const QString &label)
    {
        return SDCard{image.mountPoint(), label, image.uuid(), SDCard::Kind::m8};
    }
    // Polls the process-wide lock by the card's UUID, so a lease given back shortly after the
    // outcome arrives still counts.
    static bool released(const SDCard &card)
    {
        return test::waitUntil(
            [&card] { return !OperationLock::shared().isBusy(VolumeUUID{card.diskUtilUUID}); });
    }
    // A folder that was never created counts as empty too.
    bool noReplacedFilesKept() const { return QDir(set + QStringLiteral("/Replaced")).isEmpty(); }
};

// Image A goes and B is mounted at its path at each step between the lease and rsync: the
// identity check refuses the copy, B is left as it was, and the lease is given back.
TEST_F(BrowseCopyCardTest, ACardSwappedBeforeRsyncIsRefusedAndLeftUntouched)
{
    const QString label = QStringLiteral("M8COPYSWAP");
    ASSERT_TRUE(writeFile(version + QStringLiteral("/Samples/Drums/kick.wav"), "kick"));
    for (const Step at : {Step::leaseTaken, Step::foldersMade, Step::beforeTransfer}) {
        SCOPED_TRACE(int(at));
        // Held by pointer so that the round can end both mounts before it deletes their image
        // files.
        auto cardA = std::make_unique<MountedCardImage>(tree.path(QStringLiteral("a.img")), label);
        ASSERT_TRUE(cardA->ok());
        const SDCard card = cardOf(*cardA, label);
        std::unique_ptr<MountedCardImage> cardB;
        QStringList before;
        BrowseCopyOperation operation(BrowseCopyOperation::Dependencies::standard(settings));
        operation.afterStep = [&](Step step) {
            if (step != at)
                return;
            cardA->remove(false);
            cardB = std::make_unique<MountedCardImage>(tree.path(QStringLiteral("b.img")), label);
            ASSERT_TRUE(cardB->ok());
            // B must sit at exactly A's path; at another one the copy would meet a missing card
            // instead of a swapped one.
            ASSERT_EQ(cardB->mountPoint(), card.mountPath);
            // Taken before the copy goes on, so any difference found later was made by the copy.
            before = listing(cardB->mountPoint());
        };
        const CopyOutcome outcome = test::copyAndWait(
            operation, version + QStringLiteral("/Samples/Drums/kick.wav"), version, card);
        // An ASSERT inside the hook leaves only the hook. This one stops the test when the step
        // was never reached or B was never created.
        ASSERT_TRUE(cardB);
        EXPECT_EQ(outcome.text(), CardIdentityCheck::kChangedText);
        EXPECT_EQ(listing(cardB->mountPoint()), before);
        EXPECT_TRUE(released(card));
        EXPECT_TRUE(noReplacedFilesKept());
        // Both images go before their files are deleted, because the next round creates `a.img`
        // and `b.img` again under the same label.
        cardB.reset();
        cardA.reset();
        QFile::remove(tree.path(QStringLiteral("a.img")));
        QFile::remove(tree.path(QStringLiteral("b.img")));
    }
}

// The card's FUSE daemon dies while rsync writes: the copy fails and gives its lease back, and
// the card, once repaired, holds no part of the file under its final name.
TEST_F(BrowseCopyCardTest, APulledCardFailsTheCopyAndLeavesNoHalfFile)
{
    const QString label = QStringLiteral("M8COPYPULL");
    MountedCardImage image(tree.path(QStringLiteral("card.img")), label);
    ASSERT_TRUE(image.ok());
    const SDCard card = cardOf(image, label);
    const QByteArray song = patterned(2 * 1024 * 1024, 's');
    ASSERT_TRUE(writeFile(version + QStringLiteral("/Songs/Live/set.m8s"), song));
    ASSERT_TRUE(writeFile(card.mountPath + QStringLiteral("/Songs/other.m8s"), "on the card"));

    std::atomic<bool> pulled{false};
    BrowseCopyOperation::Dependencies deps = BrowseCopyOperation::Dependencies::standard(settings);
    // The init-capture saves the standard runner before `deps.run` is overwritten; calling
    // `deps.run` from inside would recurse. The reference captures hold because copyAndWait blocks
    // until the copy ends.
    deps.run = [&, run = deps.run](const QString &program, const QStringList &arguments,
                                   std::stop_token stop,
                                   const std::function<void(const QString &)> &onLine) {
        QStringList slowed = arguments;
        // At 200 KiB/s the 2 MiB song takes about 10 seconds, which leaves time to pull the card
        // and stays below copyAndWait's 60 seconds.
        slowed.insert(1, QStringLiteral("--bwlimit=200"));
        // Pulled while rsync's temporary file on the card holds data.
        return run(program, slowed, stop, [&](const QString &line) {
            // Tried again at each output line until one pull succeeds, then not again.
            if (!pulled)
                pulled = test::pullMidCopyOfOwnRsync(card.mountPath, {},
                                                     [&] { return image.killDaemon(); });
            onLine(line);
        });
    };
    const CopyOutcome outcome = test::copyAndWait(
        BrowseCopyOperation(deps), version + QStringLiteral("/Songs"), version, card);
    // Without this, a copy that failed for some other reason could be taken for a pulled card.
    ASSERT_TRUE(pulled);
    EXPECT_TRUE(outcome.failure);
    EXPECT_TRUE(outcome.text().startsWith(TransferFailureCause::kCardGoneText))
        << outcome.text().toStdString();
    EXPECT_TRUE(released(card));
    EXPECT_TRUE(noReplacedFilesKept());

    // With its daemon killed the mount cannot be read, so the card is repaired and mounted again
    // before its files are checked.
    ASSERT_TRUE(image.repairAndRemount());
    const QString copied = card.mountPath + QStringLiteral("/Songs/Live/set.m8s");
    // No file at all is fine; one under the final name must hold all 2 MiB.
    if (QFileInfo::exists(copied)) {
        EXPECT_TRUE(readFile(copied) == song) << "a part of the song under its own name";
    }
    EXPECT_EQ(readFile(card.mountPath + QStringLiteral("/Songs/other.m8s")), "on the card");
}

// A copy that does not fit: rsync fails saying the card is full, the card file it would have
// replaced keeps its bytes, and no temporary file is left on the card.
TEST_F(BrowseCopyCardTest, ACopyOntoAFullCardFailsAndKeepsTheCardFile)
{
    const QString label = QStringLiteral("M8COPYFULL");
    MountedCardImage image(tree.path(QStringLiteral("card.img")), label, 4 * 1024 * 1024);
    ASSERT_TRUE(image.ok());
    const SDCard card = cardOf(image, label);
    const QString onCard = card.mountPath + QStringLiteral("/Samples/Drums/kick.wav");
    const QByteArray old = patterned(256 * 1024, 'o');
    ASSERT_TRUE(writeFile(onCard, old));
    struct statvfs space;
    ASSERT_EQ(::statvfs(QFile::encodeName(card.mountPath).constData(), &space), 0);
    // Blocks available to ordinary users times the fragment size, widened to 64 bits before
    // multiplying.
    const qint64 free = qint64(space.f_bavail) * qint64(space.f_frsize);
    // Keeps the filler's size positive and above 256 KiB.
    ASSERT_GT(free, 512 * 1024);
    // Leaves about 256 KiB free: with 2 MiB free the filler takes 1.75 MiB. The 1 MiB source
    // cannot fit, even if the old 256 KiB file gave up its space.
    ASSERT_TRUE(writeFile(card.mountPath + QStringLiteral("/filler.bin"),
                          QByteArray(free - 256 * 1024, 'f')));
    ASSERT_TRUE(writeFile(version + QStringLiteral("/Samples/Drums/kick.wav"),
                          patterned(1024 * 1024, 'n')));

    const CopyOutcome outcome = test::copyAndWait(
        BrowseCopyOperation(BrowseCopyOperation::Dependencies::standard(settings)),
        version + QStringLiteral("/Samples/Drums/kick.wav"), version, card);
    // Also guards the rethrow below, which is undefined for a null exception pointer.
    ASSERT_TRUE(outcome.failedWith<BrowseFileError>()) << outcome.text().toStdString();
    try {
        std::rethrow_exception(outcome.failure);
    } catch (const BrowseFileError &error) {
        EXPECT_EQ(error.kind(), BrowseFileError::Kind::transferFailed);
    }
    // The amount needed depends on the card, so only the text on either side of it is checked.
    EXPECT_TRUE(outcome.text().startsWith("The card is full: ")) << outcome.text().toStdString();
    EXPECT_TRUE(outcome.text().contains(" needed. Make room on it and try again. (rsync exit "))
        << outcome.text().toStdString();
    EXPECT_TRUE(released(card));
    EXPECT_TRUE(readFile(onCard) == old);
    EXPECT_EQ(test::rsyncTemporariesBelow(card.mountPath), QStringList());
    // QDir::Hidden is essential: these names start with a dot, and without it the list would be
    // empty whatever the copy left.
    EXPECT_TRUE(QDir(card.mountPath)
                    .entryList({QStringLiteral(".quillo-tmp-*")}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
    EXPECT_TRUE(noReplacedFilesKept());
}

} // namespace
} // namespace quillo::browse_copy_card_test
