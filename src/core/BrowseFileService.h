#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stop_token>

namespace quillo {

class CardPathResolver;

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

// The file a sample reference of `holder` names: the first of sampleCandidates that the tree
// at `resolvedRoot` holds by the card's rule (`tree`, a resolver over `resolvedRoot`: any
// letter case, either Unicode composition), in the tree's own spelling with its links resolved.
// Nothing when no candidate is there or the file found lies outside the root. Throws what
// sampleCandidates throws.
std::optional<QString> findSample(const QString &reference, const QString &holder,
                                  const QString &root, const QString &resolvedRoot,
                                  CardPathResolver &tree);

// One song or instrument file below a listed folder.
struct ReferencingFile {
    QString relativePath; // below the listed folder, "/"-joined, no leading "/"
    bool isEmpty = false; // the size is known and 0

    friend bool operator==(const ReferencingFile &, const ReferencingFile &) = default;
};

// Sample key (PathRules::cardPathKey) to the song and instrument files that reference it, in
// reading order.
using SampleUsageIndex = QHash<QString, QStringList>;

// `source`'s path below `root` (both with links resolved), no leading "/". Throws
// sourceOutsideVersion for the root itself or a file outside it, sourceMissing when the file
// does not exist.
QString relativePath(const QString &source, const QString &root);

// The ".m8s" and ".m8i" regular files below `folder` (any letter case), depth first in listing
// order, without hidden files and links. `prefix` goes in front of every relative path. Throws
// std::system_error when a folder cannot be listed and Cancelled when `stop` fires.
QList<ReferencingFile> referencingFiles(const QString &folder, const QString &prefix = {},
                                        std::stop_token stop = {});

// Which songs and instruments of the version at `root` use which sample. Throws invalidSong for
// a song or instrument that cannot be read, the errors of sampleCandidates and
// referencingFiles, and Cancelled.
SampleUsageIndex buildSampleIndex(const QString &root, std::stop_token stop = {});
// The same from `files`, the version's referencingFiles as its caller has listed them already
// (relative to `root`), in that order.
SampleUsageIndex buildSampleIndex(const QString &root, const QList<ReferencingFile> &files,
                                  std::stop_token stop = {});
// The same, reading on past a song or instrument that cannot be read: its URL goes to
// `unreadable`, in reading order, instead of being thrown, and the index holds the uses of the
// files that were read.
SampleUsageIndex buildSampleIndex(const QString &root, const QList<ReferencingFile> &files,
                                  QStringList &unreadable, std::stop_token stop = {});

// Makes "m8drag-<UUID>" in `parent` holding the song at its path in the version and each
// referenced sample (findSample) at its card path, each such path once without regard to
// case. Returns the new folder; on failure removes it and throws
// (BrowseFileError or std::system_error).
QString dragExport(const QString &song, const QStringList &samplePaths, const QString &root,
                   const QString &parent);

} // namespace BrowseFileService

} // namespace quillo
