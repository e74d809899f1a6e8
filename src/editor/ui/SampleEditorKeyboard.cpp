/*
 * Watches the application's key events, picks those meant for the editor window, and turns them
 * into undo, sheet commands or actions. The shortcut override is claimed first through wantsKey;
 * the key press that follows goes through handleKeyPressAt, which settles which receiver may act,
 * and then handleKeyDownEvent. That method tries undo, the slice list, the sheet's own commands
 * and the mapped action in this order. The key map is read afresh for each key, so a changed
 * binding holds from the next press. wantsKey and handleKeyDownEvent share their tests and have to
 * be changed together.
 */
#include "editor/ui/SampleEditorKeyboard.h"

#include "design/components/KeyboardFocus.h"
#include "editor/SampleEditorViewModel.h"
#include "editor/ui/SampleEditorMIDILearn.h"
#include "editor/ui/SampleEditorSheet.h"
#include "editor/ui/SampleEditorWindowController.h"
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

// These codes are compared with KeyStroke::keyCode and are not Qt::Key values, so the two must not
// be mixed.
constexpr quint16 kEscapeCode = 53;
constexpr quint16 kDeleteCode = 51;
constexpr quint16 kDownCode = 125;
constexpr quint16 kUpCode = 126;
constexpr quint16 kTabCode = 48;
constexpr quint16 kHomeCode = 115;
constexpr quint16 kEndCode = 119;

// A text-entry widget keeps its own keys (Escape, arrows, undo, letters).
bool textEntryHasFocus()
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return false;
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) ||
        qobject_cast<QPlainTextEdit *>(focus) || qobject_cast<QAbstractSpinBox *>(focus))
        return true;
    // Only an editable combo box takes typed text; a plain drop-down does not count as text entry.
    const auto *combo = qobject_cast<QComboBox *>(focus);
    return combo && combo->isEditable();
}

// handleKeyDownEvent uses this to move the focus after the page has changed.
bool isPageAction(AppAction action)
{
    return action == AppAction::pageTrim || action == AppAction::pageSlice ||
           action == AppAction::pageLoop || action == AppAction::pageFX ||
           action == AppAction::pageOutput;
}

// The edits MIDI learn blocks.
bool blockedWhileLearning(AppAction action)
{
    // An action not listed here still runs during MIDI learn, as the page keys do, so a new edit
    // that learn should block has to be added. Undo and redo are outside this list:
    // handleKeyDownEvent takes them before it is asked.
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

SampleEditorKeyboard::SampleEditorKeyboard(SampleEditorSheet &sheet, KeyMapStore *keys,
                                           QSettings &defaults)
    : QObject(&sheet), m_sheet(sheet), m_keys(keys)
{
    // With no map handed over, one is made and owned here; m_keys points at whichever is in use,
    // so the other methods need not tell them apart.
    if (!m_keys) {
        m_ownKeys = std::make_unique<KeyMapStore>(defaults);
        m_keys = m_ownKeys.get();
    }
}

SampleEditorKeyboard::~SampleEditorKeyboard()
{
    stopMonitoring();
}

// The flag makes repeated calls harmless to the state: one filter is installed, and stopMonitoring
// removes it once. The filter sits on the application and sees events of all its windows, which is
// why eventFilter has to sort them.
void SampleEditorKeyboard::startMonitoring()
{
    if (!m_monitoring) {
        qApp->installEventFilter(this);
        m_monitoring = true;
    }
}

void SampleEditorKeyboard::stopMonitoring()
{
    if (m_monitoring) {
        qApp->removeEventFilter(this);
        m_monitoring = false;
    }
}

// The result has three states, so callers must first test whether there is a value: an engaged
// false means undo, not "no shortcut". Control or Option held as well rules the stroke out. The
// letter is lowered before the comparison because Shift turns it into "Z".
std::optional<bool> SampleEditorKeyboard::undoRedoShortcut(const KeyStroke &stroke)
{
    const KeyModifiers modifiers = stroke.modifiers;
    if (!modifiers.contains(KeyModifiers::command) ||
        modifiers.intersects(KeyModifiers(KeyModifiers::control) | KeyModifiers::option))
        return std::nullopt;
    if (stroke.characters.toLower() != QLatin1String("z"))
        return std::nullopt;
    return modifiers.contains(KeyModifiers::shift);
}

// The order decides. While learning, Escape and Delete are taken before the key map is asked, so
// no binding can claim them. The learn toggle comes before the blocked edits, so learn can be
// switched off by its own key. Snap comes last, so during learn its key is swallowed instead. No
// result means the caller should try the mapped action.
std::optional<EditorKeyCommand>
SampleEditorKeyboard::keyCommand(const KeyStroke &stroke, bool learning, const CustomKeys &keys)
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
        // A stroke with Shift alone and no action of its own is looked up again without Shift. If
        // plain R reverses a slice, an unbound Shift+R is swallowed too while learning. Ctrl+Shift
        // combinations are not retried.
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

// The widget must be in the controller's window, and the sheet must be in that same window at the
// moment. The application filter also sees keys sent to window objects that are not widgets; the
// cast drops those.
bool SampleEditorKeyboard::isEditorKeyEvent(const QObject *watched) const
{
    const QWidget *editorWindow = m_sheet.controller().window();
    const auto *widget = qobject_cast<const QWidget *>(watched);
    return editorWindow && widget && widget->window() == editorWindow &&
           editorWindow == m_sheet.window();
}

bool SampleEditorKeyboard::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride) ||
        !isEditorKeyEvent(watched))
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (type == QEvent::ShortcutOverride) {
        // The editor's keys win over the menus' shortcuts; the key press then comes here.
        if (wantsKey(*key))
            key->accept();
        return false;
    }
    // isEditorKeyEvent let only widgets through, so this cast holds. Returning true stops the
    // event before the receiver sees it.
    return handleKeyPressAt(*static_cast<QWidget *>(watched), *key);
}

// Qt offers an ignored key press to each parent in turn, and the filter sees every one of these
// steps. Acting at a single receiver keeps one press from running an action several times.
bool SampleEditorKeyboard::handleKeyPressAt(const QWidget &receiver, const QKeyEvent &event)
{
    // Judged at the key's first receiver; a Space a control passes up, at its window.
    const QWidget *first = QApplication::focusWidget();
    const QWidget *window = receiver.window();
    if (first && !m_sheet.keyFocus()) {
        // A control has the focus: it moves the focus, presses and steps with its own keys.
        const KeyStroke stroke = KeyMapStore::keyPress(event);
        if (KeyBinding::navigationKeyCodes().contains(stroke.keyCode))
            return false;
        // Space, Home and End are the editor's only when the control does not use them (a
        // knob goes to its ends) and passes them up.
        if (KeyboardFocus::isPress(event) || stroke.keyCode == kHomeCode ||
            stroke.keyCode == kEndCode)
            return &receiver == window && handleKeyDownEvent(event);
    }
    // Other keys are judged at the focus widget itself, or at the window when nothing has the
    // focus; later steps up the parents are refused.
    if (&receiver != (first ? first : window))
        return false;
    return handleKeyDownEvent(event);
}

// Answers without changing anything, since the override comes before the key press. Tab is settled
// by tabStepsSlices alone, so a Tab that should move the focus is not claimed even though it is
// bound to an action.
bool SampleEditorKeyboard::wantsKey(const QKeyEvent &event) const
{
    if (textEntryHasFocus() || KeyStroke::isModifierKey(event))
        return false;
    const KeyStroke stroke = KeyMapStore::keyPress(event);
    if (undoRedoShortcut(stroke))
        return true;
    const CustomKeys keys = m_keys->effectiveKeys();
    const std::optional<AppAction> action = KeyMapStore::editorActionForKey(stroke, keys);
    if (stroke.keyCode == kTabCode)
        return tabStepsSlices(action);
    // The command is tested beside the action because Escape and Delete count during MIDI learn
    // even when they are bound to nothing.
    return keyCommand(stroke, m_sheet.midiLearn().learning(), keys) || action.has_value();
}

bool SampleEditorKeyboard::tabStepsSlices(const std::optional<AppAction> &action) const
{
    const bool next = action == AppAction::selectNextSlice;
    if ((!next && action != AppAction::selectPreviousSlice) ||
        m_sheet.keyFocus() != EditorKeyFocus::waveform || m_sheet.midiLearn().learning())
        return false;
    const auto count = static_cast<int>(m_sheet.model().processing().slices.size());
    const std::optional<int> selected = m_sheet.model().selection().selectedSlice();
    if (count == 0)
        return false;
    // With 4 slices and index 3 selected, going forward gives 3 < 3, so Tab leaves the waveform,
    // while going back still steps. With no selection either direction steps into the slices.
    return !selected || (next ? *selected < count - 1 : *selected > 0);
}

bool SampleEditorKeyboard::handleKeyDownEvent(const QKeyEvent &event)
{
    if (textEntryHasFocus() || KeyStroke::isModifierKey(event))
        return false;
    const KeyStroke stroke = KeyMapStore::keyPress(event);
    // Taken before the repeat check below, so a held Ctrl+Z goes on undoing.
    if (const std::optional<bool> redo = undoRedoShortcut(stroke)) {
        m_sheet.undoRedo(*redo);
        return true;
    }
    const CustomKeys keys = m_keys->effectiveKeys();
    const std::optional<AppAction> action = KeyMapStore::editorActionForKey(stroke, keys);
    // Tab moves the focus as in every window; only on the waveform does it step through the
    // slices first, and past the last one (the first going back) it moves on, so that the
    // keyboard is never held in the slices.
    if (stroke.keyCode == kTabCode && !tabStepsSlices(action))
        return false;
    // A repeat of a mapped key is used up without effect, so it does not reach another handler; an
    // unmapped one is passed on.
    if (stroke.isRepeat)
        return action.has_value(); // held keys never repeat an action
    // The slice list gets the arrows first, with true for up. If it does not step, the key goes on
    // to its mapped command or action.
    if ((stroke.keyCode == kDownCode || stroke.keyCode == kUpCode) && m_sheet.listHasFocus() &&
        m_sheet.stepSliceList(stroke.keyCode == kUpCode))
        return true;
    // Has to come before performAction, since this is where a blocked edit is swallowed during
    // learn.
    if (const std::optional<EditorKeyCommand> command =
            keyCommand(stroke, m_sheet.midiLearn().learning(), keys))
        return dispatchKeyCommand(*command);
    if (!action)
        return false;
    // Remembered before the action runs, so that afterwards only a real change of slice is
    // announced.
    const std::optional<int> sliceBefore = m_sheet.model().selection().selectedSlice();
    if (!m_sheet.performAction(*action))
        return false;
    // The waveform shows the slice a key stepped to; a reader is told it.
    if (m_sheet.keyFocus() == EditorKeyFocus::waveform &&
        m_sheet.model().selection().selectedSlice() != sliceBefore)
        m_sheet.tellSelectedSlice();
    // A page key takes the focus to the page's controls.
    if (isPageAction(*action))
        m_sheet.focusShownPage(Qt::ShortcutFocusReason);
    return true;
}

// True means the key is used up. For swallow that is the whole effect: nothing runs, and nobody
// else gets the key either.
bool SampleEditorKeyboard::dispatchKeyCommand(EditorKeyCommand command)
{
    switch (command) {
    case EditorKeyCommand::toggleSnap:
        m_sheet.setSnapToZero(!m_sheet.viewSettings().snapToZero());
        return true;
    case EditorKeyCommand::toggleLearn:
        m_sheet.midiLearn().setLearning(!m_sheet.midiLearn().learning());
        return true;
    case EditorKeyCommand::endLearn:
        m_sheet.midiLearn().setLearning(false);
        return true;
    case EditorKeyCommand::forgetSelected:
        m_sheet.midiLearn().midi().forgetSelected();
        return true;
    case EditorKeyCommand::swallow:
        return true;
    }
    return false;
}

// The binding and the layout's key names are looked up on each call, so a label kept by a caller
// can go out of date when either changes.
std::optional<QString> SampleEditorKeyboard::shortcutLabel(AppAction action) const
{
    const std::optional<KeyBinding> binding = m_keys->binding(action);
    if (!binding)
        return std::nullopt;
    return binding->label(KeyboardLayoutLabels::shared().labels().keys);
}

} // namespace quillo
