#include "firmware/FirmwareFileSystem.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLoggingCategory>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace quillo {

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

[[noreturn]] void failCall(const char *call)
{
    throw FirmwareFileSystemError(QString::fromLatin1(call), errno);
}

Q_LOGGING_CATEGORY(lcFirmwareFiles, "quillo.firmware.files")

constexpr std::size_t kReadSize = 256 * 1024;
constexpr std::size_t kAlignment = 4096;

// Closes the descriptor it holds.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { ::close(m_fd); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

private:
    int m_fd;
};

// How many of the file's pages the page cache holds.
qint64 residentPageCount(int fd)
{
    struct stat info {
    };
    if (::fstat(fd, &info) != 0 || info.st_size == 0)
        return 0;
    const auto length = static_cast<std::size_t>(info.st_size);
    void *const map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED)
        return 0;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> pages((length + static_cast<std::size_t>(pageSize) - 1) /
                                     static_cast<std::size_t>(pageSize));
    qint64 resident = 0;
    if (::mincore(map, length, pages.data()) == 0)
        resident =
            std::count_if(pages.cbegin(), pages.cend(), [](unsigned char p) { return p & 1; });
    ::munmap(map, length);
    return resident;
}

// The SHA-256 of the rest of `fd` as lower-case hexadecimal, read into an aligned buffer (as
// O_DIRECT needs).
QString sha256Of(int fd)
{
    std::unique_ptr<void, decltype(&std::free)> buffer(std::aligned_alloc(kAlignment, kReadSize),
                                                       &std::free);
    if (!buffer)
        throw std::bad_alloc();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (;;) {
        const ssize_t count = ::read(fd, buffer.get(), kReadSize);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            failCall("read");
        }
        if (count == 0)
            break;
        hash.addData(QByteArrayView(static_cast<const char *>(buffer.get()), count));
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

FirmwareFileSystemError::FirmwareFileSystemError(QString call, int code)
    : std::runtime_error(QStringLiteral("%1 failed (%2)").arg(call).arg(code).toStdString()),
      m_call(std::move(call)), m_code(code)
{}

PosixFirmwareFileSystem::ReadBack PosixFirmwareFileSystem::readPastCache(const QString &path)
{
    const QByteArray name = native(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        failCall("open");
    const Descriptor cached(fd);
    ReadBack readBack;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    readBack.residentPages = residentPageCount(fd);
    int readFrom = fd;
    std::optional<Descriptor> direct;
    if (readBack.residentPages > 0) {
        const int directFd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_DIRECT);
        if (directFd >= 0) {
            direct.emplace(directFd);
            readFrom = directFd;
            readBack.direct = true;
        } else {
            qCWarning(lcFirmwareFiles)
                << "cannot read" << path << "past the cache, O_DIRECT:" << std::strerror(errno);
        }
    }
    try {
        readBack.sha256Hex = sha256Of(readFrom);
    } catch (const FirmwareFileSystemError &error) {
        // Some file systems take O_DIRECT at the open and refuse it at the read.
        if (!readBack.direct || error.code() != EINVAL)
            throw;
        qCWarning(lcFirmwareFiles) << "cannot read" << path << "past the cache:" << error.what();
        readBack.direct = false;
        readBack.sha256Hex = sha256Of(fd);
    }
    return readBack;
}

bool PosixFirmwareFileSystem::fileExists(const QString &path)
{
    struct stat info {
    };
    if (::lstat(native(path).constData(), &info) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    failCall("lstat");
}

QString PosixFirmwareFileSystem::fileSHA256Hex(const QString &path)
{
    return readPastCache(path).sha256Hex;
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
        failCall("open");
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
            failCall("write");
        }
        done += count;
    }
}

void PosixFirmwareFileSystem::fullSync(int fd)
{
    if (::fsync(fd) != 0)
        failCall("fsync");
}

void PosixFirmwareFileSystem::closeFile(int fd)
{
    ::close(fd);
}

void PosixFirmwareFileSystem::renameNoReplace(const QString &from, const QString &to)
{
    if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(),
                    RENAME_NOREPLACE) != 0)
        failCall("renameat2");
}

void PosixFirmwareFileSystem::rename(const QString &from, const QString &to)
{
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        failCall("rename");
}

void PosixFirmwareFileSystem::unlinkFile(const QString &path)
{
    if (::unlink(native(path).constData()) != 0 && errno != ENOENT)
        failCall("unlink");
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
