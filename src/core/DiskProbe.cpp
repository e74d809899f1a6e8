/*
 * Gathers the identity and kind of a block device from the output of lsblk, and from blkid where
 * that leaves gaps. runDiskProbe() drives the sequence: it runs lsblk, parses the JSON into a
 * DiskInfo, and returns early when UUID, file system and label are known; otherwise
 * fillFromBlkid() completes the empty fields. An empty string stands for "not known" throughout.
 * The argument builders and parsers work on plain values, so they need no device.
 */
#include "core/DiskProbe.h"

#include "core/Log.h"
#include "core/ProcessRunner.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillo::DiskProbe {

namespace {

QString stringField(const QJsonObject &node, QLatin1StringView key)
{
    // A null, a number or a missing key gives an empty string, which leaves the field open for
    // blkid.
    const QJsonValue value = node.value(key);
    return value.isString() ? value.toString() : QString();
}

// lsblk 2.37+ writes true/false; older versions write "1"/"0".
bool flagField(const QJsonObject &node, QLatin1StringView key)
{
    const QJsonValue value = node.value(key);
    if (value.isBool())
        return value.toBool();
    if (value.isString())
        return value.toString() == QLatin1String("1");
    if (value.isDouble())
        return value.toDouble() != 0;
    return false;
}

QString fileSystemName(const QString &type)
{
    // Used for both tools' answers so that they agree: "vfat" becomes "msdos", the name
    // plainFileSystemName() tests for, and others are only lower-cased.
    const QString lower = type.toLower();
    return lower == QLatin1String("vfat") ? QStringLiteral("msdos") : lower;
}

// Walks the device and the devices it sits on (lsblk --inverse lists those as children).
void collectChainFacts(const QJsonObject &node, DiskInfo &info)
{
    const QString name = stringField(node, QLatin1StringView("name"));
    // Names are full paths because of --paths, so the directory part is cut before the prefix
    // test: "/dev/mmcblk0p1" is tested as "mmcblk0p1".
    if (flagField(node, QLatin1StringView("rm")) || flagField(node, QLatin1StringView("hotplug")) ||
        QFileInfo(name).fileName().startsWith(QLatin1String("mmcblk")))
        info.isRemovable = true;
    if (stringField(node, QLatin1StringView("type")) == QLatin1String("loop"))
        info.isDiskImage = true;
    // The flags are only set, not cleared, so one removable or loop device anywhere in the chain
    // marks the whole result. A node without children gives an empty array, which ends the
    // recursion.
    const QJsonArray children = node.value(QLatin1StringView("children")).toArray();
    for (const QJsonValue child : children)
        collectChainFacts(child.toObject(), info);
}

// blkid's export format escapes shell-special characters with a backslash ("M8\ CARD").
QString unescapeExportValue(QStringView value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // The character after a backslash is taken literally, so a doubled backslash yields one. A
        // lone backslash at the end of the value is kept.
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size())
            ++i;
        result.append(value[i]);
    }
    return result;
}

} // namespace

QStringList lsblkArguments(const QString &device)
{
    // The parser relies on these options: --json for the format, --paths for the device name test
    // and --inverse for finding underlying devices as children. A new field must also be added to
    // the column list.
    return {QStringLiteral("--json"),
            QStringLiteral("--bytes"),
            QStringLiteral("--paths"),
            QStringLiteral("--inverse"),
            QStringLiteral("--output"),
            QStringLiteral("NAME,TYPE,UUID,LABEL,FSTYPE,FSVER,RM,HOTPLUG,TRAN,MOUNTPOINTS"),
            device};
}

QStringList blkidArguments(const QString &device)
{
    // -p probes the device itself instead of using blkid's cache, and the export format gives the
    // KEY=value lines that fillFromBlkid() splits.
    return {QStringLiteral("-p"), QStringLiteral("-o"), QStringLiteral("export"), device};
}

DiskInfo parseDiskProbe(const QByteArray &lsblkJson)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(lsblkJson, &error);
    if (error.error != QJsonParseError::NoError)
        throw DiskProbeError(QStringLiteral("Unreadable lsblk output: %1 at offset %2")
                                 .arg(error.errorString())
                                 .arg(error.offset)
                                 .toStdString());
    // Valid JSON of another shape gives an empty array here and so ends in the exception below.
    // Only the first listed device is read.
    const QJsonArray devices = document.object().value(QLatin1StringView("blockdevices")).toArray();
    if (devices.isEmpty() || !devices.first().isObject())
        throw DiskProbeError("Unreadable lsblk output: it lists no block device");

    const QJsonObject device = devices.first().toObject();
    DiskInfo info;
    // Upper-cased here and in fillFromBlkid(), so a UUID has the same spelling whichever tool
    // supplied it: "12ab-34cd" becomes "12AB-34CD".
    info.uuid = stringField(device, QLatin1StringView("uuid")).toUpper();
    info.fileSystem = fileSystemName(stringField(device, QLatin1StringView("fstype")));
    info.label = stringField(device, QLatin1StringView("label"));
    info.fileSystemVersion = stringField(device, QLatin1StringView("fsver"));
    collectChainFacts(device, info);
    // Decided by elimination, so it must come after collectChainFacts() has visited the whole
    // chain.
    info.isInternal = !info.isRemovable && !info.isDiskImage;
    return info;
}

void fillFromBlkid(DiskInfo &info, const QString &blkidExport)
{
    for (const QStringView line : QStringView(blkidExport).tokenize(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Skips lines without "=" or with nothing before it. Only the first "=" separates, so
        // "LABEL=A=B" gives the value "A=B".
        if (equals <= 0)
            continue;
        const QStringView key = line.left(equals);
        const QString value = unescapeExportValue(line.mid(equals + 1));
        // Only empty fields are filled, so lsblk's answers win. Keys must match exactly; a longer
        // key that merely begins with "LABEL" is ignored.
        if (key == QLatin1String("UUID") && info.uuid.isEmpty())
            info.uuid = value.toUpper();
        else if (key == QLatin1String("TYPE") && info.fileSystem.isEmpty())
            info.fileSystem = fileSystemName(value);
        else if (key == QLatin1String("LABEL") && info.label.isEmpty())
            info.label = value;
        else if (key == QLatin1String("VERSION") && info.fileSystemVersion.isEmpty())
            info.fileSystemVersion = value;
    }
}

QString plainFileSystemName(const DiskInfo &info)
{
    // FAT is shown by its version when known: "fat32" gives "FAT32", no version gives "FAT". Names
    // without a rule of their own are upper-cased, "ext4" to "EXT4", and an unknown file system
    // stays empty.
    if (info.fileSystem == QLatin1String("msdos"))
        return info.fileSystemVersion.isEmpty() ? QStringLiteral("FAT")
                                                : info.fileSystemVersion.toUpper();
    if (info.fileSystem == QLatin1String("exfat"))
        return QStringLiteral("exFAT");
    return info.fileSystem.toUpper();
}

DiskInfo runDiskProbe(const QString &device, std::stop_token stop)
{
    ProcessRunner &runner = ProcessRunner::shared();
    const ProcessRunner::Result lsblk = runner.run(kLsblkPath, lsblkArguments(device), stop);
    // Without lsblk's output there is nothing to return, so its failure is thrown. A failing blkid
    // is only logged below.
    if (lsblk.status != 0)
        throw ProcessRunner::ExitError(lsblk.status, lsblk.output);
    DiskInfo info = parseDiskProbe(lsblk.output.toUtf8());
    // The version is not tested: when it alone is missing, blkid is not run. A volume without a
    // label does go on to blkid.
    if (!info.uuid.isEmpty() && !info.fileSystem.isEmpty() && !info.label.isEmpty())
        return info;

    // Without a udev database lsblk cannot name the file system; ask the device itself.
    try {
        // A nonzero exit or a LaunchError leaves `info` as lsblk filled it. Other exceptions from
        // run() pass through to the caller.
        const ProcessRunner::Result blkid = runner.run(kBlkidPath, blkidArguments(device), stop);
        if (blkid.status == 0)
            fillFromBlkid(info, blkid.output);
        else
            qCDebug(lcCore) << "blkid" << device << "exited with status" << blkid.status
                            << blkid.output.right(200);
    } catch (const ProcessRunner::LaunchError &error) {
        qCDebug(lcCore) << "blkid could not start for" << device << error.what();
    }
    return info;
}

} // namespace quillo::DiskProbe
