/*
 * Gives each scheme a backup version of its own with a sample and songs that use it, opens the
 * main window, and drives stage sheets through their setters without mouse or keys. Two sheets
 * stage a sample from the backup and a third one from a folder outside it. Failures are made by
 * moving the source file away just before staging and putting it back after the picture. The
 * sheets share an edit store and a set of workers, which must be idle before the window is closed.
 */
#include "app/MainWindow.h"
#include "browse/BackupBrowserStagingReader.h"
#include "browse/BackupBrowserViewModel.h"
#include "core/ModelWorkers.h"
#include "design/Theme.h"
#include "edits/EditManifestStore.h"
#include "edits/ui/staging/StageSheet.h"
#include "support/M8SongFixture.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include "ShellServices.h"
#include "Shots.h"
#include <gtest/gtest.h>

// The two sheets that stage an edited sample, over the real main window, dark and light, in
// their states, into $QUILLO_SHOTS_DIR as stage-*.png and mac-stage-*.png.
namespace quillo {
namespace {

using test::waitUntil;

TEST(StageScreenshots, BothSheetsOverTheMainWindow)
{
    test::ShotShell shell;
    const QString set = QStringLiteral("M8 Groovebox_6BFF-9663");
    const QString kick = QStringLiteral("/Samples/Drums/kick.wav");
    const int pcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const QString loop = shell.tree.mkdir("Music/Loops") + "/Break 170.wav";
    // 22050 frames at 44100 Hz last 0.5 seconds, which the third sheet's range and full duration
    // below repeat.
    ASSERT_TRUE(test::writeSoundFile(loop, pcm16, 44100, 2, test::toneFrames(2, 44100, 22050)));

    for (const auto scheme : {M8Theme::ColorScheme::dark, M8Theme::ColorScheme::light}) {
        Theme::current().install(scheme, M8Theme::Accent::cyan, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
        const QString s = scheme == M8Theme::ColorScheme::dark ? "-dark" : "-light";
        // A base folder for each scheme, Backups-dark and Backups-light, keeps edits staged in the
        // first pass out of the second.
        const QString base = shell.tree.mkdir("Backups" + s);
        shell.settings.setBackupBaseDirPath(base);
        shell.settings.setMainTab(MainTab::browse);
        const QString version =
            shell.tree.mkdir("Backups" + s + u'/' + set + "/backup-2026-01-02-030405");
        QDir().mkpath(version + "/Samples/Drums");
        QDir().mkpath(version + "/Songs");
        QDir().mkpath(version + "/Instruments");
        // The sample path starts with a slash, so it joins the version folder as it is. One second
        // of sound matches the full duration of 1 given to the sheet.
        ASSERT_TRUE(test::writeSoundFile(version + kick, pcm16, 44100, 1,
                                         test::toneFrames(1, 44100, 44100)));
        // Seven songs point their first instrument at the kick, so the check for songs that use it
        // has a list to show.
        for (int i = 0; i < 7; ++i) {
            test::M8SongFixture fixture;
            fixture.setSampler(0, "KICK", kick.toUtf8());
            ASSERT_TRUE(
                fixture.writeSong(version + "/Songs/Live Set " + QString::number(i) + ".m8s"));
        }
        auto window = std::make_unique<MainWindow>(*shell.services);
        window->resize(1200, 860);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), test::kEventWaitMs));

        auto store = std::make_shared<EditManifestStore>(base);
        QObject owner;
        ModelWorkers workers(&owner);
        // The sheets read the version through a pointer to this browser, so it has to outlive
        // them. They are deleted by hand further down, while it still exists.
        BackupBrowserViewModel browser(version, QStringLiteral("rsync"),
                                       BrowseRootKind::backupVersion,
                                       BrowserCardAccess::of(*shell.cards));

        StageSheet::Inputs in;
        in.backupContext = {set, QStringLiteral("backup-2026-01-02-030405")};
        in.sampleURL = version + kick;
        in.sampleRelPath = kick;
        // Keeps 0.5 of the sample's 1 second, from 0.1 to 0.6.
        in.trimRange = {0.1, 0.6};
        in.fullDuration = 1;
        in.store = store;
        in.version = stagingReader(&browser);
        auto *sheet = new StageSheet(in, workers, shell.settings, window.get());
        // Before it is shown: its state while the start-up runs.
        test::saveSheetOverWindow(*window, *sheet, "stage-finding" + s);
        sheet->show();
        ASSERT_TRUE(waitUntil([&] { return !sheet->isCheckingSongs(); }));
        test::saveSheetOverWindow(*window, *sheet, "stage-new" + s);
        // The source's own name is already taken in its folder, so saving as a new file under it
        // is refused.
        sheet->setProposedName("kick.wav");
        test::saveSheetOverWindow(*window, *sheet, "stage-name-error" + s);
        // The same sheet, still holding the refused name, is switched to replacing the sample.
        sheet->setMode(EditMode::overwrite);
        test::saveSheetOverWindow(*window, *sheet, "stage-replace" + s);
        delete sheet;

        // A sample nothing uses, with an overwrite pending, and a failed staging.
        ASSERT_TRUE(test::writeSoundFile(version + "/Samples/Drums/hat.wav", pcm16, 44100, 1,
                                         test::toneFrames(1, 44100, 4410)));
        // The overwrite goes into the store before the next sheet is built, so that sheet finds it
        // there. It keeps 0.05 of 0.1 seconds, as 4410 frames at 44100 Hz last 0.1.
        EditStagingService::Request pending;
        pending.source = version + "/Samples/Drums/hat.wav";
        pending.range = {0, 0.05};
        pending.originalDuration = 0.1;
        pending.mode = EditMode::overwrite;
        pending.sourceVersionFolder = in.backupContext.sourceVersionFolder;
        // An overwrite writes back to where it came from, so source and target are one path.
        pending.sourceRelativePath = pending.targetRelativePath = "/Samples/Drums/hat.wav";
        pending.backupRootName = set;
        EditStagingService::stage(pending, *store);
        in.sampleURL = version + "/Samples/Drums/hat.wav";
        in.sampleRelPath = "/Samples/Drums/hat.wav";
        sheet = new StageSheet(in, workers, shell.settings, window.get());
        sheet->show();
        ASSERT_TRUE(waitUntil([&] { return !sheet->isCheckingSongs(); }));
        sheet->setMode(EditMode::overwrite);
        test::saveSheetOverWindow(*window, *sheet, "stage-replace-safe" + s);
        // The file is moved after the sheet has finished its checks, so it is the staging itself
        // that fails.
        sheet->setMode(EditMode::saveAsNew);
        QFile::rename(in.sampleURL, in.sampleURL + ".away");
        sheet->stage();
        ASSERT_TRUE(waitUntil([&] { return !sheet->isStaging(); }));
        test::saveSheetOverWindow(*window, *sheet, "stage-error" + s);
        QFile::rename(in.sampleURL + ".away", in.sampleURL);
        delete sheet;

        StageSheet::Inputs mac;
        // Builds the context in place and fills it through the reference. Giving this one instead
        // of a backup context is what makes it the sheet for a sample from outside the backup.
        MacStagingContext &context = mac.macContext.emplace();
        context.backupSet.folderName = set;
        context.backupSet.volumeName = QStringLiteral("M8 Groovebox");
        context.backupSet.versions = {
            BackupVersion(version, QStringLiteral("backup-2026-01-02-030405"), std::nullopt, true)};
        context.placeholderPath = "/.quillo-mac/0F0F0F0F-1111-2222-3333-444444444444/Break 170.wav";
        context.defaultTarget = "/Samples/Drums/Break 170.wav";
        context.generator =
            GeneratorInfo{GeneratorInfo::Kind::archiveFile, "/home/me/Kits/breaks.zip", "x"};
        mac.sampleURL = loop;
        mac.trimRange = {0, 0.5};
        mac.fullDuration = 0.5;
        mac.store = store;
        auto *macSheet = new StageSheet(mac, workers, shell.settings, window.get());
        macSheet->show();
        // This sheet looks for a free name first, so the wait is on that and not on the song
        // check.
        ASSERT_TRUE(waitUntil([&] { return !macSheet->isFindingName(); }));
        test::saveSheetOverWindow(*window, *macSheet, "mac-stage-ready" + s);
        macSheet->setProposedName("loop.aif");
        test::saveSheetOverWindow(*window, *macSheet, "mac-stage-name-error" + s);
        // A valid name has to be back before staging, or the sheet would stop at the name and not
        // reach the absent file.
        macSheet->setProposedName("Break 170.wav");
        QFile::rename(loop, loop + ".away");
        macSheet->stage();
        ASSERT_TRUE(waitUntil([&] { return !macSheet->isStaging(); }));
        test::saveSheetOverWindow(*window, *macSheet, "mac-stage-error" + s);
        // The light pass uses the same file, so it must be in place again.
        QFile::rename(loop + ".away", loop);
        delete macSheet;
        // Stopping is a request, so the pending count is waited down to zero before the window and
        // the pass's other objects go.
        workers.requestStop();
        ASSERT_TRUE(waitUntil([&] { return workers.pending() == 0; }));
        window.reset();
    }
}

} // namespace
} // namespace quillo
