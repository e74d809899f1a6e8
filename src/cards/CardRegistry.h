#pragma once

#include "cards/AccessProblem.h"
#include "cards/CardSession.h"
#include "core/Clock.h"
#include "core/ModelWorkers.h"
#include "core/SDCard.h"

#include <QFuture>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>

namespace quillo {

class AppSettings;
class OperationLock;
class VolumeEjector;
class VolumeEvents;
class VolumeScanner;
struct VolumeScanResult;

// The cards the application knows: the mounted ones as the volume scanner finds them, and one
// CardSession per card ever named. It scans, follows mounts, answers whether a card is idle,
// confirms a card's identity and ejects. One instance for the whole run, owned by the shell and
// handed to every model that needs cards; lives on the GUI thread.
class CardRegistry : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void()>;
    using ConfirmIdentity = std::function<void(const SDCard &card, std::stop_token stop)>;

    // The last scan found no M8 card after looking at `examinedCount` volumes.
    struct ScannerStatus {
        int examinedCount = 0;
        int excludedCount = 0;
        friend bool operator==(const ScannerStatus &, const ScannerStatus &) = default;
    };

    // What the registry talks to besides the settings and the volume scanner. Null members
    // take the process-wide default noted beside them.
    struct Services {
        Clock *clock = nullptr;                 // Clock::steady()
        OperationLock *operationLock = nullptr; // OperationLock::shared()
        VolumeEvents *volumeEvents = nullptr;   // VolumeEvents::instance()
        VolumeEjector *ejector = nullptr;       // VolumeEjector::system(), taken at first use
        // Confirms that the card is still the one at its mount path before an eject and
        // before a backup run; required.
        ConfirmIdentity confirmIdentity;
    };

    // Work a scan waits for besides the detection: `whileScanning` runs once the detected
    // cards are in place, before isScanning ends; `afterScanning` then runs before the scan's
    // future ends (also after a failed scan). Each calls its `done` once.
    struct ScanSteps {
        std::function<void(const QList<SDCard> &cards, Done done)> whileScanning;
        std::function<void(Done done)> afterScanning;
    };

    // Starts no scan and observes nothing yet. `scanner` must outlive the registry.
    CardRegistry(AppSettings &settings, VolumeScanner &scanner, Services services,
                 QObject *parent = nullptr);
    ~CardRegistry() override;

    AppSettings &settings() const { return m_settings; }
    VolumeScanner &scanner() const { return m_scanner; }
    OperationLock &operationLock() const { return *m_lock; }
    Clock &clock() const { return *m_clock; }

    // ---- detection -------------------------------------------------------------------------
    // Follows mounts and unmounts with a scan; calling it again replaces the old observation.
    void observeVolumes();
    void stopObservingVolumes();
    bool isObservingVolumes() const { return !m_observers.isEmpty(); }
    // One complete scan of the mounted volumes, its steps included. Only the newest scan's
    // result is applied.
    QFuture<void> scanForCards();
    void setScanSteps(ScanSteps steps) { m_steps = std::move(steps); }

    // M8 cards first, then other cards; a card whose backup runs stays while it runs.
    const QList<SDCard> &detectedCards() const { return m_detectedCards; }
    std::optional<SDCard> detectedCard(const QString &cardID) const;
    QList<SDCard> m8Cards() const;
    bool isScanning() const { return m_isScanning; }
    const std::optional<QString> &scanError() const { return m_scanError; }
    const std::optional<ScannerStatus> &scannerStatus() const { return m_scannerStatus; }
    const std::optional<AccessProblem> &accessProblem() const { return m_accessProblem; }

    // ---- sessions --------------------------------------------------------------------------
    // The card's session, made when missing.
    CardSession &session(const QString &cardID);
    // The card's session; null when none was made.
    const CardSession *findSession(const QString &cardID) const;
    // Every session, by card ID.
    const std::map<QString, std::unique_ptr<CardSession>> &sessions() const { return m_sessions; }
    // No task, lease or unsettled state holds the card.
    bool isCardIdle(const SDCard &card) const;
    // Requests stop on every card's tasks (the quit flow).
    void cancelAllCardTasks();
    // The set folder names of the detected cards whose backup runs.
    QSet<QString> runningBackupSetNames() const;
    // A lease of the operation lock is out, or a detected card of the set has a backup or a
    // countdown under way (a task or a state of running, confirming or counting down).
    bool isSetBusy(const QString &setFolderName) const;

    // ---- identity and eject ----------------------------------------------------------------
    // The identity check as a value that worker tasks can keep and call.
    ConfirmIdentity identityCheck() const { return m_services.confirmIdentity; }
    // Takes a browse lease, ejects, gives the lease back. Nothing on success, else the text.
    QFuture<std::optional<QString>> ejectCard(const SDCard &card);
    // The caller already holds the card. Stops the card's work, then up to three attempts.
    QFuture<std::optional<QString>> performEject(const SDCard &card, std::stop_token stop = {});
    using EjectDone = std::function<void(std::optional<QString> failure)>;
    // performEject with a callback in place of the future; `done` runs on the GUI thread.
    void eject(const SDCard &card, std::stop_token stop, EjectDone done);
    static constexpr std::chrono::milliseconds kEjectWaits[3] = {std::chrono::milliseconds(0),
                                                                 std::chrono::milliseconds(500),
                                                                 std::chrono::milliseconds(1000)};

Q_SIGNALS:
    void detectedCardsChanged();
    void isScanningChanged();
    void scanErrorChanged();
    void scannerStatusChanged();
    void accessProblemChanged();
    // A card left the detected cards; its session stays.
    void cardVanished(const QString &cardID);
    // A card kept among the detected ones while its backup ran, though no scan found it, is
    // found again: what was read of it meanwhile was read without it.
    void cardReturned(const QString &cardID);
    // The scan after a mount ended; `knownBefore`: the IDs detected before the mount.
    void mountScanEnded(const QSet<QString> &knownBefore);
    // An eject of the card begins: whoever runs work on it stops it now.
    void cardWillEject(const SDCard &card);
    // A session's stateChanged or contentChanged, by card ID, for views over every card.
    void cardStateChanged(const QString &cardID);
    void cardContentChanged(const QString &cardID);
    // A session's logChanged, backupInfoChanged or freshnessChanged, by card ID.
    void cardLogChanged(const QString &cardID);
    void cardBackupInfoChanged(const QString &cardID);
    void cardFreshnessChanged(const QString &cardID);

private:
    void scan(Done done);
    void applyScan(const QUuid &generation, const VolumeScanResult &result, Done done);
    void finishScan(const QUuid &generation, Done done);
    void setScanning(bool scanning);
    void didMount();
    void settingWillChange();
    void ejectAttempt(const SDCard &card, int attempt, std::stop_token stop, EjectDone done);

    AppSettings &m_settings;
    VolumeScanner &m_scanner;
    Services m_services;
    Clock *m_clock;
    OperationLock *m_lock;
    VolumeEvents *m_volumeEvents;
    ScanSteps m_steps;

    QList<SDCard> m_detectedCards;
    QSet<QString> m_keptAbsent; // detected only because their backup runs
    bool m_isScanning = false;
    std::optional<QString> m_scanError;
    std::optional<ScannerStatus> m_scannerStatus;
    std::optional<AccessProblem> m_accessProblem;
    std::map<QString, std::unique_ptr<CardSession>> m_sessions;
    bool m_recognizesOtherCards = false;
    QUuid m_scanGeneration;
    QList<QMetaObject::Connection> m_observers;
    // Last: its end requests stop on every task before the rest goes.
    ModelWorkers m_workers{this};
};

} // namespace quillo
