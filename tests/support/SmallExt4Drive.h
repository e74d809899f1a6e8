#pragma once

#include <QString>
#include <QtGlobal>

namespace quillo::test {

// A small real drive: an ext4 image file of a given size on a loop device, mounted on a folder
// of the test's tree, so that a write runs out of room as on a full backup drive. Taken away
// when it goes, also after a failed assertion. Needs root, /dev/loop-control, losetup and
// mkfs.ext4: unavailableReason() says why not, and callers skip with it.
class SmallExt4Drive
{
public:
    static QString unavailableReason();

    // Makes `image` of `bytes`, formats it and mounts it on `root` (made when missing); a
    // failure is added to the running test and ok() is false.
    SmallExt4Drive(const QString &image, const QString &root, qint64 bytes);
    ~SmallExt4Drive();

    SmallExt4Drive(const SmallExt4Drive &) = delete;
    SmallExt4Drive &operator=(const SmallExt4Drive &) = delete;

    bool ok() const { return m_mounted; }
    // The room left to an unprivileged writer; -1 when it cannot be read.
    qint64 freeBytes() const;
    // Fills the drive until `leave` bytes are free, with the file `path` on it.
    bool fillLeaving(const QString &path, qint64 leave) const;

private:
    QString m_root;
    QString m_device;
    bool m_mounted = false;
};

} // namespace quillo::test
