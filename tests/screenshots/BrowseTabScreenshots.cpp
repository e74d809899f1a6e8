#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "backup/BackupRepository.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/BrowseSidebar.h"
#include "browse/ui/BrowseView.h"
#include "cardui/MoveVersionToTrashSheet.h"
#include "design/Theme.h"
#include "design/components/M8ConfirmDialog.h"
#include "support/Wait.h"

#include <QPainter>
#include <QTest>

#include "Shots.h"
#include <gtest/gtest.h>

// The BROWSE tab of the real main window, dark and light: empty, with the move-to-trash sheet
// and with the folder error alert, into $QUILLO_SHOTS_DIR as browse-tab-*.png.
namespace quillo {
namespace {

using test::waitUntil;

TEST(BrowseTabScreenshots, EmptyTabTrashSheetAndFolderError)
{
    test::ShotShell shell;
    const QString set = shell.tree.mkdir("Backups/M8_6BFF-9663");
    for (const char *version : {"backup-2026-01-02-030405", "backup-2025-12-20-184500"}) {
        shell.tree.writeFile(
            QStringLiteral("Backups/M8_6BFF-9663/%1/Songs/live.m8s").arg(QLatin1String(version)),
            QByteArray("M8VERSION", 10));
    }
    BackupRepository::replaceSymlinkAtomically(set, set + "/backup-2026-01-02-030405");

    shell.settings.setMainTab(MainTab::browse);
    for (const auto scheme : {M8Theme::ColorScheme::dark, M8Theme::ColorScheme::light}) {
        Theme::current().install(scheme, M8Theme::Accent::cyan, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
        const QString s = scheme == M8Theme::ColorScheme::dark ? "-dark" : "-light";
        auto window = std::make_unique<MainWindow>(*shell.services);
        window->resize(1200, 760);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), test::kEventWaitMs));
        auto *browse = qobject_cast<BrowseView *>(window->contentView()->currentScreen());
        ASSERT_NE(browse, nullptr);
        ASSERT_TRUE(waitUntil([&] {
            return !shell.browse->isLoadingSets() && !shell.browse->availableSets().isEmpty();
        }));
        test::saveSheetOverWindow(*window, nullptr, "browse-tab-empty" + s);

        const BackupSet backupSet = shell.browse->availableSets().first();
        Q_EMIT browse->sidebar()->trashRequested({backupSet.versions.last(), backupSet});
        MoveVersionToTrashSheet *sheet = browse->trashSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(waitUntil([&] { return sheet->freedSize().has_value(); }));
        test::saveSheetOverWindow(*window, sheet, "browse-tab-trash-sheet" + s);
        sheet->reject();
        ASSERT_TRUE(waitUntil([&] { return browse->trashSheet() == nullptr; }));

        Q_EMIT browse->sidebar()->macFolderFailed(
            QStringLiteral("This folder is inside your backups."));
        M8ConfirmDialog *alert = browse->folderErrorAlert();
        ASSERT_NE(alert, nullptr);
        test::saveSheetOverWindow(*window, alert, "browse-tab-folder-error" + s);
        alert->reject();

        shell.browse->sets().showSetToast(QStringLiteral("NOT FOUND"));
        test::saveSheetOverWindow(*window, nullptr, "browse-tab-toast" + s);
        // The next pictures without it.
        ASSERT_TRUE(waitUntil([&] { return !shell.browse->sets().setToast(); }));
        window.reset();
    }
    Theme::current().install(std::nullopt, M8Theme::Accent::cyan, M8Theme::TypeMode::mono,
                             M8Theme::TypeScale::md);
}

} // namespace
} // namespace quillo
