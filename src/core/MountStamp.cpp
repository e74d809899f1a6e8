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

struct MountLine {
    int mountID = 0;
    quint64 device = 0;
    QString source;
};

// The last mountinfo line whose mount point is `mountPoint`: the mount on top.
std::optional<MountLine> mountLineAt(const QByteArray &table, const QString &mountPoint)
{
    std::optional<MountLine> found;
    for (const QByteArray &line : table.split('\n')) {
        QList<QByteArray> fields = line.split(' ');
        fields.removeAll(QByteArray());
        qsizetype separator = -1;
        for (qsizetype i = 6; i < fields.size(); ++i) {
            if (fields[i] == "-") {
                separator = i;
                break;
            }
        }
        if (separator < 0 || separator + 2 >= fields.size() ||
            MountTable::decodeField(fields[4]) != mountPoint)
            continue;
        const QList<QByteArray> numbers = fields[2].split(':');
        bool idOk = false;
        bool majorOk = false;
        bool minorOk = false;
        const int id = fields[0].toInt(&idOk);
        const uint major = numbers.value(0).toUInt(&majorOk);
        const uint minor = numbers.value(1).toUInt(&minorOk);
        if (!idOk || !majorOk || !minorOk || numbers.size() != 2)
            continue;
        found =
            MountLine{id, makedev(major, minor), MountTable::decodeField(fields[separator + 2])};
    }
    return found;
}

} // namespace

std::optional<MountStamp> MountStamp::of(const QString &mountPath, const QString &mountInfoPath)
{
    const QString mountPoint = QDir::cleanPath(mountPath);
    QFile file(mountInfoPath);
    if (!mountPoint.startsWith(u'/') || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<MountLine> line = mountLineAt(file.readAll(), mountPoint);
    if (!line)
        return std::nullopt;

    MountStamp stamp;
    stamp.mountID = line->mountID;
    stamp.device = line->device;

    const QByteArray path = QFile::encodeName(mountPoint);
    struct statx facts = {};
    if (::statx(AT_FDCWD, path.constData(), AT_NO_AUTOMOUNT,
                STATX_BASIC_STATS | kStatxUniqueMountID, &facts) != 0 ||
        makedev(facts.stx_dev_major, facts.stx_dev_minor) != line->device)
        return std::nullopt;
    if (facts.stx_mask & kStatxUniqueMountID)
        stamp.uniqueMountID = facts.stx_mnt_id;

    struct statfs fileSystem = {};
    if (::statfs(path.constData(), &fileSystem) != 0)
        return std::nullopt;
    quint32 fsid[2];
    static_assert(sizeof fsid == sizeof fileSystem.f_fsid);
    std::memcpy(fsid, &fileSystem.f_fsid, sizeof fsid);
    stamp.fileSystemID = (quint64(fsid[0]) << 32) | fsid[1];

    struct stat source = {};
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
    return (watch.revents & (POLLPRI | POLLERR)) != 0;
}

} // namespace quillo
