/*
 * Wraps a few Linux file calls that work on the item itself and do not follow a final symbolic
 * link.
 */
#include "platform/FileSystem.h"

#include "core/FileOps.h"

#include <QFile>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace quillo::FileSystem {

int renameExclusive(const QString &from, const QString &to)
{
    return FileOps::renameExclusive(from, to);
}

std::optional<QDateTime> creationTime(const QString &path)
{
    struct statx info;
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW,
                STATX_BTIME | STATX_MTIME, &info) != 0)
        return std::nullopt;
    const auto toDate = [](const struct statx_timestamp &stamp) {
        return QDateTime::fromMSecsSinceEpoch(stamp.tv_sec * 1000 + stamp.tv_nsec / 1000000);
    };
    // A successful call may still lack a field, so the mask decides which time is usable.
    if (info.stx_mask & STATX_BTIME)
        return toDate(info.stx_btime);
    if (info.stx_mask & STATX_MTIME)
        return toDate(info.stx_mtime);
    return std::nullopt;
}

std::optional<QString> linkText(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(native.constData(), buffer.data(), buffer.size());
        if (length < 0)
            return std::nullopt;
        // readlink() cuts long text without an error and adds no terminator. A result that fills
        // the buffer may be cut, so it is read again with four times the room: 256, then 1024.
        if (static_cast<size_t>(length) < buffer.size())
            return QFile::decodeName(QByteArray(buffer.data(), length));
        buffer.resize(buffer.size() * 4);
    }
}

} // namespace quillo::FileSystem
