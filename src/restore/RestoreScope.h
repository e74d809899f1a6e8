#pragma once

#include "core/CardPathResolver.h"
#include "core/SelectionRecords.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace quillo {

// What a restore of chosen folders, paths and songs copies from a version.
struct RestoreScope {
    // The file list: the chosen paths and the samples found (sortedRestorePaths).
    QStringList paths;
    // The songs' samples that the version holds, in its own spelling.
    QStringList samples;
    // Sample references the version does not hold, one leading "/" dropped; not in `paths`.
    QStringList missingSamples;
    // Sample references that could lead outside the card, as the songs store them; not in
    // `paths` either.
    QStringList unsafeSamples;

    friend bool operator==(const RestoreScope &, const RestoreScope &) = default;
};

// `paths` ascending by code point after canonical composition, exact duplicates removed.
QStringList sortedRestorePaths(QStringList paths);

// The scope of `chosenPaths` (version-relative, in the version's spelling) and of the sample
// references of `songs`, looked up in the version folder by the card's rule
// (CardPathResolver::resolveReferences): letter case and Unicode composition may differ from
// the version's, and a leading "/" is the version's root. The sample lists are distinct and
// ascending by code point. Blocking: lists the version's folders on the way.
RestoreScope resolveRestoreScope(const QString &versionFolder, const QStringList &chosenPaths,
                                 const QList<SongItem> &songs);

// Each song's sample references looked up in the version folder as resolveRestoreScope looks
// them up, by song id. Blocking.
QHash<QUuid, ResolvedReferences> resolveSongSamples(const QString &versionFolder,
                                                    const QList<SongItem> &songs);

// The run log's lines for the samples a restore leaves out: the missing ones, then the unsafe
// ones; none when every sample was found.
QStringList skippedSampleLines(const RestoreScope &scope);

} // namespace quillo
