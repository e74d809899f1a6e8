#pragma once

#include "cards/AccessProblem.h"
#include "core/ModelWorkers.h"
#include "core/SDCard.h"
#include "edits/EditEntry.h"
#include "edits/EditNameSuggester.h"
#include "edits/apply/EditApplier.h"
#include "edits/apply/EditLiveScan.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quillo {

class EditManifestStore;
class OperationLock;

// The pending edits of one backup set checked against one mounted card, and their applying.
// Every read of the card and the manifest runs off the GUI thread; each reload publishes what
// it found in one step, and a reload overtaken by a newer one publishes nothing. GUI thread.
class EditQueueViewModel : public QObject
{
    Q_OBJECT

public:
    struct ApplyResult {
        int succeeded = 0;
        int failed = 0;
        QStringList failureMessages;
        int needDecision = 0;
        QStringList keptCopies;
        QStringList notes;

        friend bool operator==(const ApplyResult &, const ApplyResult &) = default;
    };

    struct Options {
        // The applier's services; the standard ones need the settings, so the presenter
        // gives them.
        EditApplier::Dependencies dependencies;
        std::function<void(EditApplier::Step step)> afterStep; // a seam for tests
        OperationLock *lock = nullptr;                         // the shared lock when null
        // Whether the user may not list a folder; folderAccessDenied when empty.
        std::function<bool(const QString &folder)> accessDenied;
        // Runs on the worker after each discard of discardAll (a seam for tests).
        std::function<void()> afterDiscard;
    };

    static inline const QString kBusyText = QStringLiteral(
        "Backup or restore is currently running on this card \u2014 try again when it finishes.");
    static inline const QString kRecoverableText =
        QStringLiteral("Copy complete \u2014 retry to finish saving its status");

    // Loads nothing: the sheet's first reload does. Without a store every reload fails.
    EditQueueViewModel(const EditManifestStore *store, QString backupRootName, SDCard card,
                       QString cardMountURL, QString rsyncPath, Options options,
                       QObject *parent = nullptr);
    EditQueueViewModel(const EditManifestStore *store, QString backupRootName, SDCard card,
                       QString cardMountURL, QString rsyncPath, QObject *parent = nullptr);
    ~EditQueueViewModel() override;

    const QString &backupRootName() const { return m_backupRootName; }
    const SDCard &card() const { return m_card; }
    const QString &cardMountURL() const { return m_cardMountURL; }
    const QString &rsyncPath() const { return m_rsyncPath; }
    // The lock the applier takes its lease from.
    OperationLock &lock() const { return m_lock; }
    const std::shared_ptr<EditManifestStore> &store() const { return m_store; }

    const QList<EditEntry> &edits() const { return m_edits; }
    // The staged file of an edit, as the last reload named it; none when it could not.
    std::optional<QString> stagedURL(const QUuid &id) const;
    const QHash<QUuid, SongDelta> &liveCheck() const { return m_liveCheck; }
    const QSet<QString> &livePathsCanonical() const { return m_livePathsCanonical; }
    const QSet<QUuid> &missingSampleIDs() const { return m_missingSampleIDs; }
    const QSet<QUuid> &recoverableCommitIDs() const { return m_recoverableCommitIDs; }
    const QSet<QUuid> &changedOnCardIDs() const { return m_changedOnCardIDs; }
    const QHash<QUuid, OverwriteDecision> &decisions() const { return m_decisions; }
    const std::optional<AccessProblem> &accessProblem() const { return m_accessProblem; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    const QStringList &scanWarnings() const { return m_scanWarnings; }
    int unreadableSongCount() const { return m_unreadableSongCount; }
    const std::optional<EditLiveScan> &fullScan() const { return m_fullScan; }
    bool isScanning() const { return m_isScanning; }
    int scannedFileCount() const { return m_scannedFileCount; }
    bool isApplying() const { return m_isApplying; }
    const QHash<QUuid, ApplyProgress> &perEditProgress() const { return m_perEditProgress; }
    const QSet<QUuid> &selection() const { return m_selection; }
    const std::optional<ApplyResult> &lastApplyResult() const { return m_lastApplyResult; }
    bool canApply() const { return m_canApply; }

    void setSelection(const QSet<QUuid> &selection);
    std::optional<QString> scanWarningSummary() const;
    QList<EditMode> selectedModes() const;
    bool isBusyNow() const;

    // Operations; each reports its end through finished(). `done` runs after it, on the GUI
    // thread, while the model lives.
    void reload(bool selectAll, std::function<void()> done = {});
    void scanCard();
    void apply();
    // Applies this one edit alone, without a confirmation; the selection stays as it is.
    void retry(const QUuid &id);
    void keepCopyAndReplace(const EditEntry &edit);
    void recordProgress(const QUuid &id, const ApplyProgress &progress);
    void saveAsNew(const QUuid &id, std::function<void()> done = {});
    // `done` gets the failure's text, none on success (the queue reloaded by then).
    void renameTarget(const QUuid &id, const QString &newTarget,
                      std::function<void(std::optional<QString> error)> done);
    void discardAll(std::function<void()> done = {});

    // The live check's pure parts.
    static QString canonicalCardPath(const QString &path);
    static QString sampleKey(const QString &path);
    static QHash<QUuid, SongDelta> refineSongDeltas(QHash<QUuid, SongDelta> deltas,
                                                    const QList<EditEntry> &edits,
                                                    const std::optional<EditLiveScan> &scan);
    static QSet<QString> livePaths(const QList<EditEntry> &edits,
                                   const QHash<QUuid, SongDelta> &deltas);
    static std::optional<QString> summarizeScanWarnings(int unresolved, int unreadable);
    static bool livePathsContain(const QSet<QString> &snapshot, const QString &path);
    // Whether something stands at `candidate` in `taken`, on the card or in the version.
    static bool isTargetTaken(const QString &candidate, const QStringList &taken,
                              const QString &cardURL, const QString &versionURL);
    // The card file's state against the staged file and the edit's source; none when a
    // fingerprint of the card or staged file cannot be made.
    static std::optional<EditApplier::CardFileState>
    cardFileState(const EditEntry &edit, const QString &cardFile, const QString &stagedFile,
                  const QString &setFolderURL,
                  const std::function<FileFingerprint(const QString &)> &fingerprint);
    // The result of one run from the reports of its apply list.
    static ApplyResult fold(const QList<EditEntry> &applyList,
                            const QHash<QUuid, ApplyProgress> &progress, int needDecision);

Q_SIGNALS:
    // Any published field but perEditProgress changed.
    void changed();
    // One edit's progress changed.
    void progressChanged(const QUuid &id);
    // An operation (reload, scan, apply, save as new, rename, discard all) ended.
    void finished();

private:
    struct Snapshot;

    static Snapshot read(const EditManifestStore &store, const QString &setName,
                         const QString &mount, const std::function<bool(const QString &)> &denied,
                         std::stop_token stop, quint64 generation);
    void publish(const Snapshot &snapshot);
    bool isApplicable(const EditEntry &edit, int &decisionCount) const;
    void startApply(std::optional<QUuid> only);
    void startApplier();
    void endApply();

    std::shared_ptr<EditManifestStore> m_store;
    QString m_backupRootName;
    SDCard m_card;
    QString m_cardMountURL;
    QString m_rsyncPath;
    Options m_options;
    OperationLock &m_lock;

    QList<EditEntry> m_edits;
    QHash<QUuid, QString> m_stagedURLs;
    QHash<QUuid, SongDelta> m_liveCheck;
    QSet<QString> m_livePathsCanonical;
    QSet<QUuid> m_missingSampleIDs;
    QSet<QUuid> m_recoverableCommitIDs;
    QSet<QUuid> m_changedOnCardIDs;
    QHash<QUuid, OverwriteDecision> m_decisions;
    std::optional<AccessProblem> m_accessProblem;
    bool m_isLoading = false;
    std::optional<QString> m_loadError;
    QStringList m_scanWarnings;
    int m_unreadableSongCount = 0;
    std::optional<EditLiveScan> m_fullScan;
    bool m_isScanning = false;
    int m_scannedFileCount = 0;
    bool m_isApplying = false;
    QHash<QUuid, ApplyProgress> m_perEditProgress;
    QSet<QUuid> m_selection;
    std::optional<ApplyResult> m_lastApplyResult;
    bool m_canApply = true;

    quint64 m_reloadGeneration = 0;
    bool m_pendingSelectAll = false;
    QList<std::function<void()>> m_reloadWaiters;
    std::optional<QUuid> m_retryOnly;
    QList<EditEntry> m_applyList;
    int m_decisionCount = 0;

    // Last: its end requests stop before the rest goes.
    ModelWorkers m_workers{this};
};

} // namespace quillo
