/*
 * Two tests write backup folders into a ShotShell's tree, show a real MainWindow on them and save
 * pictures of it. The first works the view mainly by emitting the sidebar's own signals, and
 * closes what they open before moving on. The second works the session model behind the view,
 * going down through folders to a chosen sample. Both go through the dark and then the light
 * scheme with a new window but the same shell, so whatever a pass leaves in the model or on disk
 * is still there for the next. Results arrive through the event loop, hence the waits between a
 * step and its picture.
 */
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "backup/BackupRepository.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/ui/BrowseSidebar.h"
#include "browse/ui/BrowseView.h"
#include "cardui/MoveVersionToTrashSheet.h"
#include "design/Theme.h"
#include "design/components/M8ConfirmDialog.h"
#include "support/M8SongFixture.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QPainter>
#include <QTest>

#include "Shots.h"
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sndfile.h>

// The BROWSE tab of the real main window, dark and light: empty, with the move-to-trash sheet,
// with the folder error alert, and with a version open on a chosen sample, into
// $QUILLO_SHOTS_DIR as browse-tab-*.png.
namespace quillo {
namespace {

using test::waitUntil;

TEST(BrowseTabScreenshots, EmptyTabTrashSheetAndFolderError)
{
    test::ShotShell shell;
    const QString set = shell.tree.mkdir("Backups/M8_6BFF-9663");
    for (const char *version : {"backup-2026-01-02-030405", "backup-2025-12-20-184500"}) {
        // The length 10 takes in the terminating zero after the nine letters, so the file holds
        // M8VERSION and a zero byte.
        shell.tree.writeFile(
            QStringLiteral("Backups/M8_6BFF-9663/%1/Songs/live.m8s").arg(QLatin1String(version)),
            QByteArray("M8VERSION", 10));
    }
    BackupRepository::replaceSymlinkAtomically(set, set + "/backup-2026-01-02-030405");

    // Set before the window is made, since the cast below needs BrowseView to be its current
    // screen already.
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
        // Not loading can also be true before a load has begun, so the list must be non-empty too;
        // first() below needs an element.
        ASSERT_TRUE(waitUntil([&] {
            return !shell.browse->isLoadingSets() && !shell.browse->availableSets().isEmpty();
        }));
        test::saveSheetOverWindow(*window, nullptr, "browse-tab-empty" + s);

        const BackupSet backupSet = shell.browse->availableSets().first();
        // Takes the place of a choice in the sidebar. The sheet is read on the next line with no
        // wait, so the handler has to create it before the emit returns.
        Q_EMIT browse->sidebar()->trashRequested({backupSet.versions.last(), backupSet});
        MoveVersionToTrashSheet *sheet = browse->trashSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(waitUntil([&] { return sheet->freedSize().has_value(); }));
        test::saveSheetOverWindow(*window, sheet, "browse-tab-trash-sheet" + s);
        // Rejected, not accepted, because the light pass asks to trash the same version again. The
        // sheet may outlast this call, hence the wait before the next picture.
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
    // The theme is shared by the whole process, so the light scheme is taken off again for tests
    // that run later.
    Theme::current().install(std::nullopt, M8Theme::Accent::cyan, M8Theme::TypeMode::mono,
                             M8Theme::TypeScale::md);
}

// A short kick: a falling sine under a falling level.
void writeKick(const QString &path, double seconds)
{
    constexpr int rate = 44100;
    // The length is cut to whole frames: 0.9 s gives 39690.
    std::vector<float> frames(static_cast<size_t>(seconds * rate));
    double phase = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // The pitch moves, so the phase is summed frame by frame; multiplying the current
        // frequency by t would bend the sweep. It starts at 45 + 110 = 155 Hz and is near 50 Hz
        // after 0.1 s, where exp(-3) leaves about 5.5 of the 110.
        phase += 2 * std::numbers::pi * (45 + 110 * std::exp(-t * 30)) / rate;
        // The peak stays under 0.9 of full scale. The level is still about 0.2 after 0.3 s, so the
        // short kick is cut off, but about 0.01 after 0.9 s.
        frames[i] = static_cast<float>(0.9 * std::exp(-t * 5) * std::sin(phase));
    }
    ASSERT_TRUE(test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 1, frames));
}

TEST(BrowseTabScreenshots, AVersionOpenOnASample)
{
    test::ShotShell shell;
    // As in the application: the sample preview offers its Edit button.
    shell.browse->setSampleEditorOpener([](const SampleEditorRequest &) {});
    const QString set = shell.tree.mkdir("Backups/LIVE_ABCD1234");
    const QStringList versions = {"backup-2026-12-14-201500", "backup-2026-12-09-183000",
                                  "backup-2026-11-28-224500"};
    for (const QString &name : versions) {
        const QString version = shell.tree.mkdir("Backups/LIVE_ABCD1234/" + name);
        shell.tree.mkdir("Backups/LIVE_ABCD1234/" + name + "/Songs");
        ASSERT_TRUE(test::M8SongFixture().writeSong(version + "/Songs/NIGHT DRIVE.m8s"));
        ASSERT_TRUE(test::M8SongFixture().writeSong(version + "/Songs/TAPE LOOP.m8s"));
        shell.tree.mkdir("Backups/LIVE_ABCD1234/" + name + "/Samples/drums");
        writeKick(version + "/Samples/drums/kick 808.wav", 0.9);
        writeKick(version + "/Samples/drums/kick short.wav", 0.3);
        writeKick(version + "/Samples/drums/tom low.wav", 0.6);
        shell.tree.mkdir("Backups/LIVE_ABCD1234/" + name + "/Instruments");
    }
    BackupRepository::replaceSymlinkAtomically(set, set + "/" + versions.first());

    shell.settings.setMainTab(MainTab::browse);
    BrowseSessionViewModel &session = *shell.browse;
    // Searches the folder the session is in at the time of the call, so a name is found only after
    // its parent has been opened. A miss marks the test as failed and returns an empty node, with
    // which the test goes on.
    const auto nodeAt = [&](const QString &name) {
        for (const FileNode &node : session.currentNodes())
            if (node.name == name)
                return node;
        ADD_FAILURE() << name.toStdString();
        return FileNode();
    };
    for (const auto scheme : {M8Theme::ColorScheme::dark, M8Theme::ColorScheme::light}) {
        Theme::current().install(scheme, M8Theme::Accent::cyan, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
        const QString s = scheme == M8Theme::ColorScheme::dark ? "-dark" : "-light";
        auto window = std::make_unique<MainWindow>(*shell.services);
        window->resize(1200, 760);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), test::kEventWaitMs));
        ASSERT_TRUE(waitUntil(
            [&] { return !session.isLoadingSets() && !session.availableSets().isEmpty(); }));
        const BackupSet backupSet = session.availableSets().first();
        session.sidebar().toggleSetExpanded(true, backupSet.id);
        session.selectVersion(backupSet.versions.first(), backupSet);
        // There may be no browser right after the selection, so it is tested first. The tree must
        // be complete because nodeAt looks once and does not wait.
        ASSERT_TRUE(
            waitUntil([&] { return session.browser() && session.browser()->isTreeComplete(); }));
        session.openNode(nodeAt("Samples"));
        session.openNode(nodeAt("drums"));
        session.setSelectedNode(nodeAt("kick 808.wav"));
        test::saveSheetOverWindow(*window, nullptr, "browse-tab-sample" + s);
        // The session belongs to the shell and outlives the window; without this the light pass
        // would begin with the dark pass's location still set.
        session.clearLocation();
        window.reset();
    }
    Theme::current().install(std::nullopt, M8Theme::Accent::cyan, M8Theme::TypeMode::mono,
                             M8Theme::TypeScale::md);
}

} // namespace
} // namespace quillo
