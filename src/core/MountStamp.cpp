/*
 * Identifies the mount sitting at a path and watches the kernel's mount table for changes.
 * MountStamp::of takes the table line for the mount point, checks it against what the path leads
 * to now, then adds facts from statfs and the source device. A failed table read, statx or statfs
 * gives no stamp, while the unique ID and source device may stay 0. MountTableChanges keeps one
 * descriptor open for its lifetime, because the kernel tracks the change event per open file.
 */
#include "core/MountStamp.h"

#include "core/MountTable.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace quillo {

namespace {

// Asks statx for the mount ID that is never reused (Linux 6.8); older headers lack the name.
constexpr unsigned kStatxUniqueMountID = 0x4000U;

// The last table entry whose mount point is `mountPoint`: the mount on top.
std::optional<MountEntry> mountOnTop(const QList<MountEntry> &table, const QString &mountPoint)
{
    std::optional<MountEntry> found;
    for (const MountEntry &entry : table)
        if (entry.mountPoint == mountPoint)
            found = entry;
    return found;
}

} // namespace

std::optional<MountStamp> MountStamp::of(const QString &mountPath, const QString &mountInfoPath)
{
    // The match below is exact, so "/mnt/CARD/" must first become "/mnt/CARD".
    const QString mountPoint = QDir::cleanPath(mountPath);
    if (!mountPoint.startsWith(u'/'))
        return std::nullopt;
    std::optional<MountEntry> line;
    try {
        line = mountOnTop(MountTable::read(mountInfoPath), mountPoint);
    } catch (const MountTableError &) {
        return std::nullopt;
    }
    if (!line)
        return std::nullopt;
    const dev_t device = makedev(line->deviceMajor, line->deviceMinor);

    MountStamp stamp;
    stamp.mountID = line->mountID;
    stamp.device = device;

    const QByteArray path = QFile::encodeName(mountPoint);
    struct statx facts = {};
    // AT_NO_AUTOMOUNT keeps the query itself from triggering a mount. A device other than the
    // table's means the path leads to a different file system than the line describes.
    if (::statx(AT_FDCWD, path.constData(), AT_NO_AUTOMOUNT,
                STATX_BASIC_STATS | kStatxUniqueMountID, &facts) != 0 ||
        makedev(facts.stx_dev_major, facts.stx_dev_minor) != device)
        return std::nullopt;
    // Without this bit stx_mnt_id does not hold the unique ID, so it must not be copied.
    if (facts.stx_mask & kStatxUniqueMountID)
        stamp.uniqueMountID = facts.stx_mnt_id;

    struct statfs fileSystem = {};
    if (::statfs(path.constData(), &fileSystem) != 0)
        return std::nullopt;
    quint32 fsid[2];
    static_assert(sizeof fsid == sizeof fileSystem.f_fsid);
    std::memcpy(fsid, &fileSystem.f_fsid, sizeof fsid);
    // Words 1 and 2 give 0x0000000100000002.
    stamp.fileSystemID = (quint64(fsid[0]) << 32) | fsid[1];

    struct stat source = {};
    // A source such as "tmpfs" is no path and leaves 0; a failed stat does too, without rejecting
    // the stamp.
    if (line->source.startsWith(u'/') &&
        ::stat(QFile::encodeName(line->source).constData(), &source) == 0 &&
        S_ISBLK(source.st_mode))
        stamp.sourceDevice = source.st_rdev;
    return stamp;
}

MountTableChanges::MountTableChanges() : m_fd(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC))
{}

MountTableChanges::~MountTableChanges()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool MountTableChanges::changedSinceLastLook()
{
    if (m_fd < 0)
        return true;
    pollfd watch = {m_fd, POLLPRI, 0};
    if (::poll(&watch, 1, 0) < 0)
        return true;
    // The poll also marks the change as seen, so the next call reports just later ones.
    return (watch.revents & (POLLPRI | POLLERR)) != 0;
}

} // namespace quillo
