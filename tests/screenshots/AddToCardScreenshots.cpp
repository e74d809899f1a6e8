/*
 * Saves four pictures per colour scheme of an add run, driven by real clicks and key presses on a
 * sheet that is a child of a real main window. The sample files are written once into the shell's
 * tree, and each scheme then gets its own backup folder, window, store and gate. The add service
 * is wrapped so that the gate can stop a run after its first file, which makes the half-done state
 * stand still for a picture. Each step waits for the model to reach a phase or count before its
 * picture is taken, so the order of waits, shots and clicks matters.
 */
#include "app/MainWindow.h"
#include "browse/AddToCardViewModel.h"
#include "browse/ui/AddToCardSheet.h"
#include "design/Theme.h"
#include "design/components/M8FieldFrame.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8TextField.h"
#include "edits/EditManifestStore.h"
#include "edits/ui/staging/SampleFolderPicker.h"
#include "support/Gate.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "ShellServices.h"
#include "Shots.h"
#include <gtest/gtest.h>

// The add-to-card sheet over the real main window, dark and light, in each of its phases, into
// $QUILLO_SHOTS_DIR as add-*.png.
namespace quillo {
namespace {

using test::waitUntil;

// The window with the sheet drawn over its middle, as the sheet shows over it.
void saveShot(QWidget &window, QWidget &sheet, const QString &name)
{
    // The prefix and the scheme suffix build the name, so "ready" + "-dark" arrives here as
    // "ready-dark" and is saved as "add-ready-dark".
    test::saveSheetOverWindow(window, sheet, "add-" + name);
}

TEST(AddToCardScreenshots, EveryPhaseOverTheMainWindow)
{
    test::ShotShell shell;

    // The sources differ in rate, channels, bit depth and container, and one lies in a subfolder,
    // so the sheet has unlike files to list.
    const QString mac = shell.tree.mkdir("Music/Drum Kit");
    shell.tree.mkdir("Music/Drum Kit/Loops");
    const int pcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    ASSERT_TRUE(test::writeSoundFile(mac + "/Kick 01.wav", pcm16, 44100, 2,
                                     test::toneFrames(2, 44100, 22050)));
    ASSERT_TRUE(test::writeSoundFile(mac + "/Snare.wav", pcm16, 48000, 1,
                                     test::toneFrames(1, 48000, 24000)));
    ASSERT_TRUE(test::writeSoundFile(mac + "/Loops/Break 170.aif",
                                     SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 44100, 2,
                                     test::toneFrames(2, 44100, 88200)));
    // Plain text under a .wav name: the extension promises audio that the content doesn't hold.
    shell.tree.writeFile("Music/Drum Kit/notes.wav", "not audio");

    for (const auto scheme : {M8Theme::ColorScheme::dark, M8Theme::ColorScheme::light}) {
        Theme::current().install(scheme, M8Theme::Accent::cyan, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
        // The suffix also names the backup folder, so the light pass works in "Backups-light" and
        // doesn't meet what the dark pass added.
        const QString s = scheme == M8Theme::ColorScheme::dark ? "-dark" : "-light";
        const QString base = shell.tree.mkdir("Backups" + s);
        // Both settings are made before the window is built, so it starts on this pass's backups
        // and on the browse tab.
        shell.settings.setBackupBaseDirPath(base);
        shell.settings.setMainTab(MainTab::browse);
        const QString version =
            shell.tree.mkdir("Backups" + s + "/M8 Groovebox_6BFF-9663/backup-2026-01-02-030405");
        shell.tree.mkdir("Backups" + s +
                         "/M8 Groovebox_6BFF-9663/backup-2026-01-02-030405/Samples/Kits/808");
        auto window = std::make_unique<MainWindow>(*shell.services);
        window->resize(1200, 860);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), test::kEventWaitMs));

        // The set is filled in by hand and has to agree with the folders made above: its id is the
        // base path plus the folder name, and the version path lies below it.
        BackupSet set;
        set.folderName = "M8 Groovebox_6BFF-9663";
        set.volumeName = "M8 Groovebox";
        set.id = base + "/" + set.folderName;
        set.rootURL = set.id;
        set.versions = {BackupVersion(version, true)};
        const AddToCardRequest request{
            QUuid::createUuid(),
            {mac},
            {set, MacFolder{QUuid::createUuid(), mac, std::nullopt}, mac},
            {}};
        EditManifestStore store(base);
        test::Gate gate;
        AddToCardViewModel::Services services = AddToCardViewModel::Services::standard();
        // Only the add step is replaced, and it still calls the real service. The lambda holds the
        // gate by reference, so the gate must outlive any run.
        services.add = [&gate](const QList<MacAddService::File> &rows,
                               const MacAddService::Context &context,
                               const std::function<bool()> &cancelled,
                               const std::function<void(int)> &progress) {
            // Held after the first file, for the picture of a run.
            return MacAddService::add(rows, context, cancelled, [&gate, progress](int done) {
                // Progress is reported before the gate is passed. The other way round, the model
                // would never show one file done while the gate is closed, and the wait for that
                // count below would fail.
                progress(done);
                if (done == 1)
                    gate.pass();
            });
        };
        auto *sheet =
            new AddToCardSheet(std::make_unique<AddToCardViewModel>(request, store, true, services),
                               set.volumeName, window.get());
        sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, test::kEventWaitMs));
        ASSERT_TRUE(
            waitUntil([&] { return sheet->model().phase() == AddToCardViewModel::Phase::ready; }));
        saveShot(*window, *sheet, "ready" + s);

        SampleFolderPicker &picker = *sheet->picker();
        // The typed name contains a slash and the picker's add button is pressed before the shot,
        // so the picture shows the picker's answer to that name. Cancelling afterwards leaves the
        // new-folder entry before the run starts.
        picker.choose(SampleFolderPicker::kNewFolderValue);
        QTest::keyClicks(picker.nameField()->field()->input(), "Kicks/808");
        QTest::mouseClick(picker.addButton(), Qt::LeftButton);
        saveShot(*window, *sheet, "new-folder" + s);
        picker.cancelNewFolder();

        // The gate has to be closed before the click, or the run could get past its first file
        // before the picture is taken.
        gate.close();
        QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return sheet->model().done() == 1; }));
        saveShot(*window, *sheet, "running" + s);
        gate.open();
        ASSERT_TRUE(waitUntil(
            [&] { return sheet->model().phase() == AddToCardViewModel::Phase::finished; }));
        saveShot(*window, *sheet, "finished" + s);
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        // The window was declared before the store and the gate, so at the end of the pass it
        // would be destroyed after them. Resetting it here ends the window, and a sheet still
        // parented to it, while both still exist.
        window.reset();
    }
}

} // namespace
} // namespace quillo
