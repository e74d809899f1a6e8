/*
 * Checks the table of shortcut lines and what is made from it: the lookup of a line by section and
 * text, the cap shown for a key under a given key map and layout, and the groups built for display
 * and for search. The tests call static functions of ShortcutRow with key maps and labels built in
 * place, so none depends on another or on a stored setting. Titles, counts and texts are written
 * out here, so adding or rewording a line in the table means changing them too.
 */
#include "app/settings/ShortcutRow.h"

#include "keys/KeyMapStore.h"
#include "remote/M8KeyMappingRow.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

using A = AppAction;
using Key = ShortcutRow::Key;
using M = KeyModifiers;

TEST(ShortcutRowTest, TableHasItsSectionsAndEveryActionInOrder)
{
    const QList<ShortcutRow::Section> &table = ShortcutRow::table();
    QStringList titles;
    QList<qsizetype> counts;
    for (const ShortcutRow::Section &section : table) {
        titles.append(section.title);
        counts.append(section.rows.size());
    }
    EXPECT_EQ(titles, QStringList({"App", "Browse", "Restore", "Remote", "Sample editor"}));
    EXPECT_EQ(counts, QList<qsizetype>({7, 12, 1, 16, 34}));

    // Occurrences are counted, not just noted, because the four browse actions below must stand on
    // exactly two lines.
    QHash<AppAction, int> seen;
    for (const ShortcutRow::Section &section : table) {
        for (const ShortcutRow &row : section.rows) {
            for (AppAction action : ShortcutRow::actions(row.keys))
                ++seen[action];
        }
    }
    // value() gives 0 for an action on no line, so a new action without a line fails here with its
    // id.
    for (AppAction action : AppAction::allCases())
        EXPECT_GE(seen.value(action), 1) << action.id().toStdString();
    for (AppAction twice : {A::browseUp, A::browseDown, A::browseEnter, A::browseOpen})
        EXPECT_EQ(seen.value(twice), 2) << twice.id().toStdString();

    // Remote: the click line, then the M8 keys in their order with their key codes.
    const QList<ShortcutRow> &remote = table[3].rows;
    EXPECT_EQ(remote[0].keys, QList<Key>({Key::gesture("Click")}));
    // The click line takes index 0, so mapping i stands at row i + 1: mapping 0 is row 1, "M8 UP".
    // The 16 rows counted above must leave room for all mappings.
    for (qsizetype i = 0; i < M8KeyMappingRow::all().size(); ++i) {
        const M8KeyMappingRow &mapping = M8KeyMappingRow::all()[i];
        QList<Key> keys;
        for (quint16 code : mapping.keyCodes)
            keys.append(Key::keyCode(code));
        EXPECT_EQ(remote[i + 1].keys, keys);
        EXPECT_EQ(remote[i + 1].text, ShortcutRow::remoteKeyDescription(mapping.function));
    }
    // The loop would accept whatever remoteKeyDescription returns, so a few texts are pinned
    // literally.
    EXPECT_EQ(remote[1].text, "M8 UP");
    EXPECT_EQ(remote[9].text, "M8 OPTION and EDIT together");
    EXPECT_EQ(remote[13].text, "Keyjazz velocity down; with Alt in steps of 1");
    EXPECT_EQ(table[4].rows.first().text, "Show the TRIM, SLICE, LOOP, FX or OUTPUT page");
    EXPECT_EQ(table[4].rows.last().text,
              "In the editor: back to the main window; elsewhere: to the open editor");
}

TEST(ShortcutRowTest, FindsLinesAndTheirActions)
{
    const std::optional<ShortcutRow> zoom =
        ShortcutRow::find("Sample editor", "Zoom in, out, reset");
    ASSERT_TRUE(zoom);
    EXPECT_EQ(ShortcutRow::actions(zoom->keys),
              QList<AppAction>({A::zoomIn, A::zoomOut, A::zoomReset}));
    // Section and text must both match, and the text also by case.
    EXPECT_FALSE(ShortcutRow::find("App", "Zoom in, out, reset"));
    EXPECT_FALSE(ShortcutRow::find("Sample editor", "zoom in, out, reset"));
    // A gesture has no action, so two keys give a list of one.
    EXPECT_EQ(ShortcutRow::actions({Key::gesture("Click"), Key::action(A::undo)}),
              QList<AppAction>({A::undo}));
}

TEST(ShortcutRowTest, KeyCapsFollowTheKeyMapAndLayout)
{
    // One label is changed to see that caps come from the labels passed in, not from the US
    // layout.
    KeyLabels french = KeyLabels::fallback();
    french.keys[0] = "Q"; // where US prints A
    const CustomKeys standard;
    const CustomKeys logic{KeyPreset::logic, {}};
    CustomKeys custom;
    // A nullopt override means "no key". That differs from having no entry, where the preset's key
    // applies.
    custom.overrides.insert(A::playStop, std::nullopt);
    custom.overrides.insert(A::stage, KeyBinding(KeyBinding::Key::special(36), M::command));
    custom.overrides.insert(A::zoomOut, KeyBinding(KeyBinding::Key::character("-"), M::command));
    // The command flag prints as Ctrl and comes before Shift, whatever order the flags are joined
    // in: "Ctrl+Shift+Q".
    custom.overrides.insert(A::addMarker,
                            KeyBinding(KeyBinding::Key::physical(0), M::shift | M::command));
    // Code 99 has no label in this layout, so its cap keeps the modifiers and ends in "?".
    custom.overrides.insert(A::trimStart,
                            KeyBinding(KeyBinding::Key::physical(99), M::shift | M::command));
    custom.overrides.insert(A::setupNext, KeyBinding(KeyBinding::Key::special(36), {}));
    const std::optional<QString> dash = QStringLiteral("—");
    // A case with no `cap` expects nullopt, that is no cap at all. A placeholder, when given,
    // takes its place.
    const struct {
        const char *name;
        Key key;
        CustomKeys keys;
        std::optional<QString> placeholder;
        std::optional<QString> cap;
    } cases[] = {
        {"gesture", Key::gesture("Alt Click"), standard, {}, "Alt Click"},
        {"layout letter", Key::keyCode(0), standard, {}, "Q"},
        {"punctuation", Key::keyCode(27), standard, {}, "−"},
        {"left shift", Key::keyCode(56), standard, {}, "Left Shift"},
        {"forward delete", Key::keyCode(117), standard, {}, "⌦"},
        {"keypad", Key::keyCode(75), standard, {}, "Keypad ÷"},
        {"special", Key::keyCode(53), standard, {}, "Esc"},
        {"unknown code", Key::keyCode(200), standard, {}, "?"},
        {"no default", Key::action(A::toggleClick), standard, {}, std::nullopt},
        {"no default, placeholder", Key::action(A::toggleClick), standard, dash, "—"},
        {"logic default", Key::action(A::toggleClick), logic, {}, "K"},
        {"unbound", Key::action(A::playStop), custom, {}, std::nullopt},
        {"unbound, placeholder", Key::action(A::playStop), custom, dash, "—"},
        {"return with ctrl", Key::action(A::stage), custom, {}, "Ctrl+Return"},
        {"return alone", Key::action(A::setupNext), custom, {}, "Return"},
        {"minus", Key::action(A::zoomOut), custom, {}, "Ctrl+−"},
        {"physical on layout", Key::action(A::addMarker), custom, {}, "Ctrl+Shift+Q"},
        {"unlabelled physical", Key::action(A::trimStart), custom, {}, "Ctrl+Shift+?"},
        {"preset key", Key::action(A::backUpCard), standard, {}, "Ctrl+B"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShortcutRow::keyCap(c.key, c.keys, french, c.placeholder), c.cap);
    }
}

TEST(ShortcutRowTest, DisplaySectionsDropLinesWithoutCapsWhereSearchGroupsKeepThem)
{
    // Index 4 is the sample editor, the last of the five sections, so the size is asserted before
    // the first use.
    const auto editorRows = [](const QList<ShortcutSearch::Group> &groups) {
        return groups[4].rows;
    };
    const QList<ShortcutSearch::Group> shown =
        ShortcutRow::displaySections(CustomKeys{}, KeyLabels::fallback(), std::nullopt);
    ASSERT_EQ(shown.size(), 5);
    // Under the standard keys one of the 34 editor lines has no cap and is dropped. The Logic
    // preset below gives each line a cap, so all 34 stay.
    EXPECT_EQ(editorRows(shown).size(), 33);
    const QList<ShortcutSearch::Group> searched =
        ShortcutRow::searchGroups(CustomKeys{}, KeyLabels::fallback(), std::nullopt);
    EXPECT_EQ(editorRows(searched).size(), 34);
    // A line with five keys gives five caps, in the order of its keys.
    EXPECT_EQ(searched[0].rows[3].keys,
              QStringList({"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4", "Ctrl+5"}));
    EXPECT_EQ(ShortcutRow::displaySections(CustomKeys{KeyPreset::logic, {}}, KeyLabels::fallback(),
                                           std::nullopt)[4]
                  .rows.size(),
              34);
}

} // namespace
} // namespace quillo
