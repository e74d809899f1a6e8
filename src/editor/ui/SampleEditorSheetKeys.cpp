/*
 * Turns an AppAction into work on the view model, its selection, viewport and zoom, and reports
 * whether it did something. performEditorAction takes undo and redo itself and passes the rest to
 * performAction. Escape goes to handleEscape, which peels off one layer of state per press. The
 * stage action only records what to stage and emits stageSheetRequested, after canStage has
 * agreed.
 */
#include "core/PathRules.h"
#include "design/windows/MainWindowPresenter.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorKeyboard.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorPageBar.h"
#include "editor/ui/SampleEditorSheet.h"

#include <QWidget>

namespace quillo {

bool SampleEditorSheet::stepSliceList(bool up)
{
    SampleEditorSelection &selection = m_model->selection();
    const std::optional<int> before = selection.selectedSlice();
    const std::optional<int> after =
        up ? selection.selectPreviousSlice() : selection.selectNextSlice();
    // Without a slice to go to, or when the selection stays where it was, nothing is played again
    // and the caller hears that the step failed.
    if (!after || before == after)
        return false;
    if (m_viewSettings.sliceListAudition())
        m_model->playSlice(*after);
    return true;
}

void SampleEditorSheet::setListHasFocus(bool focus)
{
    if (focus == m_listHasFocus)
        return;
    m_listHasFocus = focus;
    Q_EMIT listHasFocusChanged();
}

// The order is the rule here: an open limiter takes the press alone; then the list loses its focus
// and playback or a render stops; then the slice selection and edit focus are cleared together;
// and only a press that finds none of these closes the window. With a slice playing and selected,
// that makes three presses: stop, deselect, close.
bool SampleEditorSheet::handleEscape()
{
    if (m_showLimiter) {
        setShowLimiter(false);
        return true;
    }
    setListHasFocus(false);
    const SampleEditorTransport *transport = m_model->transport();
    if ((transport && transport->isPlaying()) || m_model->isRendering()) {
        m_model->stop();
        return true;
    }
    SampleEditorSelection &selection = m_model->selection();
    if (!selection.selectedSlice() && !selection.editFocus()) {
        // Without a close action the press did nothing, so it is reported as not handled.
        if (!m_closeWindow)
            return false;
        closeWindow();
        return true;
    }
    if (selection.selectedSlice())
        selection.setSelectedSlice(std::nullopt);
    if (selection.editFocus())
        selection.setEditFocus(std::nullopt);
    return true;
}

// A Mac context is enough beside the store. A backup sample also needs its set, its version and a
// path relative to that version, because openStageSheet passes that path on and shows its notice
// without one.
bool SampleEditorSheet::canStage() const
{
    if (!m_inputs.editStore)
        return false;
    if (m_inputs.identity.macContext)
        return true;
    return m_inputs.backupSet && m_inputs.selectedVersion &&
           PathRules::cardRelativePath(m_inputs.identity.url, m_inputs.selectedVersion->url);
}

bool SampleEditorSheet::performAction(AppAction action)
{
    using Page = SampleEditorSelection::EditorPage;
    SampleEditorViewModel &vm = *m_model;
    SampleEditorSelection &selection = vm.selection();
    const double width = vm.viewport().visibleWidth();
    // Both must hold: the step returned a slice, and the selection still has one, which the
    // callers may then dereference.
    const auto sliceSelectedAfter = [&selection](std::optional<int> selected) {
        return selected.has_value() && selection.selectedSlice().has_value();
    };
    // A page chosen by its key is told: the control the focus goes to does not name its page.
    const auto showPage = [this, &selection](Page page) {
        // Choosing the page already shown counts as done but is not told again.
        if (page == selection.page())
            return true;
        selection.setPage(page);
        if (m_pageBar)
            m_pageBar->tellPage();
        return true;
    };
    switch (action) {
    case AppAction::pageTrim:
        return showPage(Page::trim);
    case AppAction::pageSlice:
        return showPage(Page::slice);
    case AppAction::pageLoop:
        return showPage(Page::loop);
    case AppAction::pageFX:
        return showPage(Page::fx);
    case AppAction::pageOutput:
        return showPage(Page::output);
    // One key with three outcomes: stop what plays, else play the selected slice, else play
    // everything. The flag is cleared explicitly before playing all, since playResult sets it to
    // true.
    case AppAction::playStop: {
        const SampleEditorTransport *transport = vm.transport();
        if (transport && transport->isPlaying()) {
            vm.stop();
            return true;
        }
        if (const std::optional<int> slice = selection.selectedSlice()) {
            vm.playSlice(*slice);
            return true;
        }
        vm.setNextPlayAllFromTrimStart(false);
        return vm.play(PlaybackTarget::all());
    }
    case AppAction::restartSlice:
        // The page changes only when there is a slice to show; without one the result rests with
        // playSelectedSlice.
        if (selection.selectedSlice())
            selection.setPage(Page::slice);
        return vm.playSelectedSlice();
    case AppAction::previousSlice:
    case AppAction::nextSlice: {
        const std::optional<int> slice = action == AppAction::nextSlice
                                             ? selection.selectNextSlice()
                                             : selection.selectPreviousSlice();
        if (!sliceSelectedAfter(slice))
            return false;
        // Stepping to another slice drops the last touched point, so it does not outlive the slice
        // change.
        selection.setLastTouched(std::nullopt);
        vm.playSlice(*selection.selectedSlice());
        return true;
    }
    case AppAction::playResult:
        vm.setNextPlayAllFromTrimStart(true);
        return vm.play(PlaybackTarget::all());
    case AppAction::escape:
        return handleEscape();
    case AppAction::deleteSlice:
        if (selection.selectedSlice())
            selection.setPage(Page::slice);
        return vm.slices().deleteSelectedSlice();
    case AppAction::reverseSlice:
        if (!selection.selectedSlice())
            return false;
        selection.setPage(Page::slice);
        vm.slices().toggleSliceReverse(*selection.selectedSlice());
        return true;
    case AppAction::reverseSample:
        vm.mutateProcessing([](SampleProcessing &p) { p.reverse = !p.reverse; });
        return true;
    case AppAction::zoomIn:
        vm.zoom().stepZoom(1, width);
        return true;
    case AppAction::zoomOut:
        vm.zoom().stepZoom(-1, width);
        return true;
    case AppAction::zoomReset: {
        // The anchor has to be read before the zoom changes: scrollTo then puts the same second
        // back at the same fraction of the width, now at zoom 1.
        const SampleEditorViewModel::ZoomAnchor anchor = vm.zoom().zoomAnchor(width);
        vm.viewport().forgetZoomMemory();
        vm.viewport().setZoom(1.0);
        vm.viewport().scrollTo(anchor.seconds, anchor.fraction, width);
        return true;
    }
    case AppAction::addMarker:
        return vm.addSliceMarkerAtCursor();
    case AppAction::trimStart:
        return vm.setTrimStartAtCursor();
    case AppAction::trimEnd:
        return vm.setTrimEndAtCursor();
    case AppAction::toggleNormalize:
        vm.mutateProcessing([](SampleProcessing &p) { p.normalize = !p.normalize; });
        return true;
    case AppAction::toggleLoopPreview:
        vm.setLoopPlayback(!vm.loopPlayback());
        return true;
    case AppAction::zoomToSlice:
        // The toggle returns the second to centre on, which 0.5 places in the middle of the view;
        // no value means there was nothing to zoom to.
        if (const std::optional<double> centre =
                vm.zoom().toggleSliceZoom(vm.viewport().visibleCentreSeconds(width))) {
            vm.viewport().scrollTo(*centre, 0.5, width);
            return true;
        }
        return false;
    case AppAction::zoomToTouched:
        return vm.toggleZoomToFocus(width);
    case AppAction::toggleSnap:
        setSnapToZero(!m_viewSettings.snapToZero());
        return true;
    case AppAction::toggleLearn:
        return m_keyboard->dispatchKeyCommand(EditorKeyCommand::toggleLearn);
    case AppAction::toggleClick:
        // The click can be switched only while the whole sample loops; otherwise the key reports
        // that it did nothing.
        if (!vm.processing().loopWholeSample)
            return false;
        vm.setMetronome(!vm.metronome());
        return true;
    // Tab's: it steps through the slices on the waveform and leaves the page as it is.
    case AppAction::selectNextSlice:
        return sliceSelectedAfter(selection.selectNextSlice(false));
    case AppAction::selectPreviousSlice:
        return sliceSelectedAfter(selection.selectPreviousSlice(false));
    case AppAction::jumpToStart:
        return selection.jumpToEdge(false);
    case AppAction::jumpToEnd:
        return selection.jumpToEdge(true);
    case AppAction::fullScreen: {
        QWidget *editorWindow = controller().window();
        if (!editorWindow)
            return false;
        if (editorWindow->isFullScreen())
            editorWindow->showNormal();
        else
            editorWindow->showFullScreen();
        return true;
    }
    case AppAction::export_:
        // An export is not started while a render or another export is running.
        if (vm.isRendering() || vm.isExporting())
            return false;
        vm.exportSample();
        return true;
    case AppAction::stage:
        if (!canStage() || !vm.outputProcessing())
            return false;
        // An empty staging slice means the whole edit to openStageSheet, so a slice left from an
        // earlier request must be cleared before the signal.
        m_stagingSlice.reset();
        m_showStageSheet = true;
        Q_EMIT stageSheetRequested();
        return true;
    case AppAction::showMainWindow:
        MainWindowPresenter::showMainWindow();
        return true;
    default:
        return false; // not an editor action, or one handled elsewhere (undo, redo, the list)
    }
}

void SampleEditorSheet::undoRedo(bool redo)
{
    // The pickups are reset first, because undo and redo change values that the hardware knobs may
    // have been holding.
    m_midiLearn->midi().resetPickups();
    if (redo)
        m_model->redo();
    else
        m_model->undo();
}

bool SampleEditorSheet::performEditorAction(AppAction action)
{
    // performAction returns false for undo and redo, so they have to be caught before it is
    // called.
    if (action.isUndoRedo()) {
        undoRedo(action == AppAction::redo);
        return true;
    }
    return performAction(action);
}

} // namespace quillo
