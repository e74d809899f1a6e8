#pragma once

#include "core/MountTable.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

namespace quillo {

// Watches the kernel's mount table and reports each mount point that appears or goes away
// through VolumeEvents. The kernel marks the table file with POLLPRI after every change; the
// watcher then reads the table again and compares it with the one it read before. Lives on
// the thread that made it (the GUI thread), and watches from construction to destruction.
class MountWatcher : public QObject
{
public:
    // What changed between two readings of the table, in table order.
    struct Changes {
        QStringList mounted;
        QStringList unmounted;

        friend bool operator==(const Changes &, const Changes &) = default;
    };

    explicit MountWatcher(const QString &mountInfoPath = MountTable::kMountInfoPath,
                          QObject *parent = nullptr);
    ~MountWatcher() override;

    // False when the table could not be opened: no events will come.
    bool isWatching() const { return m_notifier != nullptr; }

    // Mount points that gained a mount from `before` to `after` are mounted, those that lost
    // one are unmounted. A point holds as many mounts as it is listed times, so a file system
    // stacked on an occupied mount point, or taken off it, counts too.
    static Changes compare(const QList<MountEntry> &before, const QList<MountEntry> &after);
    // Posts `changes` through VolumeEvents: the unmounts first, then the mounts.
    static void post(const Changes &changes);

private:
    void tableChanged();

    QString m_path;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QList<MountEntry> m_table;
};

} // namespace quillo
