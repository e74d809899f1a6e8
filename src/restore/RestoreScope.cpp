/*
 * Works out what a restore of chosen items copies and which sample references it leaves out.
 * resolveRestoreScope() gathers the songs' references, lets CardPathResolver sort them into found,
 * missing and unsafe, and merges the found ones with the chosen paths. resolveSongSamples() does
 * the same lookup song by song, and skippedSampleLines() puts the left-out groups into log text.
 */
#include "restore/RestoreScope.h"

#include "core/CardPathResolver.h"

#include <algorithm>

namespace quillo {

QStringList sortedRestorePaths(QStringList paths)
{
    std::sort(paths.begin(), paths.end(), [](const QString &a, const QString &b) {
        return a.normalized(QString::NormalizationForm_C) <
               b.normalized(QString::NormalizationForm_C);
    });
    // The sort compares composed forms but this compares the raw strings, so a composed and a
    // decomposed "é" rank as equal and both stay.
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

RestoreScope resolveRestoreScope(const QString &versionFolder, const QStringList &chosenPaths,
                                 const QList<SongItem> &songs)
{
    QStringList references;
    QStringList refused;
    for (const SongItem &song : songs) {
        references += song.samplePaths;
        refused += song.rejectedSamplePaths;
    }
    RestoreScope scope;
    if (!references.isEmpty() || !refused.isEmpty()) {
        CardPathResolver version(versionFolder);
        const ResolvedReferences resolved = version.resolveReferences(references, refused);
        scope.samples = resolved.found;
        scope.missingSamples = resolved.missing;
        scope.unsafeSamples = resolved.unsafe;
    }
    // A found sample that was also chosen by its own path goes through the duplicate removal with
    // the rest.
    scope.paths = sortedRestorePaths(chosenPaths + scope.samples);
    return scope;
}

QHash<QUuid, ResolvedReferences> resolveSongSamples(const QString &versionFolder,
                                                    const QList<SongItem> &songs)
{
    QHash<QUuid, ResolvedReferences> resolved;
    CardPathResolver version(versionFolder);
    for (const SongItem &song : songs)
        resolved.insert(song.id,
                        version.resolveReferences(song.samplePaths, song.rejectedSamplePaths));
    return resolved;
}

QStringList skippedSampleLines(const RestoreScope &scope)
{
    QStringList lines;
    if (!scope.missingSamples.isEmpty())
        lines.append(skippedReferencesLine(
            QStringLiteral("sample reference(s) not found in this backup"), scope.missingSamples));
    if (!scope.unsafeSamples.isEmpty())
        lines.append(unsafeReferencesLine(scope.unsafeSamples));
    return lines;
}

} // namespace quillo
