/*
 * Finds the files behind a song's sample paths inside one version folder. The static lookup
 * answers for a single path on the calling thread, while resolve() runs the same lookup over a
 * list on a worker and publishes the answer with a signal. Both resolve links in the version root
 * first, so the root and the resolver built over it agree.
 */
#include "browse/SongSampleResolver.h"

#include "core/BrowseFileService.h"
#include "core/CardPathResolver.h"
#include "core/PathRules.h"

#include <QDir>

namespace quillo {

SongSampleResolver::SongSampleResolver(QObject *parent) : QObject(parent)
{}

namespace {

// resolvedSampleURL() over `tree`, a resolver over `root` (the version with links resolved).
std::optional<QString> sampleFile(const QString &path, bool isPresent, const QString &songURL,
                                  const QString &root, CardPathResolver &tree)
{
    // A sample marked as not present is answered without touching the disk.
    if (!isPresent)
        return std::nullopt;
    try {
        return BrowseFileService::findSample(path, songURL, root, root, tree);
    } catch (const std::exception &) {
        return std::nullopt; // a reference that names no file inside the version
    }
}

QString resolvedRoot(const QString &versionURL)
{
    return QDir::cleanPath(PathRules::canonicalPath(versionURL));
}

} // namespace

std::optional<QString> SongSampleResolver::resolvedSampleURL(const QString &path, bool isPresent,
                                                             const QString &songURL,
                                                             const QString &versionURL)
{
    const QString root = resolvedRoot(versionURL);
    CardPathResolver tree(root);
    return sampleFile(path, isPresent, songURL, root, tree);
}

void SongSampleResolver::resolve(const QList<Reference> &references, const QString &songURL,
                                 const QString &versionURL)
{
    // The old request must be told to stop before its source is replaced, as it cannot be reached
    // through `m_request` afterwards. A stop cannot be withdrawn, so each request needs a new
    // source.
    m_request.request_stop();
    m_request = std::stop_source();
    m_resolving = true;
    m_workers.run(
        m_request,
        [references, songURL, versionURL](std::stop_token stop) {
            // The worker uses only its captured copies and touches no member of the object.
            QList<Sample> samples;
            // One pass over the version: each folder is listed once.
            const QString root = resolvedRoot(versionURL);
            CardPathResolver tree(root);
            for (const auto &[path, present] : references) {
                if (stop.stop_requested())
                    break;
                samples.append({path, present, sampleFile(path, present, songURL, root, tree)});
            }
            return samples;
        },
        [this](QList<Sample> samples) {
            // State is updated before the signal, so a slot that asks isResolving() or samples()
            // sees the finished answer.
            m_resolving = false;
            m_samples = std::move(samples);
            Q_EMIT samplesChanged();
        });
}

} // namespace quillo
