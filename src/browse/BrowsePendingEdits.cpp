/*
 * Reads pending edits through the store on workers and publishes the results back in the object's
 * own fields. Three counters, one each for the panel's rows, the sidebar counts and the source
 * check, tell a finished job whether a newer one has overtaken it. A change to an edit runs as a
 * chain: the store's change, then a reload of the rows, then one of the counts, then the
 * notification. Workers get copies of what they need and touch no member; members change only in
 * the callbacks and in the direct calls.
 */
#include "browse/BrowsePendingEdits.h"

#include "browse/BrowseSessionViewModel.h"
#include "core/AppNotifications.h"
#include "core/AppSettings.h"
#include "core/ErrorText.h"
#include "edits/EditManifestStore.h"
#include "samples/GeneratedAudioStore.h"
#include "samples/SampleEditStore.h"

#include <QFileInfo>

namespace quillo {

namespace {

// Generated files older than this go at the first prune, unless a pending edit needs them.
constexpr double kGeneratedAgeSeconds = 604800; // 7 days

// One prune of the generated-audio folder per run. GUI thread only.
bool g_didPruneGenerated = false;

// Starts each line of the per-version file lists, as in "REPLACE: Samples/kick.wav"; a mode other
// than overwrite reads as NEW.
QString modeWord(const EditEntry &edit)
{
    return edit.mode == EditMode::overwrite ? QStringLiteral("REPLACE") : QStringLiteral("NEW");
}

} // namespace

BrowsePendingEdits::BrowsePendingEdits(BrowseSessionViewModel &session)
    : QObject(&session), m_session(session)
{}

// MARK: the panel's edits

void BrowsePendingEdits::setSelectedPendingID(std::optional<QUuid> id)
{
    // Setting the same id again emits nothing, so a slot of pendingEditsChanged may write the
    // selection back without starting an endless round.
    if (m_selectedPendingID == id)
        return;
    m_selectedPendingID = id;
    Q_EMIT pendingEditsChanged();
}

// Searches the entries of the last published read, so a selected id whose edit has gone gives
// nothing. reloadPendingEdits relies on this to notice a lost selection.
std::optional<EditEntry> BrowsePendingEdits::selectedPendingEntry() const
{
    if (!m_selectedPendingID)
        return std::nullopt;
    for (const EditEntry &entry : m_pendingEntries) {
        if (entry.id == *m_selectedPendingID)
            return entry;
    }
    return std::nullopt;
}

std::optional<QString> BrowsePendingEdits::stagedURL(const QUuid &id) const
{
    const auto found = m_stagedURLs.constFind(id);
    // An edit whose staged file could not be resolved has no key here, because the reload skips
    // it.
    if (found == m_stagedURLs.cend())
        return std::nullopt;
    return *found;
}

QStringList BrowsePendingEdits::otherPendingTargets(const QUuid &id) const
{
    QStringList targets;
    for (const EditEntry &entry : m_pendingEntries) {
        if (entry.id != id)
            targets.append(entry.targetRelativePath);
    }
    return targets;
}

void BrowsePendingEdits::reloadPendingEdits(std::shared_ptr<EditManifestStore> store,
                                            std::function<void()> done)
{
    // Taken before the early return as well, so a read still running from an earlier call finds
    // its number outdated and cannot refill the rows emptied below.
    const quint64 generation = ++m_pendingGeneration;
    if (!store || !m_pendingSetName) {
        // No worker starts on this path, so the reload ends here and isReadingPendingEdits turns
        // false at once.
        m_readGeneration = generation;
        m_pendingRows.clear();
        m_pendingEntries.clear();
        Q_EMIT pendingEditsChanged();
        if (done)
            done();
        return;
    }
    struct Read {
        QList<EditEntry> entries;
        QStringList applied;
        QHash<QUuid, QString> staged;
    };
    // Copied for the worker, since the GUI thread may show another set while the read runs.
    const QString setName = *m_pendingSetName;
    m_workers.run(
        [store, setName](std::stop_token) {
            Read read;
            // Left outside the try blocks on purpose of the result: without the edits there is
            // nothing to publish, so a failure here goes to the error callback, while the two
            // reads below may fail and only leave gaps.
            read.entries = store->pendingEdits(setName);
            try {
                read.applied = store->appliedTargets(setName);
            } catch (const std::exception &) {
                // An unreadable list shows no applied targets.
            }
            for (const EditEntry &entry : std::as_const(read.entries)) {
                try {
                    read.staged.insert(entry.id, store->stagedFileURL(entry, setName));
                } catch (const std::exception &) {
                    // That edit has no staged file to show.
                }
            }
            return read;
        },
        [this, generation, done](const Read &read) {
            // With reloads 4 and 5 both running, the counter stands at 5, so the end of 4 changes
            // no field and 5 fills the rows, whichever ends first. Both still call their `done`.
            if (generation == m_pendingGeneration) {
                m_readGeneration = generation;
                m_pendingEntries = read.entries;
                m_pendingRows = PendingEditRow::makeRows(m_pendingEntries);
                m_appliedTargets = read.applied;
                m_stagedURLs = read.staged;
                // The new entries must be in place before this test, as selectedPendingEntry
                // searches them. If B was selected and the new rows are A and C, the selection
                // moves to A; without rows it becomes empty. An empty selection stays empty.
                if (m_selectedPendingID && !selectedPendingEntry())
                    m_selectedPendingID = m_pendingRows.isEmpty()
                                              ? std::nullopt
                                              : std::optional<QUuid>(m_pendingRows.first().id);
                m_pendingError.reset();
                Q_EMIT pendingEditsChanged();
            }
            if (done)
                done();
        },
        [this, generation, done](std::exception_ptr error) {
            if (generation == m_pendingGeneration) {
                // A failed read has ended too; without this line isReadingPendingEdits would stay
                // true until another reload. The rows of the last good read stay.
                m_readGeneration = generation;
                m_pendingError = describeException(error);
                Q_EMIT pendingEditsChanged();
            }
            if (done)
                done();
        });
}

void BrowsePendingEdits::checkMacSource(const EditEntry &entry,
                                        std::function<void(std::optional<QString>)> done)
{
    // Counted even when the entry has no origin, so an older check still hashing cannot deliver
    // its answer after this one's.
    const quint64 generation = ++m_macSourceGeneration;
    if (!entry.sourceOrigin) {
        // Here `done` runs inside the call itself, before checkMacSource returns; on the other
        // path it runs later.
        done(std::nullopt);
        return;
    }
    m_workers.run(
        [origin = *entry.sourceOrigin](std::stop_token stop) -> std::optional<QString> {
            // A missing file is answered without the cost of hashing.
            if (!QFileInfo::exists(origin.macPath))
                return std::nullopt;
            try {
                const FileFingerprint now = FileFingerprint::compute(origin.macPath, stop);
                // A file touched but not changed still counts as unchanged.
                if (now.size == origin.fingerprint.size && now.sha256 == origin.fingerprint.sha256)
                    return origin.macPath;
            } catch (const std::exception &) {
            }
            // Reached both for changed content and for a file that could not be read; the caller
            // gets the same empty answer for the two.
            return std::nullopt;
        },
        [this, generation, done](const std::optional<QString> &url) {
            // Unlike the reloads, an overtaken check never calls its `done`, so a caller must not
            // wait on it to finish other work.
            if (generation == m_macSourceGeneration)
                done(url);
        });
}

void BrowsePendingEdits::renamePendingTarget(const QUuid &id, const QString &newTarget,
                                             std::shared_ptr<EditManifestStore> store,
                                             std::function<void(bool)> done)
{
    changePendingEdit(
        std::move(store),
        [id, newTarget](const EditManifestStore &s, const QString &setName) {
            s.renameEditTarget(id, newTarget, setName);
        },
        std::move(done));
}

void BrowsePendingEdits::discardPendingEdit(const QUuid &id,
                                            std::shared_ptr<EditManifestStore> store,
                                            std::function<void()> done)
{
    changePendingEdit(
        std::move(store),
        [id](const EditManifestStore &s, const QString &setName) { s.discardEdit(id, setName); },
        [done = std::move(done)](bool) {
            // The outcome is dropped: `done` also runs after a refusal, which the caller can tell
            // only from pendingError.
            if (done)
                done();
        });
}

// Shared path of rename and discard. The store reports a refusal by throwing from `change`, which
// leads to the error callback instead of the reloads.
void BrowsePendingEdits::changePendingEdit(
    std::shared_ptr<EditManifestStore> store,
    std::function<void(const EditManifestStore &, const QString &)> change,
    std::function<void(bool)> done)
{
    if (!store || !m_pendingSetName) {
        if (done)
            done(false);
        return;
    }
    // The set name is fixed at the time of the call, so the change goes to the set shown now even
    // if the panel moves to another one before the worker starts.
    m_workers.run(
        [store, change, setName = *m_pendingSetName](std::stop_token) { change(*store, setName); },
        [this, store, done] {
            // Each reload calls back even when a newer one overtook it, so the chain still reaches
            // the notification. The `true` at its end stands for the store's change, not for the
            // success of the reloads.
            reloadPendingEdits(store, [this, store, done] {
                reloadPendingCounts(store, [done] {
                    AppNotifications::postEditsDidChange(QString());
                    if (done)
                        done(true);
                });
            });
        },
        [this, done](std::exception_ptr error) {
            m_pendingError = describeException(error);
            Q_EMIT pendingEditsChanged();
            if (done)
                done(false);
        });
}

// MARK: opening and closing the panel

void BrowsePendingEdits::showPendingEdits(const BackupSet &set,
                                          std::shared_ptr<EditManifestStore> store,
                                          std::function<void()> done)
{
    m_session.sets().clearSetSelection();
    m_pendingSetName = set.folderName;
    Q_EMIT pendingEditsChanged();
    m_session.leaveLocationForPendingEdits();
    // The generation the reload below takes.
    const quint64 generation = m_pendingGeneration + 1;
    reloadPendingEdits(std::move(store), [this, generation, done] {
        // A newer reload or a closed panel decides the selection itself.
        if (generation == m_pendingGeneration)
            setSelectedPendingID(m_pendingRows.isEmpty()
                                     ? std::nullopt
                                     : std::optional<QUuid>(m_pendingRows.first().id));
        if (done)
            done();
    });
}

void BrowsePendingEdits::clearPendingPanel()
{
    // Moves both counters to the same new number: a read still running becomes outdated, and no
    // reload counts as being on its way.
    m_readGeneration = ++m_pendingGeneration;
    m_pendingSetName.reset();
    m_pendingRows.clear();
    m_pendingEntries.clear();
    m_stagedURLs.clear();
    m_selectedPendingID.reset();
    m_pendingError.reset();
    Q_EMIT pendingEditsChanged();
}

// MARK: counts

bool BrowsePendingEdits::didPruneGenerated()
{
    return g_didPruneGenerated;
}

void BrowsePendingEdits::resetDidPruneGeneratedForTests()
{
    g_didPruneGenerated = false;
}

void BrowsePendingEdits::reloadPendingCounts(std::shared_ptr<EditManifestStore> store,
                                             std::function<void()> done)
{
    // Asks the pass in progress to stop before its next set. A stop request cannot be withdrawn,
    // so the new pass needs a fresh source; the generation covers an old pass that was already
    // beyond its last check.
    m_countsTask.request_stop();
    m_countsTask = std::stop_source();
    const quint64 generation = ++m_countsGeneration;
    // Both paths are standardized so that two spellings of one folder compare equal. A store of
    // another folder must not provide counts for the sets listed here.
    const QString root = SampleEditStore::standardized(m_session.settings().backupBaseURL());
    if (!store || SampleEditStore::standardized(store->baseURL()) != root) {
        clearPendingCounts();
        if (done)
            done();
        return;
    }
    // Remembered now and compared when the pass ends, because the set names below belong to this
    // load.
    const QUuid loadGeneration = m_session.loadGeneration();
    // With no sets listed, the keep set would be empty for lack of reading and not for lack of
    // edits, so such a pass must not prune.
    const bool setsPresent = !m_session.loadError() && !m_session.availableSets().isEmpty();

    struct Pass {
        QHash<QString, int> counts;
        QHash<QString, QHash<QString, int>> perVersion;
        QHash<QString, QHash<QString, QStringList>> files;
        QSet<QString> keep;
        bool readFailed = false;
        bool stopped = false;
    };
    QStringList setNames;
    for (const BackupSet &set : m_session.availableSets())
        setNames.append(set.folderName);
    m_workers.run(
        [store, setNames, passStop = m_countsTask.get_token()](std::stop_token shutdown) {
            Pass pass;
            for (const QString &name : setNames) {
                // One token stands for a newer count pass, the other for the end of the workers.
                if (passStop.stop_requested() || shutdown.stop_requested()) {
                    // Marks the result as partial; otherwise the sets not reached would be
                    // published as having no edits.
                    pass.stopped = true;
                    break;
                }
                QList<EditEntry> edits;
                try {
                    edits = store->pendingEdits(name);
                } catch (const std::exception &) {
                    // Counts as a set without edits; the keep set lacks its files now.
                    pass.readFailed = true;
                }
                // Sets without edits get no key in the hashes, so a reader has to take a missing
                // key as zero.
                if (edits.isEmpty())
                    continue;
                QHash<QString, int> perVersion;
                QHash<QString, QStringList> files;
                for (const EditEntry &edit : std::as_const(edits)) {
                    // Only edits without an origin belong to a version here; the set's total below
                    // includes the others. Two edits without an origin on version V and one with a
                    // generator give a total of 3, a count of 2 for V and one path to keep.
                    if (!edit.sourceOrigin) {
                        ++perVersion[edit.sourceVersionFolder];
                        files[edit.sourceVersionFolder].append(
                            modeWord(edit) + QStringLiteral(": ") + edit.targetRelativePath);
                    } else if (edit.sourceOrigin->generator) {
                        pass.keep.insert(edit.sourceOrigin->macPath);
                    }
                }
                pass.counts.insert(name, static_cast<int>(edits.size()));
                pass.perVersion.insert(name, perVersion);
                pass.files.insert(name, files);
            }
            return pass;
        },
        [this, generation, loadGeneration, root, setsPresent, done](const Pass &pass) {
            // A finished pass may still be outdated: a newer pass, a new load of the sets or a
            // changed backup folder each make its numbers wrong for what is shown now.
            const bool current =
                !pass.stopped && generation == m_countsGeneration &&
                loadGeneration == m_session.loadGeneration() &&
                SampleEditStore::standardized(m_session.settings().backupBaseURL()) == root;
            if (current) {
                // A set that could not be read may need files the keep set does not name.
                if (!g_didPruneGenerated && setsPresent && !pass.readFailed) {
                    // Set before the job starts, so another pass that ends while the prune runs
                    // does not start a second one.
                    g_didPruneGenerated = true;
                    // The job holds its own copies of the store and the keep set and not `this`,
                    // so it does not depend on this object's lifetime. A default stop token never
                    // asks for a stop.
                    ModelWorkers::runUnowned(
                        std::stop_token(), [generated = m_session.generatedStore(),
                                            keep = pass.keep](std::stop_token) {
                            generated.pruneOlderThan(kGeneratedAgeSeconds, keep);
                        });
                }
                m_pendingEditCounts = pass.counts;
                m_pendingEditPerVersion = pass.perVersion;
                m_pendingFilesPerVersion = pass.files;
                Q_EMIT pendingCountsChanged();
            }
            if (done)
                done();
        });
}

void BrowsePendingEdits::clearPendingCounts()
{
    // Repeated calls with nothing counted stay silent, so views do not refresh for nothing.
    if (m_pendingEditCounts.isEmpty() && m_pendingEditPerVersion.isEmpty() &&
        m_pendingFilesPerVersion.isEmpty())
        return;
    m_pendingEditCounts.clear();
    m_pendingEditPerVersion.clear();
    m_pendingFilesPerVersion.clear();
    Q_EMIT pendingCountsChanged();
}

} // namespace quillo
