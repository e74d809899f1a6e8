#include "core/FileOps.h"
#include "core/ProcessRunner.h"
#include "edits/staging/EditStagingService.h"
#include "support/SystemProgram.h"

#include "EditStagingFixture.h"
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>

namespace quillo {
namespace {

// A small ext4 drive: an image file of `bytes` on a loop device, mounted on a folder of the
// test's tree and taken away with it. Needs root, /dev/loop-control, losetup and mkfs.ext4.
class SmallExt4Drive
{
public:
    static QString unavailableReason()
    {
        if (::geteuid() != 0)
            return QStringLiteral("not running as root");
        if (!QFileInfo::exists(QStringLiteral("/dev/loop-control")))
            return QStringLiteral("no /dev/loop-control");
        for (const char *tool : {"losetup", "mkfs.ext4"}) {
            if (test::findProgram(QString::fromLatin1(tool)).isEmpty())
                return QString::fromLatin1(tool) + QStringLiteral(" is not installed");
        }
        return {};
    }

    SmallExt4Drive(const QString &image, const QString &root, qint64 bytes) : m_root(root)
    {
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(bytes) || !QDir().mkpath(root)) {
            ADD_FAILURE() << "cannot create the image or its mount point";
            return;
        }
        file.close();
        const ProcessRunner::Result format = test::runProgram("mkfs.ext4", {"-q", image});
        const ProcessRunner::Result attach =
            test::runProgram("losetup", {"--find", "--show", image});
        if (format.status != 0 || attach.status != 0) {
            ADD_FAILURE() << (format.output + attach.output).toStdString();
            return;
        }
        m_device = attach.output.trimmed();
        if (::mount(QFile::encodeName(m_device).constData(), QFile::encodeName(root).constData(),
                    "ext4", 0, nullptr) != 0) {
            ADD_FAILURE() << "cannot mount " << m_device.toStdString() << ": "
                          << FileOps::systemText(errno).toStdString();
            return;
        }
        m_mounted = true;
    }

    ~SmallExt4Drive()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_root).constData(), MNT_DETACH);
        if (!m_device.isEmpty())
            test::runProgram("losetup", {"--detach", m_device});
    }

    SmallExt4Drive(const SmallExt4Drive &) = delete;
    SmallExt4Drive &operator=(const SmallExt4Drive &) = delete;

    bool ok() const { return m_mounted; }

    qint64 freeBytes() const
    {
        struct statvfs facts {
        };
        if (::statvfs(QFile::encodeName(m_root).constData(), &facts) != 0)
            return -1;
        return qint64(facts.f_bavail) * qint64(facts.f_frsize);
    }

private:
    QString m_root;
    QString m_device;
    bool m_mounted = false;
};

// The backup base on a drive without room for the render: the system's text, nothing changed;
// once room is made the same request stages once.
TEST(EditStagingFullDriveTest, AFullBackupDriveFailsWithTheSystemsTextAndChangesNothing)
{
    const QString reason = SmallExt4Drive::unavailableReason();
    if (!reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    test::TestTree tree;
    const QString root = tree.path("drive");
    SmallExt4Drive drive(tree.path("drive.img"), root, 16 * 1024 * 1024);
    ASSERT_TRUE(drive.ok());

    const QString base = root + "/Backups";
    const QString version = base + u'/' + test::kEditSet + u'/' + test::kEditVersion;
    const QString source =
        test::EditStagingFixture::wav(version + "/Samples/pad.wav", 44100 * 20, 44100, 1);
    EditManifestStore store(base);
    EditStagingService::Request request;
    request.source = source;
    request.range = {0, 20};
    request.originalDuration = 20;
    request.mode = EditMode::saveAsNew;
    request.sourceVersionFolder = test::kEditVersion;
    request.sourceRelativePath = "/Samples/pad.wav";
    request.backupRootName = test::kEditSet;
    request.dither = false;
    request.newestVersionURL = version;
    request.targetRelativePath = "/Samples/small.wav";
    request.range = {0, 1};
    EditStagingService::stage(request, store);

    // Leave less room than the 1.7 MB the full render needs.
    const QString filler = root + "/filler";
    const qint64 fill = drive.freeBytes() - 512 * 1024;
    ASSERT_GT(fill, 0);
    {
        QFile file(filler);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray block(1024 * 1024, 'x');
        for (qint64 written = 0; written < fill;)
            written +=
                file.write(block.constData(), std::min<qint64>(block.size(), fill - written));
    }
    const QString editsFolder = base + "/.edits/" + test::kEditSet;
    const auto snapshot = [&] {
        QFile manifest(editsFolder + "/manifest.json");
        manifest.open(QIODevice::ReadOnly);
        return std::pair(manifest.readAll(),
                         QDir(editsFolder + "/staged").entryList(QDir::Files | QDir::Hidden) +
                             QDir(editsFolder).entryList({".work-*"}, QDir::Dirs | QDir::Hidden));
    };
    const auto before = snapshot();

    request.targetRelativePath = "/Samples/pad_trim.wav";
    request.range = {0, 20};
    const QString failure =
        test::EditStagingFixture::failureOf([&] { EditStagingService::stage(request, store); });
    EXPECT_TRUE(failure.contains(FileOps::systemText(ENOSPC))) << failure.toStdString();
    EXPECT_EQ(snapshot(), before);

    ASSERT_TRUE(QFile::remove(filler));
    const QString staged = EditStagingService::stage(request, store);
    EXPECT_TRUE(QFileInfo::exists(staged));
    EXPECT_EQ(store.pendingEdits(test::kEditSet).size(), 2);
    EXPECT_EQ(
        test::EditStagingFixture::failureOf([&] { EditStagingService::stage(request, store); }),
        "A pending edit already targets this path.");
}

} // namespace
} // namespace quillo
