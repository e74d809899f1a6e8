/*
 * Creates a uniquely named work folder, holds an flock on it through an open descriptor, and
 * removes it when the owning object goes. The lock is the only sign of life: removeOrphans() takes
 * any work folder it can lock as abandoned, because the kernel drops a killed process's locks.
 * create() and removeOrphans() therefore have to agree on the name prefix and the kind of lock.
 */
#include "edits/StagingWorkFolder.h"

#include "core/FileOps.h"
#include "core/PathRules.h"
#include "core/UserFacingError.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace quillo {

using FileOps::systemText;

namespace {

const QString kEditsFolder = QStringLiteral(".edits");
// removeOrphans() finds folders by this prefix alone; after a change, folders left under the
// former prefix would never be cleaned up.
const QString kWorkPrefix = QStringLiteral(".work-");

[[noreturn]] void fail(const QString &what, const QString &path, int error)
{
    throw UserFacingError(what + u' ' + path + QStringLiteral(": ") + systemText(error));
}

// Makes `folder` unless it is there; what is there must be a real folder, not a link.
void makeRealFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // An existing entry is accepted here and judged by the lstat below, which also covers another
    // run making the same folder at this moment.
    if (::mkdir(path.constData(), 0755) != 0 && errno != EEXIST)
        fail(QStringLiteral("Could not make the folder"), folder, errno);
    struct stat status;
    if (::lstat(path.constData(), &status) != 0)
        fail(QStringLiteral("Could not make the folder"), folder, errno);
    if (!S_ISDIR(status.st_mode))
        fail(QStringLiteral("Could not make the folder"), folder, ENOTDIR);
}

} // namespace

StagingWorkFolder StagingWorkFolder::create(const QString &baseURL, const QString &setFolderName)
{
    if (baseURL.isEmpty() || !PathRules::isPlainName(setFolderName))
        fail(QStringLiteral("Could not make a work folder in"), baseURL + u'/' + setFolderName,
             EINVAL);
    const QString base = QDir::cleanPath(baseURL);
    const QString edits = base + u'/' + kEditsFolder;
    const QString set = edits + u'/' + setFolderName;
    // mkdir makes one level at a time, so the outer folder comes first. The base is not made here:
    // if it is missing, for example because the drive is gone, this fails with ENOENT.
    makeRealFolder(edits);
    makeRealFolder(set);

    StagingWorkFolder folder;
    folder.m_path =
        set + u'/' + kWorkPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray path = QFile::encodeName(folder.m_path);
    if (::mkdir(path.constData(), 0700) != 0) {
        // The error is saved before other calls can change errno. Clearing the path keeps the
        // destructor, which runs during the throw, from removing a folder this call did not make.
        const int error = errno;
        folder.m_path.clear();
        fail(QStringLiteral("Could not make the work folder"), set, error);
    }
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile; an inherited copy would
    // hold the lock after this object closed its own.
    folder.m_lockFd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder.m_lockFd < 0 || ::flock(folder.m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        // A file system without locks cannot tell a live run from an orphan: the folder is
        // refused rather than risk a clean-up taking it from under a run.
        const int error = errno;
        // The throw destroys `folder`, and release() then removes the new folder and closes the
        // descriptor if it was opened.
        fail(QStringLiteral("Could not lock the work folder"), folder.m_path, error);
    }
    return folder;
}

StagingWorkFolder::~StagingWorkFolder()
{
    release();
}

// The source is left with an empty path and -1, so its destructor neither removes the folder nor
// closes the descriptor that now belong here.
StagingWorkFolder::StagingWorkFolder(StagingWorkFolder &&other) noexcept
    : m_path(std::exchange(other.m_path, {})), m_lockFd(std::exchange(other.m_lockFd, -1))
{}

StagingWorkFolder &StagingWorkFolder::operator=(StagingWorkFolder &&other) noexcept
{
    // Without this check a self-move would delete the object's own folder in release().
    if (this != &other) {
        release();
        m_path = std::exchange(other.m_path, {});
        m_lockFd = std::exchange(other.m_lockFd, -1);
    }
    return *this;
}

void StagingWorkFolder::release()
{
    // Removed while still locked, so a clean-up never sees it unheld and half gone.
    if (!m_path.isEmpty())
        FileOps::removeItemIgnoringErrors(m_path);
    // Closing the only descriptor also drops the lock.
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_path.clear();
    m_lockFd = -1;
}

int StagingWorkFolder::removeOrphans(const QString &setEditsFolder)
{
    const QByteArray folder = QFile::encodeName(setEditsFolder);
    const int folderFd =
        ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
        return 0;
    // On success the listing owns folderFd, and closedir() closes it. It therefore stays open
    // until after the second loop, which still resolves names against it.
    DIR *listing = ::fdopendir(folderFd);
    if (!listing) {
        ::close(folderFd);
        return 0;
    }
    // Names are collected first, so that the removals below do not change the folder while readdir
    // is walking it.
    QStringList candidates;
    while (const dirent *entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.startsWith(kWorkPrefix))
            continue;
        struct stat status;
        if (::fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(status.st_mode))
            candidates.append(name);
    }
    int removed = 0;
    for (const QString &name : std::as_const(candidates)) {
        const QByteArray entryName = QFile::encodeName(name);
        const int fd = ::openat(folderFd, entryName.constData(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Held by a live run, or gone meanwhile: not an orphan.
        struct stat locked;
        struct stat current;
        // The lock belongs to the opened folder, not to its name. If a run ends between openat and
        // flock, the lock succeeds on a folder already removed; the name then leads nowhere or to
        // another inode, and the entry is skipped.
        const bool ours =
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &locked) == 0 &&
            ::fstatat(folderFd, entryName.constData(), &current, AT_SYMLINK_NOFOLLOW) == 0 &&
            locked.st_dev == current.st_dev && locked.st_ino == current.st_ino;
        if (ours) {
            // The lock is held until the removal ends, so a second clean-up that meets this folder
            // fails to lock it and passes on.
            FileOps::removeItemIgnoringErrors(setEditsFolder + u'/' + name);
            ++removed;
        }
        ::close(fd);
    }
    ::closedir(listing);
    return removed;
}

} // namespace quillo
