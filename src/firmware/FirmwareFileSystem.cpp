#include "firmware/FirmwareFileSystem.h"

#include "core/FileOps.h"

#include <QFile>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <system_error>
#include <unistd.h>

namespace quillo {

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

[[noreturn]] void fail(const char *call)
{
    throw FirmwareFileSystemError(QString::fromLatin1(call), errno);
}

} // namespace

FirmwareFileSystemError::FirmwareFileSystemError(QString call, int code)
    : std::runtime_error(QStringLiteral("%1 failed (%2)").arg(call).arg(code).toStdString()),
      m_call(std::move(call)), m_code(code)
{}

bool PosixFirmwareFileSystem::fileExists(const QString &path)
{
    struct stat info {
    };
    if (::lstat(native(path).constData(), &info) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    fail("lstat");
}

QString PosixFirmwareFileSystem::fileSHA256Hex(const QString &path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        fail("open");
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    FileOps::Digest digest;
    try {
        digest = FileOps::sha256OfDescriptor(fd);
    } catch (const std::system_error &error) {
        ::close(fd);
        throw FirmwareFileSystemError(QStringLiteral("read"), error.code().value());
    }
    ::close(fd);
    return QString::fromLatin1(digest.sha256.toHex());
}

std::optional<qint64> PosixFirmwareFileSystem::availableCapacity(const QString &folder)
{
    struct statvfs info {
    };
    if (::statvfs(native(folder).constData(), &info) != 0)
        return std::nullopt;
    return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
}

QByteArray PosixFirmwareFileSystem::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::system_error(errno ? errno : EIO, std::generic_category(),
                                file.errorString().toStdString());
    return file.readAll();
}

int PosixFirmwareFileSystem::createExclusive(const QString &path)
{
    const int fd = ::open(native(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        fail("open");
    return fd;
}

void PosixFirmwareFileSystem::writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t count =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            fail("write");
        }
        done += count;
    }
}

void PosixFirmwareFileSystem::fullSync(int fd)
{
    if (::fsync(fd) != 0)
        fail("fsync");
}

void PosixFirmwareFileSystem::closeFile(int fd)
{
    ::close(fd);
}

void PosixFirmwareFileSystem::renameExclusive(const QString &from, const QString &to)
{
    if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(),
                    RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS)
        fail("renameat2");
    // The file system has no exclusive rename: check, then rename.
    if (fileExists(to))
        throw FirmwareFileSystemError(QStringLiteral("renameat2"), EEXIST);
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        fail("rename");
}

void PosixFirmwareFileSystem::unlinkFile(const QString &path)
{
    if (::unlink(native(path).constData()) != 0 && errno != ENOENT)
        fail("unlink");
}

void PosixFirmwareFileSystem::syncDirectory(const QString &folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace quillo
