/*
 * Walks the firmware banner through a successful update and a failed download by clicking its
 * buttons and waiting for its text to change. SetUp mounts a card and has the remote model emit an
 * identity and then a mounted card, which gives the firmware model both the device and the card to
 * make offers for. Both tests start with getRelease, then follow the banner from state to state.
 * The lease lock, the fake ejector and the files on the card are read beside the banner, so a
 * right text over a wrong effect still fails.
 */
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "backup/ui/BackupCardPanel.h"
#include "backup/ui/BackupView.h"
#include "core/RsyncLocations.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/windows/MainWindowPresenter.h"
#include "firmware/ui/FirmwareBanner.h"
#include "firmware/ui/FirmwareEULASheet.h"
#include "support/FirmwareRepository.h"

#include <QFile>
#include <QTest>

#include "Clicks.h"
#include "ShellServices.h"
#include <gtest/gtest.h>

#include <memory>

namespace quillo::firmware_road {
namespace {

using test::click;
using test::FirmwareRepository;
using test::shownButton;
using test::waitUntil;
using Kind = FirmwareViewModel::Offer::Kind;

const QString kVolume = QStringLiteral("6BFF-9663");

// The firmware update as the user goes through it: the real main window's BACKUP tab over the
// shell's services, the M8 reported by the remote model, the release from a loopback TLS
// repository, the backup model asked for a backup first, the file written to the card folder.
class FirmwareRoadTest : public ::testing::Test
{
protected:
    // Declaration order matters from here to shell: the lambda that builds shell's options runs
    // during construction and reads both store and repository, so they must exist first and be
    // destroyed after it.
    FirmwareRepository repository;
    test::TestTree records;
    FirmwareStore store{records.path(QStringLiteral("data/Quillo"))};
    test::ShellServices shell{nullptr, [this] {
                                  FirmwareSideOptions options;
                                  options.store = &store;
                                  options.transport = repository.transport();
                                  options.endpoints = repository.endpoints();
                                  return options;
                              }()};
    // Bound once to the shell's own view model, so it is valid only while shell.firmware keeps
    // that object.
    FirmwareViewModel &model = *shell.firmware->viewModel;
    std::unique_ptr<MainWindow> window;
    SDCard card;

    void SetUp() override
    {
        shell.settings.setRsyncPath(QString::fromLatin1(kSystemRsyncPath));
        // With automatic ejection on, an empty ejector list after the backup shows that the card
        // was held back, not that ejection was switched off.
        shell.settings.setAutoEjectOnCompletion(true);
        shell.backup->backupLocationAvailable = [](const QString &) { return true; };
        shell.settings.setMainTab(MainTab::backup);
        MainWindowPresenter::setMainWindow(nullptr);
        window = std::make_unique<MainWindow>(*shell.services);
        window->resize(1200, 860);
        window->show();
        card = shell.mountCard(QStringLiteral("M8FWROAD"), QStringLiteral("F1F1-00000001"));
        shell.tree.writeFile(QStringLiteral("M8FWROAD/Songs/song.m8s"), "song");
        // The panel appears only once the backup screen is current and may first show no card or
        // another one, hence both tests. Later helpers dereference panel() without a check and
        // rely on this wait.
        ASSERT_TRUE(waitUntil([&] { return panel() && panel()->cardID() == card.diskUtilUUID; }));
        // The M8 says who it is over USB, then which card it mounted.
        identify(QStringLiteral("6.6.1"));
        // The serial SN1 is the one identify() sends, which ties this card to the M8 running
        // 6.6.1.
        Q_EMIT shell.remote->mountedCardChanged(
            M8MountedCard{card.id(), kVolume, QStringLiteral("SN1")});
    }
    void TearDown() override
    {
        // The window refers to services owned by shell, so it goes first, while they are still
        // alive.
        window.reset();
        MainWindowPresenter::setMainWindow(nullptr);
    }

    void identify(const QString &firmware)
    {
        Q_EMIT shell.remote->identityChanged(M8Identity{QStringLiteral("SN1"), 3, firmware});
    }
    BackupCardPanel *panel() const
    {
        auto *view = qobject_cast<BackupView *>(window->contentView()->currentScreen());
        return view ? view->cardPanel() : nullptr;
    }
    FirmwareBanner *banner() const { return panel()->findChild<FirmwareBanner *>(); }
    // The banner's first line once it reads `title`.
    bool bannerReads(const QString &title) const
    {
        // Looks the banner up again on each poll and compares the whole first line. value(0) gives
        // an empty string for an empty list, so a banner without text simply does not match yet.
        return waitUntil([&] { return banner()->texts().value(0) == title; });
    }
    QByteArray onCard(const QString &name) const
    {
        QFile file(card.mountPath + u'/' + name);
        // The marker keeps a file that is missing or cannot be opened apart from one that exists
        // but is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }
    // Checks the repository and accepts the licence of the offered release.
    void getRelease()
    {
        // A fatal assertion in here returns from this helper only, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        model.checkIfDue();
        ASSERT_TRUE(bannerReads(QStringLiteral("FIRMWARE 6.7.0 FOR MODEL:02")))
            << banner()->texts().join(u'|').toStdString();
        click(shownButton<M8PrimaryButton>(*banner(), QStringLiteral("Get Firmware")));
        ASSERT_TRUE(waitUntil([&] { return banner()->licenceSheet() != nullptr; }));
        click(banner()->licenceSheet()->acceptButton());
    }
};

TEST_F(FirmwareRoadTest, GetsBacksUpCopiesAndLaterRemovesTheFirmware)
{
    ASSERT_NO_FATAL_FAILURE(getRelease());
    // Checked without a wait: accepting the licence has to put the download on the banner at once.
    EXPECT_TRUE(banner()->texts().value(0).startsWith(QStringLiteral("DOWNLOADING FIRMWARE")));
    const QString ready = QStringLiteral("FIRMWARE 6.7.0 FOR MODEL:02 IS READY");
    ASSERT_TRUE(bannerReads(ready)) << banner()->texts().join(u'|').toStdString();

    // The card was never backed up: the backup model runs one and keeps the card for the copy.
    click(shownButton<M8GhostButton>(*banner(), QStringLiteral("Back Up First")));
    ASSERT_TRUE(
        waitUntil([&] { return shell.backup->selection().hasBackupSelection(card.diskUtilUUID); }));
    click(shownButton<M8TextButton>(*panel()->stateArea(), QStringLiteral("Confirm")));
    ASSERT_TRUE(waitUntil([&] {
        return shell.backup->cardState(card.diskUtilUUID).kind == CardState::Kind::success;
    }));
    // Success of the backup and release of the card are awaited separately, because the copy needs
    // a lease on an idle card.
    ASSERT_TRUE(waitUntil([&] { return shell.cards->isCardIdle(card); }));
    EXPECT_TRUE(shell.ejector.ejected.isEmpty()) << "kept mounted for the firmware";
    ASSERT_TRUE(bannerReads(
        QStringLiteral("BACKUP DONE \u2014 COPY FIRMWARE? THE CARD WAS NOT EJECTED FOR IT")));
    EXPECT_EQ(banner()->texts().value(1), ready);
    EXPECT_TRUE(waitUntil([&] { return !model.needsBackupFirst(card); })) << "the backup is fresh";

    // A backup that takes the card between the idle test and the copy's lease: the banner says
    // so and the card stays as it was.
    std::optional<Lease> racing;
    // The slot runs inside the model's changed signal, at the first moment the offer reads
    // copying, and takes the lease there. Testing racing first keeps later signals from acquiring
    // again.
    const QMetaObject::Connection race = QObject::connect(&model, &FirmwareViewModel::changed, [&] {
        const auto offer = model.offer(card);
        if (!racing && offer && offer->kind == Kind::copying)
            racing = shell.lock.acquire(VolumeUUID{card.id()}, OperationKind::backup);
    });
    click(shownButton<M8PrimaryButton>(*banner(), QStringLiteral("Copy to Card")));
    // The lambda holds a reference to the local racing, while the model outlives this test body,
    // so the connection must end here.
    QObject::disconnect(race);
    // Proves that the lease was really won; otherwise the busy text below would have another
    // cause.
    ASSERT_TRUE(racing);
    ASSERT_TRUE(bannerReads(QStringLiteral("CARD IS BUSY \u2014 TRY AGAIN WHEN IT IS FREE")));
    EXPECT_EQ(onCard(FirmwareRepository::kBinName), "(none)");
    // Without this release the second copy would meet the same busy card.
    shell.lock.release(*racing);
    click(shownButton<M8GhostButton>(*banner(), QStringLiteral("Done")));

    click(shownButton<M8PrimaryButton>(*banner(), QStringLiteral("Copy to Card")));
    ASSERT_TRUE(bannerReads(QStringLiteral("FIRMWARE COPIED TO THE CARD")))
        << banner()->texts().join(u'|').toStdString();
    EXPECT_EQ(banner()->texts().value(2),
              QStringLiteral("SAVE YOUR PROJECT \u2014 6.6.0 AND 6.6.1 DO NOT SAVE IT FOR YOU"))
        << "6.6.1 does not save the project itself: the step says so";
    EXPECT_EQ(onCard(FirmwareRepository::kBinName), repository.bin);
    ASSERT_TRUE(waitUntil([&] { return shell.cards->isCardIdle(card); }));
    click(shownButton<M8GhostButton>(*banner(), QStringLiteral("Done")));

    // The M8 comes back with the new firmware: the old file may go, after a confirmation.
    identify(QStringLiteral("6.7.0"));
    // The identity sent just above keeps serial SN1 and changes only the firmware, 6.6.1 to 6.7.0,
    // which matches the copied release.
    ASSERT_TRUE(bannerReads(QStringLiteral("YOUR M8 RUNS THE NEW FIRMWARE")));
    click(shownButton<M8GhostButton>(*banner(), QStringLiteral("Remove")));
    ASSERT_TRUE(waitUntil([&] { return banner()->removeConfirmation() != nullptr; }));
    click(banner()->removeConfirmation()->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return onCard(FirmwareRepository::kBinName) == "(none)"; }));
    ASSERT_TRUE(waitUntil([&] { return !banner()->shownOffer(); }));
    // isVisibleTo asks whether the banner itself is hidden within the panel, whatever the state of
    // the window around it.
    EXPECT_FALSE(banner()->isVisibleTo(panel()));
}

TEST_F(FirmwareRoadTest, AFailedDownloadSaysSoOnTheBanner)
{
    // Only the archive request is answered with 500, so the release check still succeeds and the
    // offer appears before the download fails.
    repository.archive = [](QTcpSocket *socket) {
        socket->write(test::LoopbackHttpServer::response(500));
    };
    ASSERT_NO_FATAL_FAILURE(getRelease());
    ASSERT_TRUE(waitUntil([&] { return !model.isDownloading(); }));
    ASSERT_TRUE(waitUntil([&] { return banner()->shownOffer()->kind == Kind::failed; }));
    // Comparing the whole list also proves that no second line is shown.
    EXPECT_EQ(banner()->texts(), QStringList{QStringLiteral("DOWNLOAD FAILED \u2014 TRY LATER")});
    click(shownButton<M8GhostButton>(*banner(), QStringLiteral("Done")));
    // Dismissing the failure brings the same offer back, so the user can try again.
    EXPECT_TRUE(bannerReads(QStringLiteral("FIRMWARE 6.7.0 FOR MODEL:02")));
}

} // namespace
} // namespace quillo::firmware_road
