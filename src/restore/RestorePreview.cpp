// The dry run before a restore, and the check of the files kept because the card's copy is newer.
#include "backup/AccessProblem.h"
#include "backup/RestoreError.h"
#include "core/AppSettings.h"
#include "core/Cancellation.h"
#include "core/FileOps.h"
#include "core/RsyncArguments.h"
#include "core/RsyncDiffParser.h"
#include "core/RsyncLogStore.h"
#include "core/RsyncVersion.h"
#include "restore/Log.h"
#include "restore/RestoreScope.h"
#include "restore/RestoreViewModel.h"

#include <QFile>
#include <QScopeGuard>
#include <QSet>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

constexpr double kTimeTolerance = 2.0;
constexpr double kHourShift = 3600.0;

std::optional<struct stat> lstatOf(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

double secondsOf(const struct timespec &time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// The dry run of a whole-version restore: the file-list preview line without its list, so
// both previews stay the run's exact dry-run twin.
QStringList fullPreviewArguments(const QString &versionFolder, const QString &cardRoot,
                                 const RsyncVersion &version)
{
    QStringList arguments =
        RsyncArguments::rsyncRestorePreviewArguments(versionFolder, cardRoot, QString(), version);
    arguments.removeAll(QStringLiteral("--from0"));
    arguments.removeAll(QStringLiteral("--files-from="));
    return arguments;
}

RsyncVersion detectOrUnsupported(const QString &rsyncPath, std::stop_token stop)
{
    try {
        return RsyncVersion::detect(rsyncPath, stop);
    } catch (const RsyncError &error) {
        qCWarning(lcRestore) << "rsync version detection failed:" << error.message();
        return RsyncVersion::unsupported(QStringLiteral("detectVersion failed"));
    }
}

} // namespace

QStringList RestoreViewModel::filterKeptNewer(const QStringList &paths,
                                              const QString &versionFolder, const QString &cardRoot,
                                              std::stop_token stop)
{
    if (paths.isEmpty())
        return {};
    QStringList kept;
    for (const QString &path : paths) {
        throwIfStopped(stop);
        const QString backupFile = versionFolder + u'/' + path;
        const QString cardFile = cardRoot + u'/' + path;
        const std::optional<struct stat> backup = lstatOf(backupFile);
        if (!backup || !S_ISREG(backup->st_mode))
            continue;
        const std::optional<struct stat> card = lstatOf(cardFile);
        if (!card || card->st_size != backup->st_size) {
            kept.append(path);
            continue;
        }
        const double difference = std::abs(secondsOf(card->st_mtim) - secondsOf(backup->st_mtim));
        if (difference <= kTimeTolerance || std::abs(difference - kHourShift) <= kTimeTolerance)
            continue;
        try {
            if (!FileOps::sameContents(backupFile, cardFile, stop))
                kept.append(path);
        } catch (const Cancelled &) {
            throw;
        } catch (const std::exception &) {
            kept.append(path);
        }
    }
    kept.sort();
    kept.removeDuplicates();
    return kept;
}

std::optional<QString> RestoreViewModel::keptNewerText(int count)
{
    if (count < 1)
        return std::nullopt;
    if (count == 1)
        return QStringLiteral("1 file kept because it is newer on the card");
    return QString::number(count) +
           QStringLiteral(" files kept because they are newer on the card");
}

QString RestoreViewModel::willKeepNewerText(int count)
{
    if (count == 1)
        return QStringLiteral("1 file will be kept because it is newer on the card");
    return QString::number(count) +
           QStringLiteral(" files will be kept because they are newer on the card");
}

QString RestoreViewModel::willSkipMissingText(int count)
{
    if (count == 1)
        return QStringLiteral("1 referenced sample will be skipped because it is not in this "
                              "backup");
    return QString::number(count) +
           QStringLiteral(" referenced samples will be skipped because they are not in this "
                          "backup");
}

QList<FileDiff> RestoreViewModel::normalizedDiffs(const QList<FileDiff> &diffs)
{
    QSet<QString> seen;
    QList<FileDiff> kept;
    for (const FileDiff &diff : diffs) {
        const QString key = FileDiff::rawValue(diff.kind) + u'|' + diff.path;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(diff);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const FileDiff &a, const FileDiff &b) {
        const QString pathA = a.path.normalized(QString::NormalizationForm_C);
        const QString pathB = b.path.normalized(QString::NormalizationForm_C);
        if (pathA != pathB)
            return pathA < pathB;
        return FileDiff::rawValue(a.kind) < FileDiff::rawValue(b.kind);
    });
    return kept;
}

void RestoreViewModel::loadPreview()
{
    if (!m_selectedVersion || !m_selectedTarget)
        return;
    m_isLoadingDiff = true;
    Q_EMIT isLoadingDiffChanged();
    m_diffResult.reset();
    Q_EMIT diffResultChanged();
    m_previewKeptNewer.clear();
    Q_EMIT previewKeptNewerChanged();
    m_previewMissingSamples.clear();
    Q_EMIT previewMissingSamplesChanged();
    cancel(m_diffTask);

    const QStringList chosen = chosenRestorePaths();
    const QList<SongItem> songs = songsWithReferencedSamples();
    const bool wholeVersion = m_restoreMode == RestoreMode::fullBackup;
    const QString rsyncPath = m_settings.rsyncPath();
    const QUuid generation = QUuid::createUuid();
    m_diffGeneration = generation;
    const BackupVersion version = *m_selectedVersion;
    const SDCard target = *m_selectedTarget;
    const BackupOperation::RunProcess runProcess = m_services.runProcess;

    m_diffTask = startWorker([=, this](std::stop_token stop) {
        try {
            const RsyncVersion rsyncVersion = detectOrUnsupported(rsyncPath, stop);
            throwIfStopped(stop);
            RestoreScope scope;
            if (!wholeVersion)
                scope = resolveRestoreScope(version.url, chosen, songs);
            throwIfStopped(stop);
            QList<FileDiff> diffs;
            QStringList reported;
            if (wholeVersion || !scope.paths.isEmpty()) {
                std::optional<QString> fileList;
                QStringList arguments;
                if (wholeVersion) {
                    arguments = fullPreviewArguments(version.url, target.mountPath, rsyncVersion);
                } else {
                    fileList = BackupOperation::writeFileList(scope.paths);
                    arguments = RsyncArguments::rsyncRestorePreviewArguments(
                        version.url, target.mountPath, *fileList, rsyncVersion);
                }
                const auto removeList = qScopeGuard([&fileList] {
                    if (fileList)
                        FileOps::removeItemIgnoringErrors(*fileList);
                });
                QStringList lines;
                const qint32 status =
                    runProcess(rsyncPath, arguments, BackupOperation::collector(lines), stop);
                throwIfStopped(stop);
                if (status != 0) {
                    if (const std::optional<AccessProblem> problem =
                            BackupOperation::accessProblemInRsyncOutput(lines, target, version.url))
                        throw AccessDeniedError(*problem);
                    throw RestoreError::rsyncFailed(status);
                }
                diffs = RsyncDiffParser::parse(lines, rsyncVersion, false);
                reported = RsyncDiffParser::relevantLines(lines);
            }
            QStringList kept = filterKeptNewer(reported, version.url, target.mountPath, stop);
            post(
                [=, this] { publishPreview(generation, stop, diffs, kept, scope.missingSamples); });
        } catch (const Cancelled &) {
            post([=, this] { finishPreview(generation); });
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            post([=, this] { failPreview(generation, stop, error); });
        }
    });
}

void RestoreViewModel::publishPreview(const QUuid &generation, std::stop_token stop,
                                      QList<FileDiff> diffs, QStringList keptNewer,
                                      QStringList missingSamples)
{
    if (!stop.stop_requested() && generation == m_diffGeneration) {
        m_diffResult = normalizedDiffs(diffs);
        Q_EMIT diffResultChanged();
        m_previewKeptNewer = std::move(keptNewer);
        Q_EMIT previewKeptNewerChanged();
        m_previewMissingSamples = std::move(missingSamples);
        Q_EMIT previewMissingSamplesChanged();
    }
    finishPreview(generation);
}

void RestoreViewModel::failPreview(const QUuid &generation, std::stop_token stop,
                                   std::exception_ptr error)
{
    if (stop.stop_requested() || generation != m_diffGeneration) {
        finishPreview(generation);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const RsyncParseError &parseError) {
        const QString text =
            QStringLiteral("Restore preview parse failed: ") + parseError.description();
        startWorker([this, text, generation, stop](std::stop_token) {
            const std::optional<QString> path = RsyncLogStore::save(text);
            post([this, path, generation, stop] {
                // A newer preview started while the log was written wins.
                if (!stop.stop_requested() && generation == m_diffGeneration) {
                    m_diffResult.reset();
                    Q_EMIT diffResultChanged();
                    setStepValue(
                        Step::failed(std::make_exception_ptr(RestoreError::parseFailedWithLog(
                            path.value_or(QStringLiteral("(unsaved — disk error)"))))));
                }
                finishPreview(generation);
            });
        });
        return;
    } catch (...) {
    }
    m_diffResult.reset();
    Q_EMIT diffResultChanged();
    setStepValue(Step::failed(error));
    finishPreview(generation);
}

void RestoreViewModel::finishPreview(const QUuid &generation)
{
    if (generation != m_diffGeneration)
        return;
    m_isLoadingDiff = false;
    Q_EMIT isLoadingDiffChanged();
    m_diffTask.reset();
}

} // namespace quillo
