#include "browse/SongSampleResolver.h"

#include "core/BrowseFileService.h"
#include "core/PathRules.h"

#include <QFileInfo>

namespace quillo {

SongSampleResolver::SongSampleResolver(QObject *parent) : QObject(parent)
{}

std::optional<QString> SongSampleResolver::resolvedSampleURL(const QString &path, bool isPresent,
                                                             const QString &songURL,
                                                             const QString &versionURL)
{
    if (!isPresent)
        return std::nullopt;
    const QString root = PathRules::canonicalPath(versionURL);
    QList<BrowseFileService::SampleCandidate> candidates;
    try {
        candidates = BrowseFileService::sampleCandidates(path, songURL, root, root);
    } catch (const std::exception &) {
        return std::nullopt; // a reference that names no file inside the version
    }
    for (const BrowseFileService::SampleCandidate &candidate : candidates) {
        if (QFileInfo::exists(candidate.url))
            return candidate.url;
    }
    return std::nullopt;
}

void SongSampleResolver::resolve(const QList<Reference> &references, const QString &songURL,
                                 const QString &versionURL)
{
    m_request.request_stop();
    m_request = std::stop_source();
    m_resolving = true;
    m_workers.run(
        m_request,
        [references, songURL, versionURL](std::stop_token stop) {
            QList<Sample> samples;
            for (const auto &[path, present] : references) {
                if (stop.stop_requested())
                    break;
                samples.append(
                    {path, present, resolvedSampleURL(path, present, songURL, versionURL)});
            }
            return samples;
        },
        [this](QList<Sample> samples) {
            m_resolving = false;
            m_samples = std::move(samples);
            Q_EMIT samplesChanged();
        });
}

} // namespace quillo
