/*
 * Ties the window's show, hide and close events to the rest of the application. The first show
 * sets the window up once, while a separate flag marks each appearance of the content, so
 * contentShown() and contentHidden() alternate however many show and hide events arrive. Closing
 * never destroys the window here: the event is refused, and the window is either hidden or the
 * application is asked to quit.
 */
#include "app/MainWindow.h"

#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/ContentView.h"
#include "app/MainMenu.h"
#include "app/SettingsWindow.h"
#include "backup/BackupViewModel.h"
#include "cards/CardRegistry.h"
#include "core/AppSettings.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "design/windows/MainWindowPresenter.h"
#include "remote/M8RemoteViewModel.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QSystemTrayIcon>

namespace quillo {

MainWindow::MainWindow(AppServices &services, QWidget *parent)
    : QMainWindow(parent), trayAvailable(&QSystemTrayIcon::isSystemTrayAvailable),
      m_services(services), m_content(new ContentView(services, this)),
      m_menu(new MainMenu(
          services, *menuBar(), this, [this] { openSettings(); }, this))
{
    setWindowTitle(QStringLiteral("Quillo"));
    setCentralWidget(m_content);
    m_content->setMainMenu(menuBar());
    resize(kDefaultSize);
}

MainWindow::~MainWindow() = default;

void MainWindow::openSettings()
{
    if (!m_settingsWindow)
        m_settingsWindow = new SettingsWindow(m_services, menuBar(), this);
    m_settingsWindow->present();
}

void MainWindow::startWatching()
{
    // The registry's mount observation, with the backup model's notices of changed content
    // and backups joined to it.
    m_services.backup.observeVolumes();
    m_services.remote.startWatching();
    // Hiding the window ends REMOTE mode, unless its audio plays on: then only the keys let go.
    MainWindowPresenter::setOnMainWindowHidden(
        [remote = QPointer<M8RemoteViewModel>(&m_services.remote)] {
            if (!remote)
                return;
            if (remote->settings().remoteAudioOn())
                remote->releaseAllKeys();
            else
                remote->stop();
        });
}

bool MainWindow::focusNextPrevChild(bool next)
{
    return KeyboardFocus::focusNext(*this, next);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Done once, and before contentShown(), so a listener finds the main window already registered
    // and the card scan already requested.
    if (!m_configured) {
        m_configured = true;
        MainWindowPresenter::setMainWindow(this);
        MainWindowPresenter::restoreAndTrackFrame(*this, m_services.settings.defaults(),
                                                  m_services.settings.m8TypeScale());
        m_services.cards.scanForCards();
    }
    if (!m_contentVisible) {
        m_contentVisible = true;
        startWatching();
        Q_EMIT contentShown();
    }
}

void MainWindow::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    // A minimised window keeps its content.
    if (m_contentVisible && !isMinimized() && !event->spontaneous()) {
        m_contentVisible = false;
        Q_EMIT contentHidden();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    // The emptiness test comes first because calling an empty std::function throws; without a tray
    // there would be no item to bring a hidden window back with, so the close becomes a request to
    // quit.
    if (m_services.settings.menuBarMode() && trayAvailable && trayAvailable()) {
        MainWindowPresenter::runOnMainWindowHidden();
        hide();
        return;
    }
    m_services.delegate.requestQuit();
}

} // namespace quillo
