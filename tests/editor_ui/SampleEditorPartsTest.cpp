/*
 * Exercises the parts around the editor's pages: header, page bar, trim page, footer, status line
 * and waveform. Most tests open a two-second tone, change the view model or click a widget, and
 * check that the other side follows. Saved edits are tested by saving, closing the window and
 * opening the same file again, after which the sheet has to be fetched anew. Spoken lines are
 * collected by a listener made just before the step under test, and timed messages run on the
 * fixture's clock instead of real waiting. Two further fixtures open a file that cannot be read
 * and an editor with the fullest footer.
 */
#include "browse/SampleSetStore.h"
#include "design/M8LearnDimming.h"
#include "design/components/LineText.h"
#include "design/components/M8Badge.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8FlowTabs.h"
#include "design/components/M8GhostButton.h"
#include "design/components/M8IconButton.h"
#include "design/components/M8KeyButton.h"
#include "design/components/M8Knob.h"
#include "design/components/M8KnobDial.h"
#include "design/components/M8LEDToggle.h"
#include "design/components/M8PrimaryButton.h"
#include "design/components/WrappedText.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/EditorLoadMeter.h"
#include "editor/ui/SampleEditorAddToSet.h"
#include "editor/ui/SampleEditorFooter.h"
#include "editor/ui/SampleEditorHeader.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorPageBar.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorTrimPage.h"
#include "editor/ui/waveform/SampleEditorWaveform.h"
#include "edits/EditManifestStore.h"
#include "samples/SampleEditStore.h"
#include "support/AnnouncedLines.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QTest>

#include "EditorUiFixture.h"

namespace quillo::test {

namespace {

using Page = SampleEditorSelection::EditorPage;

// Opens a two-second tone at a fixed window size for each test. The sheet and the model belong to
// the open editor, so a test that reopens it assigns the members again before using them.
class SampleEditorPartsTest : public EditorUiFixture
{
protected:
    void SetUp() override
    {
        path = writeTone(QStringLiteral("parts.wav"), 2.0);
        presentLoaded(path);
        sheet = controller.sheet();
        ASSERT_TRUE(sheet);
        vm = &sheet->model();
        controller.window()->resize(1100, 760);
        drain();
    }

    // Drags a knob's dial up by `points` (down when negative) with the left button.
    static void dragKnob(M8Knob &knob, int points, Qt::KeyboardModifiers modifiers = {})
    {
        // The dial takes the mouse, not the knob around it. Screen y grows downwards, so
        // subtracting the points moves the pointer up, and two moves make it a drag and not a
        // single jump.
        QWidget *dial = &knob.dial();
        const QPoint centre = dial->rect().center();
        QTest::mousePress(dial, Qt::LeftButton, modifiers, centre);
        QTest::mouseMove(dial, centre - QPoint(0, points / 2));
        QTest::mouseMove(dial, centre - QPoint(0, points));
        QTest::mouseRelease(dial, Qt::LeftButton, modifiers, centre - QPoint(0, points));
    }

    QString path;
    SampleEditorSheet *sheet = nullptr;
    SampleEditorViewModel *vm = nullptr;
};

} // namespace

TEST_F(SampleEditorPartsTest, HeaderNamesTheFileAndTheTrimmedLength)
{
    SampleEditorHeader &header = *sheet->header();
    EXPECT_EQ(header.fileNameText(), QStringLiteral("parts.wav"));
    EXPECT_EQ(header.lengthText(), QStringLiteral("2.00s OF 2.00s"));
    // 1.25 − 0.5 leaves 0.75 s. Only the first number follows the trim; the second stays the
    // length of the file.
    vm->trim().setTrimRange(0.5, 1.25);
    EXPECT_EQ(header.lengthText(), QStringLiteral("0.75s OF 2.00s"));
    // Only the beginning is compared, so the tooltip may carry more after the help text.
    EXPECT_TRUE(header.backButton()->toolTip().startsWith(SampleEditorHeader::kBackHelp));
    EXPECT_FALSE(header.savedBadge()->isVisibleTo(sheet));
    EXPECT_FALSE(header.resetAllButton()->isVisibleTo(sheet));
    // A plain tone fits no bars: no LOOP? offer.
    EXPECT_FALSE(header.loopButton()->isVisibleTo(sheet));
}

// A loop whose name gives its tempo, reopened with a saved edit: every item of the row shows.
TEST_F(SampleEditorPartsTest, HeaderOffersFollowTheFileNameAndItsButtonsSleepWhileLearning)
{
    const QString loop = writeTone(QStringLiteral("beat 120bpm.wav"), 2.0);
    presentLoaded(loop);
    // Any edit will do: once saved, it is what makes SAVED EDIT and RESET ALL appear when the file
    // is opened again.
    controller.sheet()->model().trim().setFadeIn(0.1);
    ASSERT_TRUE(controller.sheet()->saveOpenEditNow());
    controller.closeEditorWindow();
    drain();
    presentLoaded(loop);
    sheet = controller.sheet();
    controller.window()->resize(1100, 760);
    SampleEditorHeader &header = *sheet->header();
    // LOOP? may appear some time after loading, so the test waits for it, then drains events so
    // that the geometry below is final.
    ASSERT_TRUE(waitUntil([&] { return header.loopButton()->isVisibleTo(sheet); }));
    ASSERT_TRUE(header.savedBadge()->isVisibleTo(sheet));
    drain();

    // QUILLO, SAMPLE EDITOR, then the name at its own width followed by LOOP?, SAVED EDIT and
    // RESET ALL; the length and the load at the far right.
    const QWidget *name = header.fileNameLabel();
    EXPECT_EQ(name->width(), name->sizeHint().width());
    EXPECT_LT(header.backButton()->geometry().right(), name->x());
    // QRect::right() is the last pixel inside the rectangle, so 1 is added to reach the edge, and
    // then the 12-pixel gap of the row.
    const auto follows = [](const QWidget *before, const QWidget *after) {
        return before->geometry().right() + 1 + 12 == after->x();
    };
    EXPECT_TRUE(follows(name, header.loopButton()));
    EXPECT_TRUE(follows(header.loopButton(), header.savedBadge()));
    EXPECT_TRUE(follows(header.savedBadge(), header.resetAllButton()));
    // More than 100 free pixels after RESET ALL show that the length is pushed to the far right
    // and does not simply come next in the row.
    EXPECT_GT(header.lengthLabel()->x(), header.resetAllButton()->geometry().right() + 1 + 100);
    EXPECT_TRUE(follows(header.lengthLabel(), header.loadReadout()));
    EXPECT_EQ(header.loadReadout()->geometry().right(), header.width() - 1);

    // Learning dims the buttons and makes them deaf; the badge stays as it is.
    const struct {
        const char *name;
        QWidget *widget;
        bool dimmed;
    } items[] = {
        {"back", header.backButton(), true},
        {"LOOP?", header.loopButton(), true},
        {"RESET ALL", header.resetAllButton(), true},
        {"SAVED EDIT", header.savedBadge(), false},
    };
    // Learning is switched on and then off, so the second round proves that the dimming and the
    // deafness are both taken back.
    for (const bool learning : {true, false}) {
        sheet->midiLearn().setLearning(learning);
        for (const auto &item : items) {
            SCOPED_TRACE(std::string(item.name) + (learning ? " learning" : " not learning"));
            // A widget may have no dimming attached at all, which counts as not dimmed.
            const M8LearnDimming *dimming = M8LearnDimming::find(item.widget);
            EXPECT_EQ(dimming && dimming->isDimmed(), item.dimmed && learning);
            EXPECT_EQ(item.widget->testAttribute(Qt::WA_TransparentForMouseEvents),
                      item.dimmed && learning);
        }
    }
}

// Goes through the question twice, first cancelled and then confirmed, on an edit that was really
// saved and restored. The end state is checked in the model, the header and the store, because a
// discard that missed the store would bring the edit back at the next opening.
TEST_F(SampleEditorPartsTest, ResetAllDiscardsTheSavedEditOnlyWhenConfirmed)
{
    vm->trim().setFadeIn(0.2);
    // Saved at once and the window closed, so that the next opening has to read the fade back from
    // the saved edit.
    ASSERT_TRUE(sheet->saveOpenEditNow());
    controller.closeEditorWindow();
    drain();
    presentLoaded(path);
    sheet = controller.sheet();
    vm = &sheet->model();
    SampleEditorHeader &header = *sheet->header();
    ASSERT_TRUE(vm->loader().restoredFromSavedEdit());
    EXPECT_TRUE(header.savedBadge()->isVisibleTo(sheet));
    EXPECT_DOUBLE_EQ(vm->processing().fadeIn, 0.2);

    QTest::mouseClick(header.resetAllButton(), Qt::LeftButton);
    M8ConfirmDialog *dialog = header.discardDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), SampleEditorHeader::kDiscardQuestion);
    EXPECT_EQ(dialog->message(), SampleEditorHeader::kDiscardMessage);
    // Cancelling must leave the restored edit alone. Events are drained afterwards, before the
    // question is opened a second time.
    Q_EMIT dialog->cancelled();
    EXPECT_TRUE(vm->loader().restoredFromSavedEdit());
    drain();

    // Opens the same question without the button. The dialog is fetched again and not reused from
    // the first round.
    header.confirmDiscardSavedEdit();
    ASSERT_TRUE(header.discardDialog());
    Q_EMIT header.discardDialog()->confirmed();
    EXPECT_FALSE(vm->loader().restoredFromSavedEdit());
    EXPECT_DOUBLE_EQ(vm->processing().fadeIn, 0);
    EXPECT_FALSE(header.savedBadge()->isVisibleTo(sheet));
    EXPECT_FALSE(SampleEditStore::shared().hasSavedEdit(path));
}

// Checks both directions: what the bar does to the model, and how it follows changes made
// elsewhere.
TEST_F(SampleEditorPartsTest, PageBarMirrorsThePageAndTheHistory)
{
    SampleEditorPageBar &bar = *sheet->pageBar();
    EXPECT_FALSE(bar.undoButton()->isEnabled());
    EXPECT_FALSE(bar.redoButton()->isEnabled());
    // One edit makes one undo step, so a single click on undo empties the history and fills redo.
    vm->trim().setFadeOut(0.1);
    EXPECT_TRUE(bar.undoButton()->isEnabled());
    QTest::mouseClick(bar.undoButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(vm->processing().fadeOut, 0);
    EXPECT_FALSE(bar.undoButton()->isEnabled());
    EXPECT_TRUE(bar.redoButton()->isEnabled());

    // The tab carries its page as an int inside a QVariant, the same form the selection is read
    // back in below.
    Q_EMIT bar.tabs()->activated(QVariant::fromValue(static_cast<int>(Page::loop)));
    EXPECT_EQ(vm->selection().page(), Page::loop);
    EXPECT_FALSE(sheet->trimPage()->isVisible());
    // The page changes by a keyboard action this time, and the tab has to follow.
    sheet->performAction(AppAction::pageTrim);
    EXPECT_EQ(bar.tabs()->selection().toInt(), static_cast<int>(Page::trim));
    EXPECT_TRUE(sheet->trimPage()->isVisible());

    EXPECT_TRUE(bar.showsZoom());
    // The sign is the multiplication sign U+00D7, not the letter x.
    EXPECT_EQ(bar.zoomReadout()->text(), QStringLiteral("1.0\u00D7"));
    vm->zoom().stepZoom(1, 800);
    EXPECT_NE(bar.zoomReadout()->text(), QStringLiteral("1.0\u00D7"));
    QTest::mouseClick(bar.zoomReadout(), Qt::LeftButton); // a plain click does nothing
    EXPECT_GT(vm->viewport().zoom(), 1);
    // Alt-click is the reset here as on the knobs: it takes the zoom to exactly 1.
    QTest::mouseClick(bar.zoomReadout(), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(vm->viewport().zoom(), 1);
    EXPECT_EQ(bar.zoomReadout()->text(), QStringLiteral("1.0\u00D7"));
}

// Uses real drags, so the undo count can be tested: the many values proposed during one drag must
// end as one step. The second half covers resets, including a fade's time and curve, which are
// cleared together.
TEST_F(SampleEditorPartsTest, TrimKnobsEditTheRecipeAndResetByAltOrMiddleClick)
{
    SampleEditorTrimPage &page = *sheet->trimPage();
    M8Knob &start = *page.startKnob();
    EXPECT_DOUBLE_EQ(start.upper(), 2.0);
    const std::size_t undos = vm->undoCount();
    dragKnob(start, 50); // a quarter of the 200-point travel over the 2 s span
    // 50 of 200 points is a quarter, and a quarter of 2 s is 0.5 s. The tolerance allows for the
    // drag's start and pixel rounding.
    EXPECT_NEAR(vm->trim().displayTrimStart(), 0.5, 0.02);
    EXPECT_EQ(vm->undoCount(), undos + 1); // one drag, one step
    EXPECT_EQ(vm->selection().lastTouched(), SampleEditorSelection::TouchPoint::trimStart());
    EXPECT_NEAR(start.value(), vm->trim().displayTrimStart(), 1e-9);

    const double before = vm->trim().displayTrimStart();
    // Three steps move the edge by 0.03 s, so one step is 0.01 s.
    page.stepTrimEdge(true, 3);
    EXPECT_NEAR(vm->trim().displayTrimStart(), before + 0.03, 1e-9);

    struct Reset {
        const char *name;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Reset &r : {Reset{"alt-click", Qt::LeftButton, Qt::AltModifier},
                           Reset{"middle-click", Qt::MiddleButton, Qt::NoModifier}}) {
        SCOPED_TRACE(r.name);
        // Each round moves the start away from 0 first; otherwise the second gesture would have
        // nothing to reset and would pass without working.
        vm->trim().setTrimStart(0.4, false);
        QTest::mouseClick(&start.dial(), r.button, r.modifiers, start.dial().rect().center());
        EXPECT_DOUBLE_EQ(vm->trim().displayTrimStart(), 0);
    }

    M8Knob &fadeIn = *page.fadeTimeKnob(FadeZone::fadeIn);
    dragKnob(fadeIn, 20);
    EXPECT_GT(vm->processing().fadeIn, 0);
    M8Knob &curve = *page.fadeCurveKnob(FadeZone::fadeIn);
    // Dragging down bends the curve below 0, and the readout names that side LOG.
    dragKnob(curve, -40);
    EXPECT_LT(vm->processing().fadeInCurve, 0);
    EXPECT_TRUE(curve.formatted(curve.value()).startsWith(QStringLiteral("LOG")));
    QTest::mouseClick(&fadeIn.dial(), Qt::LeftButton, Qt::AltModifier,
                      fadeIn.dial().rect().center());
    EXPECT_EQ(vm->processing().fadeIn, 0);
    EXPECT_EQ(vm->processing().fadeInCurve, 0); // clearing a fade straightens it too
}

// A trim step that leaves slices outside the trim tells how many it removed, once, as it
// happens; stepping back is an edit of its own that brings none back, undo brings them all.
TEST_F(SampleEditorPartsTest, ATrimStepThatRemovesSlicesTellsHowMany)
{
    // With snapping on, an edge could move to a nearby zero crossing, and the slice counts below
    // depend on exact positions.
    sheet->setSnapToZero(false);
    // Nine slices of 2 s start every 2/9 s, about 0.222 s apart: 0, 0.222, 0.444 and on to 1.778.
    vm->slices().sliceEvenly(9);
    // The slices are worked out in the background, so their count can be read only once nothing is
    // pending.
    ASSERT_TRUE(waitUntil([&] { return !vm->slices().sliceSetPending(); }));
    drain();
    const std::vector<SampleSlice> nine = vm->processing().slices;
    ASSERT_EQ(nine.size(), 9u);
    QWidget &start = sheet->trimPage()->startKnob()->dial();
    // The key presses below need the focus on the dial. The listener is made after this, so
    // nothing said during the setup ends up in its list.
    start.setFocus(Qt::TabFocusReason);
    AnnouncedLines told;

    // One step puts the trim start just after 0. The first slice starts at 0 and falls outside,
    // which leaves eight.
    QTest::keyClick(&start, Qt::Key_Up);
    drain();
    ASSERT_GT(vm->trim().displayTrimStart(), 0);
    EXPECT_EQ(vm->processing().slices.size(), 8u);
    EXPECT_EQ(told.take(), QStringList{QStringLiteral("Trim removed 1 slice, 8 left. Undo brings "
                                                      "it back.")});

    QTest::keyClick(&start, Qt::Key_Down);
    drain();
    EXPECT_NEAR(vm->trim().displayTrimStart(), 0, 1e-9);
    EXPECT_EQ(vm->processing().slices.size(), 8u) << "stepping back is an edit of its own";
    EXPECT_EQ(told.take(), QStringList{});

    // The slices starting at 7 × 2/9 = 1.556 s and 8 × 2/9 = 1.778 s lie past the new end. The one
    // at 1.333 s stays, so eight become six.
    vm->trim().setTrimEnd(1.5, false);
    drain();
    EXPECT_EQ(vm->processing().slices.size(), 6u);
    EXPECT_EQ(told.take(), QStringList{QStringLiteral("Trim removed 2 slices, 6 left. Undo brings "
                                                      "them back.")});

    // Three edits were made: the step up, the step down and the new end. Undoing all three must
    // return the nine slices and the full trim from 0 to 2.
    for (int step = 0; step < 3; ++step)
        sheet->undoRedo(false);
    drain();
    EXPECT_EQ(vm->processing().slices, nine);
    EXPECT_EQ(vm->processing().trim, (ClosedRange{0, 2}));
    EXPECT_EQ(told.take(), QStringList{}) << "undo tells its own way";
    // The wording for no slices left is checked on the sentence itself, because the edits above
    // always leave some.
    EXPECT_EQ(SampleEditorSheet::slicesDroppedSentence(3, 0),
              QStringLiteral("Trim removed 3 slices, none left. Undo brings them back."));
}

// Clicks the trim page's switches and the keys that set a trim edge at the playhead.
TEST_F(SampleEditorPartsTest, SwitchesAndTrimKeys)
{
    SampleEditorTrimPage &page = *sheet->trimPage();
    M8LEDToggle &reverse = *page.reverseSwitch();
    const std::size_t undos = vm->undoCount();
    QTest::mouseClick(&reverse, Qt::LeftButton);
    EXPECT_TRUE(vm->processing().reverse);
    // One click on a switch is one undo step.
    EXPECT_EQ(vm->undoCount(), undos + 1);
    // Alt-click resets and never toggles.
    QTest::mouseClick(&reverse, Qt::LeftButton, Qt::AltModifier);
    EXPECT_FALSE(vm->processing().reverse);
    QTest::mouseClick(&reverse, Qt::LeftButton, Qt::AltModifier);
    EXPECT_FALSE(vm->processing().reverse);
    EXPECT_FALSE(reverse.isOn());

    // The titles are the letters of the keyboard shortcuts; the accessible label says what the key
    // does.
    EXPECT_EQ(page.trimStartKey()->title(), QStringLiteral("I"));
    EXPECT_EQ(page.trimEndKey()->title(), QStringLiteral("O"));
    EXPECT_EQ(page.trimStartKey()->accessibilityLabel(),
              QStringLiteral("Trim start at the playhead (I)"));
    // The playhead is moved first, because the key takes its position for the new trim end.
    ASSERT_TRUE(vm->seek(1.5));
    QTest::mouseClick(page.trimEndKey(), Qt::LeftButton);
    EXPECT_NEAR(vm->processing().trim.upper, 1.5, 1e-6);

    QTest::mouseClick(page.snapSwitch(), Qt::LeftButton);
    // The switch has to reach both places that hold the setting, the view settings and the model's
    // snapping.
    EXPECT_TRUE(sheet->viewSettings().snapToZero());
    EXPECT_TRUE(vm->snap().snapToZero());
    EXPECT_TRUE(page.snapSwitch()->toolTip().startsWith(SampleEditorTrimPage::kSnapHelp) ||
                page.snapSwitch()->toolTip().isEmpty());
}

// Pins down which text wins in the status line. A set message comes before a render error, and an
// error before the page's hint, which itself depends on the page, the slice mode and whether a
// slice is selected.
TEST_F(SampleEditorPartsTest, StatusLinePrecedence)
{
    SampleEditorFooter &footer = *sheet->footer();
    using Tone = EditorStatus::Tone;
    struct Case {
        const char *name;
        Page page;
        SampleSliceMode mode;
        std::optional<int> selected;
        EditorStatus expected;
    };
    vm->slices().sliceEvenly(3);
    // The cases need real slices, since one of them selects slice 1.
    ASSERT_TRUE(waitUntil([&] { return vm->processing().slices.size() == 3; }));
    const Case cases[] = {
        {"trim",
         Page::trim,
         SampleSliceMode::off,
         std::nullopt,
         {"DRAG FLAGS OR FADES · I / O AT PLAYHEAD", Tone::hint}},
        {"slice pen",
         Page::slice,
         SampleSliceMode::add,
         std::nullopt,
         {"PEN · CLICK TO ADD · M ADDS AT PLAYHEAD", Tone::hint}},
        {"slice eraser",
         Page::slice,
         SampleSliceMode::remove,
         std::nullopt,
         {"ERASER · CLICK A MARKER TO REMOVE IT", Tone::hint}},
        {"slice selected",
         Page::slice,
         SampleSliceMode::off,
         1,
         {"← → STEP · SPACE PLAYS · DELETE REMOVES", Tone::hint}},
        {"slice nothing selected",
         Page::slice,
         SampleSliceMode::off,
         std::nullopt,
         {"CLICK A MARKER TO EDIT ITS SLICE", Tone::hint}},
        {"loop",
         Page::loop,
         SampleSliceMode::off,
         std::nullopt,
         {"M8 LOOP WRITES LOOP POINTS INTO THE FILE", Tone::hint}},
        {"fx",
         Page::fx,
         SampleSliceMode::off,
         std::nullopt,
         {"LV2 INSERTS · A NAME OPENS ITS PLUGIN", Tone::hint}},
        {"output",
         Page::output,
         SampleSliceMode::off,
         std::nullopt,
         {"LEVEL OF WHAT GOES TO THE CARD · N NORMALIZES", Tone::hint}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All three settings are made for every case, so none is inherited from the case before.
        vm->selection().setPage(c.page);
        sheet->setSliceMode(c.mode);
        vm->selection().setSelectedSlice(c.selected);
        EXPECT_EQ(footer.currentStatus(), c.expected);
        EXPECT_EQ(footer.statusText()->text(), c.expected.text);
    }

    vm->setRenderError(QStringLiteral("RENDER FAILED"));
    EXPECT_EQ(footer.currentStatus(), (EditorStatus{"RENDER FAILED", Tone::error}));
    // A set message wins for 3 seconds, a newer one restarts them, an empty one changes nothing.
    footer.flashSetMessage(QStringLiteral("ADDED TO DRUMS"));
    EXPECT_EQ(footer.currentStatus(), (EditorStatus{"ADDED TO DRUMS", Tone::message}));
    // The second message arrives at 2 s. At 4 s the first would have ended, but the second has run
    // for only 2 s and still shows; 1001 ms later it has run 3001 ms and the error comes back.
    clock.advance(std::chrono::seconds(2));
    footer.flashSetMessage(QStringLiteral("ADDED TO KEYS"));
    // Must neither blank the line nor restart the three seconds.
    footer.flashSetMessage(QString());
    clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(footer.currentStatus().text, QStringLiteral("ADDED TO KEYS"));
    clock.advance(std::chrono::milliseconds(1001));
    EXPECT_EQ(footer.currentStatus(), (EditorStatus{"RENDER FAILED", Tone::error}));
    EXPECT_EQ(footer.statusText()->text(), QStringLiteral("RENDER FAILED"));
}

// A message or an error takes the status line's place out of the focus's way: told as it
// appears, once, not as the status refreshes for other changes nor as it clears; the page's
// hints are not told.
TEST_F(SampleEditorPartsTest, AMessageOrAnErrorInTheStatusIsToldAsItAppears)
{
    SampleEditorFooter &footer = *sheet->footer();
    // Made after the editor has opened, so lines spoken during the opening are not counted.
    AnnouncedLines told;
    vm->selection().setPage(Page::loop);
    EXPECT_EQ(told.take(), QStringList{}) << "a hint";

    const QString lost = SampleEditorViewModel::kOutputLost;
    vm->setRenderError(lost);
    EXPECT_EQ(told.take(), QStringList{lost});
    // Both changes refresh the status while the error stays in place, so the error must not be
    // spoken a second time.
    vm->selection().setPage(Page::trim);
    vm->dynamics().setGainDB(-3);
    EXPECT_EQ(told.take(), QStringList{}) << "the status refreshed";

    // A set message in its place is told, and the error as it comes back; another error too.
    footer.flashSetMessage(QStringLiteral("ADDED TO DRUMS"));
    EXPECT_EQ(told.take(), QStringList{QStringLiteral("ADDED TO DRUMS")});
    // Exactly the display time is enough to end the message. The error returns to the line and is
    // spoken again, because it appears anew.
    clock.advance(SampleEditorFooter::kSetMessageTime);
    EXPECT_EQ(told.take(), QStringList{lost});
    const QString notAnswering =
        QStringLiteral("The audio system is not answering; restarting Quillo brings audio back");
    vm->setRenderError(notAnswering);
    EXPECT_EQ(told.take(), QStringList{notAnswering});

    // Clearing puts the page's hint back in the line, which is shown but not spoken.
    vm->setRenderError(std::nullopt);
    EXPECT_EQ(footer.currentStatus().tone, EditorStatus::Tone::hint);
    EXPECT_EQ(footer.statusText()->text(), footer.currentStatus().text);
    EXPECT_TRUE(footer.statusText()->isVisibleTo(sheet));
    EXPECT_EQ(told.take(), QStringList{}) << "cleared";
}

// A fixture of its own, because the one above opens a sample that loads, while this test needs the
// editor to open on a failure.
class SampleEditorLoadErrorTest : public EditorUiFixture
{
};

// A sample that cannot be read opens to its load error, told as the editor shows it.
TEST_F(SampleEditorLoadErrorTest, ItIsToldAsTheEditorShowsIt)
{
    // Plain text under a .wav name: the file exists and can be opened, but holds no audio.
    const QString path = tree.writeFile(QStringLiteral("noise.wav"), "not audio at all");
    // Made before the editor is presented, because the error is spoken during the opening itself.
    AnnouncedLines told;
    controller.present(presentation(path));
    SampleEditorSheet *sheet = controller.sheet();
    ASSERT_TRUE(sheet);
    // Waits for both the sheet to have appeared and the error to be known, since either may come
    // first.
    ASSERT_TRUE(waitUntil(
        [&] { return sheet->hasAppeared() && sheet->model().loader().loadError().has_value(); }));
    drain();
    const QString error = *sheet->model().loader().loadError();
    EXPECT_EQ(sheet->footer()->statusText()->text(), error);
    EXPECT_TRUE(sheet->footer()->statusText()->isVisibleTo(sheet));
    EXPECT_EQ(told.take(), QStringList{error});
}

// The editor as BROWSE opens a sample of this computer, at its default size: the footer offers
// ADD TO SET and STAGE FOR CARD, which leave the status the least room.
class SampleEditorFullFooterTest : public EditorUiFixture
{
protected:
    // The actions are installed for the whole program, not for one editor, so they must be in
    // place before an editor is built and removed again afterwards.
    SampleEditorFullFooterTest()
    {
        EditorSetActions actions;
        actions.store = &sets;
        SampleEditorAddToSet::installActions(actions);
    }
    // Runs before the members are destroyed, so the installed pointer to the set store is gone
    // before the store is.
    ~SampleEditorFullFooterTest() override { SampleEditorAddToSet::installActions(std::nullopt); }

    // Opens a sample with all that the full footer needs: a staging context, an edit store and the
    // set actions. The result is null if no editor came up, so callers check it first.
    SampleEditorSheet *present()
    {
        MacStagingContext context;
        context.placeholderPath = QStringLiteral("/.quillo-mac/loops/loose.wav");
        context.defaultTarget = QStringLiteral("/Samples/loose.wav");
        SampleEditorPresentation inputs = presentation(writeTone(QStringLiteral("loose.wav")));
        inputs.identity.macContext = context;
        // Without an edit store the footer offers no staging, as the footer test below shows.
        inputs.editStore = std::make_shared<EditManifestStore>(tree.mkdir(QStringLiteral("edits")));
        SampleEditorSheet *sheet = presentLoaded(inputs);
        if (sheet)
            controller.window()->resize(SampleEditorWindowController::kContentSize);
        drain();
        return sheet;
    }

    SampleSetStore sets;
};

// The longest status, an audio message, shows whole: wrapped to the status's width, its lines
// fit the status's height.
TEST_F(SampleEditorFullFooterTest, TheStatusShowsALongAudioMessageWhole)
{
    SampleEditorSheet *sheet = present();
    ASSERT_TRUE(sheet);
    SampleEditorFooter &footer = *sheet->footer();
    // Both extra buttons must be there first, or the status would have more room than in the case
    // this test is for.
    ASSERT_TRUE(footer.stageButton()->isVisibleTo(sheet));
    ASSERT_TRUE(footer.findChild<SampleEditorAddToSet *>());
    // Measured before the message, to show that a wrapped text does not make the footer grow.
    const int height = footer.height();
    const QString message =
        QStringLiteral("The audio system is not answering; restarting Quillo brings audio back");
    sheet->model().setRenderError(message);
    drain();
    auto *status = footer.statusText();
    ASSERT_TRUE(status->isVisibleTo(sheet));
    EXPECT_EQ(status->text(), message);
    // Lays the message out again in the status's own font and width. The height of 1000 is only a
    // generous limit, so the result tells how much room the wrapped lines really need.
    const QRectF needed =
        QFontMetricsF(status->style().font())
            .boundingRect(QRectF(0, 0, status->width(), 1000), Qt::TextWordWrap, message);
    EXPECT_LE(needed.width(), status->width());
    EXPECT_LE(needed.height(), status->height())
        << "the message takes " << needed.height() << " of " << status->height();
    EXPECT_EQ(footer.height(), height) << "the buttons' row has room for its lines";
    // A screen reader must get the complete sentence too, not a shortened one.
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(status);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(QAccessible::Name), message);
}

// Checks the footer's titles and the loop switch. Rendering is simulated by setting the model's
// flag, so the change of title and the refused export can be seen without a running render.
TEST_F(SampleEditorPartsTest, FooterButtons)
{
    SampleEditorFooter &footer = *sheet->footer();
    EXPECT_EQ(footer.playStopButton()->title(), SampleEditorFooter::kPlayTitle);
    EXPECT_EQ(footer.exportButton()->title(), QStringLiteral("EXPORT…"));
    EXPECT_FALSE(footer.stageButton()->isVisibleTo(sheet)); // no edit store: no staging
    EXPECT_TRUE(footer.loopPreviewSwitch()->toolTip().isEmpty() ||
                footer.loopPreviewSwitch()->toolTip().startsWith(SampleEditorFooter::kLoopHelp));
    QTest::mouseClick(footer.loopPreviewSwitch(), Qt::LeftButton);
    EXPECT_TRUE(vm->loopPlayback());
    vm->setIsRendering(true);
    EXPECT_EQ(footer.exportButton()->title(), QStringLiteral("RENDERING…"));
    // While a render is under way the export action must report that it did nothing, so the
    // keyboard cannot start a second one.
    EXPECT_FALSE(sheet->performAction(AppAction::export_));
    vm->setIsRendering(false);
    EXPECT_EQ(footer.exportButton()->title(), QStringLiteral("EXPORT…"));
}

// Guards against needless repainting: an edit that does not alter the picture must cause no paint,
// while fades and trims must cause at least one.
TEST_F(SampleEditorPartsTest, TheWaveformRepaintsOnlyForWhatItDraws)
{
    // Counts the paints the waveform gets.
    struct PaintCounter : QObject {
        // Counts by watching events and always returns false, so the waveform still receives every
        // paint. The comparison adds 1 for a paint event and 0 for anything else.
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    sheet->waveform()->installEventFilter(&counter);
    drain();
    // Paints still owed from opening the window were handled by the drain above and are dropped
    // here.
    counter.paints = 0;
    // Gain is part of the recipe but not of the drawn waveform, so the count must stay at exactly
    // 0.
    vm->dynamics().setGainDB(-3);
    drain();
    EXPECT_EQ(counter.paints, 0);
    vm->trim().setFadeIn(0.2);
    drain();
    // At least one and not exactly one, because the number of paint events for one change is up to
    // Qt.
    EXPECT_GE(counter.paints, 1);
    counter.paints = 0;
    vm->trim().setTrimRange(0.2, 1.8);
    drain();
    EXPECT_GE(counter.paints, 1);
    // The zoom and scroll arithmetic works with the viewport's width, so it has to match the
    // widget's.
    EXPECT_EQ(vm->viewport().visibleWidth(), sheet->waveform()->width());
}

} // namespace quillo::test
