#pragma once

#include <QString>

namespace quillo::test {

// A drive that takes more than it can keep: a 256 MiB ext4 file system on a loop device whose
// image lies on an 8 MiB tmpfs. Writes land in memory as usual; writing them out to the drive
// fails (ENOSPC, EIO) once the image is full, as on a failing card or stick, and a sync reports
// it whether the kernel wrote out before it or not. Nothing writes in the background (no
// journal, no inode table zeroing) and errors never turn the file system read-only. Everything it
// set up is undone when it goes away. Needs root, /dev/loop-control, losetup and mkfs.ext4:
// unavailableReason() says why not, and callers skip with it.
class FailingDrive
{
public:
    // More than the drive can keep; a little less than that is safe.
    static constexpr qint64 kKeptBytes = 8 * 1024 * 1024;

    // Why this machine cannot make one; empty when it can.
    static QString unavailableReason();

    // Sets the drive up in the (existing, empty) folder `work`; a failure is added to the
    // running test and ok() is false.
    explicit FailingDrive(const QString &work);
    ~FailingDrive();

    FailingDrive(const FailingDrive &) = delete;
    FailingDrive &operator=(const FailingDrive &) = delete;

    bool ok() const { return m_mounted; }
    // Where the drive's file system is mounted.
    const QString &root() const { return m_root; }

private:
    void setUp(const QString &work);
    void fail(const QString &why);

    QString m_backing;
    QString m_device;
    QString m_root;
    bool m_backingMounted = false;
    bool m_mounted = false;
};

} // namespace quillo::test
