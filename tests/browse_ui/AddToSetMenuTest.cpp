/*
 * Checks the menu that offers the tree of sample sets, by its structure, by the callbacks its
 * actions run and by its keyboard handling. One helper flattens the menu into indented lines for
 * comparison, and another walks a path of titles to the action to trigger. The first two tests
 * work on the menu without showing it, while the keyboard test pops it up because highlighting and
 * focus need a live window.
 */
#include "browse/ui/AddToSetMenu.h"

#include <QAccessible>
#include <QAction>
#include <QTest>

#include <gtest/gtest.h>

namespace quillo {
namespace {

// Each call makes a fresh id. Children are stored as copies that keep their ids, so a test can
// still use deep.id to name the set nested inside another.
SampleSet namedSampleSet(const QString &name, QList<SampleSet> children = {})
{
    SampleSet set;
    set.id = QUuid::createUuid();
    set.name = name;
    set.children = std::move(children);
    return set;
}

// The menu as lines: an action's text, "—" for a divider, a submenu's title followed by its
// lines indented by two spaces.
QStringList menuTree(const QMenu &menu, const QString &indent = {})
{
    QStringList lines;
    for (const QAction *action : menu.actions()) {
        // Dividers are sorted out before the text is read. A submenu is written with its own
        // title, and the recursion adds two spaces per level: "KICKS >", then "  808 >", then "
        // SUB BASS".
        if (action->isSeparator()) {
            lines << indent + QStringLiteral("—");
        } else if (const QMenu *sub = action->menu()) {
            lines << indent + sub->title() + QStringLiteral(" >");
            lines << menuTree(*sub, indent + QStringLiteral("  "));
        } else {
            lines << indent + action->text();
        }
    }
    return lines;
}

// The action at a path of titles through the submenus.
QAction *actionAtPath(const QMenu &menu, const QStringList &path)
{
    for (QAction *action : menu.actions()) {
        // Titles are compared exactly as displayed, in capitals and with any target mark. The
        // first match decides: if the path goes on but the entry has no submenu, the result is
        // null and later entries are not tried.
        const QString text = action->menu() ? action->menu()->title() : action->text();
        if (text != path.first())
            continue;
        if (path.size() == 1)
            return action;
        return action->menu() ? actionAtPath(*action->menu(), path.mid(1)) : nullptr;
    }
    return nullptr;
}

TEST(AddToSetMenuTest, MirrorsTheSetTreeMarksTheTargetAndEndsWithNewSet)
{
    const SampleSet deep = namedSampleSet(QStringLiteral("sub bass"));
    const SampleSet eight = namedSampleSet(QStringLiteral("808"), {deep});
    const SampleSet kicks = namedSampleSet(QStringLiteral("Kicks"), {eight});
    const SampleSet vox = namedSampleSet(QStringLiteral("Vox"));

    // Names show in capitals. A set with subsets becomes a submenu that begins with "ADD TO" its
    // name and a divider, since its title cannot be chosen; a set without subsets is a plain
    // entry. The divider before NEW SET… appears when there is at least one set.
    struct MenuTreeCase {
        const char *name;
        QList<SampleSet> sets;
        std::optional<QUuid> target;
        QStringList lines;
    };
    const MenuTreeCase cases[] = {
        {"no sets: only NEW SET…, no divider", {}, std::nullopt, {QStringLiteral("NEW SET…")}},
        {"a plain set is the target",
         {vox},
         vox.id,
         {QStringLiteral("VOX  ● TARGET"), QStringLiteral("—"), QStringLiteral("NEW SET…")}},
        // The submenu's title carries the mark, its first item never does.
        {"nested, the target has subsets",
         {kicks, vox},
         kicks.id,
         {QStringLiteral("KICKS  ● TARGET >"), QStringLiteral("  ADD TO KICKS"),
          QStringLiteral("  —"), QStringLiteral("  808 >"), QStringLiteral("    ADD TO 808"),
          QStringLiteral("    —"), QStringLiteral("    SUB BASS"), QStringLiteral("VOX"),
          QStringLiteral("—"), QStringLiteral("NEW SET…")}},
        {"the target deep inside",
         {kicks},
         deep.id,
         {QStringLiteral("KICKS >"), QStringLiteral("  ADD TO KICKS"), QStringLiteral("  —"),
          QStringLiteral("  808 >"), QStringLiteral("    ADD TO 808"), QStringLiteral("    —"),
          QStringLiteral("    SUB BASS  ● TARGET"), QStringLiteral("—"),
          QStringLiteral("NEW SET…")}},
    };
    for (const MenuTreeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Both callbacks are left empty, as nothing is triggered here.
        const AddToSetMenu menu(c.sets, c.target, {}, {});
        EXPECT_EQ(menu.title(), QStringLiteral("ADD TO SET"));
        EXPECT_EQ(menuTree(menu), c.lines);
    }
}

TEST(AddToSetMenuTest, ChoosingRunsTheEmbeddersActionWithTheSetAtAnyDepth)
{
    const SampleSet deep = namedSampleSet(QStringLiteral("sub bass"));
    const SampleSet eight = namedSampleSet(QStringLiteral("808"), {deep});
    const SampleSet kicks = namedSampleSet(QStringLiteral("Kicks"), {eight});
    const SampleSet vox = namedSampleSet(QStringLiteral("Vox"));
    // The menu's callbacks hold references to these two, so they are declared ahead of it and
    // outlive it.
    QList<QUuid> chosen;
    int newSets = 0;
    const AddToSetMenu menu(
        {kicks, vox}, std::nullopt, [&] { ++newSets; },
        [&](const QUuid &id) { chosen.append(id); });

    struct MenuChoiceCase {
        const char *name;
        QStringList path;
        std::optional<QUuid> chooses;
    };
    const MenuChoiceCase cases[] = {
        {"a plain set", {QStringLiteral("VOX")}, vox.id},
        {"a set with subsets, through its first item",
         {QStringLiteral("KICKS"), QStringLiteral("ADD TO KICKS")},
         kicks.id},
        {"a subset",
         {QStringLiteral("KICKS"), QStringLiteral("808"), QStringLiteral("ADD TO 808")},
         eight.id},
        {"two levels down",
         {QStringLiteral("KICKS"), QStringLiteral("808"), QStringLiteral("SUB BASS")},
         deep.id},
        // A submenu's title is not a choice.
        {"the title of a set with subsets", {QStringLiteral("KICKS")}, std::nullopt},
    };
    for (const MenuChoiceCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so a leftover id cannot pass for a choice. The count of new sets
        // is deliberately kept across the loop: 0 afterwards shows that no path to a set ran the
        // other callback.
        chosen.clear();
        QAction *action = actionAtPath(menu, c.path);
        ASSERT_NE(action, nullptr);
        action->trigger();
        if (c.chooses)
            EXPECT_EQ(chosen, QList<QUuid>{*c.chooses});
        else
            EXPECT_TRUE(chosen.isEmpty());
    }
    EXPECT_EQ(newSets, 0);
    actionAtPath(menu, {QStringLiteral("NEW SET…")})->trigger();
    EXPECT_EQ(newSets, 1);
    // The last case chose nothing, so the list was already empty; NEW SET… must not add an id to
    // it.
    EXPECT_EQ(chosen.size(), 0);
}

// With two sets the arrows move the highlighted entry, which assistive technology reads as the
// menu's focused item, and Return chooses it.
TEST(AddToSetMenuTest, TheArrowsMoveAndReturnChooses)
{
    const SampleSet kicks = namedSampleSet(QStringLiteral("Kicks"));
    const SampleSet vox = namedSampleSet(QStringLiteral("Vox"));
    QList<QUuid> chosen;
    AddToSetMenu menu({kicks, vox}, std::nullopt, {}, [&](const QUuid &id) { chosen.append(id); });
    menu.popup(QPoint(0, 0));
    // Keys are sent once the popup is on screen, since the menu handles them as a live window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QAccessibleInterface *entries = QAccessible::queryAccessibleInterface(&menu);
    // No entry is active right after the popup opens; an empty text stands for that, and the first
    // Down then lands on the first entry.
    const auto highlighted = [&] {
        return menu.activeAction() ? menu.activeAction()->text() : QString();
    };
    QTest::keyClick(&menu, Qt::Key_Down);
    EXPECT_EQ(highlighted(), "KICKS");
    QTest::keyClick(&menu, Qt::Key_Down);
    EXPECT_EQ(highlighted(), "VOX");
    // Gathers the names of the focused children, so the comparison fails both when VOX lacks the
    // state and when a second entry has it too.
    QStringList focused;
    for (int i = 0; i < entries->childCount(); ++i)
        if (entries->child(i)->state().focused)
            focused << entries->child(i)->text(QAccessible::Name);
    EXPECT_EQ(focused, QStringList{"VOX"});
    // Moving back up makes Return choose KICKS, which proves that the current highlight counts and
    // not the last entry reached.
    QTest::keyClick(&menu, Qt::Key_Up);
    EXPECT_EQ(highlighted(), "KICKS");
    QTest::keyClick(&menu, Qt::Key_Return);
    EXPECT_EQ(chosen, QList<QUuid>{kicks.id});
}

} // namespace
} // namespace quillo
