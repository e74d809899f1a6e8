/*
 * Turns each change of the mount table into unmount and mount events. The constructor stores a
 * first reading as the baseline and sets a notifier on the open file. Each activation reads the
 * table afresh, compares it with the stored one by counting mounts per path, replaces the baseline
 * and posts the differences.
 */
#include "platform/MountWatcher.h"

#include "platform/Log.h"
#include "platform/VolumeEvents.h"

#include <QFile>
#include <QHash>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quillo {

namespace {

QHash<QString, int> countMountPoints(const QList<MountEntry> &table)
{
    QHash<QString, int> counts;
    for (const MountEntry &entry : table)
        ++counts[entry.mountPoint];
    return counts;
}

// The mount points of `table` whose count in `from` is below their count in `to`, once each.
QStringList gained(const QList<MountEntry> &table, const QHash<QString, int> &from,
                   const QHash<QString, int> &to)
{
    QStringList points;
    for (const MountEntry &entry : table) {
        // A path missing from a hash counts as 0. A path going from 0 to 2 mounts is listed twice
        // in `table` but reported once.
        if (from.value(entry.mountPoint) < to.value(entry.mountPoint) &&
            !points.contains(entry.mountPoint))
            points.append(entry.mountPoint);
    }
    return points;
}

} // namespace

MountWatcher::MountWatcher(const QString &mountInfoPath, QObject *parent)
    : QObject(parent), m_path(mountInfoPath)
{
    try {
        m_table = MountTable::read(m_path);
    } catch (const MountTableError &error) {
        // Leaves `m_notifier` null, so `isWatching` returns false.
        qCWarning(lcPlatform) << "Not watching for mounts:" << error.what();
        return;
    }
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        qCWarning(lcPlatform) << "Not watching for mounts: cannot open" << m_path << ":"
                              << std::strerror(errno);
        return;
    }
    // The table file is always readable; a change shows only as an exceptional condition.
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &MountWatcher::tableChanged);
}

MountWatcher::~MountWatcher()
{
    // The notifier must go before its descriptor closes; as a child it would otherwise outlive the
    // close.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

MountWatcher::Changes MountWatcher::compare(const QList<MountEntry> &before,
                                            const QList<MountEntry> &after)
{
    const QHash<QString, int> oldCounts = countMountPoints(before);
    const QHash<QString, int> newCounts = countMountPoints(after);
    // Losses are gains with the counts swapped, looked up in `before` because a vanished path is
    // absent from `after`.
    return {gained(after, oldCounts, newCounts), gained(before, newCounts, oldCounts)};
}

void MountWatcher::tableChanged()
{
    QList<MountEntry> table;
    try {
        table = MountTable::read(m_path);
    } catch (const MountTableError &error) {
        qCWarning(lcPlatform) << "Cannot read the changed mount table:" << error.what();
        // The old baseline stays, so the next successful reading also reports this change.
        return;
    }
    const Changes changes = compare(m_table, table);
    // Stored before posting, so a handler that re-enters the event loop compares against the new
    // table.
    m_table = std::move(table);
    post(changes);
}

void MountWatcher::post(const Changes &changes)
{
    VolumeEvents &events = VolumeEvents::instance();
    for (const QString &mountPoint : changes.unmounted)
        Q_EMIT events.didUnmount(mountPoint);
    for (const QString &mountPoint : changes.mounted)
        Q_EMIT events.didMount(mountPoint);
}

} // namespace quillo
