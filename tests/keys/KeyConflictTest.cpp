/*
 * Checks who already owns a key that the user wants to give to an editor action: the desktop, a
 * fixed key, another action or a menu item. The helper capture turns one event into both a binding
 * and a stroke on the same layout, and find passes the pair to KeyConflict::find with the action
 * being edited. The order in which owners are asked matters, because a key can have several and
 * one is reported. The last two tests cover the list of fixed keys and clashes with app commands.
 */
#include "keys/KeyConflict.h"

#include "keys/KeyLabels.h"
#include "keys/KeyMapStore.h"

#include "KeyEvents.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using A = AppAction;
using Key = KeyBinding::Key;
using M = KeyModifiers;
using Owner = KeyConflict::Owner;
namespace xkb = test::xkb;

// A captured key as the capture reads it on a US keyboard.
struct Captured {
    // What would be stored for the action being edited.
    KeyBinding binding;
    // The same press as a stroke, with the characters the layout gives it.
    KeyStroke stroke;
};

Captured capture(quint32 code, Qt::KeyboardModifiers modifiers, const char *text,
                 const XkbLayout &layout = test::keyboard("us"))
{
    const QKeyEvent event = test::keyPress(code, modifiers, QString::fromUtf8(text));
    const KeyBinding::Captured outcome = KeyBinding::captured(event, layout);
    // A non-fatal check, since the fatal ones work only in functions that return void. The
    // fallback binding below then lets the test run on instead of reading an empty optional.
    EXPECT_EQ(outcome.kind, KeyBinding::Captured::binding);
    return {outcome.value.value_or(KeyBinding(Key::special(0), {})),
            KeyMapStore::keyPress(event, layout)};
}

// By default the keys are the standard ones, and a null menu means that no menu items are
// considered.
std::optional<Owner> find(const Captured &key, AppAction editing, const CustomKeys &keys = {},
                          const QList<KeyConflict::MenuItem> *menu = nullptr)
{
    return KeyConflict::find(key.binding, key.stroke, editing, keys, menu);
}

TEST(KeyConflictTest, KeysTheDesktopKeeps)
{
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, alt = Qt::AltModifier,
                                super = Qt::MetaModifier, shift = Qt::ShiftModifier;
    // The modifiers must fit exactly: Ctrl+Q is the desktop's, but with Alt or Shift added it is
    // not. Ctrl+Alt+Up is taken, while Ctrl+Alt+Shift+Left is free of the desktop.
    const struct {
        const char *name;
        quint32 code;
        Qt::KeyboardModifiers modifiers;
        bool system;
    } cases[] = {
        {"Ctrl Q", xkb::q, ctrl, true},
        {"Ctrl W", xkb::w, ctrl, true},
        {"Ctrl Space", xkb::space, ctrl, true},
        {"Super Space", xkb::space, super, true},
        {"Super Left", xkb::left, super, true},
        {"Alt Tab", xkb::tab, alt, true},
        {"Alt Space", xkb::space, alt, true},
        {"Ctrl Alt T", xkb::t, ctrl | alt, true},
        {"Ctrl Alt Delete", xkb::forwardDelete, ctrl | alt, true},
        {"Ctrl Alt Backspace", xkb::backspace, ctrl | alt, true},
        {"Ctrl Alt Up", xkb::up, ctrl | alt, true},
        {"Super Alt Space", xkb::space, super | alt, false},
        {"Ctrl Alt Q", xkb::q, ctrl | alt, false},
        {"Ctrl Shift Q", xkb::q, ctrl | shift, false},
        {"Ctrl Alt Shift Left", xkb::left, ctrl | alt | shift, false},
        {"Ctrl Left", xkb::left, ctrl, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Owner> owner = find(capture(c.code, c.modifiers, "x"), A::trimStart);
        // Tests the desktop's claim alone; a key in a false row may still belong to another owner.
        EXPECT_EQ(owner == Owner::system(), c.system);
    }
    // Judged on the characters: on AZERTY Ctrl and the key of "a" types Ctrl+Q.
    EXPECT_EQ(find(capture(xkb::a, ctrl, "\x11", test::keyboard("fr")), A::trimStart),
              Owner::system());
    // Ctrl+, is the desktop's before it is the settings window's.
    EXPECT_EQ(find(capture(xkb::comma, ctrl, ","), A::trimStart), Owner::system());
}

TEST(KeyConflictTest, FixedKeysAndOtherActions)
{
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    EXPECT_EQ(find(capture(xkb::m, ctrl | shift, "M"), A::trimStart),
              Owner::other("Show only the progress"));
    // No menu is passed here, so Ctrl+B is reported as the fixed key of backUpCard. With a menu
    // that lists it, the menu item is named instead.
    EXPECT_EQ(find(capture(xkb::b, ctrl, "\x02"), A::trimStart), Owner::fixed(A::backUpCard));
    EXPECT_EQ(find(capture(xkb::a, {}, "a"), A::trimStart), std::nullopt);

    // Physical 31 is the O key, so a plain O captured for trimEnd runs into this override.
    const CustomKeys oOnTrimStart{KeyPreset::quillo,
                                  {{A::trimStart, KeyBinding(Key::physical(31), {})}}};
    EXPECT_EQ(find(capture(xkb::o, {}, "o"), A::trimEnd, oOnTrimStart),
              Owner::action(A::trimStart));
    // The edited action's own key is free for it.
    EXPECT_EQ(find(capture(xkb::i, {}, "i"), A::trimStart), std::nullopt);
    // Physical and character keys never match each other.
    const CustomKeys snapOnCharacter{KeyPreset::quillo,
                                     {{A::toggleSnap, KeyBinding(Key::character("s"), {})}}};
    EXPECT_EQ(find(capture(xkb::s, {}, "s"), A::trimStart, snapOnCharacter), std::nullopt);
    // An unbound action frees its preset key.
    const CustomKeys trimStartUnbound{KeyPreset::quillo, {{A::trimStart, std::nullopt}}};
    EXPECT_EQ(find(capture(xkb::i, {}, "i"), A::trimEnd), Owner::action(A::trimStart));
    EXPECT_EQ(find(capture(xkb::i, {}, "i"), A::trimEnd, trimStartUnbound), std::nullopt);
}

TEST(KeyConflictTest, MenuItemsOwnTheirShortcuts)
{
    using Item = KeyConflict::MenuItem;
    // Shortcuts sit at different depths, with Zoom as a submenu of Edit, so the search has to go
    // through the children. The full-screen entry alone has its flag set to true.
    const QList<Item> menu{
        Item{"File",
             {},
             false,
             {Item{"Backup Selected Card", QKeySequence(Qt::CTRL | Qt::Key_B), false, {}}}},
        Item{"Edit",
             {},
             false,
             {Item{"Zoom",
                   {},
                   false,
                   {Item{"", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), false, {}},
                    Item{"Bigger", QKeySequence(Qt::CTRL | Qt::Key_Plus), false, {}}}}}},
        Item{"View",
             {},
             false,
             {Item{"Enter Full Screen", QKeySequence(Qt::META | Qt::CTRL | Qt::Key_F), true, {}}}},
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    EXPECT_EQ(find(capture(xkb::b, ctrl, "\x02"), A::trimStart, {}, &menu),
              Owner::menu("Backup Selected Card"));
    // An item with an empty title still owns its shortcut and is reported under a general name.
    EXPECT_EQ(find(capture(xkb::a, ctrl | shift, "\x01"), A::trimStart, {}, &menu),
              Owner::menu("a menu item"));
    // The = key carries "+" as its character, so it meets the shortcut Ctrl++ both with and
    // without Shift.
    EXPECT_EQ(find(capture(xkb::equal, ctrl, "="), A::trimStart, {}, &menu), Owner::menu("Bigger"));
    EXPECT_EQ(find(capture(xkb::equal, ctrl | shift, "+"), A::trimStart, {}, &menu),
              Owner::menu("Bigger"));
    const Captured superCtrlF = capture(xkb::f, Qt::MetaModifier | ctrl, "\x06");
    EXPECT_EQ(find(superCtrlF, A::zoomIn, {}, &menu), Owner::menu("Enter Full Screen"));
    // The menu's full-screen item does not stand in the way of the editor's own full-screen
    // action, though it blocks zoomIn on the same key.
    EXPECT_EQ(find(superCtrlF, A::fullScreen, {}, &menu), std::nullopt);
    // Without the menu, the editor's full-screen key is its own.
    EXPECT_EQ(find(superCtrlF, A::zoomIn), Owner::action(A::fullScreen));
}

TEST(KeyConflictTest, FixedBindingsOfEitherPreset)
{
    // The order is checked along with the contents, and both must be the same for each preset.
    const QStringList expected{"Ctrl+B", "Ctrl+E", "Ctrl+R", "Ctrl+1",       "Ctrl+2",
                               "Ctrl+3", "Ctrl+4", "Ctrl+5", "Ctrl+,",       "Ctrl+K",
                               "Ctrl+F", "Esc",    "Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+Shift+M"};
    for (KeyPreset preset : KeyPreset::allCases()) {
        QStringList labels;
        for (const auto &[binding, owner] : KeyConflict::fixedBindings(CustomKeys{preset, {}}))
            labels.append(binding.label(KeyLabels::fallback().keys));
        EXPECT_EQ(labels, expected);
    }
}

TEST(KeyConflictTest, EditorKeysOnAppCommandShortcuts)
{
    // Neither the base nor its preset keys may clash by themselves; a clash takes an override.
    for (KeyPreset preset : KeyPreset::allCases())
        EXPECT_TRUE(KeyMapStore::menuCommandClashes(CustomKeys{preset, {}}).isEmpty());
    // Ctrl+B on zoomReset meets backUpCard, and Ctrl+Shift+1 on stage meets showBackup.
    // Ctrl+Shift+B on toggleSnap is no clash, as Shift makes it a different key from Ctrl+B.
    const CustomKeys keys{
        KeyPreset::quillo,
        {{A::zoomReset, KeyBinding(Key::character("b"), M::command)},
         {A::stage, KeyBinding(Key::character("1"), M::command | M::shift)},
         {A::toggleSnap, KeyBinding(Key::character("b"), M::command | M::shift)}}};
    // Maps the editor action to the app command whose shortcut it takes.
    const QMap<AppAction, AppAction> expected{{A::zoomReset, A::backUpCard},
                                              {A::stage, A::showBackup}};
    EXPECT_EQ(KeyMapStore::menuCommandClashes(keys), expected);
}

} // namespace
} // namespace quillo
