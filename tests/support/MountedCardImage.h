#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace quillo::test {

// An exFAT card image attached to a loop device and mounted with exfat-fuse under
// /media/<user>/<label>, as a desktop mounts a card. Everything it set up is undone when it
// goes away, also after a failed assertion. Needs root, /dev/loop-control, /dev/fuse and the
// exFAT tools: unavailableReason() says why not, and callers skip with it.
class MountedCardImage
{
public:
    // Why this machine cannot mount a card image; empty when it can.
    static QString unavailableReason();

    // Creates an image of `bytes` (32 MiB unless given) at `imagePath` labelled `label` and
    // mounts it; a failure is added to the running test and ok() is false.
    MountedCardImage(const QString &imagePath, const QString &label,
                     qint64 bytes = 32 * 1024 * 1024);
    ~MountedCardImage();

    MountedCardImage(const MountedCardImage &) = delete;
    MountedCardImage &operator=(const MountedCardImage &) = delete;

    bool ok() const { return m_mounted; }
    const QString &device() const { return m_device; }
    const QString &mountPoint() const { return m_mountPoint; }
    // The file system UUID as blkid reports it, upper case (an exFAT serial such as 6BFF-9663).
    QString uuid() const;
    // Takes the card away as a pulled card goes: unmounted (lazily: detached while in use,
    // as `umount -l` does) and its loop device released; the mount point folder stays.
    void remove(bool lazily);

private:
    void setUp(const QString &imagePath, const QString &label, qint64 bytes);
    void fail(const QString &why);

    QString m_device;
    QString m_mountPoint;
    QStringList m_createdFolders; // innermost first
    bool m_mounted = false;
};

} // namespace quillo::test
