#pragma once

#include "app/SettingsWindow.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

namespace quillo {

class ContentView;
class MainMenu;
struct AppServices;

// The main window of the application (GUI thread): its menu bar and content view. The first
// show starts following the cards and the M8, remembers the window in MainWindowPresenter and
// restores its saved frame. Closing hides it in menu-bar mode while a system tray exists, and
// otherwise asks the application to quit.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(AppServices &services, QWidget *parent = nullptr);
    ~MainWindow() override;

    static constexpr QSize kDefaultSize{1085, 700};

    ContentView *contentView() const { return m_content; }
    MainMenu *mainMenu() const { return m_menu; }
    // The settings window; nullptr until Settings… was first chosen.
    SettingsWindow *settingsWindow() const { return m_settingsWindow; }
    void openSettings();

    // Whether the desktop has a system tray; QSystemTrayIcon::isSystemTrayAvailable unless
    // replaced.
    std::function<bool()> trayAvailable;

Q_SIGNALS:
    // The content view appeared (each time the window is shown after being hidden) or
    // disappeared; the application starts and stops its launch clean-up with it.
    void contentShown();
    void contentHidden();

protected:
    // Tab and Backtab follow the reading order.
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void startWatching();

    AppServices &m_services;
    ContentView *m_content;
    MainMenu *m_menu;
    QPointer<SettingsWindow> m_settingsWindow;
    bool m_configured = false;
    bool m_contentVisible = false;
};

} // namespace quillo
