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

} // namespace quillo::FileOps
