// The checks before and after a backup run, and the small file operations the run needs.
#include "backup/BackupOperation.h"
#include "backup/BackupRepository.h"
#include "backup/Log.h"
#include "core/Cancellation.h"
#include "core/FileOps.h"
#include "core/FileSizeText.h"
#include "core/MountTable.h"
#include "core/PathRules.h"
#include "core/RsyncArguments.h"
#include "core/VolumeScanner.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace quillo {

namespace {

using FileOps::DirCloser;
using FileOps::encoded;
using FileOps::fsPath;
using FileOps::throwErrno;

namespace fs = std::filesystem;

// Reads the message as UTF-8, the encoding toStdString() gives the texts thrown further down, so
// paths with accents survive.
QString describe(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// The text after the ":" of the first line that begins with one of `prefixes`, commas dropped
// and spaces and tabs trimmed, read as a decimal number; nothing unless plain digits remain.
std::optional<qint64> statisticsValue(const QStringList &lines,
                                      std::initializer_list<QLatin1String> prefixes,
                                      bool cutAtBytes)
{
    // The first line with a matching prefix decides: if its value cannot be read, the result is
    // nothing and later lines are not tried.
    for (const QString &line : lines) {
        if (std::none_of(prefixes.begin(), prefixes.end(),
                         [&](QLatin1String prefix) { return line.startsWith(prefix); }))
            continue;
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            return std::nullopt;
        // For "Total transferred file size: 1,234,567 bytes" the value goes from " 1,234,567
        // bytes" to " 1,234,567" to " 1234567" and ends as 1234567. A shortened figure such as
        // "1.18M bytes" keeps its point and letter and is refused below.
        QString value = line.mid(colon + 1);
        if (cutAtBytes) {
            const qsizetype bytes = value.indexOf(QLatin1String(" bytes"));
            if (bytes >= 0)
                value.truncate(bytes);
        }
        value.remove(u',');
        qsizetype start = 0;
        qsizetype end = value.size();
        while (start < end && (value[start] == u' ' || value[start] == u'\t'))
            ++start;
        while (end > start && (value[end - 1] == u' ' || value[end - 1] == u'\t'))
            --end;
        const QStringView digits = QStringView(value).sliced(start, end - start);
        // The empty case needs its own test because any_of() finds nothing wrong in an empty
        // range. A sign is refused too, so a result is never negative.
        if (digits.isEmpty() ||
            std::any_of(digits.begin(), digits.end(), [](QChar c) { return c < u'0' || c > u'9'; }))
            return std::nullopt;
        bool ok = false;
        const qint64 number = digits.toLongLong(&ok);
        // Digits too large for 64 bits clear `ok` and give nothing rather than a wrong number.
        return ok ? std::optional<qint64>(number) : std::nullopt;
    }
    return std::nullopt;
}

// Regular files below the open folder `dirFd` (closed here), without following links; the
// note and size cache files are not counted. Throws std::system_error when a folder cannot be
// read, Cancelled when `stop` fires.
qint64 countRegularFiles(int dirFd, const QByteArray &path, const std::stop_token &stop)
{
    // On success the DIR owns `dirFd` and closes it; on failure it is still ours, hence the
    // close() below.
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(dirFd));
    if (!dir) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(dirFd);
        throwErrno(error, QStringLiteral("Could not read %1").arg(QFile::decodeName(path)));
    }
    qint64 count = 0;
    for (;;) {
        // readdir() returns null both at the end and on an error, and only errno tells them apart.
        // It is reset for each entry because the calls in the loop body may leave a value behind.
        errno = 0;
        const dirent *item = ::readdir(dir.get());
        if (!item) {
            if (errno != 0)
                throwErrno(errno, QStringLiteral("Could not read %1").arg(QFile::decodeName(path)));
            return count;
        }
        throwIfStopped(stop);
        const QByteArrayView name(item->d_name);
        // The two names are skipped at every depth, as the recursion passes through here as well.
        if (name == "." || name == ".." || name == BackupRepository::kNoteName.data() ||
            name == BackupRepository::kSizesCacheName.data())
            continue;
        unsigned char type = item->d_type;
        // Some file systems do not report the type with the entry, so it is asked for here. A link
        // ends up as neither file nor folder and is passed over.
        if (type == DT_UNKNOWN) {
            struct stat status;
            if (::fstatat(::dirfd(dir.get()), item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone meanwhile, or unreadable: not counted
            type = S_ISREG(status.st_mode) ? DT_REG : S_ISDIR(status.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        if (type == DT_REG) {
            ++count;
        } else if (type == DT_DIR) {
            const QByteArray childPath = path + '/' + item->d_name;
            // Opened relative to the folder already held, and not through a link, so a folder
            // replaced by a link after readdir() makes the count fail instead of leading it
            // elsewhere. The recursive call takes over `child` and closes it.
            const int child = ::openat(::dirfd(dir.get()), item->d_name,
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                throwErrno(errno,
                           QStringLiteral("Could not read %1").arg(QFile::decodeName(childPath)));
            count += countRegularFiles(child, childPath, stop);
        }
    }
}

} // namespace

std::optional<qint64> BackupOperation::availableCapacity(const QString &path)
{
    struct statvfs info;
    if (::statvfs(encoded(path).constData(), &info) != 0)
        return std::nullopt;
    // f_bavail is what unprivileged users may still use, counted in units of f_frsize: 1,000
    // blocks of 4,096 bytes give 4,096,000. Both are widened before the multiplication so that it
    // runs in 64 bits.
    return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
}

std::optional<QString> BackupOperation::latestVersionURL(const QString &setFolder)
{
    const std::optional<QString> text =
        FileSystem::linkText(QDir(setFolder).filePath(BackupRepository::kLatestLinkName));
    if (!text)
        return std::nullopt;
    // A relative link text counts from the set folder, where the link itself lies.
    const QString target = text->startsWith(u'/') ? *text : QDir(setFolder).filePath(*text);
    const QString candidate = PathRules::canonicalPath(target);
    const QFileInfo info(candidate);
    // Only a direct child of the set folder with a version's name is accepted. Anything else
    // counts as no latest version, and a run then has no base to link against or start from.
    if (info.path() != PathRules::canonicalPath(setFolder) ||
        !info.fileName().startsWith(BackupRepository::kVersionPrefix))
        return std::nullopt;
    struct stat status;
    // The link may outlive its version, so the folder itself must still be there.
    if (::stat(encoded(candidate).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    return candidate;
}

void BackupOperation::checkNoOverlap(const QString &source, const QString &destination)
{
    // Either folder may contain the other, so both directions are tested: a card at /mnt/card with
    // a set folder in /mnt/card/backups is refused.
    const QString a = PathRules::canonicalPath(source);
    const QString b = PathRules::canonicalPath(destination);
    if (PathRules::isAtOrBelow(a, b) || PathRules::isAtOrBelow(b, a))
        throw BackupOperationError::message(
            QStringLiteral("Source and destination must not overlap."));
}

bool BackupOperation::backupLocationAvailable(const QString &folder, const QStringList &mountPoints)
{
    const QString clean = QDir::cleanPath(folder);
    const QStringList parts = clean.split(u'/', Qt::SkipEmptyParts);
    // The mount point a removable drive would be mounted at, when the path names one.
    QString driveRoot;
    // "/media/user/USB/Backups" gives "/media/user/USB". A path too short to name a drive, such as
    // "/media/user", leaves `driveRoot` empty, like any path outside these three places, and
    // counts as available.
    if (parts.size() >= 3 && parts[0] == u"media")
        driveRoot = QStringLiteral("/media/%1/%2").arg(parts[1], parts[2]);
    else if (parts.size() >= 4 && parts[0] == u"run" && parts[1] == u"media")
        driveRoot = QStringLiteral("/run/media/%1/%2").arg(parts[2], parts[3]);
    else if (parts.size() >= 2 && parts[0] == u"mnt")
        driveRoot = QStringLiteral("/mnt/%1").arg(parts[1]);
    if (driveRoot.isEmpty())
        return true;
    // Mounted when the drive root itself, or a folder on the way down to it, is a mount point
    // other than the system's root.
    const QString holder = MountTable::mountPointOf(driveRoot, mountPoints);
    // Covers a drive mounted deeper than the guessed root: for "/mnt/disks/usb/Backups" the root
    // is "/mnt/disks" (10 characters), and a mount at "/mnt/disks/usb" (14) passes. With only "/"
    // mounted the length is 1 and the folder is unavailable.
    const QString below = MountTable::mountPointOf(clean, mountPoints);
    return (!holder.isEmpty() && holder != u"/") || below.size() >= driveRoot.size();
}

bool BackupOperation::backupLocationAvailable(const QString &folder)
{
    QStringList mountPoints;
    try {
        for (const MountEntry &entry : MountTable::read())
            mountPoints.append(entry.mountPoint);
    } catch (const MountTableError &error) {
        qCWarning(lcBackup) << "Mount table unreadable:" << error.what();
        // Without the table, existence is the only evidence left, so a folder still to be made
        // counts as unavailable here.
        return QFileInfo::exists(folder);
    }
    return backupLocationAvailable(folder, mountPoints);
}

void BackupOperation::checkBackupLocation(const QString &folder)
{
    if (!backupLocationAvailable(folder))
        throw BackupOperationError::message(
            QStringLiteral("The backup folder %1 is on a drive that is not connected. Connect "
                           "the drive that holds it, or choose another backup folder.")
                .arg(QDir::cleanPath(folder)));
}

BackupOperation::TransferEstimate BackupOperation::checkDiskSpace(
    const Request &request, const QString &stagingFolder, const std::optional<QString> &linkFolder,
    const LineHandler &log, const RunProcess &runProcess, const ConfirmIdentity &confirmIdentity,
    std::stop_token stop, const CapacityProvider &capacity)
{
    const auto say = [&log](const QString &line) {
        if (log)
            log(line);
    };
    say(QStringLiteral("Checking disk space…"));
    QStringList lines;
    // The dry run gets the same link folder as the transfer, so files that would be linked to the
    // previous version are not counted as data to move. It looks at the whole card even when the
    // backup is selective.
    runGuardedRsync(request,
                    RsyncArguments::rsyncDryRunStatsArguments(request.card.mountPath, stagingFolder,
                                                              linkFolder),
                    collector(lines), runProcess, confirmIdentity, stop);

    const std::optional<qint64> estimate = parseTransferredBytes(lines);
    const std::optional<qint64> available =
        capacity ? capacity(stagingFolder) : availableCapacity(stagingFolder);
    // A missing figure does not stop the run; the caller gets whatever could be parsed.
    if (!estimate || !available) {
        say(QStringLiteral("Disk space check skipped: rsync did not report a transfer size."));
    } else {
        say(QStringLiteral("Estimated transfer: ") + fileSizeText(*estimate) +
            QStringLiteral(", available: ") + fileSizeText(*available) + QStringLiteral("."));
        // The margin must stay free after the transfer. With exactly the margin available, an
        // estimate of 0 passes and one of 1 byte is refused.
        if (*available - kDiskSpaceMargin < *estimate)
            throw BackupOperationError::message(
                QStringLiteral("Not enough disk space for this backup."));
    }
    return {estimate, parseTransferredFileCount(lines), parseTotalFileSize(lines)};
}

std::optional<qint64> BackupOperation::parseTransferredBytes(const QStringList &lines)
{
    return statisticsValue(lines, {QLatin1String("Total transferred file size")}, true);
}

std::optional<qint64> BackupOperation::parseTotalFileSize(const QStringList &lines)
{
    // Does not pick up "Total transferred file size", since the prefix must match from the start
    // of the line.
    return statisticsValue(lines, {QLatin1String("Total file size")}, true);
}

std::optional<qint64> BackupOperation::parseTransferredFileCount(const QStringList &lines)
{
    // rsync versions word this line differently, so both forms are accepted.
    return statisticsValue(lines,
                           {QLatin1String("Number of regular files transferred"),
                            QLatin1String("Number of files transferred")},
                           false);
}

std::optional<QString> BackupOperation::compareWithPrevious(
    const QString &newVersion, const std::optional<QString> &previousVersion, std::stop_token stop)
{
    if (!previousVersion)
        return std::nullopt;
    qint64 previousCount = 0;
    qint64 newCount = 0;
    try {
        previousCount = countBackupFiles(*previousVersion, stop);
        newCount = countBackupFiles(newVersion, stop);
    } catch (const Cancelled &) {
        // Passed on unchanged so that rotate() can tell a cancellation from a failed count.
        throw;
    } catch (const std::exception &error) {
        // Any text returned makes rotate() stop before pruning, so a failed count never costs an
        // older version.
        return QStringLiteral(
                   "Backup saved, but it could not be compared with the previous one: ") +
               describe(error) + QStringLiteral(". Older backups were kept.");
    }
    // Warns below half: once the floor is reached, 100 files before and 49 now give 98 < 100 and a
    // warning, while 50 now give none.
    if (previousCount >= kComparisonFloor && newCount * 2 < previousCount)
        return QStringLiteral(
                   "Backup saved, but it holds far fewer files than the previous one (") +
               formatCount(newCount) + QStringLiteral(" vs ") + formatCount(previousCount) +
               QStringLiteral("). Older backups were kept — check the card.");
    return std::nullopt;
}

qint64 BackupOperation::countBackupFiles(const QString &folder, std::stop_token stop)
{
    // A link given as the top folder is followed, unlike links below it. countRegularFiles()
    // closes the descriptor.
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw BackupOperationError::message(QStringLiteral("Could not read ") + folder +
                                            QStringLiteral("."));
    return countRegularFiles(fd, encoded(folder), stop);
}

QString BackupOperation::formatCount(qint64 count)
{
    // The fixed locale writes 12345 as "12,345" whatever the system language, to match the English
    // text around it.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(count);
}

void BackupOperation::recreateFolder(const QString &folder)
{
    // The folder must exist, as removeItem() throws otherwise. The result is a new directory, so a
    // lock held on the old one has to be taken again, as publishStaging() does.
    removeItem(folder);
    if (::mkdir(encoded(folder).constData(), 0775) != 0)
        throwErrno(errno, QStringLiteral("Could not create the folder %1").arg(folder));
}

void BackupOperation::removeItem(const QString &path)
{
    struct stat status;
    // remove_all() treats a missing path as success, so absence is detected here. lstat() also
    // finds a link whose target is gone.
    if (::lstat(encoded(path).constData(), &status) != 0)
        throwErrno(errno, QStringLiteral("Could not remove %1").arg(path));
    std::error_code error;
    fs::remove_all(fsPath(path), error);
    if (error)
        throw std::system_error(error,
                                QStringLiteral("Could not remove %1").arg(path).toStdString());
}

void BackupOperation::removeIfPresent(const std::optional<QString> &path)
{
    // Failures are ignored because this also runs while another error is being handled, which must
    // not be replaced.
    if (path)
        FileOps::removeItemIgnoringErrors(*path);
}

} // namespace quillo
