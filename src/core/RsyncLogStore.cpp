/*
 * Stores each rsync log as its own UTF-8 file, named after the UTC moment of writing, and deletes
 * old ones. write() creates the folder, builds the name and puts the bytes in place by a rename;
 * save() wraps it for callers that carry on without a log, turning an exception into a warning.
 * write() and prune() both ask logsDirectory() for the folder, so they agree only while the
 * environment stays the same.
 */
#include "core/RsyncLogStore.h"

#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <stdlib.h>
#include <system_error>
#include <unistd.h>

namespace quillo::RsyncLogStore {

namespace {

constexpr qint64 kSecondsPerDay = 86400;

std::filesystem::path nativePath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

[[noreturn]] void throwFileError(const char *what, const QString &path, int error)
{
    throw std::filesystem::filesystem_error(what, nativePath(path),
                                            std::error_code(error, std::generic_category()));
}

// Writes `bytes` to a hidden temporary file beside `path`, then renames it into
// place, so the file is either complete or absent.
void writeAtomically(const QString &path, const QByteArray &bytes)
{
    const QFileInfo target(path);
    // mkostemp() fills in the X's in this buffer, so it then holds the real name for rename() and
    // unlink(). The file sits in the target's folder because rename() cannot cross file systems.
    QByteArray temporary =
        QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName()) +
        QByteArrayLiteral(".XXXXXX");
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throwFileError("Could not write the rsync log", path, errno);

    int error = 0;
    qsizetype written = 0;
    while (written < bytes.size()) {
        // write() may take fewer bytes than asked, so the loop continues from `written`; an
        // interrupted call is repeated.
        const ssize_t count =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        written += count;
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file. The first error is kept, and the descriptor is closed in either case.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        throwFileError("Could not write the rsync log", path, error);
    }
}

} // namespace

QString logsDirectory()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // An unset or relative value is passed over. With only HOME=/home/u set, the result is
    // /home/u/.local/state/Quillo/logs.
    if (!QDir::isAbsolutePath(base)) {
        const QString home = qEnvironmentVariable("HOME");
        base =
            QDir::isAbsolutePath(home) ? home + QStringLiteral("/.local/state") : QDir::tempPath();
    }
    return QDir::cleanPath(base + QStringLiteral("/Quillo/logs"));
}

QString fileTimestamp(const QDateTime &moment)
{
    return moment.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
}

std::optional<QDateTime> dateFromFileTimestamp(const QString &timestamp)
{
    // Eight date digits, a dash, six time digits, a dash and three millisecond digits make 19, as
    // in "20240131-235959-007".
    if (timestamp.size() != 19 || timestamp.at(8) != QLatin1Char('-'))
        return std::nullopt;
    const QDate date = QDate::fromString(timestamp.left(8), QStringLiteral("yyyyMMdd"));
    const QTime time = QTime::fromString(timestamp.mid(9), QStringLiteral("HHmmss-zzz"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

QString write(const QString &text)
{
    const QString folder = logsDirectory();
    std::error_code error;
    std::filesystem::create_directories(nativePath(folder), error);
    if (error)
        throwFileError("Could not create the logs folder", folder, error.value());

    const QString path = folder + QStringLiteral("/rsync-") +
                         fileTimestamp(QDateTime::currentDateTimeUtc()) + QStringLiteral(".log");
    writeAtomically(path, text.toUtf8());
    return path;
}

std::optional<QString> save(const QString &text)
{
    try {
        return write(text);
    } catch (const std::exception &error) {
        qCWarning(lcCore) << "could not save the rsync log:" << error.what();
        return std::nullopt;
    }
}

void prune(int olderThanDays)
{
    const QDir folder(logsDirectory());
    if (!folder.exists())
        return;
    // Age is judged by modification time, not by the name. With 7 days the cutoff lies 604800
    // seconds back, and a file modified exactly then is kept.
    const QDateTime cutoff =
        QDateTime::currentDateTimeUtc().addSecs(-qint64(olderThanDays) * kSecondsPerDay);
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (!name.startsWith(QLatin1String("rsync-")) || !name.endsWith(QLatin1String(".log")))
            continue;
        const QDateTime modified = entry.lastModified();
        if (!modified.isValid() || modified >= cutoff)
            continue;
        if (QFile::remove(entry.filePath()))
            qCDebug(lcCore) << "removed old rsync log" << name;
        else
            qCDebug(lcCore) << "could not remove old rsync log" << name;
    }
}

} // namespace quillo::RsyncLogStore
