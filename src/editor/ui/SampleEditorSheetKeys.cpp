#include "core/PathRules.h"
#include "design/windows/MainWindowPresenter.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorSheet.h"
#include "keys/KeyMapStore.h"
#include "keys/KeyboardLayoutLabels.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace quillo {

namespace {

constexpr quint16 kEscapeCode = 53;
constexpr quint16 kDeleteCode = 51;
constexpr quint16 kDownCode = 125;
constexpr quint16 kUpCode = 126;

// A text-entry widget keeps its own keys (Escape, arrows, undo, letters).
bool textEntryHasFocus()
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return false;
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) ||
        qobject_cast<QPlainTextEdit *>(focus) || qobject_cast<QAbstractSpinBox *>(focus))
        return true;
    const auto *combo = qobject_cast<QComboBox *>(focus);
    return combo && combo->isEditable();
}

// The edits MIDI learn blocks.
bool blockedWhileLearning(AppAction action)
{
    switch (action) {
    case AppAction::reverseSlice:
    case AppAction::reverseSample:
    case AppAction::addMarker:
    case AppAction::trimStart:
    case AppAction::trimEnd:
    case AppAction::toggleNormalize:
    case AppAction::toggleSnap:
    case AppAction::selectNextSlice:
    case AppAction::selectPreviousSlice:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<bool> SampleEditorSheet::undoRedoShortcut(const KeyStroke &stroke)
{
    const KeyModifiers modifiers = stroke.modifiers;
    if (!modifiers.contains(KeyModifiers::command) ||
        modifiers.intersects(KeyModifiers(KeyModifiers::control) | KeyModifiers::option))
        return std::nullopt;
    if (stroke.characters.toLower() != QLatin1String("z"))
        return std::nullopt;
    return modifiers.contains(KeyModifiers::shift);
}

std::optional<EditorKeyCommand> SampleEditorSheet::keyCommand(const KeyStroke &stroke,
                                                              bool learning, const CustomKeys &keys)
{
    if (learning && stroke.keyCode == kEscapeCode)
        return EditorKeyCommand::endLearn;
    if (learning && stroke.keyCode == kDeleteCode)
        return EditorKeyCommand::forgetSelected;
    const std::optional<AppAction> action = KeyMapStore::editorActionForKey(stroke, keys);
    if (action == AppAction::toggleLearn)
        return EditorKeyCommand::toggleLearn;
    if (learning) {
        std::optional<AppAction> blocked = action;
        if (!blocked && stroke.modifiers.rawValue() == KeyModifiers::shift) {
            KeyStroke plain = stroke;
            plain.modifiers = {};
            blocked = KeyMapStore::actionForKey(plain, {}, keys);
        }
        if (blocked && blockedWhileLearning(*blocked))
            return EditorKeyCommand::swallow;
    }
    if (action == AppAction::toggleSnap)
        return EditorKeyCommand::toggleSnap;
    return std::nullopt;
}

bool SampleEditorSheet::isEditorKeyEvent(const QObject *watched) const
{
    const QWidget *editorWindow = SampleEditorWindowController::shared().window();
    const auto *widget = qobject_cast<const QWidget *>(watched);
    return editorWindow && widget && widget->window() == editorWindow && editorWindow == window();
}

bool SampleEditorSheet::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) ||
        !isEditorKeyEvent(watched))
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (type == QEvent::ShortcutOverride) {
        // The editor's keys win over the menus' shortcuts; the key press then comes here.
        if (wantsKey(*key))
            key->accept();
        return false;
    }
    // A key press goes to the focus widget first (the window without one), then, while
    // ignored, to each parent in turn: judge it once, at its first receiver.
    const QWidget *first = QApplication::focusWidget();
    if (watched != (first ? first : static_cast<QWidget *>(watched)->window()))
        return false;
    return handleKeyDownEvent(*key);
}

bool SampleEditorSheet::wantsKey(const QKeyEvent &event) const
{
    if (textEntryHasFocus() || KeyStroke::isModifierKey(event))
        return false;
    const KeyStroke stroke = KeyMapStore::keyPress(event);
    if (undoRedoShortcut(stroke))
        return true;
    const CustomKeys keys = m_keys->effectiveKeys();
    return keyCommand(stroke, learning(), keys) ||
           KeyMapStore::editorActionForKey(stroke, keys).has_value();
}

bool SampleEditorSheet::handleKeyDownEvent(const QKeyEvent &event)
{
    if (textEntryHasFocus() || KeyStroke::isModifierKey(event))
        return false;
    const KeyStroke stroke = KeyMapStore::keyPress(event);
    if (const std::optional<bool> redo = undoRedoShortcut(stroke)) {
        undoRedo(*redo);
        return true;
    }
    const CustomKeys keys = m_keys->effectiveKeys();
    const std::optional<AppAction> action = KeyMapStore::editorActionForKey(stroke, keys);
    if (stroke.isRepeat)
        return action.has_value(); // held keys never repeat an action
    if ((stroke.keyCode == kDownCode || stroke.keyCode == kUpCode) && m_listHasFocus &&
        stepSliceList(stroke.keyCode == kUpCode))
        return true;
    if (const std::optional<EditorKeyCommand> command = keyCommand(stroke, learning(), keys))
        return dispatchKeyCommand(*command);
    return action && performAction(*action);
}

bool SampleEditorSheet::dispatchKeyCommand(EditorKeyCommand command)
{
    switch (command) {
    case EditorKeyCommand::toggleSnap:
        setSnapToZero(!m_viewSettings.snapToZero());
        return true;
    case EditorKeyCommand::toggleLearn:
        setLearning(!learning());
        return true;
    case EditorKeyCommand::endLearn:
        setLearning(false);
        return true;
    case EditorKeyCommand::forgetSelected:
        m_midi->forgetSelected();
        return true;
    case EditorKeyCommand::swallow:
        return true;
    }
    return false;
}

bool SampleEditorSheet::stepSliceList(bool up)
{
    SampleEditorSelection &selection = m_model->selection();
    const std::optional<int> before = selection.selectedSlice();
    const std::optional<int> after =
        up ? selection.selectPreviousSlice() : selection.selectNextSlice();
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
    const auto sliceSelectedAfter = [&selection](std::optional<int> selected) {
        return selected.has_value() && selection.selectedSlice().has_value();
    };
    switch (action) {
    case AppAction::pageTrim:
        selection.setPage(Page::trim);
        return true;
    case AppAction::pageSlice:
        selection.setPage(Page::slice);
        return true;
    case AppAction::pageLoop:
        selection.setPage(Page::loop);
        return true;
    case AppAction::pageFX:
        selection.setPage(Page::fx);
        return true;
    case AppAction::pageOutput:
        selection.setPage(Page::output);
        return true;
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
        vm.stepZoom(1, width);
        return true;
    case AppAction::zoomOut:
        vm.stepZoom(-1, width);
        return true;
    case AppAction::zoomReset: {
        const SampleEditorViewModel::ZoomAnchor anchor = vm.zoomAnchor(width);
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
        if (const std::optional<double> centre =
                vm.toggleSliceZoom(vm.viewport().visibleCentreSeconds(width))) {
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
        return dispatchKeyCommand(EditorKeyCommand::toggleLearn);
    case AppAction::toggleClick:
        if (!vm.processing().loopWholeSample)
            return false;
        vm.setMetronome(!vm.metronome());
        return true;
    case AppAction::selectNextSlice:
        return sliceSelectedAfter(selection.selectNextSlice());
    case AppAction::selectPreviousSlice:
        return sliceSelectedAfter(selection.selectPreviousSlice());
    case AppAction::jumpToStart:
        return selection.jumpToEdge(false);
    case AppAction::jumpToEnd:
        return selection.jumpToEdge(true);
    case AppAction::fullScreen: {
        QWidget *editorWindow = SampleEditorWindowController::shared().window();
        if (!editorWindow)
            return false;
        if (editorWindow->isFullScreen())
            editorWindow->showNormal();
        else
            editorWindow->showFullScreen();
        return true;
    }
    case AppAction::export_:
        if (vm.isRendering() || vm.isExporting())
            return false;
        vm.exportSample();
        return true;
    case AppAction::stage:
        if (!canStage() || !vm.outputProcessing())
            return false;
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

std::optional<QString> SampleEditorSheet::shortcutLabel(AppAction action) const
{
    const std::optional<KeyBinding> binding = m_keys->binding(action);
    if (!binding)
        return std::nullopt;
    return binding->label(KeyboardLayoutLabels::shared().labels().keys);
}

} // namespace quillo
