/*
 * Exercises the sample editor window from its pure height arithmetic up to staging an edit through
 * real dialogs. The first two tests feed tables of numbers to the split calculation; the others
 * use the fixture's controller, settings file and folder tree. The staging tests follow one path:
 * write a tone, describe its backup set in a presentation, present it, wait for loading, then open
 * the stage sheet from the editor and look at its inputs or at the edits in the store. Dialogs and
 * sheets are held in QPointers, because closing them and draining events destroys them while the
 * test still asks about them.
 */
#include "editor/ui/SampleEditorSheet.h"

#include "browse/BackupBrowserStagingReader.h"
#include "browse/BackupBrowserViewModel.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/M8SplitHandle.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorControlsSplit.h"
#include "editor/ui/SampleEditorControlsPane.h"
#include "editor/ui/SampleEditorFooter.h"
#include "editor/ui/SampleEditorPlugins.h"
#include "edits/EditManifestStore.h"
#include "edits/staging/EditStagingService.h"
#include "edits/ui/staging/StageSheet.h"
#include "support/AnnouncedLines.h"
#include "support/BrowseCards.h"
#include "support/Wait.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

#include "EditorUiFixture.h"

namespace quillo::test {

namespace {

using SampleEditorSheetTest = EditorUiFixture;

} // namespace

// The stored preference wins when it is above zero, otherwise the natural height is used. The
// result is then capped at area - 219 and raised to at least 60.
TEST(EditorControlsSplitTest, ControlsKeepWithinTheirBounds)
{
    struct Case {
        const char *name;
        double preference, natural, area, expected;
    };
    // The floor is stronger than the cap: an area of 250 gives a cap of 250 - 219 = 31, yet the
    // expected height is 60. With an area of 700 the cap is 481, which both a preference of 600
    // and a natural height of 600 run into.
    const Case cases[] = {
        {"natural when nothing stored", 0, 200, 700, 200},
        {"a negative preference is natural", -5, 200, 700, 200},
        {"stored preference", 300, 200, 700, 300},
        {"capped at area - 219", 600, 200, 700, 481},
        {"natural capped too", 0, 600, 700, 481},
        {"at least 60 in a short area", 300, 200, 250, 60},
        {"at least 60 for a tiny natural height", 0, 10, 700, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(EditorControlsSplit::controlsHeight(c.preference, c.natural, c.area),
                         c.expected);
    }
}

// The translation is subtracted from the starting height, since the handle lies above the controls
// and moving up is negative. A result of 0 is not a height but the stored value for "use the
// natural height".
TEST(EditorControlsSplitTest, ADragStoresTheClampedHeightOrSnapsToNatural)
{
    struct Case {
        const char *name;
        double start, translation, natural, area, expected;
    };
    // The snap distance is strict: 200 + 95 = 295 is 5 from the natural 300 and gives 0, while 200
    // + 92 = 292 is exactly 8 away and is kept. The bounds apply as they do for the shown height:
    // 200 + 900 becomes 481, and 200 - 400 becomes 60.
    const Case cases[] = {
        {"up makes the controls taller", 200, -50, 150, 700, 250},
        {"down makes them shorter", 200, 50, 300, 700, 150},
        {"within 8 of natural snaps", 200, -95, 300, 700, 0},
        {"exactly 8 away does not snap", 200, -92, 300, 700, 292},
        {"never above area - 219", 200, -900, 150, 700, 481},
        {"never below 60", 200, 400, 150, 700, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(
            EditorControlsSplit::draggedPreference(c.start, c.translation, c.natural, c.area),
            c.expected);
    }
}

TEST_F(SampleEditorSheetTest, FreshViewSettingsReadTheirDefaultsWithoutWritingThem)
{
    // The getters run before the key check on purpose: a getter that saved its default would leave
    // its key behind and fail the loop below.
    SampleEditorViewSettings view(settingsFile);
    EXPECT_EQ(view.controlsHeightPreference(), 0);
    EXPECT_EQ(view.clickVolume(), 0.5);
    EXPECT_FALSE(view.snapToZero());
    EXPECT_FALSE(view.showSliceList());
    EXPECT_FALSE(view.sliceListAudition());
    EXPECT_EQ(view.loopGridSetting(), 0);
    EXPECT_EQ(view.gridSwitchSetting(), 0);
    // An exact comparison of 0.4 holds only while the default stays a double all the way; a detour
    // through float would change its value.
    EXPECT_EQ(view.gridContrast(), 0.4);
    EXPECT_TRUE(view.ditherOnExport());
    for (const QString &key :
         {SampleEditorViewSettings::kControlsHeight, SampleEditorViewSettings::kClickVolume,
          SampleEditorViewSettings::kSnapToZero, SampleEditorViewSettings::kSliceList,
          SampleEditorViewSettings::kSliceListAudition, SampleEditorViewSettings::kLoopGrid,
          SampleEditorViewSettings::kGridSwitch, SampleEditorViewSettings::kGridIntensity,
          SampleEditorViewSettings::kDitherOnExport})
        EXPECT_FALSE(settingsFile.contains(key)) << key.toStdString();
    // Stored as text in the INI file, read back typed.
    view.setControlsHeightPreference(212.5);
    view.setSnapToZero(true);
    // Pending changes go to the file before a second QSettings object opens it by name, so the
    // values come back through the INI format.
    settingsFile.sync();
    QSettings reread(settingsFile.fileName(), QSettings::IniFormat);
    SampleEditorViewSettings again(reread);
    EXPECT_EQ(again.controlsHeightPreference(), 212.5);
    EXPECT_TRUE(again.snapToZero());
}

TEST_F(SampleEditorSheetTest, TheSplitHandleMovesStoresAndResetsTheControlsHeight)
{
    presentLoaded(writeTone(QStringLiteral("loop.wav")));
    SampleEditorSheet &sheet = *controller.sheet();
    QWidget &window = *controller.window();
    window.resize(1100, 760);
    // The natural height is waited for because it is not known to be positive right after the
    // resize; the area and heights read below depend on it.
    ASSERT_TRUE(waitUntil([&] { return sheet.controlsPane().controlsNaturalHeight() > 0; }));
    const double area = sheet.controlsPane().controlsAreaHeight();
    // More than 300 puts the cap above 81, clear of the floor of 60. The sums below also need
    // shown + 60 to stay within area - 219, or the cap would cut the dragged heights short.
    ASSERT_GT(area, 300);
    const double natural = sheet.controlsPane().controlsNaturalHeight();
    // Nothing is stored yet, so the height is the natural one, raised to 60 if it is smaller.
    EXPECT_DOUBLE_EQ(sheet.controlsPane().controlsHeight(), std::max(natural, 60.0));
    EXPECT_EQ(sheet.controlsPane().controlsScroller()->height(),
              static_cast<int>(sheet.controlsPane().controlsHeight()));

    // Two drags in a row: the second starts from the height the first left.
    const double shown = sheet.controlsPane().controlsHeight();
    Q_EMIT sheet.controlsPane().splitHandle()->dragChanged(-40);
    Q_EMIT sheet.controlsPane().splitHandle()->dragEnded();
    EXPECT_DOUBLE_EQ(sheet.viewSettings().controlsHeightPreference(), shown + 40);
    // Each dragChanged carries the whole distance since the drag began, not a step. The second
    // drag starts at shown + 40, and its last value of -20 replaces the -30, which makes shown +
    // 60 and not shown + 90.
    Q_EMIT sheet.controlsPane().splitHandle()->dragChanged(-30);
    Q_EMIT sheet.controlsPane().splitHandle()->dragChanged(-20);
    Q_EMIT sheet.controlsPane().splitHandle()->dragEnded();
    EXPECT_DOUBLE_EQ(sheet.viewSettings().controlsHeightPreference(), shown + 60);
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge. That
    // edge lies where the controls begin, at the area's height less theirs.
    EXPECT_EQ(sheet.controlsPane().splitHandle()->geometry().bottom() + 1,
              static_cast<int>(area - sheet.controlsPane().controlsHeight()));

    // Stored for the next editor.
    SampleEditorViewSettings next(settingsFile);
    EXPECT_DOUBLE_EQ(next.controlsHeightPreference(), shown + 60);

    // A reset stores 0 rather than the natural height as a number, so the controls go on following
    // their natural height if it changes.
    Q_EMIT sheet.controlsPane().splitHandle()->resetRequested();
    EXPECT_EQ(sheet.viewSettings().controlsHeightPreference(), 0);
    EXPECT_DOUBLE_EQ(sheet.controlsPane().controlsHeight(), std::max(natural, 60.0));
}

TEST_F(SampleEditorSheetTest, StageOpensTheSheetOnlyForASampleOfTheVersion)
{
    const QString setFolder = tree.mkdir(QStringLiteral("Backups/M8STAGE_A1"));
    const QString versionFolder = setFolder + QStringLiteral("/backup-2026-12-02-090000");
    const QString kick = writeTone(QStringLiteral("Backups/M8STAGE_A1/backup-2026-12-02-090000/"
                                                  "Samples/kick.wav"));
    const QString loose = writeTone(QStringLiteral("Elsewhere/loose.wav"));
    const BackupVersion version(versionFolder, QFileInfo(versionFolder).fileName(), std::nullopt,
                                true);
    const BackupSet set{
        setFolder, setFolder, QStringLiteral("M8STAGE_A1"), QStringLiteral("M8STAGE"), {version}};
    test::BrowseCards cards;
    // The staging reader is given this object's address, so the browser is declared outside the
    // loop and outlives each presentation that uses it.
    BackupBrowserViewModel browser(versionFolder, QStringLiteral("rsync"),
                                   BrowseRootKind::backupVersion, cards.access());
    const auto store = std::make_shared<EditManifestStore>(tree.path(QStringLiteral("Backups")));

    // Staging needs both conditions: the file lies inside the selected version's folder, and the
    // presentation carries a store. Each of the last two cases takes away just one of them.
    const struct {
        const char *name;
        QString file;
        bool withStore;
        bool stages; // else nothing opens
    } cases[] = {
        {"a sample of the version", kick, true, true},
        {"a file outside the version", loose, true, false},
        {"no pending-edits store", kick, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SampleEditorPresentation inputs = presentation(c.file);
        inputs.backupSet = set;
        inputs.selectedVersion = version;
        inputs.versionReader = stagingReader(&browser);
        if (c.withStore)
            inputs.editStore = store;
        controller.present(inputs);
        QPointer<SampleEditorSheet> sheet = controller.sheet();
        ASSERT_TRUE(sheet);
        // The checks on staging wait until the loader is done, so they describe a loaded sample
        // and not one still being read.
        ASSERT_TRUE(waitUntil([&] { return !sheet->model().loader().isLoading(); }));
        EXPECT_EQ(sheet->canStage(), c.stages);
        EXPECT_EQ(sheet->performAction(AppAction::stage), c.stages);
        // When staging is not possible the slice route is refused as well, and no dialog is left
        // behind. The rest of the loop body needs an open sheet, so these cases stop here.
        if (!c.stages) {
            EXPECT_FALSE(sheet->stageSliceFromWaveform(0));
            EXPECT_EQ(sheet->stageSheet(), nullptr);
            continue;
        }
        QPointer<QDialog> shown = sheet->stageSheet();
        ASSERT_TRUE(shown);
        // Returns true while a stage sheet is open; the same call returns false further down, once
        // the sheet has been closed and destroyed.
        EXPECT_TRUE(sheet->showStageSheet());
        auto *stage = qobject_cast<StageSheet *>(shown.data());
        ASSERT_NE(stage, nullptr);
        // The path is relative to the version folder and keeps its leading slash.
        EXPECT_EQ(stage->inputs().sampleRelPath, "/Samples/kick.wav");
        EXPECT_EQ(stage->inputs().backupContext.backupRootName, "M8STAGE_A1");
        EXPECT_EQ(stage->inputs().store, store);
        // Without a slice number the sheet stands for the whole edit; the slice route below fills
        // it in.
        EXPECT_FALSE(stage->inputs().sliceNumber.has_value());
        // A second request while one shows opens nothing more.
        EXPECT_TRUE(sheet->performAction(AppAction::stage));
        EXPECT_EQ(sheet->stageSheet(), shown.data());
        shown->close();
        // The closed dialog is destroyed by the time the events are drained, which the QPointer
        // shows by turning null. The calls after this rely on no sheet being open.
        drain();
        EXPECT_TRUE(shown.isNull());
        EXPECT_FALSE(sheet->showStageSheet());

        // The waveform stages one slice as a file of its own; a slice that is gone opens nothing.
        sheet->model().slices().sliceEvenly(4);
        EXPECT_FALSE(sheet->stageSliceFromWaveform(99));
        EXPECT_EQ(sheet->stageSheet(), nullptr);
        ASSERT_TRUE(sheet->stageSliceFromWaveform(1));
        auto *sliceStage = qobject_cast<StageSheet *>(sheet->stageSheet());
        ASSERT_NE(sliceStage, nullptr);
        EXPECT_EQ(sheet->stagingSlice(), 1);
        // The editor counts slices from 0 and the sheet from 1, so index 1 is slice number 2. Of
        // the four slices made above, 99 is out of range.
        EXPECT_EQ(sliceStage->inputs().sliceNumber, 2);
        sliceStage->close();
        drain();
    }
    // Lets the staging workers finish before the browser and the store go out of scope.
    EXPECT_TRUE(waitUntil(
        [] { return SampleEditorWindowController::shared().stagingWorkers().pending() == 0; }));
}

// One slice of an edit being reworked is a new file: the pending edit and its target stay.
TEST_F(SampleEditorSheetTest, StagingOneSliceWhileReworkingKeepsThePendingEdit)
{
    const QString setName = QStringLiteral("M8STAGE_C3");
    const QString setFolder = tree.mkdir(QStringLiteral("Backups/") + setName);
    const QString versionFolder = setFolder + QStringLiteral("/backup-2026-12-02-090000");
    const QString kick = writeTone(QStringLiteral("Backups/M8STAGE_C3/backup-2026-12-02-090000/"
                                                  "Samples/kick.wav"));
    const BackupVersion version(versionFolder, QFileInfo(versionFolder).fileName(), std::nullopt,
                                true);
    test::BrowseCards cards;
    BackupBrowserViewModel browser(versionFolder, QStringLiteral("rsync"),
                                   BrowseRootKind::backupVersion, cards.access());
    const auto store = std::make_shared<EditManifestStore>(tree.path(QStringLiteral("Backups")));

    // The edit to be reworked is staged directly through the service, without a dialog. It takes
    // the range 0 to 0.5 of a duration of 1 and has a target of its own, so it can be told apart
    // from the slice staged later.
    EditStagingService::Request pending;
    pending.source = kick;
    pending.range = {0, 0.5};
    pending.originalDuration = 1;
    pending.mode = EditMode::saveAsNew;
    pending.sourceVersionFolder = version.folderName;
    pending.sourceRelativePath = QStringLiteral("/Samples/kick.wav");
    pending.targetRelativePath = QStringLiteral("/Samples/kick_trim.wav");
    pending.backupRootName = setName;
    pending.dither = false;
    EditStagingService::stage(pending, *store);
    // QList::value(0) yields a default-constructed entry when the list is empty, where indexing
    // would be out of bounds.
    const EditEntry reworked = store->pendingEdits(setName).value(0);

    SampleEditorPresentation inputs = presentation(kick);
    inputs.backupSet = {setFolder, setFolder, setName, QStringLiteral("M8STAGE"), {version}};
    inputs.selectedVersion = version;
    inputs.versionReader = stagingReader(&browser);
    inputs.editStore = store;
    // Marks the editor as reworking that pending edit. The slice's stage sheet must not inherit
    // this: its replacing ID and its fixed target are both expected to be empty.
    inputs.replacing = EditorReplacing{reworked.id, reworked.targetRelativePath};
    SampleEditorSheet *sheet = presentLoaded(inputs);
    ASSERT_TRUE(sheet);
    sheet->model().slices().sliceEvenly(4);
    ASSERT_TRUE(sheet->stageSliceFromWaveform(1));
    QPointer<StageSheet> stage = qobject_cast<StageSheet *>(sheet->stageSheet());
    ASSERT_TRUE(stage);
    EXPECT_FALSE(stage->inputs().replacingEditID);
    EXPECT_FALSE(stage->inputs().fixedTarget);
    // The target path is read, and staging started, only once the sheet allows staging.
    ASSERT_TRUE(waitUntil([&] { return !stage->stageDisabled(); }));
    EXPECT_EQ(stage->targetPath(), QStringLiteral("/Samples/kick_slice2.wav"));
    stage->stage();
    // The sheet may close and be destroyed when staging ends, so the null check comes first and
    // guards the call after it. The store is read only after the workers have finished too.
    ASSERT_TRUE(waitUntil([&] { return stage.isNull() || !stage->isStaging(); }));
    ASSERT_TRUE(waitUntil([&] { return controller.stagingWorkers().pending() == 0; }));

    const QList<EditEntry> edits = store->pendingEdits(setName);
    // Two entries show that the slice was added and did not replace anything. The reworked edit
    // stays first with its ID and target, and index 1 has become kick_slice2.wav.
    ASSERT_EQ(edits.size(), 2);
    EXPECT_EQ(edits[0].id, reworked.id);
    EXPECT_EQ(edits[0].targetRelativePath, QStringLiteral("/Samples/kick_trim.wav"));
    EXPECT_EQ(edits[1].targetRelativePath, QStringLiteral("/Samples/kick_slice2.wav"));
    drain();
}

// By keys: STAGE FOR CARD opens the sheet, STAGE stages; the editor then has the keys back on
// STAGE FOR CARD and its status line tells what was staged for which card, once.
TEST_F(SampleEditorSheetTest, StagingGivesTheKeysBackToStageForCardAndTellsItsOutcome)
{
    const QString setName = QStringLiteral("M8STAGE_D4");
    const QString setFolder = tree.mkdir(QStringLiteral("Backups/") + setName);
    const QString versionFolder = setFolder + QStringLiteral("/backup-2026-12-02-090000");
    const QString kick = writeTone(QStringLiteral("Backups/M8STAGE_D4/backup-2026-12-02-090000/"
                                                  "Samples/kick.wav"));
    const BackupVersion version(versionFolder, QFileInfo(versionFolder).fileName(), std::nullopt,
                                true);
    test::BrowseCards cards;
    BackupBrowserViewModel browser(versionFolder, QStringLiteral("rsync"),
                                   BrowseRootKind::backupVersion, cards.access());
    SampleEditorPresentation inputs = presentation(kick);
    inputs.backupSet = {setFolder, setFolder, setName, QStringLiteral("M8STAGE"), {version}};
    inputs.selectedVersion = version;
    inputs.versionReader = stagingReader(&browser);
    inputs.editStore = std::make_shared<EditManifestStore>(tree.path(QStringLiteral("Backups")));
    SampleEditorSheet *sheet = presentLoaded(inputs);
    ASSERT_TRUE(sheet);
    QWidget *window = controller.window();
    QApplication::setActiveWindow(window);
    // Keyboard focus belongs to the active window, so the test waits for the activation before it
    // sets focus and sends keys. The same is done for the stage sheet below.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
    QWidget *stageForCard = sheet->footer()->stageButton();
    stageForCard->setFocus(Qt::TabFocusReason);
    // Created before the first key press, so that it hears all that is announced from then on.
    AnnouncedLines told;
    QTest::keyClick(stageForCard, Qt::Key_Return);
    QPointer<StageSheet> stage = qobject_cast<StageSheet *>(sheet->stageSheet());
    ASSERT_TRUE(stage);
    QApplication::setActiveWindow(stage);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == stage.data(); }));
    ASSERT_TRUE(waitUntil([&] { return !stage->stageDisabled(); }));
    // The name is read now because the sheet is destroyed once staging succeeds, and the expected
    // messages below need it.
    const QString name = stage->proposedName();
    stage->stageButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(stage->stageButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return stage.isNull(); }));
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
    EXPECT_EQ(QApplication::focusWidget(), stageForCard) << "not the waveform";
    QStringList staged = told.take().filter(QStringLiteral("Staged"));
    // The message names the card by the set's M8STAGE and not by its folder name M8STAGE_D4.
    EXPECT_EQ(staged, QStringList{"Staged " + name + " for M8STAGE"});
    EXPECT_EQ(sheet->footer()->currentStatus().text, "Staged " + name + " for M8STAGE");
    drain();
    // The earlier take() already removed the first message, so another "Staged" line here could
    // only come from a second announcement.
    EXPECT_TRUE(told.take().filter(QStringLiteral("Staged")).isEmpty()) << "once";
    ASSERT_TRUE(waitUntil([&] { return controller.stagingWorkers().pending() == 0; }));
}

// A file of this computer with its set's staging context stages as a new file of that set, the
// card named by the name it was given.
TEST_F(SampleEditorSheetTest, StageOpensTheStageForCardSheetForAFileOfThisComputer)
{
    const QString setFolder = tree.mkdir(QStringLiteral("Backups/M8STAGE_B2"));
    // The label is keyed by the set's folder name. It differs from the set's own M8STAGE, so the
    // body text checked below shows which of the two is used.
    settings.setBackupSetLabels({{QStringLiteral("M8STAGE_B2"), QStringLiteral("Loop Card")}});
    // The set has no versions and no version is selected, so this context alone makes staging
    // possible for a file outside the backup folders.
    MacStagingContext context;
    context.backupSet = {
        setFolder, setFolder, QStringLiteral("M8STAGE_B2"), QStringLiteral("M8STAGE"), {}};
    context.placeholderPath = QStringLiteral("/.quillo-mac/loops/loose.wav");
    context.defaultTarget = QStringLiteral("/Samples/loose.wav");
    SampleEditorPresentation inputs =
        presentation(writeTone(QStringLiteral("Elsewhere/loose.wav")));
    inputs.identity.macContext = context;
    inputs.editStore = std::make_shared<EditManifestStore>(tree.path(QStringLiteral("Backups")));
    controller.present(inputs);
    QPointer<SampleEditorSheet> sheet = controller.sheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return !sheet->model().loader().isLoading(); }));
    EXPECT_TRUE(sheet->canStage());
    ASSERT_TRUE(sheet->performAction(AppAction::stage));
    auto *stage = qobject_cast<StageSheet *>(sheet->stageSheet());
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->windowTitle(), StageSheet::kMacTitle);
    EXPECT_EQ(stage->inputs().macContext, context);
    // The request carries the placeholder as its source path, not the real place of the file under
    // Elsewhere.
    EXPECT_EQ(stage->request().sourceRelativePath, context.placeholderPath);
    EXPECT_TRUE(stage->request().isFromMacFolder);
    EXPECT_TRUE(stage->bodyTexts().contains(
        "A new file on Loop Card. The file on this computer is not changed."))
        << stage->bodyTexts().join(u'|').toStdString();
    stage->close();
    drain();
}

TEST_F(SampleEditorSheetTest, LifecycleFollowsTheWindow)
{
    struct Case {
        const char *name;
        std::optional<MacStagingContext> mac;
        bool fingerprints;
    };
    const Case cases[] = {
        {"a backup file", std::nullopt, false},
        {"a Mac file", MacStagingContext{}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SampleEditorPresentation inputs = presentation(writeTone(QStringLiteral("x.wav")));
        inputs.identity.macContext = c.mac;
        // The options are worked out from the presentation alone, with no sheet open. A
        // default-constructed context is enough to turn fingerprints on: its presence counts, not
        // its content.
        EXPECT_EQ(SampleEditorSheet::modelOptions(inputs).fingerprintsSource, c.fingerprints);
    }

    // Both values are written before the editor is presented, because the checks below expect the
    // model to have them as soon as the sheet has loaded.
    settingsFile.setValue(SampleEditorViewSettings::kClickVolume, 0.25);
    settingsFile.setValue(SampleEditorViewSettings::kSnapToZero, true);
    presentLoaded(writeTone(QStringLiteral("y.wav")));
    QPointer<SampleEditorSheet> sheet = controller.sheet();
    EXPECT_TRUE(sheet->hasAppeared());
    EXPECT_FLOAT_EQ(sheet->model().clickVolume(), 0.25f);
    EXPECT_TRUE(sheet->model().snap().snapToZero());
    // The effect list is read once the sheet shows.
    EXPECT_TRUE(waitUntil([&] { return sheet->plugins().effectCatalogLoaded(); }));

    // The page leaves SLICE: slice mode off; loop bars clear the BPM field.
    sheet->model().selection().setPage(SampleEditorSelection::EditorPage::slice);
    sheet->setSliceMode(SampleSliceMode::add);
    sheet->model().selection().setPage(SampleEditorSelection::EditorPage::trim);
    EXPECT_EQ(sheet->sliceMode(), SampleSliceMode::off);
    sheet->setBPMField(QStringLiteral("120"));
    // Picks a number of bars that differs from the current one, 4 if it is 2 and otherwise 2, so
    // that the call is a real change and not a repeat.
    sheet->model().setLoopBars(sheet->model().loopBars() == 2 ? 4 : 2);
    EXPECT_TRUE(sheet->bpmField().isEmpty());

    controller.closeEditorWindow();
    // The sheet may already be destroyed here, so the null check comes before the call. After the
    // drain it must be gone, and the controller must hold no save hook.
    EXPECT_TRUE(!sheet || sheet->hasDisappeared());
    drain();
    EXPECT_FALSE(sheet);
    EXPECT_FALSE(controller.hasSaveHook());
}

} // namespace quillo::test
