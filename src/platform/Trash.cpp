#include "platform/Trash.h"

#include "core/FileOps.h"
#include "platform/FileSystem.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace quillo {

namespace {

using FileOps::encoded;
using FileOps::throwErrno;

std::optional<struct stat> lstatOf(const QString &path)
{
    struct stat info;
    if (::lstat(encoded(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

std::optional<dev_t> deviceOf(const QString &path)
{
    struct stat info;
    if (::stat(encoded(path).constData(), &info) != 0)
        return std::nullopt;
    return info.st_dev;
}

QString parentOf(const QString &path)
{
    return QFileInfo(path).path();
}

bool isOwnRealFolder(const QString &path)
{
    const std::optional<struct stat> info = lstatOf(path);
    return info && S_ISDIR(info->st_mode) && info->st_uid == ::geteuid();
}

// A real folder that we own at `path`, made with mode 0700 when missing.
bool ensurePrivateFolder(const QString &path)
{
    if (::mkdir(encoded(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isOwnRealFolder(path);
}

// The trash folder (holding "files" and "info") for items on the file system whose top
// folder is `topdir`; nothing when none can be used.
std::optional<QString> topdirTrash(const QString &topdir)
{
    const QString uid = QString::number(::geteuid());
    const QString shared = topdir + QStringLiteral("/.Trash");
    if (const std::optional<struct stat> info = lstatOf(shared);
        info && S_ISDIR(info->st_mode) && (info->st_mode & S_ISVTX)) {
        const QString own = shared + QLatin1Char('/') + uid;
        if (ensurePrivateFolder(own))
            return own;
    }
    const QString own = topdir + QStringLiteral("/.Trash-") + uid;
    if (ensurePrivateFolder(own))
        return own;
    return std::nullopt;
}

QString dataHome()
{
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::homePath() + QStringLiteral("/.local/share");
}

// The device of the folder, or of its nearest existing ancestor when it does not exist yet.
std::optional<dev_t> deviceOfNearestExisting(QString path)
{
    for (;;) {
        if (const std::optional<dev_t> device = deviceOf(path))
            return device;
        const QString parent = parentOf(path);
        if (parent == path)
            return std::nullopt;
        path = parent;
    }
}

// The highest folder above `folder` (a canonical path) that is still on device `device`.
QString topdirOf(QString folder, dev_t device)
{
    while (folder != QStringLiteral("/")) {
        const QString parent = parentOf(folder);
        if (deviceOf(parent) != device)
            break;
        folder = parent;
    }
    return folder;
}

QByteArray trashInfo(const QString &pathInInfo)
{
    return QByteArrayLiteral("[Trash Info]\nPath=") +
           encoded(pathInInfo).toPercentEncoding(QByteArrayLiteral("/")) +
           QByteArrayLiteral("\nDeletionDate=") +
           QDateTime::currentDateTime()
               .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))
               .toLatin1() +
           QByteArrayLiteral("\n");
}

// Removes the claimed info file unless the move went through, whatever ends the attempt.
class InfoClaim
{
public:
    explicit InfoClaim(QByteArray path) : m_path(std::move(path)) {}
    ~InfoClaim()
    {
        if (!m_kept)
            ::unlink(m_path.constData());
    }
    InfoClaim(const InfoClaim &) = delete;
    InfoClaim &operator=(const InfoClaim &) = delete;
    void keep() { m_kept = true; }

private:
    QByteArray m_path;
    bool m_kept = false;
};

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t written = ::write(fd, data.constData() + done, data.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += written;
    }
    return true;
}

} // namespace

NoTrashError::NoTrashError(const QString &path)
    : std::runtime_error(
          QStringLiteral("There is no usable trash for %1.").arg(path).toStdString()),
      m_path(path)
{}

Trash &Trash::system()
{
    static FreedesktopTrash trash;
    return trash;
}

void FreedesktopTrash::beforeMove(const QString &, const QString &)
{}

std::optional<QString> FreedesktopTrash::trashItem(const QString &path)
{
    const QString cleaned = QDir::cleanPath(QDir(path).absolutePath());
    const QString context = QStringLiteral("Could not move %1 to the trash").arg(cleaned);
    if (!lstatOf(cleaned))
        throwErrno(errno, context);

    // The item's own entry lives in its parent folder, so the parent decides the file system.
    const QString parent = QFileInfo(parentOf(cleaned)).canonicalFilePath();
    const std::optional<dev_t> device = deviceOf(parent);
    if (parent.isEmpty() || !device)
        throwErrno(ENOENT, context);
    const QString name = QFileInfo(cleaned).fileName();
    const QString item =
        parent == QStringLiteral("/") ? QLatin1Char('/') + name : parent + QLatin1Char('/') + name;

    QString trashFolder;
    QString pathInInfo;
    const QString home = dataHome();
    if (deviceOfNearestExisting(home) == device) {
        trashFolder = home + QStringLiteral("/Trash");
        if (!QDir().mkpath(trashFolder) || !isOwnRealFolder(trashFolder))
            throw NoTrashError(cleaned);
        pathInInfo = item;
    } else {
        const QString topdir = topdirOf(parent, *device);
        const std::optional<QString> found = topdirTrash(topdir);
        if (!found)
            throw NoTrashError(cleaned);
        trashFolder = *found;
        pathInInfo = QDir(topdir).relativeFilePath(item);
    }
    const QString filesFolder = trashFolder + QStringLiteral("/files");
    const QString infoFolder = trashFolder + QStringLiteral("/info");
    if (!ensurePrivateFolder(filesFolder) || !ensurePrivateFolder(infoFolder))
        throw NoTrashError(cleaned);

    const QByteArray info = trashInfo(pathInInfo);
    for (int attempt = 1;; ++attempt) {
        const QString trashName =
            attempt == 1 ? name : name + QLatin1Char('.') + QString::number(attempt);
        const QString infoPath =
            infoFolder + QLatin1Char('/') + trashName + QStringLiteral(".trashinfo");
        const QString target = filesFolder + QLatin1Char('/') + trashName;

        // The info file is claimed first: whoever creates it owns the name. It is on the disk,
        // with its content, before the item moves, so the trash never holds an item it cannot
        // explain; until the move is done any way out removes it again.
        const int fd =
            ::open(encoded(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throw NoTrashError(cleaned);
        }
        InfoClaim claim(encoded(infoPath));
        const bool written = writeAll(fd, info) && ::fsync(fd) == 0;
        const int writeError = errno;
        if (::close(fd) != 0 || !written)
            throwErrno(written ? errno : writeError, context);
        FileOps::syncToDisk(infoFolder, FileOps::SyncScope::item);
        beforeMove(infoPath, item);

        const int renameError = FileSystem::renameExclusive(item, target);
        if (renameError == 0) {
            claim.keep();
            return target;
        }
        if (renameError == EEXIST)
            continue;
        // Another mount of the same file system: moving would mean copying.
        if (renameError == EXDEV)
            throw NoTrashError(cleaned);
        throwErrno(renameError, context);
    }
}

} // namespace quillo
