// Card content scans, freshness against the latest backup, and the status texts.
#include "backup/BackupViewModel.h"
#include "backup/CardWork.h"
#include "core/AppSettings.h"
#include "core/CountText.h"
#include "core/UnicodeText.h"

#include <map>

namespace quillo {

// Runs at most one scan per card until contentScanFinishedAt is cleared. The session's
// contentScanTask names the scan that counts: progress and results carry their own handle and are
// dropped when it no longer matches, so late callbacks from a stopped scan change nothing.
void BackupViewModel::startContentScan(const QString &cardID, const SDCard &card)
{
    if (session(cardID).contentScanTask || isBackupRunning(cardID) ||
        session(cardID).contentScanFinishedAt)
        return;
    // A cached summary gives the card some counts to show while the new scan runs. A summary
    // already held by the session is left alone.
    if (!m_cards.session(cardID).contentSummary()) {
        if (const auto cached = M8ContentScanner::cachedSummary(cardID, m_settings.defaults()))
            m_cards.session(cardID).setContentSummary(*cached);
    }
    const std::optional<SDCard> detected = m_cards.detectedCard(cardID);
    const bool otherCard = detected && detected->kind == SDCard::Kind::other;
    const auto task = std::make_shared<Task>();
    editSession(cardID).contentScanTask = task;
    Q_EMIT contentScanningChanged();
    // Partial counts reach the model through a reporter, on the GUI thread.
    const M8ContentScanner::ProgressCallback showProgress =
        [this, task, cardID](const M8ContentScanner::ContentSummary &partial) {
            // A partial count can arrive after its scan has ended or been replaced. Without this
            // check it would bring back progress that was already cleared.
            if (session(cardID).contentScanTask == task)
                setContentScanProgress(cardID, partial);
        };
    m_workers.run(
        task->stop,
        [onProgress = m_workers.reporter(showProgress), root = card.mountPath,
         otherCard](std::stop_token stop) {
            return M8ContentScanner().scanCard(root, otherCard, onProgress, stop);
        },
        [this, task, cardID](const M8ContentScanner::ScanResult &result) {
            if (session(cardID).contentScanTask != task)
                return;
            CardWork &scanned = editSession(cardID);
            // The handle is cleared before contentScanningChanged is emitted, so a listener that
            // reads the session finds the scan ended.
            scanned.contentScanTask = nullptr;
            scanned.contentScanFinishedAt = m_clock->now();
            // The manifest has to be stored before checkFreshness below, which returns at once
            // without one.
            scanned.manifest = result.manifest;
            m_cards.session(cardID).setContentSummary(result.summary);
            setContentScanProgress(cardID, std::nullopt);
            Q_EMIT contentScanningChanged();
            M8ContentScanner::storeSummary(result.summary, cardID, m_settings.defaults());
            checkFreshness(cardID);
        });
}

// Scans the card if no scan has finished yet, otherwise only compares the stored manifest again.
// After a backup this means that an interrupted scan starts over, while a finished one is measured
// against the new version.
void BackupViewModel::refreshCardContent(const QString &cardID)
{
    const std::optional<SDCard> card = m_cards.detectedCard(cardID);
    if (!card)
        return;
    if (!session(cardID).contentScanFinishedAt)
        startContentScan(cardID, *card);
    else
        checkFreshness(cardID);
}

void BackupViewModel::checkFreshness(const QString &cardID)
{
    const std::optional<SDCard> card = m_cards.detectedCard(cardID);
    if (!card || !session(cardID).manifest)
        return;
    // The previous comparison is stopped first, so that two of them do not compete to set the
    // status of one card.
    stopTask(editSession(cardID).freshnessTask);
    const auto task = std::make_shared<Task>();
    editSession(cardID).freshnessTask = task;
    // The latest version is looked up on the worker: the backup folder may be on a slow drive.
    // Nothing comes back when the latest version's manifest cannot be read.
    m_workers.run(
        task->stop,
        [setFolder = setFolderOf(*card), cardManifest = *session(cardID).manifest](
            std::stop_token stop) -> std::optional<std::optional<QList<FileDiff>>> {
            // The result has two levels. An empty outer optional means no answer, an empty inner
            // one means the card has no version yet, and a list holds the differences, with an
            // empty list for none.
            const std::optional<QString> latest = BackupOperation::latestVersionURL(setFolder);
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

// Takes the outcome of a finished comparison, where no value means that there is no backup to
// compare with. The status and the change summary are both derived from the same diffs, so they
// cannot disagree.
void BackupViewModel::applyQuickDiffs(const QString &cardID,
                                      const std::optional<QList<FileDiff>> &diffs)
{
    CardWork &card = editSession(cardID);
    card.freshnessTask = nullptr;
    card.quickDiffs = diffs;
    Q_EMIT cardQuickDiffsChanged();
    setFreshness(cardID, BackupFreshness::from(diffs));
    // A change summary, waited for or shown, always describes the comparison the status shows.
    if (session(cardID).diffLoading || session(cardID).diffSummary) {
        setDiffLoading(cardID, false);
        setDiffSummary(cardID, diffs ? std::optional(makeDiffSummary(*diffs)) : std::nullopt);
    }
}

void BackupViewModel::checkAllFreshness()
{
    // The ids are collected before any check starts, because checkFreshness edits sessions and
    // should not do so while they are being walked.
    QStringList ids;
    for (const auto &[id, session] : m_sessions->all()) {
        if (session.manifest)
            ids.append(id);
    }
    for (const QString &id : std::as_const(ids))
        checkFreshness(id);
}

// Forgets everything the freshness status is built on. With the manifest gone, checkFreshness does
// nothing until a new scan delivers one, so a caller that wants a rescan must also clear
// contentScanFinishedAt, as stopCardWork does.
void BackupViewModel::resetFreshness(const QString &cardID)
{
    CardWork &card = editSession(cardID);
    stopTask(card.freshnessTask);
    stopTask(card.diffTask);
    card.manifest.reset();
    card.quickDiffs.reset();
    setFreshness(cardID, std::nullopt);
    setDiffLoading(cardID, false);
}

// Counts the changes per top-level folder. An added Songs/a/x and a modified Songs/y give one
// entry, Songs, with added 1 and modified 1, while a path without a slash is counted under Root.
// The map keeps the entries sorted by name.
BackupViewModel::DiffSummary BackupViewModel::makeDiffSummary(const QList<FileDiff> &diffs)
{
    std::map<QString, DiffSummary::FolderDiff> folders;
    for (const FileDiff &diff : diffs) {
        const qsizetype slash = diff.path.indexOf(u'/');
        // The name is brought to one Unicode form before it is used as the key, so a folder
        // spelled with combined or with separate accents gets a single entry.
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
    for (const auto &[name, folder] : folders)
        summary.folders.append(folder);
    return summary;
}

bool BackupViewModel::isBackupRunning(const QString &cardID) const
{
    return cardState(cardID).kind == CardState::Kind::running;
}

QSet<QString> BackupViewModel::runningBackupSetNames() const
{
    return m_cards.runningBackupSetNames();
}

// A summary with counts wins, even during a scan. Partial progress is shown only when there is no
// such summary, so known counts are not replaced by smaller, unfinished ones.
QString
BackupViewModel::contentSummaryText(const std::optional<M8ContentScanner::ContentSummary> &summary,
                                    const std::optional<M8ContentScanner::ContentSummary> &progress,
                                    bool scanning)
{
    const QString scanningText = QStringLiteral("Scanning…");
    if (summary && !summary->counts.isEmpty())
        return scanning ? summary->formatted() + QStringLiteral(" · UPDATING…")
                        : summary->formatted();
    // Without a running scan, an empty summary means that nothing was found, while a missing one
    // means that no result has come in yet, hence the scanning text.
    if (!scanning)
        return summary ? QStringLiteral("No M8 files") : scanningText;
    if (progress && !progress->counts.isEmpty())
        return progress->formatted() + QStringLiteral("…");
    return scanningText;
}

std::pair<QString, M8Tone>
BackupViewModel::connectionStatusText(const std::optional<BackupFreshness> &freshness)
{
    const QString prefix = QStringLiteral("CONNECTED • ");
    if (!freshness || freshness->kind == BackupFreshness::Kind::checking)
        return {prefix + QStringLiteral("CHECKING…"), M8Tone::neutral};
    switch (freshness->kind) {
    case BackupFreshness::Kind::noBackup:
        return {prefix + QStringLiteral("NO BACKUP YET"), M8Tone::warn};
    case BackupFreshness::Kind::changes: {
        const int total = freshness->added + freshness->modified + freshness->deleted;
        // A changes status whose three counts add up to 0 is shown as READY. With 2 added, 1
        // modified and 0 deleted the total is 3 and the warning is returned.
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

QString BackupViewModel::freshnessText(const std::optional<BackupFreshness> &freshness)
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
    // Kinds not handled above end up here and are shown as a number of changes. The noun is chosen
    // by the same total that is printed.
    const int total = freshness->added + freshness->modified + freshness->deleted;
    return BackupOperation::formatCount(total) + u' ' +
           countNoun(total, QStringLiteral("CHANGE"), QStringLiteral("CHANGES"));
}

QString BackupViewModel::rotationText(bool rotate, int keepCount)
{
    if (rotate)
        return QStringLiteral("Old backups will be rotated (keep %1).").arg(keepCount);
    return QStringLiteral("Rotation is off. All backups are kept.");
}

} // namespace quillo
