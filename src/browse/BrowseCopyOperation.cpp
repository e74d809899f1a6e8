#include "browse/BrowseCopyOperation.h"

#include "backup/BackupOperation.h"
#include "cards/CardIdentityCheck.h"
#include "core/BrowseFileError.h"
#include "core/BrowseFileService.h"
#include "core/Cancellation.h"
#include "core/CardScratchFolder.h"
#include "core/ErrorText.h"
#include "core/FileOps.h"
#include "core/ProcessRunner.h"
#include "core/RsyncArguments.h"
#include "core/UserFacingError.h"
#include "edits/EditPathValidator.h"
#include "edits/ReplacedFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QUuid>

#include <sys/stat.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace quillo {

Q_LOGGING_CATEGORY(lcBrowseCopy, "quillo.browse.copy")

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

[[noreturn]] void throwErrno(int error, const QString &path)
{
    throw std::system_error(error, std::generic_category(), path.toStdString());
}

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QString() : path.left(slash);
}

enum class SourceKind { file, folder };

// What `source` is, not following a link; throws unsupportedSource for a link or anything
// that is no regular file or folder.
SourceKind sourceKind(const QString &source)
{
    struct stat info;
    if (::lstat(encoded(source).constData(), &info) != 0)
        throwErrno(errno, source);
    if (S_ISREG(info.st_mode))
        return SourceKind::file;
    if (S_ISDIR(info.st_mode))
        return SourceKind::folder;
    throw BrowseFileError::unsupportedSource(source);
}

void listTree(const QString &folder, const QString &prefix, QMap<QString, bool> &manifest,
              std::stop_token stop)
{
    const QString here = prefix.isEmpty() ? folder : folder + u'/' + prefix;
    DIR *dir = ::opendir(encoded(here).constData());
    if (!dir) {
        if (prefix.isEmpty())
            throw BrowseFileError::sourceMissing(folder);
        throwErrno(errno, here);
    }
    try {
        errno = 0;
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray raw(entry->d_name);
            if (raw == "." || raw == "..")
                continue;
            throwIfStopped(stop);
            const QString name = QFile::decodeName(raw);
            const QString relative = prefix.isEmpty() ? name : prefix + u'/' + name;
            struct stat info;
            if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                throwErrno(errno, here + u'/' + name);
            if (S_ISLNK(info.st_mode))
                throw BrowseFileError::unsupportedSource(here + u'/' + name);
            if (RsyncArguments::isExcludedFromRsync(relative))
                continue;
            if (S_ISDIR(info.st_mode)) {
                manifest.insert(relative, true);
                listTree(folder, relative, manifest, stop);
            } else if (S_ISREG(info.st_mode)) {
                manifest.insert(relative, false);
            } else {
                throw BrowseFileError::unsupportedSource(here + u'/' + name);
            }
            errno = 0;
        }
        if (errno != 0)
            throwErrno(errno, here);
    } catch (...) {
        ::closedir(dir);
        throw;
    }
    ::closedir(dir);
}

// One copy after its lease was granted: the blocking part, on a worker.
struct CopyJob {
    BrowseCopyOperation::Dependencies deps;
    std::function<void(BrowseCopyOperation::Step)> afterStep;
    SDCard card;
    QString rsyncPath;
    QString source;
    QString relative;
    QString destination;
    QString setFolder;

    void reached(BrowseCopyOperation::Step step) const
    {
        if (afterStep)
            afterStep(step);
    }

    void execute(std::stop_token stop, const std::function<void(const QString &)> &onLine) const
    {
        using Step = BrowseCopyOperation::Step;
        const ConfirmIdentity validate =
            CardIdentityCheck::forRun(deps.validateVolume, CardIdentityCheck::OnRemount::refuse);
        const QString mount = QDir::cleanPath(card.mountPath);
        reached(Step::leaseTaken);
        throwIfStopped(stop);
        validate(card, stop);
        BrowseCopyOperation::checkDestination(destination, mount);
        FileOps::makePath(parentOf(destination));
        reached(Step::foldersMade);
        validate(card, stop);
        BrowseCopyOperation::checkDestination(destination, mount);
        // A folder's links are refused here, before any of its bytes reach the card.
        const SourceKind kind = sourceKind(source);
        if (kind == SourceKind::folder)
            BrowseCopyOperation::treeManifest(source, stop);

        const QString replaced =
            ReplacedFolder::make(setFolder, QUuid::createUuid(), QDateTime::currentDateTime());
        try {
            transfer(kind, replaced, validate, stop, onLine);
        } catch (...) {
            // The transfer's failure is the one to report.
            try {
                keepReplaced(replaced);
            } catch (...) {
                qCWarning(lcBrowseCopy).noquote() << "Could not write out the kept card files:"
                                                  << describeException(std::current_exception());
            }
            throw;
        }
        keepReplaced(replaced);

        throwIfStopped(stop);
        validate(card, stop);
        deps.verifyContents(source, destination, stop);
        validate(card, stop);
    }

    void transfer(SourceKind kind, const QString &replaced, const ConfirmIdentity &validate,
                  std::stop_token stop, const std::function<void(const QString &)> &onLine) const
    {
        // rsync keeps each card file it replaces at its own path below `replaced`.
        QStringList arguments;
        if (kind == SourceKind::folder) {
            arguments = RsyncArguments::rsyncCopyFolderArguments(source, destination,
                                                                 replaced + u'/' + relative);
        } else {
            const QString folder = parentOf(relative);
            arguments = RsyncArguments::rsyncCopyArguments(
                source, destination, folder.isEmpty() ? replaced : replaced + u'/' + folder);
        }
        // Each file reaches the card's medium before rsync renames it into place.
        arguments.insert(arguments.indexOf(QStringLiteral("--progress")) + 1,
                         QStringLiteral("--fsync"));
        const CardScratchFolder scratch(card.mountPath);
        arguments = scratch.withTempDir(arguments);
        reached(BrowseCopyOperation::Step::beforeTransfer);
        validate(card, stop);
        const int status = deps.run(rsyncPath, arguments, stop, onLine);
        if (status != 0)
            throw BrowseFileError::transferFailed(status);
    }

    // Removes the run's folder of replaced files when rsync kept nothing in it; otherwise the
    // kept files are written out and the folder is logged.
    void keepReplaced(const QString &replaced) const
    {
        if (ReplacedFolder::removeIfEmpty(replaced))
            return;
        qCInfo(lcBrowseCopy).noquote()
            << "Card files replaced by the copy of" << relative << "are kept in" << replaced;
        FileOps::syncToDisk(replaced, FileOps::SyncScope::fileSystem);
    }
};

} // namespace

BrowseCopyOperation::Dependencies BrowseCopyOperation::Dependencies::standard(ConfirmIdentity probe)
{
    Dependencies deps;
    deps.validateVolume = probe ? std::move(probe) : [](const SDCard &, std::stop_token) {
        throw UserFacingError(CardIdentityCheck::kChangedText);
    };
    deps.run = [](const QString &rsyncPath, const QStringList &arguments, std::stop_token stop,
                  const std::function<void(const QString &)> &onLine) {
        return ProcessRunner::shared().run(rsyncPath, arguments, std::move(stop), onLine).status;
    };
    deps.verifyContents = [](const QString &source, const QString &destination,
                             std::stop_token stop) {
        verifyCopy(source, destination, std::move(stop));
    };
    deps.takeLeasesFrom(OperationLock::shared());
    return deps;
}

void BrowseCopyOperation::Dependencies::takeLeasesFrom(OperationLock &lock)
{
    acquire = [&lock](const VolumeUUID &uuid) { return lock.acquire(uuid, OperationKind::browse); };
    release = [&lock](const Lease &lease) {
        QMetaObject::invokeMethod(&lock, [&lock, lease] { lock.release(lease); });
    };
}

BrowseCopyOperation::Dependencies
BrowseCopyOperation::Dependencies::standard(const QSettings &settings)
{
    return standard(CardIdentityCheck::probe(settings));
}

void BrowseCopyOperation::run(const QString &source, const QString &versionURL, const SDCard &card,
                              const QString &rsyncPath, ModelWorkers &workers, Progress progress,
                              Done done, std::stop_source stop) const
{
    CopyJob job;
    job.deps = dependencies;
    job.afterStep = afterStep;
    job.card = card;
    job.rsyncPath = rsyncPath;
    job.source = QDir::cleanPath(source);
    Lease lease;
    try {
        if (card.diskUtilUUID.isEmpty())
            throw BrowseFileError::missingVolumeIdentity();
        job.relative = BrowseFileService::relativePath(source, versionURL);
        job.destination = QDir::cleanPath(card.mountPath + u'/' + job.relative);
        job.setFolder = parentOf(QDir::cleanPath(versionURL));
        lease = dependencies.acquire(VolumeUUID{card.diskUtilUUID});
    } catch (...) {
        done({}, std::current_exception());
        return;
    }

    // The end comes also after a cancel; the progress lines are posted as they come.
    struct Ended {
        QString destination;
        std::exception_ptr failure;
    };
    workers.runToEnd(
        stop,
        [job = std::move(job), lease,
         onLine = Progress(workers.reporter(std::move(progress)))](std::stop_token token) {
            Ended ended;
            try {
                job.execute(token, onLine);
                ended.destination = job.destination;
            } catch (...) {
                ended.failure = std::current_exception();
            }
            job.deps.release(lease);
            return ended;
        },
        [done = std::move(done)](const Ended &ended) { done(ended.destination, ended.failure); });
}

void BrowseCopyOperation::checkDestination(const QString &destination, const QString &mountPath)
{
    const QString mount = QDir::cleanPath(mountPath);
    const QString path = QDir::cleanPath(destination);
    if (!path.startsWith(mount == u"/" ? mount : mount + u'/') || path == mount)
        throw BrowseFileError::sourceOutsideVersion();
    QString prefix = mount == u"/" ? QString() : mount;
    for (const QString &piece : path.mid(mount.size()).split(u'/', Qt::SkipEmptyParts)) {
        prefix += u'/' + piece;
        struct stat info;
        if (::lstat(encoded(prefix).constData(), &info) != 0) {
            if (errno == ENOENT)
                return; // nothing below can be a link
            throwErrno(errno, prefix);
        }
        if (S_ISLNK(info.st_mode))
            throw BrowseFileError::destinationSymlink(piece);
    }
}

QMap<QString, bool> BrowseCopyOperation::treeManifest(const QString &folder, std::stop_token stop)
{
    QMap<QString, bool> manifest;
    listTree(QDir::cleanPath(folder), {}, manifest, stop);
    return manifest;
}

void BrowseCopyOperation::verifyCopy(const QString &source, const QString &destination,
                                     std::stop_token stop)
{
    if (sourceKind(source) == SourceKind::file) {
        EditPathValidator::verifyCopiedContents(source, destination, stop);
        return;
    }
    const QMap<QString, bool> wanted = treeManifest(source, stop);
    const QMap<QString, bool> found = treeManifest(destination, stop);
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        const auto there = found.constFind(it.key());
        if (there == found.cend() || *there != it.value())
            throw EditPathValidator::Error(EditPathValidator::Error::Kind::contentsDiffer, {});
        if (!it.value())
            EditPathValidator::verifyCopiedContents(source + u'/' + it.key(),
                                                    destination + u'/' + it.key(), stop);
    }
}

} // namespace quillo
