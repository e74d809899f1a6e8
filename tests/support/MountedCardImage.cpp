#include "support/MountedCardImage.h"

#include "core/ProcessRunner.h"
#include "support/SystemProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <csignal>
#include <poll.h>
#include <pwd.h>
#include <unistd.h>

namespace quillo::test {

QString MountedCardImage::labelForRunningTest(const QString &prefix)
{
    const QString name =
        QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    return prefix + QString::number(qHash(name) % 100000);
}

QString MountedCardImage::unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("not running as root");
    for (const char *node : {"/dev/loop-control", "/dev/fuse"}) {
        if (!QFileInfo::exists(QString::fromLatin1(node)))
            return QStringLiteral("no %1").arg(QString::fromLatin1(node));
    }
    for (const char *tool :
         {"mkfs.exfat", "fsck.exfat", "losetup", "mount.exfat-fuse", "umount", "blkid"}) {
        if (findProgram(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
    }
    return {};
}

MountedCardImage::MountedCardImage(const QString &imagePath, const QString &label, qint64 bytes)
{
    setUp(imagePath, label, bytes);
}

MountedCardImage::~MountedCardImage()
{
    remove(false);
    for (const QString &folder : m_createdFolders)
        QDir().rmdir(folder);
}

void MountedCardImage::remove(bool lazily)
{
    if (m_mounted)
        runProgram("umount",
                   lazily ? QStringList{"--lazy", m_mountPoint} : QStringList{m_mountPoint});
    m_mounted = false;
    if (!m_device.isEmpty())
        runProgram("losetup", {"--detach", m_device});
    m_device.clear();
}

QString MountedCardImage::uuid() const
{
    return runProgram("blkid", {"-p", "-o", "value", "-s", "UUID", m_device})
        .output.trimmed()
        .toUpper();
}

void MountedCardImage::setUp(const QString &imagePath, const QString &label, qint64 bytes)
{
    QFile image(imagePath);
    if (!image.open(QIODevice::WriteOnly) || !image.resize(bytes))
        return fail("cannot create the image file");
    image.close();
    if (runProgram("mkfs.exfat", {"-L", label, imagePath}).status != 0)
        return fail("mkfs.exfat failed");

    const ProcessRunner::Result attach = runProgram("losetup", {"--find", "--show", imagePath});
    if (attach.status != 0)
        return fail("losetup failed: " + attach.output);
    m_device = attach.output.trimmed();

    const QString userMedia = "/media/" + QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    m_mountPoint = userMedia + "/" + label;
    for (const QString &folder : {QStringLiteral("/media"), userMedia, m_mountPoint}) {
        if (QFileInfo::exists(folder))
            continue;
        if (!QDir().mkdir(folder))
            return fail("cannot create " + folder);
        m_createdFolders.prepend(folder);
    }
    // A card of the machine's own (or another test's) under the same label must stay untouched.
    if (QStorageInfo(m_mountPoint).rootPath() == m_mountPoint)
        return fail("something is already mounted at " + m_mountPoint + ": use another label");

    mount();
}

bool MountedCardImage::remountAt(const QString &label)
{
    if (m_device.isEmpty()) {
        fail("no device to mount");
        return false;
    }
    if (m_mounted && runProgram("umount", {m_mountPoint}).status != 0) {
        fail("cannot unmount " + m_mountPoint);
        return false;
    }
    m_mounted = false;
    const QString point = QFileInfo(m_mountPoint).absolutePath() + "/" + label;
    if (!QFileInfo::exists(point)) {
        if (!QDir().mkdir(point)) {
            fail("cannot create " + point);
            return false;
        }
        m_createdFolders.prepend(point);
    }
    if (QStorageInfo(point).rootPath() == point) {
        fail("something is already mounted at " + point + ": use another label");
        return false;
    }
    m_mountPoint = point;
    return mount();
}

bool MountedCardImage::mount()
{
    const ProcessRunner::Result mounted = runProgram("mount.exfat-fuse", {m_device, m_mountPoint});
    if (mounted.status != 0) {
        fail("mount.exfat-fuse failed: " + mounted.output);
        return false;
    }
    m_mounted = true;
    // Found now, so that a pull at a given moment costs one kill.
    m_daemon = 0;
    const QByteArray device = QFile::encodeName(m_device);
    const QByteArray point = QFile::encodeName(m_mountPoint);
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        QFile cmdline("/proc/" + entry + "/cmdline");
        if (!isPid || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> arguments = cmdline.readAll().split('\0');
        if (!arguments.isEmpty() && arguments.first().endsWith("exfat-fuse") &&
            arguments.contains(device) && arguments.contains(point)) {
            m_daemon = pid;
            break;
        }
    }
    return true;
}

bool MountedCardImage::killDaemon()
{
    if (!m_mounted || m_daemon <= 0)
        return false;
    const int fd = int(::syscall(SYS_pidfd_open, m_daemon, 0));
    const bool killed = ::kill(m_daemon, SIGKILL) == 0;
    // The daemon is no child of ours: awaited on its pidfd.
    if (fd >= 0) {
        pollfd ended{fd, POLLIN, 0};
        if (killed)
            ::poll(&ended, 1, 20000);
        ::close(fd);
    }
    m_daemon = 0;
    return killed;
}

bool MountedCardImage::repairAndRemount(QString *checkOutput)
{
    if (m_device.isEmpty()) {
        fail("no device to repair");
        return false;
    }
    if (m_mounted && runProgram("umount", {m_mountPoint}).status != 0)
        runProgram("umount", {"--lazy", m_mountPoint});
    m_mounted = false;
    // 0: clean, 1: errors corrected.
    const ProcessRunner::Result check = runProgram("fsck.exfat", {"-y", m_device});
    if (checkOutput)
        *checkOutput = check.output;
    if (check.status != 0 && check.status != 1) {
        fail("fsck.exfat failed: " + check.output);
        return false;
    }
    return mount();
}

void MountedCardImage::fail(const QString &why)
{
    ADD_FAILURE() << why.toStdString();
}

} // namespace quillo::test
