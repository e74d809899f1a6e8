/*
 * Runs a restore's dry run on a worker and turns its answer into observable state. load() empties
 * the previous result, gives the run a fresh generation and hands it to m_workers; the answer
 * comes back through publish(), fail() or finish(). These compare the run's generation with
 * m_generation before they touch any state. A later load() or reset() replaces m_generation, so a
 * dry run that ends late changes nothing.
 */
#include "restore/RestorePreview.h"

#include "core/Cancellation.h"

namespace quillo {

RestorePreview::RestorePreview(QObject *parent) : QObject(parent)
{}

RestorePreview::~RestorePreview()
{
    m_workers.requestStop();
}

QString RestorePreview::willKeepNewerText(int count)
{
    if (count == 1)
        return QStringLiteral("1 file will be kept because it is newer on the card");
    return QString::number(count) +
           QStringLiteral(" files will be kept because they are newer on the card");
}

QString RestorePreview::willSkipMissingText(int count)
{
    if (count == 1)
        return QStringLiteral("1 referenced sample will be skipped because it is not in this "
                              "backup");
    return QString::number(count) +
           QStringLiteral(" referenced samples will be skipped because they are not in this "
                          "backup");
}

void RestorePreview::load(const RestoreOperation::Request &request,
                          const RestoreOperation::Services &services)
{
    m_isLoadingDiff = true;
    Q_EMIT isLoadingDiffChanged();
    m_diffResult.reset();
    Q_EMIT diffResultChanged();
    m_previewKeptNewer.clear();
    Q_EMIT previewKeptNewerChanged();
    m_previewMissingSamples.clear();
    Q_EMIT previewMissingSamplesChanged();
    if (m_task)
        m_task->request_stop();

    const QUuid generation = QUuid::createUuid();
    m_generation = generation;
    m_task = std::stop_source();
    m_workers.run(
        *m_task,
        [request, services](std::stop_token stop) -> std::optional<RestoreOperation::Preview> {
            try {
                return RestoreOperation::preview(request, services, {}, stop);
            } catch (const Cancelled &) {
                // A stop becomes an empty result, which leads to finish() and not to fail(), so a
                // cancelled dry run shows no error.
                return std::nullopt;
            }
        },
        [this, generation](std::optional<RestoreOperation::Preview> preview) {
            if (preview)
                publish(generation, std::move(*preview));
            else
                finish(generation);
        },
        [this, generation](std::exception_ptr error) { fail(generation, std::move(error)); });
}

void RestorePreview::reset()
{
    if (m_task)
        m_task->request_stop();
    m_task.reset();
    // The stopped run may still deliver an answer; with a new generation that answer no longer
    // matches and is dropped.
    m_generation = QUuid::createUuid();
    m_isLoadingDiff = false;
    Q_EMIT isLoadingDiffChanged();
    m_diffResult.reset();
    Q_EMIT diffResultChanged();
    m_previewKeptNewer.clear();
    Q_EMIT previewKeptNewerChanged();
    m_previewMissingSamples.clear();
    Q_EMIT previewMissingSamplesChanged();
}

void RestorePreview::publish(const QUuid &generation, RestoreOperation::Preview preview)
{
    if (generation == m_generation) {
        m_diffResult = std::move(preview.diffs);
        Q_EMIT diffResultChanged();
        m_previewKeptNewer = std::move(preview.keptNewer);
        Q_EMIT previewKeptNewerChanged();
        m_previewMissingSamples = std::move(preview.missingSamples);
        Q_EMIT previewMissingSamplesChanged();
    }
    finish(generation);
}

void RestorePreview::fail(const QUuid &generation, std::exception_ptr error)
{
    // The two path lists need no clearing here, because load() emptied them before the run began.
    if (generation == m_generation) {
        m_diffResult.reset();
        Q_EMIT diffResultChanged();
        Q_EMIT failed(error);
    }
    // A slot on failed() may call load() or reset(). finish() compares the generation again, so
    // the loading flag and stop source of a newer run stay as they are.
    finish(generation);
}

void RestorePreview::finish(const QUuid &generation)
{
    if (generation != m_generation)
        return;
    m_isLoadingDiff = false;
    Q_EMIT isLoadingDiffChanged();
    m_task.reset();
}

} // namespace quillo
