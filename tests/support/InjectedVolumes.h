#pragma once

#include "core/DiskProbe.h"
#include "core/VolumeScanner.h"

#include <QHash>
#include <QList>

#include <mutex>
#include <stdexcept>

namespace quillo::test {

// A mount list the test controls (this machine has no card reader): folders reported as mounted
// volumes, each answering the disk probe with the facts given. The scanner's worker reads it
// under the same lock the test writes it with.
class InjectedVolumes
{
public:
    // Scanner options fed from this list; removable disks count as other cards.
    VolumeScanner::Options scannerOptions()
    {
        VolumeScanner::Options options;
        options.volumesProvider = [this] {
            const std::lock_guard guard(m_mutex);
            return m_volumes;
        };
        options.diskInfoProvider = [this](const MountedVolume &volume, std::stop_token) {
            const std::lock_guard guard(m_mutex);
            const auto answer = m_disks.constFind(volume.mountPath);
            if (answer == m_disks.cend())
                throw std::runtime_error("no answer");
            return *answer;
        };
        options.otherCardClassifier = [](const QString &, const DiskInfo &info) {
            return info.isRemovable;
        };
        return options;
    }

    // A removable FAT card at `path` with this UUID and volume name.
    static DiskInfo fatCard(const QString &uuid, const QString &name)
    {
        return DiskInfo{uuid, false, true, false, QStringLiteral("msdos"), name};
    }

    void mount(const QString &path, const QString &device, const DiskInfo &disk)
    {
        const std::lock_guard guard(m_mutex);
        m_volumes.append({path, device});
        m_disks.insert(path, disk);
    }
    // The disk answer alone, for a volume mounted later or never.
    void setDisk(const QString &path, const DiskInfo &disk)
    {
        const std::lock_guard guard(m_mutex);
        m_disks.insert(path, disk);
    }
    // Lists the volume without changing its disk answer.
    void list(const MountedVolume &volume)
    {
        const std::lock_guard guard(m_mutex);
        m_volumes.append(volume);
    }
    void unmount(const QString &path)
    {
        const std::lock_guard guard(m_mutex);
        m_volumes.removeIf([&](const MountedVolume &v) { return v.mountPath == path; });
    }
    void unmountAll()
    {
        const std::lock_guard guard(m_mutex);
        m_volumes.clear();
    }

private:
    std::mutex m_mutex;
    QList<MountedVolume> m_volumes;
    QHash<QString, DiskInfo> m_disks;
};

} // namespace quillo::test
