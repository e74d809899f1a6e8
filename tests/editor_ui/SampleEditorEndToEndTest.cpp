/*
 * Takes the real main window and sample editor through one long session on real backups: a sample
 * from an older version is opened, trimmed by knob, undone, exported, played, closed, reopened,
 * discarded and swapped for another. SetUp makes the card and the two versions, and open() hands
 * the older one to the shared editor window controller. The stages build on one another: the trim
 * range left by the drags is the expected value for the saved edit, the undo steps, the exported
 * length and the reopened editor. Autosave time comes from a manual clock; loading, exporting and
 * playing are awaited by polling.
 */
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "app/ShellServices.h"
#include "backup/BackupRepository.h"
#include "core/RsyncLocations.h"
#include "design/ReduceMotion.h"
#include "design/components/M8Badge.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8Knob.h"
#include "design/components/M8KnobDial.h"
#include "design/components/M8PrimaryButton.h"
#include "design/windows/MainWindowPresenter.h"
#include "editor/SampleEditorPlayback.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorFooter.h"
#include "editor/ui/SampleEditorHeader.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorTrimPage.h"
#include "editor/ui/SampleEditorWindowController.h"
#include "keys/KeyEvents.h"
#include "samples/SampleEditStore.h"
#include "support/PulseServer.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QApplication>
#include <QTest>

#include "EditorUiFixture.h"
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace quillo::test {

namespace {

using namespace std::chrono_literals;

constexpr quint32 kZ = 52; // the X key code of Z

// The export destination the user would pick: a fixed path.
class FixedChooser final : public SampleExportController::Chooser
{
public:
    explicit FixedChooser(QString path) : m_path(std::move(path)) {}
    // Ignores both arguments, so a test knows beforehand where the export lands.
    std::optional<QString> chooseSavePath(const QString &, const QString &) override
    {
        return m_path;
    }
    // Says yes for any path, so no replace question can hold the export up.
    bool confirmReplace(const QString &) override { return true; }

private:
    QString m_path;
};

// The real main window over the shell's services and the system's rsync; a card "M8" with a
// generated tone, backed up twice by the real backup engine.
class SampleEditorEndToEndTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // This setting outlives the fixture's objects, so TearDown takes it back with
        // std::nullopt.
        overrideReduceMotion(true);
        shell = std::make_unique<ShellServices>();
        shell->settings.setRsyncPath(QString::fromLatin1(kSystemRsyncPath));
        shell->backup->backupLocationAvailable = [](const QString &) { return true; };
        QDir().mkpath(shell->tree.path(QStringLiteral("M8/Samples")));
        // 44100 * 2 frames at 44100 Hz make exactly 2 seconds; the header texts and the trim
        // ranges in the test count on that length.
        ASSERT_TRUE(writeSoundFile(shell->tree.path(QStringLiteral("M8/Samples/tone.wav")),
                                   SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                   toneFrames(2, 44100, 44100 * 2)));
        ASSERT_TRUE(writeSoundFile(shell->tree.path(QStringLiteral("M8/Samples/other.wav")),
                                   SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                   toneFrames(1, 44100, 44100)));
        card = shell->mountCard(QStringLiteral("M8"), QStringLiteral("AAAA-0046"));
        backUp();
        // A new file between the two runs gives the second backup something the first doesn't
        // hold.
        shell->tree.writeFile(QStringLiteral("M8/Songs/a.m8s"), "a song");
        backUp();

        // A separate repository reads the same base folder, so the set and its versions come from
        // what the two runs stored.
        const QList<BackupSet> sets =
            BackupRepository(shell->settings.backupBaseURL()).listBackupSets();
        // An ASSERT inside backUp() ends only that function, so SetUp relies on these two counts
        // to stop when fewer than two versions were stored.
        ASSERT_EQ(sets.size(), 1);
        set = sets.first();
        ASSERT_EQ(set.versions.size(), 2);
        older = set.versions.last(); // newest first
        // Guards the list order: with the oldest version first, last() would return the latest
        // one.
        ASSERT_FALSE(older.isLatest);

        shell->settings.setMainTab(MainTab::browse);
        MainWindowPresenter::setMainWindow(nullptr);
        window = std::make_unique<MainWindow>(*shell->services);
        window->show();
    }

    void TearDown() override
    {
        // The order matters: the editor holds raw pointers to the shell's player, settings and key
        // map, and the main window was built on the shell's services. Both have to be gone before
        // the shell is reset.
        SampleEditorWindowController::shared().closeEditorWindow();
        drainEvents();
        window.reset();
        MainWindowPresenter::setMainWindow(nullptr);
        shell.reset();
        overrideReduceMotion(std::nullopt);
    }

    void backUp()
    {
        // The selection appears some time after the request, so the start has to wait for it.
        shell->backup->run().requestBackup(card);
        ASSERT_TRUE(waitUntil(
            [&] { return shell->backup->selection().hasBackupSelection(card.diskUtilUUID); }));
        shell->backup->run().startBackup(card);
        ASSERT_TRUE(waitUntil(
            [&] {
                return shell->backup->cardState(card.diskUtilUUID).kind == CardState::Kind::success;
            },
            30000));
        // Clears the success state; otherwise the wait of the next backUp() could be met at once
        // by the outcome of this run.
        shell->backup->run().dismissOutcome(card.diskUtilUUID);
        // The next backup, in the same second or not, is published as a newer version.
    }

    // Opens `file` of the older version as the browse tab does.
    void open(const QString &file)
    {
        SampleEditorPresentation p;
        p.identity = {file, QFileInfo(file).fileName(), std::nullopt, std::nullopt};
        // Player, settings, clock and keys are passed as raw pointers to things the fixture owns,
        // so they must outlive the editor window.
        p.player = &shell->browse->audition().player();
        p.settings = &shell->settings;
        p.backupBase = shell->settings.backupBaseURL();
        p.backupSet = set;
        p.selectedVersion = older;
        p.clock = &clock;
        p.keys = shell->keyMap.get();
        // Copied by value, so the chooser keeps the path as it was at this moment. A test that
        // exports has to set `exported` before it calls open().
        const QString destination = exported;
        p.exportChooser = [destination] { return std::make_unique<FixedChooser>(destination); };
        SampleEditorWindowController::openAndPresent(std::move(p));
    }

    SampleEditorSheet *loadedSheet()
    {
        SampleEditorSheet *sheet = nullptr;
        // EXPECT, because ASSERT can't be used in a function that returns a value. After a timeout
        // the result may be null or a sheet that is still loading. A load that ends without a
        // waveform also runs into the timeout.
        EXPECT_TRUE(waitUntil([&] {
            sheet = SampleEditorWindowController::shared().sheet();
            return sheet && sheet->hasAppeared() && !sheet->model().loader().isLoading() &&
                   sheet->model().loader().waveform().has_value();
        }));
        return sheet;
    }

    // A key press delivered to the editor window's focus, as the platform would.
    static void press(quint32 code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *editor = SampleEditorWindowController::shared().window();
        QWidget *target = QApplication::focusWidget();
        // The focus may be nowhere or still in the main window; the key then goes to the editor
        // window itself.
        if (!target || target->window() != editor)
            target = editor;
        QKeyEvent event = keyPress(code, modifiers);
        // sendEvent returns after the key is handled, so callers can check the result on the next
        // line.
        QApplication::sendEvent(target, &event);
    }

    static void drag(M8Knob &knob, int points)
    {
        QWidget *dial = &knob.dial();
        const QPoint centre = dial->rect().center();
        QTest::mousePress(dial, Qt::LeftButton, {}, centre);
        // Screen y grows downwards, so positive points drag up. With 50 the pointer stops 25 and
        // then 50 above the centre; with -50 it goes the same way down.
        QTest::mouseMove(dial, centre - QPoint(0, points / 2));
        QTest::mouseMove(dial, centre - QPoint(0, points));
        QTest::mouseRelease(dial, Qt::LeftButton, {}, centre - QPoint(0, points));
    }

    QString trash(const BackupVersion &version)
    {
        QFuture<BackupRepository::VersionTrashOutcome> future =
            shell->backup->moveVersionToTrash(version, set);
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
        try {
            // Rethrows an exception stored in the future, which is how a refused move gets its
            // message into the returned text.
            future.waitForFinished();
            return QStringLiteral("moved");
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
    }

    // Members are destroyed in reverse order, so it is also the last to go.
    PulseServer server; // first: the editor's engine plays into it
    ManualClock clock;
    std::unique_ptr<ShellServices> shell;
    std::unique_ptr<MainWindow> window;
    SDCard card;
    BackupSet set;
    BackupVersion older;
    QString exported;
};

} // namespace

TEST_F(SampleEditorEndToEndTest, OpenEditPlayExportAndReplaceABackedUpSample)
{
    const QString tone = older.url + QStringLiteral("/Samples/tone.wav");
    exported = shell->tree.path(QStringLiteral("exports/tone edit.wav"));
    QDir().mkpath(QFileInfo(exported).absolutePath());
    ASSERT_TRUE(QFileInfo::exists(tone));
    SampleEditorWindowController &controller = SampleEditorWindowController::shared();

    open(tone);
    SampleEditorSheet *sheet = loadedSheet();
    ASSERT_TRUE(sheet);
    SampleEditorViewModel &vm = sheet->model();
    // The size is settled before any mouse event, because the drags and clicks aim at the centres
    // of laid-out dials.
    controller.window()->resize(1100, 760);
    drainEvents();
    EXPECT_EQ(controller.window()->windowTitle(), QStringLiteral("tone.wav"));
    EXPECT_EQ(sheet->header()->fileNameText(), QStringLiteral("tone.wav"));
    EXPECT_EQ(sheet->header()->lengthText(), QStringLiteral("2.00s OF 2.00s"));
    EXPECT_NE(trash(older), QStringLiteral("moved")) << "the open version is in use";

    // Knob drags change the recipe; the autosave holds it after 0.4 s.
    SampleEditorTrimPage &trim = *sheet->trimPage();
    // 50 points are expected to move a bound by about 0.5 s on this 2 s sample: the start from 0
    // to 0.5, the end from 2 to 1.5.
    drag(*trim.startKnob(), 50);
    drag(*trim.endKnob(), -50);
    // The drags land only near 0.5 and 1.5, so later checks compare with this exact range.
    const ClosedRange dragged = vm.processing().trim;
    EXPECT_NEAR(dragged.lower, 0.5, 0.02);
    EXPECT_NEAR(dragged.upper, 1.5, 0.02);
    EXPECT_EQ(sheet->header()->lengthText(),
              QString::asprintf("%.2fs OF 2.00s", dragged.upper - dragged.lower));
    // The manual clock hasn't moved since the drags, so the autosave can't be due yet.
    EXPECT_FALSE(SampleEditStore::shared().hasSavedEdit(tone));
    clock.advance(400ms);
    const std::optional<SavedSampleEdit> saved = SampleEditStore::shared().loadSavedEdit(tone);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->processing.trim, dragged);

    // Alt-click and middle-click reset; Ctrl+Z and Ctrl+Shift+Z step the history.
    QTest::mouseClick(&trim.startKnob()->dial(), Qt::LeftButton, Qt::AltModifier,
                      trim.startKnob()->dial().rect().center());
    QTest::mouseClick(&trim.endKnob()->dial(), Qt::MiddleButton, {},
                      trim.endKnob()->dial().rect().center());
    // Both bounds are back at the ends of the file, in two undo steps: first the start, then the
    // end.
    EXPECT_EQ(vm.processing().trim, (ClosedRange{0, 2}));
    press(kZ, Qt::ControlModifier);
    // One undo takes back just the end's reset: the start stays at 0 and the upper bound returns
    // to about 1.5.
    EXPECT_EQ(vm.processing().trim, (ClosedRange{0, dragged.upper}));
    press(kZ, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(vm.processing().trim, (ClosedRange{0, 2}));
    press(kZ, Qt::ControlModifier);
    press(kZ, Qt::ControlModifier);
    EXPECT_EQ(vm.processing().trim, dragged);

    // EXPORT… renders the trimmed edit to the chosen file.
    QTest::mouseClick(sheet->footer()->exportButton(), Qt::LeftButton);
    // The file may exist before it is complete, so the export must also have finished before it is
    // read.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(exported) && !vm.isExporting(); }));
    const SoundFileContents written = readSoundFile(exported);
    EXPECT_EQ(written.channels, 2);
    // About 1.00 s is left after the trim; at a rate of 44100 that is 44100 frames, give or take
    // 88.
    EXPECT_NEAR(written.frames(), (dragged.upper - dragged.lower) * written.rate,
                written.rate * 0.002);

    // Space plays through the sound server, Esc stops.
    if (server.whyNot().isEmpty()) {
        // Space is pressed only after the transport is live, and recording starts before it so
        // that the beginning of the sound is caught.
        ASSERT_TRUE(waitUntil([&] { return vm.transport() && vm.transport()->isLive(); }));
        ASSERT_TRUE(server.startRecording());
        press(xkb::space);
        ASSERT_TRUE(waitUntil(
            [&] {
                // More than a quarter of a second of sound above the 0.01 threshold has to reach
                // the server before playback counts as running.
                return toneFacts(server.recorded(), 2, 0, PulseServer::recordRate, 0.01f)
                           .soundingFrames > PulseServer::recordRate / 4;
            },
            30000));
        EXPECT_EQ(sheet->footer()->playStopButton()->title(), SampleEditorFooter::kStopTitle);
        press(xkb::escape);
        // While the sample plays, Esc stops it and leaves the editor open, so the same key can
        // close the window further down.
        EXPECT_FALSE(vm.transport()->isPlaying());
        const ToneFacts left =
            toneFacts(server.stopRecording(), 2, 0, PulseServer::recordRate, 0.01f);
        EXPECT_NEAR(left.frequency, 441, 441 * 0.01);
    } else {
        // On a machine without sound output the reason is printed and the rest of the test still
        // runs.
        std::cout << "no sound output, not played: " << server.whyNot().toStdString() << '\n';
    }

    // With nothing selected Esc closes the editor; the version is free again.
    QPointer<SampleEditorSheet> closing = sheet;
    press(xkb::escape);
    drainEvents();
    EXPECT_FALSE(controller.window());
    // A QPointer turns null when its object is deleted, so this proves the sheet is destroyed and
    // not merely hidden.
    EXPECT_FALSE(closing);

    // Reopened, the saved edit shows; RESET ALL → Discard returns to the file.
    open(tone);
    // The first sheet no longer exists, and `vm` and `trim` refer into it, so from here on
    // everything is reached through the new pointer.
    sheet = loadedSheet();
    ASSERT_TRUE(sheet);
    SampleEditorHeader &header = *sheet->header();
    ASSERT_TRUE(header.savedBadge()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->model().processing().trim, dragged);
    QTest::mouseClick(header.resetAllButton(), Qt::LeftButton);
    // The click on RESET ALL only brings up the question; the edit is dropped once it is
    // confirmed.
    ASSERT_TRUE(header.discardDialog());
    QTest::mouseClick(header.discardDialog()->confirmButton(), Qt::LeftButton);
    EXPECT_FALSE(header.savedBadge()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->model().processing().trim, (ClosedRange{0, 2}));

    // A second sample asks first.
    const QString other = older.url + QStringLiteral("/Samples/other.wav");
    open(other);
    // The tone's editor is still open, so open() leads to a question first, and other.wav loads
    // only after the confirm click.
    M8ConfirmDialog *question = controller.askDialog();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->title(),
              QStringLiteral("SAMPLE EDITOR HAS TONE.WAV OPEN — OPEN OTHER.WAV INSTEAD?"));
    QTest::mouseClick(question->confirmButton(), Qt::LeftButton);
    sheet = loadedSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->header()->fileNameText(), QStringLiteral("other.wav"));

    controller.closeEditorWindow();
    drainEvents();
    // The same call was refused while the editor held this version open; with the window closed it
    // has to succeed.
    EXPECT_EQ(trash(older), QStringLiteral("moved"));
}

} // namespace quillo::test
