/*
 * Pins the tables of the two key presets and the rules between them. The quillo preset is checked
 * label by label, and logic is then checked as quillo plus a short list of changes. Labels come
 * from the fallback set, so the result does not depend on the keyboard of the machine that runs
 * the tests. The remaining tests cover clashes between editor keys and the raw names and order of
 * presets and key sets.
 */
#include "keys/KeyPreset.h"

#include "keys/KeyLabels.h"
#include "keys/KeyMapStore.h"

#include <QSet>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using A = AppAction;

QString labelOf(KeyPreset preset, AppAction action)
{
    // An action may have no key at all, which shows as "(none)" so it can stand in the same table
    // as the others.
    const std::optional<KeyBinding> binding = preset.binding(action);
    return binding ? binding->label(KeyLabels::fallback().keys) : QStringLiteral("(none)");
}

TEST(KeyPresetTest, StandardTableOnAUsLayout)
{
    // The array is indexed by the action's value, so a new action needs its label at exactly its
    // own place. One added in the middle shifts all labels after it.
    const char *const labels[AppAction::kCount] = {
        "Ctrl+B",
        "Ctrl+E",
        "Ctrl+R",
        "Ctrl+1",
        "Ctrl+2",
        "Ctrl+3",
        "Ctrl+4",
        "Ctrl+5",
        "Ctrl+,",
        "Return",
        "Ctrl+K",
        "Ctrl+F",
        "↑",
        "↓",
        "←",
        "→",
        "Return",
        "Space",
        "Esc",
        "↑",
        "↓",
        "Esc",
        "1",
        "2",
        "3",
        "4",
        "5",
        "Space",
        "↑",
        "↑",
        "↓",
        "←",
        "→",
        "Return",
        "Esc",
        "⌫",
        "R",
        "Shift+R",
        "Ctrl++",
        "Ctrl+−",
        "Ctrl+0",
        "Ctrl+Z",
        "Ctrl+Shift+Z",
        "M",
        "I",
        "O",
        "N",
        "L",
        "Z",
        "X",
        "S",
        "K",
        "(none)",
        "⇥",
        "Shift+⇥",
        "Home",
        "End",
        "Super+Ctrl+F",
        "Ctrl+Shift+E",
        "Ctrl+Return",
        "Ctrl+Alt+0",
        "F",
        "Ctrl+Shift+R",
    };
    // There are 63 actions and one of them has no key.
    EXPECT_EQ(KeyPreset::defaultBindings().size(), 62);
    for (AppAction action : AppAction::allCases())
        EXPECT_EQ(labelOf(KeyPreset::quillo, action), QString::fromUtf8(labels[action]))
            << action.id().toStdString();
}

TEST(KeyPresetTest, LogicChangesSevenKeys)
{
    const QHash<AppAction, QString> changed{
        {A::restartSlice, "Shift+Space"},
        {A::zoomIn, "Ctrl+→"},
        {A::zoomOut, "Ctrl+←"},
        {A::addMarker, "Ctrl+T"},
        {A::toggleLoopPreview, "C"},
        {A::toggleLearn, "Ctrl+L"},
        {A::toggleClick, "K"},
    };
    EXPECT_EQ(KeyPreset::logicOverrides().size(), 7);
    for (AppAction action : AppAction::allCases()) {
        // An action outside the list must keep its quillo label, so an accidental extra change in
        // logic fails too.
        const QString expected = changed.value(action, labelOf(KeyPreset::quillo, action));
        EXPECT_EQ(labelOf(KeyPreset::logic, action), expected) << action.id().toStdString();
    }
    // Six of the seven overrides replace a key and toggleClick gains one: 62 + 1 = 63.
    EXPECT_EQ(KeyPreset(KeyPreset::logic).bindings().size(), 63);
    EXPECT_EQ(KeyPreset(KeyPreset::logic).binding(A::reverseSlice),
              KeyBinding(KeyBinding::Key::physical(15), {}));
}

TEST(KeyPresetTest, NoTwoEditorActionsShareAKey)
{
    for (KeyPreset preset : KeyPreset::allCases()) {
        QSet<KeyBinding> seen;
        // Just the editor keys have to be distinct; across the whole table labels such as Space
        // and Return occur more than once.
        for (AppAction action : AppAction::editorKeyActions()) {
            if (const std::optional<KeyBinding> binding = preset.binding(action)) {
                EXPECT_FALSE(seen.contains(*binding)) << action.id().toStdString();
                seen.insert(*binding);
            }
        }
    }
}

TEST(KeyPresetTest, RawValuesAndOrder)
{
    EXPECT_EQ(KeyPreset(KeyPreset::quillo).rawValue(), "quillo");
    EXPECT_EQ(KeyPreset::fromRawValue(u"logic"), KeyPreset::logic);
    // Names match exactly, including case. "custom" names a key set, not a preset.
    for (const char16_t *raw : {u"standard", u"Logic", u"custom", u""})
        EXPECT_FALSE(KeyPreset::fromRawValue(raw));
    EXPECT_EQ(KeyPreset::allCases(), (QList<KeyPreset>{KeyPreset::quillo, KeyPreset::logic}));
    const QList<KeySet> &sets = KeySet::allCases();
    // A wrong size stops the test here, before the list is indexed.
    ASSERT_EQ(sets.size(), 3);
    EXPECT_EQ(sets[0], KeySet::preset(KeyPreset::quillo));
    EXPECT_EQ(sets[1], KeySet::preset(KeyPreset::logic));
    EXPECT_EQ(sets[2], KeySet::custom());
    EXPECT_EQ(sets[2].rawValue(), "custom");
}

} // namespace
} // namespace quillo
