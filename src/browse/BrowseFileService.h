#pragma once

#include <QList>
#include <QString>

namespace quillo {

// Stateless file services over a backup version (or a card's mount folder): where a song's
// sample reference may point, and containment. Synchronous; any thread. Failures are thrown as
// BrowseFileError.
namespace BrowseFileService {

struct SampleCandidate {
    // The candidate file inside the root, links resolved and cleaned; it need not exist.
    QString url;
    // Its card path: "/" and its path below the root (NFC, no doubled or trailing "/"), case kept.
    QString key;

    friend bool operator==(const SampleCandidate &, const SampleCandidate &) = default;
};

// True when `path` is `root` or lies below it, compared by cleaned text (links not resolved;
// canonically equivalent Unicode forms count as equal). A sibling whose name only begins with
// the root's name is not inside.
bool isInside(const QString &path, const QString &root);

// The files a sample reference of `holder` (a song or instrument) may name, in the order to
// try, without two whose keys differ only in case. The reference is trimmed and its "\" read as
// "/"; an absolute one is looked up under the root only, a relative one under the holder's
// folder's parent, the holder's folder and the root, in that order. Candidates outside the
// root are dropped. `resolvedRoot` is `root` with its links resolved (PathRules::canonicalPath),
// computed once by callers that resolve many references. Throws sampleMissing for an empty
// reference and samplePathEscapesVersion when no candidate stays inside.
QList<SampleCandidate> sampleCandidates(const QString &reference, const QString &holder,
                                        const QString &root, const QString &resolvedRoot);

} // namespace BrowseFileService

} // namespace quillo
