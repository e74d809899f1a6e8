/*
 * Drives the list of MIDI actions as a user would, by mouse, keyboard and accessibility interface,
 * and checks that its cells follow the router and the mapping store. The router holds whether
 * learning is on and which action is selected; the store holds the learned sources. A test changes
 * one of these or presses a cell, then reads roles, hints and texts back from the list. A cell can
 * be selected only while learning is on.
 */
#include "midi/ui/MIDIActionList.h"

#include "design/M8MIDILearnContext.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/LineText.h"
#include "midi/MIDIControlCatalog.h"
#include "midi/MIDIEditorRouter.h"
#include "midi/MIDIHub.h"
#include "midi/MIDIMappingStore.h"
#include "support/TestTree.h"

#include <QAccessible>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace quillo {
namespace {

using Role = M8MIDILearnContext::Role;

const QString kZoomIn = QStringLiteral("action.editor.zoomIn");

class MIDIActionListTest : public ::testing::Test
{
protected:
    // The order of the members matters: each is built from those above it and destroyed before
    // them, so the list goes first and the settings' directory last.
    test::TestTree tree;
    QSettings defaults{tree.path(QStringLiteral("settings.ini")), QSettings::IniFormat};
    MIDIMappingStore store{defaults};
    // The factory gives no backend, so the tests run without MIDI devices.
    MIDIHub hub{[](MIDIInputBackend::Callbacks) { return nullptr; }};
    MIDIEditorRouter router{store, hub};
    MIDIActionList list{store, router};

    std::vector<Role> roles() const
    {
        std::vector<Role> result;
        for (const MIDIActionCell *cell : list.cells())
            result.push_back(cell->role());
        return result;
    }
    // The id has to be one of the list's actions, as the cell is used without a check. A list that
    // was not shown has no layout yet, so the cell gets its preferred size first and the point (4,
    // 4) lies inside it.
    void click(const QString &id)
    {
        MIDIActionCell *cell = list.cell(id);
        cell->resize(cell->sizeHint());
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(4, 4));
    }
};

TEST_F(MIDIActionListTest, CellsFollowTheCatalogueInTwoColumns)
{
    const auto cells = list.cells();
    // The loop below indexes the catalogue by cell, so a wrong count has to stop the test.
    ASSERT_EQ(cells.size(), 22);
    const auto &actions = MIDIControlCatalog::actions();
    for (qsizetype i = 0; i < cells.size(); ++i)
        EXPECT_EQ(cells[i]->name(), actions[i].name);
    EXPECT_EQ(cells.front()->name(), QStringLiteral("TRIM page"));
    EXPECT_EQ(cells.back()->name(), QStringLiteral("Select the previous slice"));
    // Positions are valid once the list has a size and is shown, because the layout runs then.
    list.resize(440, list.sizeHint().height());
    list.show();
    // Cells fill row by row: 0 and 1 share the first row and 2 starts the next.
    EXPECT_EQ(cells[0]->y(), cells[1]->y());
    EXPECT_LT(cells[0]->x(), cells[1]->x());
    EXPECT_GT(cells[2]->y(), cells[0]->y());
}

TEST_F(MIDIActionListTest, ClicksSelectOnlyWhileLearning)
{
    const std::vector<Role> normal(22, Role::normal);
    EXPECT_EQ(list.hintText(),
              QStringLiteral("TURN ON MIDI LEARN, CLICK AN ACTION, PRESS A BUTTON"));
    EXPECT_EQ(roles(), normal);
    // Learning is off, so the click selects nothing; the tooltip tells the user what to turn on
    // first.
    click(kZoomIn);
    EXPECT_FALSE(router.selected());
    EXPECT_EQ(list.cell(kZoomIn)->toolTip(),
              QStringLiteral("Turn on MIDI LEARN to learn a button on this action"));

    router.setLearning(true);
    EXPECT_EQ(list.hintText(), QStringLiteral("CLICK AN ACTION, THEN PRESS A BUTTON OR A PAD"));
    EXPECT_EQ(roles(), std::vector<Role>(22, Role::mappable));
    EXPECT_EQ(list.cell(kZoomIn)->toolTip(),
              QStringLiteral("Select, then press a button or a pad on your MIDI device"));

    click(kZoomIn);
    EXPECT_EQ(router.selected(), kZoomIn);
    // Selecting an action does not learn anything yet; that takes a message from a device.
    EXPECT_FALSE(router.lastLearned());
    for (MIDIActionCell *cell : list.cells()) {
        // While learning, the other cells are mappable, but their outline stays normal, so just
        // the chosen cell is outlined as selected. Assistive technology gets the same state.
        const bool chosen = cell == list.cell(kZoomIn);
        EXPECT_EQ(cell->role(), chosen ? Role::selected : Role::mappable);
        EXPECT_EQ(cell->learnOutline().role(), chosen ? Role::selected : Role::normal);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(cell)->state().selected, chosen);
    }

    router.setLearning(false);
    EXPECT_EQ(roles(), normal);
    EXPECT_EQ(list.hintText(),
              QStringLiteral("TURN ON MIDI LEARN, CLICK AN ACTION, PRESS A BUTTON"));
}

// A cell acts only while learning; then the keyboard and assistive technology reach it too.
TEST_F(MIDIActionListTest, TabSpaceAndAssistiveTechnologyPressOnlyWhileLearning)
{
    MIDIActionCell *cell = list.cell(kZoomIn);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(cell);
    const QString press = QAccessibleActionInterface::pressAction();
    list.show();
    // The third round shows that turning learning off takes everything back, including the
    // selection made in the second.
    for (const bool learning : {false, true, false}) {
        SCOPED_TRACE(learning ? "learning" : "not learning");
        router.setLearning(learning);
        EXPECT_EQ(bool(cell->focusPolicy() & Qt::TabFocus), learning);
        // Learn off, the hint is the list's stop, and what it reads says what to do.
        const QList<QWidget *> stops = KeyboardFocus::tabStops(list);
        // With learning off no cell takes the Tab key, so without the hint line the keyboard could
        // not reach the list at all.
        EXPECT_EQ(stops.contains(list.hintLine()), !learning);
        EXPECT_FALSE(stops.isEmpty());
        // The press action is offered just when it has an effect.
        EXPECT_EQ(face->actionInterface()->actionNames().contains(press), learning);
        // The event goes straight to the cell whatever its focus policy, so the cell itself has to
        // ignore Space while learning is off.
        QTest::keyClick(cell, Qt::Key_Space);
        EXPECT_EQ(router.selected(), learning ? std::optional<QString>(kZoomIn) : std::nullopt);
    }
}

TEST_F(MIDIActionListTest, CellsShowTheSourceLearnedForTheirAction)
{
    const QString play = QStringLiteral("action.editor.playStop");
    EXPECT_EQ(list.cell(kZoomIn)->boundText(), QStringLiteral("—"));
    // The interface is fetched once and asked again after learning, so its value has to follow the
    // store and not be a copy from this moment.
    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(list.cell(kZoomIn));
    EXPECT_EQ(a11y->role(), QAccessible::Button);
    EXPECT_EQ(a11y->text(QAccessible::Name), QStringLiteral("Zoom in"));
    EXPECT_EQ(a11y->text(QAccessible::Value), QStringLiteral("Not learned"));

    // Channels are stored from 0 and shown from 1, so 0 reads CH 1 and 9 below reads CH 10.
    store.learn({0, MIDISource::Kind::note, 36}, kZoomIn, MIDIBinding::ToggleMode::momentary);
    store.learn({9, MIDISource::Kind::cc, 20}, play, MIDIBinding::ToggleMode::momentary);
    EXPECT_EQ(list.cell(kZoomIn)->boundText(), QStringLiteral("NOTE 36 · CH 1"));
    EXPECT_EQ(list.cell(play)->boundText(), QStringLiteral("CC 20 · CH 10"));
    EXPECT_EQ(a11y->text(QAccessible::Value), QStringLiteral("NOTE 36 · CH 1"));

    store.forget(kZoomIn);
    EXPECT_EQ(list.cell(kZoomIn)->boundText(), QStringLiteral("—"));
    // Forgetting one action leaves the sources of the others in place.
    EXPECT_EQ(list.cell(play)->boundText(), QStringLiteral("CC 20 · CH 10"));
}

} // namespace
} // namespace quillo
