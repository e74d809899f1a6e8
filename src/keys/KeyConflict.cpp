/*
 * Looks for the holder of a candidate key in a chain of checks that stops at the first hit:
 * desktop keys, the menu tree, fixed keys, then the other customizable actions. The desktop check
 * reads the pressed stroke, while the later ones compare two bindings through one shared equality
 * rule. Bindings are read through KeyMapStore under the keys passed in, so no state is kept
 * between calls. The map of editor keys that collide with app commands uses the same rule.
 */
#include "keys/KeyConflict.h"

#include "keys/KeyMapStore.h"
#include "keys/KeyPreset.h"

namespace quillo {

namespace {

bool isArrow(quint16 code)
{
    return code >= 123 && code <= 126;
}

} // namespace

bool KeyConflict::isSystemKey(const KeyStroke &stroke)
{
    const quint16 code = stroke.keyCode;
    const QString &characters = stroke.characters;
    const KeyModifiers modifiers = stroke.modifiers;
    // The modifiers are compared as a whole set, so one more modifier frees the key: Ctrl+Q is
    // taken, Ctrl+Shift+Q is not.
    if (modifiers == KeyModifiers::control)
        return code == 49 || isArrow(code);
    if (modifiers == KeyModifiers::option)
        return code == 48 || code == 49;
    // Codes name a key whatever the layout, while characters follow it, so "q" is the key that
    // types q. Strokes built by KeyMapStore::keyPress are already lower-case.
    if (modifiers == KeyModifiers::command)
        return code == 49 || characters == u"q" || characters == u"w" || characters == u",";
    if (modifiers == (KeyModifiers::command | KeyModifiers::option))
        return isArrow(code) || code == 51 || characters == u"t" || characters == u"l" ||
               characters == u"d";
    return false;
}

bool KeyConflict::matches(const KeyBinding &a, const KeyBinding &b)
{
    // A physical key and a character never match, even where the layout types that character at
    // that position.
    if (a.key().kind() != b.key().kind())
        return false;
    if (a.key().kind() != KeyBinding::Key::Kind::character)
        return a.key().code() == b.key().code() && a.modifiers() == b.modifiers();
    if (a.key().string() != b.key().string())
        return false;
    if (startsWithLetter(a.key().string()))
        return a.modifiers() == b.modifiers();
    // Whether a sign needs Shift depends on the layout, so Ctrl with "+" and Ctrl+Shift with "+"
    // count as one key. For letters Shift makes a different key.
    return a.modifiers().removing(KeyModifiers::shift) ==
           b.modifiers().removing(KeyModifiers::shift);
}

std::optional<QString> KeyConflict::menuOwner(const KeyBinding &candidate,
                                              const QList<MenuItem> &menu, bool skipFullScreen)
{
    for (const MenuItem &item : menu) {
        const std::optional<KeyBinding> binding = KeyBinding::fromMenuItem(item.shortcut);
        // An item is tested before its children, so a parent wins over its submenu. Skipping the
        // full-screen item passes over that item alone; its children are still searched.
        if (binding && matches(*binding, candidate) && (!skipFullScreen || !item.togglesFullScreen))
            return item.title.isEmpty() ? QStringLiteral("a menu item") : item.title;
        if (!item.children.isEmpty()) {
            if (std::optional<QString> title = menuOwner(candidate, item.children, skipFullScreen))
                return title;
        }
    }
    return std::nullopt;
}

QList<std::pair<KeyBinding, KeyConflict::Owner>> KeyConflict::fixedBindings(const CustomKeys &keys)
{
    QList<std::pair<KeyBinding, Owner>> list;
    for (AppAction action : AppAction::allCases()) {
        if (action.isCustomizable())
            continue;
        // Relies on the declaration order of the actions: the app commands are the cases up to and
        // including remoteConnect.
        const bool command = action <= AppAction::remoteConnect;
        const bool always =
            action == AppAction::browseSearch || action == AppAction::escape || action.isUndoRedo();
        if (!command && !always)
            continue;
        const std::optional<KeyBinding> binding = KeyMapStore::binding(action, keys);
        // A command bound without Ctrl is left out, as is an action with no key. Search, Esc, Undo
        // and Redo need no Ctrl unless they also fall in the command range.
        if (!binding || (command && !binding->modifiers().contains(KeyModifiers::command)))
            continue;
        list.append({*binding, Owner::fixed(action)});
    }
    // No action stands behind this key, so the owner carries a text. Being last, it is reported
    // only when no fixed action holds the same key.
    list.append({KeyBinding(KeyBinding::Key::character(QStringLiteral("m")),
                            KeyModifiers::shift | KeyModifiers::command),
                 Owner::other(QStringLiteral("Show only the progress"))});
    return list;
}

std::optional<KeyConflict::Owner> KeyConflict::find(const KeyBinding &candidate,
                                                    const KeyStroke &stroke, AppAction editing,
                                                    const CustomKeys &keys,
                                                    const QList<MenuItem> *mainMenu)
{
    if (isSystemKey(stroke))
        return Owner::system();
    if (mainMenu) {
        // The full-screen action is itself shown in the menu, so while it is edited its own item
        // must not be reported as the owner.
        if (std::optional<QString> title =
                menuOwner(candidate, *mainMenu, editing == AppAction::fullScreen))
            return Owner::menu(*title);
    }
    for (const auto &[binding, owner] : fixedBindings(keys)) {
        if (matches(binding, candidate))
            return owner;
    }
    for (AppAction action : AppAction::allCases()) {
        // The edited action is skipped, so giving it the key it already has is no conflict.
        if (!action.isCustomizable() || action == editing)
            continue;
        const std::optional<KeyBinding> binding = KeyMapStore::binding(action, keys);
        if (binding && matches(*binding, candidate))
            return Owner::action(action);
    }
    return std::nullopt;
}

QMap<AppAction, AppAction> KeyMapStore::menuCommandClashes(const CustomKeys &keys)
{
    QList<std::pair<AppAction, KeyBinding>> commands;
    for (AppAction action : AppAction::allCases()) {
        // Stopping here needs allCases to list the commands first, in ascending order.
        if (action > AppAction::remoteConnect)
            break;
        const std::optional<KeyBinding> key = binding(action, keys);
        if (key && key->modifiers().contains(KeyModifiers::command))
            commands.append({action, *key});
    }
    QMap<AppAction, AppAction> clashes;
    for (AppAction action : AppAction::editorKeyActions()) {
        const std::optional<KeyBinding> key = binding(action, keys);
        if (!key)
            continue;
        for (const auto &[command, commandKey] : commands) {
            if (KeyConflict::matches(commandKey, *key)) {
                clashes.insert(action, command);
                // Without this break a later command with the same key would overwrite the first
                // one in the map.
                break;
            }
        }
    }
    return clashes;
}

} // namespace quillo
