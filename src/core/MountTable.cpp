/*
 * Turns the kernel's mount table into entries and answers questions about them. Text flows from
 * read through parseMountInfo into a list of MountEntry, which volumes filters down to one entry
 * per block device and isMountPoint searches for a folder. A file that cannot be read raises
 * MountTableError, whereas text that libmount cannot parse as a whole gives an empty list.
 * mountPointOf and driveRoot work on path strings alone and do not look at the table. Nothing is
 * cached, so each call to read sees the table as it is then.
 */
#include "core/MountTable.h"

#include "core/Log.h"
#include "core/PathRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <libmount.h>
#include <memory>

namespace quillo::MountTable {

namespace {

// File systems that never hold a card even when their source is a block device node.
const QSet<QString> kPseudoFileSystems = {
    QStringLiteral("proc"),     QStringLiteral("sysfs"),      QStringLiteral("devtmpfs"),
    QStringLiteral("devpts"),   QStringLiteral("tmpfs"),      QStringLiteral("ramfs"),
    QStringLiteral("overlay"),  QStringLiteral("autofs"),     QStringLiteral("cgroup"),
    QStringLiteral("cgroup2"),  QStringLiteral("securityfs"), QStringLiteral("debugfs"),
    QStringLiteral("tracefs"),  QStringLiteral("configfs"),   QStringLiteral("fusectl"),
    QStringLiteral("mqueue"),   QStringLiteral("hugetlbfs"),  QStringLiteral("pstore"),
    QStringLiteral("bpf"),      QStringLiteral("nsfs"),       QStringLiteral("binfmt_misc"),
    QStringLiteral("squashfs"), // read-only images such as snap packages
};

bool isPreferredMountPoint(const QString &mountPoint)
{
    // The trailing slash matters: "/media" itself or "/media2/x" is not preferred.
    return mountPoint.startsWith(QLatin1String("/media/")) ||
           mountPoint.startsWith(QLatin1String("/run/media/"));
}

} // namespace

QList<MountEntry> parseMountInfo(const QByteArray &text)
{
    QList<MountEntry> entries;
    // fmemopen may refuse a zero-sized buffer, so empty text is answered before it.
    if (text.isEmpty())
        return entries;
    // The cast is needed because fmemopen takes a non-const pointer; mode "r" does not write
    // through it. The stream reads from the buffer of `text`, which outlives it here.
    std::unique_ptr<FILE, int (*)(FILE *)> stream(
        ::fmemopen(const_cast<char *>(text.constData()), size_t(text.size()), "r"), ::fclose);
    std::unique_ptr<libmnt_table, void (*)(libmnt_table *)> table(::mnt_new_table(),
                                                                  ::mnt_unref_table);
    if (!stream || !table)
        return entries;
    ::mnt_table_set_parser_errcb(table.get(), [](libmnt_table *, const char *, int line) {
        qCWarning(lcCore) << "Skipping unreadable mount table line" << line;
        return 1; // skip it, go on
    });
    if (::mnt_table_parse_stream(table.get(), stream.get(), "mountinfo") != 0)
        return entries;
    std::unique_ptr<libmnt_iter, void (*)(libmnt_iter *)> lines(::mnt_new_iter(MNT_ITER_FORWARD),
                                                                ::mnt_free_iter);
    libmnt_fs *fs = nullptr;
    // `fs` is borrowed from the table, so its strings are copied into QStrings before the table is
    // released.
    while (lines && ::mnt_table_next_fs(table.get(), lines.get(), &fs) == 0) {
        // libmount returns null for a field it does not have; that becomes an empty string.
        const auto field = [](const char *value) { return QString::fromUtf8(value ? value : ""); };
        const dev_t device = ::mnt_fs_get_devno(fs);
        entries.append({field(::mnt_fs_get_target(fs)), field(::mnt_fs_get_fstype(fs)),
                        field(::mnt_fs_get_source(fs)), ::mnt_fs_get_id(fs), major(device),
                        minor(device)});
    }
    return entries;
}

bool isBlockDeviceNode(const QString &path)
{
    struct stat info;
    return path.startsWith(QLatin1Char('/')) &&
           ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISBLK(info.st_mode);
}

QList<MountedVolume> volumes(const QList<MountEntry> &entries,
                             const std::function<bool(const QString &)> &isBlockDevice)
{
    // Collected in a pass of its own, since a mount of the root device may be listed before "/".
    // With /dev/sda2 at "/" and also at "/home", both lines are left out.
    QSet<QString> rootDevices;
    for (const MountEntry &entry : entries) {
        if (entry.mountPoint == QLatin1String("/"))
            rootDevices.insert(entry.source);
    }

    QList<MountedVolume> result;
    for (const MountEntry &entry : entries) {
        if (rootDevices.contains(entry.source) || kPseudoFileSystems.contains(entry.fileSystemType))
            continue;
        if (QFileInfo(entry.mountPoint).fileName().startsWith(QLatin1Char('.')))
            continue;
        const auto known = std::find_if(result.begin(), result.end(), [&](const MountedVolume &v) {
            return v.device == entry.source;
        });
        // A device already in the result keeps its place in the list and at most changes its path.
        // With /dev/sdb1 at "/mnt/a" and then at "/media/ann/CARD", the path becomes the latter; a
        // further mount under /media/ does not replace it.
        if (known != result.end()) {
            if (!isPreferredMountPoint(known->mountPath) && isPreferredMountPoint(entry.mountPoint))
                known->mountPath = entry.mountPoint;
            continue;
        }
        // Asked last, so the default check calls stat just for sources that passed the string
        // tests and are not yet in the result.
        if (!isBlockDevice(entry.source))
            continue;
        result.append({entry.mountPoint, entry.source});
    }
    return result;
}

QList<MountEntry> read(const QString &path)
{
    QFile file(path);
    // The proc file reports no size: read it to the end rather than by its size.
    if (!file.open(QIODevice::ReadOnly))
        throw MountTableError("Cannot read the mount table " + path.toStdString() + ": " +
                              file.errorString().toStdString());
    const QByteArray text = file.readAll();
    // readAll returns what it got even when reading fails partway, so the error state has to be
    // checked before a cut-off table is parsed.
    if (file.error() != QFileDevice::NoError)
        throw MountTableError("Cannot read the mount table " + path.toStdString() + ": " +
                              file.errorString().toStdString());
    return parseMountInfo(text);
}

QString mountPointOf(const QString &path, const QStringList &mountPoints)
{
    const QString cleanPath = QDir::cleanPath(path);
    QString best;
    for (const QString &candidate : mountPoints) {
        const QString mountPoint = QDir::cleanPath(candidate);
        // For "/media/ann/CARD/DCIM", both "/" and "/media/ann/CARD" match and the longer one
        // wins. An empty candidate matches nothing, as isAtOrBelow refuses an empty root.
        if (PathRules::isAtOrBelow(cleanPath, mountPoint) && mountPoint.size() > best.size())
            best = mountPoint;
    }
    return best;
}

QString driveRoot(const QString &path)
{
    // Cleaning first resolves "..": "/mnt/A/../B" gives the pieces "mnt" and "B", hence "/mnt/B".
    const QStringList pieces = QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts);
    qsizetype depth = 0;
    if (pieces.size() >= 2 && pieces[0] == u"mnt")
        depth = 2;
    else if (pieces.size() >= 3 && pieces[0] == u"media")
        depth = 3;
    else if (pieces.size() >= 4 && pieces[0] == u"run" && pieces[1] == u"media")
        depth = 4;
    // "mnt/X" splits into the same pieces as "/mnt/X", so the leading slash has to be checked on
    // the path itself.
    if (depth == 0 || !path.startsWith(u'/'))
        return QString();
    // "/run/media/ann/CARD/DCIM" has five pieces and depth 4, which gives "/run/media/ann/CARD".
    return u'/' + pieces.first(depth).join(u'/');
}

bool isMountPoint(const QString &folder, const QString &mountInfoPath)
{
    try {
        const QString wanted = QDir::cleanPath(folder);
        const QList<MountEntry> entries = read(mountInfoPath);
        return std::any_of(entries.begin(), entries.end(), [&](const MountEntry &entry) {
            // Both sides are cleaned, so a trailing slash on `folder` does not hide a match.
            return QDir::cleanPath(entry.mountPoint) == wanted;
        });
    } catch (const MountTableError &) {
        return false;
    }
}

} // namespace quillo::MountTable
