// Card content scans, freshness against the latest backup, and the status texts.
#include "backup/BackupViewModel.h"
#include "core/AppSettings.h"

#include <map>

namespace quillo {

BackupFreshness BackupFreshness::from(const std::optional<QList<FileDiff>> &diffs)
{
    if (!diffs)
        return noBackup();
    if (diffs->isEmpty())
        return upToDate();
    BackupFreshness freshness = changes(0, 0, 0);
    for (const FileDiff &diff : *diffs) {
        switch (diff.kind) {
        case FileDiff::Kind::added:
            ++freshness.added;
            break;
        case FileDiff::Kind::modified:
            ++freshness.modified;
            break;
        case FileDiff::Kind::deleted:
            ++freshness.deleted;
            break;
        }
    }
    return freshness;
}

void BackupViewModel::startContentScan(const QString &cardID, const SDCard &card)
{
    if (m_contentScanTasks.contains(cardID) || isBackupRunning(cardID) ||
        m_contentScanFinishedAt.contains(cardID))
        return;
    if (!m_cardContentSummary.contains(cardID)) {
        if (const auto cached = M8ContentScanner::cachedSummary(cardID, m_settings.defaults())) {
            m_cardContentSummary.insert(cardID, *cached);
            Q_EMIT cardContentSummaryChanged();
        }
    }
    const std::optional<SDCard> detected = detectedCard(cardID);
    const bool otherCard = detected && detected->kind == SDCard::Kind::other;
    const auto task = std::make_shared<Task>();
    m_contentScanTasks.insert(cardID, task);
    const QString root = card.mountPath;
    runOnWorker([this, task, cardID, root, otherCard] {
        const std::stop_token stop = task->stop.get_token();
        const M8ContentScanner::ScanResult result = M8ContentScanner().scanCard(
            root, otherCard,
            [this, task, cardID](const M8ContentScanner::ContentSummary &partial) {
                post([task, cardID, partial](BackupViewModel &model) {
                    if (model.m_contentScanTasks.value(cardID) == task)
                        model.setContentScanProgress(cardID, partial);
                });
            },
            stop);
        if (stop.stop_requested())
            return;
        post([task, cardID, result](BackupViewModel &model) {
            if (task->stop.stop_requested() || model.m_contentScanTasks.value(cardID) != task)
                return;
            if (model.m_cardContentSummary.value(cardID) != result.summary ||
                !model.m_cardContentSummary.contains(cardID)) {
                model.m_cardContentSummary.insert(cardID, result.summary);
                Q_EMIT model.cardContentSummaryChanged();
            }
            model.setContentScanProgress(cardID, std::nullopt);
            model.m_contentScanTasks.remove(cardID);
            model.m_contentScanFinishedAt.insert(cardID, model.m_clock->now());
            model.m_cardManifests.insert(cardID, result.manifest);
            M8ContentScanner::storeSummary(result.summary, cardID, model.m_settings.defaults());
            model.checkFreshness(cardID);
        });
    });
}

void BackupViewModel::refreshCardContent(const QString &cardID)
{
    const std::optional<SDCard> card = detectedCard(cardID);
    if (!card)
        return;
    if (!m_contentScanFinishedAt.contains(cardID))
        startContentScan(cardID, *card);
    else
        checkFreshness(cardID);
}

void BackupViewModel::checkFreshness(const QString &cardID)
{
    const std::optional<SDCard> card = detectedCard(cardID);
    if (!card || !m_cardManifests.contains(cardID))
        return;
    cancelTask(m_freshnessTasks, cardID);
    const std::optional<QString> latest = BackupOperation::latestVersionURL(setFolderOf(*card));
    if (!latest) {
        applyQuickDiffs(cardID, std::nullopt);
        return;
    }
    const auto task = std::make_shared<Task>();
    m_freshnessTasks.insert(cardID, task);
    runOnWorker([this, task, cardID, version = *latest,
                 cardManifest = m_cardManifests.value(cardID)] {
        const std::stop_token stop = task->stop.get_token();
        const std::optional<M8ContentScanner::Manifest> versionManifest =
            M8ContentScanner::manifest(version, stop);
        if (!versionManifest)
            return;
        const QList<FileDiff> diffs = M8ContentScanner::quickDiff(cardManifest, *versionManifest);
        if (stop.stop_requested())
            return;
        post([task, cardID, diffs](BackupViewModel &model) {
            if (task->stop.stop_requested())
                return;
            model.applyQuickDiffs(cardID, diffs);
        });
    });
}

void BackupViewModel::applyQuickDiffs(const QString &cardID,
                                      const std::optional<QList<FileDiff>> &diffs)
{
    m_freshnessTasks.remove(cardID);
    if (diffs)
        m_cardQuickDiffs.insert(cardID, *diffs);
    else
        m_cardQuickDiffs.remove(cardID);
    setFreshness(cardID, BackupFreshness::from(diffs));
    if (m_cardDiffLoading.contains(cardID)) {
        setDiffLoading(cardID, false);
        setDiffSummary(cardID, diffs ? std::optional(makeDiffSummary(*diffs)) : std::nullopt);
    }
}

void BackupViewModel::checkAllFreshness()
{
    const QStringList ids = m_cardManifests.keys();
    for (const QString &id : ids)
        checkFreshness(id);
}

void BackupViewModel::resetFreshness(const QString &cardID)
{
    cancelTask(m_freshnessTasks, cardID);
    m_cardManifests.remove(cardID);
    m_cardQuickDiffs.remove(cardID);
    setFreshness(cardID, std::nullopt);
    setDiffLoading(cardID, false);
}

BackupViewModel::DiffSummary BackupViewModel::makeDiffSummary(const QList<FileDiff> &diffs)
{
    std::map<QString, DiffSummary::FolderDiff> folders;
    for (const FileDiff &diff : diffs) {
        const qsizetype slash = diff.path.indexOf(u'/');
        const QString name = (slash < 0 ? QStringLiteral("Root") : diff.path.left(slash))
                                 .normalized(QString::NormalizationForm_C);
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
    QSet<QString> names;
    for (const SDCard &card : m_detectedCards) {
        if (isBackupRunning(card.diskUtilUUID))
            names.insert(card.setFolderName());
    }
    return names;
}

QString
BackupViewModel::contentSummaryText(const std::optional<M8ContentScanner::ContentSummary> &summary,
                                    const std::optional<M8ContentScanner::ContentSummary> &progress,
                                    bool scanning)
{
    const QString scanningText = QStringLiteral("Scanning…");
    if (summary && !summary->counts.isEmpty())
        return scanning ? summary->formatted() + QStringLiteral(" · UPDATING…")
                        : summary->formatted();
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
        if (total < 1)
            break;
        return {prefix + QString::number(total) + QStringLiteral(" CHANGE") +
                    (total == 1 ? QString() : QStringLiteral("S")) + QStringLiteral(" FOUND"),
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
    const int total = freshness->added + freshness->modified + freshness->deleted;
    return BackupOperation::formatCount(total) + QStringLiteral(" CHANGE") +
           (total == 1 ? QString() : QStringLiteral("S"));
}

QString BackupViewModel::rotationText(bool rotate, int keepCount)
{
    if (rotate)
        return QStringLiteral("Old backups will be rotated (keep %1).").arg(keepCount);
    return QStringLiteral("Rotation is off. All backups are kept.");
}

} // namespace quillo
