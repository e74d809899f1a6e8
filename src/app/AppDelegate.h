#pragma once

#include "app/QuitFlow.h"
#include "core/Clock.h"
#include "core/SDCard.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QDialog;

namespace quillo {

class ActivationListener;
class AppSettings;
class CardRegistry;
class FirmwareViewModel;
class M8RemoteViewModel;
class OperationLock;
class QuitSignals;
class StatusBarController;

// Launching, closing the last window and quitting (GUI thread). Every quit of the application
// goes through requestQuit(): it asks while cards are busy or M8 cards are mounted, cancels
// card work, waits for the cards to be free, ejects them, and finally calls the quit handler.
// Its questions open over the window in front.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    // Who asks to quit. Requests that cannot show a question (session end, a signal) act as
    // "Close Anyway".
    enum class QuitSource { user, sessionManager, signal };

    static constexpr std::chrono::milliseconds kLeasePollInterval{50};
    static constexpr std::chrono::seconds kLeaseWaitLimit{5};

    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // The shared objects, set once while the application is built. The models are held
    // weakly: one that is gone is skipped.
    struct Wiring {
        AppSettings *settings = nullptr;
        CardRegistry *cards = nullptr;
        M8RemoteViewModel *remote = nullptr;
        FirmwareViewModel *firmware = nullptr;
        StatusBarController *statusBar = nullptr;
        ActivationListener *activation = nullptr;
    };
    void wire(const Wiring &wiring);

    // The lease waits run on this clock (the steady clock unless set).
    void setClock(Clock &clock) { m_clock = &clock; }
    // Called when the application is to end; QCoreApplication::quit unless set.
    void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }

    // The tray in menu-bar mode, the firmware check (not under a test host) and the
    // activation requests of other copies, which bring the main window forward.
    void finishLaunching(bool testHost);
    // Without settings, or outside menu-bar mode, closing the last window quits.
    bool shouldQuitAfterLastWindowClosed() const;
    // SIGTERM, SIGINT and the session manager's commitDataRequest quit without asking.
    void listenForSystemQuitRequests();

    void requestQuit(QuitSource source = QuitSource::user);
    QuitFlow::State quitState() const { return m_state; }

Q_SIGNALS:
    void quitStateChanged();

private:
    void handle(QuitFlow::Event event);
    void enter(QuitFlow::State state);
    void askBusy();
    void askEject();
    void cancelWorkAndWait();
    void pollLeases();
    void ejectNext(int index);
    void showCouldNotEject();
    void closeOpenQuestion();
    OperationLock &lock() const;

    QPointer<AppSettings> m_settings;
    QPointer<CardRegistry> m_registry;
    QPointer<M8RemoteViewModel> m_remote;
    QPointer<FirmwareViewModel> m_firmware;
    QPointer<StatusBarController> m_statusBar;
    QPointer<ActivationListener> m_activation;
    Clock *m_clock = nullptr;
    std::function<void()> m_quit;
    std::unique_ptr<QuitSignals> m_quitSignals;

    QuitFlow::State m_state = QuitFlow::State::running;
    QuitFlow::Facts m_facts;
    QList<SDCard> m_cards;
    QStringList m_ejectFailures;
    Clock::TimePoint m_leaseDeadline{};
    Clock::CallId m_pollCall = 0;
    QPointer<QDialog> m_openQuestion;
};

} // namespace quillo
