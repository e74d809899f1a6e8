/*
 * Follows a KeyBinding through its forms: stored JSON, the check for supported keys, capture from
 * a key event, the label shown to the user and the menu shortcut. A binding names a key by
 * physical place, by typed character or as a special key, and much of what is tested is which of
 * the three a key press or menu item turns into. Events are read against layouts compiled from XKB
 * rule names, so the expected characters do not depend on the keyboard in use.
 */
#include "keys/KeyBinding.h"

#include "keys/KeyLabels.h"
#include "keys/KeyMapStore.h"
#include "keys/KeyboardLayoutLabels.h"

#include <QJsonDocument>

#include "KeyEvents.h"
#include <gtest/gtest.h>

namespace quillo::key_binding {
namespace {

using Key = KeyBinding::Key;
using M = KeyModifiers;
namespace xkb = test::xkb;

// Without whitespace the output can be compared byte for byte with the stored text; QJsonObject
// keeps its names sorted, which puts "key" before "modifiers".
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Text that does not parse to an object reaches fromJson as an empty object, because
// QJsonDocument::object returns one in that case.
std::optional<KeyBinding> decode(const char *json, QString *error = nullptr)
{
    return KeyBinding::fromJson(QJsonDocument::fromJson(json).object(), error);
}

// Modifiers are stored as a sum of bits: Shift is 4, Command is 8 and Control is 1, so Control
// with Command is written as 9.
TEST(KeyBindingTest, JsonIsWrittenAndReadBackInTheStoredForm)
{
    const struct {
        KeyBinding binding;
        const char *json;
    } cases[] = {
        {KeyBinding(Key::physical(15), M::shift),
         R"({"key":{"physical":{"_0":15}},"modifiers":4})"},
        {KeyBinding(Key::character("b"), M::command),
         R"({"key":{"character":{"_0":"b"}},"modifiers":8})"},
        {KeyBinding(Key::special(36), {}), R"({"key":{"special":{"_0":36}},"modifiers":0})"},
        {KeyBinding(Key::character("f"), M::control | M::command),
         R"({"key":{"character":{"_0":"f"}},"modifiers":9})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(compact(c.binding.toJson()), QByteArray(c.json));
        EXPECT_EQ(decode(c.json), c.binding);
    }
}

// The key object must hold exactly one kind. None and two give the same message, so the error text
// does not tell them apart.
TEST(KeyBindingTest, MalformedJsonDoesNotDecode)
{
    QString error;
    EXPECT_FALSE(decode(R"({"key":{},"modifiers":0})", &error));
    EXPECT_EQ(error, "Invalid number of keys found, expected one.");
    EXPECT_FALSE(
        decode(R"({"key":{"physical":{"_0":1},"special":{"_0":36}},"modifiers":0})", &error));
    EXPECT_EQ(error, "Invalid number of keys found, expected one.");
    // Both members are required, the kind must be known and the value must have its kind's type.
    // Numbers are checked for range too: 70000 does not fit a 16-bit key code, 256 is one more
    // than eight bits hold, and 1.5 is not whole.
    for (const char *json : {
             R"({"key":{"physical":{"_0":15}}})",
             R"({"modifiers":0})",
             R"({"key":{"keypad":{"_0":1}},"modifiers":0})",
             R"({"key":{"physical":{"_0":"15"}},"modifiers":0})",
             R"({"key":{"physical":{"_0":70000}},"modifiers":0})",
             R"({"key":{"character":{"_0":7}},"modifiers":0})",
             R"({"key":{"special":{"_0":36}},"modifiers":256})",
             R"({"key":{"special":{"_0":36}},"modifiers":1.5})",
         })
        EXPECT_FALSE(decode(json)) << json;
    // Decodes, but Command on a physical key is not supported.
    const std::optional<KeyBinding> commandR =
        decode(R"({"key":{"physical":{"_0":15}},"modifiers":8})");
    // Stops the test here if nothing was decoded, since the next line dereferences the optional.
    ASSERT_TRUE(commandR);
    EXPECT_FALSE(commandR->isSupported());
}

// The rule depends on the kind of key. Physical key 15 may take Shift but not Option, while
// special key 51 takes both together. A character binding needs exactly one character.
TEST(KeyBindingTest, SupportedBindings)
{
    EXPECT_TRUE(KeyBinding(Key::physical(15), M::shift).isSupported());
    EXPECT_FALSE(KeyBinding(Key::physical(15), M::option).isSupported());
    EXPECT_FALSE(KeyBinding(Key::physical(24), {}).isSupported()); // no letter or digit
    EXPECT_TRUE(KeyBinding(Key::special(51), M::option | M::shift).isSupported());
    EXPECT_FALSE(KeyBinding(Key::special(50), {}).isSupported());
    EXPECT_TRUE(KeyBinding(Key::character("é"), M::command).isSupported());
    // An e followed by a combining acute is two code points but one character to the reader, so it
    // is supported where "ab" is not.
    EXPECT_TRUE(KeyBinding(Key::character(QString::fromUtf8("e\u0301")), M::command).isSupported());
    EXPECT_FALSE(KeyBinding(Key::character("ab"), M::command).isSupported());
    EXPECT_FALSE(KeyBinding(Key::character(""), M::command).isSupported());
}

// Keys that do the same job share one code: forward Delete 117 becomes 51, keypad Enter 76 becomes
// 36 and keypad 7, 89, becomes 26. Codes such as 0, 51 and 36 are already canonical and map to
// themselves.
TEST(KeyBindingTest, CanonicalKeyCodes)
{
    const std::pair<quint16, quint16> cases[] = {{117, 51}, {76, 36}, {82, 29}, {89, 26},
                                                 {92, 25},  {0, 0},   {51, 51}, {36, 36}};
    for (const auto &[code, canonical] : cases)
        EXPECT_EQ(KeyBinding::canonicalKeyCode(code), canonical) << code;
    // 26 letters and 10 digits.
    EXPECT_EQ(KeyBinding::physicalKeyCodes().size(), 36u);
    EXPECT_EQ(KeyBinding::specialKeyCodes().size(), 11);
}

// A stroke holds the canonical code, so keypad 7 arrives as 26. Shift stays a modifier on a
// letter, giving "a" with Shift, while on the slash key it also changes the character to "?". The
// plain = key reports "+", which lets it match a binding on plus without Shift. A key with no Mac
// code here gets kNoKeyCode and can still be told by its characters.
TEST(KeyBindingTest, KeyPressesBecomeStrokesOnTheLayout)
{
    const XkbLayout us = test::keyboard("us");
    const struct {
        const char *name;
        quint32 code;
        Qt::KeyboardModifiers modifiers;
        KeyStroke stroke;
    } cases[] = {
        {"forward delete", xkb::forwardDelete, Qt::NoModifier, {51, "\x7f", {}, false}},
        {"keypad 7", xkb::keypad7, Qt::KeypadModifier, {26, "7", {}, false}},
        {"keypad Enter", xkb::keypadEnter, Qt::KeypadModifier, {36, "\r", {}, false}},
        {"=", xkb::equal, Qt::NoModifier, {24, "+", {}, false}},
        {"Shift A", xkb::a, Qt::ShiftModifier, {0, "a", M::shift, false}},
        {"Shift slash keeps its ?",
         xkb::slash,
         Qt::ShiftModifier,
         {KeyStroke::kNoKeyCode, "?", M::shift, false}},
        {"Ctrl Alt Super R",
         xkb::r,
         Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier,
         {15, "r", M::command | M::option | KeyModifiers(M::control), false}},
        {"F5", xkb::f5, Qt::NoModifier, {KeyStroke::kNoKeyCode, "", {}, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // No text and no Qt key are passed, so the characters can come only from the X key code
        // and the layout.
        const QKeyEvent event = test::keyPress(c.code, c.modifiers);
        const KeyStroke stroke = KeyMapStore::keyPress(event, us);
        EXPECT_EQ(stroke.keyCode, c.stroke.keyCode);
        EXPECT_EQ(stroke.characters, c.stroke.characters);
        EXPECT_EQ(stroke.modifiers, c.stroke.modifiers);
    }
    // Auto-repeat is checked apart, as the loop compares just code, characters and modifiers.
    const QKeyEvent repeated = test::keyPress(xkb::space, {}, " ", Qt::Key_Space, true);
    EXPECT_TRUE(KeyMapStore::keyPress(repeated, us).isRepeat);
    // AZERTY: the key left of Z types "a".
    EXPECT_EQ(KeyMapStore::keyPress(test::keyPress(xkb::q), test::keyboard("fr")).characters, "a");
}

// Backspace or forward Delete alone removes the binding, but with Alt it is itself bound. Escape
// cancels even with Ctrl, and a lone modifier key is ignored so that capture can wait for the key
// that follows. A digit or letter is bound by place when Ctrl is not held and by character when it
// is: Shift+1 gives physical 18 although the event's text is "!", and Ctrl+1 gives the character
// "1".
TEST(KeyBindingTest, CapturedKeys)
{
    const XkbLayout us = test::keyboard("us");
    using C = KeyBinding::Captured;
    // Shift is dropped where the character already implies it, so Shift and slash bind "?" without
    // Shift. On a letter it is kept, because the stored "a" is lower case and would otherwise
    // equal plain Ctrl+A.
    const struct {
        const char *name;
        QKeyEvent event;
        C outcome;
    } cases[] = {
        {"Delete alone removes",
         test::keyPress(xkb::backspace, {}, "\b", Qt::Key_Backspace),
         {C::remove, {}}},
        {"forward Delete alone removes",
         test::keyPress(xkb::forwardDelete, {}, "\x7f", Qt::Key_Delete),
         {C::remove, {}}},
        {"Alt Delete binds",
         test::keyPress(xkb::backspace, Qt::AltModifier, "\b", Qt::Key_Backspace),
         {C::binding, KeyBinding(Key::special(51), M::option)}},
        {"Esc with Ctrl cancels",
         test::keyPress(xkb::escape, Qt::ControlModifier, "\x1b", Qt::Key_Escape),
         {C::cancel, {}}},
        {"Shift Tab",
         test::keyPress(xkb::tab, Qt::ShiftModifier, "", Qt::Key_Backtab),
         {C::binding, KeyBinding(Key::special(48), M::shift)}},
        {"Shift 1 is the physical key",
         test::keyPress(xkb::one, Qt::ShiftModifier, "!", Qt::Key_Exclam),
         {C::binding, KeyBinding(Key::physical(18), M::shift)}},
        {"Ctrl 1 is the character",
         test::keyPress(xkb::one, Qt::ControlModifier, "1", Qt::Key_1),
         {C::binding, KeyBinding(Key::character("1"), M::command)}},
        {"Shift slash is ? without Shift",
         test::keyPress(xkb::slash, Qt::ShiftModifier, "?", Qt::Key_Question),
         {C::binding, KeyBinding(Key::character("?"), {})}},
        {"Ctrl slash",
         test::keyPress(xkb::slash, Qt::ControlModifier, "\x1f", Qt::Key_Slash),
         {C::binding, KeyBinding(Key::character("/"), M::command)}},
        {"Ctrl Shift A keeps Shift on a letter",
         test::keyPress(xkb::a, Qt::ControlModifier | Qt::ShiftModifier, "\x01", Qt::Key_A),
         {C::binding, KeyBinding(Key::character("a"), M::shift | M::command)}},
        {"apostrophe",
         test::keyPress(xkb::apostrophe, {}, "'", Qt::Key_Apostrophe),
         {C::binding, KeyBinding(Key::character("'"), {})}},
        {"a key whose event has no text",
         test::keyPress(xkb::apostrophe, {}, "", Qt::Key_Apostrophe),
         {C::unsupported, {}}},
        {"F5", test::keyPress(xkb::f5, {}, "", Qt::Key_F5), {C::unsupported, {}}},
        {"Ctrl F5",
         test::keyPress(xkb::f5, Qt::ControlModifier, "", Qt::Key_F5),
         {C::unsupported, {}}},
        {"Shift alone",
         test::keyPress(xkb::leftShift, Qt::ShiftModifier, "", Qt::Key_Shift),
         {C::ignored, {}}},
        {"Alt alone",
         test::keyPress(xkb::leftAlt, Qt::AltModifier, "", Qt::Key_Alt),
         {C::ignored, {}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const C outcome = KeyBinding::captured(c.event, us);
        EXPECT_EQ(outcome.kind, c.outcome.kind);
        // The value is compared for the other kinds too: it must be empty unless the outcome is a
        // binding.
        EXPECT_EQ(outcome.value, c.outcome.value);
    }
}

TEST(KeyBindingTest, DeadKeysAreUnsupported)
{
    // us(intl): the apostrophe key is a dead acute.
    const XkbLayout intl = test::keyboard("us", "intl");
    // A dead key types nothing until the next key, so the event has no text and the stroke no
    // characters. That leaves nothing to bind.
    const QKeyEvent acute = test::keyPress(xkb::apostrophe, {}, "", Qt::Key_Dead_Acute);
    EXPECT_EQ(KeyMapStore::keyPress(acute, intl).characters, "");
    EXPECT_EQ(KeyBinding::captured(acute, intl).kind, KeyBinding::Captured::unsupported);
    // Its letters still bind.
    EXPECT_EQ(
        KeyBinding::captured(test::keyPress(xkb::b, Qt::ControlModifier, "\x02", Qt::Key_B), intl)
            .value,
        KeyBinding(Key::character("b"), M::command));
}

// Modifiers are put in a fixed order, with Super before Ctrl, and Ctrl before Alt or Shift.
// Letters are shown in upper case, and the hyphen as a true minus sign. A special key that is not
// known, such as 60, is shown as "?".
TEST(KeyBindingTest, LabelsUseLinuxModifierNames)
{
    const KeyLabels fr = KeyboardLayoutLabels::read(test::keyboard("fr"));
    const struct {
        KeyBinding binding;
        const char *label;
    } cases[] = {
        {KeyBinding(Key::physical(15), M::shift), "Shift+R"},
        {KeyBinding(Key::character(","), M::command), "Ctrl+,"},
        {KeyBinding(Key::character("f"), M::control | M::command), "Super+Ctrl+F"},
        {KeyBinding(Key::character("z"), M::shift | M::command), "Ctrl+Shift+Z"},
        {KeyBinding(Key::character("0"), M::option | M::command), "Ctrl+Alt+0"},
        {KeyBinding(Key::character("-"), M::command), "Ctrl+−"},
        {KeyBinding(Key::special(49), {}), "Space"},
        {KeyBinding(Key::special(36), {}), "Return"},
        {KeyBinding(Key::special(36), M::command), "Ctrl+Return"},
        {KeyBinding(Key::special(51), M::option), "Alt+⌫"},
        {KeyBinding(Key::special(48), M::shift), "Shift+⇥"},
        {KeyBinding(Key::special(60), {}), "?"},
        {KeyBinding(Key::physical(0), {}), "A"},
    };
    // The fallback labels keep these rows independent of a layout.
    for (const auto &c : cases)
        EXPECT_EQ(c.binding.label(KeyLabels::fallback().keys), QString::fromUtf8(c.label))
            << c.label;
    // A physical binding names a place on the keyboard, so its label follows the layout: key 0
    // reads Q on AZERTY. With an empty map it reads A, and a code such as 10 that has no label at
    // all reads "?".
    EXPECT_EQ(KeyBinding(Key::physical(0), {}).label(fr.keys), "Q");
    EXPECT_EQ(KeyBinding(Key::physical(0), {}).label({}), "A");
    EXPECT_EQ(KeyBinding(Key::physical(10), {}).label({}), "?");
}

// An empty sequence means the binding has no menu shortcut, as with Shift on a physical letter or
// the unknown special key 60. A physical key with Command does get one: key 18 becomes Ctrl+1.
TEST(KeyBindingTest, MenuShortcuts)
{
    const struct {
        KeyBinding binding;
        QKeySequence shortcut;
    } cases[] = {
        {KeyBinding(Key::physical(15), M::shift), QKeySequence()},
        {KeyBinding(Key::physical(18), M::command), QKeySequence(Qt::CTRL | Qt::Key_1)},
        {KeyBinding(Key::special(36), M::command), QKeySequence(Qt::CTRL | Qt::Key_Return)},
        {KeyBinding(Key::special(60), M::control), QKeySequence()},
        {KeyBinding(Key::character("z"), M::shift | M::command),
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {KeyBinding(Key::character("f"), M::control | M::command),
         QKeySequence(Qt::META | Qt::CTRL | Qt::Key_F)},
        {KeyBinding(Key::character(","), M::command), QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {KeyBinding(Key::character("0"), M::option | M::command),
         QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_0)},
        {KeyBinding(Key::character("é"), M::command), QKeySequence(Qt::CTRL | Qt::Key_Eacute)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.binding.label({}).toStdString());
        EXPECT_EQ(c.binding.keyboardShortcut(), c.shortcut);
        // A shortcut the binding gives reads back as the same key.
        if (!c.shortcut.isEmpty() && c.binding.key().kind() != Key::Kind::physical) {
            // Physical keys are left out because the way back is not the same: a menu item with
            // Ctrl and a letter reads as a character key, as Ctrl+Q does in the next test. An
            // empty sequence reads as no binding.
            EXPECT_EQ(KeyBinding::fromMenuItem(c.shortcut), c.binding);
        }
    }
}

// Without Ctrl a letter or digit reads as a physical key, with Ctrl as a character, which is how
// capture chooses as well. Ctrl+Shift+= and Ctrl++ become the same binding, "+" with Command,
// since Shift is just what types the plus.
TEST(KeyBindingTest, MenuItemsReadAsBindings)
{
    // Backtab already stands for Shift+Tab, so the binding gains a Shift the sequence does not
    // spell out. Enter reads as Return, 36, and Delete as 51. F11 has no binding.
    const struct {
        QKeySequence shortcut;
        std::optional<KeyBinding> binding;
    } cases[] = {
        {QKeySequence(), std::nullopt},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A),
         KeyBinding(Key::character("a"), M::shift | M::command)},
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), KeyBinding(Key::character("+"), M::command)},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Equal),
         KeyBinding(Key::character("+"), M::command)},
        {QKeySequence(Qt::Key_A), KeyBinding(Key::physical(0), {})},
        {QKeySequence(Qt::SHIFT | Qt::Key_1), KeyBinding(Key::physical(18), M::shift)},
        {QKeySequence(Qt::Key_Backtab), KeyBinding(Key::special(48), M::shift)},
        {QKeySequence(Qt::CTRL | Qt::Key_Enter), KeyBinding(Key::special(36), M::command)},
        {QKeySequence(Qt::CTRL | Qt::Key_Delete), KeyBinding(Key::special(51), M::command)},
        {QKeySequence(Qt::Key_Escape), KeyBinding(Key::special(53), {})},
        {QKeySequence(Qt::Key_F11), std::nullopt},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), KeyBinding(Key::character("q"), M::command)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KeyBinding::fromMenuItem(c.shortcut), c.binding)
            << c.shortcut.toString().toStdString();
}

} // namespace
} // namespace quillo::key_binding
