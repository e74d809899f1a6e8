/*
 * Writes an export beside its destination and renames it into place once it is complete.
 * exportFile() drives the work: it records the source's status, hands the writer a path from
 * temporaryPath(), compares the source again, syncs the output, renames it and syncs the folder.
 * copyItem() can serve as that writer once its source is bound. Failures travel as exceptions, and
 * from the writer's call on one catch block removes the temporary. No state is kept between calls.
 */
#include "core/AtomicFileExport.h"

#include "core/Cancellation.h"
#include "core/FileOps.h"
#include "core/PathRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <sys/stat.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace quillo {

namespace AtomicFileExport {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void throwErrno(int error, const char *call, const QString &path)
{
    // Error code 0 would mean success to std::system_error, so a zero errno is reported as EIO.
    // The message joins call and path, as in "rename /x/y".
    throw std::system_error(error != 0 ? error : EIO, std::generic_category(),
                            std::string(call) + " " + QFile::encodeName(path).toStdString());
}

bool existsNotFollowingLinks(const QString &path)
{
    struct stat status {
    };
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// A file is synced by itself, a folder (a copied one, with contents) with its file system; a
// link is only an entry of the destination's folder, which is synced after the rename.
void syncOutput(const QString &path)
{
    struct stat status {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        throwErrno(errno, "lstat", path);
    if (S_ISREG(status.st_mode))
        FileOps::syncToDisk(path, FileOps::SyncScope::item);
    else if (S_ISDIR(status.st_mode))
        FileOps::syncToDisk(path, FileOps::SyncScope::fileSystem);
}

fs::path fsPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

} // namespace

namespace {

QString textFor(Error::Kind kind)
{
    switch (kind) {
    case Error::Kind::sourceAndDestinationAreSame:
        return QStringLiteral("Refusing to overwrite the export source.");
    case Error::Kind::sourceChangedDuringExport:
        return QStringLiteral("The export source changed while it was being read.");
    case Error::Kind::outputMissing:
        return QStringLiteral("The export did not produce an output file.");
    }
    return {};
}

} // namespace

Error::Error(Kind kind) : UserFacingError(textFor(kind)), m_kind(kind)
{}

Snapshot snapshot(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throwErrno(errno, "open", path);
    struct stat status {
    };
    if (::fstat(fd, &status) != 0) {
        // close() may overwrite errno, so the fstat() error is saved before the descriptor is
        // closed.
        const int error = errno;
        ::close(fd);
        throwErrno(error, "fstat", path);
    }
    ::close(fd);
    // The status change time moves on writes and cannot be set back the way the modification time
    // can, so an edit that restores the old modification time still makes two snapshots differ.
    return Snapshot{
        static_cast<quint64>(status.st_dev),         static_cast<quint64>(status.st_ino),
        static_cast<qint64>(status.st_size),         static_cast<qint64>(status.st_mtim.tv_sec),
        static_cast<qint64>(status.st_mtim.tv_nsec), static_cast<qint64>(status.st_ctim.tv_sec),
        static_cast<qint64>(status.st_ctim.tv_nsec)};
}

bool isSameFile(const QString &a, const QString &b)
{
    // Needs no open file, so two spellings of one path match even when nothing can be read there.
    // Hard links have different paths and need the device and inode comparison below.
    if (PathRules::canonicalPath(a) == PathRules::canonicalPath(b))
        return true;
    try {
        const Snapshot first = snapshot(a);
        const Snapshot second = snapshot(b);
        return first.device == second.device && first.inode == second.inode;
    } catch (const std::system_error &) {
        return false; // the destination usually does not exist yet
    }
}

QString temporaryPath(const QString &destination)
{
    const QFileInfo info(destination);
    const QString name = info.fileName();
    QString base = name;
    QString extension;
    // A leading dot begins a hidden name, not an extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    // take.one.wav splits into take.one and wav, which gives .take.one-export-UUID.tmp.wav. A name
    // whose last dot is its first or last character, such as .hidden, counts as having no
    // extension.
    if (dot > 0 && dot < name.size() - 1) {
        base = name.left(dot);
        extension = name.mid(dot + 1);
    }
    QString temporaryName = u'.' + base + QStringLiteral("-export-") +
                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                            QStringLiteral(".tmp");
    if (!extension.isEmpty())
        temporaryName += u'.' + extension;
    // Staying in the destination's folder matters because rename() cannot move a file between file
    // systems.
    return QDir(info.path()).filePath(temporaryName);
}

void exportFile(const std::optional<QString> &source, const QString &destination,
                const Writer &writer, std::stop_token stop)
{
    throwIfStopped(stop);
    std::optional<Snapshot> before;
    if (source) {
        // Taken before isSameFile(), which turns a failed open into false: here a source that
        // cannot be opened stops the export with its errno.
        before = snapshot(*source);
        if (isSameFile(*source, destination))
            throw Error(Error::Kind::sourceAndDestinationAreSame);
    }

    const QString temporary = temporaryPath(destination);
    try {
        writer(temporary);
        throwIfStopped(stop);
        if (!existsNotFollowingLinks(temporary))
            throw Error(Error::Kind::outputMissing);
        if (source) {
            if (snapshot(*source) != *before)
                throw Error(Error::Kind::sourceChangedDuringExport);
            // The destination may have become another name of the source while the writer ran, so
            // the first check is repeated.
            if (isSameFile(*source, destination))
                throw Error(Error::Kind::sourceAndDestinationAreSame);
        }
        // On the drive before it takes the destination's name, and the name on the drive
        // before the export is done: a drive pulled right after keeps the complete file.
        syncOutput(temporary);
        if (::rename(QFile::encodeName(temporary).constData(),
                     QFile::encodeName(destination).constData()) != 0)
            throwErrno(errno, "rename", destination);
        FileOps::syncToDisk(QFileInfo(destination).absolutePath(), FileOps::SyncScope::item);
    } catch (...) {
        // Also reached when the folder sync fails after the rename. The temporary's name is gone
        // by then, so nothing is removed and the destination keeps the new output.
        FileOps::removeItemIgnoringErrors(temporary);
        throw;
    }
}

void copyItem(const QString &destination, const QString &source, std::stop_token stop)
{
    throwIfStopped(stop);
    const fs::path from = fsPath(source);
    const fs::path to = fsPath(destination);
    // A folder is never merged into an existing one.
    if (fs::exists(fs::symlink_status(to)))
        throw fs::filesystem_error("cannot copy", from, to,
                                   std::make_error_code(std::errc::file_exists));
    // symlink_status() does not follow links, so a link to a folder reaches the last branch and is
    // copied as a link rather than walked into.
    const fs::file_status status = fs::symlink_status(from);
    if (fs::is_regular_file(status)) {
        FileOps::copyFile(source, destination, stop);
    } else if (fs::is_directory(status)) {
        fs::create_directory(to, from);
        // Each entry runs through the whole function again, so the stop token is checked per
        // entry. A failure midway leaves what was already copied for the caller to remove.
        for (const fs::directory_entry &entry : fs::directory_iterator(from)) {
            const QString name = QFile::decodeName(entry.path().filename().native().c_str());
            copyItem(destination + u'/' + name, source + u'/' + name, stop);
        }
    } else {
        fs::copy(from, to, fs::copy_options::copy_symlinks);
    }
}

} // namespace AtomicFileExport

std::optional<QString> destinationInsideBackupsMessage(const QString &destination,
                                                       const QString &backupBase)
{
    // Both paths are resolved first, since comparing a link's spelling with a real path would miss
    // a match.
    if (PathRules::isAtOrBelow(PathRules::canonicalPath(destination),
                               PathRules::canonicalPath(backupBase)))
        return QStringLiteral("CHOOSE A FOLDER OUTSIDE YOUR BACKUPS");
    return std::nullopt;
}

} // namespace quillo
