// The dry run before a restore and the texts of the kept and skipped files.
#include "backup/TransferError.h"
#include "core/AppSettings.h"
#include "core/Cancellation.h"
#include "restore/RestoreOperation.h"
#include "restore/RestoreViewModel.h"

namespace quillo {

QStringList RestoreViewModel::filterKeptNewer(const QStringList &paths,
                                              const QString &versionFolder, const QString &cardRoot,
                                              std::stop_token stop)
{
    return RestoreOperation::filterKeptNewer(paths, versionFolder, cardRoot, stop);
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
    return RestoreOperation::normalizedDiffs(diffs);
}

RestoreOperation::Request RestoreViewModel::restoreRequest() const
{
    RestoreOperation::Request request;
    if (m_selectedTarget)
        request.target = *m_selectedTarget;
    if (m_selectedVersion)
        request.version = *m_selectedVersion;
    request.rsyncPath = m_settings.rsyncPath();
    request.wholeVersion = m_restoreMode == RestoreMode::fullBackup;
    if (request.wholeVersion)
        return request;
    request.chosenPaths = chosenRestorePaths();
    request.sampleSongs = songsWithReferencedSamples();
    const qsizetype songs = songsBeingRestored().size();
    if (selectedFolderNames().contains(QStringLiteral("Songs"))
            ? songs > 0
            : !referencedSamplePaths().isEmpty())
        request.announcedSongs = songs;
    return request;
}

RestoreOperation::Services RestoreViewModel::engineServices() const
{
    const std::shared_ptr<const VolumeScanner> scanner = m_scanner;
    return {
        m_services.runProcess,
        m_services.confirmIdentity,
        m_services.touchRoot,
        [scanner](const QString &uuid, std::stop_token stop) {
            return scanner->validateVolume(uuid, stop);
        },
    };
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

    const QUuid generation = QUuid::createUuid();
    m_diffGeneration = generation;
    const ModelWorkers::Poster post = m_workers.poster();
    // `this` only travels to the posts, which run while the model lives.
    m_diffTask = startTask([this, post, generation, request = restoreRequest(),
                            services = engineServices()](std::stop_token stop) {
        try {
            RestoreOperation::Preview preview =
                RestoreOperation::preview(request, services, {}, stop);
            post([this, generation, stop, preview = std::move(preview)] {
                publishPreview(generation, stop, preview);
            });
        } catch (const Cancelled &) {
            post([this, generation] { finishPreview(generation); });
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            post([this, generation, stop, error] { failPreview(generation, stop, error); });
        }
    });
}

void RestoreViewModel::publishPreview(const QUuid &generation, std::stop_token stop,
                                      RestoreOperation::Preview preview)
{
    if (!stop.stop_requested() && generation == m_diffGeneration) {
        m_diffResult = std::move(preview.diffs);
        Q_EMIT diffResultChanged();
        m_previewKeptNewer = std::move(preview.keptNewer);
        Q_EMIT previewKeptNewerChanged();
        m_previewMissingSamples = std::move(preview.missingSamples);
        Q_EMIT previewMissingSamplesChanged();
    }
    finishPreview(generation);
}

void RestoreViewModel::failPreview(const QUuid &generation, std::stop_token stop,
                                   std::exception_ptr error)
{
    if (!stop.stop_requested() && generation == m_diffGeneration) {
        m_diffResult.reset();
        Q_EMIT diffResultChanged();
        setStepValue(Step::failed(error));
    }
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
