#include "core/ProcessRunner.h"
#include "core/VolumeScanner.h"
#include "support/TestTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <iostream>
#include <pwd.h>
#include <unistd.h>

namespace quillo {

namespace {

const QString kLabel = QStringLiteral("M8TEST");

QString findProgram(const QString &name)
{
    return QStandardPaths::findExecutable(
        name, {"/usr/sbin", "/usr/bin", "/sbin", "/bin", "/usr/local/sbin", "/usr/local/bin"});
}

// Why this machine cannot mount an exFAT image through a loop device and FUSE; empty if it can.
QString mountUnavailableReason()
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

ProcessRunner::Result run(const QString &program, const QStringList &arguments)
{
    return ProcessRunner::shared().run(findProgram(program), arguments);
}

// An exFAT image attached to a loop device and mounted under /media/<user>/<label>. Everything
// it set up is undone when it goes away, also after a failed assertion.
class MountedImage
{
public:
    explicit MountedImage(const QString &imagePath) { setUp(imagePath); }

    ~MountedImage()
    {
        if (m_mounted)
            run("umount", {m_mountPoint});
        if (!m_device.isEmpty())
            run("losetup", {"--detach", m_device});
        for (const QString &folder : m_createdFolders)
            QDir().rmdir(folder);
    }

    MountedImage(const MountedImage &) = delete;
    MountedImage &operator=(const MountedImage &) = delete;

    bool ok() const { return m_mounted; }
    const QString &device() const { return m_device; }
    const QString &mountPoint() const { return m_mountPoint; }

private:
    void setUp(const QString &imagePath)
    {
        QFile image(imagePath);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(32 * 1024 * 1024))
            return fail("cannot create the image file");
        image.close();
        if (run("mkfs.exfat", {"-L", kLabel, imagePath}).status != 0)
            return fail("mkfs.exfat failed");

        const ProcessRunner::Result attach = run("losetup", {"--find", "--show", imagePath});
        if (attach.status != 0)
            return fail("losetup failed: " + attach.output);
        m_device = attach.output.trimmed();

        const QString userMedia =
            "/media/" + QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
        m_mountPoint = userMedia + "/" + kLabel;
        for (const QString &folder : {QStringLiteral("/media"), userMedia, m_mountPoint}) {
            if (QFileInfo::exists(folder))
                continue;
            if (!QDir().mkdir(folder))
                return fail("cannot create " + folder);
            m_createdFolders.prepend(folder);
        }

        const ProcessRunner::Result mount = run("mount.exfat-fuse", {m_device, m_mountPoint});
        if (mount.status != 0)
            return fail("mount.exfat-fuse failed: " + mount.output);
        m_mounted = true;
    }

    void fail(const QString &why) { ADD_FAILURE() << why.toStdString(); }

    QString m_device;
    QString m_mountPoint;
    QStringList m_createdFolders; // innermost first
    bool m_mounted = false;
};

} // namespace

TEST(MountedCardTest, RealScannerRecognisesAMountedM8Card)
{
    if (const QString reason = mountUnavailableReason(); !reason.isEmpty()) {
        std::cout << "Cannot mount a card image here: " << reason.toStdString() << '\n';
        GTEST_SKIP() << reason.toStdString();
    }
    test::TestTree tree;
    MountedImage card(tree.path("card.img"));
    ASSERT_TRUE(card.ok());
    ASSERT_TRUE(QDir().mkpath(card.mountPoint() + "/System"));
    QFile marker(card.mountPoint() + "/System/STARTUP.m8s");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    const ProcessRunner::Result blkid =
        run("blkid", {"-p", "-o", "value", "-s", "UUID", card.device()});
    const QString uuid = blkid.output.trimmed().toUpper();
    ASSERT_EQ(blkid.status, 0);
    ASSERT_EQ(uuid.size(), 9); // exFAT serial, e.g. 6BFF-9663

    QSettings settings(tree.path("Quillo.conf"), QSettings::IniFormat);
    const VolumeScanner scanner(settings);
    const VolumeScanResult result = scanner.scan();
    const SDCard expected{card.mountPoint(), kLabel, uuid, SDCard::Kind::m8};
    EXPECT_TRUE(result.cards.contains(expected)) << result.cards.size() << " cards";
    EXPECT_EQ(scanner.reprobeCard(expected), expected);
    EXPECT_EQ(
        scanner.validateVolume(uuid),
        (VolumeScanner::ValidateResult{VolumeScanner::ValidateResult::Kind::found, expected}));

    // The probe sees a loop device: a disk image, neither internal nor removable.
    const DiskInfo info = DiskProbe::runDiskProbe(card.device());
    EXPECT_EQ(info, (DiskInfo{uuid, false, false, true, "exfat", kLabel}));
}

} // namespace quillo
