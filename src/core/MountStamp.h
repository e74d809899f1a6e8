#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace quillo {

// What tells one mount of a volume from any other while it stays mounted: read from
// /proc/self/mountinfo, statx and statfs. A plain value.
struct MountStamp {
    int mountID = 0;           // mountinfo's ID; the kernel may reuse it after an unmount
    quint64 uniqueMountID = 0; // never reused; 0 where the kernel does not tell it
    quint64 device = 0;        // mountinfo's MAJ:MIN as a dev_t
    quint64 fileSystemID = 0;  // statfs f_fsid
    quint64 sourceDevice = 0;  // st_rdev of the mount's source device node; 0 without one

    // The stamp of the mount whose mount point is `mountPath` itself (the top one when several
    // are stacked there). Nothing when no mount sits exactly there, the path now leads into
    // another mount, or the facts cannot be read.
    static std::optional<MountStamp>
    of(const QString &mountPath,
       const QString &mountInfoPath = QStringLiteral("/proc/self/mountinfo"));

    friend bool operator==(const MountStamp &, const MountStamp &) = default;
};

// Tells whether anything was mounted or unmounted since the last look, by polling the
// mount table for its change event. Without a readable table every look reports a change.
class MountTableChanges
{
public:
    MountTableChanges();
    ~MountTableChanges();
    MountTableChanges(const MountTableChanges &) = delete;
    MountTableChanges &operator=(const MountTableChanges &) = delete;

    // True when the table changed since construction or the previous call. Never blocks.
    bool changedSinceLastLook();

private:
    int m_fd = -1;
};

} // namespace quillo
