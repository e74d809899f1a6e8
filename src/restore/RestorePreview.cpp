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
    const ModelWorkers::Poster post = m_workers.poster();
    m_task = std::stop_source();
    // `this` only travels to the posts, which run while the preview lives.
    m_workers.run(*m_task, [this, post, generation, request, services](std::stop_token stop) {
        try {
            RestoreOperation::Preview preview =
                RestoreOperation::preview(request, services, {}, stop);
            post([this, generation, stop, preview = std::move(preview)] {
                publish(generation, stop, preview);
            });
        } catch (const Cancelled &) {
            post([this, generation] { finish(generation); });
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            post([this, generation, stop, error] { fail(generation, stop, error); });
        }
    });
}

void RestorePreview::reset()
{
    if (m_task)
        m_task->request_stop();
    m_task.reset();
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

void RestorePreview::publish(const QUuid &generation, std::stop_token stop,
                             RestoreOperation::Preview preview)
{
    if (!stop.stop_requested() && generation == m_generation) {
        m_diffResult = std::move(preview.diffs);
        Q_EMIT diffResultChanged();
        m_previewKeptNewer = std::move(preview.keptNewer);
        Q_EMIT previewKeptNewerChanged();
        m_previewMissingSamples = std::move(preview.missingSamples);
        Q_EMIT previewMissingSamplesChanged();
    }
    finish(generation);
}

void RestorePreview::fail(const QUuid &generation, std::stop_token stop, std::exception_ptr error)
{
    if (!stop.stop_requested() && generation == m_generation) {
        m_diffResult.reset();
        Q_EMIT diffResultChanged();
        Q_EMIT failed(error);
    }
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
