/*
 * Follows the learn key from the key map to the button's tooltip. midiLearnKeyLabel looks up the
 * binding of AppAction::toggleLearn in a KeyMapStore and prints it with the given KeyLabels; the
 * result travels in an M8MIDILearnContext to the button, whose text is checked both off and on.
 * The table rows differ in how they change a fresh store and in which layout prints the key.
 */
#include "midi/MIDILearnKeyLabel.h"

#include "design/M8MIDILearnControls.h"
#include "design/M8MIDILearnKey.h"
#include "keys/KeyLabels.h"
#include "keys/KeyMapStore.h"
#include "support/TestTree.h"

#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace quillo {
namespace {

const QString kOffTail = QStringLiteral(": assign knobs and switches to a MIDI controller");
const QString kOnHead = QStringLiteral("MIDI learn is on: click a knob or switch, then move a "
                                       "control on your MIDI device. Delete forgets, Escape");

// The learn button as the editor shows it: its help names the key the key map gives
// "editor.toggleLearn", printed with the keyboard's labels, and follows an unbinding.
TEST(MIDILearnKeyLabelTest, TheLearnButtonNamesTheKeyOfTheKeyMap)
{
    struct Case {
        const char *name;
        std::function<void(KeyMapStore &)> setUp;
        KeyLabels layout;
        std::optional<QString> label;
    };
    // This layout relabels just key code 40. The preset row uses it too and still expects
    // "Ctrl+L", since a character binding does not go through the physical key labels.
    KeyLabels cyrillic;
    cyrillic.keys.insert(40, QStringLiteral("Л"));
    const Case cases[] = {
        {"standard keys, a physical key as the fallback labels print it", [](KeyMapStore &) {},
         KeyLabels{}, QStringLiteral("K")},
        {"standard keys on a layout of its own", [](KeyMapStore &) {}, cyrillic,
         QStringLiteral("Л")},
        {"the other preset: a character with Ctrl",
         [](KeyMapStore &keys) { keys.setKeySet(KeySet::preset(KeyPreset::logic)); }, cyrillic,
         QStringLiteral("Ctrl+L")},
        {"a custom key",
         [](KeyMapStore &keys) {
             keys.setBinding(AppAction::toggleLearn,
                             KeyBinding(KeyBinding::Key::special(115), KeyModifiers::shift));
         },
         KeyLabels{}, QStringLiteral("Shift+Home")},
        {"unbound",
         [](KeyMapStore &keys) { keys.setBinding(AppAction::toggleLearn, std::nullopt); },
         KeyLabels{}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree and settings file for each row keep one row's binding from reaching the next.
        test::TestTree tree;
        QSettings defaults(tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat);
        KeyMapStore keys(defaults);
        c.setUp(keys);
        const std::optional<QString> label = midiLearnKeyLabel(keys, c.layout);
        EXPECT_EQ(label, c.label);

        QWidget editor;
        // The button is not handed the label or this object. The shared parent widget is what
        // links them, so both must be created under the same editor.
        auto *environment = new M8MIDILearnKey(&editor);
        auto *button = new M8MIDILearnButton(&editor);
        M8MIDILearnContext context;
        context.learnKey = label;
        environment->setContext(context);
        const QSize off = button->sizeHint();
        // With "K" the tooltip starts "MIDI learn (K): assign"; unbound, the brackets go as well
        // and it starts "MIDI learn: assign".
        EXPECT_EQ(button->toolTip(),
                  QStringLiteral("MIDI learn") +
                      (label ? QStringLiteral(" (") + *label + QStringLiteral(")") : QString()) +
                      kOffTail);
        button->setOn(true);
        // With "K" the text closes with "Escape or K ends", unbound with "Escape ends".
        EXPECT_EQ(button->toolTip(), kOnHead +
                                         (label ? QStringLiteral(" or ") + *label : QString()) +
                                         QStringLiteral(" ends"));
        EXPECT_EQ(button->sizeHint(), off) << "as wide on as off";
    }
}

} // namespace
} // namespace quillo
