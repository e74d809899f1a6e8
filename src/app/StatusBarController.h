#pragma once

#include "cards/CardRegistry.h"
#include "remote/M8RemoteRecords.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace quillo {

class M8RemoteViewModel;

// The system-tray item of menu-bar mode (GUI thread). A left click shows or hides the main
// window with its companions; the context menu sums up the M8 link, the M8's audio and every
// detected card, and offers "Open Main Window" and "Quit Quillo". Starts with no item and no
// models; the menu follows the models at most once a second while the item is installed.
class StatusBarController : public QObject
{
    Q_OBJECT

public:
    static constexpr int kRebuildIntervalMs = 1000;

    // One menu line.
    struct MenuItem {
        enum class Action { none, stopRemoteAudio, openMainWindow, quit };
        QString text; // empty for a separator
        bool enabled = false;
        Action action = Action::none;

        bool isSeparator() const { return text.isEmpty(); }
        friend bool operator==(const MenuItem &, const MenuItem &) = default;
    };

    // What the menu is made of.
    struct MenuInput {
        std::optional<M8RemoteState> remoteState; // absent without a remote model
        std::optional<M8AudioStatus> audio;       // absent without a remote model
        QList<SDCard> cards;
        QHash<QString, CardState> cardStates;          // by disk UUID
        QHash<QString, CardBackupInfo> cardBackupInfo; // by disk UUID
        QMap<QString, QString> labels;                 // by set folder name
    };

    explicit StatusBarController(QObject *parent = nullptr);
    ~StatusBarController() override;

    void setModels(CardRegistry *cards, M8RemoteViewModel *remote);
    // Creates the tray item when none exists and the desktop has a tray; a second call does
    // nothing.
    void install();
    // Removes the tray item and stops following the models; the last menu stays.
    void remove();
    bool isInstalled() const;

    // The menu lines for `input`, top to bottom.
    static QList<MenuItem> menuItems(const MenuInput &input);
    // The texts of the link and audio lines; empty for no line.
    static QString linkText(const M8RemoteState &state);
    static QString audioText(const M8AudioStatus &status);
    static QString stateWord(const CardState &state);
    // The item's icon: the SD card outline at the usual tray sizes.
    static QIcon trayIcon();

    // Rebuilds the menu from the models now; does nothing unless installed with a backup model.
    void rebuildMenu();
    // Shows `items` in `menu`. While the lines keep their kinds (separator, action) the actions
    // the menu has take the new texts; otherwise the actions are made anew.
    void showItems(QMenu &menu, const QList<MenuItem> &items);
    // The most recent menu; empty at first.
    QMenu *menu() const { return m_menu.get(); }
    QSystemTrayIcon *trayItem() const { return m_tray; }
    // Rebuilds done so far.
    int rebuildCount() const { return m_rebuilds; }

    // Menu actions.
    void openMainWindow();
    void stopRemoteAudio();

Q_SIGNALS:
    // The tray menu's "Quit Quillo".
    void quitRequested();

private:
    void follow();
    void modelChanged();
    MenuInput currentInput() const;

    QPointer<CardRegistry> m_cards;
    QPointer<M8RemoteViewModel> m_remote;
    QSystemTrayIcon *m_tray = nullptr;
    std::unique_ptr<QMenu> m_menu;
    QList<QMetaObject::Connection> m_subscription;
    QTimer m_throttle;
    int m_rebuilds = 0;
};

} // namespace quillo
