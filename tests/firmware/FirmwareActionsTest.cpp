/*
 * Drives the firmware view model through licence question, download, copy to the card and removal
 * of an old file, and checks what it offers as it goes. The fixture records a device, a release
 * and a mounted card; a test then calls the model and reads the outcome from its offer, the
 * store's records, the requests the loopback server has seen and the card folder. Downloads and
 * card actions end later than the call that starts them, so a test waits before it reads a result.
 * A copy needs a staged download first, which download() provides.
 */
#include "cards/CardRegistry.h"
#include "core/OperationLock.h"
#include "firmware/FirmwareViewModel.h"
#include "firmware/NetworkFirmwareTransport.h"
#include "support/FirmwareArchive.h"
#include "support/FirmwareFixture.h"
#include "support/LoopbackHttpServer.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillo::firmware_actions {
namespace {

using test::FirmwareArchive;
using test::LoopbackHttpServer;
using test::waitUntil;
using Kind = FirmwareViewModel::Offer::Kind;
using Status = FirmwareViewModel::CardStatus;

// Stands before kZipPath, which is built from it; globals of one source file are set up in the
// order they are written.
const QString kCommit = QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f901234567");
const QByteArray kZipPath = "/Dirtywave/M8Firmware/" + kCommit.toLatin1() + "/M8Firmware.zip";
const QString kBinName = QStringLiteral("M8_V6_7_0_MODEL02.bin");
const QString kVolume = QStringLiteral("VOL1");
const QByteArray kEula = "Dirtywave licence \xE2\x80\x94 terms";

// The firmware model over a loopback TLS repository that serves one release, an M8 (model 02,
// reporting 6.6.1) and its card, a folder of the test.
class FirmwareActionsTest : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse: the server needs the certificate
    // folder, the fixture needs the server's certificate and URL, and the model is a reference
    // into the fixture. Moving a line up would use something not built yet.
    QTemporaryDir certificates;
    LoopbackHttpServer server{certificates.path()};
    test::FirmwareFixture f{std::make_shared<NetworkFirmwareTransport>(
                                QStringLiteral("1"), NetworkFirmwareTransport::kTransferTimeout,
                                server.certificatePem()),
                            FirmwareEndpoints{server.url(), server.url()}};
    FirmwareViewModel &model = f.model;
    QByteArray bin = FirmwareArchive::randomBytes(300000, 2);
    // The two firmware files differ in size, 200000 bytes for MODEL01 and 300000 for MODEL02, so
    // taking the wrong entry shows when the card is compared with bin.
    QByteArray zip = FirmwareArchive::write(
        f.tree.path(QStringLiteral("M8Firmware.zip")),
        {{"Firmware/Model01/M8_V6_7_0_MODEL01.bin", FirmwareArchive::randomBytes(200000, 1)},
         {"Firmware/Model02/" + kBinName.toLatin1(), bin},
         {"EULA.txt", kEula}});
    FirmwareRelease release =
        FirmwareArchive::releaseOf(zip, kCommit, {6, 7, 0, std::nullopt}, kEula);
    SDCard card{f.tree.mkdir(QStringLiteral("card")), QStringLiteral("M8"),
                QStringLiteral("CARD-1")};

    void SetUp() override
    {
        // Only the exact release path gets 200; a wrongly built URL gets 404 and the download
        // fails.
        server.answer = [this](const LoopbackHttpServer::Request &request) {
            return request.path() == kZipPath ? LoopbackHttpServer::response(200, zip)
                                              : LoopbackHttpServer::response(404);
        };
        model.recordIdentifiedDevice({QStringLiteral("SN1"), 3, QStringLiteral("6.6.1")});
        f.store.recordCheck(release, std::nullopt, f.now());
        // SN1 ties the card to the device recorded above. The card goes by two keys: statuses and
        // locks use card.id(), the store's file records and journal use kVolume.
        model.noteMountedCard(M8MountedCard{card.id(), kVolume, QStringLiteral("SN1")});
    }

    std::optional<Kind> offerKind() const
    {
        const auto offer = model.offer(card);
        return offer ? std::optional(offer->kind) : std::nullopt;
    }

    // Accepts the licence straight in the store so that getFirmware does not stop to ask.
    // isDownloading also turns false after a failure, hence the check for ready. A failed ASSERT
    // leaves only this helper, and the calling test runs on.
    void download()
    {
        f.store.acceptEULA(release.eulaSHA256);
        model.getFirmware();
        ASSERT_TRUE(waitUntil([&] { return !model.isDownloading(); }));
        ASSERT_EQ(offerKind(), Kind::ready);
    }

    // Runs a card action to its end.
    void settle()
    {
        ASSERT_TRUE(waitUntil([&] {
            return !model.cardStatus().contains(card.id()) ||
                   model.cardStatus()[card.id()].kind != Status::Kind::copying;
        }));
        // A finished status does not by itself say that the card is free, and a test may start its
        // next action right after this.
        ASSERT_TRUE(waitUntil([&] { return f.cards->isCardIdle(card); }));
    }

    void putOnCard(const QString &name, const QByteArray &bytes) const
    {
        QFile file(card.mountPath + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray onCard(const QString &name) const
    {
        QFile file(card.mountPath + u'/' + name);
        // A file that cannot be opened gives a marker text, which keeps a missing file apart from
        // an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }
};

TEST_F(FirmwareActionsTest, AsksForTheLicenceOnceAndRunsWhatWaitedForItOnce)
{
    model.getFirmware();
    ASSERT_EQ(model.eulaRequest(),
              (FirmwareViewModel::EULARequest{QString::fromUtf8(kEula), release.eulaSHA256}));
    EXPECT_TRUE(server.requests.isEmpty());

    // Declining drops the pending download.
    model.declineEULA();
    EXPECT_FALSE(model.eulaRequest());
    EXPECT_FALSE(model.hasPendingAfterEULA());
    model.acceptEULA();
    // Lets queued events run first; otherwise a download started through the event loop would go
    // unnoticed by the checks below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(model.isDownloading());
    EXPECT_TRUE(f.store.contents().acceptedEULASHA256.isEmpty());

    // Accepting records the licence and downloads, once.
    model.getFirmware();
    model.acceptEULA();
    EXPECT_TRUE(model.isDownloading());
    EXPECT_EQ(offerKind(), Kind::downloading);
    // Nothing waits for this second accept: the single request and the one-entry list of hashes
    // below show that neither the download nor the record is doubled.
    model.acceptEULA();
    ASSERT_TRUE(waitUntil([&] { return !model.isDownloading(); }));
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_EQ(f.store.contents().acceptedEULASHA256, QStringList{release.eulaSHA256});
    const auto offer = model.offer(card);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->kind, Kind::ready);
    EXPECT_EQ(offer->binName, kBinName);
    EXPECT_EQ(offer->model, QStringLiteral("MODEL02"));

    // Staged and complete: only its dismissal is cleared.
    model.dismissRelease();
    EXPECT_FALSE(model.offer(card));
    model.getFirmware();
    EXPECT_FALSE(model.eulaRequest());
    EXPECT_FALSE(model.isDownloading());
    EXPECT_EQ(offerKind(), Kind::ready);

    // An accepted licence is not asked for again.
    f.store.setStaged(std::nullopt);
    // The staged file was just forgotten, so this has to download again, and the count of requests
    // goes from 1 to 2.
    model.getFirmware();
    EXPECT_FALSE(model.eulaRequest());
    EXPECT_TRUE(model.isDownloading());
    ASSERT_TRUE(waitUntil([&] { return !model.isDownloading(); }));
    EXPECT_EQ(server.requests.size(), 2);
}

TEST_F(FirmwareActionsTest, AFailedDownloadShowsOnTheMountedCardOnly)
{
    server.answer = [](const LoopbackHttpServer::Request &) {
        return LoopbackHttpServer::response(500);
    };
    f.store.acceptEULA(release.eulaSHA256);
    // With no card mounted there is no card to carry the failure, so the status map stays empty
    // and the release is still available afterwards.
    model.noteMountedCard(std::nullopt);
    model.startDownload(release);
    ASSERT_TRUE(waitUntil([&] { return !model.isDownloading(); }));
    EXPECT_TRUE(model.cardStatus().isEmpty());

    model.noteMountedCard(M8MountedCard{card.id(), kVolume, QStringLiteral("SN1")});
    EXPECT_EQ(offerKind(), Kind::available);
    model.startDownload(release);
    ASSERT_TRUE(waitUntil([&] { return !model.isDownloading(); }));
    const auto offer = model.offer(card);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->kind, Kind::failed);
    EXPECT_EQ(offer->message, QStringLiteral("DOWNLOAD FAILED \u2014 TRY LATER"));
    EXPECT_FALSE(f.store.contents().staged);

    // The failure is held as the card's status: once that is cleared, the same release is offered
    // again.
    model.clearCardStatus(card.id());
    EXPECT_EQ(offerKind(), Kind::available);
}

TEST_F(FirmwareActionsTest, ACancelledDownloadLeavesNothing)
{
    // Headers, then nothing: the download waits for its body.
    server.answer = {};
    server.respond = [this](const LoopbackHttpServer::Request &, QTcpSocket *socket) {
        socket->write(
            LoopbackHttpServer::head(200, {"Content-Length: " + QByteArray::number(zip.size())}));
    };
    model.startDownload(release);
    // Waiting for the request makes sure that the cancel meets a transfer under way, not one still
    // to start.
    ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 1; }));
    model.startDownload(release);
    // No body byte has arrived, so progress is still zero. The call just above met a running
    // download and started no second one, as the request count shows after the cancel.
    EXPECT_EQ(model.downloadProgress(), 0.0);

    model.cancelDownload();
    ASSERT_TRUE(waitUntil([&] { return !model.isDownloading(); }));
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_FALSE(f.store.contents().staged);
    EXPECT_TRUE(model.cardStatus().isEmpty());
    EXPECT_EQ(offerKind(), Kind::available);
}

TEST_F(FirmwareActionsTest, CopiesTheReadyFileUnderTheCardsLeaseAndRecordsIt)
{
    download();
    model.copyToCard(card);
    // The status and the claim on the card are set before copyToCard returns, so no wait is needed
    // to see them.
    EXPECT_EQ(offerKind(), Kind::copying);
    EXPECT_FALSE(f.cards->isCardIdle(card));
    settle();
    auto offer = model.offer(card);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->kind, Kind::copied);
    EXPECT_EQ(offer->binName, kBinName);
    EXPECT_EQ(onCard(kBinName), bin);
    EXPECT_FALSE(OperationLock::shared().isBusy(VolumeUUID{card.id()}));
    EXPECT_FALSE(f.cards->session(card.id()).task(CardJob::firmwareCopy));
    // The last field is the firmware the device reported when the copy was made, 6.6.1 from SetUp,
    // not the version copied.
    const FirmwareCardFile recorded{kBinName, sha256Hex(bin), release.version,
                                    QStringLiteral("6.6.1")};
    EXPECT_EQ(f.store.cardFilesForVolume(kVolume), QList<FirmwareCardFile>{recorded});
    EXPECT_TRUE(f.store.journalTempNames(kVolume).isEmpty());

    // The save step is stressed while the device runs a release that does not save by itself.
    struct Reported {
        const char *firmware;
        bool highlightSave;
    };
    // The limit lies between 6.6.1 and 6.6.2. The flag follows the latest device report, even for
    // a copy already made; 6.6.1 comes last and puts the device back as SetUp left it.
    for (const Reported &r : {Reported{"6.6.0", true}, Reported{"6.6.2", false},
                              Reported{"7.0.0", false}, Reported{"6.6.1", true}}) {
        model.recordIdentifiedDevice({QStringLiteral("SN1"), 3, QString::fromLatin1(r.firmware)});
        offer = model.offer(card);
        ASSERT_TRUE(offer);
        EXPECT_EQ(offer->kind, Kind::copied) << r.firmware;
        EXPECT_EQ(offer->highlightSave, r.highlightSave) << r.firmware;
    }

    // The identical file: nothing more is recorded. Another file of the name: left alone.
    model.clearCardStatus(card.id());
    model.copyToCard(card);
    settle();
    EXPECT_EQ(offerKind(), Kind::alreadyOnCard);
    EXPECT_EQ(f.store.cardFilesForVolume(kVolume).size(), 1);
    model.clearCardStatus(card.id());
    putOnCard(kBinName, "another file");
    model.copyToCard(card);
    settle();
    EXPECT_EQ(offerKind(), Kind::conflict);
    EXPECT_EQ(onCard(kBinName), "another file");
}

TEST_F(FirmwareActionsTest, LeavesABusyCardAlone)
{
    download();
    OperationLock &lock = OperationLock::shared();
    // The refused copy leaves no failure behind: the offer stays ready and nothing is written.
    const Lease backup = lock.acquire(VolumeUUID{card.id()}, OperationKind::backup);
    model.copyToCard(card);
    EXPECT_EQ(offerKind(), Kind::ready);
    EXPECT_EQ(onCard(kBinName), "(none)");

    lock.release(backup);
    model.copyToCard(card);
    settle();
    EXPECT_EQ(offerKind(), Kind::copied);
}

TEST_F(FirmwareActionsTest, RemovesOnlyTheFileItCopied)
{
    struct Case {
        const char *name;
        std::optional<QByteArray> onCardBefore;
        std::optional<Kind> offer;
        QByteArray onCardAfter;
    };
    const QByteArray old = "old firmware";
    const Case cases[] = {
        {"the copied file", old, std::nullopt, "(none)"},
        {"already gone", std::nullopt, std::nullopt, "(none)"},
        {"changed since", QByteArray("changed"), Kind::conflict, "changed"},
    };
    const QString name = QStringLiteral("M8_V6_6_0_MODEL02.bin");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.clearCardStatus(card.id());
        QFile::remove(card.mountPath + u'/' + name);
        if (c.onCardBefore)
            putOnCard(name, *c.onCardBefore);
        // The record holds the hash of old, whatever is on the card. In the last case the card
        // holds "changed", whose hash differs, so the file stays and a conflict is shown.
        f.store.recordCardFile({name, sha256Hex(old), {6, 6, 0, {}}, QStringLiteral("6.6.0")},
                               kVolume);
        // The offer to remove rests on the record: it is made even in the case where the file is
        // already gone.
        EXPECT_EQ(offerKind(), Kind::removeOld);

        model.removeFile(name, card);
        // The record goes in all three cases, even when the file is kept, so an empty list is the
        // sign that the removal has run.
        ASSERT_TRUE(waitUntil([&] { return f.store.cardFilesForVolume(kVolume).isEmpty(); }));
        ASSERT_TRUE(waitUntil([&] { return f.cards->isCardIdle(card); }));
        const auto offer = model.offer(card);
        if (c.offer) {
            ASSERT_TRUE(offer);
            EXPECT_EQ(offer->kind, *c.offer);
            EXPECT_EQ(offer->binName, name);
        } else {
            ASSERT_TRUE(offer);
            EXPECT_EQ(offer->kind, Kind::available) << "back to the release";
        }
        EXPECT_EQ(onCard(name), c.onCardAfter);
    }
}

} // namespace
} // namespace quillo::firmware_actions
