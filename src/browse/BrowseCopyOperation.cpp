#include "browse/BrowseCopyOperation.h"

#include "backup/BackupOperation.h"
#include "cards/CardIdentityCheck.h"
#include "core/BrowseFileError.h"
#include "core/BrowseFileService.h"
#include "core/Cancellation.h"
#include "core/CardScratchFolder.h"
#include "core/ErrorText.h"
#include "core/FileOps.h"
#include "core/PathRules.h"
#include "core/ProcessRunner.h"
#include "core/RsyncArguments.h"
#include "core/TransferFailureCause.h"
#include "core/UserFacingError.h"
#include "edits/EditPathValidator.h"
#include "edits/KeptCopy.h"
#include "edits/ReplacedFolder.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QUuid>

#include <sys/stat.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <system_error>
#include <unistd.h>
#include <utility>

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
            const QString name =
                PathRules::pathComponent(raw.constData(), static_cast<std::size_t>(raw.size()));
            const QString relative = prefix.isEmpty() ? name : prefix + u'/' + name;
            struct stat info;
            if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                throwErrno(errno, here + u'/' + name);
            if (S_ISLNK(info.st_mode))
                throw BrowseFileError::unsupportedSource(here + u'/' + name);
            if (RsyncArguments::isExcludedFromRsync(relative))
                continue;
            // rsync is handed names as text: one that is not UTF-8 cannot reach the card.
            PathRules::checkUtf8Names(name);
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

// The card files a copy will replace: the regular files on the card at the paths of the
// source's files whose bytes differ (rsync runs with --checksum), by their paths below the card.
QStringList cardFilesToReplace(SourceKind kind, const QString &source, const QString &destination,
                               const QString &relative, const QMap<QString, bool> &manifest,
                               std::stop_token stop)
{
    QStringList paths; // below the copied folder; empty for a single file
    if (kind == SourceKind::file)
        paths.append(QString());
    for (auto it = manifest.cbegin(); it != manifest.cend(); ++it) {
        if (!it.value())
            paths.append(it.key());
    }
    QStringList replaced;
    for (const QString &below : paths) {
        const QString from = below.isEmpty() ? source : source + u'/' + below;
        const QString onCard = below.isEmpty() ? destination : destination + u'/' + below;
        struct stat info;
        if (::lstat(encoded(onCard).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (!FileOps::sameContents(from, onCard, stop))
            replaced.append(below.isEmpty() ? relative : relative + u'/' + below);
    }
    return replaced;
}

// What is durable before what in a copy, and what the next one makes of what a cut-off copy
// (a kill, a pulled card) left:
// 1. What cut-off copies and applies left in the set's "Replaced" folder goes first: copy
//    temporaries and folders without a file (ReplacedFolder::removeLeftovers).
// 2. Each card file the copy will replace is copied whole into a new folder
//    "<set>/Replaced/<stamp> <id8>" at its card path (KeptCopy::write: temporary name, synced,
//    renamed, folders synced) before rsync starts, so it is never replaced while its bytes
//    exist nowhere else. A cut-off copy leaves only its temporary, which step 1 of the next
//    copy removes.
// 3. rsync writes each file into the card's scratch folder, syncs it (--fsync) and renames it
//    over its target, moving the file it replaces into the scratch folder, on the card.
// 4. Whatever rsync's end, each file it moved aside that the kept folder does not hold with the
//    same bytes (the card changed after step 2) is copied whole into a second kept folder,
//    which supersedes the first's copy; the kept copies of card files rsync did not move aside
//    are removed (all stay when the card cannot be read), and so is a kept folder left without
//    a file. Then the scratch folder goes with what it holds; a killed copy's scratch folder
//    goes with the next run on the card.
// 5. The copy is read back from the card's medium.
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

    // What a failure's cause is looked for with: the card and its check.
    TransferFailureCause::Facts causeFacts(const ConfirmIdentity &validate) const
    {
        TransferFailureCause::Facts facts;
        facts.cardRoot = card.mountPath;
        facts.confirmCard = [this, validate] { validate(card, {}); };
        return facts;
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
        const QMap<QString, bool> manifest = kind == SourceKind::folder
                                                 ? BrowseCopyOperation::treeManifest(source, stop)
                                                 : QMap<QString, bool>();

        ReplacedFolder::removeLeftovers(setFolder);
        const QUuid id = QUuid::createUuid();
        const std::optional<QString> kept = keepCardFiles(
            id, cardFilesToReplace(kind, source, destination, relative, manifest, stop), validate,
            stop);
        transfer(kind, id, kept, validate, stop, onLine);

        throwIfStopped(stop);
        validate(card, stop);
        deps.verifyContents(source, destination, stop);
        validate(card, stop);
    }

    // Step 2: the kept folder, when there is a file to keep.
    std::optional<QString> keepCardFiles(const QUuid &id, const QStringList &files,
                                         const ConfirmIdentity &validate,
                                         std::stop_token stop) const
    {
        if (files.isEmpty())
            return std::nullopt;
        const QString kept = ReplacedFolder::make(setFolder, id, QDateTime::currentDateTime());
        try {
            for (const QString &file : files)
                keep(card.mountPath + u'/' + file, kept + u'/' + file, validate, stop);
        } catch (...) {
            QDir(kept).removeRecursively();
            throw;
        }
        return kept;
    }

    void keep(const QString &from, const QString &to, const ConfirmIdentity &validate,
              std::stop_token stop) const
    {
        try {
            KeptCopy::write(from, to, setFolder, causeFacts(validate), QFileInfo(from).size(),
                            stop);
        } catch (const KeptCopy::Error &error) {
            throw BrowseFileError::keepFailed(error.cause(), error.detail());
        }
    }

    // Steps 3 and 4. Kept copies go again when the copy ends before rsync starts.
    void transfer(SourceKind kind, const QUuid &id, const std::optional<QString> &kept,
                  const ConfirmIdentity &validate, std::stop_token stop,
                  const std::function<void(const QString &)> &onLine) const
    {
        std::optional<CardScratchFolder> scratch;
        try {
            scratch.emplace(card.mountPath);
            reached(BrowseCopyOperation::Step::beforeTransfer);
            validate(card, stop);
        } catch (...) {
            if (kept)
                QDir(*kept).removeRecursively();
            throw;
        }
        // rsync moves each card file it replaces to its card path below `replaced`.
        const QString replaced = scratch->path() + QStringLiteral("/replaced");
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
        arguments = scratch->withTempDir(arguments);
        QStringList lines; // rsync's own, the last few
        int status = 0;
        try {
            status = deps.run(rsyncPath, arguments, stop, [&](const QString &line) {
                if (line.startsWith(QLatin1String("rsync"))) {
                    lines.append(line);
                    if (lines.size() > 32)
                        lines.removeFirst();
                }
                if (onLine)
                    onLine(line);
            });
        } catch (...) {
            settle(id, kept, replaced, validate);
            throw;
        }
        settle(id, kept, replaced, validate);
        if (status == 0)
            return;
        qCWarning(lcBrowseCopy).noquote()
            << "rsync ended with status" << status << lines.join(u'\n');
        TransferFailureCause::Facts facts = causeFacts(validate);
        facts.destinations = {{TransferFailureCause::Drive::card, card.mountPath, bytesOf(source)}};
        facts.output = lines;
        throw BrowseFileError::transferFailed(status, lines.isEmpty() ? QString() : lines.last(),
                                              TransferFailureCause::explain(facts));
    }

    // Step 4; its failure is logged, the transfer's is the one to report.
    void settle(const QUuid &id, const std::optional<QString> &kept, const QString &replaced,
                const ConfirmIdentity &validate) const
    {
        std::optional<QString> later;
        try {
            QDirIterator moved(replaced, QDir::Files | QDir::Hidden | QDir::System,
                               QDirIterator::Subdirectories);
            while (moved.hasNext()) {
                const QString file = moved.next();
                const QString below = file.mid(replaced.size() + 1);
                const QString earlier = kept ? *kept + u'/' + below : QString();
                if (kept && QFileInfo::exists(earlier) && FileOps::sameContents(earlier, file))
                    continue;
                if (!later)
                    later = ReplacedFolder::make(setFolder, id, QDateTime::currentDateTime());
                keep(file, *later + u'/' + below, validate, {});
                if (kept)
                    QFile::remove(earlier);
            }
            if (kept)
                dropUnreplaced(*kept, replaced);
        } catch (...) {
            qCWarning(lcBrowseCopy).noquote() << "Could not write out the kept card files:"
                                              << describeException(std::current_exception());
        }
        for (const std::optional<QString> &folder : {kept, later}) {
            if (folder && !ReplacedFolder::removeIfEmpty(*folder))
                qCInfo(lcBrowseCopy).noquote()
                    << "Card files replaced by the copy of" << relative << "are kept in" << *folder;
        }
    }

    // Removes the kept copies of card files rsync did not move aside into `replaced`: it did not
    // replace them. A card that cannot be read keeps them all.
    void dropUnreplaced(const QString &kept, const QString &replaced) const
    {
        if (!QFileInfo(parentOf(replaced)).isDir())
            return;
        QDirIterator files(kept, QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            if (!FileOps::itemExists(replaced + file.mid(kept.size())))
                QFile::remove(file);
        }
    }

    // The bytes of a file, or of a folder's files.
    static qint64 bytesOf(const QString &path)
    {
        const QFileInfo info(path);
        if (!info.isDir())
            return info.size();
        qint64 bytes = 0;
        QDirIterator files(path, QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            files.next();
            bytes += files.fileInfo().size();
        }
        return bytes;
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

    // Given back on the GUI thread right before `done` hears of the end, so that a copy asked
    // for from there finds the card free; when the end is dropped (the owner gone), as the last
    // copy of it goes.
    struct HeldLease {
        std::function<void(const Lease &)> release;
        Lease lease;
        bool held = true;
        void giveBack()
        {
            if (std::exchange(held, false))
                release(lease);
        }
        ~HeldLease() { giveBack(); }
    };
    const auto held = std::make_shared<HeldLease>(dependencies.release, lease);
    // The end comes also after a cancel; the progress lines are posted as they come.
    struct Ended {
        QString destination;
        std::exception_ptr failure;
    };
    workers.runToEnd(
        stop,
        [job = std::move(job), held,
         onLine = Progress(workers.reporter(std::move(progress)))](std::stop_token token) {
            Ended ended;
            try {
                job.execute(token, onLine);
                ended.destination = job.destination;
            } catch (...) {
                ended.failure = std::current_exception();
            }
            return ended;
        },
        [done = std::move(done), held](const Ended &ended) {
            held->giveBack();
            done(ended.destination, ended.failure);
        });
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
