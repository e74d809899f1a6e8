/*
 * Takes the firmware banner through its states in a real main window and pictures each one in both
 * schemes. The first test writes devices, releases and card files straight into the view model and
 * its store, and runs the whole sequence once per scheme on one shared shell. The second goes
 * through check, licence, download and copy against a loopback repository, and pictures a state in
 * a dark and a light window before it moves on. Waits stand between the asynchronous steps and the
 * pictures that depend on them.
 */
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "backup/ui/BackupCardPanel.h"
#include "backup/ui/BackupView.h"
#include "design/Theme.h"
#include "firmware/ui/FirmwareBanner.h"
#include "firmware/ui/FirmwareEULASheet.h"
#include "support/FirmwareRepository.h"
#include "support/Wait.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "ShellServices.h"
#include "Shots.h"
#include <gtest/gtest.h>

// The firmware banner, line and licence sheet in the real main window's BACKUP tab, dark and
// light, into $QUILLO_SHOTS_DIR as fw-*.png.
namespace quillo {
namespace {

using test::waitUntil;

void saveShot(QWidget *widget, const QString &name)
{
    test::saveShot(widget, "fw-" + name);
}

TEST(FirmwareScreenshots, BannerLineAndLicence)
{
    test::ShotShell shell;
    FirmwareViewModel &firmware = *shell.firmware->viewModel;
    FirmwareStore &store = firmware.store();

    for (const auto scheme : {M8Theme::ColorScheme::dark, M8Theme::ColorScheme::light}) {
        Theme::current().install(scheme, M8Theme::Accent::cyan, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
        const QString s = scheme == M8Theme::ColorScheme::dark ? "-dark" : "-light";
        // The shell serves both rounds: the dark round's card has to go first, so that the light
        // round doesn't start with two cards mounted.
        shell.volumes.unmountAll();
        shell.settings.setBackupBaseDirPath(shell.tree.mkdir("Backups" + s));
        shell.settings.setMainTab(MainTab::backup);
        auto window = std::make_unique<MainWindow>(*shell.services);
        window->resize(1200, 860);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), test::kEventWaitMs));

        // The suffix without its dash, in capitals: "-dark" gives M8DARK and "-light" gives
        // M8LIGHT. The scheme's number ends the card's ID, so the two rounds mount cards with
        // different IDs.
        const QString name = "M8" + s.mid(1).toUpper();
        const SDCard card = shell.mountCard(name, "F00D-0000000" + QString::number(int(scheme)));
        // Looks the panel up anew at each call and gives null while another screen is current or
        // the view has no panel, so that a wait can poll it.
        const auto panel = [&]() -> BackupCardPanel * {
            auto *view = qobject_cast<BackupView *>(window->contentView()->currentScreen());
            return view ? view->cardPanel() : nullptr;
        };
        ASSERT_TRUE(waitUntil([&] { return panel() && panel()->cardID() == card.diskUtilUUID; }));

        // The device SN1 has 6.6.1 and the release recorded next is 6.7.0, so there is an update
        // to offer. The card is then noted with the same serial number, which ties it to this
        // device.
        firmware.recordIdentifiedDevice({QStringLiteral("SN1"), 3, QStringLiteral("6.6.1")});
        store.recordCheck(FirmwareRelease{QString(40, u'a'),
                                          {6, 7, 0, {}},
                                          QString(40, u'b'),
                                          10,
                                          QStringLiteral("DIRTYWAVE M8 FIRMWARE LICENCE\n\n"
                                                         "1. You may install this firmware on "
                                                         "your own M8.\n2. ...\n"),
                                          QString(64, u'c')},
                          std::nullopt, QDateTime::currentDateTimeUtc());
        firmware.noteMountedCard(M8MountedCard{card.id(), "VOL" + s, QStringLiteral("SN1")});
        saveShot(window.get(), "available" + s);

        auto *banner = panel()->findChild<FirmwareBanner *>();
        ASSERT_TRUE(banner);
        firmware.getFirmware();
        ASSERT_TRUE(waitUntil([&] { return banner->licenceSheet() != nullptr; }));
        saveShot(banner->licenceSheet(), "licence" + s);
        firmware.declineEULA();

        // The line with a failed check and a letter update.
        store.recordCheck(std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc());
        firmware.recordIdentifiedDevice({QStringLiteral("SN1"), 3, QStringLiteral("6.7.0")});
        store.recordCardFile({QStringLiteral("M8_V6_6_0_MODEL02.bin"),
                              QString(64, u'd'),
                              {6, 6, 0, {}},
                              QStringLiteral("6.6.1")},
                             "VOL" + s);
        saveShot(window.get(), "remove-old" + s);
        // The old file has to leave the store before the device goes back to 6.5.2, or the last
        // picture would still be taken with it on record.
        store.removeCardFile(QStringLiteral("M8_V6_6_0_MODEL02.bin"), "VOL" + s);
        firmware.recordIdentifiedDevice({QStringLiteral("SN1"), 3, QStringLiteral("6.5.2")});
        saveShot(window.get(), "usb-first" + s);
        window.reset();
    }
}

// The banner while downloading, when ready and after the copy, each dark and light: the release
// comes from a loopback repository that holds the archive's second half until told.
TEST(FirmwareScreenshots, DownloadingReadyAndCopied)
{
    test::FirmwareRepository repository;
    QPointer<QTcpSocket> held;
    // left(half) and mid(half) together give the whole archive, for odd sizes too: 5 bytes split
    // into 2 and 3.
    const qsizetype half = repository.zip.size() / 2;
    // In pieces over a while: the network layer reports progress at most every 150 ms.
    repository.archive = [&](QTcpSocket *socket) {
        // The header promises the full length but only the first half follows, so the client keeps
        // waiting and the download stays open while its pictures are taken. In pieces of 32 KiB
        // every 20 ms, a half of 512 KiB would need 16 pieces, about 0.3 s.
        socket->write(test::LoopbackHttpServer::head(
            200, {"Content-Length: " + QByteArray::number(repository.zip.size())}));
        test::LoopbackHttpServer::trickle(socket, repository.zip.left(half), 32 * 1024,
                                          std::chrono::milliseconds(20));
        held = socket;
    };
    test::TestTree records;
    FirmwareStore store(records.path("data/Quillo"));
    FirmwareSideOptions options;
    // The shell works with the store and the repository through these options, so both are
    // declared above it and destroyed after it. The window is declared below the shell and goes
    // before it.
    options.store = &store;
    options.transport = repository.transport();
    options.endpoints = repository.endpoints();
    test::ShotShell shell(options);
    FirmwareViewModel &firmware = *shell.firmware->viewModel;

    const auto install = [](M8Theme::ColorScheme scheme) {
        Theme::current().install(scheme, M8Theme::Accent::cyan, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
    };
    shell.settings.setMainTab(MainTab::backup);
    std::unique_ptr<MainWindow> window;
    // The assignment builds the new window before it destroys the old one, and pointers into the
    // old window are dead afterwards. The result is returned, not asserted, because ASSERT_TRUE
    // needs a function that returns void.
    const auto open = [&] {
        window = std::make_unique<MainWindow>(*shell.services);
        window->resize(1200, 860);
        window->show();
        return QTest::qWaitForWindowExposed(window.get(), test::kEventWaitMs);
    };
    install(M8Theme::ColorScheme::dark);
    ASSERT_TRUE(open());
    const auto banner = [&]() -> FirmwareBanner * {
        auto *view = qobject_cast<BackupView *>(window->contentView()->currentScreen());
        return view && view->cardPanel() ? view->cardPanel()->findChild<FirmwareBanner *>()
                                         : nullptr;
    };
    // Each scheme in a window of its own, as at start-up.
    const auto bothSchemes = [&](const QString &name) {
        for (const auto scheme : {M8Theme::ColorScheme::dark, M8Theme::ColorScheme::light}) {
            install(scheme);
            ASSERT_TRUE(open());
            ASSERT_TRUE(waitUntil([&] { return banner() && banner()->shownOffer(); }));
            saveShot(window.get(),
                     name + (scheme == M8Theme::ColorScheme::dark ? "-dark" : "-light"));
        }
    };

    const SDCard card = shell.mountCard("M8SHOTS", "F00D-00000011");
    ASSERT_TRUE(waitUntil([&] { return banner() != nullptr; }));
    firmware.recordIdentifiedDevice({QStringLiteral("SN1"), 3, QStringLiteral("6.6.1")});
    firmware.noteMountedCard(M8MountedCard{card.id(), "VOL-SHOTS", QStringLiteral("SN1")});
    firmware.checkIfDue();
    ASSERT_TRUE(waitUntil([&] { return !firmware.isChecking(); }));
    firmware.getFirmware();
    firmware.acceptEULA();
    // Having no progress yet counts as 0. The threshold lies below the half that the server sends,
    // so it can be passed while the rest is still held back.
    ASSERT_TRUE(waitUntil([&] { return firmware.downloadProgress().value_or(0) > 0.2; }));
    // The bar moves to its value over a moment: the pictures wait for it.
    bothSchemes("downloading");

    // The rest once the first half is out.
    ASSERT_TRUE(held);
    ASSERT_TRUE(waitUntil([&] {
        // The timer that feeds the first half is a child of the socket. It has to stop before the
        // write below, or the second half could land between pieces of the first.
        const auto *trickling = held->findChild<QTimer *>();
        return trickling && !trickling->isActive();
    }));
    held->write(repository.zip.mid(half));
    ASSERT_TRUE(waitUntil([&] { return !firmware.isDownloading(); }));
    ASSERT_TRUE(waitUntil([&] {
        return banner()->shownOffer() &&
               banner()->shownOffer()->kind == FirmwareViewModel::Offer::Kind::ready;
    }));
    bothSchemes("ready");

    firmware.copyToCard(card);
    ASSERT_TRUE(waitUntil([&] {
        return banner()->shownOffer() &&
               banner()->shownOffer()->kind == FirmwareViewModel::Offer::Kind::copied;
    })) << banner()->texts().join(u'|').toStdString();
    bothSchemes("copied");
    window.reset();
}

} // namespace
} // namespace quillo
