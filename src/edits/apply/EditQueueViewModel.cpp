/*
 * Keeps the queue of pending edits for one backup set and one mounted card, works out which of
 * them can go onto the card, and passes those to EditApplier. File work runs in m_workers tasks on
 * copied values; their result callbacks update the members and emit signals. reload() is the hub:
 * read() gathers a Snapshot, publish() swaps it into the members and then runs the waiting
 * callbacks. An apply goes through a reload, isApplicable() for each edit, startApplier(), fold()
 * and a second reload, with m_isApplying set throughout. The card scan is separate and adds song
 * lists to the deltas a reload found.
 */
#include "edits/apply/EditQueueViewModel.h"

#include "core/AppNotifications.h"
#include "core/ErrorText.h"
#include "core/M8SongParser.h"
#include "core/OperationLock.h"
#include "core/PathRules.h"
#include "edits/EditManifestStore.h"
#include "edits/EditPathValidator.h"
#include "edits/Log.h"

#include <QDir>
#include <QFutureWatcher>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

namespace quillo {

namespace {

// "//Samples/a.wav" gives "Samples/a.wav"; a path of slashes alone gives an empty string.
QString withoutLeadingSlashesOf(const QString &path)
{
    qsizetype start = 0;
    while (start < path.size() && path[start] == u'/')
        ++start;
    return path.mid(start);
}

// Cleaning the mount and stripping the target leaves exactly one slash at the joint: "/mnt/card/"
// and "/Samples/a.wav" give "/mnt/card/Samples/a.wav".
QString cardFileOf(const QString &mount, const EditEntry &edit)
{
    return QDir::cleanPath(mount) + u'/' + withoutLeadingSlashesOf(edit.targetRelativePath);
}

// Plain code-point order of the strings.
void sortPlain(QStringList &list)
{
    std::sort(list.begin(), list.end(),
              [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
}

} // namespace

// What one reload read; a part is present once its step ran to its end.
struct EditQueueViewModel::Snapshot {
    // The value of m_reloadGeneration when this read began; publish() compares the two to spot an
    // overtaken read.
    quint64 generation = 0;
    // Stays set when a later card step fails, so the queue can still be shown beside the error.
    std::optional<QList<EditEntry>> edits;
    QHash<QUuid, QString> stagedURLs; // of the edits
    std::optional<QHash<QUuid, SongDelta>> presence;
    // First the edits whose card file changed, second those whose result is already on the card.
    // Both come from one pass and are published together.
    std::optional<std::pair<QSet<QUuid>, QSet<QUuid>>> changedAndComplete;
    // Set for any failure, while `problem` is set only when access was denied.
    std::optional<QString> error;
    std::optional<AccessProblem> problem;
};

// Builds its own store on the same base URL, shared with worker tasks, so the caller's store is
// not needed after construction. A null store is allowed: reload() then reports an error, and the
// queue operations check for it first. The lock is picked from m_options because the parameter has
// been moved from by then.
EditQueueViewModel::EditQueueViewModel(const EditManifestStore *store, QString backupRootName,
                                       SDCard card, QString cardMountURL, QString rsyncPath,
                                       Options options, QObject *parent)
    : QObject(parent),
      m_store(store ? std::make_shared<EditManifestStore>(store->baseURL()) : nullptr),
      m_backupRootName(std::move(backupRootName)), m_card(std::move(card)),
      m_cardMountURL(std::move(cardMountURL)), m_rsyncPath(std::move(rsyncPath)),
      m_options(std::move(options)),
      m_lock(m_options.lock ? *m_options.lock : OperationLock::shared())
{
    m_canApply = !isBusyNow();
    // The signal concerns the busy volumes as a whole, so the state of this card is compared first
    // and changed() goes out only when it flips.
    connect(&m_lock, &OperationLock::activeVolumeUUIDsChanged, this, [this] {
        const bool can = !isBusyNow();
        if (can == m_canApply)
            return;
        m_canApply = can;
        Q_EMIT changed();
    });
}

EditQueueViewModel::EditQueueViewModel(const EditManifestStore *store, QString backupRootName,
                                       SDCard card, QString cardMountURL, QString rsyncPath,
                                       QObject *parent)
    : EditQueueViewModel(store, std::move(backupRootName), std::move(card), std::move(cardMountURL),
                         std::move(rsyncPath), Options{}, parent)
{}

EditQueueViewModel::~EditQueueViewModel() = default;

// Empty for an id that is not in the queue and also for an edit whose staged file could not be
// named at the last reload.
std::optional<QString> EditQueueViewModel::stagedURL(const QUuid &id) const
{
    const auto found = m_stagedURLs.constFind(id);
    if (found == m_stagedURLs.cend())
        return std::nullopt;
    return *found;
}

// Busy is judged per volume: an operation on another card does not block this one.
bool EditQueueViewModel::isBusyNow() const
{
    return m_lock.isBusy(VolumeUUID{m_card.diskUtilUUID});
}

// An equal set emits nothing, so a view that writes back the selection it was just told of does
// not start a loop.
void EditQueueViewModel::setSelection(const QSet<QUuid> &selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    Q_EMIT changed();
}

// Each warning is either an unresolved sample or an unreadable song, so the first count is the
// total less the unreadable songs: 5 warnings with 2 unreadable songs give 3 and 2.
std::optional<QString> EditQueueViewModel::scanWarningSummary() const
{
    return summarizeScanWarnings(int(m_scanWarnings.size()) - m_unreadableSongCount,
                                 m_unreadableSongCount);
}

// One entry per selected edit in queue order, so a mode can appear several times. Selected ids
// that are not in the queue add nothing.
QList<EditMode> EditQueueViewModel::selectedModes() const
{
    QList<EditMode> modes;
    for (const EditEntry &edit : m_edits) {
        if (m_selection.contains(edit.id))
            modes.append(edit.mode);
    }
    return modes;
}

// MARK: reload

void EditQueueViewModel::reload(bool selectAll, std::function<void()> done)
{
    // The wish to select all is held until a reload publishes. If reload(true) is overtaken by
    // reload(false), the second one still selects all.
    m_pendingSelectAll = m_pendingSelectAll || selectAll;
    if (done)
        m_reloadWaiters.append(std::move(done));
    // Raising the number makes every read still under way stale; publish() will drop its snapshot.
    const quint64 generation = ++m_reloadGeneration;
    m_isLoading = true;
    m_loadError.reset();
    m_accessProblem.reset();
    Q_EMIT changed();
    // This path publishes before reload() returns, so `done` runs inside the call. The snapshot
    // has no edits, which leaves the present queue in place.
    if (!m_store) {
        Snapshot snapshot;
        snapshot.generation = generation;
        snapshot.error = QStringLiteral("No backup folder is set.");
        publish(snapshot);
        return;
    }
    // The task gets copies: it may outlive the model.
    m_workers.run(
        [store = m_store, name = m_backupRootName, mount = m_cardMountURL,
         denied = m_options.accessDenied, generation](std::stop_token stop) {
            return read(*store, name, mount, denied, stop, generation);
        },
        [this](const Snapshot &snapshot) { publish(snapshot); });
}

// On a worker.
EditQueueViewModel::Snapshot
EditQueueViewModel::read(const EditManifestStore &store, const QString &setName,
                         const QString &mount, const std::function<bool(const QString &)> &denied,
                         std::stop_token stop, quint64 generation)
{
    // Each part goes into the snapshot as soon as it is ready, so a throw further down loses only
    // the later parts. No exception leaves this method; it becomes the snapshot's error.
    Snapshot snapshot;
    snapshot.generation = generation;
    try {
        const QList<EditEntry> edits = store.pendingEdits(setName);
        snapshot.edits = edits;
        for (const EditEntry &edit : edits) {
            // An edit whose staged file cannot be named reads as having none.
            try {
                snapshot.stagedURLs.insert(edit.id, store.stagedFileURL(edit, setName));
            } catch (...) {
            }
        }
        // Checked before presence is read, so that a denied card ends in an access problem and not
        // in deltas taken from a folder that cannot be read.
        if (denied ? denied(mount) : folderAccessDenied(mount))
            throw AccessDeniedError(AccessProblem::card);
        const QSet<QUuid> markers = store.pendingCommitMarker(setName);
        const QHash<QUuid, SongDelta> presence = presenceOnCard(mount, edits);
        snapshot.presence = presence;

        QSet<QUuid> complete;
        QSet<QUuid> changedIDs;
        const QString setFolderURL = QDir::cleanPath(store.baseURL()) + u'/' + setName;
        const auto fingerprint = [&stop](const QString &file) {
            return FileFingerprint::compute(file, stop);
        };
        for (const EditEntry &edit : edits) {
            const auto delta = presence.constFind(edit.id);
            if (delta == presence.constEnd())
                continue;
            // A new file counts as complete only if its commit marker is still pending, its target
            // exists on the card, and both files have the same contents. Any failure while
            // comparing just leaves the edit out of the set.
            if (edit.mode == EditMode::saveAsNew) {
                if (!markers.contains(edit.id) || !delta->targetCollision)
                    continue;
                const QString staged = store.stagedFileURL(edit, setName);
                try {
                    EditPathValidator::verifySameContents(staged, cardFileOf(mount, edit), stop);
                    complete.insert(edit.id);
                } catch (...) {
                }
                continue;
            }
            // There is no card file to fingerprint; publish() lists such an edit in
            // m_missingSampleIDs instead.
            if (delta->missingOnCard)
                continue;
            const QString staged = store.stagedFileURL(edit, setName);
            // An empty state, from a file that could not be read, equals neither value below, so
            // the edit lands in neither set.
            const std::optional<EditApplier::CardFileState> state =
                cardFileState(edit, cardFileOf(mount, edit), staged, setFolderURL, fingerprint);
            if (state == EditApplier::CardFileState::changed)
                changedIDs.insert(edit.id);
            else if (state == EditApplier::CardFileState::alreadyApplied)
                complete.insert(edit.id);
        }
        // Filled only after the loop has seen every edit, so publish() never replaces its sets
        // with half a result.
        snapshot.changedAndComplete.emplace(changedIDs, complete);
    } catch (const AccessDeniedError &error) {
        // This handler must come before the general one, which would keep the text but lose the
        // problem that tells denied access from other failures.
        snapshot.error = error.text();
        snapshot.problem = error.problem();
    } catch (...) {
        snapshot.error = describeException(std::current_exception());
    }
    if (snapshot.error)
        qCWarning(lcEdits).noquote() << "Checking the card's files failed:" << *snapshot.error;
    return snapshot;
}

// Takes over the parts that are present and leaves the members behind absent parts as they were.
// The order matters: progress and missing samples depend on m_edits and m_liveCheck, which are set
// first.
void EditQueueViewModel::publish(const Snapshot &snapshot)
{
    // An overtaken reload publishes nothing; its waiters wait for the newest one.
    if (snapshot.generation != m_reloadGeneration)
        return;
    // Cleared only here, past the generation check, so an overtaken reload cannot use up the wish.
    const bool selectAll = std::exchange(m_pendingSelectAll, false);
    if (snapshot.edits) {
        m_edits = *snapshot.edits;
        m_stagedURLs = snapshot.stagedURLs;
        QSet<QUuid> ids;
        for (const EditEntry &edit : m_edits)
            ids.insert(edit.id);
        // Ids of edits that have left the queue are dropped. With A and B selected and B and C in
        // the queue, B stays selected; with selectAll it is B and C.
        m_selection = selectAll ? ids : m_selection & ids;
        // A decision lives only as long as its edit is queued. erase() returns the next position,
        // so the iterator stays valid.
        for (auto it = m_decisions.begin(); it != m_decisions.end();)
            it = ids.contains(it.key()) ? std::next(it) : m_decisions.erase(it);
    }
    if (snapshot.presence) {
        m_livePathsCanonical = livePaths(m_edits, *snapshot.presence);
        // The last successful scan outlives reloads, so its song lists are put onto the fresh
        // deltas without walking the card again.
        m_liveCheck = refineSongDeltas(*snapshot.presence, m_edits, m_fullScan);
        m_missingSampleIDs.clear();
        for (const EditEntry &edit : m_edits) {
            if (edit.mode == EditMode::overwrite && m_liveCheck.value(edit.id).missingOnCard)
                m_missingSampleIDs.insert(edit.id);
        }
    }
    if (snapshot.changedAndComplete) {
        m_changedOnCardIDs = snapshot.changedAndComplete->first;
        m_recoverableCommitIDs = snapshot.changedAndComplete->second;
        // Progress is rebuilt from what was read. The recoverable case is tested first because
        // such a new file also has a target collision and would otherwise be skipped by the second
        // test. A collision that is not recoverable hides the stored apply error.
        m_perEditProgress.clear();
        for (const EditEntry &edit : m_edits) {
            if (m_recoverableCommitIDs.contains(edit.id))
                m_perEditProgress.insert(edit.id, ApplyProgress::failed(kRecoverableText));
            else if (edit.mode == EditMode::saveAsNew && m_liveCheck.value(edit.id).targetCollision)
                continue;
            else if (edit.applyError)
                m_perEditProgress.insert(edit.id, ApplyProgress::failed(*edit.applyError));
        }
        m_canApply = !isBusyNow();
    }
    // Also clears the error of an earlier reload when this one went well. A caller that wants its
    // own error shown must therefore set it in a waiter, after this line.
    m_loadError = snapshot.error;
    m_accessProblem = snapshot.problem;
    m_isLoading = false;
    Q_EMIT changed();
    // The list is emptied before any waiter runs, since a waiter may call reload() and add a new
    // one; that one must wait for the new reload and must not change the list being walked.
    const QList<std::function<void()>> waiters = std::exchange(m_reloadWaiters, {});
    for (const std::function<void()> &waiter : waiters)
        waiter();
    Q_EMIT finished();
}

// MARK: scan

void EditQueueViewModel::scanCard()
{
    // One scan at a time; a second request is dropped, not queued.
    if (m_isScanning)
        return;
    m_isScanning = true;
    m_scannedFileCount = 0;
    Q_EMIT changed();
    struct Outcome {
        std::optional<EditLiveScan> scan;
        QString error;
    };
    // The shown count only rises: after 300, a report of 200 is ignored.
    const std::function<void(int)> showCount = [this](int count) {
        if (count > m_scannedFileCount) {
            m_scannedFileCount = count;
            Q_EMIT changed();
        }
    };
    m_workers.run(
        [root = m_cardMountURL, reportCount = m_workers.reporter(showCount)](std::stop_token stop) {
            Outcome outcome;
            try {
                outcome.scan = EditLiveScan::scan(root, reportCount, stop);
            } catch (...) {
                outcome.error = describeException(std::current_exception());
            }
            return outcome;
        },
        [this](const Outcome &outcome) {
            // A good scan replaces the old one and its warnings. A failed scan changes only
            // m_loadError, so the earlier scan stays in use.
            if (outcome.scan) {
                m_fullScan = outcome.scan;
                m_scanWarnings.clear();
                m_unreadableSongCount = 0;
                for (const EditLiveScan::UnresolvedReference &reference :
                     outcome.scan->unresolvedReferences) {
                    // A present sample means the song was read but the reference leads nowhere, as
                    // in "/Samples/kick.wav in /Songs/A.m8s". An absent one means the song itself
                    // could not be read, and is counted apart for the summary.
                    if (reference.sample) {
                        m_scanWarnings.append(*reference.sample + QStringLiteral(" in ") +
                                              reference.song);
                    } else {
                        m_scanWarnings.append(reference.song +
                                              QStringLiteral(" could not be read"));
                        ++m_unreadableSongCount;
                    }
                }
                // Brings the new song lists in at once, without waiting for a reload.
                m_liveCheck = refineSongDeltas(m_liveCheck, m_edits, m_fullScan);
            } else {
                m_loadError = outcome.error;
            }
            m_isScanning = false;
            Q_EMIT changed();
            Q_EMIT finished();
        });
}

// MARK: apply

bool EditQueueViewModel::isApplicable(const EditEntry &edit, int &decisionCount) const
{
    // A retry looks only at its own id and ignores the selection. This test comes first so that
    // edits outside the run never add to decisionCount.
    if (m_retryOnly ? edit.id != *m_retryOnly : !m_selection.contains(edit.id))
        return false;
    if (m_missingSampleIDs.contains(edit.id))
        return false;
    // A changed card file is not overwritten without a decision. The edit is left out and counted,
    // which later shows as needDecision in the result.
    if (m_changedOnCardIDs.contains(edit.id) && !m_decisions.contains(edit.id)) {
        ++decisionCount;
        return false;
    }
    if (edit.mode == EditMode::overwrite)
        return true;
    const auto delta = m_liveCheck.constFind(edit.id);
    // A new file whose target already exists may proceed only if it is recoverable, that is, the
    // file there was found to match the staged one and only the commit is open.
    if (delta == m_liveCheck.constEnd() || !delta->targetCollision)
        return true;
    return m_recoverableCommitIDs.contains(edit.id);
}

void EditQueueViewModel::apply()
{
    startApply(std::nullopt);
}

void EditQueueViewModel::retry(const QUuid &id)
{
    startApply(id);
}

// Shared by apply() and retry(); `only` limits the run to one edit. The reload comes first so that
// edits are chosen from the present state of manifest and card. Every way out must pass through
// endApply(), or m_isApplying would stay set and block later runs.
void EditQueueViewModel::startApply(std::optional<QUuid> only)
{
    if (m_isApplying)
        return;
    m_isApplying = true;
    m_retryOnly = only;
    Q_EMIT changed();
    reload(false, [this] {
        if (m_loadError) {
            endApply();
            return;
        }
        // Asked again because the lock may have been taken during the reload. Ending here, before
        // the resets below, keeps the previous apply result.
        m_canApply = !isBusyNow();
        if (!m_canApply) {
            m_loadError = kBusyText;
            endApply();
            return;
        }
        // The reload has just filled this with stored failures. They must go, or fold() could
        // count an old failure as an outcome of this run.
        m_perEditProgress.clear();
        m_lastApplyResult.reset();
        m_applyList.clear();
        m_decisionCount = 0;
        for (const EditEntry &edit : m_edits) {
            if (isApplicable(edit, m_decisionCount))
                m_applyList.append(edit);
        }
        Q_EMIT changed();
        startApplier();
    });
}

// Needs a store. startApply() guarantees it, since a reload without one sets m_loadError and the
// run ends before this point.
void EditQueueViewModel::startApplier()
{
    EditApplier::Request request;
    request.edits = m_applyList;
    request.volumeUUID = m_card.diskUtilUUID;
    request.setFolder = m_backupRootName;
    request.mountURL = m_cardMountURL;
    request.validatedCard = m_card;
    // A copy for the callback below, so that it does not read the model's members while the
    // applier runs.
    const QSet<QString> snapshot = m_livePathsCanonical;
    request.liveState.livePathsCanonical = snapshot;
    request.liveState.containsOnCard = [snapshot](const QString &path) {
        return livePathsContain(snapshot, path);
    };
    request.liveState.missingSampleIDs = m_missingSampleIDs;
    // Builds the live state anew from the card. Unlike the first state, which answers from the
    // snapshot, containsOnCard here asks the card itself on each call. Mount and edits are copies,
    // so the model is not touched.
    request.rescan = [mount = m_cardMountURL, edits = m_edits](std::stop_token) {
        const QHash<QUuid, SongDelta> fresh = presenceOnCard(mount, edits);
        EditApplier::LiveState state;
        state.livePathsCanonical = livePaths(edits, fresh);
        state.containsOnCard = [mount](const QString &path) {
            return existsOnCard(path, mount, false);
        };
        for (const EditEntry &edit : edits) {
            if (edit.mode == EditMode::overwrite && fresh.value(edit.id).missingOnCard)
                state.missingSampleIDs.insert(edit.id);
        }
        return state;
    };
    request.rsyncPath = m_rsyncPath;
    // The store's checked locator: a staged name from the manifest is validated before use.
    request.store = m_store;
    request.setFolderURL = QDir::cleanPath(m_store->baseURL()) + u'/' + m_backupRootName;
    request.decisions = m_decisions;
    request.dependencies = m_options.dependencies;
    request.afterStep = m_options.afterStep;

    // The applier may still report after the model is gone; the guarded pointer then reads as null
    // and the report is dropped.
    QPointer<EditQueueViewModel> self(this);
    const QFuture<void> future = EditApplier::apply(
        std::move(request),
        [self](const QUuid &id, const ApplyProgress &progress) {
            if (self)
                self->recordProgress(id, progress);
        },
        m_workers.stopToken(), m_lock);
    auto *watcher = new QFutureWatcher<void>(this);
    // Connected before setFuture() is called, so that a future which finishes at once is not
    // missed.
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
        watcher->deleteLater();
        // Folded before the reload, because publish() rebuilds m_perEditProgress and the reports
        // of this run would be lost.
        const ApplyResult result = fold(m_applyList, m_perEditProgress, m_decisionCount);
        // With nothing applied and no decision needed there is no result to show, and
        // m_lastApplyResult stays empty.
        if (!m_applyList.isEmpty() || m_decisionCount != 0)
            m_lastApplyResult = result;
        Q_EMIT changed();
        // A retry keeps the user's selection.
        reload(!m_retryOnly.has_value(), [this] {
            AppNotifications::postEditsDidChange(QString());
            endApply();
        });
    });
    watcher->setFuture(future);
}

// m_retryOnly is cleared only here, because both the choice of edits and the closing reload still
// read it.
void EditQueueViewModel::endApply()
{
    m_isApplying = false;
    m_retryOnly.reset();
    Q_EMIT changed();
    Q_EMIT finished();
}

// Nothing is written yet; the decision lets the edit pass isApplicable() at the next apply.
// Selecting it as well matters, since an unselected edit would be left out in spite of its
// decision.
void EditQueueViewModel::keepCopyAndReplace(const EditEntry &edit)
{
    m_decisions.insert(edit.id, OverwriteDecision::keepCopyAndReplace);
    m_selection.insert(edit.id);
    Q_EMIT changed();
}

// Signals the one edit only, so frequent reports do not announce a change of the whole model.
void EditQueueViewModel::recordProgress(const QUuid &id, const ApplyProgress &progress)
{
    m_perEditProgress.insert(id, progress);
    Q_EMIT progressChanged(id);
}

// Each edit of the run counts as either succeeded or failed. Reports of done, failed and none at
// all give 1 succeeded and 2 failed, the last with the message "no result". Edits awaiting a
// decision are not in the list and are passed as a number.
EditQueueViewModel::ApplyResult
EditQueueViewModel::fold(const QList<EditEntry> &applyList,
                         const QHash<QUuid, ApplyProgress> &progress, int needDecision)
{
    ApplyResult result;
    result.needDecision = needDecision;
    for (const EditEntry &edit : applyList) {
        const auto found = progress.constFind(edit.id);
        // A missing report is treated as `starting`, which puts it with the edits that stopped
        // midway: all of them count as failed.
        const std::optional<ApplyProgress> report =
            found == progress.constEnd() ? std::nullopt : std::optional(*found);
        const ApplyProgress::Kind kind = report ? report->kind : ApplyProgress::Kind::starting;
        switch (kind) {
        case ApplyProgress::Kind::done:
            ++result.succeeded;
            break;
        case ApplyProgress::Kind::doneKeptCopy:
            ++result.succeeded;
            result.keptCopies.append(report->keptFile);
            if (report->note)
                result.notes.append(*report->note);
            break;
        case ApplyProgress::Kind::failed:
            ++result.failed;
            result.failureMessages.append(report->message);
            break;
        case ApplyProgress::Kind::starting:
        case ApplyProgress::Kind::copying:
        case ApplyProgress::Kind::verifying:
            ++result.failed;
            result.failureMessages.append(QStringLiteral("no result"));
            break;
        }
    }
    return result;
}

// MARK: queue operations

void EditQueueViewModel::saveAsNew(const QUuid &id, std::function<void()> done)
{
    // An unknown id or a missing store calls `done` straight away, without a reload and without an
    // error.
    const auto edit = std::find_if(m_edits.cbegin(), m_edits.cend(),
                                   [&id](const EditEntry &entry) { return entry.id == id; });
    if (edit == m_edits.cend() || !m_store) {
        if (done)
            done();
        return;
    }
    // The edit's own target is left out, so that it cannot block a name for itself.
    QStringList others;
    for (const EditEntry &entry : m_edits) {
        if (entry.id != id)
            others.append(entry.targetRelativePath);
    }
    m_workers.run(
        [store = m_store, name = m_backupRootName, mount = m_cardMountURL, entry = *edit,
         others](std::stop_token) -> std::optional<QString> {
            try {
                // Names held by other queued edits and by edits applied earlier both count as
                // taken, even if no such file is on the card now.
                const QStringList taken = others + store->appliedTargets(name);
                // The folder name comes from the manifest and becomes part of a path below, so it
                // must be a single plain name.
                if (!PathRules::isPlainName(entry.sourceVersionFolder))
                    throw EditPathValidator::Error(EditPathValidator::Error::Kind::invalidComponent,
                                                   entry.sourceVersionFolder);
                const QString version = QDir::cleanPath(store->baseURL()) + u'/' + name + u'/' +
                                        entry.sourceVersionFolder;
                // A source outside the samples folder keeps only its file name:
                // "/Songs/Kit/kick.wav" becomes "/Samples/kick.wav". The folder test ignores
                // letter case.
                QString base = canonicalCardPath(entry.sourceRelativePath);
                if (!base.toLower().startsWith(QStringLiteral("/samples/")))
                    base = QStringLiteral("/Samples/") + base.section(u'/', -1);
                QSet<QString> tried;
                QString candidate =
                    EditNameSuggester::suggestVariantName(base, tried, QStringLiteral("_edit"));
                // Every taken candidate joins `tried` in lower case, so the next suggestion has to
                // differ from it. Without that the loop would be offered the same name again.
                while (isTargetTaken(candidate, taken, mount, version)) {
                    tried.insert(candidate.toLower());
                    candidate =
                        EditNameSuggester::suggestVariantName(base, tried, QStringLiteral("_edit"));
                }
                store->convertToSaveAsNew(entry.id, candidate, name);
                return std::nullopt;
            } catch (...) {
                return describeException(std::current_exception());
            }
        },
        [this, id, done = std::move(done)](const std::optional<QString> &error) {
            // The decision was about overwriting the original, which this edit no longer does. If
            // the conversion failed, the edit is unchanged and keeps its decision.
            if (!error)
                m_decisions.remove(id);
            // The error is set once the reload is over, because publish() replaces m_loadError.
            reload(false, [this, error, done] {
                if (error) {
                    m_loadError = error;
                    Q_EMIT changed();
                }
                if (done)
                    done();
            });
        });
}

// `done` must hold a function, as it is called unchecked on every path. A failure goes to `done`
// only: m_loadError stays as it is and the queue is not reloaded. Success reloads, selects all
// edits, and then calls `done` without an error.
void EditQueueViewModel::renameTarget(const QUuid &id, const QString &newTarget,
                                      std::function<void(std::optional<QString> error)> done)
{
    if (!m_store) {
        done(QStringLiteral("No backup folder is set."));
        return;
    }
    m_workers.run(
        [store = m_store, name = m_backupRootName, mount = m_cardMountURL, id,
         newTarget](std::stop_token) -> std::optional<QString> {
            try {
                // Looks at the card before the manifest is touched, so a name already in use there
                // leaves the edit as it was.
                if (existsOnCard(newTarget, mount, false))
                    throw EditLiveScanError::targetExistsOnCard();
                store->renameEditTarget(id, newTarget, name);
                return std::nullopt;
            } catch (...) {
                return describeException(std::current_exception());
            }
        },
        [this, done = std::move(done)](const std::optional<QString> &error) {
            if (error) {
                done(error);
                Q_EMIT finished();
                return;
            }
            reload(true, [done] { done(std::nullopt); });
        });
}

void EditQueueViewModel::discardAll(std::function<void()> done)
{
    if (!m_store) {
        // The reload reports the missing store as an error and still calls `done`.
        reload(true, std::move(done));
        return;
    }
    m_workers.run(
        [store = m_store, name = m_backupRootName, edits = m_edits,
         step = m_options.afterDiscard](std::stop_token) -> std::optional<QString> {
            // Stops at the first failure. Edits discarded before it stay discarded, and the reload
            // below shows what is left along with the error.
            for (const EditEntry &edit : edits) {
                try {
                    store->discardEdit(edit.id, name);
                } catch (...) {
                    return describeException(std::current_exception());
                }
                if (step)
                    step();
            }
            return std::nullopt;
        },
        [this, done = std::move(done)](const std::optional<QString> &error) {
            reload(true, [this, error, done] {
                if (error) {
                    m_loadError = error;
                    Q_EMIT changed();
                }
                if (done)
                    done();
            });
        });
}

// MARK: pure parts

QString EditQueueViewModel::canonicalCardPath(const QString &path)
{
    return PathRules::normalCardPath(path);
}

QString EditQueueViewModel::sampleKey(const QString &path)
{
    return EditLiveScan::key(path);
}

// Compares the songs that use a sample on the card with those recorded in the edit. Card songs A
// and B against recorded B and C give extra A and removed C. Only overwrite edits that have a
// delta are touched; without a scan the deltas come back unchanged.
QHash<QUuid, SongDelta>
EditQueueViewModel::refineSongDeltas(QHash<QUuid, SongDelta> deltas, const QList<EditEntry> &edits,
                                     const std::optional<EditLiveScan> &scan)
{
    if (!scan || edits.isEmpty())
        return deltas;
    for (const EditEntry &edit : edits) {
        const auto entry = deltas.find(edit.id);
        if (edit.mode != EditMode::overwrite || entry == deltas.end())
            continue;
        const QSet<QString> liveSet =
            scan->songReferencesBySampleKey.value(sampleKey(edit.sourceRelativePath));
        // Both sides are keyed by card key, so a song that differs only in letter case counts as
        // the same, while the values keep a form fit for display.
        QHash<QString, QString> live;
        for (const QString &song : liveSet)
            live.insert(sampleKey(song), song);
        QHash<QString, QString> staged;
        for (const QString &song : edit.affectedSongs)
            staged.insert(sampleKey(song), canonicalCardPath(song));
        QStringList extra;
        for (auto it = live.cbegin(); it != live.cend(); ++it) {
            if (!staged.contains(it.key()))
                extra.append(it.value());
        }
        QStringList removed;
        for (auto it = staged.cbegin(); it != staged.cend(); ++it) {
            if (!live.contains(it.key()))
                removed.append(it.value());
        }
        // Hash order is not fixed; sorting gives the same lists for the same songs each time.
        sortPlain(extra);
        sortPlain(removed);
        entry->extraSongsOnCard = extra;
        entry->removedSongs = removed;
    }
    return deltas;
}

// The card paths the queue touches that exist now: the original for an overwrite, the target for a
// new file. An edit without a delta adds nothing.
QSet<QString> EditQueueViewModel::livePaths(const QList<EditEntry> &edits,
                                            const QHash<QUuid, SongDelta> &deltas)
{
    QSet<QString> paths;
    for (const EditEntry &edit : edits) {
        const auto delta = deltas.constFind(edit.id);
        if (delta == deltas.constEnd())
            continue;
        if (edit.mode == EditMode::overwrite && !delta->missingOnCard)
            paths.insert(canonicalCardPath(edit.sourceRelativePath));
        else if (edit.mode == EditMode::saveAsNew && delta->targetCollision)
            paths.insert(canonicalCardPath(edit.targetRelativePath));
    }
    return paths;
}

// Counts of 2 and 1 give "2 SAMPLE REFERENCES COULD NOT BE RESOLVED, 1 SONG COULD NOT BE READ" and
// the closing advice. With both at zero there is no text at all.
std::optional<QString> EditQueueViewModel::summarizeScanWarnings(int unresolved, int unreadable)
{
    QStringList parts;
    if (unresolved >= 1)
        parts.append(QString::number(unresolved) + QStringLiteral(" SAMPLE REFERENCE") +
                     (unresolved == 1 ? QString() : QStringLiteral("S")) +
                     QStringLiteral(" COULD NOT BE RESOLVED"));
    if (unreadable >= 1)
        parts.append(QString::number(unreadable) + QStringLiteral(" SONG") +
                     (unreadable == 1 ? QString() : QStringLiteral("S")) +
                     QStringLiteral(" COULD NOT BE READ"));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(", ")) +
           QStringLiteral(" \u2014 CHECK BEFORE REPLACING AN ORIGINAL");
}

// Both sides are normalised and compared without regard to case, so "/samples/KICK.wav" matches
// "/Samples/kick.wav". A plain set lookup would miss that.
bool EditQueueViewModel::livePathsContain(const QSet<QString> &snapshot, const QString &path)
{
    const QString wanted = canonicalCardPath(path);
    return std::any_of(snapshot.cbegin(), snapshot.cend(), [&wanted](const QString &live) {
        return QString::compare(canonicalCardPath(live), wanted, Qt::CaseInsensitive) == 0;
    });
}

// A name is free only if no listed target has it, in any letter case, and no file has it on the
// card or in the backup version folder.
bool EditQueueViewModel::isTargetTaken(const QString &candidate, const QStringList &taken,
                                       const QString &cardURL, const QString &versionURL)
{
    const QString wanted = canonicalCardPath(candidate);
    for (const QString &path : taken) {
        if (QString::compare(canonicalCardPath(path), wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return existsOnCard(candidate, cardURL, false) || existsOnCard(candidate, versionURL, false);
}

// Empty when the card file or the staged file cannot be fingerprinted, since nothing can then be
// said of the card file. The fingerprint function is passed in, which lets read() tie it to its
// stop token.
std::optional<EditApplier::CardFileState> EditQueueViewModel::cardFileState(
    const EditEntry &edit, const QString &cardFile, const QString &stagedFile,
    const QString &setFolderURL, const std::function<FileFingerprint(const QString &)> &fingerprint)
{
    FileFingerprint card;
    FileFingerprint staged;
    try {
        card = fingerprint(cardFile);
        staged = fingerprint(stagedFile);
    } catch (...) {
        return std::nullopt;
    }
    // The fingerprint stored with the edit is preferred; the backup file is read only when there
    // is none. If that fails too, the source stays empty and the comparison goes on without it.
    std::optional<FileFingerprint> source = edit.sourceFingerprint;
    // A backup source from the manifest is joined only once its parts are checked.
    if (!source && PathRules::isPlainName(edit.sourceVersionFolder)) {
        try {
            EditPathValidator::validate(edit.sourceRelativePath);
            source = fingerprint(EditApplier::backupSourceURL(edit, setFolderURL));
        } catch (...) {
        }
    }
    // Without a source the applier's rule holds: what is neither staged nor known is changed.
    return EditApplier::cardFileState(card, staged, source);
}

} // namespace quillo
