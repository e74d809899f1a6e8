#include "core/FileOps.h"

#include <QFile>

#include <sys/stat.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace quillo::FileOps {

void removeItemIgnoringErrors(const QString &path)
{
    if (path.isEmpty())
        return;
    std::error_code error;
    // remove_all looks at the link itself, so a link to a folder loses only the link.
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()),
                                error);
}

namespace {

[[noreturn]] void throwFolderError(int error, const QByteArray &path, const char *what)
{
    throw std::system_error(error, std::generic_category(),
                            std::string(what) + " temporary folder " + path.toStdString());
}

// Creates `path` 0700 unless it exists, then insists on a folder of ours reached without a
// link: in a shared folder like /tmp another user could have placed a link or folder there.
QString ensurePrivateFolder(const QByteArray &path)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throwFolderError(errno, path, "Cannot create the");
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throwFolderError(errno == ELOOP ? ENOTDIR : errno, path, "Cannot open the");
    struct stat st = {};
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (st.st_uid != ::geteuid())
        error = EPERM;
    else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
        error = errno;
    ::close(fd);
    if (error != 0)
        throwFolderError(error, path, "Cannot use the");
    return QFile::decodeName(path);
}

} // namespace

QString privateTemporaryFolder()
{
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    while (runtime.size() > 1 && runtime.endsWith('/'))
        runtime.chop(1);
    struct stat st = {};
    if (runtime.startsWith('/') && ::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return ensurePrivateFolder(runtime + "/quillo");
    return ensurePrivateFolder("/tmp/quillo-" + QByteArray::number(::geteuid()));
}

void syncToDisk(const QString &path, SyncScope scope)
{
    const QByteArray encoded = QFile::encodeName(path);
    // Non-blocking: a FIFO found where a file was expected must not stall the open.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        struct stat st = {};
        if (::fstat(fd, &st) != 0) {
            error = errno;
        } else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            error = EINVAL;
        } else {
            int result = 0;
            do {
                result = scope == SyncScope::fileSystem ? ::syncfs(fd) : ::fsync(fd);
            } while (result != 0 && errno == EINTR);
            error = result != 0 ? errno : 0;
            // A few FUSE and network file systems cannot sync a folder; a read-only mount has
            // nothing left to write. Files get no such pass: their data is what matters.
            if (S_ISDIR(st.st_mode) && scope == SyncScope::item &&
                (error == EINVAL || error == EROFS))
                error = 0;
        }
        ::close(fd);
    }
    if (error != 0)
        throw std::system_error(error, std::generic_category(),
                                "Could not write " + encoded.toStdString() + " to disk");
}

} // namespace quillo::FileOps
