#include "support/MountedCardImage.h"

#include "core/ProcessRunner.h"
#include "support/SystemProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace quillo::test {

QString MountedCardImage::unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("not running as root");
    for (const char *node : {"/dev/loop-control", "/dev/fuse"}) {
        if (!QFileInfo::exists(QString::fromLatin1(node)))
            return QStringLiteral("no %1").arg(QString::fromLatin1(node));
    }
    for (const char *tool : {"mkfs.exfat", "losetup", "mount.exfat-fuse", "umount", "blkid"}) {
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

    const ProcessRunner::Result mount = runProgram("mount.exfat-fuse", {m_device, m_mountPoint});
    if (mount.status != 0)
        return fail("mount.exfat-fuse failed: " + mount.output);
    m_mounted = true;
}

void MountedCardImage::fail(const QString &why)
{
    ADD_FAILURE() << why.toStdString();
}

} // namespace quillo::test
