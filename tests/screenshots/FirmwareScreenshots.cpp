#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "backup/ui/BackupCardPanel.h"
#include "backup/ui/BackupView.h"
#include "design/Theme.h"
#include "firmware/ui/FirmwareBanner.h"
#include "firmware/ui/FirmwareEULASheet.h"

#include <QApplication>
#include <QDir>
#include <QTest>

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
    ASSERT_NE(widget, nullptr);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(widget->grab().save(test::shotsFolder() + "/fw-" + name + ".png"));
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
        shell.volumes.unmountAll();
        shell.settings.setBackupBaseDirPath(shell.tree.mkdir("Backups" + s));
        shell.settings.setMainTab(MainTab::backup);
        auto window = std::make_unique<MainWindow>(*shell.services);
        window->resize(1200, 860);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

        const QString name = "M8" + s.mid(1).toUpper();
        const SDCard card = shell.mountCard(name, "F00D-0000000" + QString::number(int(scheme)));
        const auto panel = [&]() -> BackupCardPanel * {
            auto *view = qobject_cast<BackupView *>(window->contentView()->currentScreen());
            return view ? view->cardPanel() : nullptr;
        };
        ASSERT_TRUE(waitUntil([&] { return panel() && panel()->cardID() == card.diskUtilUUID; }));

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
        store.removeCardFile(QStringLiteral("M8_V6_6_0_MODEL02.bin"), "VOL" + s);
        firmware.recordIdentifiedDevice({QStringLiteral("SN1"), 3, QStringLiteral("6.5.2")});
        saveShot(window.get(), "usb-first" + s);
        window.reset();
    }
}

} // namespace
} // namespace quillo
