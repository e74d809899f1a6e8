/*
 * Makes an exFAT image file, attaches it to a loop device and mounts it through a FUSE daemon,
 * then lets a test pull, move, break and repair that card. Setting up runs in a fixed order:
 * image, loop device, mount point lock, folder, wait for a free point, mount. Two pieces of state
 * steer the later calls: whether the card counts as mounted, and the loop device name, which is
 * empty once the card is taken away. The external tools do the work, and a step that fails is
 * reported to the running test instead of thrown.
 */
#include "support/MountedCardImage.h"

#include "core/ProcessRunner.h"
#include "support/MachineLock.h"
#include "support/PollUntil.h"
#include "support/SystemProgram.h"
#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <pwd.h>
#include <unistd.h>

namespace quillo::test {

// Needs a running test, as current_test_info() is null outside one. The number is below 100000, so
// two names can share it; cards with equal labels then take turns through the mount point lock.
QString MountedCardImage::labelForRunningTest(const QString &prefix)
{
    const QString name =
        QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    return prefix + QString::number(qHash(name) % 100000);
}

QString MountedCardImage::unavailableReason()
{
    // Checks run from the cheapest need to the tools, and the first one unmet is the reason given.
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
    // A failure inside setUp() returns early but the object still exists, so the destructor undoes
    // whatever was done by then, such as a loop device attached without a mount.
    setUp(imagePath, label, bytes);
}

MountedCardImage::~MountedCardImage()
{
    // The order matters: a folder can be removed only after its unmounting, and the lock goes last
    // so that the next process finds the mount point already cleared.
    remove(false);
    for (const QString &folder : m_createdFolders)
        QDir().rmdir(folder);
    releaseMountPoints();
}

namespace {

// The mount point locks this process holds: label -> (lock, holders). A flock is held per open
// file, so a second card of the same label in this process shares the first's.
std::map<QString, std::pair<std::unique_ptr<MachineLock>, int>> &heldMountPoints()
{
    static std::map<QString, std::pair<std::unique_ptr<MachineLock>, int>> held;
    return held;
}

} // namespace

void MountedCardImage::holdMountPoint(const QString &label)
{
    auto &held = heldMountPoints();
    if (const auto found = held.find(label); found != held.end()) {
        // The label is noted once for each hold, so an object that takes the same label twice also
        // gives it back twice.
        ++found->second.second;
        m_mountPointLabels.append(label);
        return;
    }
    auto lock = std::make_unique<MachineLock>("/tmp/quillo-test-card-" + label.toUtf8() + ".lock");
    // Without a lock file the card goes on unlocked, and no label is noted, so nothing is counted
    // down later.
    if (!lock->held())
        return;
    held[label] = {std::move(lock), 1};
    m_mountPointLabels.append(label);
}

void MountedCardImage::releaseMountPoints()
{
    auto &held = heldMountPoints();
    for (const QString &label : std::as_const(m_mountPointLabels)) {
        const auto found = held.find(label);
        // The last holder's erase destroys the MachineLock, which deletes the lock file and lets a
        // waiting process in.
        if (found != held.end() && --found->second.second == 0)
            held.erase(found);
    }
    m_mountPointLabels.clear();
}

bool MountedCardImage::isTaken(const QString &point)
{
    const QStorageInfo mounted(point);
    // For a plain folder QStorageInfo answers with the root of the file system around it, so the
    // two paths are equal only when something is mounted right here.
    if (mounted.rootPath() != point)
        return false;
    // With the mount point's lock held, a test card still mounted there is one whose test
    // process died (a CTest time-out kills it): its image is deleted. Taken away, as a pull.
    const QString device = QString::fromLocal8Bit(mounted.device());
    if (!device.startsWith(QStringLiteral("/dev/loop")))
        return true;
    // Cuts off "/dev/": /dev/loop7 is looked up as /sys/block/loop7/loop/backing_file.
    QFile backing("/sys/block/" + device.mid(5) + "/loop/backing_file");
    if (!backing.open(QIODevice::ReadOnly))
        return true;
    const QString image = QString::fromLocal8Bit(backing.readAll().trimmed());
    // The kernel adds " (deleted)" to the path of an unlinked backing file. Both marks are
    // required, so a loop mount from elsewhere, or one whose image still exists, counts as taken
    // and is left alone.
    if (!image.contains(QStringLiteral("/QuilloTests-")) || !image.endsWith(u" (deleted)"))
        return true;
    runProgram("umount", {"--lazy", point});
    runProgram("losetup", {"--detach", device});
    // Looks again instead of assuming success: the unmount may have failed, or another mount may
    // lie beneath the one removed.
    return QStorageInfo(point).rootPath() == point;
}

bool MountedCardImage::waitUntilFree(const QString &point)
{
    // A test process that predates the lock may hold it still: its card goes when it ends.
    // The mount table signals every change on /proc/self/mountinfo.
    const int table = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    QElapsedTimer waited;
    waited.start();
    // The table is opened before this first look, so a mount change that comes right after it
    // still wakes poll().
    bool taken = isTaken(point);
    // If the table could not be opened there is nothing to wait on, and the first look decides.
    while (taken && table >= 0 && waited.elapsed() < kEventWaitMs) {
        pollfd change{table, POLLPRI, 0};
        ::poll(&change, 1, int(kEventWaitMs - waited.elapsed()));
        taken = isTaken(point);
    }
    if (table >= 0)
        ::close(table);
    return !taken;
}

void MountedCardImage::remove(bool lazily)
{
    // Unmounting comes before detaching, because the mount uses the device. The image path, mount
    // point and daemon pid are kept for reinsert(), and a second call finds nothing left to do.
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
    // With -p blkid probes the device itself and not its cache, so the answer is current. The
    // device must still be attached.
    return runProgram("blkid", {"-p", "-o", "value", "-s", "UUID", m_device})
        .output.trimmed()
        .toUpper();
}

void MountedCardImage::setUp(const QString &imagePath, const QString &label, qint64 bytes)
{
    m_imagePath = imagePath;
    QFile image(imagePath);
    // mkfs.exfat formats the file at the size it has, so the size is set first.
    if (!image.open(QIODevice::WriteOnly) || !image.resize(bytes))
        return fail("cannot create the image file");
    image.close();
    if (runProgram("mkfs.exfat", {"-L", label, imagePath}).status != 0)
        return fail("mkfs.exfat failed");

    // Takes the first free loop device and prints its name, which is the only way to learn which
    // one it was.
    const ProcessRunner::Result attach = runProgram("losetup", {"--find", "--show", imagePath});
    if (attach.status != 0)
        return fail("losetup failed: " + attach.output);
    m_device = attach.output.trimmed();

    // Taken before the folder is made and the point is checked, so that two test processes do not
    // both find it free and mount there.
    holdMountPoint(label);
    const QString userMedia = "/media/" + QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    m_mountPoint = userMedia + "/" + label;
    // /media/<user> stays: another process may be mounting a card of its own beneath it.
    if (!QDir().mkpath(userMedia))
        return fail("cannot create " + userMedia);
    if (!QFileInfo::exists(m_mountPoint)) {
        if (!QDir().mkdir(m_mountPoint))
            return fail("cannot create " + m_mountPoint);
        // Only a folder made here is noted for removal; one that was there before stays.
        m_createdFolders.prepend(m_mountPoint);
    }
    // A card of the machine's own (or another test's) under the same label must stay untouched.
    if (!waitUntilFree(m_mountPoint))
        return fail("something is already mounted at " + m_mountPoint + ": use another label");

    mount();
}

bool MountedCardImage::reinsert()
{
    if (m_mounted || !m_device.isEmpty()) {
        fail("the card was not taken away");
        return false;
    }
    // After a lazy unmount the old daemon may still serve open files from the image. Attaching
    // before it ends could have two mounts working on the same image.
    if (m_daemon > 0 && !awaitEnd(m_daemon)) {
        fail("the FUSE daemon of the card taken away did not end");
        return false;
    }
    m_daemon = 0;
    const ProcessRunner::Result attach = runProgram("losetup", {"--find", "--show", m_imagePath});
    if (attach.status != 0) {
        fail("losetup failed: " + attach.output);
        return false;
    }
    // The device may differ from the one before, so a name read from device() earlier no longer
    // counts.
    m_device = attach.output.trimmed();
    if (!waitUntilFree(m_mountPoint)) {
        fail("something is already mounted at " + m_mountPoint);
        return false;
    }
    return mount();
}

bool MountedCardImage::remountAt(const QString &label)
{
    if (m_device.isEmpty()) {
        fail("no device to mount");
        return false;
    }
    // A plain unmount is used, which fails while the card is in use. The card then still counts as
    // mounted, and remove() can try again.
    if (m_mounted && runProgram("umount", {m_mountPoint}).status != 0) {
        fail("cannot unmount " + m_mountPoint);
        return false;
    }
    m_mounted = false;
    // The old label's lock is kept as well until the object goes away.
    holdMountPoint(label);
    // The new point is a sibling of the old one: from /media/root/A, label B gives /media/root/B.
    const QString point = QFileInfo(m_mountPoint).absolutePath() + "/" + label;
    if (!QFileInfo::exists(point)) {
        if (!QDir().mkdir(point)) {
            fail("cannot create " + point);
            return false;
        }
        m_createdFolders.prepend(point);
    }
    if (!waitUntilFree(point)) {
        fail("something is already mounted at " + point + ": use another label");
        return false;
    }
    // Changed only once the new point is known to be free.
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
        // The kernel separates arguments with zero bytes. Comparing whole arguments keeps
        // /dev/loop1 from matching a daemon that serves /dev/loop10. If none matches, the mount
        // still succeeds and only killDaemon() reports false.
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
    // Opened before the kill, so that it refers to this very process even if its pid is reused
    // afterwards.
    const int fd = int(::syscall(SYS_pidfd_open, m_daemon, 0));
    const bool killed = ::kill(m_daemon, SIGKILL) == 0;
    // The daemon is no child of ours: awaited on its pidfd.
    if (fd >= 0) {
        pollfd ended{fd, POLLIN, 0};
        if (killed)
            ::poll(&ended, 1, 20000);
        ::close(fd);
    }
    // The card still counts as mounted, since the dead mount stays in place and has to be
    // unmounted later. A second call returns false.
    m_daemon = 0;
    return killed;
}

bool MountedCardImage::awaitEnd(pid_t pid)
{
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    // ESRCH means that the process is already gone, which counts as ended; other errors do not.
    if (fd < 0)
        return errno == ESRCH;
    pollfd ended{fd, POLLIN, 0};
    const bool done = ::poll(&ended, 1, kEventWaitMs) == 1;
    ::close(fd);
    return done;
}

bool MountedCardImage::repairAndRemount(QString *checkOutput)
{
    if (m_device.isEmpty()) {
        fail("no device to repair");
        return false;
    }
    // A mount that refuses the plain unmount is detached lazily, and the wait below covers what
    // still uses it.
    if (m_mounted && runProgram("umount", {m_mountPoint}).status != 0)
        runProgram("umount", {"--lazy", m_mountPoint});
    m_mounted = false;
    // The check opens the device exclusively. A mount namespace made while the card was mounted
    // holds a copy of its mount, and the device with it, until it drops that copy.
    const QByteArray device = QFile::encodeName(m_device);
    const bool free = pollUntil([&device] {
        const int fd = ::open(device.constData(), O_RDONLY | O_EXCL | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        // O_EXCL on a block device gives EBUSY while it is in use. Any other error ends the wait
        // too and leaves it to fsck.exfat to report the trouble.
        return fd >= 0 || errno != EBUSY;
    });
    if (!free) {
        fail("the card's device " + m_device + " stays busy after its unmounting");
        return false;
    }
    // 0: clean, 1: errors corrected.
    const ProcessRunner::Result check = runProgram("fsck.exfat", {"-y", m_device});
    // Handed over before the status is judged, so the caller has the output of a failed check too.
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
    // Marks the test as failed without ending it, so callers must return by themselves.
    ADD_FAILURE() << why.toStdString();
}

} // namespace quillo::test
