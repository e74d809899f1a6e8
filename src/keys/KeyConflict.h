#pragma once

#include "keys/AppAction.h"
#include "keys/CustomKeys.h"
#include "keys/KeyBinding.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace quillo {

// Who already owns a key the user wants to give an action: the desktop, a menu item, a fixed
// key, or another customizable action (which can be taken over). Pure functions, GUI thread.
struct KeyConflict {
    // The owner of a key.
    class Owner
    {
    public:
        enum class Kind { action, fixed, other, menu, system };

        // Another customizable action; it can be taken over.
        static Owner action(AppAction value) { return Owner(Kind::action, value, {}); }
        // The fixed key of an action.
        static Owner fixed(AppAction value) { return Owner(Kind::fixed, value, {}); }
        // The fixed key of something that is no action, described by `text`.
        static Owner other(const QString &text) { return Owner(Kind::other, std::nullopt, text); }
        // A menu item, by its title.
        static Owner menu(const QString &title) { return Owner(Kind::menu, std::nullopt, title); }
        // A key the desktop keeps for itself.
        static Owner system() { return Owner(Kind::system, std::nullopt, {}); }

        Kind kind() const { return m_kind; }
        // The action of `action` and `fixed`.
        std::optional<AppAction> appAction() const { return m_action; }
        // The text of `other` and the title of `menu`.
        const QString &text() const { return m_text; }

        bool operator==(const Owner &other) const
        {
            return m_kind == other.m_kind && m_action == other.m_action && m_text == other.m_text;
        }

    private:
        Owner(Kind kind, std::optional<AppAction> value, const QString &text)
            : m_kind(kind), m_action(value), m_text(text)
        {}

        Kind m_kind;
        std::optional<AppAction> m_action;
        QString m_text;
    };

    // One item of the application's menus as the app shell reads it from its menu bar: title,
    // shortcut, whether it is the window's full-screen toggle, and its submenu's items.
    struct MenuItem {
        QString title;
        QKeySequence shortcut;
        bool togglesFullScreen = false;
        QList<MenuItem> children;
    };

    Owner owner;

    // The owner of `candidate` (captured as `stroke`) for the edited action, in this order:
    // keys the desktop keeps, the menus (when given; the full-screen item does not count for
    // `fullScreen`), the fixed keys, another customizable action. Nothing when the key is free.
    static std::optional<Owner> find(const KeyBinding &candidate, const KeyStroke &stroke,
                                     AppAction editing, const CustomKeys &keys,
                                     const QList<MenuItem> *mainMenu);
    // The title ("a menu item" when empty) of the first item, depth first, whose shortcut
    // matches `candidate`.
    static std::optional<QString> menuOwner(const KeyBinding &candidate,
                                            const QList<MenuItem> &menu, bool skipFullScreen);
    // The app commands bound with Ctrl, Search, Esc, Undo and Redo, then Ctrl+Shift+M ("Show
    // only the progress").
    static QList<std::pair<KeyBinding, Owner>> fixedBindings(const CustomKeys &keys);
    // Two bindings name the same key: same kind; code and modifiers for physical and named
    // keys; the string, then the modifiers exactly for a letter and without Shift otherwise.
    static bool matches(const KeyBinding &a, const KeyBinding &b);
    // Keys the desktop keeps (modifiers exact): Super with Space or an arrow; Alt with Tab or
    // Space; Ctrl with Space or "q", "w", ","; Ctrl+Alt with an arrow, Delete, "t", "l", "d".
    static bool isSystemKey(const KeyStroke &stroke);
};

} // namespace quillo
