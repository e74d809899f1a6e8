/*
 * Walks a folder tree on disk, indexes each regular file it meets by its card path key, then links
 * the songs among them to the samples they name. The scan runs in two passes: the walk fills the
 * path index and collects the songs, and only then are the songs parsed, because a found sample
 * counts only if the finished index holds it. References that can't be tied to a card path go to a
 * list of unresolved ones instead of ending the scan. Other failures, such as a read error or a
 * stop request, leave as exceptions, so no partial result is returned.
 */
#include "edits/apply/EditLiveScan.h"

#include "core/BrowseFileError.h"
#include "core/BrowseFileService.h"
#include "core/Cancellation.h"
#include "core/FileOps.h"
#include "core/M8SongParser.h"
#include "core/PathRules.h"
#include "edits/EditPathValidator.h"

#include <QFile>

#include <sys/stat.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace quillo {
namespace {

using FileOps::throwErrno;

bool isPermissionError(int error)
{
    return error == EACCES || error == EPERM;
}

// Depth first, in the order the file system lists each folder.
void walkFolder(const QString &folder, const EditLiveScan::Visitor &visitor,
                const std::stop_token &stop)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        // An unreadable folder is skipped with all it holds. This applies to the root too, where
        // the walk then ends normally without a single visit.
        if (isPermissionError(errno))
            return;
        throwErrno(errno, folder);
    }
    // Closes the folder on every way out, including exceptions from the visitor or a stop request.
    struct Closer {
        DIR *dir;
        ~Closer() { ::closedir(dir); }
    } closer{dir};
    const int fd = ::dirfd(dir);
    for (;;) {
        // readdir returns null both at the end and on failure; only errno tells them apart, so it
        // must be cleared before each call.
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                throwErrno(errno, folder);
            return;
        }
        const QString name = QFile::decodeName(entry->d_name);
        if (name.startsWith(u'.'))
            continue; // hidden, and ".", ".."
        throwIfStopped(stop);
        struct stat info {
        };
        // Links are not followed: a symbolic link is neither a folder nor a regular file here, so
        // it is passed over and can't lead the walk out of the tree or into a loop.
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (isPermissionError(errno))
                continue;
            throwErrno(errno, folder + u'/' + name);
        }
        const QString path = folder + u'/' + name;
        if (S_ISDIR(info.st_mode))
            walkFolder(path, visitor, stop);
        else if (S_ISREG(info.st_mode))
            visitor(path);
    }
}

bool existsFollowingLinks(const QString &path)
{
    struct stat info {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

EditLiveScanError EditLiveScanError::unsafeSampleReference(const QString &song,
                                                           const QString &sample)
{
    return EditLiveScanError(
        Kind::unsafeSampleReference,
        ("Could not safely resolve sample reference '" + sample + "' in " + song).toStdString());
}

EditLiveScanError EditLiveScanError::targetExistsOnCard()
{
    return EditLiveScanError(Kind::targetExistsOnCard,
                             "A file with this path already exists on the card");
}

QString EditLiveScan::key(const QString &path)
{
    return PathRules::cardPathKey(path);
}

void EditLiveScan::walkFiles(const QString &root, const Visitor &visitor, std::stop_token stop)
{
    struct stat info {
    };
    // Whatever the reason stat fails, and also when the root is not a folder, the error reported
    // is ENOENT.
    if (::stat(QFile::encodeName(root).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        throwErrno(ENOENT, root);
    walkFolder(root, visitor, stop);
}

EditLiveScan EditLiveScan::scan(const QString &root, const Progress &progress, std::stop_token stop)
{
    EditLiveScan result;
    QList<std::pair<QString, QString>> songs; // file, card path
    walkFiles(
        root,
        [&](const QString &file) {
            const std::optional<QString> cardPath = PathRules::cardRelativePath(file, root);
            if (!cardPath)
                throw EditLiveScanError::unsafeSampleReference(file.mid(file.lastIndexOf(u'/') + 1),
                                                               file);
            // Two paths with the same key share one entry, and the later one replaces the earlier.
            result.samplePathsByKey.insert(key(*cardPath), *cardPath);
            // Counts distinct keys: 250 of them give reports at 100 and 200, and none for the
            // final 250.
            if (progress && result.samplePathsByKey.size() % 100 == 0)
                progress(int(result.samplePathsByKey.size()));
            if (file.endsWith(QLatin1String(".m8s"), Qt::CaseInsensitive))
                songs.append({file, *cardPath});
        },
        stop);

    const QString resolvedRoot = PathRules::canonicalPath(root);
    // Plain references, not a structured binding: clang (tidy) cannot capture a binding in the
    // lambdas below.
    for (const auto &entry : songs) {
        const QString &file = entry.first;
        const QString &song = entry.second;
        throwIfStopped(stop);
        const std::optional<M8SongMetadata> metadata = M8SongParser::songMetadata(file);
        // A song that can't be parsed is listed without a reference, which sets it apart from a
        // single reference that failed.
        if (!metadata) {
            result.unresolvedReferences.append({song, std::nullopt});
            continue;
        }
        const auto unresolved = [&](const QString &reference) {
            result.unresolvedReferences.append({song, reference});
        };
        // References the reader refused could lead outside the card.
        for (const QString &reference : metadata->rejectedSamplePaths)
            unresolved(reference);
        for (const QString &reference : metadata->samplePaths) {
            // A missing sample still links the song to the path it names, so a lookup by that key
            // finds the song although no file is there. A path that fails validation becomes
            // unresolved instead.
            const auto missing = [&] {
                const QString path = PathRules::normalCardPath(reference);
                try {
                    EditPathValidator::validate(path);
                } catch (const EditPathValidator::Error &) {
                    unresolved(reference);
                    return;
                }
                result.songReferencesBySampleKey[key(path)].insert(song);
            };
            QList<BrowseFileService::SampleCandidate> candidates;
            try {
                candidates =
                    BrowseFileService::sampleCandidates(reference, file, root, resolvedRoot);
            } catch (const BrowseFileError &error) {
                if (error.kind() == BrowseFileError::Kind::sampleMissing)
                    missing();
                else
                    unresolved(reference);
                continue;
            }
            // The first existing candidate wins, so the order of the list decides.
            const auto found = std::ranges::find_if(candidates, [](const auto &candidate) {
                return existsFollowingLinks(candidate.url);
            });
            if (found == candidates.cend()) {
                missing();
                continue;
            }
            const std::optional<QString> cardPath = PathRules::cardRelativePath(found->url, root);
            // A file that exists but was not indexed by the walk, such as a hidden one or a link,
            // leaves the reference unresolved.
            if (!cardPath || !result.samplePathsByKey.contains(key(*cardPath))) {
                unresolved(reference);
                continue;
            }
            result.songReferencesBySampleKey[key(*cardPath)].insert(song);
        }
    }
    return result;
}

} // namespace quillo
