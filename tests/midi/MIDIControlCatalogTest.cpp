/*
 * Checks the catalog of controls that a MIDI binding can name: lookup by exact id, the make-up of
 * the control list and the list of editor actions. Lookup spans both lists, while controls()
 * itself holds no action. The last test ties each action back to AppAction, so ids, titles and
 * order must stay in step with that enum.
 */
#include "midi/MIDIControlCatalog.h"

#include "keys/AppAction.h"
#include "keys/KeyMapStore.h"
#include "support/TestTree.h"

#include <QSet>
#include <QSettings>

#include <gtest/gtest.h>

#include <map>

namespace quillo {
namespace {

using Control = MIDIControlCatalog::Control;
using Kind = Control::Kind;

TEST(MIDIControlCatalogTest, LooksUpExactIdsControlsFirst)
{
    struct Case {
        QString id;
        std::optional<Control> expected;
    };
    // The misses show how strict the match is: a null id, another letter case and an action id
    // without its "action." prefix find nothing.
    const Case cases[] = {
        {QStringLiteral("trim.start"), Control{"trim.start", "Trim start", "TRIM", Kind::edge}},
        {QStringLiteral("action.editor.undo"),
         Control{"action.editor.undo", "Undo", "ACTION", Kind::action}},
        {QStringLiteral("output.compSidechainHPF"),
         Control{"output.compSidechainHPF", "Comp SC HPF", "OUTPUT", Kind::knob}},
        {QStringLiteral("output.tapeWowFlutter"),
         Control{"output.tapeWowFlutter", "Tape wow", "OUTPUT", Kind::knob}},
        {QStringLiteral("markers.even"), Control{"markers.even", "Even", "SLICE", Kind::knob}},
        {QStringLiteral("snapToZero"),
         Control{"snapToZero", "Snap to zero", "TRIM · SLICE", Kind::toggle}},
        {QStringLiteral("preview.loop"),
         Control{"preview.loop", "Loop preview", "EDITOR", Kind::toggle}},
        {QStringLiteral("action.editor.escape"), std::nullopt},
        {QStringLiteral("action.app.backUpCard"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("Trim.start"), std::nullopt},
        {QStringLiteral("editor.undo"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MIDIControlCatalog::control(c.id), c.expected) << c.id.toStdString();
}

TEST(MIDIControlCatalogTest, HoldsTwoEdgesFourteenTogglesAndFortySevenKnobsOnce)
{
    std::map<Kind, int> kinds;
    // The set drops duplicates, so 63 entries in both list and set prove that no id occurs twice.
    QSet<QString> ids;
    for (const Control &c : MIDIControlCatalog::controls()) {
        ++kinds[c.kind];
        ids.insert(c.id);
    }
    EXPECT_EQ(MIDIControlCatalog::controls().size(), 63);
    EXPECT_EQ(ids.size(), 63);
    EXPECT_EQ(kinds[Kind::edge], 2);
    EXPECT_EQ(kinds[Kind::toggle], 14);
    EXPECT_EQ(kinds[Kind::knob], 47);
    // operator[] inserts a zero for a missing kind, so this reads 0 when no action is in the list.
    EXPECT_EQ(kinds[Kind::action], 0);
}

TEST(MIDIControlCatalogTest, OffersTwentyTwoEditorActionsInCaseOrderWhateverThePreset)
{
    // The first use comes after the keys changed: the list must not follow them.
    test::TestTree tree;
    QSettings defaults(tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat);
    KeyMapStore keys(defaults);
    keys.setKeySet(KeySet::preset(KeyPreset::logic));

    const QList<Control> &actions = MIDIControlCatalog::actions();
    ASSERT_EQ(actions.size(), 22);
    EXPECT_EQ(actions.first(),
              (Control{"action.editor.page.trim", "TRIM page", "ACTION", Kind::action}));
    EXPECT_EQ(actions.last().id, "action.editor.selectPreviousSlice");
    EXPECT_EQ(actions.last().name, "Select the previous slice");
    // Starts below case 0, so the first action can pass. Strict growth from there rules out
    // duplicates as well as a wrong order.
    int previous = -1;
    for (const Control &c : actions) {
        // Cuts the seven characters of "action.": "action.editor.undo" is looked up as
        // "editor.undo".
        const std::optional<AppAction> action = AppAction::fromId(c.id.mid(7));
        ASSERT_TRUE(action) << c.id.toStdString();
        EXPECT_GT(int(AppAction::Case(*action)), previous) << c.id.toStdString();
        previous = int(AppAction::Case(*action));
        EXPECT_EQ(c.name, action->title());
        EXPECT_NE(*action, AppAction::escape);
    }
}

} // namespace
} // namespace quillo
