/*
 * Checks how KeyMapStore keeps the chosen key set and the custom keys in QSettings, and how its
 * static lookups turn a key stroke into an action. The store tests share a fixture with one ini
 * file in a temporary directory: each puts a store on those settings, changes it or the stored
 * values, and compares what the store holds with what a second QSettings object reads. The lookup
 * tests need no settings and pass a KeyStroke with a CustomKeys value straight to the static
 * functions. The last of them makes its strokes from Qt key events and a real xkb layout.
 */
#include "keys/KeyMapStore.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "KeyEvents.h"
#include <gtest/gtest.h>

#include <memory>

namespace quillo {
namespace {

using A = AppAction;
using Key = KeyBinding::Key;
using M = KeyModifiers;

class KeyMapStoreTest : public ::testing::Test
{
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("Quillo.conf")); }
    QSettings &settings() { return *m_settings; }
    // The settings as the next run reads them from the file.
    std::unique_ptr<QSettings> reread()
    {
        // Values set so far may still be waiting in memory, so they are written out before a
        // second object opens the same path.
        m_settings->sync();
        return std::make_unique<QSettings>(path(), QSettings::IniFormat);
    }
    // A missing key reads as an empty string here, so a test that must tell absent from empty asks
    // contains() instead.
    QString stored(QAnyStringView key) { return reread()->value(key).toString(); }

    // The directory is declared before the settings because their initializer calls path().
    // Members are destroyed in reverse, so the settings are closed while the directory still
    // exists.
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings =
        std::make_unique<QSettings>(path(), QSettings::IniFormat);
};

TEST_F(KeyMapStoreTest, StoredKeySetsAreReadForgivingly)
{
    // Only the exact texts "logic" and "custom" select those sets. A different case, an unknown
    // name, a number or no value gives the quillo preset.
    const struct {
        QVariant stored;
        KeySet keySet;
    } cases[] = {
        {QVariant(), KeySet::preset(KeyPreset::quillo)},
        {QStringLiteral("logic"), KeySet::preset(KeyPreset::logic)},
        {QStringLiteral("custom"), KeySet::custom()},
        {QStringLiteral("Custom"), KeySet::preset(KeyPreset::quillo)},
        {QStringLiteral("standard"), KeySet::preset(KeyPreset::quillo)},
        {7, KeySet::preset(KeyPreset::quillo)},
    };
    for (const auto &c : cases) {
        // The value is written before the store is built, because the store takes its key set from
        // the settings it is given.
        settings().setValue(KeyMapStore::kPresetKey, c.stored);
        const KeyMapStore store(settings());
        EXPECT_EQ(store.keySet(), c.keySet) << c.stored.toString().toStdString();
        // No custom keys were saved, so even the "custom" case starts with default ones.
        EXPECT_EQ(store.custom(), CustomKeys{});
    }
}

TEST_F(KeyMapStoreTest, ChangingAKeyStartsCustomFromThePresetAndStoresIt)
{
    settings().setValue(KeyMapStore::kPresetKey, QStringLiteral("logic"));
    KeyMapStore store(settings());
    QSignalSpy changed(&store, &KeyMapStore::changed);

    // The first change made on a preset turns the key set into Custom with that preset as its
    // base, here logic. Passing nullopt on the next line unbinds an action.
    store.setBinding(A::playStop, KeyBinding(Key::special(36), {}));
    store.setBinding(A::trimEnd, std::nullopt);
    EXPECT_EQ(store.keySet(), KeySet::custom());
    EXPECT_EQ(store.custom().base, KeyPreset::logic);
    // A lower bound, so one change may signal more than once.
    EXPECT_GE(changed.count(), 2);
    EXPECT_EQ(stored(KeyMapStore::kPresetKey), "custom");
    // The exact text pins the stored format. A bound key is an object, an unbound action is the
    // word "unbound", and QJsonObject writes its keys in sorted order.
    EXPECT_EQ(
        stored(KeyMapStore::kCustomKey),
        R"({"base":"logic","overrides":{"editor.playStop":{"key":{"special":{"_0":36}},"modifiers":0},"editor.trimEnd":"unbound"},"version":1})");

    // The next run reads the same keys.
    const std::unique_ptr<QSettings> next = reread();
    const KeyMapStore again(*next);
    EXPECT_EQ(again.keySet(), KeySet::custom());
    EXPECT_EQ(again.custom(), store.custom());
    EXPECT_EQ(again.binding(A::playStop), KeyBinding(Key::special(36), {}));
    EXPECT_EQ(again.binding(A::trimEnd), std::nullopt);
    // This action has no override, so its key comes from the logic base; the quillo preset has
    // none for it.
    EXPECT_EQ(again.binding(A::toggleClick), KeyBinding(Key::physical(40), {}));

    // Back to the preset's key leaves no trace; resetting keeps Custom.
    store.setBinding(A::playStop, KeyBinding(Key::special(49), {}));
    store.resetBindings({A::trimEnd});
    EXPECT_EQ(store.keySet(), KeySet::custom());
    // The base outlives the last override, so an empty Custom still resolves to the logic keys.
    EXPECT_EQ(stored(KeyMapStore::kCustomKey), R"({"base":"logic","overrides":{},"version":1})");
}

TEST_F(KeyMapStoreTest, UnboundIsStoredOnlyWhereThePresetHasAKey)
{
    KeyMapStore store(settings());
    // The quillo preset has no key here, so unbinding already matches the base and no override is
    // needed.
    store.setBinding(A::toggleClick, std::nullopt);
    EXPECT_TRUE(store.custom().overrides.isEmpty());

    store.setKeySet(KeySet::preset(KeyPreset::logic));
    CustomKeys logic{KeyPreset::logic, {}};
    store.setCustom(logic);
    // Logic puts K on this action, so the same call now differs from the base. Without a stored
    // "unbound" the next read would bring K back.
    store.setBinding(A::toggleClick, std::nullopt);
    EXPECT_EQ(stored(KeyMapStore::kCustomKey),
              R"({"base":"logic","overrides":{"editor.toggleClick":"unbound"},"version":1})");
}

TEST_F(KeyMapStoreTest, CustomKeysWithOverridesKeepTheirBase)
{
    KeyMapStore store(settings());
    store.setBinding(A::trimStart, KeyBinding(Key::physical(32), {})); // base Standard
    // Choosing a preset leaves the custom keys alone; the effective keys are then the preset with
    // no overrides.
    store.setKeySet(KeySet::preset(KeyPreset::logic));
    EXPECT_EQ(store.effectiveKeys(), (CustomKeys{KeyPreset::logic, {}}));
    // Custom returns with its own base, quillo, although logic was the set in use just before.
    // Taking over the logic base would change the meaning of the saved override.
    store.setKeySet(KeySet::custom());
    EXPECT_EQ(store.custom().base, KeyPreset::quillo);
    EXPECT_EQ(store.binding(A::trimStart), KeyBinding(Key::physical(32), {}));
    EXPECT_EQ(stored(KeyMapStore::kPresetKey), "custom");
}

TEST_F(KeyMapStoreTest, FixedActionsAreNotChanged)
{
    KeyMapStore store(settings());
    QSignalSpy changed(&store, &KeyMapStore::changed);
    // Neither binding nor unbinding a fixed action has an effect: no signal, no switch to Custom
    // and nothing written.
    store.setBinding(A::undo, KeyBinding(Key::character("u"), M::command));
    store.setBinding(A::backUpCard, std::nullopt);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(store.keySet(), KeySet::preset(KeyPreset::quillo));
    EXPECT_FALSE(reread()->contains(KeyMapStore::kCustomKey));
}

TEST_F(KeyMapStoreTest, AFailedEncodingKeepsTheStoredKeys)
{
    KeyMapStore store(settings());
    // A valid change first, so there is stored text that the failing one could damage.
    store.setBinding(A::trimEnd, KeyBinding(Key::physical(32), {}));
    const QString before = stored(KeyMapStore::kCustomKey);
    ASSERT_FALSE(before.isEmpty());
    // 0xD800 is half of a surrogate pair. Alone it is no valid Unicode text, so these keys cannot
    // be encoded.
    store.setBinding(A::trimStart, KeyBinding(Key::character(QString(QChar(0xD800))), M::command));
    EXPECT_EQ(stored(KeyMapStore::kCustomKey), before);
    // The keys in memory stay as set.
    EXPECT_TRUE(store.custom().overrides.contains(A::trimStart));
}

// Builds a first press; the test for held keys sets isRepeat itself.
KeyStroke stroke(quint16 code, const char *characters, KeyModifiers modifiers)
{
    return KeyStroke{code, QString::fromUtf8(characters), modifiers, false};
}

TEST(KeyMapStoreLookupTest, ActionForKey)
{
    const CustomKeys standard;
    const CustomKeys logic{KeyPreset::logic, {}};
    // Modifiers count in most cases: the key of 1 opens pageTrim, but with Shift it finds nothing.
    // "+" is the exception and zooms in with or without Shift, since layouts differ in whether
    // Shift is needed to type it. Undo has a key in the preset but is not found by this lookup.
    const struct {
        const char *name;
        KeyStroke stroke;
        CustomKeys keys;
        std::optional<AppAction> action;
    } cases[] = {
        {"Ctrl + typed with Shift", stroke(24, "+", M::shift | M::command), standard, A::zoomIn},
        {"Ctrl + typed without Shift", stroke(24, "+", M::command), standard, A::zoomIn},
        {"Ctrl Shift Z is no undo", stroke(6, "z", M::shift | M::command), standard, std::nullopt},
        {"Ctrl Z: undo is not an editor key", stroke(6, "z", M::command), standard, std::nullopt},
        {"the key of 1", stroke(18, "1", {}), standard, A::pageTrim},
        {"the key of 1 with Shift", stroke(18, "!", M::shift), standard, std::nullopt},
        {"Space", stroke(49, " ", {}), standard, A::playStop},
        {"Logic Shift Space", stroke(49, " ", M::shift), logic, A::restartSlice},
        {"Up, first of several", stroke(126, "", {}), standard, A::restartSlice},
        {"Esc", stroke(53, "\x1b", {}), standard, A::escape},
        {"R with Shift", stroke(15, "r", M::shift), standard, A::reverseSample},
        {"Logic K", stroke(40, "k", {}), logic, A::toggleClick},
        {"unknown key", stroke(KeyStroke::kNoKeyCode, "", {}), standard, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The modifiers are passed apart from the stroke, so the same key can be looked up with
        // fewer modifiers than were held.
        EXPECT_EQ(KeyMapStore::actionForKey(c.stroke, c.stroke.modifiers, c.keys), c.action);
    }
}

TEST(KeyMapStoreLookupTest, EditorAndPluginWindowRetries)
{
    const CustomKeys standard;
    // The editor lookup tries the held modifiers first and then may drop Shift and Alt:
    // Alt+Shift+Up has no binding, so it ends at plain Up, restartSlice. Shift+R has a binding of
    // its own and is found before anything is dropped. Ctrl is not dropped, and Shift+S does not
    // fall back to S. In these cases the plugin window answers just to plain Space and Return.
    const struct {
        const char *name;
        KeyStroke stroke;
        std::optional<AppAction> editor;
        std::optional<AppAction> pluginWindow;
    } cases[] = {
        {"Space", stroke(49, " ", {}), A::playStop, A::playStop},
        {"Return", stroke(36, "\r", {}), A::playResult, A::playResult},
        {"Alt Left drops Alt", stroke(123, "", M::option), A::previousSlice, std::nullopt},
        {"Alt Shift Up drops both", stroke(126, "", M::option | M::shift), A::restartSlice,
         std::nullopt},
        {"Shift Left drops Shift", stroke(123, "", M::shift), A::previousSlice, std::nullopt},
        {"Shift I is trim start", stroke(34, "i", M::shift), A::trimStart, std::nullopt},
        {"Shift S is no snap", stroke(1, "s", M::shift), std::nullopt, std::nullopt},
        {"Shift R stays reverse sample", stroke(15, "r", M::shift), A::reverseSample, std::nullopt},
        {"Ctrl I finds nothing", stroke(34, "i", M::command), std::nullopt, std::nullopt},
        {"I", stroke(34, "i", {}), A::trimStart, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyMapStore::editorActionForKey(c.stroke, standard), c.editor);
        EXPECT_EQ(KeyMapStore::pluginWindowActionForKey(c.stroke, standard), c.pluginWindow);
    }
    KeyStroke repeated = stroke(49, " ", {});
    repeated.isRepeat = true;
    // The same stroke gives playStop on its first press, so holding Space does not keep toggling
    // playback.
    EXPECT_EQ(KeyMapStore::pluginWindowActionForKey(repeated, standard), std::nullopt);
}

TEST(KeyMapStoreLookupTest, RealKeyPressesFindTheirActions)
{
    const CustomKeys standard;
    namespace xkb = test::xkb;
    // The physical keys follow the position: on AZERTY the key of "m" sits elsewhere, the
    // page keys stay on the digit row.
    const XkbLayout fr = test::keyboard("fr");
    const auto action = [&](quint32 code, Qt::KeyboardModifiers modifiers) {
        return KeyMapStore::editorActionForKey(
            KeyMapStore::keyPress(test::keyPress(code, modifiers), fr), standard);
    };
    // Unshifted, this key types "&" on AZERTY; the page is still found because its binding goes by
    // key position.
    EXPECT_EQ(action(xkb::one, Qt::NoModifier), A::pageTrim);
    EXPECT_EQ(action(xkb::m, Qt::NoModifier), A::addMarker);
    EXPECT_EQ(action(xkb::forwardDelete, Qt::NoModifier), A::deleteSlice);
    // The keypad modifier that Qt adds must not count as a held modifier, or keypad Enter would
    // miss the plain Return action.
    EXPECT_EQ(action(xkb::keypadEnter, Qt::KeypadModifier), A::playResult);
    // On AZERTY Ctrl plus the key right of 0 types "=", read as "+".
    EXPECT_EQ(action(xkb::equal, Qt::ControlModifier), A::zoomIn);
}

} // namespace
} // namespace quillo
