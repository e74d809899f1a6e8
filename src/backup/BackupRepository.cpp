/*
 * Keeps the dated versions of each card's backup as folders inside a set folder, which lies in the
 * base folder. A backup makes a staging folder, locks it, fills it and has it renamed into place
 * as a version; then the latest link is swung to it. Pruning, the Trash and the stale clean-up
 * take folders away again, and the first two repair the link afterwards. The operations that
 * change or list the base's sets hold m_mutex for their whole run, while the helpers on given
 * folders take no mutex and so can be called from within them. Other processes are kept off a
 * staging folder by flock.
 */
#include "backup/BackupRepository.h"

#include "backup/BackupVersionsInUse.h"
#include "backup/Log.h"
#include "core/AppNotifications.h"
#include "core/Cancellation.h"
#include "core/FileOps.h"
#include "core/ModelWorkers.h"
#include "core/PathRules.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUuid>

#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quillo {

namespace {

using FileOps::DirCloser;
using FileOps::encoded;
using FileOps::itemExists;
using FileOps::systemText;
using FileOps::throwErrno;

// The error code for refusals by this class's own checks, where no system call has failed and so
// no errno exists.
constexpr int kCheckFailed = 22;

QString newUuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The test for a trailing slash keeps the root folder right: "/" and "x" give "/x", not "//x".
QString childPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Cleaning comes first because a trailing slash would shift the result: "/a/b/" becomes "/a/b",
// whose parent is "/a", while QFileInfo alone would answer "/a/b" for the uncleaned text. The
// ownership checks in publish() and moveVersionToTrash() compare this result with cleaned paths.
QString parentOf(const QString &path)
{
    return QFileInfo(QDir::cleanPath(path)).path();
}

// Cleaned for the same reason: without it "/a/b/" would have an empty name.
QString nameOf(const QString &path)
{
    return QFileInfo(QDir::cleanPath(path)).fileName();
}

// False for a link whose target is missing, which is how repointLatestLink() recognises a dangling
// link. Any other stat failure, such as a folder on the way that may not be searched, also counts
// as not existing.
bool existsFollowingLinks(const QString &path)
{
    struct stat info;
    return ::stat(encoded(path).constData(), &info) == 0;
}

// One item of a folder listing, with its type settled while the folder was open.
struct Entry {
    QString name;
    QString path;
    // False for a symbolic link even when it leads to a folder, so the latest link is never taken
    // for a version or a set.
    bool realDirectory = false;
};

using DirHandle = std::unique_ptr<DIR, DirCloser>;

// The entries of `folder` in name order; names beginning with "." only when asked for.
// Throws std::system_error when the folder cannot be read.
QList<Entry> listFolder(const QString &folder, bool includeHidden)
{
    const QString context = QStringLiteral("Could not list the folder %1").arg(folder);
    const DirHandle dir(::opendir(encoded(folder).constData()));
    if (!dir)
        throwErrno(errno, context);
    QList<Entry> entries;
    for (;;) {
        // readdir returns null both at the end and on failure, and leaves errno alone at the end.
        // Clearing errno before each call is what tells a complete listing from a broken one.
        errno = 0;
        const dirent *item = ::readdir(dir.get());
        if (!item) {
            if (errno != 0)
                throwErrno(errno, context);
            break;
        }
        const QByteArray rawName(item->d_name);
        if (rawName == "." || rawName == "..")
            continue;
        // This also hides leftovers whose names begin with a dot; removeStaleStaging() asks for
        // hidden names to see them.
        if (!includeHidden && rawName.startsWith('.'))
            continue;
        Entry entry;
        entry.name = QFile::decodeName(rawName);
        entry.path = childPath(folder, entry.name);
        // Some file systems do not report the type in the directory entry, so it has to be asked
        // for. The question goes through the open folder and does not follow links, matching
        // DT_DIR below; an item that cannot be examined counts as no directory.
        if (item->d_type == DT_UNKNOWN) {
            struct stat info;
            entry.realDirectory =
                ::fstatat(::dirfd(dir.get()), item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(info.st_mode);
        } else {
            entry.realDirectory = item->d_type == DT_DIR;
        }
        entries.append(std::move(entry));
    }
    // A stable order, so that versions of equal date keep the same order from run to run.
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return a.name < b.name; });
    return entries;
}

// Both halves matter: the prefix alone would let in a file or a link that merely carries a
// version's name.
bool isVersion(const Entry &entry)
{
    return entry.realDirectory && entry.name.startsWith(BackupRepository::kVersionPrefix);
}

QList<Entry> versionEntries(const QList<Entry> &entries)
{
    QList<Entry> versions;
    for (const Entry &entry : entries)
        if (isVersion(entry))
            versions.append(entry);
    return versions;
}

// The date read from a version folder's name; a name that does not parse is the distant past.
qint64 sortKey(const QString &folderName)
{
    const std::optional<QDateTime> date = BackupVersion::dateFromFolderName(folderName);
    // The lowest value puts an undated version first in sortOldestFirst(), so pruning reaches it
    // before the dated ones, and last in sortNewestFirst(), so the latest link prefers a dated
    // version.
    return date ? date->toMSecsSinceEpoch() : LLONG_MIN;
}

// Expects the name order of listFolder(): the stable sort keeps it among versions with equal
// dates.
void sortOldestFirst(QList<Entry> &versions)
{
    std::stable_sort(versions.begin(), versions.end(), [](const Entry &a, const Entry &b) {
        return sortKey(a.name) < sortKey(b.name);
    });
}

// Not the exact reverse of sortOldestFirst(): versions with equal dates stay in ascending name
// order here too.
void sortNewestFirst(QList<Entry> &versions)
{
    std::stable_sort(versions.begin(), versions.end(), [](const Entry &a, const Entry &b) {
        return sortKey(a.name) > sortKey(b.name);
    });
}

// Removes a folder with everything in it; throws std::system_error when that fails.
void removeTree(const QString &path)
{
    // remove_all removes links themselves rather than what they point to, and a path that is
    // already gone is no error. A failure midway leaves the rest of the tree in place.
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(encoded(path).toStdString()), error);
    if (error)
        throw std::system_error(error,
                                QStringLiteral("Could not remove %1").arg(path).toStdString());
}

// A try for a staging folder's lock without waiting.
struct LockAttempt {
    enum class Kind {
        ours,        // `fd` holds the lock, and the folder is still at its path
        taken,       // someone else holds it
        gone,        // the folder is no longer there (or no longer a folder)
        unavailable, // the folder cannot be opened, or its file system has no locks
    };
    // The defaults describe a failed attempt; `fd` is 0 or above only for `ours`, and the receiver
    // must then close it.
    Kind kind = Kind::unavailable;
    int fd = -1;
    int error = 0; // why, for taken, gone and unavailable
};

// The lock belongs to the open descriptor and ends when that is closed. O_CLOEXEC keeps a program
// started meanwhile, such as rsync, from inheriting the descriptor and holding the lock on.
LockAttempt tryLockFolder(const QString &folder)
{
    using Kind = LockAttempt::Kind;
    const QByteArray path = encoded(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // A missing folder, a file in its place and a symbolic link in its place all count as
        // gone. Other failures, such as missing permission, say nothing about whether the folder
        // is in use.
        const bool gone = error == ENOENT || error == ENOTDIR || error == ELOOP;
        return {gone ? Kind::gone : Kind::unavailable, -1, error};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return {error == EWOULDBLOCK ? Kind::taken : Kind::unavailable, -1, error};
    }
    // Whoever held the lock before may have removed the folder meanwhile.
    struct stat locked;
    struct stat current;
    // The descriptor keeps referring to the folder it opened even after that was removed or
    // renamed. Comparing device and inode with what is at the path now shows whether the lock
    // guards the right folder; without this, a caller could hold a lock on a deleted one.
    if (::fstat(fd, &locked) != 0 || ::lstat(path.constData(), &current) != 0 ||
        locked.st_dev != current.st_dev || locked.st_ino != current.st_ino) {
        ::close(fd);
        return {Kind::gone, -1, ENOENT};
    }
    return {Kind::ours, fd, 0};
}

// Paths are compared as plain strings in a set lookup, so both sides have to go through
// canonicalPath() first, or two spellings of one folder would not match.
QSet<QString> canonicalPaths(const QSet<QString> &paths)
{
    QSet<QString> canonical;
    for (const QString &path : paths)
        canonical.insert(PathRules::canonicalPath(path));
    return canonical;
}

// Visits every item below the open folder `dirFd`, depth first, without following links.
// `skipHidden` leaves out names beginning with "." and everything below them. Items and
// folders that cannot be read are skipped. `visit` returns false to stop the walk; so does
// walkFolder then. Closes `dirFd`.
bool walkFolder(int dirFd, const QByteArray &path, bool skipHidden,
                const std::function<bool(const QByteArray &, const struct stat &)> &visit)
{
    // From here on the handle owns the descriptor and closes it on every way out, also when
    // `visit` throws, as the one in reclaimableBytes() does. When fdopendir fails the descriptor
    // is still ours and is closed by hand.
    const DirHandle dir(::fdopendir(dirFd));
    if (!dir) {
        ::close(dirFd);
        return true;
    }
    for (;;) {
        const dirent *item = ::readdir(dir.get());
        if (!item)
            return true;
        const QByteArray name(item->d_name);
        if (name == "." || name == ".." || (skipHidden && name.startsWith('.')))
            continue;
        struct stat info;
        if (::fstatat(::dirfd(dir.get()), item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const QByteArray itemPath = path + '/' + name;
        // A folder is visited before its contents. False travels up through all levels and ends
        // the whole walk, whereas a folder that cannot be opened just adds nothing.
        if (!visit(itemPath, info))
            return false;
        if (S_ISDIR(info.st_mode)) {
            // Opened relative to the parent's descriptor, and refused if the item has become a
            // link since fstatat, so the walk cannot be led out of the tree. One descriptor stays
            // open for each level of depth.
            const int childFd = ::openat(::dirfd(dir.get()), item->d_name,
                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd >= 0 && !walkFolder(childFd, itemPath, skipHidden, visit))
                return false;
        }
    }
}

// The starting folder may itself be a link, since it is opened without O_NOFOLLOW; links below it
// are not followed. A folder that cannot be opened gives no visits and no error. Item paths are
// built on the cleaned folder path, which reclaimableBytes() relies on for its comparison.
void walk(const QString &folder, bool skipHidden,
          const std::function<bool(const QByteArray &, const struct stat &)> &visit)
{
    const QByteArray path = encoded(QDir::cleanPath(folder));
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        walkFolder(fd, path, skipHidden, visit);
}

// The name for `candidate`, moved on by whole seconds until the name reads back as later than
// `newest`. In the hour repeated when daylight saving time ends, a local time reads back as
// its first occurrence, an hour too early, and would sort below the versions made just before.
QDateTime readsBackAsNewest(QDateTime candidate, const std::optional<QDateTime> &newest)
{
    if (!newest)
        return candidate;
    for (;;) {
        const std::optional<QDateTime> readBack =
            BackupVersion::dateFromFolderName(BackupVersion::folderNameForDate(candidate));
        // A name that cannot be read back ends the search at once, as there is no date to compare
        // and further steps might never end.
        if (!readBack || *readBack > *newest)
            return candidate;
        candidate = candidate.addSecs(1);
    }
}

} // namespace

// ---- errors ----------------------------------------------------------------------------------

BackupRepositoryError::BackupRepositoryError(int code, const QString &message)
    : std::runtime_error(message.toStdString()), m_code(code)
{}

QString VersionTrashRefusal::description() const
{
    return QString::fromLatin1(what());
}

// Returns string literals, so the text needs no storage in the exception and cannot throw.
// description() reads it as Latin-1, so new texts must stay within that range.
const char *VersionTrashRefusal::what() const noexcept
{
    switch (m_reason) {
    case Reason::notABackupVersion:
        return "NOT A BACKUP VERSION";
    case Reason::lastVersion:
        return "THE LAST BACKUP OF A CARD IS ALWAYS KEPT";
    case Reason::inUse:
        return "THIS BACKUP IS IN USE";
    case Reason::pendingEdits:
        return "THIS BACKUP HAS PENDING EDITS";
    case Reason::busy:
        return "A BACKUP OR RESTORE IS RUNNING";
    case Reason::noTrash:
        return "THIS VOLUME HAS NO TRASH";
    }
    // Reached only when m_reason holds none of the listed values. With no default case, a compiler
    // can point out a newly added reason that has no text.
    return "";
}

// Tells the caller of publish() that the version at versionURL does exist and only the link
// failed; `underlying` keeps the original exception for rethrowing.
BackupRepository::LatestLinkFailure::LatestLinkFailure(QString versionURL_,
                                                       std::exception_ptr underlying_,
                                                       const QString &description)
    : std::runtime_error(description.toStdString()), versionURL(std::move(versionURL_)),
      underlying(std::move(underlying_))
{}

// Closing the descriptor releases the flock. A negative value means that nothing is held, as after
// a move or when the file system has no locks.
BackupRepository::StagingLock::~StagingLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

BackupRepository::StagingLock::StagingLock(StagingLock &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{}

BackupRepository::StagingLock &
BackupRepository::StagingLock::operator=(StagingLock &&other) noexcept
{
    // Without this test, assigning a lock to itself would close the descriptor and release the
    // lock.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

// ---- instance operations ---------------------------------------------------------------------

BackupRepository::BackupRepository(QString baseURL, BaseFolderCreation baseFolderCreation)
    : m_baseURL(std::move(baseURL)), m_baseFolderCreation(baseFolderCreation)
{}

// A base folder that is not there, for example on a drive that is not connected, gives an empty
// list rather than an error.
QList<BackupSet> BackupRepository::listBackupSets()
{
    const std::lock_guard lock(m_mutex);
    if (!existsFollowingLinks(m_baseURL))
        return {};
    QList<BackupSet> sets;
    for (const Entry &entry : listFolder(m_baseURL, false)) {
        if (!entry.realDirectory)
            continue;
        BackupSet set;
        set.id = QDir::cleanPath(entry.path);
        set.rootURL = entry.path;
        set.folderName = entry.name;
        set.volumeName = BackupSet::volumeNameFromFolderName(entry.name);
        set.versions = listVersions(entry.path);
        sets.append(std::move(set));
    }
    // Plain order of the canonically composed code points, upper case before lower case.
    std::stable_sort(sets.begin(), sets.end(), [](const BackupSet &a, const BackupSet &b) {
        // Comparing QStrings directly would go by UTF-16 units, where U+1F600 starts with D83D and
        // sorts below U+FF01. As whole code points it sorts above. Composing first makes the two
        // spellings of an accented letter sort alike.
        return a.folderName.normalized(QString::NormalizationForm_C).toUcs4() <
               b.folderName.normalized(QString::NormalizationForm_C).toUcs4();
    });
    return sets;
}

// The staging folder lies inside the set folder, as publish() demands, so that publishing is a
// rename within one folder and copies no data. The caller should lock it with lockStaging() before
// filling it, since removeStaleStaging() treats an unlocked one as abandoned.
QString BackupRepository::makeStagingDirectory(const QString &setFolder)
{
    const std::lock_guard lock(m_mutex);
    const QString set = QDir::cleanPath(setFolder);
    const QString parent = parentOf(set);
    if (!existsFollowingLinks(parent)) {
        // Only the base folder itself may be created, and only when the repository was set up to
        // allow it. In the other cases a missing parent is an error, so a disconnected drive does
        // not lead to a new folder at its old path.
        if (m_baseFolderCreation == BaseFolderCreation::allowed &&
            parent == QDir::cleanPath(m_baseURL)) {
            // EEXIST is accepted because someone else may have created the folder after the test
            // above.
            if (::mkdir(encoded(parent).constData(), 0777) != 0 && errno != EEXIST)
                throwErrno(errno, QStringLiteral("Could not create the folder %1").arg(parent));
        } else {
            throw BackupRepositoryError(
                kCheckFailed, QStringLiteral("The backup folder %1 does not exist. Connect the "
                                             "drive that holds it, or choose another backup "
                                             "folder.")
                                  .arg(parent));
        }
    }
    if (::mkdir(encoded(set).constData(), 0777) != 0) {
        const int error = errno;
        // An existing set folder is the usual case after the first backup. isDir() follows links,
        // so a link to a folder passes, while a file of that name is reported as the EEXIST
        // failure. errno is saved first because isDir() may change it.
        if (error != EEXIST || !QFileInfo(set).isDir())
            throwErrno(error, QStringLiteral("Could not create the folder %1").arg(set));
    }
    const QString staging = childPath(setFolder, kStagingPrefix + newUuidText());
    // Never writable by others, as everything the backup writes into it.
    if (::mkdir(encoded(staging).constData(), 0775) != 0)
        throwErrno(errno, QStringLiteral("Could not create the folder %1").arg(staging));
    return staging;
}

// The returned lock must live as long as the staging folder is being filled; once it is closed,
// removeStaleStaging() in any process may take the lock and delete the folder.
BackupRepository::StagingLock BackupRepository::lockStaging(const QString &stagingFolder)
{
    const LockAttempt attempt = tryLockFolder(stagingFolder);
    switch (attempt.kind) {
    case LockAttempt::Kind::ours:
        return StagingLock(attempt.fd);
    case LockAttempt::Kind::unavailable:
        qCWarning(lcBackup) << "Cannot lock the staging folder" << stagingFolder
                            << systemText(attempt.error)
                            << "- it is left to the age rule of later clean-ups";
        // The backup goes on with an empty lock, because some file systems offer no locking. The
        // clean-up will normally meet the same obstacle there and then judges the folder by its
        // failure marker and age.
        return {};
    case LockAttempt::Kind::taken:
    case LockAttempt::Kind::gone:
        break;
    }
    // Taken and gone both mean that the folder cannot be relied on for this backup: another holder
    // has it, or a clean-up removed it before the lock was won.
    throwErrno(attempt.error, QStringLiteral("Could not lock the folder %1").arg(stagingFolder));
}

// Turns a finished staging folder into a version. The new name has to read back as later than
// every dated version in the set, because listing, pruning and the latest link all order versions
// by the date in the name.
QString BackupRepository::publish(const QString &stagingFolder, const QString &setFolder,
                                  const QDateTime &date, std::stop_token stop)
{
    const std::lock_guard lock(m_mutex);
    throwIfStopped(stop);
    // These checks come before anything is changed. They ensure that only a real staging folder
    // lying directly in this set can be renamed into a version.
    if (parentOf(stagingFolder) != QDir::cleanPath(setFolder))
        throw BackupRepositoryError(
            kCheckFailed, QStringLiteral("Staging directory %1 is not inside backup set %2.")
                              .arg(stagingFolder, setFolder));
    const QString stagingName = nameOf(stagingFolder);
    if (!stagingName.startsWith(kStagingPrefix))
        throw BackupRepositoryError(
            kCheckFailed,
            QStringLiteral("Refusing to publish %1: not a staging directory.").arg(stagingName));
    if (!isRealDirectory(stagingFolder))
        throw BackupRepositoryError(
            kCheckFailed,
            QStringLiteral("Staging path %1 is not a directory (symbolic links are never "
                           "published).")
                .arg(stagingFolder));

    std::optional<QDateTime> newest;
    for (const Entry &version : versionEntries(listFolder(setFolder, false))) {
        const std::optional<QDateTime> versionDate =
            BackupVersion::dateFromFolderName(version.name);
        // Versions with unreadable dates are ignored; if none has a date, `newest` stays empty and
        // the given date is used as it is.
        if (versionDate && (!newest || *versionDate > *newest))
            newest = versionDate;
    }
    // Whole-second steps on the time line, whatever the local clock does meanwhile.
    QDateTime candidate = date.toUTC();
    // Covers a clock that was set back and two backups in the same second. With a newest version
    // of 10:00:05 and a date of 10:00:03, the candidate becomes 10:00:06.
    if (newest && *newest >= date)
        candidate = newest->toUTC().addSecs(1);
    candidate = readsBackAsNewest(candidate, newest);
    // Once the rename has succeeded there is no further stop check, so a published version still
    // gets its link update and its notification.
    throwIfStopped(stop);

    QString version;
    for (;;) {
        version = childPath(setFolder, BackupVersion::folderNameForDate(candidate));
        // An exclusive rename fails with EEXIST instead of replacing what is there. That can
        // happen although `newest` was passed, for example when a file bears the name, since only
        // real directories were counted above. Each collision moves the name on by at least a
        // second, and any other error ends the attempt.
        const int error = FileSystem::renameExclusive(stagingFolder, version);
        if (error == 0)
            break;
        if (error != EEXIST)
            throwErrno(
                error,
                QStringLiteral("Could not publish %1 as %2").arg(stagingFolder, nameOf(version)));
        candidate = readsBackAsNewest(candidate.addSecs(1), newest);
        throwIfStopped(stop);
    }

    // The version is already in place at this point, so a link failure is held back until the
    // notification has gone out, and is then reported together with the version's path.
    std::exception_ptr linkError;
    QString linkErrorText;
    try {
        replaceSymlinkAtomically(setFolder, version);
    } catch (const std::exception &error) {
        linkError = std::current_exception();
        linkErrorText = QString::fromStdString(error.what());
    }
    AppNotifications::postBackupsDidChange(m_baseURL);
    if (linkError)
        throw LatestLinkFailure(version, linkError, linkErrorText);
    return version;
}

// Removes the oldest versions beyond `keepCount`, sparing those in use. A spared version is not
// made up for by a newer one: with 5 versions and 3 to keep, the 2 oldest are considered, and if
// one of them is in use only the other goes.
void BackupRepository::pruneVersions(const QString &setFolder, int keepCount,
                                     const QSet<QString> &inUse, std::stop_token stop)
{
    const std::lock_guard lock(m_mutex);
    throwIfStopped(stop);
    QList<Entry> versions = versionEntries(listFolder(setFolder, false));
    sortOldestFirst(versions);
    // At least one version is kept, even for a count of zero or below.
    const qsizetype keep = std::max(keepCount, 1);
    const qsizetype excess = versions.size() - keep;
    if (excess < 1)
        return;

    // Two sources protect a version: the paths handed in by the caller and the registry shared by
    // the readers in this process.
    const QSet<QString> givenInUse = canonicalPaths(inUse);
    const QSet<QString> registered = BackupVersionsInUse::shared().snapshot();
    QList<Entry> candidates;
    for (qsizetype i = 0; i < excess; ++i) {
        const QString canonical = PathRules::canonicalPath(versions[i].path);
        if (!givenInUse.contains(canonical) && !registered.contains(canonical))
            candidates.append(versions[i]);
    }
    if (candidates.isEmpty())
        return;

    const auto notify = [this] { AppNotifications::postBackupsDidChange(m_baseURL); };
    try {
        for (const Entry &candidate : candidates) {
            throwIfStopped(stop);
            // A reader may have registered the version since the candidates were chosen.
            if (BackupVersionsInUse::shared().snapshot().contains(
                    PathRules::canonicalPath(candidate.path)))
                continue;
            // The rename takes the version out of the listing in one step, so a half-deleted
            // folder never stands under a version's name. If the removal is then interrupted,
            // removeStaleStaging() finds the rest by its prefix.
            const QString deleting = childPath(setFolder, kDeletingPrefix + newUuidText());
            if (const int error = FileSystem::renameExclusive(candidate.path, deleting))
                throwErrno(error, QStringLiteral("Could not move %1 aside").arg(candidate.path));
            removeTree(deleting);
        }
    } catch (...) {
        // Some versions may already be gone when a stop or an error arrives, so listeners are told
        // before the exception goes on.
        notify();
        throw;
    }
    std::exception_ptr linkError;
    try {
        // The link may have pointed to a version just removed. As in publish(), a failure here
        // waits until the notification has been posted.
        repointLatestLink(setFolder);
    } catch (...) {
        linkError = std::current_exception();
    }
    notify();
    if (linkError)
        std::rethrow_exception(linkError);
}

// The refusals are checked before anything moves, in the order not a version, in use, pending
// edits, last version; the first that applies is the one reported.
BackupRepository::VersionTrashOutcome
BackupRepository::moveVersionToTrash(const QString &versionFolder, const QString &setFolder,
                                     const QSet<QString> &pendingEditVersionNames,
                                     const QSet<QString> &inUse, const TrashOperation &trash)
{
    const std::lock_guard lock(m_mutex);
    const QString versionName = nameOf(versionFolder);
    // The path must have the form base/set/version, with real directories for the last two. This
    // keeps a link, a staging folder or a folder from elsewhere from being moved to the Trash
    // through this method.
    if (!versionName.startsWith(kVersionPrefix) ||
        parentOf(versionFolder) != QDir::cleanPath(setFolder) ||
        parentOf(setFolder) != QDir::cleanPath(m_baseURL) || !isRealDirectory(setFolder) ||
        !isRealDirectory(versionFolder))
        throw VersionTrashRefusal(VersionTrashRefusal::Reason::notABackupVersion);
    const QString canonicalVersion = PathRules::canonicalPath(versionFolder);
    if (canonicalPaths(inUse).contains(canonicalVersion) ||
        BackupVersionsInUse::shared().snapshot().contains(canonicalVersion))
        throw VersionTrashRefusal(VersionTrashRefusal::Reason::inUse);
    if (pendingEditVersionNames.contains(versionName))
        throw VersionTrashRefusal(VersionTrashRefusal::Reason::pendingEdits);
    const QList<Entry> versions = versionEntries(listFolder(setFolder, false));
    // True when no version with another name exists, so the one asked for is the last in its set.
    if (std::none_of(versions.begin(), versions.end(),
                     [&versionName](const Entry &v) { return v.name != versionName; }))
        throw VersionTrashRefusal(VersionTrashRefusal::Reason::lastVersion);

    VersionTrashOutcome outcome;
    try {
        outcome.trashedURL = trash(versionFolder);
    } catch (const NoTrashError &) {
        // Only the lack of a Trash becomes a refusal; other errors of `trash` pass through
        // unchanged, and no notification is posted then.
        throw VersionTrashRefusal(VersionTrashRefusal::Reason::noTrash);
    }
    try {
        repointLatestLink(setFolder);
    } catch (const std::exception &error) {
        // The move has already happened and cannot be reported as failed, so a link problem is
        // returned as a warning beside the result.
        outcome.warning =
            QStringLiteral("Moved to the Trash, but the latest link could not be updated: ") +
            QString::fromStdString(error.what());
    }
    AppNotifications::postBackupsDidChange(m_baseURL);
    return outcome;
}

// ---- operations on given folders -------------------------------------------------------------

QList<BackupVersion> BackupRepository::listVersions(const QString &setFolder)
{
    const QList<Entry> entries = listFolder(setFolder, false);
    std::optional<QString> latestName;
    // Only the last part of the link's text is compared, so a relative and an absolute link mark
    // the same version. Without a link `latestName` stays empty, equals no name, and no version is
    // marked as latest.
    if (const std::optional<QString> text =
            FileSystem::linkText(childPath(setFolder, kLatestLinkName)))
        latestName = nameOf(*text);
    QList<Entry> versions = versionEntries(entries);
    sortNewestFirst(versions);
    QList<BackupVersion> listed;
    for (const Entry &entry : versions)
        listed.append(BackupVersion(entry.path, latestName == entry.name));
    return listed;
}

// symlink() cannot replace an existing link, so a new one is made under a unique name and renamed
// over the old one. Readers see either the old or the new link, never none.
void BackupRepository::replaceSymlinkAtomically(const QString &setFolder,
                                                const QString &targetVersion)
{
    const QString link = childPath(setFolder, kLatestLinkName);
    const QString temporary = childPath(setFolder, kTemporaryLinkPrefix + newUuidText());
    // Cleaned so that its parent can be compared: for the set "/b/card", a target "/b/card/v/"
    // gives the link text "v", while a target outside the set keeps its full path.
    const QString target = QDir::cleanPath(targetVersion);
    // A version of this set is named relatively, so that the link survives moving the base.
    const QString text = parentOf(target) == QDir::cleanPath(setFolder) ? nameOf(target) : target;
    if (::symlink(encoded(text).constData(), encoded(temporary).constData()) != 0) {
        const int error = errno;
        FileOps::removeItemIgnoringErrors(temporary);
        throwErrno(error, QStringLiteral("Could not create the link %1").arg(temporary));
    }
    if (::rename(encoded(temporary).constData(), encoded(link).constData()) != 0) {
        // errno is saved before unlink, which may overwrite it. The old link is still in place
        // after this failure; only the temporary one is removed.
        const int error = errno;
        ::unlink(encoded(temporary).constData());
        throw BackupRepositoryError(error, QStringLiteral("Atomic symlink rename failed: ") +
                                               systemText(error));
    }
}

// Works on the path alone. With the base "/b", a file at "/b/card/V/x/y.jpg" splits into card, V,
// x and y.jpg, and the answer is "/b/card/V" if V starts with the version prefix.
std::optional<QString> BackupRepository::versionFolderContaining(const QString &file,
                                                                 const QString &baseURL)
{
    const QString base = PathRules::canonicalPath(baseURL);
    const QString path = PathRules::canonicalPath(file);
    if (!PathRules::isAtOrBelow(path, base))
        return std::nullopt;
    const QStringList pieces = path.mid(base.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Fewer than two pieces means the base or something directly in it, which lies in no version.
    if (pieces.size() < 2 || !pieces[1].startsWith(kVersionPrefix))
        return std::nullopt;
    return QDir(base).filePath(pieces[0] + QLatin1Char('/') + pieces[1]);
}

// A missing set, an unreadable one and one without versions all give nothing, so a returned count
// is at least 1.
std::optional<int> BackupRepository::versionCount(const QString &setFolder)
{
    if (!existsFollowingLinks(setFolder))
        return std::nullopt;
    try {
        const qsizetype count = versionEntries(listFolder(setFolder, false)).size();
        if (count == 0)
            return std::nullopt;
        return static_cast<int>(count);
    } catch (const std::system_error &error) {
        qCDebug(lcBackup) << "Cannot count the versions in" << setFolder << error.what();
        return std::nullopt;
    }
}

// Looks two levels down and stops at the first version found. A set that cannot be read is passed
// over, so it does not hide versions in the others.
bool BackupRepository::containsBackups(const QString &folder)
{
    QList<Entry> sets;
    try {
        sets = listFolder(folder, false);
    } catch (const std::system_error &) {
        return false;
    }
    for (const Entry &set : sets) {
        if (!set.realDirectory)
            continue;
        try {
            if (!versionEntries(listFolder(set.path, false)).isEmpty())
                return true;
        } catch (const std::system_error &) {
            // An unreadable folder holds nothing we can use.
        }
    }
    return false;
}

// Adds up file lengths, leaving out hidden items. A file hard-linked into several versions counts
// in full in each, unlike in reclaimableBytes(). After a stop request the sum reached so far is
// returned, so the caller has to check the token before relying on it.
qint64 BackupRepository::totalFileSize(const QString &folder, std::stop_token stop)
{
    qint64 total = 0;
    walk(folder, true, [&](const QByteArray &, const struct stat &info) {
        if (stop.stop_requested())
            return false;
        if (S_ISREG(info.st_mode))
            total += info.st_size;
        return true;
    });
    return total;
}

QHash<QString, qint64> BackupRepository::measureSizes(const QList<BackupVersion> &versions,
                                                      std::stop_token stop)
{
    // One slot per version, allocated beforehand: each part writes only its own, so the parts need
    // no mutex between them.
    std::vector<qint64> sizes(versions.size(), 0);
    ModelWorkers::runParts(stop, versions.size(), [&](qsizetype i, std::stop_token part) {
        sizes[std::size_t(i)] = totalFileSize(versions[i].url, part);
    });
    QHash<QString, qint64> measured;
    for (qsizetype i = 0; i < versions.size(); ++i)
        measured.insert(versions[i].url, sizes[i]);
    return measured;
}

// The cache is a convenience: a failure is logged and not reported to the caller. QSaveFile writes
// to a temporary file and replaces the old one on commit, so a failed write leaves the previous
// cache whole.
void BackupRepository::writeSizesCache(const QString &folder, const QHash<QString, qint64> &sizes)
{
    QJsonObject object;
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it)
        object.insert(it.key(), it.value());
    QSaveFile file(childPath(folder, kSizesCacheName));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact)) < 0 || !file.commit())
        qCWarning(lcBackup) << "Could not write the size cache in" << folder << file.errorString();
}

// One unsuitable entry rejects the whole cache, so the caller gets either complete data or
// nothing.
std::optional<QHash<QString, qint64>> BackupRepository::readSizesCache(const QString &folder)
{
    const FileOps::SmallFile file =
        FileOps::readSmallRegularFile(childPath(folder, kSizesCacheName), kMaxSizesCacheBytes);
    if (!file)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.bytes);
    if (!document.isObject())
        return std::nullopt;
    QHash<QString, qint64> sizes;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue value = it.value();
        const qint64 whole = value.toInteger();
        if (!value.isDouble() || static_cast<double>(whole) != value.toDouble())
            return std::nullopt;
        sizes.insert(it.key(), whole);
    }
    return sizes;
}

// A note that is not valid UTF-8 or holds only white space is treated like no note.
std::optional<QString> BackupRepository::readNote(const QString &versionFolder)
{
    const FileOps::SmallFile file =
        FileOps::readSmallRegularFile(childPath(versionFolder, kNoteName), kMaxNoteBytes);
    if (!file)
        return std::nullopt;
    // Stateless makes a character cut off at the end of the file an error instead of keeping it
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoder, so hasError() has a meaning only after
    // this line.
    const QString text = QString(decoder(file.bytes)).trimmed();
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    return text;
}

// lstat looks at the item itself, so a link to a folder is refused; publish() and
// moveVersionToTrash() depend on that.
bool BackupRepository::isRealDirectory(const QString &path)
{
    struct stat info;
    return ::lstat(encoded(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Prefers the given `latest` without checking it. Otherwise it takes the newest version other than
// `newVersion`, which may already be in the listing. A set that cannot be listed is logged and
// gives nothing.
std::optional<QString> BackupRepository::previousVersion(const QString &setFolder,
                                                         const std::optional<QString> &latest,
                                                         const QString &newVersion)
{
    if (latest)
        return latest;
    try {
        for (const BackupVersion &version : listVersions(setFolder))
            if (version.id() != QDir::cleanPath(newVersion))
                return version.url;
    } catch (const std::system_error &error) {
        qCWarning(lcBackup) << "Cannot list the versions in" << setFolder << error.what();
    }
    return std::nullopt;
}

std::optional<QString> BackupRepository::trashItem(const QString &path)
{
    return Trash::system().trashItem(path);
}

// Changes the link only when its target no longer exists. A set without a link does not get one
// here.
void BackupRepository::repointLatestLink(const QString &setFolder)
{
    const QString link = childPath(setFolder, kLatestLinkName);
    const std::optional<QString> text = FileSystem::linkText(link);
    if (!text)
        return;
    // A relative text counts from the folder that holds the link, not from the process's working
    // directory, so it is joined to the set folder before the test.
    const QString target = text->startsWith(QLatin1Char('/')) ? *text : childPath(setFolder, *text);
    if (existsFollowingLinks(target))
        return;
    QList<Entry> versions;
    try {
        versions = versionEntries(listFolder(setFolder, false));
    } catch (const std::system_error &error) {
        qCDebug(lcBackup) << "Cannot list" << setFolder << error.what();
    }
    sortNewestFirst(versions);
    // With no version to point to, the dangling link is removed.
    if (versions.isEmpty()) {
        ::unlink(encoded(link).constData());
        return;
    }
    replaceSymlinkAtomically(setFolder, versions.first().path);
}

// Deletes what interrupted prunings and backups left behind and returns the removed paths. Folders
// set aside for deletion go without a lock or an age test; staging folders go only when their
// owner appears to be gone.
QList<QString> BackupRepository::removeStaleStaging(const QString &setFolder, const QDateTime &now,
                                                    qint64 maxAgeSeconds, std::stop_token stop)
{
    throwIfStopped(stop);
    if (!existsFollowingLinks(setFolder))
        return {};
    QList<QString> deleting;
    QList<Candidate> candidates;
    // Hidden names are included, so that leftovers whose prefix begins with a dot are found. The
    // listing is complete before anything is removed.
    for (const Entry &entry : listFolder(setFolder, true)) {
        throwIfStopped(stop);
        if (!entry.realDirectory)
            continue;
        if (entry.name.startsWith(kDeletingPrefix)) {
            deleting.append(entry.path);
        } else if (entry.name.startsWith(kStagingPrefix)) {
            // The date and the marker matter only when the lock cannot be tried; they are read
            // here together, before any removal starts.
            candidates.append({entry.path, FileSystem::creationTime(entry.path),
                               itemExists(childPath(entry.path, kFailureMarkerName))});
        }
    }

    QList<QString> removed;
    for (const QString &path : deleting) {
        throwIfStopped(stop);
        removeTree(path);
        removed.append(path);
    }
    for (const Candidate &candidate : candidates) {
        throwIfStopped(stop);
        const LockAttempt attempt = tryLockFolder(candidate.url);
        // Held until the folder is gone, so no one takes it meanwhile.
        const StagingLock lock(attempt.fd);
        bool remove = false;
        switch (attempt.kind) {
        case LockAttempt::Kind::ours:
            // Winning the lock shows that no running backup holds the folder, so it is removed
            // whatever its age.
            remove = true;
            break;
        case LockAttempt::Kind::taken:
        case LockAttempt::Kind::gone:
            break;
        case LockAttempt::Kind::unavailable:
            // A folder whose date cannot be read at all counts as old, so it cannot stay forever.
            remove = candidate.hasFailureMarker || !candidate.created ||
                     candidate.created->msecsTo(now) > maxAgeSeconds * 1000;
            break;
        }
        if (remove) {
            removeTree(candidate.url);
            removed.append(candidate.url);
        }
    }
    return removed;
}

// Estimates the space that deleting this version would free. A file with more than one hard link
// is left out, since its data stays as long as another name refers to it. Hidden items count here,
// unlike in totalFileSize().
qint64 BackupRepository::reclaimableBytes(const QString &versionFolder, std::stop_token stop)
{
    // Encoded and cleaned the same way as the paths that walk() hands out, so that a plain byte
    // comparison finds the cache file.
    const QByteArray sizesCache =
        encoded(childPath(QDir::cleanPath(versionFolder), kSizesCacheName));
    qint64 total = 0;
    walk(versionFolder, false, [&](const QByteArray &path, const struct stat &info) {
        throwIfStopped(stop);
        if (S_ISREG(info.st_mode) && info.st_nlink == 1 && path != sizesCache)
            total += static_cast<qint64>(info.st_blocks) * 512;
        return true;
    });
    // Catches a stop that arrives after the last item, so a stopped run ends in an exception and
    // not in a number.
    throwIfStopped(stop);
    return total;
}

} // namespace quillo
