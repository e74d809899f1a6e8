/*
 * Builds the menus once, then keeps their actions in step with the models. Every item goes through
 * add(), which files its action under its Item; the enabled states, the key map and MenuShortcuts
 * all work from that table, so it must be complete before they run. Model signals and the opening
 * of a menu lead to updateEnabled(), and key map changes to updateShortcuts(). A second strand
 * handles focus: holdBarFocus() parks it on the bar while menus are open, and
 * returnFocusOnceClosed() gives it back.
 */
#include "app/MainMenu.h"

#include "app/AboutDialog.h"
#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/BugReportController.h"
#include "app/MenuShortcuts.h"
#include "app/UpdaterController.h"
#include "app/settings/MenuTree.h"
#include "backup/BackupViewModel.h"
#include "browse/BrowseSessionViewModel.h"
#include "cards/CardRegistry.h"
#include "core/AppSettings.h"
#include "design/components/KeyboardFocus.h"
#include "design/windows/MainWindowPresenter.h"
#include "editor/ui/SampleEditorWindowController.h"
#include "keys/KeyMapStore.h"
#include "remote/M8RemoteViewModel.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

namespace quillo {

MainMenu::MainMenu(AppServices &services, QMenuBar &menuBar, QWidget *window,
                   std::function<void()> openSettings, QObject *parent)
    : QObject(parent), m_services(services), m_menuBar(menuBar), m_window(window),
      m_openSettings(std::move(openSettings))
{
    AppSettings &settings = services.settings;
    BackupViewModel &backup = services.backup;
    CardRegistry &cards = services.cards;

    QMenu *app = menuBar.addMenu(QStringLiteral("&Quillo"));
    add(app, Item::about, QStringLiteral("About Quillo"), [this] { showAboutDialog(m_window); });
    add(app, Item::checkForUpdates, QStringLiteral("Check for Updates…"),
        [&services] { services.updater.checkAction(); });
    app->addSeparator();
    add(app, Item::settings, QStringLiteral("Settings…"), [this] {
        if (m_openSettings)
            m_openSettings();
    });
    app->addSeparator();
    QAction *quit = add(app, Item::quit, QStringLiteral("Quit"),
                        [&services] { services.delegate.requestQuit(); });
    // A fixed key: keyAction() has no entry for Quit, so updateShortcuts() leaves this one as it
    // is, like those of backup, eject and refresh below.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);

    QMenu *actions = menuBar.addMenu(QStringLiteral("&Actions"));
    add(actions, Item::backupSelectedCard, QStringLiteral("Backup Selected Card"), [&backup] {
        backup.backUpSelectedCard();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    add(actions, Item::ejectAll, QStringLiteral("Eject All"), [&cards] {
        // Each card ejects on its own; the menu does not wait for them.
        for (const SDCard &card : cards.m8Cards())
            cards.ejectCard(card);
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    actions->addSeparator();
    add(actions, Item::refresh, QStringLiteral("Refresh"), [&cards, &services] {
        cards.scanForCards();
        services.browse.refreshShownFolder();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    actions->addSeparator();
    add(actions, Item::connectToM8, QStringLiteral("Connect to M8"), [this] { connectToM8(); });

    QMenu *navigate = menuBar.addMenu(QStringLiteral("&Navigate"));
    // Read side by side with `titles` by index, so both arrays and the loop's count of 5 must
    // change together: index 2 is showBrowse, MainTab::browse and "Browse".
    const std::pair<Item, MainTab> tabs[] = {
        {Item::showBackup, MainTab::backup},     {Item::showRestore, MainTab::restore},
        {Item::showBrowse, MainTab::browse},     {Item::showRemote, MainTab::remote},
        {Item::showSettings, MainTab::settings},
    };
    const QString titles[] = {QStringLiteral("Backup"), QStringLiteral("Restore"),
                              QStringLiteral("Browse"), QStringLiteral("Remote"),
                              QStringLiteral("Settings")};
    for (int i = 0; i < 5; ++i) {
        const MainTab tab = tabs[i].second;
        add(navigate, tabs[i].first, titles[i], [&settings, tab] { settings.setMainTab(tab); });
    }

    QMenu *windows = menuBar.addMenu(QStringLiteral("&Window"));
    add(windows, Item::sampleEditor, QStringLiteral("Sample Editor"),
        [this] { toggleSampleEditor(); });

    QMenu *help = menuBar.addMenu(QStringLiteral("&Help"));
    // The card on screen, when there is one, so the report carries its facts.
    add(help, Item::reportProblem, QStringLiteral("Report a Problem…"), [&services] {
        services.bugReport.setRequest(
            BugReportRequest{QUuid::createUuid(), services.backup.selectedCard(), {}});
    });

    // F10 opens the first menu, as on the desktops.
    auto *openFirst = new QShortcut(QKeySequence(Qt::Key_F10), &menuBar);
    connect(openFirst, &QShortcut::activated, this,
            [this] { m_menuBar.setActiveAction(m_menuBar.actions().constFirst()); });
    // Lets eventFilter() see the keys released on the bar, which closing a menu does not cover.
    menuBar.installEventFilter(this);

    connect(&cards, &CardRegistry::detectedCardsChanged, this, &MainMenu::updateEnabled);
    connect(&services.updater, &UpdaterController::canCheckForUpdatesChanged, this,
            &MainMenu::updateEnabled);
    connect(&services.remote, &M8RemoteViewModel::canConnectChanged, this,
            &MainMenu::updateEnabled);
    // Refreshing on opening as well covers states whose change sends none of the signals connected
    // here. The return of focus is queued because aboutToHide comes while the menu is still
    // closing; by the time it runs, a neighbouring menu may have opened, and the focus then stays
    // on the bar.
    for (QMenu *menu : {app, actions, navigate, windows, help}) {
        connect(menu, &QMenu::aboutToShow, this, &MainMenu::updateEnabled);
        connect(menu, &QMenu::aboutToShow, this, &MainMenu::holdBarFocus);
        connect(menu, &QMenu::aboutToHide, this, &MainMenu::returnFocusOnceClosed,
                Qt::QueuedConnection);
    }
    connect(&services.sampleEditor, &SampleEditorWindowController::openFileChanged, this,
            &MainMenu::updateEnabled);
    connect(&services.keyMap, &KeyMapStore::changed, this, &MainMenu::updateShortcuts);
    // Both need the finished table: updateEnabled() uses the action of each item it looks up
    // without a null check, so an item removed from the menus must go from there too.
    updateEnabled();
    updateShortcuts();
    // A sheet holds the window behind it: of the menu's keys it takes Quit alone.
    new MenuShortcuts(m_actions.values(), {quit}, window, this);
}

QAction *MainMenu::add(QMenu *menu, Item item, const QString &title, std::function<void()> run)
{
    QAction *action = menu->addAction(title);
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    m_actions.insert(item, action);
    return action;
}

// Takes the first menu whose title matches, so `title` is "Actions", not "&Actions"; nullptr when
// none does.
QMenu *MainMenu::menu(const QString &title) const
{
    for (QAction *entry : m_menuBar.actions())
        if (entry->menu() && MenuTree::plainTitle(entry->text()) == title)
            return entry->menu();
    return nullptr;
}

std::optional<AppAction> MainMenu::keyAction(Item item)
{
    switch (item) {
    case Item::settings:
        return AppAction::openSettings;
    case Item::connectToM8:
        return AppAction::remoteConnect;
    case Item::showBackup:
        return AppAction::showBackup;
    case Item::showRestore:
        return AppAction::showRestore;
    case Item::showBrowse:
        return AppAction::showBrowse;
    case Item::showRemote:
        return AppAction::showRemote;
    case Item::showSettings:
        return AppAction::showSettings;
    case Item::sampleEditor:
        // The item switches between the editor and the main window, and it takes its key from the
        // action that shows the main window.
        return AppAction::showMainWindow;
    default:
        return std::nullopt;
    }
}

void MainMenu::updateEnabled()
{
    const CardRegistry &cards = m_services.cards;
    action(Item::checkForUpdates)->setEnabled(m_services.updater.canCheckForUpdates());
    // Backup asks for any detected card, while Eject All asks for one in the M8 list, so the two
    // can differ.
    action(Item::backupSelectedCard)->setEnabled(!cards.detectedCards().isEmpty());
    action(Item::ejectAll)->setEnabled(!cards.m8Cards().isEmpty());
    action(Item::connectToM8)->setEnabled(m_services.remote.canConnect());
    action(Item::sampleEditor)->setEnabled(m_services.sampleEditor.isOpen());
}

void MainMenu::updateShortcuts()
{
    const CustomKeys keys = m_services.keyMap.effectiveKeys();
    for (auto entry = m_actions.cbegin(); entry != m_actions.cend(); ++entry) {
        const std::optional<AppAction> keyed = keyAction(entry.key());
        // Items without a key-map action are passed over, not cleared, which keeps their fixed
        // keys.
        if (!keyed)
            continue;
        const std::optional<KeyBinding> binding = KeyMapStore::binding(*keyed, keys);
        // An action left without a binding gets an empty sequence, so a key removed from the map
        // stops working here at once.
        entry.value()->setShortcut(binding ? binding->keyboardShortcut() : QKeySequence());
    }
}

void MainMenu::holdBarFocus()
{
    // Qt gives the focus back to the window's focused control as it moves from one open menu
    // to the next, and a reader speaks that control; with the bar focused nothing is told.
    if (m_menuBar.hasFocus() || QApplication::focusWidget() == nullptr ||
        QApplication::focusWidget()->window() != m_menuBar.window())
        return;
    // Noted only on the way from the window to the bar. With a text field focused, opening Actions
    // notes the field; moving on to Navigate finds the bar focused and returns above, so the field
    // is still the one to go back to.
    m_returnFocus = QApplication::focusWidget();
    m_menuBar.setFocus(Qt::MenuBarFocusReason);
}

void MainMenu::returnFocusOnceClosed()
{
    // Also while another window is in front (an item opened it): the window's control takes
    // the keys again when the window does.
    if (!m_returnFocus || QApplication::activePopupWidget() || m_menuBar.activeAction() ||
        m_menuBar.window()->focusWidget() != &m_menuBar)
        return;
    // Cleared as it is read, so the focus is given back once per opening. The menu item may have
    // hidden or disabled the control, and then the focus goes into the main window instead.
    QWidget *back = std::exchange(m_returnFocus, nullptr);
    if (back->isVisible() && back->isEnabled())
        back->setFocus(Qt::MenuBarFocusReason);
    else if (m_window)
        KeyboardFocus::moveInto(*m_window);
}

bool MainMenu::eventFilter(QObject *watched, QEvent *event)
{
    // Escape on the bar itself, once its menu has closed, leaves it.
    if (watched == &m_menuBar && event->type() == QEvent::KeyRelease)
        QMetaObject::invokeMethod(this, &MainMenu::returnFocusOnceClosed, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void MainMenu::connectToM8()
{
    m_services.settings.setMainTab(MainTab::remote);
    using Kind = M8RemoteState::Kind;
    const Kind state = m_services.remote.state().kind;
    // In the other states the item only shows the Remote tab, without a new connection attempt.
    if (state == Kind::ready || state == Kind::portBusy || state == Kind::lost)
        m_services.remote.connect();
}

void MainMenu::toggleSampleEditor()
{
    SampleEditorWindowController &editor = m_services.sampleEditor;
    QWidget *editorWindow = editor.window();
    // The item is disabled while no editor is open, but its action can still be run before the
    // state is read again, so the window is checked here too.
    if (!editorWindow)
        return;
    if (MainWindowPresenter::isInFront(*editorWindow))
        MainWindowPresenter::showMainWindow();
    else
        editor.bringToFront();
}

} // namespace quillo
