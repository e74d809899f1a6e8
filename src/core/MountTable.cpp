#include "core/MountTable.h"

#include "core/Log.h"
#include "core/PathRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>

#include <algorithm>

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

bool isOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}

bool isPreferredMountPoint(const QString &mountPoint)
{
    return mountPoint.startsWith(QLatin1String("/media/")) ||
           mountPoint.startsWith(QLatin1String("/run/media/"));
}

} // namespace

QString decodeField(QByteArrayView field)
{
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size() && isOctalDigit(field[i + 1]) &&
            isOctalDigit(field[i + 2]) && isOctalDigit(field[i + 3])) {
            const int value =
                (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (value <= 0xFF) {
                bytes.append(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        bytes.append(c);
    }
    return QString::fromUtf8(bytes);
}

QList<MountEntry> parseMountInfo(const QByteArray &text)
{
    QList<MountEntry> entries;
    for (const QByteArray &line : text.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QList<QByteArray> fields = line.split(' ');
        fields.removeAll(QByteArray());
        // Six fixed fields, optional tags, "-", then type, source and super options.
        qsizetype separator = -1;
        for (qsizetype i = 6; i < fields.size(); ++i) {
            if (fields[i] == "-") {
                separator = i;
                break;
            }
        }
        if (separator < 0 || separator + 2 >= fields.size()) {
            qCWarning(lcCore) << "Skipping unreadable mount table line:" << line;
            continue;
        }
        bool idRead = false;
        const int mountID = fields[0].toInt(&idRead);
        const QList<QByteArray> device = fields[2].split(':');
        bool majorRead = false;
        bool minorRead = false;
        const quint32 major = device.size() == 2 ? device[0].toUInt(&majorRead) : 0;
        const quint32 minor = device.size() == 2 ? device[1].toUInt(&minorRead) : 0;
        if (!idRead || !majorRead || !minorRead) {
            qCWarning(lcCore) << "Skipping unreadable mount table line:" << line;
            continue;
        }
        entries.append({decodeField(fields[4]), decodeField(fields[separator + 1]),
                        decodeField(fields[separator + 2]), mountID, major, minor});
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
        if (known != result.end()) {
            if (!isPreferredMountPoint(known->mountPath) && isPreferredMountPoint(entry.mountPoint))
                known->mountPath = entry.mountPoint;
            continue;
        }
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
        if (PathRules::isAtOrBelow(cleanPath, mountPoint) && mountPoint.size() > best.size())
            best = mountPoint;
    }
    return best;
}

QString driveRoot(const QString &path)
{
    const QStringList pieces = QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts);
    qsizetype depth = 0;
    if (pieces.size() >= 2 && pieces[0] == u"mnt")
        depth = 2;
    else if (pieces.size() >= 3 && pieces[0] == u"media")
        depth = 3;
    else if (pieces.size() >= 4 && pieces[0] == u"run" && pieces[1] == u"media")
        depth = 4;
    if (depth == 0 || !path.startsWith(u'/'))
        return QString();
    return u'/' + pieces.first(depth).join(u'/');
}

bool isMountPoint(const QString &folder, const QString &mountInfoPath)
{
    try {
        const QString wanted = QDir::cleanPath(folder);
        const QList<MountEntry> entries = read(mountInfoPath);
        return std::any_of(entries.begin(), entries.end(), [&](const MountEntry &entry) {
            return QDir::cleanPath(entry.mountPoint) == wanted;
        });
    } catch (const MountTableError &) {
        return false;
    }
}

} // namespace quillo::MountTable
