/*
 * Takes one card through a complete firmware update and checks the offer the view model makes at
 * each step. Checking, downloading, copying and removing finish later than the calls that start
 * them, so the test waits for each before it goes on. The offer moves from available through
 * downloading, ready, copying and copied to removeOld, and then there is none. On the way, leases
 * taken on the card's lock play a backup, to show that a copy gives way to it.
 */
#include "cards/CardRegistry.h"
#include "core/OperationLock.h"
#include "firmware/FirmwareViewModel.h"
#include "support/FirmwareFixture.h"
#include "support/FirmwareRepository.h"
#include "support/MountedCardImage.h"
#include "support/Wait.h"

#include <gtest/gtest.h>
#include <sys/vfs.h>

#include <cstdio>

namespace quillo::firmware_end_to_end {
namespace {

using test::FirmwareRepository;
using test::MountedCardImage;
using test::waitUntil;
using Kind = FirmwareViewModel::Offer::Kind;

// The whole update against a loopback TLS repository and a card image: check, offer, licence,
// download, copy, the device's new firmware, removal of the old file.
class FirmwareEndToEndTest : public ::testing::Test
{
protected:
    // Has to stand above the fixture, which takes its transport and endpoints.
    FirmwareRepository repository;
    test::FirmwareFixture f{repository.transport(), repository.endpoints()};
    FirmwareViewModel &model = f.model;
    const QString kBinName = FirmwareRepository::kBinName;
    std::unique_ptr<MountedCardImage> image;
    SDCard card;

    void SetUp() override
    {
        QString mount;
        if (const QString reason = MountedCardImage::unavailableReason(); reason.isEmpty()) {
            image = std::make_unique<MountedCardImage>(f.tree.path(QStringLiteral("card.img")),
                                                       QStringLiteral("M8FWE2E"));
            // A fatal failure in SetUp keeps the test body from running, so a mount that went
            // wrong is reported and not replaced by the folder.
            ASSERT_TRUE(image->ok());
            mount = image->mountPoint();
        } else {
            std::printf("No card image (%s): a folder on the disk stands in.\n",
                        qPrintable(reason));
            mount = f.tree.mkdir(QStringLiteral("card"));
        }
        card = SDCard{mount, QStringLiteral("M8FWE2E"), QStringLiteral("E2E-CARD")};
    }

    // Asks the model afresh on each call. No offer gives an empty optional, which compares unequal
    // to every kind.
    std::optional<Kind> offerKind() const
    {
        const auto offer = model.offer(card);
        return offer ? std::optional(offer->kind) : std::nullopt;
    }

    // A file that cannot be opened reads as "(none)", which keeps it apart from an empty one.
    QByteArray onCard(const QString &name) const
    {
        QFile file(card.mountPath + u'/' + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }
};

TEST_F(FirmwareEndToEndTest, ChecksOffersDownloadsCopiesAndRemovesTheOldFile)
{
    const QString volume = QStringLiteral("6BFF-9663");
    // The serial number ties the card to this device. With 6.6.1 on it there is something to
    // offer; with 6.7.0, at the end, there is not.
    model.recordIdentifiedDevice({QStringLiteral("SN1"), 3, QStringLiteral("6.6.1")});
    model.noteMountedCard(M8MountedCard{card.id(), volume, QStringLiteral("SN1")});
    model.start();
    ASSERT_TRUE(waitUntil([&] { return !model.isChecking(); }));
    // A check that failed ends the wait as well, so its outcome is tested before the offer.
    ASSERT_FALSE(f.store.contents().lastCheckFailed);
    ASSERT_EQ(offerKind(), Kind::available);

    model.getFirmware();
    ASSERT_TRUE(model.eulaRequest());
    EXPECT_EQ(model.eulaRequest()->text, QString::fromLatin1(FirmwareRepository::kEula));
    model.acceptEULA();
    // Accepting the licence starts the download at once, before any waiting.
    EXPECT_EQ(offerKind(), Kind::downloading);
    ASSERT_TRUE(waitUntil([&] { return !model.isDownloading(); }));
    ASSERT_EQ(offerKind(), Kind::ready);

    // A backup holding the card's lease keeps the copy off it.
    OperationLock &lock = f.cards->operationLock();
    // The lease is keyed by the card's id, the same key the later checks of the lock use.
    const Lease backup = lock.acquire(VolumeUUID{card.id()}, OperationKind::backup);
    model.copyToCard(card);
    // Refused without a message: the offer stays ready and does not turn to failed.
    EXPECT_EQ(offerKind(), Kind::ready);
    lock.release(backup);

    // A backup that takes the lease after the idle test and before the copy's own request: the
    // copy says so and leaves the card alone.
    std::optional<Lease> racing;
    // The handler runs within the model's signal and takes the lease the first time the offer
    // shows copying. The test on racing keeps it to one lease. It refers to local variables and
    // must be disconnected before the next copy, which would otherwise be watched too.
    const QMetaObject::Connection race = QObject::connect(&model, &FirmwareViewModel::changed, [&] {
        if (!racing && offerKind() == Kind::copying)
            racing = lock.acquire(VolumeUUID{card.id()}, OperationKind::backup);
    });
    model.copyToCard(card);
    QObject::disconnect(race);
    // Proves that the handler got its turn; without a lease the checks below would mean nothing.
    ASSERT_TRUE(racing);
    const auto busy = model.offer(card);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->kind, Kind::failed);
    EXPECT_EQ(busy->message, QStringLiteral("CARD IS BUSY \u2014 TRY AGAIN WHEN IT IS FREE"));
    // The refused copy must not release a lease that belongs to the backup.
    EXPECT_EQ(lock.activeKinds().value(VolumeUUID{card.id()}), OperationKind::backup);
    lock.release(*racing);
    EXPECT_TRUE(f.cards->isCardIdle(card)) << "the refused copy holds no task";
    EXPECT_EQ(onCard(kBinName), "(none)");
    // Clearing the failure brings back ready, with no second download.
    model.clearCardStatus(card.id());
    EXPECT_EQ(offerKind(), Kind::ready);

    model.copyToCard(card);
    EXPECT_EQ(offerKind(), Kind::copying);
    // Waits for any end of the copy, so that a failure shows its message instead of a timeout.
    ASSERT_TRUE(waitUntil([&] { return offerKind() != Kind::copying; }));
    const auto copied = model.offer(card);
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->kind, Kind::copied) << qPrintable(copied->message);
    EXPECT_TRUE(copied->highlightSave);
    EXPECT_EQ(onCard(kBinName), repository.bin);
    // Hidden files are listed because the prefix looked for starts with a dot.
    for (const QString &name : QDir(card.mountPath).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(name.startsWith(QStringLiteral(".quillo-fw-"))) << qPrintable(name);
    // The copied offer and the end of the card's task are waited for separately, so the removal
    // below meets an idle card.
    ASSERT_TRUE(waitUntil([&] { return f.cards->isCardIdle(card); }));

    // "Done", then the device runs the new firmware: the old file may go.
    model.clearCardStatus(card.id());
    model.recordIdentifiedDevice({QStringLiteral("SN1"), 3, QStringLiteral("6.7.0")});
    const auto removeOld = model.offer(card);
    ASSERT_TRUE(removeOld);
    EXPECT_EQ(removeOld->kind, Kind::removeOld);
    EXPECT_EQ(removeOld->binName, kBinName);
    model.removeFile(kBinName, card);
    // The store's record of the file has to go, and the card has to be idle, before the card
    // itself is read.
    ASSERT_TRUE(waitUntil([&] { return f.store.cardFilesForVolume(volume).isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return f.cards->isCardIdle(card); }));
    EXPECT_EQ(onCard(kBinName), "(none)");
    EXPECT_FALSE(model.offer(card)) << "6.7.0 runs: nothing more to offer";
}

} // namespace
} // namespace quillo::firmware_end_to_end
