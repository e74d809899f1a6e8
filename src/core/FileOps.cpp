/*
 * Wraps POSIX file calls for work where a partial file, a link in the way or an unsynced write
 * matters. The reading code shares one retrying loop, readFully(), whose short count means the end
 * of the file; comparing, hashing and small-file reads rest on that. copyFile() fills a temporary,
 * closes it, hands it to renameExclusive() and may then sync the folder through syncToDisk(),
 * which verifyContents() also calls before it compares. The long loops look at the stop token
 * between pieces. Failures mostly travel as exceptions carrying the errno, while renameExclusive()
 * and readSmallRegularFile() return theirs.
 */
#include "core/FileOps.h"

#include "core/Cancellation.h"
#include "core/RegularFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quillo::FileOps {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(encoded(path).toStdString());
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void throwErrno(int error, const QString &context)
{
    throw std::system_error(error, std::generic_category(), context.toStdString());
}

bool itemExists(const QString &path)
{
    struct stat info;
    // Any lstat failure reads as absent, so a path whose parent may not be searched also gives
    // false.
    return ::lstat(encoded(path).constData(), &info) == 0;
}

void removeItemIgnoringErrors(const QString &path)
{
    if (path.isEmpty())
        return;
    // With an error_code argument remove_all reports file system errors there instead of throwing
    // them.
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
    // EEXIST passes here because the name may belong to anything; the open and the fstat below
    // decide whether it is acceptable.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throwFolderError(errno, path, "Cannot create the");
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // ELOOP means the last component is a link. It is reported as ENOTDIR, since a link does not
    // count as a folder here.
    if (fd < 0)
        throwFolderError(errno == ELOOP ? ENOTDIR : errno, path, "Cannot open the");
    // Owner and mode are read and changed through the descriptor, so they concern the very folder
    // that was opened even if the name is replaced meanwhile. An existing 0755 folder gives 0755 &
    // 077 = 055, not zero, and is cut to 0700. The errno is kept in `error` because close may
    // overwrite it.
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
    // "/run/user/1000/" becomes "/run/user/1000", so the appended "/quillo" brings no double
    // slash. The size test leaves a lone "/" in place.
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
            // The open also succeeds for devices and FIFOs, so the type is checked before anything
            // is synced.
            error = EINVAL;
        } else {
            int result = 0;
            // A signal can interrupt the sync before it is done, so EINTR means trying again
            // rather than failing.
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

void makePath(const QString &folder)
{
    QByteArray path;
    // `folder` must be absolute, because the pieces are joined from the root: "/a//b/" yields "/a"
    // and then "/a/b".
    for (const QString &piece : QDir::cleanPath(folder).split(u'/', Qt::SkipEmptyParts)) {
        path += '/' + QFile::encodeName(piece);
        // EEXIST also comes back when a plain file has the name. In the middle of the path the
        // next mkdir then fails with ENOTDIR; at its end the stat below finds out.
        if (::mkdir(path.constData(), 0755) != 0 && errno != EEXIST)
            throw std::system_error(errno, std::generic_category(), path.toStdString());
    }
    const QByteArray encoded = QFile::encodeName(folder);
    struct stat info = {};
    if (::stat(encoded.constData(), &info) != 0)
        throw std::system_error(errno, std::generic_category(), encoded.toStdString());
    if (!S_ISDIR(info.st_mode))
        throw std::system_error(ENOTDIR, std::generic_category(), encoded.toStdString());
}

namespace {

constexpr std::size_t kCompareChunk = 1024 * 1024;

// Owns one open descriptor and closes it on every way out, exceptions included; -1 means none. It
// must not be copied, or both copies would close the same number.
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Reads until `size` bytes are in or the file ends; returns the count, or -1 with errno set.
ssize_t readFully(int fd, char *buffer, std::size_t size)
{
    std::size_t filled = 0;
    while (filled < size) {
        // One read may return less than asked before the end of the file, so the loop goes on
        // until the buffer is full or read gives 0.
        const ssize_t got = ::read(fd, buffer + filled, size - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(filled);
}

int openForComparing(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), name.toStdString());
    return fd;
}

std::size_t readChunk(int fd, std::vector<char> &buffer, const QString &path)
{
    const ssize_t got = readFully(fd, buffer.data(), buffer.size());
    if (got < 0)
        throw std::system_error(errno, std::generic_category(),
                                QFile::encodeName(path).toStdString());
    return static_cast<std::size_t>(got);
}

} // namespace

SmallFile readSmallRegularFile(const QString &path, qint64 maxBytes)
{
    const auto failure = [](int error) {
        return SmallFile{{}, std::error_code(error, std::generic_category()), {}};
    };
    struct stat st = {};
    const Descriptor file{
        RegularFile::openForReading(QFile::encodeName(path).constData(), O_NOFOLLOW, st)};
    // Unlike `failure`, this hands back `st` as well, so a caller can see the size of a file
    // turned down for being too large.
    const auto refused = [&st](int error) {
        return SmallFile{{}, std::error_code(error, std::generic_category()), st};
    };
    if (file.fd < 0)
        return refused(errno);
    if (st.st_size > maxBytes)
        return refused(EFBIG);
    // The buffer grows when the file has grown since fstat (or reports no size, as in /proc),
    // up to one byte over the cap, which tells a file that is too large.
    qint64 capacity = std::min<qint64>(st.st_size, maxBytes) + 1;
    qint64 filled = 0;
    QByteArray bytes;
    for (;;) {
        bytes.resize(static_cast<qsizetype>(capacity));
        const ssize_t got =
            readFully(file.fd, bytes.data() + filled, static_cast<std::size_t>(capacity - filled));
        if (got < 0)
            return failure(errno);
        filled += got;
        if (filled < capacity)
            break;
        if (filled > maxBytes)
            return failure(EFBIG);
        // A full buffer means there may be more. With a cap of 1000 and a size of 100, the first
        // capacity is 101; if the file keeps growing it becomes 202, 404, 808 and then 1001.
        // Filling all 1001 bytes proves the cap is exceeded, while a shorter fill has met the end
        // of the file.
        capacity = std::min(capacity * 2, maxBytes + 1);
    }
    bytes.truncate(static_cast<qsizetype>(filled));
    return SmallFile{bytes, {}, st};
}

bool sameContents(const QString &first, const QString &second, std::stop_token stop)
{
    const Descriptor a{openForComparing(first)};
    const Descriptor b{openForComparing(second)};
    throwIfStopped(stop);
    std::vector<char> chunkA(kCompareChunk);
    std::vector<char> chunkB(kCompareChunk);
    for (;;) {
        const std::size_t gotA = readChunk(a.fd, chunkA, first);
        const std::size_t gotB = readChunk(b.fd, chunkB, second);
        // Unequal counts mean unequal lengths, since a chunk falls short only at the end of its
        // file. The count test must come first, so that memcmp looks at bytes both buffers
        // received.
        if (gotA != gotB || std::memcmp(chunkA.data(), chunkB.data(), gotA) != 0)
            return false;
        // Both files ended together. Two equal files of 1.5 MiB give counts of 1 MiB, 0.5 MiB and
        // 0, and the third round returns true.
        if (gotA == 0)
            return true;
        throwIfStopped(stop);
    }
}

bool verifyContents(const QString &original, const QString &copy, std::stop_token stop)
{
    {
        const Descriptor file{openForComparing(copy)};
        int result = 0;
        do {
            // The sync must precede the posix_fadvise below: POSIX_FADV_DONTNEED does not drop
            // pages that are still unwritten, and the comparison would then read them from memory.
            result = ::fsync(file.fd);
        } while (result != 0 && errno == EINTR);
        if (result != 0)
            throw std::system_error(errno, std::generic_category(),
                                    QFile::encodeName(copy).toStdString());
        ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_DONTNEED);
    }
    // For "/a.jpg" the slash is at 0 and left(0) would be an empty path, so the root is named
    // outright.
    const qsizetype slash = copy.lastIndexOf(u'/');
    syncToDisk(slash <= 0 ? QStringLiteral("/") : copy.left(slash), SyncScope::item);
    // `stop` is first looked at in here; the syncs before it run to their end.
    return sameContents(original, copy, std::move(stop));
}

Digest sha256OfDescriptor(int fd, std::stop_token stop)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> chunk(kCompareChunk);
    Digest digest;
    for (;;) {
        throwIfStopped(stop);
        // Reading starts at the descriptor's current offset and leaves it at the end, so a caller
        // who wants the whole file must pass it positioned at 0.
        const ssize_t got = readFully(fd, chunk.data(), chunk.size());
        if (got < 0)
            throw std::system_error(errno, std::generic_category(), "read");
        hash.addData(QByteArrayView(chunk.data(), got));
        digest.size += got;
        // A short chunk is the end of the file. A file of exactly 2 MiB takes a third round, which
        // reads 0 bytes and leaves the hash unchanged.
        if (static_cast<std::size_t>(got) < chunk.size())
            break;
    }
    digest.sha256 = hash.result();
    return digest;
}

} // namespace quillo::FileOps

namespace quillo::FileOps {

int renameExclusive(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return 0;
    // These two errors lead to the fallback below; any other, EEXIST among them, is the final
    // answer.
    const int error = errno;
    if (error != EINVAL && error != ENOSYS)
        return error;
    // The file system cannot rename exclusively. The caller's lease on the card keeps other
    // writers of this folder away, so a check right before the rename is enough here.
    struct stat info;
    if (::lstat(target.constData(), &info) == 0)
        return EEXIST;
    // Only ENOENT shows that the name is free. After any other lstat error the rename could
    // replace something unseen.
    if (errno != ENOENT)
        return errno;
    if (::rename(source.constData(), target.constData()) != 0)
        return errno;
    return 0;
}

namespace {

constexpr std::size_t kCopyChunk = 1024 * 1024;

[[noreturn]] void throwCopyError(int error, const char *step, const QString &from,
                                 const QString &to)
{
    throw std::filesystem::filesystem_error(
        step, std::filesystem::path(QFile::encodeName(from).toStdString()),
        std::filesystem::path(QFile::encodeName(to).toStdString()),
        std::error_code(error, std::generic_category()));
}

// Whether copy_file_range failed only because it cannot copy between these two files (another
// file system on an older kernel, a file system without support); read and write still can.
bool kernelRefusesRange(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Copies what is left of `in` to `out`; returns 0 or the errno of the failing call.
int copyDescriptor(int in, int out, const std::stop_token &stop)
{
    bool byRange = true;
    std::vector<char> buffer;
    for (;;) {
        throwIfStopped(stop);
        if (byRange) {
            // Null offsets make the kernel advance both descriptors' own positions. If it refuses
            // after 3 MiB, read and write carry on from 3 MiB.
            const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, kCopyChunk, 0);
            if (copied > 0)
                continue;
            if (copied == 0)
                return 0;
            if (errno == EINTR)
                continue;
            if (!kernelRefusesRange(errno))
                return errno;
            // Both offsets stand where the last piece ended.
            byRange = false;
            buffer.resize(kCopyChunk);
        }
        const ssize_t got = readFully(in, buffer.data(), buffer.size());
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        // write may take fewer bytes than offered, so the rest of the buffer is offered again
        // until all of it is out.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, std::size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return errno;
            done += put;
        }
    }
}

} // namespace

namespace {

// A copy's temporary: "." + the name + kCopyTemporaryInfix + 8 hexadecimal digits.
const QString kCopyTemporaryInfix = QStringLiteral(".copy-");

} // namespace

bool isCopyTemporary(const QString &fileName)
{
    // Matches ".a.jpg.copy-0a1b2c3d", for example. The pattern must stay in step with the name
    // copyFile() builds, or leftovers go unrecognised.
    static const QRegularExpression name(QStringLiteral(R"(^\..+\.copy-[0-9a-f]{8}$)"));
    return name.match(fileName).hasMatch();
}

void copyFile(const QString &from, const QString &to, std::stop_token stop, bool sync)
{
    throwIfStopped(stop);
    Descriptor in;
    in.fd = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0)
        throwCopyError(errno, "open", from, to);
    struct stat facts = {};
    if (::fstat(in.fd, &facts) != 0)
        throwCopyError(errno, "stat", from, to);
    // Opening a folder for reading succeeds, so it has to be turned away here, before a temporary
    // exists.
    if (S_ISDIR(facts.st_mode))
        throwCopyError(EISDIR, "open", from, to);

    const qsizetype slash = to.lastIndexOf(u'/');
    // "/x/a.jpg" gives "/x", and "/a.jpg" gives "/" because at least one character is kept.
    const QString folder = slash < 0 ? QStringLiteral(".") : to.left(std::max<qsizetype>(slash, 1));
    // "/x/a.jpg" gets a name like "/x/.a.jpg.copy-0a1b2c3d". Being in the same folder lets a plain
    // rename put it in place.
    const QString temporary = (slash < 0 ? QString() : to.left(slash + 1)) + u'.' +
                              to.mid(slash + 1) + kCopyTemporaryInfix +
                              QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QByteArray temporaryName = QFile::encodeName(temporary);
    Descriptor out;
    out.fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    facts.st_mode & 0777);
    if (out.fd < 0)
        throwCopyError(errno, "create", from, to);
    // The try block starts after the O_EXCL open, so the unlink in the handler concerns a file
    // this call created.
    try {
        if (const int error = copyDescriptor(in.fd, out.fd, stop); error != 0)
            throwCopyError(error, "copy", from, to);
        int error = 0;
        // The umask may have removed bits at the open, so the mode is set again. The mask 0777
        // leaves out set-user-ID, set-group-ID and sticky bits.
        if (::fchmod(out.fd, facts.st_mode & 0777) != 0)
            error = errno;
        if (error == 0 && sync && ::fsync(out.fd) != 0)
            error = errno;
        // Taking the number out of `out` keeps its destructor from closing it a second time. The
        // close is done by hand because some file systems report a failed write only then.
        const int fd = std::exchange(out.fd, -1);
        if (::close(fd) != 0 && error == 0)
            error = errno;
        if (error != 0)
            throwCopyError(error, "write", from, to);
        if (const int renamed = renameExclusive(temporary, to); renamed != 0)
            throwCopyError(renamed, "rename", from, to);
    } catch (...) {
        ::unlink(temporaryName.constData());
        throw;
    }
    if (sync) {
        try {
            // By now the copy has its final name, so a failure here throws but leaves `to` in
            // place, complete.
            syncToDisk(folder, SyncScope::item);
        } catch (const std::system_error &error) {
            // Wrapped again so that this step too reports both paths in a filesystem_error, like
            // the others.
            throwCopyError(error.code().value(), "sync", from, to);
        }
    }
}

} // namespace quillo::FileOps
