/*
 * Tracks what is on each card and how it compares with the latest backup. A content scan on a
 * worker yields a summary and a manifest; the manifest is then compared with that of the latest
 * backup version, and the resulting diffs set the freshness and, where wanted, a change summary by
 * folder. Summary and freshness live in the card's session, the rest in a record per card. Task
 * handles in the record show what is under way, and scan results are applied only while their
 * handle is still the current one.
 */
#include "backup/BackupCardContent.h"

#include "backup/BackupOperation.h"
#include "core/AppSettings.h"
#include "core/CountText.h"
#include "core/UnicodeText.h"

#include <QDir>

#include <map>

namespace quillo {

BackupCardContent::BackupCardContent(CardRegistry &cards, AppSettings &settings, QObject *parent)
    : QObject(parent), m_cards(cards), m_settings(settings)
{
    // Summaries and freshness are stored in the registry's sessions, so changing them does not
    // touch m_records. It has to be told, or the views built from sessions would miss the change.
    connect(&m_cards, &CardRegistry::cardContentChanged, this, [this] {
        m_records.markChanged();
        Q_EMIT cardContentSummaryChanged();
    });
    connect(&m_cards, &CardRegistry::cardFreshnessChanged, this, [this] {
        m_records.markChanged();
        Q_EMIT cardFreshnessChanged();
    });
}

// Requests stop on every task and returns; the tasks end on their own.
BackupCardContent::~BackupCardContent()
{
    // Stops the tasks card by card through their handles first, then asks the worker pool as a
    // whole to stop.
    for (auto &[id, record] : m_records.editAll()) {
        stopTask(record.contentScanTask);
        stopTask(record.freshnessTask);
        stopTask(record.diffTask);
    }
    m_workers.requestStop();
}

void BackupCardContent::stopTask(CardTaskHandle &task) const
{
    stopCardTask(task, m_cards.clock());
}

// ---- published state ------------------------------------------------------------------------

const QHash<QString, M8ContentScanner::ContentSummary> &
BackupCardContent::cardContentSummary() const
{
    return m_records.view(
        m_summariesView, m_cards,
        [](const CardSession &card) -> const std::optional<M8ContentScanner::ContentSummary> & {
            return card.contentSummary();
        });
}

const QHash<QString, M8ContentScanner::ContentSummary> &
BackupCardContent::cardContentScanProgress() const
{
    return m_records.view(m_scanProgressView, &Record::contentScanProgress);
}

const QHash<QString, BackupCardContent::DiffSummary> &BackupCardContent::cardDiffSummary() const
{
    return m_records.view(m_diffSummariesView, &Record::diffSummary);
}

const QSet<QString> &BackupCardContent::cardDiffLoading() const
{
    return m_records.view(m_diffLoadingView, &Record::diffLoading);
}

const QHash<QString, BackupFreshness> &BackupCardContent::cardFreshness() const
{
    return m_records.view(m_freshnessView, m_cards,
                          [](const CardSession &card) -> const std::optional<BackupFreshness> & {
                              return card.freshness();
                          });
}

bool BackupCardContent::isContentScanning(const QString &cardID) const
{
    // The handle doubles as the scanning state: set when a scan starts, cleared when its result is
    // applied or the scan is stopped.
    return record(cardID).contentScanTask != nullptr;
}

const QHash<QString, M8ContentScanner::Manifest> &BackupCardContent::cardManifests() const
{
    return m_records.view(m_manifestsView, &Record::manifest);
}

const QHash<QString, QList<FileDiff>> &BackupCardContent::cardQuickDiffs() const
{
    return m_records.view(m_quickDiffsView, &Record::quickDiffs);
}

void BackupCardContent::setFreshness(const QString &cardID,
                                     const std::optional<BackupFreshness> &freshness)
{
    const CardSession *card = m_cards.findSession(cardID);
    // Clearing the freshness of a card that has no session is a no-op, so session() is not called
    // just to store nothing.
    if (!card && !freshness)
        return;
    m_cards.session(cardID).setFreshness(freshness);
}

void BackupCardContent::setDiffSummary(const QString &cardID,
                                       const std::optional<DiffSummary> &summary)
{
    // The signal goes out only when the stored value really changes, so callers may set the same
    // value repeatedly.
    if (assignChanged(editRecord(cardID).diffSummary, summary))
        Q_EMIT cardDiffSummaryChanged();
}

void BackupCardContent::setDiffLoading(const QString &cardID, bool loading)
{
    if (assignChanged(editRecord(cardID).diffLoading, loading))
        Q_EMIT cardDiffLoadingChanged();
}

void BackupCardContent::setContentScanProgress(
    const QString &cardID, const std::optional<M8ContentScanner::ContentSummary> &summary)
{
    if (assignChanged(editRecord(cardID).contentScanProgress, summary))
        Q_EMIT cardContentScanProgressChanged();
}

// ---- what changes the content ---------------------------------------------------------------

void BackupCardContent::contentMayHaveChanged(const QString &cardID)
{
    // Reset even while a backup is running: the early return below skips the rescan, but the next
    // refreshCardContent() then starts one instead of reusing the old manifest.
    editRecord(cardID).contentScanFinishedAt.reset();
    if (isBackupRunning(cardID))
        return;
    // A change summary shown or on its way describes the comparison dropped here: it waits for
    // the new one, as the status does.
    const Record &before = record(cardID);
    // Must be read before the calls below, since resetFreshness() stops the diff task and switches
    // the loading flag off.
    const bool summaryWanted = before.diffSummary || before.diffLoading || before.diffTask;
    // A scan under way may have read the folders before this change: its result would be
    // older than the card, so it makes way for a new one.
    stopContentScan(cardID);
    resetFreshness(cardID);
    if (const std::optional<SDCard> card = m_cards.detectedCard(cardID))
        startContentScan(cardID, *card);
    if (summaryWanted) {
        setDiffSummary(cardID, std::nullopt);
        // Loading is shown only if a scan really started. When the card is not detected there is
        // none, and nothing would arrive to end the loading state.
        setDiffLoading(cardID, record(cardID).contentScanTask != nullptr);
    }
}

void BackupCardContent::forget(const QString &cardID)
{
    // Unlike stopWork(), this leaves a content scan that is under way running.
    editRecord(cardID).contentScanFinishedAt.reset();
    resetFreshness(cardID);
}

void BackupCardContent::stopWork(const QString &cardID)
{
    stopContentScan(cardID);
    editRecord(cardID).contentScanFinishedAt.reset();
    setContentScanProgress(cardID, std::nullopt);
    resetFreshness(cardID);
}

void BackupCardContent::stopContentScan(const QString &cardID)
{
    // Without a running scan nothing changes, so contentScanningChanged is not emitted.
    if (!record(cardID).contentScanTask)
        return;
    stopTask(editRecord(cardID).contentScanTask);
    Q_EMIT contentScanningChanged();
}

void BackupCardContent::stopForBackup(const QString &cardID)
{
    // Only the work in progress ends here. The manifest, the quick diffs and the last freshness
    // stay, unlike in stopWork(), which drops them.
    stopContentScan(cardID);
    setContentScanProgress(cardID, std::nullopt);
    stopTask(editRecord(cardID).freshnessTask);
    setDiffLoading(cardID, false);
}

// ---- change summary -------------------------------------------------------------------------

void BackupCardContent::refreshDiffSummary(const SDCard &card)
{
    const QString &id = card.diskUtilUUID;
    // The shared pointer identifies this request. A later call puts its own task in the record,
    // and the older result, finding another handle there, is discarded.
    const auto task = std::make_shared<CardTask>();
    stopTask(editRecord(id).diffTask);
    editRecord(id).diffTask = task;
    m_workers.run(
        task->stop,
        [setFolder = QDir(m_settings.backupBaseURL()).filePath(card.setFolderName())](
            std::stop_token) { return BackupOperation::latestVersionURL(setFolder).has_value(); },
        [this, task, id](bool hasLatest) {
            if (record(id).diffTask != task)
                return;
            editRecord(id).diffTask = nullptr;
            // With no backup version there is nothing to compare against, so the summary and the
            // loading flag are left as they are.
            if (!hasLatest)
                return;
            // Diffs from an earlier freshness check are reused, which gives the summary at once
            // without another comparison.
            if (const std::optional<QList<FileDiff>> &diffs = record(id).quickDiffs) {
                const DiffSummary summary = makeDiffSummary(*diffs);
                setDiffLoading(id, false);
                setDiffSummary(id, summary);
                return;
            }
            // Otherwise the summary depends on work already under way: applyQuickDiffs() fills it
            // in when it finds the loading flag set. If neither a scan nor a check is running, the
            // flag goes off.
            setDiffLoading(id, record(id).contentScanTask || record(id).freshnessTask);
        });
}

void BackupCardContent::dropDiffSummary(const QString &cardID)
{
    stopTask(editRecord(cardID).diffTask);
    setDiffLoading(cardID, false);
    setDiffSummary(cardID, std::nullopt);
}

// ---- scans and freshness --------------------------------------------------------------------

void BackupCardContent::startContentScan(const QString &cardID, const SDCard &card)
{
    // One scan at a time per card, none during a backup, and none once a scan has finished. To
    // force a new one, contentScanFinishedAt must be reset first, as contentMayHaveChanged() does.
    if (record(cardID).contentScanTask || isBackupRunning(cardID) ||
        record(cardID).contentScanFinishedAt)
        return;
    // Until the scan ends, a summary stored by an earlier scan stands in, but it never replaces
    // one the session already has.
    if (!m_cards.session(cardID).contentSummary()) {
        if (const auto cached = M8ContentScanner::cachedSummary(cardID, m_settings.defaults()))
            m_cards.session(cardID).setContentSummary(*cached);
    }
    const std::optional<SDCard> detected = m_cards.detectedCard(cardID);
    const bool otherCard = detected && detected->kind == SDCard::Kind::other;
    const auto task = std::make_shared<CardTask>();
    // Stored before the signal, so a slot that calls isContentScanning() already gets true.
    editRecord(cardID).contentScanTask = task;
    Q_EMIT contentScanningChanged();
    // Partial counts reach the model through a reporter, on the GUI thread.
    const M8ContentScanner::ProgressCallback showProgress =
        [this, task, cardID](const M8ContentScanner::ContentSummary &partial) {
            if (record(cardID).contentScanTask == task)
                setContentScanProgress(cardID, partial);
        };
    m_workers.run(
        task->stop,
        [onProgress = m_workers.reporter(showProgress), root = card.mountPath,
         otherCard](std::stop_token stop) {
            return M8ContentScanner().scanCard(root, otherCard, onProgress, stop);
        },
        [this, task, cardID](const M8ContentScanner::ScanResult &result) {
            // A scan that was stopped or replaced may still deliver its result. Applying it would
            // overwrite newer state, so only the task still in the record counts.
            if (record(cardID).contentScanTask != task)
                return;
            Record &scanned = editRecord(cardID);
            // Cleared before the signals below, so their listeners see the scan as finished.
            scanned.contentScanTask = nullptr;
            scanned.contentScanFinishedAt = m_cards.clock().now();
            // Has to be in place before checkFreshness() runs at the end, which returns at once
            // without a manifest.
            scanned.manifest = result.manifest;
            m_cards.session(cardID).setContentSummary(result.summary);
            setContentScanProgress(cardID, std::nullopt);
            Q_EMIT contentScanningChanged();
            M8ContentScanner::storeSummary(result.summary, cardID, m_settings.defaults());
            checkFreshness(cardID);
        });
}

void BackupCardContent::refreshCardContent(const QString &cardID)
{
    const std::optional<SDCard> card = m_cards.detectedCard(cardID);
    if (!card)
        return;
    // A finished scan is reused and only the comparison with the backup is repeated, which also
    // picks up a backup version made since.
    if (!record(cardID).contentScanFinishedAt)
        startContentScan(cardID, *card);
    else
        checkFreshness(cardID);
}

void BackupCardContent::checkFreshness(const QString &cardID)
{
    const std::optional<SDCard> card = m_cards.detectedCard(cardID);
    // The comparison needs the card's own manifest, so nothing happens before the first scan has
    // finished or after resetFreshness() dropped it.
    if (!card || !record(cardID).manifest)
        return;
    stopTask(editRecord(cardID).freshnessTask);
    const auto task = std::make_shared<CardTask>();
    // The worker gets its own copies of the folder path and the manifest, so it does not read the
    // records, which may change meanwhile.
    editRecord(cardID).freshnessTask = task;
    // The latest version is looked up on the worker: the backup folder may be on a slow drive.
    // Nothing comes back when the latest version's manifest cannot be read.
    m_workers.run(
        task->stop,
        [setFolder = QDir(m_settings.backupBaseURL()).filePath(card->setFolderName()),
         cardManifest = *record(cardID).manifest](
            std::stop_token stop) -> std::optional<std::optional<QList<FileDiff>>> {
            const std::optional<QString> latest = BackupOperation::latestVersionURL(setFolder);
            // The nested optional separates two cases. An inner empty value means there is no
            // backup yet and is applied; an outer empty value means the comparison could not be
            // made and is ignored.
            if (!latest)
                return std::optional<QList<FileDiff>>();
            const std::optional<M8ContentScanner::Manifest> versionManifest =
                M8ContentScanner::manifest(*latest, stop);
            if (!versionManifest)
                return std::nullopt;
            return M8ContentScanner::quickDiff(cardManifest, *versionManifest);
        },
        [this, cardID](const std::optional<std::optional<QList<FileDiff>>> &diffs) {
            if (diffs)
                applyQuickDiffs(cardID, *diffs);
        });
}

void BackupCardContent::applyQuickDiffs(const QString &cardID,
                                        const std::optional<QList<FileDiff>> &diffs)
{
    Record &card = editRecord(cardID);
    // Cleared before any signal, so listeners do not take the finished check for one still
    // running.
    card.freshnessTask = nullptr;
    card.quickDiffs = diffs;
    Q_EMIT cardQuickDiffsChanged();
    // Absent diffs are passed on too: they stand for a card without a backup, not for a failed
    // check.
    setFreshness(cardID, BackupFreshness::from(diffs));
    // A change summary, waited for or shown, always describes the comparison the status shows.
    if (record(cardID).diffLoading || record(cardID).diffSummary) {
        setDiffLoading(cardID, false);
        // The loading flag went off just before, so a summary arrives with loading already over.
        // Without a backup, the summary is cleared.
        setDiffSummary(cardID, diffs ? std::optional(makeDiffSummary(*diffs)) : std::nullopt);
    }
}

void BackupCardContent::checkAllFreshness()
{
    // The ids are collected first because checkFreshness() edits the records, which should not
    // happen while they are being iterated.
    QStringList ids;
    for (const auto &[id, record] : m_records.all()) {
        if (record.manifest)
            ids.append(id);
    }
    for (const QString &id : std::as_const(ids))
        checkFreshness(id);
}

void BackupCardContent::resetFreshness(const QString &cardID)
{
    // With the manifest gone, checkFreshness() does nothing until a new scan stores one. Both
    // tasks are stopped first, since their results would describe the content being dropped.
    Record &card = editRecord(cardID);
    stopTask(card.freshnessTask);
    stopTask(card.diffTask);
    card.manifest.reset();
    card.quickDiffs.reset();
    setFreshness(cardID, std::nullopt);
    setDiffLoading(cardID, false);
}

BackupCardContent::DiffSummary BackupCardContent::makeDiffSummary(const QList<FileDiff> &diffs)
{
    // Groups changes by top-level folder. For example, "Songs/a" added, "Songs/x/b" modified and
    // "notes" deleted give Root with one deleted, and Songs with one added and one modified.
    std::map<QString, DiffSummary::FolderDiff> folders;
    for (const FileDiff &diff : diffs) {
        const qsizetype slash = diff.path.indexOf(u'/');
        // Names are brought to precomposed Unicode, so a folder whose accented name is spelled in
        // decomposed form in one path and composed in another is counted once.
        const QString name =
            UnicodeText::precomposed(slash < 0 ? QStringLiteral("Root") : diff.path.left(slash));
        DiffSummary::FolderDiff &folder = folders[name];
        folder.name = name;
        switch (diff.kind) {
        case FileDiff::Kind::added:
            ++folder.added;
            break;
        case FileDiff::Kind::modified:
            ++folder.modified;
            break;
        case FileDiff::Kind::deleted:
            ++folder.deleted;
            break;
        }
    }
    DiffSummary summary;
    // The map is sorted by name, so the folders come out in the same order whatever the order of
    // the diffs.
    for (const auto &[name, folder] : folders)
        summary.folders.append(folder);
    return summary;
}

bool BackupCardContent::isBackupRunning(const QString &cardID) const
{
    // A card without a session counts as not running.
    const CardSession *card = m_cards.findSession(cardID);
    return card && card->state().kind == CardState::Kind::running;
}

QString BackupCardContent::contentSummaryText(
    const std::optional<M8ContentScanner::ContentSummary> &summary,
    const std::optional<M8ContentScanner::ContentSummary> &progress, bool scanning)
{
    const QString scanningText = QStringLiteral("Scanning…");
    // A summary with counts wins over scan progress, so known numbers stay visible during a
    // rescan, with a suffix to mark them as being updated.
    if (summary && !summary->counts.isEmpty())
        return scanning ? summary->formatted() + QStringLiteral(" · UPDATING…")
                        : summary->formatted();
    // With no scan running, an empty summary means the card was read and nothing was counted. No
    // summary at all means it has not been read yet, hence the scanning text.
    if (!scanning)
        return summary ? QStringLiteral("No M8 files") : scanningText;
    // Partial counts are shown only when there is no earlier summary with counts to show.
    if (progress && !progress->counts.isEmpty())
        return progress->formatted() + QStringLiteral("…");
    return scanningText;
}

std::pair<QString, M8Tone>
BackupCardContent::connectionStatusText(const std::optional<BackupFreshness> &freshness)
{
    const QString prefix = QStringLiteral("CONNECTED • ");
    // Unknown freshness reads the same as a check in progress, which also lets the switch below
    // use the value without testing it again.
    if (!freshness || freshness->kind == BackupFreshness::Kind::checking)
        return {prefix + QStringLiteral("CHECKING…"), M8Tone::neutral};
    switch (freshness->kind) {
    case BackupFreshness::Kind::noBackup:
        return {prefix + QStringLiteral("NO BACKUP YET"), M8Tone::warn};
    case BackupFreshness::Kind::changes: {
        const int total = freshness->added + freshness->modified + freshness->deleted;
        // A comparison that found no differences falls through to READY. Two added and one
        // modified make 3, which gives the warning tone instead.
        if (total < 1)
            break;
        return {prefix + countText(total, QStringLiteral("CHANGE"), QStringLiteral("CHANGES")) +
                    QStringLiteral(" FOUND"),
                M8Tone::warn};
    }
    default:
        break;
    }
    return {prefix + QStringLiteral("READY"), M8Tone::ok};
}

QString BackupCardContent::freshnessText(const std::optional<BackupFreshness> &freshness)
{
    if (!freshness || freshness->kind == BackupFreshness::Kind::checking)
        return QStringLiteral("CHECKING…");
    switch (freshness->kind) {
    case BackupFreshness::Kind::noBackup:
        return QStringLiteral("NO BACKUP YET");
    case BackupFreshness::Kind::upToDate:
        return QStringLiteral("UP TO DATE");
    default:
        break;
    }
    // Kinds not handled above are reported by their total: 1 added, 0 modified and 4 deleted count
    // as 5. The noun is chosen from the same total.
    const int total = freshness->added + freshness->modified + freshness->deleted;
    return BackupOperation::formatCount(total) + u' ' +
           countNoun(total, QStringLiteral("CHANGE"), QStringLiteral("CHANGES"));
}

} // namespace quillo
