#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <sys/types.h>

namespace quillo::test {

// An exFAT card image attached to a loop device and mounted with exfat-fuse under
// /media/<user>/<label>, as a desktop mounts a card. Everything it set up is undone when it
// goes away, also after a failed assertion. Needs root, /dev/loop-control, /dev/fuse and the
// exFAT tools (fsck.exfat among them): unavailableReason() says why not, and callers skip with
// it.
class MountedCardImage
{
public:
    // Why this machine cannot mount a card image; empty when it can.
    static QString unavailableReason();
    // A label of its own for the running test: `prefix` and a number from the test's name, so
    // tests that ctest runs side by side mount on points of their own.
    static QString labelForRunningTest(const QString &prefix);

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

    // Puts a card taken away by remove() back: waits for what a lazy unmount left to end (its
    // FUSE daemon serves it until its last user lets go), then attaches the image again and
    // mounts it at the same place. A failure is added to the running test.
    bool reinsert();

    // Unmounts the card and mounts it again under /media/<user>/<label>, as a desktop does when
    // the card comes back under another name; the old mount point folder stays. A failure is
    // added to the running test.
    bool remountAt(const QString &label);

    // Pulls the card in the middle of whatever runs: kills the FUSE daemon serving the mount
    // (SIGKILL) and waits for its end. The mount stays, and every access to it fails ("Transport
    // endpoint is not connected") until repairAndRemount(). False when no daemon was found.
    bool killDaemon();
    // Puts the card back: unmounts what is left of the mount, waits until nothing holds the
    // device, repairs the file system with `fsck.exfat -y` and mounts it again at the same place.
    // A failure is added to the running test; `checkOutput` gets what the check printed.
    bool repairAndRemount(QString *checkOutput = nullptr);

private:
    void setUp(const QString &imagePath, const QString &label, qint64 bytes);
    void fail(const QString &why);
    bool mount();
    // Holds the mount point of `label` for this object's life against other test processes
    // of the machine (another CI run, a colleague's build): they wait for it, not fail.
    void holdMountPoint(const QString &label);
    void releaseMountPoints();
    // Whether something is mounted at `point`; a card left by a test process that died is
    // unmounted first.
    static bool isTaken(const QString &point);
    // Whether `point` is free, waiting for a card mounted there to go (kEventWaitMs at most).
    static bool waitUntilFree(const QString &point);

    // Whether the FUSE daemon `pid` ended within kEventWaitMs (or was gone already).
    static bool awaitEnd(pid_t pid);

    QString m_imagePath;
    QString m_device;
    QString m_mountPoint;
    QStringList m_createdFolders; // innermost first
    QStringList m_mountPointLabels;
    bool m_mounted = false;
    pid_t m_daemon = 0; // the FUSE daemon serving the mount
};

} // namespace quillo::test
