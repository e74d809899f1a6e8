// The queue model applying to an exFAT card image mounted as a desktop mounts a card, with the
// real identity check: a card too full for one edit.
#include "edits/apply/EditQueueViewModel.h"
#include "support/MountedCardImage.h"

#include <QSettings>

#include "ApplyFixture.h"

#include <iostream>

namespace quillo {
namespace {

using test::MountedCardImage;
using test::waitUntil;

// Fills the file system at `folder` to its last bytes, then frees `spare` of them.
void fillLeaving(const QString &folder, qint64 spare)
{
    // Written first, while there is still room, so removing it at the end frees a known number of
    // bytes.
    QFile reserve(folder + "/reserve.bin");
    ASSERT_TRUE(reserve.open(QIODevice::WriteOnly));
    ASSERT_EQ(reserve.write(QByteArray(spare, 'r')), spare);
    reserve.close();
    QFile filler(folder + "/filler.bin");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray chunk(64 * 1024, 'f');
    // Running out of room is the expected way out, so the failing write is not asserted. flush()
    // matters because QFile buffers: write() alone can accept a chunk the file system has no space
    // for.
    while (filler.write(chunk) == chunk.size() && filler.flush()) {
    }
    filler.close();
    ASSERT_TRUE(QFile::remove(reserve.fileName()));
    ::sync();
}

TEST(EditQueueMountedCardTest, AnEditTooBigForTheCardFailsSayingTheCardIsFullAndTheNextOneApplies)
{
    if (const QString reason = MountedCardImage::unavailableReason(); !reason.isEmpty()) {
        std::cout << "Cannot mount a card image here: " << reason.toStdString() << '\n';
        GTEST_SKIP() << reason.toStdString();
    }
    test::ApplyFixture fx;
    const QString label = QStringLiteral("M8QFULL");
    // 4 MiB keeps the filling short: 64 chunks of 64 KiB at most.
    MountedCardImage image(fx.tree.path("full.img"), label, 4 * 1024 * 1024);
    ASSERT_TRUE(image.ok());
    fx.card = image.mountPoint();
    ASSERT_TRUE(QDir().mkpath(fx.card + "/Samples"));
    ASSERT_TRUE(QDir().mkpath(fx.card + "/System"));
    const auto writeOnCard = [&](const QString &relative, const QByteArray &bytes) {
        QFile file(fx.card + u'/' + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    // The literal has 9 characters; the length of 10 takes in its terminating zero byte.
    writeOnCard("System/STARTUP.m8s", QByteArray("M8VERSION", 10));
    writeOnCard("Samples/kick.wav", "old kick");
    // 2 MiB is 2,097,152 bytes, which the failure text below rounds to "2.1 MB" in decimal units.
    const EditEntry big = fx.overwrite(test::kFirst, "/Samples/kick.wav", "old kick",
                                       test::pattern(2 * 1024 * 1024, 'b'));
    const EditEntry small = fx.saveAsNew(test::kSecond, "/Samples/small.wav", "a small file");
    // Comes after the card's own files are written, since little fits afterwards: 256 KiB takes
    // the 12-byte small.wav but not the 2 MiB replacement.
    fillLeaving(fx.card, 256 * 1024);

    QSettings settings(fx.tree.path("Quillo.conf"), QSettings::IniFormat);
    EditQueueViewModel::Options options;
    // These stand in place of the fixture's own dependencies, so the SDCard below carries the UUID
    // read from the image.
    options.dependencies = EditApplier::standardDependencies(settings);
    options.lock = &fx.lock;
    EditQueueViewModel vm(fx.store.get(), test::kSet,
                          SDCard{fx.card, label, image.uuid(), SDCard::Kind::m8}, fx.card,
                          QString::fromLatin1(kSystemRsyncPath), std::move(options));
    bool loaded = false;
    vm.reload(true, [&] { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    ASSERT_FALSE(vm.loadError()) << vm.loadError()->toStdString();
    vm.apply();
    ASSERT_TRUE(waitUntil([&] { return !vm.isApplying(); }, 120000));

    ASSERT_TRUE(vm.lastApplyResult());
    // The big edit fails without ending the run, so the small one still counts as a success.
    EXPECT_EQ(vm.lastApplyResult()->succeeded, 1);
    ASSERT_EQ(vm.lastApplyResult()->failureMessages.size(), 1);
    const QString failure = vm.lastApplyResult()->failureMessages.first();
    EXPECT_TRUE(failure.startsWith("The card is full: ")) << failure.toStdString();
    // The text is matched in parts because the free space and the exit code are not fixed here.
    EXPECT_TRUE(
        failure.contains(" free, 2.1 MB needed. Make room on it and try again. (rsync exit "))
        << failure.toStdString();
    // One text has to reach three places: the run's result, the stored entry and the edit's
    // progress.
    EXPECT_EQ(fx.entryNamed(big.id).applyError, failure);
    EXPECT_EQ(vm.perEditProgress().value(big.id), ApplyProgress::failed(failure)); // its row
    EXPECT_TRUE(fx.entryNamed(small.id).appliedAt.has_value());

    // A failed overwrite leaves the old sample whole. The listings include hidden files, so a
    // leftover partial copy would show up too.
    QFile kick(fx.card + "/Samples/kick.wav");
    ASSERT_TRUE(kick.open(QIODevice::ReadOnly));
    EXPECT_EQ(kick.readAll(), "old kick");
    EXPECT_EQ(QDir(fx.card + "/Samples").entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"kick.wav", "small.wav"}));
    EXPECT_EQ(
        QDir(fx.card).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
        (QStringList{"Samples", "System", "filler.bin"}));
}

} // namespace
} // namespace quillo
