/*
 * Builds a small ext4 drive for a test: image file, file system, loop device, mount. Failures are
 * added to the running test, not thrown, and the members record how far the setup came, which
 * tells the destructor what to undo. The measuring and filling methods look at whatever file
 * system holds the mount folder, so they speak of the small drive only while ok() is true.
 */
#include "support/SmallExt4Drive.h"

#include "core/FileOps.h"
#include "core/ProcessRunner.h"
#include "support/FailingDrive.h"
#include "support/SystemProgram.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>

namespace quillo::test {

QString SmallExt4Drive::unavailableReason()
{
    // The same needs as the failing drive's.
    return FailingDrive::unavailableReason();
}

SmallExt4Drive::SmallExt4Drive(const QString &image, const QString &root, qint64 bytes)
    : m_root(root)
{
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(bytes) || !QDir().mkpath(root)) {
        ADD_FAILURE() << "cannot create the image or its mount point";
        return;
    }
    file.close();
    const ProcessRunner::Result format = runProgram("mkfs.ext4", {"-q", image});
    const ProcessRunner::Result attach = runProgram("losetup", {"--find", "--show", image});
    if (format.status != 0 || attach.status != 0) {
        ADD_FAILURE() << (format.output + attach.output).toStdString();
        return;
    }
    // The name comes with a newline, which would spoil the path. It is kept before mounting, so
    // the destructor detaches the device even when the mount fails.
    m_device = attach.output.trimmed();
    if (::mount(QFile::encodeName(m_device).constData(), QFile::encodeName(root).constData(),
                "ext4", 0, nullptr) != 0) {
        ADD_FAILURE() << "cannot mount " << m_device.toStdString() << ": "
                      << FileOps::systemText(errno).toStdString();
        return;
    }
    m_mounted = true;
}

SmallExt4Drive::~SmallExt4Drive()
{
    // The mount goes first, as it holds the device. MNT_DETACH takes it out of the tree even while
    // a file on it is open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_root).constData(), MNT_DETACH);
    if (!m_device.isEmpty())
        runProgram("losetup", {"--detach", m_device});
}

qint64 SmallExt4Drive::freeBytes() const
{
    struct statvfs facts {
    };
    if (::statvfs(QFile::encodeName(m_root).constData(), &facts) != 0)
        return -1;
    return qint64(facts.f_bavail) * qint64(facts.f_frsize);
}

bool SmallExt4Drive::fillLeaving(const QString &path, qint64 leave) const
{
    // With free space unreadable (-1), this is negative for any `leave` from 0 up, and the method
    // returns false.
    const qint64 fill = freeBytes() - leave;
    QFile file(path);
    if (fill <= 0 || !file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(1024 * 1024, 'x');
    for (qint64 written = 0; written < fill;) {
        // The last piece is cut to size: a fill of 2.5 MiB is written as 1 MiB, 1 MiB and 512 KiB.
        const qint64 wrote =
            file.write(block.constData(), std::min<qint64>(block.size(), fill - written));
        if (wrote <= 0)
            return false;
        written += wrote;
    }
    return file.flush();
}

} // namespace quillo::test
