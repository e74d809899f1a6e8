/*
 * Checks which browse action a key press triggers with the standard keys, with the user's
 * overrides and with keys read back from settings. Strokes are written by hand through press or
 * made from Qt key events by BrowseKeys::stroke, and actionForKey looks them up in a CustomKeys
 * value. The last test writes through a KeyMapStore and reads the same QSettings with
 * keysInSettings, so both sides must agree on the stored form.
 */
#include "keys/BrowseKeys.h"

#include "keys/KeyMapStore.h"

#include <QSettings>
#include <QTemporaryDir>

#include "KeyEvents.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using A = AppAction;
using M = KeyModifiers;

// Mac key codes of the keys below.
constexpr quint16 kUp = 126, kDown = 125, kLeft = 123, kRight = 124, kReturn = 36, kSpace = 49,
                  kEscape = 53, kF = 3, kR = 15, kJ = 38;

// The characters stay lower case under Shift: Shift+F is passed as "f" with M::shift.
KeyStroke press(quint16 code, const char *characters, KeyModifiers modifiers = {},
                bool repeat = false)
{
    return KeyStroke{code, QString::fromLatin1(characters), modifiers, repeat};
}

// The arrows, Return and Escape match whatever modifiers the rows add, and Up and Space also match
// on auto-repeat. F matches bare or with Shift, R needs exactly Ctrl+Shift, and a repeat of either
// gives no action.
TEST(BrowseKeysTest, TheStandardKeysFollowTheListsModifierRules)
{
    // In the case names Ctrl is M::command, Super is M::control and Alt is M::option.
    const M commandShift = M::command | M::shift;
    const M everything = M::command | M::shift | M::option | M::control;
    const struct {
        const char *name;
        KeyStroke stroke;
        std::optional<AppAction> action;
    } cases[] = {
        {"up", press(kUp, ""), A::browseUp},
        {"up with every modifier", press(kUp, "", everything), A::browseUp},
        {"up held down", press(kUp, "", {}, true), A::browseUp},
        {"down with Shift", press(kDown, "", M::shift), A::browseDown},
        {"right with Alt", press(kRight, "", M::option), A::browseEnter},
        {"left with Ctrl", press(kLeft, "", M::command), A::browseLeave},
        {"space held down", press(kSpace, " ", {}, true), A::browsePlay},
        {"return with Super", press(kReturn, "", M::control), A::browseOpen},
        {"escape with Ctrl+Shift", press(kEscape, "", commandShift), A::browseStop},
        {"F alone", press(kF, "f"), A::browseAddToSet},
        {"Shift+F", press(kF, "f", M::shift), A::browseAddToSet},
        {"F held down adds once", press(kF, "f", {}, true), std::nullopt},
        {"Ctrl+F is the search's", press(kF, "f", M::command), std::nullopt},
        {"Alt+F", press(kF, "f", M::option), std::nullopt},
        {"Super+Shift+F", press(kF, "f", M::control | M::shift), std::nullopt},
        {"Ctrl+Shift+R", press(kR, "r", commandShift), A::browseShowInFinder},
        {"plain R", press(kR, "r"), std::nullopt},
        {"Shift+R", press(kR, "r", M::shift), std::nullopt},
        {"Ctrl+R", press(kR, "r", M::command), std::nullopt},
        {"Ctrl+Shift+Alt+R", press(kR, "r", commandShift | M::option), std::nullopt},
        {"Ctrl+Shift+R held down", press(kR, "r", commandShift, true), std::nullopt},
        {"a key no browse action has", press(kJ, "j"), std::nullopt},
        {"an unknown key", press(KeyStroke::kNoKeyCode, ""), std::nullopt},
    };
    const CustomKeys standard;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BrowseKeys::actionForKey(c.stroke, standard), c.action);
    }
}

TEST(BrowseKeysTest, TheUsersOwnKeysReplaceThePresets)
{
    CustomKeys keys;
    keys.overrides.insert(A::browseDown, KeyBinding(KeyBinding::Key::character("j"), {}));
    // An entry holding nullopt unbinds the action, while a missing entry leaves the preset key in
    // force.
    keys.overrides.insert(A::browseAddToSet, std::nullopt);
    keys.overrides.insert(A::browseShowInFinder,
                          KeyBinding(KeyBinding::Key::special(kReturn), M::command));
    EXPECT_EQ(BrowseKeys::actionForKey(press(kJ, "j"), keys), A::browseDown);
    // The tolerance belongs to the action, not to the arrow key: J on browseDown still matches
    // with Alt and on auto-repeat.
    EXPECT_EQ(BrowseKeys::actionForKey(press(kJ, "j", M::option, true), keys), A::browseDown);
    EXPECT_EQ(BrowseKeys::actionForKey(press(kDown, ""), keys), std::nullopt);
    EXPECT_EQ(BrowseKeys::actionForKey(press(kF, "f"), keys), std::nullopt) << "unbound";
    // Return with modifiers also fits browseOpen, so this result depends on browseShowInFinder
    // being tried first.
    EXPECT_EQ(BrowseKeys::actionForKey(press(kReturn, "", M::command), keys), A::browseShowInFinder)
        << "looked up before open, and bound exactly";
    EXPECT_EQ(BrowseKeys::actionForKey(press(kReturn, ""), keys), A::browseOpen);
}

// Real events carry an X key code, such as 116 for the Down arrow. The synthesised ones have no
// native code, so the stroke has to come from the Qt key. The real Ctrl+Shift+R also delivers the
// control character 0x12 as its text instead of "r", and must still find its action.
TEST(BrowseKeysTest, KeyEventsBecomeStrokesWithOrWithoutANativeCode)
{
    const struct {
        const char *name;
        QKeyEvent event;
        std::optional<AppAction> action;
    } cases[] = {
        {"a real down arrow", test::keyPress(116, Qt::NoModifier, {}, Qt::Key_Down), A::browseDown},
        {"a real Ctrl+Shift+R",
         test::keyPress(test::xkb::r, Qt::ControlModifier | Qt::ShiftModifier, "\x12", Qt::Key_R),
         A::browseShowInFinder},
        {"a real Shift+F", test::keyPress(test::xkb::f, Qt::ShiftModifier, "F", Qt::Key_F),
         A::browseAddToSet},
        {"a synthesised up arrow", QKeyEvent(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier),
         A::browseUp},
        {"a synthesised Shift+F",
         QKeyEvent(QEvent::KeyPress, Qt::Key_F, Qt::ShiftModifier, QStringLiteral("F")),
         A::browseAddToSet},
        {"a synthesised Ctrl+Shift+R",
         QKeyEvent(QEvent::KeyPress, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier),
         A::browseShowInFinder},
        {"a synthesised F held down",
         QKeyEvent(QEvent::KeyPress, Qt::Key_F, Qt::NoModifier, QStringLiteral("f"), true),
         std::nullopt},
        {"a synthesised Escape with Alt",
         QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::AltModifier), A::browseStop},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BrowseKeys::actionForKey(BrowseKeys::stroke(c.event), CustomKeys()), c.action);
    }
}

TEST(BrowseKeysTest, TheKeysInTheSettingsAreTheOnesTheStoreWrote)
{
    // Declared before the settings so that it outlives them: QSettings writes pending changes when
    // destroyed, and the directory must still exist then.
    QTemporaryDir dir;
    // An explicit INI file keeps the test away from the user's own settings.
    QSettings defaults(dir.filePath(QStringLiteral("Quillo.conf")), QSettings::IniFormat);
    EXPECT_EQ(BrowseKeys::keysInSettings(defaults), CustomKeys()) << "nothing stored: Standard";
    // Uses the same QSettings object as the reads below, so its writes are visible to them without
    // a sync.
    KeyMapStore store(defaults);
    store.setKeySet(KeySet::preset(KeyPreset::logic));
    EXPECT_EQ(BrowseKeys::keysInSettings(defaults), store.effectiveKeys());
    const KeyBinding j(KeyBinding::Key::character("j"), {});
    store.setBinding(A::playStop, j);
    EXPECT_EQ(KeyMapStore::binding(A::playStop, BrowseKeys::keysInSettings(defaults)), j)
        << "the custom keys the store saved";
}

} // namespace
} // namespace quillo
