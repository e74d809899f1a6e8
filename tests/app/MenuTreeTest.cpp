/*
 * Builds a real Qt menu bar, turns it into the plain tree of items that the conflict search takes,
 * and checks the tree first and then the searches over it. The tree is a separate list made at one
 * moment, so a shortcut set afterwards is looked for in a second tree made from the same bar.
 */
#include "app/settings/MenuTree.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace quillo::menu_tree {
namespace {

using Item = KeyConflict::MenuItem;

TEST(MenuTreeTest, AMenuBarBecomesTheTreeTheConflictSearchWalks)
{
    QMainWindow window;
    QMenu *file = window.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Backup Selected Card"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    // The separator must leave nothing behind: the File menu gets three entries here, and its node
    // is expected to have two children.
    file->addSeparator();
    QMenu *recent = file->addMenu(QStringLiteral("Open &Recent"));
    // Two title rules in one item: "&&" stands for a literal ampersand, and what follows the tab
    // is a shortcut hint, so the title has to come out as "Drums & Bass".
    recent->addAction(QStringLiteral("Drums && Bass\tCtrl+9"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_9));
    QMenu *view = window.menuBar()->addMenu(QStringLiteral("View"));
    QAction *fullScreen = view->addAction(QStringLiteral("Enter Full Screen"));
    fullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    fullScreen->setProperty(MenuTree::kTogglesFullScreenProperty, true);
    view->addAction(QString());

    const QList<Item> tree = MenuTree::fromMenuBar(*window.menuBar());
    // The sizes are asserted, not just expected, because the lines after them index into the
    // lists.
    ASSERT_EQ(tree.size(), 2);
    EXPECT_EQ(tree[0].title, "File");
    ASSERT_EQ(tree[0].children.size(), 2);
    EXPECT_EQ(tree[0].children[0].title, "Backup Selected Card");
    EXPECT_EQ(tree[0].children[0].shortcut, QKeySequence(Qt::CTRL | Qt::Key_B));
    EXPECT_EQ(tree[0].children[1].title, "Open Recent");
    ASSERT_EQ(tree[0].children[1].children.size(), 1);
    EXPECT_EQ(tree[0].children[1].children[0].title, "Drums & Bass");
    EXPECT_TRUE(tree[1].children[0].togglesFullScreen);
    EXPECT_FALSE(tree[0].children[0].togglesFullScreen);

    // The conflict search finds the owners in it, depth first; an untitled item is "a menu item".
    const KeyBinding ctrlB(KeyBinding::Key::character("b"), KeyModifiers::command);
    EXPECT_EQ(KeyConflict::menuOwner(ctrlB, tree, false), "Backup Selected Card");
    const KeyBinding ctrl9(KeyBinding::Key::character("9"), KeyModifiers::command);
    EXPECT_EQ(KeyConflict::menuOwner(ctrl9, tree, false), "Drums & Bass");
    // Until now this last View entry had neither a title nor a shortcut, so no search could name
    // it.
    view->actions().last()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    const KeyBinding ctrlJ(KeyBinding::Key::character("j"), KeyModifiers::command);
    EXPECT_EQ(KeyConflict::menuOwner(ctrlJ, MenuTree::fromMenuBar(*window.menuBar()), false),
              "a menu item");
}

} // namespace
} // namespace quillo::menu_tree
