/*
 * Walks a folder tree depth first, opening each subfolder relative to its parent's descriptor.
 * walkFolder() handles one level and recurses, and a false from the visitor travels up through the
 * levels to end the walk.
 */
#include "edits/staging/VisibleTreeWalk.h"

#include "core/PathRules.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace quillo {

namespace {

// Walks the open folder `dir` (closed here); false when the visitor stopped the walk.
bool walkFolder(int dir, const QString &prefix, const TreeVisitor &visit)
{
    // On success the listing owns `dir` and closedir() closes it; on failure it must be closed
    // here. Returning true lets the walk go on with the siblings.
    DIR *listing = ::fdopendir(dir);
    if (!listing) {
        ::close(dir);
        return true;
    }
    // Read the whole listing first: a descent then holds one descriptor per level.
    QList<std::pair<QByteArray, struct stat>> entries;
    while (const dirent *entry = ::readdir(listing)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat status;
        // An entry whose status cannot be read, for instance because it has just vanished, is left
        // out.
        if (::fstatat(dir, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0)
            entries.append({QByteArray(entry->d_name), status});
    }
    bool go = true;
    for (const auto &[raw, status] : std::as_const(entries)) {
        const QString relative =
            prefix + PathRules::pathComponent(raw.constData(), std::size_t(raw.size()));
        if (!visit(relative, status)) {
            go = false;
            break;
        }
        if (!S_ISDIR(status.st_mode))
            continue;
        // The raw bytes are used because the decoded name may differ from the one on disk. A
        // folder swapped for a link since the listing fails to open and is skipped.
        const int child =
            ::openat(dir, raw.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0 && !walkFolder(child, relative + u'/', visit)) {
            go = false;
            break;
        }
    }
    ::closedir(listing);
    return go;
}

} // namespace

void walkVisibleTree(const QString &folder, const TreeVisitor &visit)
{
    const int dir = ::open(PathRules::pathBytes(folder).constData(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0)
        walkFolder(dir, QString(), visit);
}

} // namespace quillo
