#include "support/FailingDrive.h"

#include "core/ProcessRunner.h"
#include "support/SystemProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quillo::test {

namespace {

QString systemText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString FailingDrive::unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("not running as root");
    if (!QFileInfo::exists(QStringLiteral("/dev/loop-control")))
        return QStringLiteral("no /dev/loop-control");
    for (const char *tool : {"losetup", "mkfs.ext4"}) {
        if (findProgram(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
    }
    return {};
}

FailingDrive::FailingDrive(const QString &work)
{
    setUp(work);
}

FailingDrive::~FailingDrive()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_root).constData(), MNT_DETACH);
    // A device still held by the lazy unmount is freed once the file system lets go of it.
    if (!m_device.isEmpty())
        runProgram("losetup", {"--detach", m_device});
    if (m_backingMounted)
        ::umount2(QFile::encodeName(m_backing).constData(), MNT_DETACH);
}

void FailingDrive::setUp(const QString &work)
{
    m_backing = work + "/backing";
    m_root = work + "/drive";
    if (!QDir().mkpath(m_backing) || !QDir().mkpath(m_root))
        return fail("cannot create the folders in " + work);
    const QByteArray size = "size=" + QByteArray::number(kKeptBytes);
    if (::mount("tmpfs", QFile::encodeName(m_backing).constData(), "tmpfs", 0, size.constData()) !=
        0)
        return fail("cannot mount the tmpfs: " + systemText());
    m_backingMounted = true;

    // Sparse: only what is written takes room in the tmpfs.
    const QString image = m_backing + "/drive.img";
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(32 * kKeptBytes))
        return fail("cannot create the image file");
    file.close();
    // No journal: a journal write that finds the image full aborts the journal and turns the
    // file system read-only, so writes that come after it would fail in the writer and a sync
    // would find nothing left to write. Without one, when the kernel writes out makes no odds.
    const ProcessRunner::Result format =
        runProgram("mkfs.ext4", {"-q", "-O", "^has_journal", "-E", "lazy_itable_init=1", image});
    if (format.status != 0)
        return fail("mkfs.ext4 failed: " + format.output);
    const ProcessRunner::Result attach = runProgram("losetup", {"--find", "--show", image});
    if (attach.status != 0)
        return fail("losetup failed: " + attach.output);
    m_device = attach.output.trimmed();
    if (::mount(QFile::encodeName(m_device).constData(), QFile::encodeName(m_root).constData(),
                "ext4", 0, "errors=continue,noinit_itable") != 0)
        return fail("cannot mount " + m_device + ": " + systemText());
    m_mounted = true;
}

void FailingDrive::fail(const QString &why)
{
    ADD_FAILURE() << why.toStdString();
}

} // namespace quillo::test
