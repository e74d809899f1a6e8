// One backup run from start to end.
#include "backup/BackupOperation.h"

#include "backup/BackupRepository.h"
#include "backup/BackupVersionsInUse.h"
#include "backup/Log.h"
#include "core/AppSettings.h"
#include "core/Cancellation.h"
#include "core/CardPathResolver.h"
#include "core/ChildReadSampler.h"
#include "core/ErrorText.h"
#include "core/FileOps.h"
#include "core/M8SongParser.h"
#include "core/RsyncArguments.h"
#include "core/RsyncDiffParser.h"
#include "core/RsyncVersion.h"
#include "core/UserFacingError.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <system_error>

namespace quillo {

namespace {

using FileOps::itemExists;

constexpr qint64 kStaleStagingAge = 86'400; // seconds
// How often the reads of rsync's sender are looked at while it copies the whole card.
constexpr std::chrono::milliseconds kReadSampleInterval{250};
const QString kRetry = QStringLiteral("retry");
const QString kAbort = QStringLiteral("abort");

bool isCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled &) {
        return true;
    } catch (...) {
        return false;
    }
}

QString tree(const QString &path)
{
    return path.endsWith(u'/') ? path : path + u'/';
}

// The transfer of the files a selective backup lists (NUL-separated, card-relative).
QStringList filesFromArguments(const QString &card, const QString &staging,
                               const std::optional<QString> &linkFolder, bool progress,
                               const QString &listFile)
{
    QStringList arguments = {QStringLiteral("-avh"), QStringLiteral("--checksum")};
    if (progress)
        arguments << QStringLiteral("--info=progress2");
    if (linkFolder)
        arguments << QStringLiteral("--link-dest=") + *linkFolder;
    arguments += RsyncArguments::rsyncBackupModeArguments();
    arguments += RsyncArguments::rsyncExcludeArguments();
    return arguments << QStringLiteral("--recursive") << QStringLiteral("--from0")
                     << QStringLiteral("--files-from=") + listFile << tree(card) << tree(staging);
}

// The size of the selected top-level folders and listed files on the card: what a selective
// transfer looks at. What cannot be read counts nothing.
qint64 selectionSize(const QString &card, const QStringList &folders, const QStringList &files,
                     const std::stop_token &stop)
{
    qint64 total = 0;
    for (const QString &folder : folders)
        total += BackupRepository::totalFileSize(card + u'/' + folder, stop);
    for (const QString &file : files) {
        throwIfStopped(stop);
        struct stat status;
        if (::lstat(QFile::encodeName(card + u'/' + file).constData(), &status) == 0 &&
            S_ISREG(status.st_mode))
            total += status.st_size;
    }
    throwIfStopped(stop);
    return total;
}

// The working values and steps of one run.
// A backup fails with BackupOperationErrors: the card check's refusal becomes one.
BackupOperation::ConfirmIdentity asBackupError(BackupOperation::ConfirmIdentity check)
{
    return [check = std::move(check)](const SDCard &card, std::stop_token stop) {
        try {
            check(card, std::move(stop));
        } catch (const BackupOperationError &) {
            throw;
        } catch (const UserFacingError &error) {
            throw BackupOperationError::message(error.text());
        }
    };
}

class Run
{
public:
    Run(const BackupOperation::Request &request, const BackupOperation::LineHandler &log,
        const BackupOperation::ProgressHandler &progress,
        const BackupOperation::RunProcess &runProcess,
        const BackupOperation::ConfirmIdentity &confirmIdentity, std::stop_token stop,
        const BackupOperation::RunOptions &options)
        : m_request(request), m_log(log), m_progress(progress), m_runProcess(runProcess),
          m_confirmIdentity(asBackupError(CardIdentityCheck::forRun(
              confirmIdentity, CardIdentityCheck::OnRemount::probeAgain))),
          m_stop(std::move(stop)), m_options(options),
          m_setFolder(QDir(request.baseURL).filePath(request.card.setFolderName())),
          // Only the default folder in the home folder may be made: any other missing base
          // folder most likely lives on a drive that is not connected.
          m_repository(request.baseURL,
                       QDir::cleanPath(request.baseURL) ==
                               QDir::cleanPath(AppSettings::defaultBackupBaseURL(QString()))
                           ? BackupRepository::BaseFolderCreation::allowed
                           : BackupRepository::BaseFolderCreation::never)
    {}

    BackupOperation::Outcome perform();

private:
    using Op = BackupOperation;

    void say(const QString &line) const
    {
        if (m_log)
            m_log(line);
    }
    void warn(const QString &warning)
    {
        m_warnings.append(warning);
        say(warning);
    }
    void confirm() const { m_confirmIdentity(m_request.card, m_stop); }
    void reached(Op::RunStep step) const
    {
        if (m_options.afterStep)
            m_options.afterStep(step);
    }
    void guarded(const QStringList &arguments) const
    {
        Op::runGuardedRsync(m_request, arguments, m_log, m_runProcess, m_confirmIdentity, m_stop);
    }
    void dropListFile()
    {
        Op::removeIfPresent(m_listFile);
        m_listFile.reset();
    }

    void prepare();
    QString publishStaging();
    void attempt();
    void transfer();
    // Runs one transfer step; with an expected read count its reads, added to `readsBefore`,
    // tell how far it is. Returns `readsBefore` plus what the step read.
    qint64 transferStep(const QStringList &arguments, bool sampled, qint64 readsBefore = 0);
    void verify();
    [[noreturn]] void retain(const std::exception_ptr &error);
    void rotate(const QString &version);

    const BackupOperation::Request &m_request;
    const BackupOperation::LineHandler &m_log;
    const BackupOperation::ProgressHandler &m_progress;
    const BackupOperation::RunProcess &m_runProcess;
    const BackupOperation::ConfirmIdentity m_confirmIdentity;
    const std::stop_token m_stop;
    const BackupOperation::RunOptions &m_options;

    const QString m_setFolder;
    BackupRepository m_repository;
    bool m_modern = false;
    std::optional<QString> m_latest;     // what "latest" named before the run
    std::optional<QString> m_base;       // the version a selective backup starts from
    std::optional<QString> m_linkFolder; // "--link-dest" of the dry run and the transfers
    BackupOperation::TransferEstimate m_estimate;
    bool m_selective = false;
    QString m_staging;
    // Tells later runs' clean-ups that this run still fills the staging folder.
    BackupRepository::StagingLock m_stagingLock;
    std::optional<QString> m_listFile;
    BackupOperation::Selection m_selection;
    QStringList m_warnings;
};

BackupOperation::Outcome Run::perform()
{
    prepare();

    const QString version = publishStaging();
    Op::Outcome outcome;
    outcome.versionURL = version;
    if (m_request.rotate)
        rotate(version);
    if (!m_warnings.isEmpty())
        outcome.warning = m_warnings.join(u' ');
    return outcome;
}

// Everything that may fail before a staging folder exists.
void Run::prepare()
{
    throwIfStopped(m_stop);
    // A folder on a drive that is not connected lies on the system disk: never write there.
    Op::checkBackupLocation(m_request.baseURL);
    confirm();
    Op::checkNoOverlap(m_request.card.mountPath, m_setFolder);

    const RsyncVersion version = RsyncVersion::detectOnce(m_request.rsyncPath, m_stop);
    if (version.kind() == RsyncVersion::Kind::unsupported)
        throw BackupOperationError::message(
            QStringLiteral("Unsupported rsync version. Select a supported rsync in Settings."));
    m_modern = version.isModern();

    m_latest = Op::latestVersionURL(m_setFolder);
    if (!m_request.forceFullCopy)
        m_base = m_latest;
    if (m_modern)
        m_linkFolder = m_base;
    m_selective = m_request.card.kind == SDCard::Kind::m8 && m_request.selective && m_base;
    if (m_base && !m_modern)
        say(QStringLiteral(
            "System rsync: using independent copies to preserve backup contents and timestamps."));
    if (m_selective && m_request.selectedFolders.isEmpty() && m_request.selectedSongs.isEmpty())
        throw BackupOperationError::message(QStringLiteral("Nothing selected to back up."));

    try {
        const QList<QString> removed = BackupRepository::removeStaleStaging(
            m_setFolder, QDateTime::currentDateTime(), kStaleStagingAge, m_stop);
        if (!removed.isEmpty())
            say(QStringLiteral("Removed %1 incomplete backup(s) left by earlier failed runs.")
                    .arg(removed.size()));
    } catch (const Cancelled &) {
        throw;
    } catch (...) {
        say(QStringLiteral("Could not remove earlier incomplete backups: ") +
            describeException(std::current_exception()));
    }

    try {
        m_staging = m_repository.makeStagingDirectory(m_setFolder);
    } catch (const std::exception &error) {
        if (isPermissionDeniedError(error))
            throw AccessDeniedError(AccessProblem::backupFolder);
        throw;
    }
    m_stagingLock = BackupRepository::lockStaging(m_staging);
}

// From the new staging folder to the published version; a failure on the way goes through
// retain() and leaves the published versions as they were.
QString Run::publishStaging()
{
    try {
        reached(Op::RunStep::stagingCreated);
        m_estimate = Op::checkDiskSpace(m_request, m_staging, m_linkFolder, m_log, m_runProcess,
                                        m_confirmIdentity, m_stop, m_options.capacity);
        if (m_progress) {
            m_progress(
                Op::ProgressEvent::expectedBytes(m_selective ? std::nullopt : m_estimate.bytes));
            m_progress(
                Op::ProgressEvent::expectedFiles(m_selective ? std::nullopt : m_estimate.files));
        }

        const int attempts = m_request.verify && m_request.mismatchAction == kRetry ? 2 : 1;
        throwIfStopped(m_stop);
        confirm();
        for (int number = 1;; ++number) {
            if (number > 1) {
                say(QStringLiteral("Retrying backup and verification once…"));
                Op::recreateFolder(m_staging);
                m_stagingLock = BackupRepository::lockStaging(m_staging);
            }
            attempt();
            if (!m_request.verify)
                break;
            try {
                verify();
            } catch (const Cancelled &) {
                dropListFile();
                throw;
            } catch (...) {
                dropListFile();
                if (number < attempts) {
                    throwIfStopped(m_stop);
                    confirm();
                    continue;
                }
                try {
                    throw;
                } catch (const BackupOperationError &error) {
                    if (error.kind() == BackupOperationError::Kind::verification)
                        throw;
                    throw BackupOperationError::verification(error.text());
                } catch (const std::exception &error) {
                    throw BackupOperationError::verification(QString::fromUtf8(error.what()));
                }
            }
            reached(Op::RunStep::verified);
            break;
        }

        dropListFile();
        throwIfStopped(m_stop);
        confirm();
        // The version's date in listings is the moment it was finished.
        if (::utimensat(AT_FDCWD, QFile::encodeName(m_staging).constData(), nullptr, 0) != 0)
            throw std::system_error(
                errno, std::generic_category(),
                QStringLiteral("Could not date the folder %1").arg(m_staging).toStdString());
        reached(Op::RunStep::stagingDated);

        // Every file on the drive before the version gets its name, and the name on the drive
        // before the run reports success: a drive pulled right after keeps the backup.
        FileOps::syncToDisk(m_staging, FileOps::SyncScope::fileSystem);
        QString version;
        try {
            version =
                m_repository.publish(m_staging, m_setFolder, QDateTime::currentDateTime(), m_stop);
        } catch (const BackupRepository::LatestLinkFailure &failure) {
            version = failure.versionURL;
            warn(QStringLiteral("Backup saved, but the \"latest\" link could not be updated: ") +
                 describeException(failure.underlying));
        }
        FileOps::syncToDisk(m_setFolder, FileOps::SyncScope::item);
        reached(Op::RunStep::published);
        return version;
    } catch (...) {
        dropListFile();
        retain(std::current_exception());
    }
}

// One attempt: base snapshot and selection for a selective backup, then the transfer steps.
void Run::attempt()
{
    m_selection = {};
    if (m_selective) {
        say(QStringLiteral("Creating base snapshot from previous backup…"));
        guarded(RsyncArguments::rsyncBaseSnapshotArguments(*m_base, m_staging, m_modern));
        m_selection = Op::computeSelection(m_request);
    }
    if (!m_selection.skippedSamples.isEmpty())
        say(skippedReferencesLine(
            QStringLiteral("sample reference(s) that no longer exist on the card"),
            m_selection.skippedSamples));
    if (!m_selection.unsafeSamples.isEmpty())
        say(unsafeReferencesLine(m_selection.unsafeSamples));
    if (!m_selection.files.isEmpty())
        m_listFile = Op::writeFileList(m_selection.files);
    transfer();
    if (m_progress)
        m_progress(Op::ProgressEvent::transferFinished());
    reached(Op::RunStep::transferred);
    confirm();
}

void Run::transfer()
{
    const QString &card = m_request.card.mountPath;
    // With "--checksum" rsync's sender first reads every file it looks at and prints no progress
    // meanwhile; its reads, against what it looks at plus the bytes expected to move, tell how
    // far the transfer is.
    if (!m_selective) {
        const QStringList arguments =
            RsyncArguments::rsyncBackupArguments(card, m_staging, m_linkFolder, m_modern);
        const bool sampled = m_progress && arguments.contains(QStringLiteral("--checksum")) &&
                             m_estimate.totalBytes && m_estimate.bytes;
        if (sampled)
            m_progress(
                Op::ProgressEvent::expectedReads(*m_estimate.totalBytes + *m_estimate.bytes));
        transferStep(arguments, sampled);
        return;
    }
    // Selected items are transferred fresh over the snapshot, so what left the card goes.
    QList<QStringList> steps;
    if (!m_request.selectedFolders.isEmpty()) {
        for (const QString &folder : m_request.selectedFolders)
            Op::clearSelectedPath(folder, m_staging);
        steps.append(RsyncArguments::rsyncFolderBackupArguments(
            card, m_staging, m_request.selectedFolders, m_modern, m_linkFolder));
    }
    if (m_listFile) {
        for (const QString &file : m_selection.files)
            Op::clearSelectedPath(file, m_staging);
        steps.append(filesFromArguments(card, m_staging, m_linkFolder, m_modern, *m_listFile));
    }
    // The dry run measured the whole card: the selection's own size stands for what is looked
    // at, and no more than that (nor than the card's changes) is expected to move.
    const bool sampled =
        m_progress && std::any_of(steps.cbegin(), steps.cend(), [](const QStringList &step) {
            return step.contains(QStringLiteral("--checksum"));
        });
    if (sampled) {
        const qint64 looked =
            selectionSize(card, m_request.selectedFolders, m_selection.files, m_stop);
        const qint64 moved = std::min(looked, m_estimate.bytes.value_or(looked));
        m_progress(Op::ProgressEvent::expectedReads(looked + moved));
    }
    qint64 reads = 0;
    for (const QStringList &arguments : steps)
        reads = transferStep(arguments, sampled, reads);
}

qint64 Run::transferStep(const QStringList &arguments, bool sampled, qint64 readsBefore)
{
    if (!sampled) {
        guarded(arguments);
        return readsBefore;
    }
    std::atomic<qint64> read = 0;
    const Op::RunProcess sampledRun =
        [this, &read, readsBefore](const QString &rsync, const QStringList &list,
                                   const Op::LineHandler &onLine, std::stop_token stop) {
            const ChildReadSampler sampler(
                kReadSampleInterval, [this, &read, readsBefore](qint64 bytes) {
                    read = bytes;
                    m_progress(Op::ProgressEvent::bytesRead(readsBefore + bytes));
                });
            return m_runProcess(rsync, list, onLine, std::move(stop));
        };
    Op::runGuardedRsync(m_request, arguments, m_log, sampledRun, m_confirmIdentity, m_stop);
    return readsBefore + read;
}

// Compares the staging folder with the card by checksum; throws
// BackupOperationError::verification on any difference.
void Run::verify()
{
    const QString &card = m_request.card.mountPath;
    QList<QStringList> steps;
    if (!m_selective) {
        steps.append(RsyncArguments::rsyncVerifyArguments(card, m_staging));
    } else if (!m_request.selectedFolders.isEmpty()) {
        steps.append(
            RsyncArguments::rsyncVerifyArguments(card, m_staging, m_request.selectedFolders));
    }
    if (m_listFile)
        steps.append(
            RsyncArguments::rsyncVerifyArguments(card, m_staging, std::nullopt, *m_listFile));

    say(QStringLiteral("Verifying selected backup content with checksums…"));
    for (const QStringList &arguments : steps) {
        throwIfStopped(m_stop);
        confirm();
        QStringList lines;
        const qint32 status = m_runProcess(m_request.rsyncPath, arguments,
                                           Op::verificationLineHandler(lines, m_log), m_stop);
        throwIfStopped(m_stop);
        if (status != 0)
            throw BackupOperationError::verification(QStringLiteral("rsync exit %1").arg(status));
        const qsizetype differences = RsyncDiffParser::parse(lines, true).size();
        if (differences > 0)
            throw BackupOperationError::verification(
                QStringLiteral("%1 file or folder difference(s)").arg(differences));
    }
    dropListFile();
    say(QStringLiteral("Verification passed — selected files match."));
}

// Removes the staging folder (cancellation, "abort") or marks it as a failed backup kept for
// diagnosis, then throws `error`.
void Run::retain(const std::exception_ptr &error)
{
    if (!itemExists(m_staging))
        std::rethrow_exception(error);
    if (isCancellation(error) || m_request.mismatchAction == kAbort) {
        try {
            Op::removeItem(m_staging);
        } catch (const std::exception &removal) {
            say(QStringLiteral("Could not remove incomplete backup at ") + m_staging +
                QStringLiteral(": ") + QString::fromUtf8(removal.what()));
        }
        std::rethrow_exception(error);
    }
    QSaveFile marker(QDir(m_staging).filePath(BackupRepository::kFailureMarkerName));
    if (marker.open(QIODevice::WriteOnly)) {
        marker.write(QStringLiteral("Incomplete backup. Not a restore source.\n%1\n")
                         .arg(describeException(error))
                         .toUtf8());
        if (!marker.commit())
            qCWarning(lcBackup) << "Could not write the failure marker in" << m_staging;
    }
    say(QStringLiteral("Incomplete backup retained for diagnosis at ") + m_staging +
        QStringLiteral(". It is not listed for restore and will be removed automatically on the "
                       "next backup run for this card."));
    std::rethrow_exception(error);
}

// Compares the new version with the previous one and prunes old versions when it looks
// complete. Problems become warnings: the version is published.
void Run::rotate(const QString &version)
{
    try {
        // Without a usable "latest" link the newest other version is the one to compare with.
        const std::optional<QString> previous =
            BackupRepository::previousVersion(m_setFolder, m_latest, version);
        if (const std::optional<QString> warning =
                Op::compareWithPrevious(version, previous, m_stop)) {
            warn(*warning);
            return;
        }
        // Nothing to compare with means nothing older to remove either; never prune blind.
        if (!previous)
            return;
        m_repository.pruneVersions(m_setFolder, m_request.keepCount,
                                   BackupVersionsInUse::shared().snapshot(), m_stop);
    } catch (const Cancelled &) {
        warn(QStringLiteral(
            "Backup saved. Old versions were not removed because the operation was cancelled."));
    } catch (...) {
        warn(QStringLiteral("Backup saved, but old versions could not be fully removed: ") +
             describeException(std::current_exception()));
    }
}

} // namespace

BackupOperation::Outcome BackupOperation::run(const Request &request, const LineHandler &log,
                                              const ProgressHandler &progress,
                                              const RunProcess &runProcess,
                                              const ConfirmIdentity &confirmIdentity,
                                              std::stop_token stop, const RunOptions &options)
{
    return Run(request, log, progress, runProcess, confirmIdentity, std::move(stop), options)
        .perform();
}

} // namespace quillo
