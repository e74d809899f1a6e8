#pragma once

#include "keys/AppAction.h"
#include "keys/CustomKeys.h"
#include "keys/KeyBinding.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QKeyEvent;
class QSettings;
class QWidget;

namespace quillo {

class KeyMapStore;
class SampleEditorSheet;

// What a key does to the sheet itself rather than through an action.
enum class EditorKeyCommand { toggleSnap, toggleLearn, endLearn, forgetSelected, swallow };

// The sample editor's keyboard: the key map it reads, the keys of the editor window it takes
// while the sheet is shown (ahead of the menus' shortcuts), and what each key does to the
// sheet. Made and owned by the sheet. GUI thread.
class SampleEditorKeyboard : public QObject
{
    Q_OBJECT

public:
    // `keys` is the key map handed over; none: one of its own over `defaults`.
    SampleEditorKeyboard(SampleEditorSheet &sheet, KeyMapStore *keys, QSettings &defaults);
    ~SampleEditorKeyboard() override;

    KeyMapStore &keyMap() const { return *m_keys; }
    // The sheet's own command for `stroke`, looked up in `keys` with the editor's fallbacks;
    // `learning`: MIDI learn is on.
    static std::optional<EditorKeyCommand> keyCommand(const KeyStroke &stroke, bool learning,
                                                      const CustomKeys &keys);
    // Ctrl+Z undo (false) and Ctrl+Shift+Z redo (true); none for any other key.
    static std::optional<bool> undoRedoShortcut(const KeyStroke &stroke);
    // A key-down of the editor window: true when the editor used it (the event then goes no
    // further). Keys typed into a text field are left to it; Tab only steps through the slices
    // on the waveform, and is not used anywhere else or past the last slice (the first going
    // back). A page key leaves the focus on the page's first control.
    bool handleKeyDownEvent(const QKeyEvent &event);
    // A key press at `receiver`, a widget of the editor window or of a window beside it that
    // hands the editor its keys: it reaches the focus widget first (the window without one),
    // then, while ignored, each parent in turn. True when the editor used it. While a control
    // other than the sheet and the waveform has the focus, Tab, Return and the arrows are left
    // to it, and Space, Home and End too unless it passes them on unused.
    bool handleKeyPressAt(const QWidget &receiver, const QKeyEvent &event);
    // Whether handleKeyDownEvent would use `event`; such keys win over menu shortcuts.
    bool wantsKey(const QKeyEvent &event) const;
    bool dispatchKeyCommand(EditorKeyCommand command);
    // The label of the key bound to `action` now; none when unbound.
    std::optional<QString> shortcutLabel(AppAction action) const;

    // Takes the editor window's keys from the application while the sheet is shown.
    void startMonitoring();
    void stopMonitoring();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isEditorKeyEvent(const QObject *watched) const;
    // Whether Tab, bound to `action`, steps to another slice: on the waveform only, while there
    // is one to step to. Any other Tab moves the focus.
    bool tabStepsSlices(const std::optional<AppAction> &action) const;

    SampleEditorSheet &m_sheet;
    std::unique_ptr<KeyMapStore> m_ownKeys; // when nobody handed one over
    KeyMapStore *m_keys = nullptr;
    bool m_monitoring = false;
};

} // namespace quillo
