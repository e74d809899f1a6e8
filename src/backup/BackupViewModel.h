#pragma once

#include "backup/BackupCardContent.h"
#include "backup/BackupCardSelection.h"
#include "backup/BackupOperation.h"
#include "backup/BackupRepository.h"
#include "backup/BackupRun.h"
#include "cards/CardRegistry.h"
#include "core/BackupSet.h"
#include "core/BackupVersion.h"
#include "core/Clock.h"
#include "core/M8ContentScanner.h"
#include "core/ModelWorkers.h"
#include "core/SDCard.h"
#include "edits/EditEntry.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quillo {

class AppSettings;
class EditManifestStore;
class PendingEdits;
class VersionTrash;

// The model of the backup tab, over the card registry: a composition of its parts, the folder
// and song selection (selection()), the card content and its comparison with the latest backup
// (content()) and the backup run with its countdown (run()), each with its own state and
// signals; the model wires them to the registry's scans and notices and keeps what spans them:
// the selected card, each card's log and backup set facts, the new cards and their naming,
// the pending edits and the version trash. One instance for the whole run, living on the GUI
// thread; every published field has a getter and a …Changed signal. Work runs on workers with
// a stop token and comes back to the GUI thread; a result is published only while the work
// that made it is still the current one.
class BackupViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        QSet<QString> newCardIDs READ newCardIDs WRITE setNewCardIDs NOTIFY newCardIDsChanged)

public:
    // A card's backup set facts, kept on its session.
    using BackupInfo = CardBackupInfo;

    using ScannerStatus = CardRegistry::ScannerStatus;

    using Task = CardTask;
    using TaskHandle = CardTaskHandle;

    // What the run talks to besides the card registry.
    using Services = BackupRun::Services;

    // Builds the model over `cards`, whose scans it joins (with a load of `pendingEdits`);
    // starts no scan and observes nothing yet. Versions go to the Trash through `versionTrash`,
    // the one the restore screens use. `cards`, `pendingEdits` and `versionTrash` must outlive
    // the model.
    BackupViewModel(CardRegistry &cards, PendingEdits &pendingEdits, VersionTrash &versionTrash,
                    Services services, QObject *parent = nullptr);
    ~BackupViewModel() override;

    AppSettings &settings() const { return m_settings; }
    Clock &clock() const { return *m_clock; }

    // ---- lifecycle -------------------------------------------------------------------------
    // Follows mounts and unmounts (through the registry), card content changes and backup
    // changes; calling it again replaces the old observation.
    void observeVolumes();
    void stopObservingVolumes();
    bool isObservingVolumes() const { return !m_observers.isEmpty(); }

    // ---- backup facts --------------------------------------------------------------------
    // Re-reads the card's version count, latest note and former-M8 mark.
    QFuture<void> refreshBackupInfo(const SDCard &card);
    // Whether the backup folder can be consulted now; replaceable, by default
    // BackupOperation::backupLocationAvailable, the rule a backup run enforces.
    std::function<bool(const QString &folder)> backupLocationAvailable;

    // UUIDs (SDCard::diskUtilUUID) of the cards taken for new: seen without any backup yet.
    const QSet<QString> &newCardIDs() const;
    void setNewCardIDs(const QSet<QString> &ids);
    void insertNewCardID(const QString &id);
    void removeNewCardID(const QString &id);
    // True when the card is new, has no label for its set folder and its naming offer was
    // not dismissed. Writes nothing.
    bool shouldOfferNaming(const SDCard &card) const;
    bool shouldOfferCardNaming(const SDCard &card) const { return shouldOfferNaming(card); }
    // Stores the cleaned label under the card's set folder name and drops the card from the
    // new cards. False, with nothing changed, when the text cleans to nothing.
    bool nameCard(const SDCard &card, const QString &typedText);
    // The screens' dismissal of the naming offer.
    void dismissCardNaming(const SDCard &card);

    // ---- pending edits and version trash -------------------------------------------------
    // The pending edits' load (see PendingEdits).
    QFuture<void> loadPendingEdits();
    // Takes `store` for the pending edits, forgets the backup facts read from the old folder
    // and reads them again.
    QFuture<void> replaceEditStore(EditManifestStore *store);
    // The registry's rule.
    bool isSetBusy(const QString &setFolderName) const;
    // The shared VersionTrash's move.
    QFuture<BackupRepository::VersionTrashOutcome> moveVersionToTrash(const BackupVersion &version,
                                                                      const BackupSet &set);

    // ---- the selected card ---------------------------------------------------------------
    // Goes to the backup tab and asks for a backup of the selected card when it is idle.
    void backUpSelectedCard();
    // The selected card while detected, else the first detected card.
    std::optional<SDCard> selectedCard() const;

    // ---- texts ---------------------------------------------------------------------------
    static QString rotationText(bool rotate, int keepCount);

    // ---- parts ---------------------------------------------------------------------------
    // The folders and songs each card's backup takes.
    BackupCardSelection &selection() { return m_selection; }
    const BackupCardSelection &selection() const { return m_selection; }
    // What each card holds and how it stands against its latest backup.
    BackupCardContent &content() { return m_content; }
    const BackupCardContent &content() const { return m_content; }
    // The backup of each card from its request to its result, and the auto-backup countdown.
    BackupRun &run() { return m_run; }
    const BackupRun &run() const { return m_run; }

    // ---- published state -----------------------------------------------------------------
    // The per-card hashes and sets are built from the card sessions when read after a change;
    // a returned reference stays valid, and shows the change from the next read on.
    const std::optional<QString> &selectedCardID() const { return m_selectedCardID; }
    void setSelectedCardID(const std::optional<QString> &id);
    const QSet<QString> &formerM8CardIDs() const;
    CardState cardState(const QString &cardID) const;
    const QHash<QString, QStringList> &cardLogs() const;
    const QHash<QString, BackupInfo> &cardBackupInfo() const;
    const QHash<QString, QString> &latestNotes() const;
    const QHash<QString, QList<EditEntry>> &pendingEdits() const;

    // Unpublished state the screens and neighbours read.
    EditManifestStore *editStore() const;

Q_SIGNALS:
    void selectedCardIDChanged();
    void formerM8CardIDsChanged();
    void cardStatesChanged();
    void cardLogsChanged();
    void cardBackupInfoChanged();
    void latestNotesChanged();
    void newCardIDsChanged();
    void pendingEditsChanged();

private:
    struct BackupFacts;
    struct CardWork;
    class CardWorks;
    using Done = std::function<void()>;

    // The card's record, or an empty one when the model keeps nothing for the card.
    const CardWork &session(const QString &cardID) const;
    // The card's record, made when missing. Every write to a record goes through here.
    CardWork &editSession(const QString &cardID);
    // Stops the task and its delayed call, if any, and empties the handle.
    void stopTask(TaskHandle &task) const;
    QString setFolderOf(const SDCard &card) const;

    void setBackupInfo(const QString &cardID, const std::optional<BackupInfo> &info);
    void setLatestNote(const QString &cardID, const std::optional<QString> &note);
    void setFormerM8(const QString &cardID, bool former);

    void mountScanEnded(const QSet<QString> &knownBefore);
    void cardContentMayHaveChanged(const QString &cardID);
    void backupsDidChange();

    // The model's part of every scan of the registry, once the detected cards are in place.
    void scanStep(const QList<SDCard> &cards, Done done);
    // What a card's disappearance from the scan ends (see the definition for what stays).
    void forgetCard(const QString &cardID);
    void syncCardWatchers();
    static BackupFacts readBackupFacts(const SDCard &card, const QString &baseURL);
    void applyBackupFacts(const SDCard &card, const BackupFacts &facts);
    void classifyNewCard(const SDCard &card, const BackupFacts &facts);
    void startSizeMeasurement(const QString &cardID, const QString &setFolder, int versions);

    // Stops the card's work before an eject: one call for every task and scan of the card.
    void stopCardWork(const SDCard &card);

    CardRegistry &m_cards;
    AppSettings &m_settings;
    PendingEdits *m_pendingEdits;
    Clock *m_clock;
    VersionTrash &m_versionTrash;

    // published
    std::optional<QString> m_selectedCardID;

    BackupCardSelection m_selection;
    BackupCardContent m_content;
    BackupRun m_run;

    // every card's record, and the published views built from them
    std::unique_ptr<CardWorks> m_sessions;
    QList<QMetaObject::Connection> m_observers;
    // Last: its end requests stop on every task before the rest goes.
    ModelWorkers m_workers{this};
};

} // namespace quillo
