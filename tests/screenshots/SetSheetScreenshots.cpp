/*
 * Builds one scratch backup tree, a browse session and a store of nested sets, then opens one
 * sheet after another on the same set and saves it over a window, first in dark and then in light.
 * A sheet is made from a request, pictured and destroyed before the next one opens. Listing,
 * planning and staging finish later than the calls that start them, so the code waits on the
 * session or the sheet's model before a picture that needs their result. The tree, the sets and
 * the edit store are shared by both passes, and a pass ends once no model worker is pending.
 */
#include "backup/BackupRepository.h"
#include "browse/BrowseSessionViewModel.h"
#include "browse/SetStageModel.h"
#include "browse/ui/SetDeleteSheet.h"
#include "browse/ui/SetSheet.h"
#include "browse/ui/SetStageSheet.h"
#include "cardui/SetNameSheet.h"
#include "core/AppSettings.h"
#include "design/Theme.h"
#include "design/components/M8FieldFrame.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8TextField.h"
#include "edits/EditManifestStore.h"
#include "samples/SampleEditStore.h"
#include "samples/SavedSampleEdit.h"
#include "support/BrowseCards.h"
#include "support/Gate.h"
#include "support/SoundFiles.h"
#include "support/TestTree.h"
#include "support/Wait.h"

#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>

#include "Shots.h"
#include <gtest/gtest.h>

#include <sndfile.h>

// The browse tab's set sheets over a plain window on bg0: the name sheet (new, rename), the
// delete sheet, the no-store sheet and the stage sheet (checking, planned with a taken name,
// skipping it, running, and after a run with a failure), dark and light, into $QUILLO_SHOTS_DIR as
// set-sheet-*.png.
namespace quillo {
namespace {

// Reads the colour at paint time, so the window follows whichever scheme was installed last. The
// painter is a temporary that ends with its statement, before the event handler returns.
class Backdrop : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Theme::current().m8Palette().bg0);
    }
};

// Gets the bytes of a real sound file by writing one into a tree of its own and reading it back,
// so the same bytes can be copied under many names. 441 frames at 44100 Hz make 10 ms of sound.
QByteArray shotWav()
{
    test::TestTree scratch;
    const QString path = scratch.path(QStringLiteral("t.wav"));
    test::writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                         test::toneFrames(1, 44100, 441));
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

TEST(SetSheetScreenshots, NameDeleteNoStoreAndStageSheets)
{
    overrideReduceMotion(true);
    // A failed ASSERT returns from the test body at once, so motion is put back by a guard and not
    // by a last line that might not be reached.
    const auto motionBack = qScopeGuard([] { overrideReduceMotion(std::nullopt); });
    test::TestTree tree;
    // The set and version folder names in this path are repeated in the items below and must agree
    // with them. The slash at the end lets file paths be added directly.
    const QString version = QStringLiteral("Backups/M8 Live_6BFF-9663/backup-2026-01-02-030405/");
    const QByteArray wav = shotWav();
    // The length of 10 takes the nine letters and the closing zero byte of the literal.
    tree.writeFile(version + "System/STARTUP.m8s", QByteArray("M8VERSION", 10));
    // This name is also among the sources below. The set being staged is called Drums, so its
    // snare.wav meets this one and the plan has a taken name to show.
    tree.writeFile(version + "Samples/Drums/snare.wav", wav);
    const QStringList names{"kick.wav", "snare.wav", "hat closed long name of a sample.wav",
                            "clap.wav"};
    for (const QString &name : names)
        tree.writeFile(version + "Samples/Src/" + name, wav);

    QSettings defaults(tree.path(QStringLiteral("Quillo.conf")), QSettings::IniFormat);
    AppSettings settings(defaults);
    test::BrowseCards browseCards{settings};
    MacFolderStore folders;
    SampleSetStore sampleSets;
    BrowseSessionViewModel::Dependencies deps;
    deps.macFolders = &folders;
    deps.sampleSets = &sampleSets;
    SampleEditStore edits(tree.path(QStringLiteral("edits")));
    deps.sampleEdits = &edits;
    deps.listSets = [](const QString &root) { return BackupRepository(root).listBackupSets(); };
    BrowseSessionViewModel session(settings, browseCards.access(), deps);
    settings.setBackupSetLabels({{QStringLiteral("M8 Live_6BFF-9663"), QStringLiteral("Live")}});
    settings.setBackupBaseDirPath(tree.path(QStringLiteral("Backups")));
    // Asks for the set and for the end of loading, so no sheet is opened while a listing is still
    // under way.
    ASSERT_TRUE(test::waitUntil(
        [&] { return session.availableSets().size() == 1 && !session.isLoadingSets(); }));
    auto editStore = std::make_shared<EditManifestStore>(tree.path(QStringLiteral("Backups")));

    // The sets nest three deep, Drums holding Kit and Kit holding Snares, so the delete sheet for
    // Drums has sets below it to deal with.
    const QUuid drums = *sampleSets.createSet(QStringLiteral("Drums"), std::nullopt);
    const QUuid kit = *sampleSets.createSet(QStringLiteral("Kit"), drums);
    sampleSets.createSet(QStringLiteral("Snares"), kit);
    // An item names its file by set folder, version folder and a path without a leading slash,
    // such as Samples/Src/kick.wav. The four items all go into Drums itself.
    for (const QString &name : names) {
        SetItem item;
        item.id = QUuid::createUuid();
        item.kind = SetItem::Kind::backup;
        item.setFolder = QStringLiteral("M8 Live_6BFF-9663");
        item.versionFolder = QStringLiteral("backup-2026-01-02-030405");
        item.relativePath = "Samples/Src/" + name;
        item.addedAt = QDateTime::currentDateTimeUtc();
        sampleSets.update(drums, [&](SampleSet &set) { set.items.append(item); });
    }

    // Waits for planning to end in either a problem or a plan. Not planning would not be enough by
    // itself, since that can also hold before planning has begun.
    const auto planned = [](SetStageSheet &sheet) {
        return test::waitUntil([&] {
            return !sheet.model()->isPlanning() &&
                   (sheet.model()->problem() || sheet.model()->plannedFor());
        });
    };

    for (const auto scheme : {M8Theme::ColorScheme::dark, M8Theme::ColorScheme::light}) {
        Theme::current().install(scheme, M8Theme::Accent::amber, M8Theme::TypeMode::mono,
                                 M8Theme::TypeScale::md);
        const QString s = scheme == M8Theme::ColorScheme::dark ? "-dark" : "-light";
        Backdrop window;
        window.resize(900, 760);
        window.show();
        // Opens a sheet without blocking and hands it to the caller, who destroys it with reset
        // before the next one. A stage request with no store gives the no-store sheet.
        const auto open = [&](const SetSheetRequest &request,
                              std::shared_ptr<EditManifestStore> store = nullptr) {
            auto sheet =
                std::make_unique<SetSheet>(request, session.sets(), settings, std::move(store),
                                           SetStagingService::services(), &window);
            sheet->dialog()->open();
            return sheet;
        };

        auto created = open(SetSheetRequest::newSet(drums));
        test::saveSheetOverWindow(window, created->dialog(), "set-sheet-new-subset" + s);
        created.reset();

        auto renamed = open(SetSheetRequest::rename(drums));
        QTest::keyClicks(renamed->nameSheet()->field()->field()->input(), " Kit");
        test::saveSheetOverWindow(window, renamed->dialog(), "set-sheet-rename" + s);
        renamed.reset();

        auto removed = open(SetSheetRequest::remove(drums));
        test::saveSheetOverWindow(window, removed->dialog(), "set-sheet-delete" + s);
        removed.reset();

        auto noStore = open(SetSheetRequest::stage(drums));
        test::saveSheetOverWindow(window, noStore->dialog(), "set-sheet-no-store" + s);
        noStore.reset();

        auto staged = open(SetSheetRequest::stage(drums), editStore);
        SetStageSheet &sheet = *staged->stageSheet();
        // Taken before the wait for the plan, because the state wanted here ends when the plan
        // arrives.
        test::saveSheetOverWindow(window, &sheet, "set-sheet-stage-checking" + s);
        ASSERT_TRUE(planned(sheet));
        test::saveSheetOverWindow(window, &sheet, "set-sheet-stage-planned" + s);
        sheet.skipTakenToggle()->accessiblePress();
        test::saveSheetOverWindow(window, &sheet, "set-sheet-stage-skipping" + s);
        staged.reset();
        if (scheme == M8Theme::ColorScheme::dark) {
            // A run held after its first file, then let go; an edit that cannot be rendered
            // fails its file.
            test::Gate release;
            // The gate has to be closed before the run starts, or the first file would pass
            // straight through it.
            release.close();
            SetStagingService::Services held = SetStagingService::services();
            // The capture copies the stage function before the assignment replaces it. Calling
            // held.stage from inside the lambda would make it call itself.
            held.stage = [real = held.stage,
                          &release](const QList<SetStagingService::Row> &rows, bool skip,
                                    const SetStagingService::Context &context,
                                    const std::function<void(int)> &progress,
                                    const std::function<bool()> &cancelled, std::stop_token stop) {
                // Passes the count on first and blocks afterwards, so the model can reach 1 of 4
                // while the run stands still. This thread stays free to take the picture and open
                // the gate.
                const auto hold = [&](int done) {
                    progress(done);
                    if (done == 1)
                        release.pass();
                };
                return real(rows, skip, context, hold, cancelled, stop);
            };
            SavedSampleEdit broken;
            // The path is put through the same standardizing function as the edit store offers,
            // and the edit is saved before the sheet plans, so that the run meets it at clap.wav.
            broken.sourcePath = SampleEditStore::standardized(
                tree.path(version + QStringLiteral("Samples/Src/clap.wav")));
            broken.savedAt = QDateTime::currentDateTimeUtc();
            edits.save(broken);
            // Declared before the guard below, so on an early return the guard opens the gate
            // first and the sheet is destroyed after it. In the other order the sheet would wait
            // for a run that is still held.
            auto running = std::make_unique<SetSheet>(SetSheetRequest::stage(drums), session.sets(),
                                                      settings, editStore, held, &window);
            // Let go however the pictures end: the sheet waits for its run as it goes.
            const auto letGo = qScopeGuard([&] { release.open(); });
            running->dialog()->open();
            SetStageSheet &run = *running->stageSheet();
            ASSERT_TRUE(planned(run));
            run.model()->runStaging();
            ASSERT_TRUE(test::waitUntil([&] { return run.model()->done() == 1; }));
            test::saveSheetOverWindow(window, &run, "set-sheet-stage-running" + s);
            release.open();
            ASSERT_TRUE(test::waitUntil([&] { return run.model()->outcome().has_value(); }));
            test::saveSheetOverWindow(window, &run, "set-sheet-stage-summary" + s);
            running.reset();
            // The edit store is shared with the light pass, which should plan clap.wav without
            // this edit.
            edits.removeEdit(broken.sourcePath);
        }
        // Lets work begun by the closed sheets run out before this pass's window goes and the next
        // theme is installed.
        ASSERT_TRUE(test::waitUntil([] { return ModelWorkers::pendingInProcess() == 0; }));
    }
}

} // namespace
} // namespace quillo
