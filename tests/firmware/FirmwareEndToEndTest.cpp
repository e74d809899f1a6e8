#include "cards/CardRegistry.h"
#include "core/OperationLock.h"
#include "firmware/FirmwareViewModel.h"
#include "firmware/NetworkFirmwareTransport.h"
#include "support/FirmwareArchive.h"
#include "support/FirmwareFixture.h"
#include "support/LoopbackHttpServer.h"
#include "support/MountedCardImage.h"
#include "support/Wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/vfs.h>

#include <cstdio>

namespace quillo::firmware_end_to_end {
namespace {

using test::FirmwareArchive;
using test::LoopbackHttpServer;
using test::MountedCardImage;
using test::waitUntil;
using Kind = FirmwareViewModel::Offer::Kind;

const QByteArray kCommit = "1a2b3c4d5e6f708192a3b4c5d6e7f80912345678";
const QByteArray kRepo = "/repos/Dirtywave/M8Firmware";
const QByteArray kRaw = "/Dirtywave/M8Firmware/" + kCommit;
const QString kBinName = QStringLiteral("M8_V6_7_0_MODEL02.bin");
const QByteArray kEula = "Dirtywave M8 firmware licence";

// The whole update against a loopback TLS repository and a card image: check, offer, licence,
// download, copy, the device's new firmware, removal of the old file.
class FirmwareEndToEndTest : public ::testing::Test
{
protected:
    QTemporaryDir certificates;
    LoopbackHttpServer server{certificates.path()};
    test::FirmwareFixture f{std::make_shared<NetworkFirmwareTransport>(
                                QStringLiteral("1"), NetworkFirmwareTransport::kTransferTimeout,
                                server.certificatePem()),
                            FirmwareEndpoints{server.url(), server.url()}};
    FirmwareViewModel &model = f.model;
    QByteArray bin = FirmwareArchive::randomBytes(2 * 1024 * 1024 + 3, 7);
    QByteArray zip = FirmwareArchive::write(
        f.tree.path(QStringLiteral("M8Firmware.zip")),
        {{"Firmware/Model01/M8_V6_7_0_MODEL01.bin", FirmwareArchive::randomBytes(1000, 1)},
         {"Firmware/Model02/" + kBinName.toLatin1(), bin},
         {"EULA.txt", kEula},
         {"Docs/notes.txt", "extras"}});
    std::unique_ptr<MountedCardImage> image;
    SDCard card;

    void SetUp() override
    {
        QString mount;
        if (const QString reason = MountedCardImage::unavailableReason(); reason.isEmpty()) {
            image = std::make_unique<MountedCardImage>(f.tree.path(QStringLiteral("card.img")),
                                                       QStringLiteral("M8FWE2E"));
            ASSERT_TRUE(image->ok());
            mount = image->mountPoint();
        } else {
            std::printf("No card image (%s): a folder on the disk stands in.\n",
                        qPrintable(reason));
            mount = f.tree.mkdir(QStringLiteral("card"));
        }
        card = SDCard{mount, QStringLiteral("M8CARD"), QStringLiteral("E2E-CARD")};
        const QHash<QByteArray, QByteArray> answers{
            {kRepo + "/commits/main", LoopbackHttpServer::response(200, kCommit, {"ETag: \"t\""})},
            {kRaw + "/changelog.txt",
             LoopbackHttpServer::response(200, "2025-01-02 - Version 6.7.0 - Title\nolder\n")},
            {kRepo + "/contents/M8Firmware.zip?ref=" + kCommit,
             LoopbackHttpServer::response(200, R"({"type":"file","name":"M8Firmware.zip","sha":")" +
                                                   FirmwareArchive::blobId(zip).toLatin1() +
                                                   R"(","size":)" + QByteArray::number(zip.size()) +
                                                   "}")},
            {kRaw + "/EULA.txt", LoopbackHttpServer::response(200, kEula)},
            {kRaw + "/M8Firmware.zip", LoopbackHttpServer::response(200, zip)},
        };
        server.answer = [answers](const LoopbackHttpServer::Request &request) {
            return answers.value(request.path(), LoopbackHttpServer::response(404));
        };
    }

    std::optional<Kind> offerKind() const
    {
        const auto offer = model.offer(card);
        return offer ? std::optional(offer->kind) : std::nullopt;
    }

    QByteArray onCard(const QString &name) const
    {
        QFile file(card.mountPath + u'/' + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }
};

TEST_F(FirmwareEndToEndTest, ChecksOffersDownloadsCopiesAndRemovesTheOldFile)
{
    const QString volume = QStringLiteral("6BFF-9663");
    model.recordIdentifiedDevice({QStringLiteral("SN1"), 3, QStringLiteral("6.6.1")});
    model.noteMountedCard(M8MountedCard{card.id(), volume, QStringLiteral("SN1")});
    model.start();
    ASSERT_TRUE(waitUntil([&] { return !model.isChecking(); }, 20000));
    ASSERT_FALSE(f.store.contents().lastCheckFailed);
    ASSERT_EQ(offerKind(), Kind::available);

    model.getFirmware();
    ASSERT_TRUE(model.eulaRequest());
    EXPECT_EQ(model.eulaRequest()->text, QString::fromLatin1(kEula));
    model.acceptEULA();
    EXPECT_EQ(offerKind(), Kind::downloading);
    ASSERT_TRUE(waitUntil([&] { return !model.isDownloading(); }, 30000));
    ASSERT_EQ(offerKind(), Kind::ready);

    // A backup holding the card's lease keeps the copy off it.
    OperationLock &lock = f.cards->operationLock();
    const Lease backup = lock.acquire(VolumeUUID{card.id()}, OperationKind::backup);
    model.copyToCard(card);
    EXPECT_EQ(offerKind(), Kind::ready);
    lock.release(backup);

    model.copyToCard(card);
    EXPECT_EQ(offerKind(), Kind::copying);
    ASSERT_TRUE(waitUntil([&] { return offerKind() != Kind::copying; }, 30000));
    const auto copied = model.offer(card);
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->kind, Kind::copied) << qPrintable(copied->message);
    EXPECT_TRUE(copied->highlightSave);
    EXPECT_EQ(onCard(kBinName), bin);
    for (const QString &name : QDir(card.mountPath).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(name.startsWith(QStringLiteral(".quillo-fw-"))) << qPrintable(name);
    ASSERT_TRUE(waitUntil([&] { return f.cards->isCardIdle(card); }));

    // "Done", then the device runs the new firmware: the old file may go.
    model.clearCardStatus(card.id());
    model.recordIdentifiedDevice({QStringLiteral("SN1"), 3, QStringLiteral("6.7.0")});
    const auto removeOld = model.offer(card);
    ASSERT_TRUE(removeOld);
    EXPECT_EQ(removeOld->kind, Kind::removeOld);
    EXPECT_EQ(removeOld->binName, kBinName);
    model.removeFile(kBinName, card);
    ASSERT_TRUE(waitUntil([&] { return f.store.cardFilesForVolume(volume).isEmpty(); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return f.cards->isCardIdle(card); }));
    EXPECT_EQ(onCard(kBinName), "(none)");
    EXPECT_FALSE(model.offer(card)) << "6.7.0 runs: nothing more to offer";
}

} // namespace
} // namespace quillo::firmware_end_to_end
