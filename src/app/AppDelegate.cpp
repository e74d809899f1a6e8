/*
 * Runs the application's quit as a state machine and connects the launch-time objects to each
 * other. requestQuit() records the facts and sends an event to handle(), which asks
 * QuitFlow::next() for the new state and lets enter() carry out that state's action. The actions
 * (a question, a wait for leases, a chain of ejects) report back through handle() until the quit
 * handler runs or the state returns to running. Questions run nested event loops, so a second
 * request can arrive while one is open.
 */
#include "app/AppDelegate.h"

#include "app/QuitSignals.h"
#include "app/SingleInstanceGuard.h"
#include "app/StatusBarController.h"
#include "cards/CardRegistry.h"
#include "core/AppSettings.h"
#include "core/OperationLock.h"
#include "core/ProcessRunner.h"
#include "design/components/KeyboardFocus.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/components/M8GhostButton.h"
#include "design/windows/MainWindowPresenter.h"
#include "firmware/FirmwareViewModel.h"
#include "remote/M8RemoteViewModel.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMessageBox>

namespace quillo {
namespace {

Q_LOGGING_CATEGORY(lcDelegate, "quillo.app.delegate")

using QuitFlow::Event;
using QuitFlow::State;

} // namespace

// exit(), not quit(): quit() first asks every window to close, and the main window answers a
// close by asking the delegate to quit.
AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent), m_clock(&Clock::steady()), m_quit([] { QCoreApplication::exit(0); })
{}

// A m_pollCall of 0 means that no poll is scheduled. A pending one captures this object, so it is
// cancelled before the object goes away.
AppDelegate::~AppDelegate()
{
    if (m_pollCall != 0)
        m_clock->cancel(m_pollCall);
}

void AppDelegate::wire(const Wiring &wiring)
{
    m_settings = wiring.settings;
    m_registry = wiring.cards;
    m_remote = wiring.remote;
    m_firmware = wiring.firmware;
    m_statusBar = wiring.statusBar;
    m_activation = wiring.activation;
}

void AppDelegate::finishLaunching(bool testHost)
{
    // The tray gets its models outside menu-bar mode too; only install() depends on the setting.
    if (m_statusBar && m_registry) {
        m_statusBar->setModels(m_registry, m_remote);
        if (m_settings && m_settings->menuBarMode())
            m_statusBar->install();
    }
    if (!testHost && m_firmware)
        m_firmware->start();
    if (m_activation) {
        connect(m_activation, &ActivationListener::activationRequested, this, [] {
            qCInfo(lcDelegate) << "Another copy asked for the main window";
            MainWindowPresenter::showMainWindow();
        });
    }
}

bool AppDelegate::shouldQuitAfterLastWindowClosed() const
{
    return !m_settings || !m_settings->menuBarMode();
}

void AppDelegate::listenForSystemQuitRequests()
{
    // A second call stops here, so the signals are not connected twice and one signal does not
    // make two requests.
    if (m_quitSignals)
        return;
    m_quitSignals = std::make_unique<QuitSignals>();
    connect(m_quitSignals.get(), &QuitSignals::received, this, [this](int signalNumber) {
        qCInfo(lcDelegate) << "Quitting on signal" << signalNumber;
        requestQuit(QuitSource::signal);
    });
    // The cast gives null under a plain QCoreApplication, which has no session manager signal to
    // listen to.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this,
                [this] { requestQuit(QuitSource::sessionManager); });
    }
}

// Without a registry the shared lock answers instead, so the busy check and the lease wait still
// have a lock to ask.
OperationLock &AppDelegate::lock() const
{
    return m_registry ? m_registry->operationLock() : OperationLock::shared();
}

void AppDelegate::requestQuit(QuitSource source)
{
    const bool forced = source != QuitSource::user;
    // Facts and cards are captured only when a quit starts from the running state; a request made
    // while one is under way is judged on that same capture. ejectNext() walks m_cards by index,
    // so the list must not change midway.
    if (m_state == State::running) {
        m_facts = {};
        m_facts.hasSettings = m_settings != nullptr;
        m_facts.askToEjectOnQuit = m_settings && m_settings->askToEjectOnQuit();
        m_facts.busyVolumes = int(lock().activeVolumeUUIDs().size());
        m_cards = m_registry ? m_registry->m8Cards() : QList<SDCard>();
        m_facts.mountedM8Cards = int(m_cards.size());
        m_facts.hasBackupModel = m_registry != nullptr;
    }
    handle(forced ? Event::forcedRequest : Event::request);
}

void AppDelegate::handle(Event event)
{
    const State before = m_state;
    // The state is stored before enter() runs, because enter() can call handle() again before it
    // returns: askBusy() and askEject() send their answer from inside it. An event that leaves the
    // state unchanged emits nothing and repeats no action.
    m_state = QuitFlow::next(before, event, m_facts);
    if (m_state == before)
        return;
    Q_EMIT quitStateChanged();
    enter(m_state);
}

void AppDelegate::enter(State state)
{
    // A question still open belongs to the state just left (a forced quit overtook it).
    if (state != State::busyAlertShown && state != State::ejectQuestionShown)
        closeOpenQuestion();
    switch (state) {
    // Reached when a quit is called off. The failure list has entries here only if ejects failed,
    // so a cancelled question shows no warning.
    case State::running:
        if (!m_ejectFailures.isEmpty())
            showCouldNotEject();
        break;
    case State::busyAlertShown:
        askBusy();
        break;
    case State::ejectQuestionShown:
        askEject();
        break;
    case State::waitingForLeases:
        m_ejectFailures.clear();
        cancelWorkAndWait();
        break;
    case State::ejecting:
        m_ejectFailures.clear();
        ejectNext(0);
        break;
    case State::terminated:
        qCInfo(lcDelegate) << "Quitting";
        m_quit();
        break;
    }
}

// Ends the exec() of the open question with -1, which is none of the Answer values. The function
// that asked then resumes and looks at m_state to see whether its answer still matters.
void AppDelegate::closeOpenQuestion()
{
    if (m_openQuestion)
        m_openQuestion->done(-1);
}

namespace {

// What exec() of a question returns for each answer (done(-1) closes it unanswered).
enum Answer { kCancelled, kConfirmed, kAlternative };

// Turns the box's signals into exec() results. kCancelled is 0, the value of QDialog::Rejected,
// and kConfirmed is 1, the value of QDialog::Accepted.
void answerOnSignals(M8ConfirmDialog &box)
{
    QObject::connect(&box, &M8ConfirmDialog::confirmed, &box, [&box] { box.done(kConfirmed); });
    QObject::connect(&box, &M8ConfirmDialog::cancelled, &box, [&box] { box.done(kCancelled); });
    QObject::connect(&box, &M8ConfirmDialog::alternativeChosen, &box,
                     [&box] { box.done(kAlternative); });
}

} // namespace

void AppDelegate::askBusy()
{
    M8ConfirmDialog box(QStringLiteral("Operation in Progress"),
                        QStringLiteral("Closing now cancels the running operation. An "
                                       "unfinished backup is discarded; a finished one is kept."),
                        QStringLiteral("Close Anyway"), QStringLiteral("Don't Close"),
                        MainWindowPresenter::windowInFront());
    box.setWindowTitle(QStringLiteral("Operation in Progress"));
    box.setDefaultButton(box.cancelButton());
    answerOnSignals(box);
    KeyboardFocus::holdWhileShown(box);
    m_openQuestion = &box;
    const int answer = box.exec();
    m_openQuestion = nullptr;
    // With -1 the state decides. If a forced quit moved it on to another state, nothing is sent,
    // since dontClose would then reach a quit that is already going ahead; if the alert's state
    // still stands, the closed box counts as "Don't Close".
    if (answer == kConfirmed)
        handle(Event::closeAnyway);
    else if (answer == kCancelled || m_state == State::busyAlertShown)
        handle(Event::dontClose);
}

void AppDelegate::askEject()
{
    QStringList names;
    for (const SDCard &card : m_cards)
        names.append(m_settings ? m_settings->cardName(card) : card.volumeName);
    M8ConfirmDialog box(QuitFlow::ejectQuestion(names), std::nullopt,
                        QStringLiteral("Eject and Quit"), QStringLiteral("Cancel"),
                        MainWindowPresenter::windowInFront());
    box.setWindowTitle(QStringLiteral("Quit"));
    box.addAlternative(QStringLiteral("Quit"));
    QCheckBox *dontAskAgain = box.addCheckBox(QStringLiteral("Don't ask again"));
    answerOnSignals(box);
    KeyboardFocus::holdWhileShown(box);
    m_openQuestion = &box;
    const int answer = box.exec();
    m_openQuestion = nullptr;
    // The tick is stored whichever button ended the question, and before the answer is handled, as
    // handling it can already run the quit handler.
    if (dontAskAgain->isChecked() && m_settings)
        m_settings->setAskToEjectOnQuit(false);
    if (answer == kConfirmed)
        handle(Event::ejectAndQuit);
    else if (answer == kAlternative)
        handle(Event::quit);
    else if (m_state == State::ejectQuestionShown)
        handle(Event::cancel);
}

void AppDelegate::cancelWorkAndWait()
{
    if (m_registry)
        m_registry->cancelAllCardTasks();
    // Work is told to stop first and the deadline is set afterwards, so the full five seconds are
    // left for leases to be released. The first poll runs at once: with no lease held there is no
    // delay.
    ProcessRunner::shared().terminateAll();
    m_leaseDeadline = m_clock->now() + kLeaseWaitLimit;
    pollLeases();
}

void AppDelegate::pollLeases()
{
    // The scheduled call has fired, so its id is dropped and the destructor will not cancel a
    // spent one.
    m_pollCall = 0;
    if (m_state != State::waitingForLeases)
        return;
    // Leases are checked before the deadline, so cards that come free just as time runs out still
    // count as cleared. Otherwise the next look is 50 ms later, at most about a hundred in five
    // seconds.
    if (lock().activeVolumeUUIDs().isEmpty()) {
        handle(Event::leasesCleared);
    } else if (m_clock->now() >= m_leaseDeadline) {
        qCWarning(lcDelegate) << "Cards still held after" << kLeaseWaitLimit.count()
                              << "s; quitting anyway";
        handle(Event::leaseDeadline);
    } else {
        m_pollCall = m_clock->callAfter(kLeasePollInterval, this, [this] { pollLeases(); });
    }
}

// Ejects the cards one after another, each step starting the next. With three cards and the second
// one held, card 0 is ejected, card 1 adds a message, card 2 is ejected, and index 3 ends the
// chain with ejectFailed. A registry that has gone away ends it early.
void AppDelegate::ejectNext(int index)
{
    if (m_state != State::ejecting)
        return;
    if (index >= m_cards.size() || !m_registry) {
        handle(m_ejectFailures.isEmpty() ? Event::ejectsDone : Event::ejectFailed);
        return;
    }
    const SDCard card = m_cards.at(index);
    Lease lease;
    try {
        // The lease keeps other operations off the card while it is being ejected. A card that is
        // already held throws, is noted as a failure and does not stop the remaining ones.
        lease = m_registry->operationLock().acquire(VolumeUUID{card.diskUtilUUID},
                                                    OperationKind::browse);
    } catch (const OperationLockError &) {
        m_ejectFailures.append(QStringLiteral("Cannot eject while another operation is running."));
        ejectNext(index + 1);
        return;
    }
    m_registry->performEject(card).then(
        this, [this, lease, index, lock = QPointer<OperationLock>(&m_registry->operationLock())](
                  std::optional<QString> failure) {
            // The lease is given back on success and on failure alike, before the next card
            // starts. The lock is held through a QPointer because it may be destroyed while the
            // eject is still running.
            if (lock)
                lock->release(lease);
            if (failure)
                m_ejectFailures.append(*failure);
            ejectNext(index + 1);
        });
}

void AppDelegate::showCouldNotEject()
{
    // The list is emptied before exec(), whose event loop can let a new quit start; if that one is
    // called off, the old failures would otherwise be shown again.
    const QString text = QuitFlow::couldNotEjectText(m_ejectFailures);
    m_ejectFailures.clear();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Could Not Eject"),
                    QStringLiteral("Could Not Eject"), QMessageBox::Ok,
                    MainWindowPresenter::windowInFront());
    box.setInformativeText(text);
    box.exec();
}

} // namespace quillo
