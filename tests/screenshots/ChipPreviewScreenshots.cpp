/*
 * Writes one good and one broken tune of three kinds into a backup version, selects them one after
 * another in a real main window and saves nine pictures: three loading, three loaded, three
 * failed. A table pairs each picture name with its file, and one loop handles them all. The loop
 * relies on a load's answer arriving through the event loop: the loading picture is taken before
 * events run freely, the final one after the preview has facts or an error. Theme, reduced motion
 * and the presenter's window are process-wide state set up before the window is built.
 */
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "backup/BackupRepository.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/BrowseDetailPane.h"
#include "browse/ui/BrowseView.h"
#include "browse/ui/ChipPreview.h"
#include "browse/ui/VersionPanel.h"
#include "browse/ui/VersionPanelPreviewColumn.h"
#include "core/RsyncLocations.h"
#include "design/ReduceMotion.h"
#include "design/ScrollBarTheme.h"
#include "design/Theme.h"
#include "design/components/M8StatRow.h"
#include "design/windows/MainWindowPresenter.h"
#include "support/Wait.h"

#include <QApplication>
#include <QFileInfo>
#include <QTest>

#include "ChipTFMXBuilder.h"
#include "ModuleFixtures.h"
#include "ShellServices.h"
#include "Shots.h"
#include <gtest/gtest.h>

// Drives the real main window's BROWSE tab to the module, SID and TFMX previews while they
// load, once loaded and after a failed load, and saves a picture of each as
// chip-<kind>-<state>.png. Run under xvfb-run with QT_QPA_PLATFORM=xcb; the pictures go to
// $QUILLO_SHOTS_DIR (else shots/ beside the program).
namespace quillo {
namespace {

using test::shotsFolder;
using test::waitUntil;

// A picture that can't be written fails the test but does not stop it, so the remaining ones are
// still taken.
void save(QWidget &widget, const QString &name)
{
    EXPECT_TRUE(widget.grab().save(shotsFolder() + "/chip-" + name + ".png")) << name.toStdString();
}

// A PSID v2 header for the 8580 with a name, an author and 12 songs from song 3.
QByteArray sidTune()
{
    // The header's numbers are two bytes wide, high byte first, so the small values go into the
    // second byte, as in out[5] for the version at offset 4.
    QByteArray out(124, '\0');
    out.replace(0, 4, "PSID");
    out[5] = 2;
    out[7] = 124;
    out[15] = 12;
    out[17] = 3;
    // Each replacement has to be as long as the range it replaces; otherwise the later fields
    // would shift and the header would no longer be 124 bytes, the data offset given in out[7].
    out.replace(22, 12, "Pulse Study ");
    out.replace(54, 13, "Quillo Tester");
    out.replace(86, 4, "2026");
    out[119] = 0x20;
    // The length is given because the data begins with a zero byte, at which a plain string would
    // end.
    return out + QByteArray("\x00\x10\x60", 3);
}

TEST(ChipPreviewScreenshots, EachPreviewLoadingLoadedAndFailed)
{
    overrideReduceMotion(true);
    installScrollBarTheme(*qApp);
    Theme::current().install(M8Theme::ColorScheme::dark, M8Theme::Accent::cyan,
                             M8Theme::TypeMode::mono, M8Theme::TypeScale::md);
    test::ShellServices shell;
    shell.settings.setRsyncPath(QString::fromLatin1(kSystemRsyncPath));
    // The tunes are in a backup version, shown in the version pane.
    const QString set = shell.tree.mkdir("Backups/M8_CHIP-0001");
    const QString version = QStringLiteral("Backups/M8_CHIP-0001/backup-2026-01-02-030405");
    shell.tree.writeFile(version + "/Songs/live.m8s", QByteArray("M8VERSION", 10));
    BackupRepository::replaceSymlinkAtomically(set, shell.tree.path(version));
    // The presenter keeps its window statically; it is cleared here and again after the window is
    // destroyed, so no pointer to a dead window stays behind.
    MainWindowPresenter::setMainWindow(nullptr);
    shell.settings.setMainTab(MainTab::browse);
    auto window = std::make_unique<MainWindow>(*shell.services);
    window->resize(1200, 860);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), test::kEventWaitMs));
    auto *browse = qobject_cast<BrowseView *>(window->contentView()->currentScreen());
    ASSERT_NE(browse, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        return !shell.browse->isLoadingSets() && !shell.browse->availableSets().isEmpty();
    }));
    const BackupSet backupSet = shell.browse->availableSets().first();
    shell.browse->selectVersion(backupSet.versions.first(), backupSet);
    ASSERT_TRUE(waitUntil([&] { return browse->detailPane()->versionPanel() != nullptr; }));
    VersionPanel *pane = browse->detailPane()->versionPanel();

    namespace mods = test::modules;
    using namespace test::tfmxtunes;
    shell.tree.writeFile(version + "/tunes/smpl.Quillo", tfmxSquareSamples());
    // The loop reads the part before the dash as the kind and the ending as the expected outcome,
    // so new names must keep this form. The files are written while the table is built, after the
    // sample file that mdat.Quillo goes with.
    const struct {
        const char *shot;
        QString path;
    } tunes[] = {
        {"module-loaded",
         shell.tree.writeFile(version + "/tunes/tones.mod", mods::modBytes(mods::toneSong(4, 3)))},
        {"module-failed",
         shell.tree.writeFile(version + "/tunes/broken.mod", "not a module at all")},
        {"sid-loaded", shell.tree.writeFile(version + "/tunes/pulse.sid", sidTune())},
        {"sid-failed", shell.tree.writeFile(version + "/tunes/broken.sid", "PSID")},
        {"tfmx-loaded",
         shell.tree.writeFile(version + "/tunes/mdat.Quillo", tfmxTestTune().mdat())},
        {"tfmx-failed",
         shell.tree.writeFile(version + "/tunes/mdat.Broken", tfmxTestTune().mdat().left(0x1FF))},
    };
    for (const auto &tune : tunes) {
        SCOPED_TRACE(tune.shot);
        // The node is filled in by hand from the file on disk, so the tunes folder need not be
        // opened in the browser first.
        const QFileInfo file(tune.path);
        FileNode node;
        node.url = tune.path;
        node.name = file.fileName();
        node.fileSize = file.size();
        shell.browse->setSelectedNode(node);
        auto *preview = qobject_cast<ChipPreview *>(pane->previewColumn()->preview());
        ASSERT_NE(preview, nullptr);
        // Lays the window out without taking the load's answer.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QString kind = QString::fromLatin1(tune.shot).section(u'-', 0, 0);
        // Taken for the good tune alone, as the broken one has the same kind and would overwrite
        // the file: module-loaded and module-failed both give module-loading.
        if (QString::fromLatin1(tune.shot).endsWith(QLatin1String("loaded")))
            save(*window, kind + "-loading");
        // Either outcome ends the wait: an error, or a first fact that is no longer the pending
        // text.
        ASSERT_TRUE(waitUntil([&] {
            return preview->loadError() ||
                   preview->factRows().first()->value() != ChipPreview::kPending;
        }));
        ASSERT_TRUE(waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
        // With the workers done, a few rounds of events let their answers reach the widgets before
        // the picture.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        save(*window, QString::fromLatin1(tune.shot));
    }
    window.reset();
    MainWindowPresenter::setMainWindow(nullptr);
    overrideReduceMotion(std::nullopt);
}

} // namespace
} // namespace quillo
