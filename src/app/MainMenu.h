#pragma once

#include "core/MainTab.h"
#include "keys/AppAction.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace quillo {

struct AppServices;

// The main window's menus: "Quillo" (About Quillo, Check for Updates…, Settings…, Quit),
// "Actions", "Navigate", "Window" and "Help", each with its first letter as mnemonic; F10 opens
// the first. Enabled states follow the models; keys that the key map owns follow it, and every
// other window of the application takes them too (MenuShortcuts). GUI thread.
class MainMenu : public QObject
{
public:
    enum class Item {
        about,
        checkForUpdates,
        settings,
        quit,
        backupSelectedCard,
        ejectAll,
        refresh,
        connectToM8,
        showBackup,
        showRestore,
        showBrowse,
        showRemote,
        showSettings,
        sampleEditor,
        reportProblem,
    };

    // Builds the menus into `menuBar`; `window` is the main window the dialogs belong to.
    // `openSettings` shows the settings window.
    MainMenu(AppServices &services, QMenuBar &menuBar, QWidget *window,
             std::function<void()> openSettings, QObject *parent = nullptr);

    QAction *action(Item item) const { return m_actions.value(item); }
    // By its title without the mnemonic.
    QMenu *menu(const QString &title) const;
    // The key-map action an item's key comes from; none for fixed keys.
    static std::optional<AppAction> keyAction(Item item);

    // Reads the enabled states and the key map again (also done on every change they follow).
    void updateEnabled();
    void updateShortcuts();

private:
    QAction *add(QMenu *menu, Item item, const QString &title, std::function<void()> run);
    void connectToM8();
    void toggleSampleEditor();
    // The bar takes the focus while its menus are open, so that moving from menu to menu tells
    // no focus back in the window; it goes back once they have closed.
    void holdBarFocus();
    void returnFocusOnceClosed();
    bool eventFilter(QObject *watched, QEvent *event) override;

    AppServices &m_services;
    QMenuBar &m_menuBar;
    QPointer<QWidget> m_window;
    std::function<void()> m_openSettings;
    QHash<Item, QAction *> m_actions;
    QPointer<QWidget> m_returnFocus;
};

} // namespace quillo
