#include "app/MainMenu.h"

#include "app/MainWindow.h"
#include "app/settings/MenuTree.h"
#include "browse/BrowseSessionViewModel.h"
#include "keys/KeyBinding.h"
#include "keys/KeyPreset.h"
#include "remote/M8RemoteViewModel.h"
#include "support/Wait.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include "ShellServices.h"
#include "ShortcutKeyPresses.h"
#include <gtest/gtest.h>

namespace quillo {
namespace {

using Item = MainMenu::Item;

QStringList titles(const QList<QAction *> &actions)
{
    QStringList texts;
    for (const QAction *action : actions)
        texts.append(action->isSeparator() ? QStringLiteral("-")
                                           : MenuTree::plainTitle(action->text()));
    return texts;
}

class MainMenuTest : public ::testing::Test
{
protected:
    test::ShellServices shell;
    MainWindow window{*shell.services};
    MainMenu &menu = *window.mainMenu();

    bool enabled(Item item) const { return menu.action(item)->isEnabled(); }
};

TEST_F(MainMenuTest, TheBarHoldsTheFiveMenusInOrderAndNoFileMenu)
{
    EXPECT_EQ(titles(window.menuBar()->actions()),
              (QStringList{"Quillo", "Actions", "Navigate", "Window", "Help"}));
    EXPECT_EQ(titles(menu.menu("Quillo")->actions()),
              (QStringList{"About Quillo", "Check for Updates…", "-", "Settings…", "-", "Quit"}));
    EXPECT_EQ(
        titles(menu.menu("Actions")->actions()),
        (QStringList{"Backup Selected Card", "Eject All", "-", "Refresh", "-", "Connect to M8"}));
    EXPECT_EQ(titles(menu.menu("Navigate")->actions()),
              (QStringList{"Backup", "Restore", "Browse", "Remote", "Settings"}));
    EXPECT_EQ(titles(menu.menu("Window")->actions()), (QStringList{"Sample Editor"}));
    EXPECT_EQ(titles(menu.menu("Help")->actions()), (QStringList{"Report a Problem…"}));
    EXPECT_EQ(menu.action(Item::quit)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(menu.action(Item::backupSelectedCard)->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_B));
    EXPECT_EQ(menu.action(Item::ejectAll)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_EQ(menu.action(Item::refresh)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
}

TEST_F(MainMenuTest, EnabledStatesFollowTheCardsTheUpdaterTheM8AndTheEditor)
{
    // No card, no update feed, no M8, no editor window.
    EXPECT_FALSE(enabled(Item::backupSelectedCard));
    EXPECT_FALSE(enabled(Item::ejectAll));
    EXPECT_TRUE(enabled(Item::refresh));
    EXPECT_EQ(enabled(Item::checkForUpdates), shell.updater->canCheckForUpdates());
    EXPECT_FALSE(enabled(Item::connectToM8));
    EXPECT_FALSE(enabled(Item::sampleEditor));
    for (Item item :
         {Item::showBackup, Item::showRestore, Item::showBrowse, Item::showRemote,
          Item::showSettings, Item::about, Item::settings, Item::quit, Item::reportProblem})
        EXPECT_TRUE(enabled(item)) << menu.action(item)->text().toStdString();

    // A card that is not an M8 card can be backed up but there is nothing to eject.
    shell.mountCard(QStringLiteral("OTHER"), QStringLiteral("AAAA-0001"), false);
    ASSERT_EQ(shell.cards->detectedCards().size(), 1);
    EXPECT_TRUE(enabled(Item::backupSelectedCard));
    EXPECT_FALSE(enabled(Item::ejectAll));

    shell.mountCard(QStringLiteral("M8"), QStringLiteral("BBBB-0002"));
    EXPECT_TRUE(enabled(Item::backupSelectedCard));
    EXPECT_TRUE(enabled(Item::ejectAll));

    shell.volumes.unmountAll();
    shell.rescan();
    EXPECT_FALSE(enabled(Item::backupSelectedCard));
    EXPECT_FALSE(enabled(Item::ejectAll));
}

TEST_F(MainMenuTest, KeysComeFromTheKeyMapAndFollowItsChanges)
{
    KeyMapStore &keys = *shell.keyMap;
    const Item keyed[] = {Item::settings,     Item::connectToM8, Item::showBackup,
                          Item::showRestore,  Item::showBrowse,  Item::showRemote,
                          Item::showSettings, Item::sampleEditor};
    const auto expectKeysOfTheMap = [&] {
        for (Item item : keyed) {
            const std::optional<KeyBinding> binding = keys.binding(*MainMenu::keyAction(item));
            EXPECT_EQ(menu.action(item)->shortcut(),
                      binding ? binding->keyboardShortcut() : QKeySequence())
                << menu.action(item)->text().toStdString();
        }
    };
    expectKeysOfTheMap();
    EXPECT_EQ(menu.action(Item::showBrowse)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_3));
    EXPECT_FALSE(menu.action(Item::settings)->shortcut().isEmpty());

    keys.setKeySet(KeySet::preset(KeyPreset::logic));
    expectKeysOfTheMap();

    // A customised key shows at once; a removed one leaves the item without a key.
    keys.setBinding(AppAction::showMainWindow,
                    KeyBinding::fromMenuItem(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_9)));
    EXPECT_EQ(menu.action(Item::sampleEditor)->shortcut(),
              QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_9));
    keys.setBinding(AppAction::showMainWindow, std::nullopt);
    EXPECT_TRUE(menu.action(Item::sampleEditor)->shortcut().isEmpty());
    expectKeysOfTheMap();
}

// Refresh reads the folder of this computer shown again: a file added and one grown in place
// (which no watch of the folder tells) show.
TEST_F(MainMenuTest, RefreshReadsTheShownFolderOfThisComputerAgain)
{
    test::TestTree &tree = shell.tree;
    for (const char *part : {"Songs", "Instruments"})
        tree.mkdir(QStringLiteral("Backups/M8_A/backup-2024-01-01-100000/") + part);
    tree.writeFile(QStringLiteral("Here/Kits/kick.wav"), "RIFF");
    BrowseSessionViewModel &browse = *shell.browse;
    const MacFolder kits{QUuid::createUuid(), tree.path(QStringLiteral("Here/Kits"))};
    browse.macFolders().append(kits);
    browse.reloadSets();
    ASSERT_TRUE(test::waitUntil([&] {
        return browse.availableSets().size() == 1 &&
               browse.sidebar().resolvedMacFolders().contains(kits.id);
    }));
    browse.openMacFolder(kits, browse.availableSets().first());
    ASSERT_TRUE(test::waitUntil([&] { return browse.currentNodes().size() == 1; }));

    QFile grown(tree.path(QStringLiteral("Here/Kits/kick.wav")));
    ASSERT_TRUE(grown.open(QIODevice::WriteOnly | QIODevice::Append));
    ASSERT_EQ(grown.write("more"), 4);
    grown.close();
    tree.writeFile(QStringLiteral("Here/Kits/snare.wav"), "RIFF");
    menu.action(Item::refresh)->trigger();
    EXPECT_TRUE(test::waitUntil([&] {
        const QList<FileNode> rows = browse.currentNodes();
        return rows.size() == 2 && std::any_of(rows.cbegin(), rows.cend(), [](const FileNode &n) {
                   return n.name == u"kick.wav" && n.fileSize == 8;
               });
    }));
}

TEST_F(MainMenuTest, ItemsSelectTabsRequestAProblemReportAndOpenSettings)
{
    const std::pair<Item, MainTab> navigate[] = {{Item::showRestore, MainTab::restore},
                                                 {Item::showBrowse, MainTab::browse},
                                                 {Item::showRemote, MainTab::remote},
                                                 {Item::showSettings, MainTab::settings},
                                                 {Item::showBackup, MainTab::backup}};
    for (const auto &[item, tab] : navigate) {
        menu.action(item)->trigger();
        EXPECT_EQ(shell.settings.mainTab(), tab);
    }

    // Disabled without an M8: choosing it does nothing.
    menu.action(Item::connectToM8)->trigger();
    EXPECT_EQ(shell.settings.mainTab(), MainTab::backup);

    menu.action(Item::reportProblem)->trigger();
    ASSERT_TRUE(shell.bugReport.request().has_value());
    const QUuid first = shell.bugReport.request()->id;
    EXPECT_FALSE(first.isNull());
    EXPECT_FALSE(shell.bugReport.request()->card.has_value());
    EXPECT_FALSE(shell.bugReport.request()->failureMessage.has_value());
    shell.bugReport.setRequest(std::nullopt);
    menu.action(Item::reportProblem)->trigger();
    EXPECT_NE(shell.bugReport.request()->id, first);
    shell.bugReport.setRequest(std::nullopt);

    // With a card mounted the report is about the card on screen.
    const SDCard card = shell.mountCard(QStringLiteral("M8"), QStringLiteral("BBBB-0002"));
    ASSERT_EQ(shell.cards->detectedCards().size(), 1);
    menu.action(Item::reportProblem)->trigger();
    ASSERT_TRUE(shell.bugReport.request().has_value());
    EXPECT_EQ(shell.bugReport.request()->card, card);
    EXPECT_FALSE(shell.bugReport.request()->failureMessage.has_value());
    shell.bugReport.setRequest(std::nullopt);

    EXPECT_EQ(window.settingsWindow(), nullptr);
    menu.action(Item::settings)->trigger();
    ASSERT_NE(window.settingsWindow(), nullptr);
    EXPECT_TRUE(window.settingsWindow()->isVisible());

    // Without an editor window the item does nothing.
    menu.action(Item::sampleEditor)->trigger();
}

// Another window takes the menu's keys; a window-modal sheet over it takes Quit alone, an
// application-modal dialog and a popup none, and none lets the window behind it take one.
TEST_F(MainMenuTest, AModalDialogTakesNoMenuKeyNorLetsTheWindowBehindIt)
{
    constexpr quint32 kRCode = 27; // X key codes of R and Q
    constexpr quint32 kQCode = 24;
    QSignalSpy refreshes(menu.action(Item::refresh), &QAction::triggered);
    QSignalSpy quits(menu.action(Item::quit), &QAction::triggered);
    // The quit flow would ask and end the test's application: the item is only counted.
    menu.action(Item::quit)->disconnect(&menu);
    const auto pressCtrlR = [](QWidget &target) {
        test::pressKey(target, kRCode, Qt::Key_R, Qt::ControlModifier, QStringLiteral("\x12"));
    };
    const auto pressCtrlQ = [](QWidget &target) {
        test::pressKey(target, kQCode, Qt::Key_Q, Qt::ControlModifier, QStringLiteral("\x11"));
    };
    const auto activate = [](QWidget &shown) {
        shown.show();
        QApplication::setActiveWindow(&shown);
        return QTest::qWaitForWindowActive(&shown, test::kEventWaitMs);
    };
    QWidget other;
    ASSERT_TRUE(activate(other));
    pressCtrlR(other);
    EXPECT_EQ(refreshes.count(), 1);

    struct Case {
        Qt::WindowModality modality;
        int quits;
    };
    for (const Case c : {Case{Qt::WindowModal, 1}, Case{Qt::ApplicationModal, 0}}) {
        SCOPED_TRACE(int(c.modality));
        QDialog dialog(&other);
        dialog.setWindowModality(c.modality);
        ASSERT_TRUE(activate(dialog));
        const qsizetype quitsBefore = quits.count();
        pressCtrlR(dialog);
        pressCtrlQ(dialog);
        EXPECT_EQ(refreshes.count(), 1);
        EXPECT_EQ(quits.count(), quitsBefore + c.quits);
    }

    // A popup (a dropdown's list) takes none either.
    QWidget popup(&other, Qt::Popup);
    popup.resize(100, 100);
    popup.show();
    ASSERT_EQ(QApplication::activePopupWidget(), &popup);
    const qsizetype quitsBefore = quits.count();
    pressCtrlR(popup);
    pressCtrlQ(popup);
    EXPECT_EQ(refreshes.count(), 1);
    EXPECT_EQ(quits.count(), quitsBefore);
}

// A key pressed in an open menu, a popup window of its own, takes none of its items.
TEST_F(MainMenuTest, AKeyInAnOpenMenuLeavesItsItems)
{
    constexpr quint32 kDownCode = 116;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const QString title : {"Quillo", "Actions", "Navigate", "Window", "Help"}) {
        SCOPED_TRACE(title.toStdString());
        QMenu *opened = menu.menu(title);
        ASSERT_NE(opened, nullptr);
        const QList<QAction *> items = opened->actions();
        opened->popup(window.mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(opened));
        test::pressKey(*opened, kDownCode, Qt::Key_Down);
        EXPECT_EQ(opened->actions(), items);
        opened->close();
    }
}

// While a menu is open (by F10 or a title's letter) the bar holds the focus: Right and Left
// move from menu to menu and the focus never goes back to the window's control meanwhile (a
// reader would speak it instead of the next menu); Escape on the bar gives it back.
TEST_F(MainMenuTest, MovingBetweenOpenMenusLeavesTheWindowsControlAlone)
{
    constexpr quint32 kF10 = 76, kQ = 24, kEscape = 9, kLeft = 113, kRight = 114;
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The first scan for cards builds BACKUP's page anew, and the focus with it.
    ASSERT_TRUE(test::waitUntil([&] { return !shell.cards->isScanning(); }));
    QCoreApplication::processEvents();
    QWidget *control = window.focusWidget();
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control, window.menuBar());
    QList<QWidget *> focusedInWindow;
    QObject::connect(qApp, &QApplication::focusChanged, &window, [&](QWidget *, QWidget *now) {
        if (now && now->window() == &window)
            focusedInWindow << now;
    });

    struct Opener {
        quint32 code;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Opener opener :
         {Opener{kF10, Qt::Key_F10, Qt::NoModifier}, Opener{kQ, Qt::Key_Q, Qt::AltModifier}}) {
        SCOPED_TRACE(opener.key);
        // The offscreen desktop hands the focus back to no window when a popup closes.
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(test::waitUntil([&] { return control->hasFocus(); }));
        focusedInWindow.clear();
        test::pressKey(window, opener.code, opener.key, opener.modifiers);
        ASSERT_EQ(QApplication::activePopupWidget(), menu.menu("Quillo"));
        const std::pair<quint32, const char *> moves[] = {
            {kRight, "Actions"}, {kRight, "Navigate"}, {kRight, "Window"},
            {kRight, "Help"},    {kLeft, "Window"},
        };
        for (const auto &[key, title] : moves) {
            SCOPED_TRACE(title);
            QWidget *open = QApplication::activePopupWidget();
            ASSERT_NE(open, nullptr);
            test::pressKey(*open, key, key == kRight ? Qt::Key_Right : Qt::Key_Left);
            EXPECT_EQ(QApplication::activePopupWidget(), menu.menu(title));
            EXPECT_EQ(window.focusWidget(), window.menuBar());
        }
        EXPECT_FALSE(focusedInWindow.contains(control));

        test::pressKey(*QApplication::activePopupWidget(), kEscape, Qt::Key_Escape);
        test::pressKey(window, kEscape, Qt::Key_Escape);
        EXPECT_TRUE(test::waitUntil([&] { return window.focusWidget() == control; }));
    }

    // An item that opens another window: the control has the window's focus again for when
    // the window comes back to the front.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(test::waitUntil([&] { return control->hasFocus(); }));
    test::pressKey(window, kF10, Qt::Key_F10);
    ASSERT_EQ(window.focusWidget(), window.menuBar());
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    menu.menu("Quillo")->hide();
    EXPECT_TRUE(test::waitUntil([&] { return window.focusWidget() == control; }));
}

} // namespace
} // namespace quillo
