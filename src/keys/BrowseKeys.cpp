/*
 * Turns a key press into a browse action in two steps: `stroke` reads the Qt event, then
 * `actionForKey` compares the result with the binding that `KeyMapStore` gives for each list
 * action. `keysInSettings` supplies the user's keys for that. Nothing is kept between calls but
 * the fixed action list, whose order settles ties.
 */
#include "keys/BrowseKeys.h"

#include "keys/KeyMapStore.h"

#include <QKeyEvent>
#include <QSettings>

namespace quillo::BrowseKeys {

namespace {

// Character bindings compare the text exactly, case included; physical and special ones compare
// the key code alone.
bool sameKey(const KeyBinding::Key &key, const KeyStroke &stroke)
{
    if (key.kind() == KeyBinding::Key::Kind::character)
        return stroke.characters == key.string();
    return stroke.keyCode == key.code();
}

// Which modifiers a press may carry for the action bound with `bound`.
bool modifiersAccepted(AppAction action, KeyModifiers pressed, KeyModifiers bound)
{
    switch (action) {
    case AppAction::browseAddToSet:
        // Shift is taken off both sides, so a binding of Ctrl+A also accepts Ctrl+Shift+A, but not
        // Ctrl+Alt+A.
        return pressed.removing(KeyModifiers::shift) == bound.removing(KeyModifiers::shift);
    case AppAction::browseShowInFinder:
        return pressed == bound;
    default:
        return pressed.contains(bound);
    }
}

bool repeats(AppAction action)
{
    return action != AppAction::browseAddToSet && action != AppAction::browseShowInFinder;
}

} // namespace

const QList<AppAction> &listActions()
{
    static const QList<AppAction> actions{
        AppAction::browseUp,    AppAction::browseDown,     AppAction::browseEnter,
        AppAction::browseLeave, AppAction::browsePlay,     AppAction::browseOpen,
        AppAction::browseStop,  AppAction::browseAddToSet, AppAction::browseShowInFinder};
    return actions;
}

std::optional<AppAction> actionForKey(const KeyStroke &stroke, const CustomKeys &keys)
{
    // A key bound with exactly the pressed modifiers wins over one that only tolerates them.
    for (const bool exact : {true, false}) {
        // Say one key is bound plain to `browseUp` and with Shift to `browsePlay`: a Shift press
        // reaches `browsePlay` in the first pass, where a single tolerant pass would stop at
        // `browseUp`.
        for (AppAction action : listActions()) {
            const std::optional<KeyBinding> binding = KeyMapStore::binding(action, keys);
            if (!binding || !sameKey(binding->key(), stroke))
                continue;
            const bool accepted =
                exact ? stroke.modifiers == binding->modifiers()
                      : modifiersAccepted(action, stroke.modifiers, binding->modifiers());
            if (!accepted || (stroke.isRepeat && !repeats(action)))
                continue;
            return action;
        }
    }
    return std::nullopt;
}

KeyStroke stroke(const QKeyEvent &event)
{
    KeyStroke stroke = KeyMapStore::keyPress(event);
    if (event.nativeScanCode() != 0)
        return stroke;
    const int key = event.key();
    if (const auto named = KeyBinding::menuKeyCodes().constFind(key);
        named != KeyBinding::menuKeyCodes().constEnd()) {
        stroke.keyCode = *named;
        // The named keys match by code, and cleared text keeps them from matching a character
        // binding.
        stroke.characters.clear();
        return stroke;
    }
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) {
        const QChar character = QChar(key).toLower();
        stroke.characters = QString(character);
        // `Qt::Key_A` gives "a" and code 0. A key such as "-" has no physical code and keeps the
        // one from `keyPress`.
        if (const std::optional<quint16> code = KeyBinding::physicalKeyCode(character))
            stroke.keyCode = *code;
    }
    return stroke;
}

CustomKeys keysInSettings(QSettings &defaults)
{
    return KeyMapStore(defaults).effectiveKeys();
}

} // namespace quillo::BrowseKeys
