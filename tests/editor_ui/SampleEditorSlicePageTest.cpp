/*
 * Drives the SLICE page of the sample editor as a user would, with clicks, keys and drags, and
 * checks the resulting slices, undo steps, focus and announcements in the view model and widgets.
 * The tests share one fixture: `open()` writes a generated sound file, loads it and fills the
 * pointers the tests then use, so it has to run first. Edits travel from a page control to the
 * view model and back to the widgets, so checks usually follow `drain()` or a `waitUntil()` on the
 * state in question. Later helpers record which widgets report a change and when list rows join
 * their column.
 */
#include "editor/ui/SampleEditorSlicePage.h"

#include "design/M8Accessible.h"
#include "design/M8LearnDimming.h"
#include "design/M8MIDILearnContext.h"
#include "design/components/LineText.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8IconButton.h"
#include "design/components/M8Knob.h"
#include "design/components/M8KnobCluster.h"
#include "design/components/M8KnobDial.h"
#include "design/components/M8LEDToggle.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorControlsPane.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorSliceControls.h"
#include "editor/ui/SampleEditorSliceList.h"
#include "support/AnnouncedLines.h"
#include "support/PulseServer.h"
#include "support/SoundFiles.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "EditorUiFixture.h"

#include <algorithm>
#include <cmath>
#include <sndfile.h>
#include <utility>

namespace quillo::test {

namespace {

using Page = SampleEditorSelection::EditorPage;

// Bases are constructed in the order listed, so the `PulseServerFirst` part exists before the
// editor fixture is built and is destroyed after it.
class SampleEditorSlicePageTest : public PulseServerFirst, public EditorUiFixture
{
protected:
    // Loads a 2 s file of hits every 0.25 s, loud and soft in turn, and shows the SLICE page.
    void open(bool showPage = true)
    {
        const QString path = tree.path(QStringLiteral("hits.wav"));
        const int rate = 44100;
        // Interleaved stereo: 2 s × 44100 frames × 2 channels = 176400 floats, zeroed so that the
        // gaps between hits are silent.
        std::vector<float> frames(static_cast<std::size_t>(2 * rate * 2), 0.0f);
        for (int hit = 0; hit < 8; ++hit) {
            // Even hits peak near 0.87 and odd ones near 0.078, about −1.2 dB and −22.2 dB of full
            // scale. The threshold tests lean on that gap: −22 dB gives 4 slices and −23 dB gives
            // 8, so changing a level moves their expected counts.
            const double level = hit % 2 == 0 ? 0.9 : 0.08;
            // Multiplying before dividing keeps this exact: hit 1 starts at 44100 / 4 = 11025, hit
            // 7 at 77175. The last hit ends at frame 79380, inside the 88200 frames of the buffer.
            const int start = hit * rate / 4;
            // Each hit lasts 2205 frames, 50 ms. The decay has reached exp(−5.5), about 0.004, by
            // then, so cutting it off there leaves no step large enough to pass for another hit.
            for (int i = 0; i < rate / 20; ++i) {
                const double value = level * std::exp(-i / 400.0) * std::sin(i * 0.15);
                frames[static_cast<std::size_t>(2 * (start + i))] = static_cast<float>(value);
                frames[static_cast<std::size_t>(2 * (start + i) + 1)] = static_cast<float>(value);
            }
        }
        ASSERT_TRUE(writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 2, frames));
        presentLoaded(path);
        sheet = controller.sheet();
        ASSERT_TRUE(sheet);
        vm = &sheet->model();
        page = sheet->slicePage();
        // A known window size keeps the geometry checks repeatable, such as the 24-row list
        // needing a scroll bar.
        controller.window()->resize(1100, 760);
        if (showPage)
            vm->selection().setPage(Page::slice);
        drain();
    }

    // Goes straight to the model, past the page's Even value and APPLY button, so a test can set
    // up markers without touching either.
    void slice(int count)
    {
        vm->slices().sliceEvenly(count);
        drain();
    }

    // The control id a knob carries, as a learn context selecting `id` sees it; none: inert.
    static bool knobCarries(M8Knob &knob, const std::optional<QString> &id)
    {
        // Probes from outside: a knob takes the role `selected` when the context names its own id,
        // so asking with "slice.gain" is true for the knob with that id. With no id selected the
        // expected role is `inert`, which a knob without an id shows while learning.
        M8MIDILearnContext context;
        context.learning = true;
        context.selected = id;
        knob.setMIDILearn(context);
        const bool carries = knob.role() == (id ? M8MIDILearnContext::Role::selected
                                                : M8MIDILearnContext::Role::inert);
        // The probe replaces whatever context the knob had and leaves it with a default one, so a
        // later check can't rely on an earlier learn state.
        knob.setMIDILearn({});
        return carries;
    }

    // Alt-click is the reset gesture of these controls. For a knob, pass its dial, as that is the
    // widget that takes the mouse.
    static void altClick(QWidget *widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::AltModifier, widget->rect().center());
    }

    // Null until `open()` has loaded the file. They are borrowed from the controller's sheet, so
    // nothing here deletes them.
    SampleEditorSheet *sheet = nullptr;
    SampleEditorViewModel *vm = nullptr;
    SampleEditorSlicePage *page = nullptr;
};

} // namespace

TEST_F(SampleEditorSlicePageTest, EvenAndApplyMakeMarkersAndTheClusterFollowsTheSelection)
{
    // A failed ASSERT inside `open()` leaves only `open()`. This wrapper passes the failure on and
    // ends the test before the null pointers are used.
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(page->evenCount(), 8);
    EXPECT_EQ(page->countText()->text(), QStringLiteral("0 / 128"));
    EXPECT_EQ(page->sliceCluster()->title(), QStringLiteral("No slice selected"));
    EXPECT_FALSE(page->sliceCluster()->isEnabled());
    EXPECT_FALSE(page->selectedSliceControls());

    // Turning Even alone moves no marker; its reset goes back to 8 and leaves the markers.
    page->setEvenCount(5.7);
    EXPECT_EQ(page->evenCount(), 5);
    EXPECT_EQ(page->evenKnob()->value(), 5);
    EXPECT_TRUE(vm->processing().slices.empty());
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    EXPECT_EQ(vm->processing().slices.size(), 5u);
    EXPECT_EQ(vm->undoCount(), 1u);
    EXPECT_EQ(QApplication::focusWidget(), page->applyButton()) << "not the editor's frame";
    EXPECT_EQ(page->countText()->text(), QStringLiteral("5 / 128"));
    altClick(&page->evenKnob()->dial());
    EXPECT_EQ(page->evenCount(), 8);
    EXPECT_EQ(vm->processing().slices.size(), 5u);

    // The selected slice's cluster carries the control ids; a vanished index shows the
    // placeholders again.
    vm->selection().selectSlice(4);
    drain();
    ASSERT_TRUE(page->selectedSliceControls());
    EXPECT_EQ(page->sliceCluster()->title(), QStringLiteral("Slice 5"));
    SampleEditorSliceControls &controls = *page->selectedSliceControls();
    EXPECT_TRUE(knobCarries(*controls.gainKnob(), QStringLiteral("slice.gain")));
    EXPECT_TRUE(knobCarries(*controls.fadeCurveKnob(FadeZone::fadeOut),
                            QStringLiteral("slice.fadeOut.curve")));
    EXPECT_EQ(controls.reverseSwitch()->midiID(),
              std::optional<QString>(QStringLiteral("slice.reverse")));
    // Index 4 is still selected when the count drops to 2, so the model pulls the selection back
    // to the last slice, index 1, shown as "Slice 2".
    page->setEvenCount(2);
    page->applyEvenSlices();
    drain();
    EXPECT_EQ(vm->processing().slices.size(), 2u);
    EXPECT_EQ(page->sliceCluster()->title(), QStringLiteral("Slice 2")) << "clamped by the model";
    // Unlike the re-slicing above, `setSelectedSlice` lets an index past the end stand: 4 with
    // only two slices. The page has to cope with it by showing the placeholders and offering no
    // slice controls.
    vm->selection().setSelectedSlice(4);
    drain();
    EXPECT_EQ(page->sliceCluster()->title(), QStringLiteral("No slice selected"));
    EXPECT_FALSE(page->selectedSliceControls());
}

TEST_F(SampleEditorSlicePageTest, SliceControlsEditOneSliceWithinItsRegion)
{
    ASSERT_NO_FATAL_FAILURE(open());
    slice(4); // regions of 0.5 s
    vm->selection().selectSlice(1);
    drain();
    SampleEditorSliceControls &controls = *page->selectedSliceControls();
    // The knob's upper end is the length of the slice's region, 2 s / 4 = 0.5 s, so it depends on
    // the slice and is not a constant.
    EXPECT_DOUBLE_EQ(controls.fadeTimeKnob(FadeZone::fadeIn)->upper(), 0.5);

    // Order matters here: the fade-out takes 0.2 s of the 0.5 s region first, so the fade-in asked
    // for 0.45 s is held to 0.5 − 0.2 = 0.3 s. The fade being set gives way, and the one already
    // there keeps its length.
    controls.setFadeLength(FadeZone::fadeOut, 0.2);
    controls.setFadeLength(FadeZone::fadeIn, 0.45); // the other fade leaves 0.3
    const SampleSlice &edited = vm->processing().slices[1];
    EXPECT_NEAR(edited.fadeIn, 0.3, 1e-9);
    EXPECT_NEAR(edited.fadeOut, 0.2, 1e-9);
    // A negative length is clamped to 0. From here the slice is looked up again for each check, so
    // nothing depends on the reference surviving another edit.
    controls.setFadeLength(FadeZone::fadeIn, -1);
    EXPECT_EQ(vm->processing().slices[1].fadeIn, 0);

    // REVERSE flips only towards what the switch asks for; Alt-click resets; RESET clears all.
    QTest::mouseClick(controls.reverseSwitch(), Qt::LeftButton);
    EXPECT_TRUE(vm->processing().slices[1].reverse);
    // Emitting the signal directly repeats "on" without a click, which would toggle the switch. A
    // handler that merely inverted the flag would turn reverse off here.
    Q_EMIT controls.reverseSwitch()->toggled(true); // the same "on" again
    EXPECT_TRUE(vm->processing().slices[1].reverse);
    altClick(controls.reverseSwitch());
    EXPECT_FALSE(vm->processing().slices[1].reverse);
    // Normalize and gain are both moved off their defaults, so the RESET below is seen to clear
    // more than one setting at once.
    QTest::mouseClick(controls.normalizeSwitch(), Qt::LeftButton);
    Q_EMIT controls.gainKnob()->valueProposed(6);
    EXPECT_TRUE(vm->processing().slices[1].normalize);
    EXPECT_EQ(vm->processing().slices[1].gainDB, 6);
    // The text uses the true minus sign U+2212, not the ASCII hyphen, so a comparison with "-6.0
    // dB" would fail.
    EXPECT_EQ(controls.gainKnob()->formatted(-6), QStringLiteral("\u22126.0 dB"));
    QTest::mouseClick(controls.resetButton(), Qt::LeftButton);
    EXPECT_EQ(vm->processing().slices[1].gainDB, 0);
    EXPECT_FALSE(vm->processing().slices[1].normalize);
}

TEST_F(SampleEditorSlicePageTest, ThresholdTurnReslicesOnEveryChangeAndUndoesAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(open(false));
    // The check only holds while the onsets are still missing. Without this guard the test would
    // depend on how fast the analysis runs.
    if (!vm->slices().hasOnsets()) { // the analysis may already be done on a quick machine
        EXPECT_FALSE(page->thresholdKnob()->isEnabled()) << "no onsets before the analysis";
    }
    vm->selection().setPage(Page::slice);
    ASSERT_TRUE(waitUntil([&] { return vm->slices().hasOnsets(); }));
    drain();
    EXPECT_TRUE(page->thresholdKnob()->isEnabled());

    // Measures how many slices the loud hits alone give, then undoes it. This count is the
    // baseline for both the drag, which must exceed it, and the reset, which must equal it.
    page->setThreshold(-6);
    const std::size_t loud = vm->processing().slices.size();
    vm->undo();
    ASSERT_TRUE(vm->processing().slices.empty());

    int changes = 0;
    // Serves as the context of the connection. It is declared after `changes`, so it is destroyed
    // first and the lambda can't write to a counter that is gone.
    QObject counter;
    QObject::connect(vm, &SampleEditorViewModel::processingChanged, &counter, [&] { ++changes; });
    const std::size_t undoBefore = vm->undoCount();
    M8Knob &knob = *page->thresholdKnob();
    QWidget *dial = &knob.dial();
    const QPoint centre = dial->rect().center();
    QTest::mousePress(dial, Qt::LeftButton, {}, centre);
    // Dragging down lowers the value. Several moves are needed to show that slices follow during
    // the turn, while the press and release around them bound a single undo step.
    for (int step = 1; step <= 6; ++step)
        QTest::mouseMove(dial, centre + QPoint(0, step * 20));
    QTest::mouseRelease(dial, Qt::LeftButton, {}, centre + QPoint(0, 120));
    EXPECT_LT(page->thresholdDB(), -24);
    EXPECT_GT(changes, 1) << "re-sliced while turning";
    EXPECT_GT(vm->processing().slices.size(), loud) << "a lower threshold finds the soft hits";
    EXPECT_EQ(vm->undoCount(), undoBefore + 1);
    vm->undo();
    EXPECT_TRUE(vm->processing().slices.empty());

    // The default of −18 dB lies between the loud and the soft peaks, as −6 dB does, so both find
    // the same slices.
    altClick(&knob.dial());
    EXPECT_EQ(page->thresholdDB(), -18);
    EXPECT_EQ(vm->processing().slices.size(), loud) << "the reset re-slices at -18 dB";
}

// APPLY, a Threshold key step, a drag and the reset tell the count of slices they leave, once each,
// in words; with the snap on, once the snapped markers are in. A Threshold change that leaves the
// count as it was tells nothing.
TEST_F(SampleEditorSlicePageTest, ApplyAndThresholdTellTheSliceCountOnce)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(waitUntil([&] { return vm->slices().hasOnsets(); }));
    drain();
    QWidget *dial = &page->thresholdKnob()->dial();
    const auto key = [dial](Qt::Key pressed) {
        return [dial, pressed] {
            dial->setFocus(Qt::TabFocusReason);
            QTest::keyClick(dial, pressed);
        };
    };
    // Drags upwards, raising the threshold, because the case before it leaves the knob at its
    // lowest value.
    const auto drag = [dial] {
        const QPoint centre = dial->rect().center();
        QTest::mousePress(dial, Qt::LeftButton, {}, centre);
        for (int step = 1; step <= 6; ++step)
            QTest::mouseMove(dial, centre - QPoint(0, step * 20));
        QTest::mouseRelease(dial, Qt::LeftButton, {}, centre - QPoint(0, 120));
    };
    // Threshold at `db`, its markers in, before a case.
    const auto from = [this](double db) { return [this, db] { page->setThreshold(db); }; };
    // The cases run in order on one page, and each starts from the markers and threshold the last
    // one left: APPLY makes 8, End cuts them to 1, Home raises the count again. Moving or removing
    // a case can leave the next with nothing to change, and so nothing to tell.
    const struct {
        const char *what;
        bool snap;
        std::function<void()> prepare;
        std::function<void()> act;
        std::optional<std::size_t> slices; // none: any count
        bool tells = true;
    } cases[] = {
        {"APPLY", false, {}, [this] { QTest::mouseClick(page->applyButton(), Qt::LeftButton); }, 8},
        {"Threshold End replaces the 8 markers", false, {}, key(Qt::Key_End), 1},
        {"Threshold Home", false, {}, key(Qt::Key_Home), std::nullopt},
        {"a drag, at its release", false, {}, drag, std::nullopt},
        // At 0 dB one hit reaches the lines; the default finds more.
        {"the reset", false, from(0), [&] { altClick(dial); }, std::nullopt},
        {"APPLY with the snap on",
         true,
         {},
         [this] { QTest::mouseClick(page->applyButton(), Qt::LeftButton); },
         std::nullopt},
        // Every hit reaches −36 dB and −35 dB alike.
        {"a Threshold step that keeps the count", false, from(-36), key(Qt::Key_Up), 8, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sheet->setSnapToZero(c.snap);
        if (c.prepare) {
            c.prepare();
            // The slice set has to be settled before `before` is read and listening starts, or the
            // markers and announcement of the preparation would count as the case's own.
            ASSERT_TRUE(waitUntil([&] { return !vm->slices().sliceSetPending(); }));
        }
        drain();
        const std::size_t before = vm->processing().slices.size();
        // Listening starts after the preparation and just before the act, so the list holds only
        // what the act announces.
        AnnouncedLines told;
        c.act();
        // With the snap on, the markers arrive after the click has returned. Reading the count
        // before the set is no longer pending could give the old one.
        ASSERT_TRUE(waitUntil([&] { return !vm->slices().sliceSetPending(); }));
        drain();
        const std::size_t count = vm->processing().slices.size();
        if (c.slices) {
            EXPECT_EQ(count, *c.slices);
        }
        if (c.tells) {
            EXPECT_NE(count, before) << "a case that tells changes the count";
            // Comparing the whole list, not just looking for the sentence, also catches a second
            // announcement or a stray one.
            EXPECT_EQ(told.take(),
                      QStringList{SampleEditorSlicePage::sliceCountSentence(int(count))});
        } else {
            EXPECT_EQ(count, before);
            EXPECT_EQ(told.take(), QStringList{});
        }
    }
    // The loop takes its expected text from the same function, so only these literals pin down the
    // wording, including the singular for 1.
    EXPECT_EQ(SampleEditorSlicePage::sliceCountSentence(0), "No slices");
    EXPECT_EQ(SampleEditorSlicePage::sliceCountSentence(1), "1 slice");
    EXPECT_EQ(SampleEditorSlicePage::sliceCountSentence(8), "8 slices");
}

TEST_F(SampleEditorSlicePageTest, SliceListShowsFromThreeMarkersAndTakesTheKeysOnARowClick)
{
    ASSERT_NO_FATAL_FAILURE(open());
    sheet->viewSettings().setShowSliceList(true);
    // The setting is on, yet two markers are too few: both the list and its switch stay hidden
    // until there are three.
    slice(2);
    EXPECT_TRUE(page->listSwitch()->isHidden());
    EXPECT_TRUE(page->sliceList()->isHidden());
    slice(3);
    EXPECT_FALSE(page->listSwitch()->isHidden());
    EXPECT_EQ(page->listSwitch()->toolTip(), QStringLiteral("Hide the slice list"));
    SampleEditorSliceList &list = *page->sliceList();
    ASSERT_TRUE(list.isVisible());
    ASSERT_EQ(list.rowCount(), 3);
    SampleEditorSliceControls &row = *list.rowControls(0);
    EXPECT_EQ(row.gainKnob()->style(), M8Knob::Style::compact);
    // Row controls carry no learn id. The cluster shows the selected slice under those ids, so a
    // row with the same id would compete with it.
    EXPECT_TRUE(knobCarries(*row.gainKnob(), std::nullopt));
    EXPECT_FALSE(row.reverseSwitch()->midiID());

    // A click on a row selects its slice on the SLICE page and takes the keys, silently.
    vm->selection().setPage(Page::trim);
    // The corner at (1, 1) belongs to the row itself. A click in the middle could land on one of
    // its knobs or switches instead.
    QTest::mouseClick(list.row(1), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(vm->selection().page(), Page::slice);
    EXPECT_EQ(vm->selection().selectedSlice(), 1);
    EXPECT_TRUE(sheet->listHasFocus());
    // There may be no transport at all, for instance without sound output, so the pointer is
    // tested first.
    EXPECT_FALSE(vm->transport() && vm->transport()->isPlaying());

    // Narrow rows put the fades on a second line.
    list.resize(320, list.height());
    list.rowControls(0)->resize(300, 40);
    EXPECT_TRUE(list.rowControls(0)->isTwoLines());
    list.rowControls(0)->resize(1000, 40);
    EXPECT_FALSE(list.rowControls(0)->isTwoLines());

    // Hiding the list gives the keys back; the setting remembers.
    QTest::mouseClick(page->listSwitch(), Qt::LeftButton);
    EXPECT_FALSE(sheet->viewSettings().showSliceList());
    EXPECT_TRUE(list.isHidden());
    EXPECT_FALSE(sheet->listHasFocus());
    EXPECT_EQ(QApplication::focusWidget(), page->listSwitch()) << "not the editor's frame";
}

TEST_F(SampleEditorSlicePageTest, SliceListIsAPanelOfItsOwnBelowThePagePanel)
{
    ASSERT_NO_FATAL_FAILURE(open());
    sheet->viewSettings().setShowSliceList(true);
    slice(4);
    SampleEditorControlsPane &pane = sheet->controlsPane();
    SampleEditorSliceList &list = *page->sliceList();
    ASSERT_TRUE(list.isVisible());
    EXPECT_FALSE(page->isAncestorOf(&list));
    EXPECT_EQ(list.parentWidget(), pane.controlsStack());

    // Under the page panel, 8 apart, as wide as it.
    const QWidget *pagePanel = pane.pageArea()->parentWidget();
    ASSERT_EQ(pagePanel->parentWidget(), pane.controlsStack());
    // Runs the layout now, so the positions read below are current and not those from before the
    // list appeared.
    pane.controlsStack()->layout()->activate();
    // `QRect::bottom()` is the last row of pixels inside the panel, hence the + 1 to step out of
    // it before the gap of 8.
    EXPECT_EQ(list.y(), pagePanel->geometry().bottom() + 1 + 8);
    EXPECT_EQ(list.x(), pagePanel->x());
    EXPECT_EQ(list.width(), pagePanel->width());

    // While learning it is dimmed and deaf.
    sheet->midiLearn().setLearning(true);
    ASSERT_TRUE(M8LearnDimming::find(&list));
    EXPECT_TRUE(M8LearnDimming::find(&list)->isDimmed());
    EXPECT_TRUE(list.testAttribute(Qt::WA_TransparentForMouseEvents));
    sheet->midiLearn().setLearning(false);

    // Another page hides it from sight and from assistive technology, but it keeps its room.
    ASSERT_TRUE(waitUntil([&] { return pane.controlsNaturalHeight() > 0; }));
    drain();
    // Taken with four slices on the SLICE page as the reference for both cases below: hiding by
    // page change must keep this height, while too few slices must reduce it.
    const double natural = pane.controlsNaturalHeight();
    vm->selection().setPage(Page::trim);
    drain();
    EXPECT_TRUE(list.isHidden());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&list)->state().invisible);
    EXPECT_EQ(pane.controlsNaturalHeight(), natural);
    vm->selection().setPage(Page::slice);
    drain();
    EXPECT_TRUE(list.isVisible());

    // Below three slices it takes no room.
    slice(2);
    EXPECT_TRUE(list.isHidden());
    EXPECT_TRUE(waitUntil([&] { return pane.controlsNaturalHeight() < natural; }));
}

TEST_F(SampleEditorSlicePageTest, SelectedRowScrollsToTheMiddle)
{
    ASSERT_NO_FATAL_FAILURE(open());
    sheet->viewSettings().setShowSliceList(true);
    slice(24);
    SampleEditorSliceList &list = *page->sliceList();
    ASSERT_TRUE(list.isVisible());
    QScrollBar *bar = list.scroller()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    vm->selection().selectSlice(20);
    ASSERT_TRUE(waitUntil([&] { return bar->value() > 0; }));
    // The row's position in the content minus the scroll value gives its place in the viewport.
    // One row height of slack is allowed, and the end of the bar counts too, since a row near the
    // bottom may have nothing below it to scroll up to the middle.
    ASSERT_TRUE(waitUntil([&] {
        const QWidget *row = list.row(20);
        const int middle = row->y() + row->height() / 2 - bar->value();
        return std::abs(middle - list.scroller()->viewport()->height() / 2) <= row->height() ||
               bar->value() == bar->maximum();
    }));
    // An animation still running would move the bar by itself and spoil the comparison of `before`
    // with the value after the selection is cleared.
    ASSERT_TRUE(waitUntil([&] { return !list.isScrolling(); })); // the animation ends
    const int before = bar->value();
    vm->selection().selectSlice(std::nullopt);
    drain();
    EXPECT_EQ(bar->value(), before) << "no selection: the list stays";
}

TEST_F(SampleEditorSlicePageTest, ClearRemovesEveryMarkerInOneStep)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // With no markers the click must leave the undo history alone, or the user would later undo a
    // step that changed nothing.
    QTest::mouseClick(page->clearButton(), Qt::LeftButton);
    EXPECT_EQ(vm->undoCount(), 0u) << "nothing to clear";
    slice(10);
    vm->selection().selectSlice(3);
    QTest::mouseClick(page->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(vm->processing().slices.empty());
    EXPECT_FALSE(vm->selection().selectedSlice());
    vm->undo();
    EXPECT_EQ(vm->processing().slices.size(), 10u);
}

TEST_F(SampleEditorSlicePageTest, ArrowKeysAuditionTheSliceTheyLandOn)
{
    if (!server.whyNot().isEmpty())
        GTEST_SKIP() << "no sound output for the test: " << server.whyNot().toStdString();
    ASSERT_NO_FATAL_FAILURE(open());
    sheet->viewSettings().setShowSliceList(true);
    slice(4);
    SampleEditorSliceList &list = *page->sliceList();
    ASSERT_TRUE(waitUntil([&] { return vm->transport() && vm->transport()->isLive(); }));

    // Audition off: the keys move the selection silently.
    sheet->setListHasFocus(true);
    // `false` steps downwards. With nothing selected the first step lands on slice 0, and the
    // result tells whether the selection moved.
    EXPECT_TRUE(sheet->stepSliceList(false));
    EXPECT_EQ(vm->selection().selectedSlice(), 0);
    EXPECT_FALSE(vm->transport()->isPlaying());

    QTest::mouseClick(list.auditionSwitch(), Qt::LeftButton);
    EXPECT_TRUE(sheet->viewSettings().sliceListAudition());
    // Recording starts before the step so that the beginning of the slice is caught. Slice 1
    // covers 0.5 s to 1 s and opens with hit 2, a loud one.
    ASSERT_TRUE(server.startRecording());
    EXPECT_TRUE(sheet->stepSliceList(false));
    EXPECT_EQ(vm->selection().selectedSlice(), 1);
    EXPECT_EQ(vm->playingSlice(), 1);
    EXPECT_TRUE(waitUntil([&] {
        return toneFacts(server.recorded(), 2, 0, PulseServer::recordRate, 0.01f).soundingFrames >
               0;
    })) << "the slice is heard";
    server.stopRecording();
    // Playback has to end here, or the check below that the last step plays nothing would see this
    // slice still sounding.
    vm->stop();

    // At the last slice ↓ neither moves nor plays.
    vm->selection().selectSlice(3);
    EXPECT_FALSE(sheet->stepSliceList(false));
    EXPECT_FALSE(vm->transport()->isPlaying());
}

} // namespace quillo::test

namespace quillo::test {

namespace {

// The accessible names given to the widgets inside `row`, in the order they were made.
QStringList namesInside(const QWidget &row)
{
    QStringList names;
    // `findChildren` searches the whole tree below the row, so controls nested in other widgets
    // count too. Widgets without a name are skipped.
    for (const QWidget *widget : row.findChildren<QWidget *>())
        if (!widget->accessibleName().isEmpty())
            names << widget->accessibleName();
    return names;
}

// Each widget that joins `column` while this lives, with the names inside it as it joins.
class Joins : public QObject
{
public:
    explicit Joins(const QWidget *column) : m_column(column)
    {
        // The filter sits on the application because Qt sends `ParentChange` to the widget that
        // moved, not to its new parent. Watching the column alone would miss it.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~Joins() override { QCoreApplication::instance()->removeEventFilter(this); }

    struct Join {
        // Becomes null if the row is deleted before the test looks at it, so a row that was made
        // and thrown away can be told from one that stayed.
        QPointer<QWidget> row;
        QStringList names;
    };
    // Hands over the record and empties it, so each call reports only the joins since the last
    // one. Calling it and ignoring the result serves as a reset.
    QList<Join> take() { return std::exchange(m_joins, {}); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The parent is already the new one when this event arrives. The widget check comes first
        // and makes the cast below valid.
        if (event->type() == QEvent::ParentChange && watched->isWidgetType() &&
            watched->parent() == m_column) {
            auto *row = static_cast<QWidget *>(watched);
            // The names are copied at this moment. If the row were filled or renamed later, this
            // list would differ from a fresh one, which is what the test compares.
            m_joins.append({row, namesInside(*row)});
        }
        // Only observes: returning false lets the event go on to its widget.
        return false;
    }

private:
    // Compared by address only and never followed.
    const QWidget *m_column;
    QList<Join> m_joins;
};

} // namespace

// What APPLY and a threshold step tell assistive technology, with the slice list switched off and
// on: each control that changed, once (the knob its value, the count its text). Off, no row is
// made. On, the slices that lack a row get one and the rows that stay are left as they were; a new
// row joins the list built whole, its controls named as they stay: the bridge holds back the
// naming of a control not shown yet, so a reader hears none of its steps.
TEST_F(SampleEditorSlicePageTest, AStepTellsOnlyWhatItChanged)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(waitUntil([&] { return vm->slices().hasOnsets(); }));
    drain();
    QList<QPointer<QObject>> told;
    M8Accessible::setChangeWatcher(
        [&told](QAccessible::Event, QObject *object) { told.append(object); });
    // The watcher is global and holds a reference to the local `told`. The guard removes it on
    // every way out, including a failed ASSERT, before `told` is destroyed.
    const auto cleanup = qScopeGuard([] { M8Accessible::setChangeWatcher({}); });
    SampleEditorSliceList &list = *page->sliceList();
    M8Knob &threshold = *page->thresholdKnob();
    Joins joins(list.scroller()->widget());
    // Told once each, and nothing else.
    const auto expectTold = [&told](const QList<QObject *> &expected) {
        QList<QObject *> heard;
        for (const QPointer<QObject> &object : told)
            heard << object.data();
        // Sorting makes the order of the reports irrelevant but keeps duplicates, so a control
        // told twice fails. An object destroyed since reads as null and fails as well.
        std::sort(heard.begin(), heard.end());
        QList<QObject *> sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(heard, sorted);
        told.clear();
    };
    // The rows made since the last look, each named whole as it joined.
    const auto expectJoinedWhole = [&joins](qsizetype made) {
        const QList<Joins::Join> joined = joins.take();
        EXPECT_EQ(joined.size(), made);
        for (const Joins::Join &join : joined) {
            // Leaves only this lambda when it fails, so a null row is not followed below.
            ASSERT_TRUE(join.row);
            EXPECT_TRUE(join.row->isVisible());
            EXPECT_FALSE(join.names.isEmpty()) << "a row joins with its controls";
            EXPECT_EQ(join.names, namesInside(*join.row));
        }
    };
    const auto step = [&] {
        threshold.dial().setFocus(Qt::TabFocusReason);
        QTest::keyClick(&threshold.dial(), Qt::Key_Down);
        drain();
    };

    // The second pass continues from the first: 8 slices and the threshold at −23 dB, with the
    // list still off until its switch is clicked.
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "the list on" : "the list off");
        const int rows = listed ? 8 : 0;
        if (listed) {
            page->setThreshold(-22);
            QTest::mouseClick(page->listSwitch(), Qt::LeftButton);
            drain();
            ASSERT_EQ(list.rowCount(), 4);
            expectJoinedWhole(4);
        } else {
            QTest::mouseClick(page->applyButton(), Qt::LeftButton);
            drain();
            ASSERT_EQ(vm->processing().slices.size(), 8u);
            EXPECT_EQ(list.rowCount(), 0) << "switched off, the list makes no rows";
            expectTold({page->countText()});
        }

        // The threshold may already be at −22 dB, as after the APPLY below, but setting it again
        // still re-slices to the 4 loud hits. That gives APPLY and the key step the same start, 4
        // slices growing to 8.
        page->setThreshold(-22);
        drain();
        ASSERT_EQ(vm->processing().slices.size(), 4u);
        // Guarded pointers, so a row that was deleted and replaced reads as null here and can't
        // match a new row that happens to reuse its address.
        QList<QPointer<QWidget>> kept;
        for (int i = 0; i < list.rowCount(); ++i)
            kept << list.row(i);
        // Drops the reports and joins caused by the preparation, so the checks below see APPLY
        // alone.
        told.clear();
        joins.take();
        QTest::mouseClick(page->applyButton(), Qt::LeftButton);
        drain();
        ASSERT_EQ(vm->processing().slices.size(), 8u);
        EXPECT_EQ(list.rowCount(), rows);
        expectTold({page->countText()});
        // Going from 4 to 8 slices with the list on makes 4 new rows, half of `rows`; with it off
        // the figure is 0.
        expectJoinedWhole(rows / 2);

        page->setThreshold(-22);
        drain();
        ASSERT_EQ(vm->processing().slices.size(), 4u);
        told.clear();
        // One Down key lowers the threshold by 1 dB, from −22 to −23, just past the soft hits'
        // peak, so the count doubles on a single step and both the dial and the count have
        // something to tell.
        step();
        ASSERT_EQ(page->thresholdDB(), -23);
        ASSERT_EQ(vm->processing().slices.size(), 8u);
        EXPECT_EQ(list.rowCount(), rows);
        if (!listed) {
            EXPECT_TRUE(list.findChildren<M8Knob *>().isEmpty());
        }
        for (int i = 0; i < kept.size(); ++i)
            EXPECT_EQ(list.row(i), kept.at(i)) << "row " << i << " stays";
        expectTold({&threshold.dial(), page->countText()});
        expectJoinedWhole(rows / 2);
    }
}

} // namespace quillo::test
