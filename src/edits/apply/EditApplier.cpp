#include "edits/apply/EditApplier.h"

#include "backup/BackupOperation.h"
#include "cards/AccessProblem.h"
#include "cards/CardIdentityCheck.h"
#include "core/Cancellation.h"
#include "core/CardScratchFolder.h"
#include "core/ErrorText.h"
#include "core/FileOps.h"
#include "core/M8SongParser.h"
#include "core/ModelWorkers.h"
#include "core/PathRules.h"
#include "core/ProcessRunner.h"
#include "core/RsyncArguments.h"
#include "core/TransferFailureCause.h"
#include "edits/EditManifestStore.h"
#include "edits/EditPathValidator.h"
#include "edits/KeptCopy.h"
#include "edits/Log.h"
#include "edits/ReplacedFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPromise>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace quillo {
namespace {

using FileOps::encoded;
using FileOps::throwErrno;

using Kind = EditApplier::ApplyError::Kind;

const QString kTargetExists =
    QStringLiteral("target already exists on card \u2014 rename or discard");

// Whether anything, a dangling link included, is at `path`.
bool existsAt(const QString &path)
{
    struct stat info;
    if (::lstat(encoded(path).constData(), &info) == 0)
        return true;
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    throwErrno(errno, path);
}

QString withoutLeadingSlashes(const QString &path)
{
    qsizetype start = 0;
    while (start < path.size() && path[start] == u'/')
        ++start;
    return path.mid(start);
}

QString folderOf(const QString &path)
{
    return path.left(std::max<qsizetype>(path.lastIndexOf(u'/'), 1));
}

bool sameContent(const FileFingerprint &a, const FileFingerprint &b)
{
    return a.size == b.size && a.sha256 == b.sha256;
}

// Posts to the GUI thread; calls arrive in the order they were posted.
void post(std::function<void()> call)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

// What is durable before what in an apply, and what the next run makes of what a cut-off one
// (a kill, a pulled card, a power cut) left:
// 1. A save-as-new edit's commit-pending marker is in the store before its file is copied; a
//    next run that finds the marker and the card file reads the file back and marks the edit.
// 2. A kept copy is whole and on the backup drive (data, name, every folder up to the set
//    folder) before rsync starts, so the card's file is never replaced while its bytes exist
//    nowhere else. The copy takes its name only when complete (KeptCopy::write): a cut-off
//    copy leaves a kept folder with its temporary and without the kept file, which the next
//    apply of the set removes, whether the edit is still pending or was discarded
//    (ReplacedFolder::removeLeftovers); the next attempt at the edit takes over a whole kept
//    copy of the bytes the card still holds instead of copying again.
// 3. rsync writes the new file into the card's scratch folder, syncs it (--fsync) and renames
//    it over the target, moving the old file into the scratch folder; the card's file holds
//    its old or its new bytes, never part. What the scratch folder holds goes with the run.
// 4. The copy is read back from the card's medium: rsync synced its data, so once its cached
//    pages are dropped the read comes from the drive.
// 5. The manifest records the edit as applied, and every manifest write comes after a sync of
//    the card folders that the edits it records as applied were renamed into: one sync per
//    folder and write, not per edit. Until then the edit stays pending; a next run that finds
//    the new bytes on the card marks it without copying again.
// One run after its lease was taken: the blocking part, on the run's worker.
class Run
{
public:
    Run(const EditApplier::Request &request, SDCard card, EditApplier::ProgressSink report,
        std::stop_token stop)
        : m_request(request), m_card(std::move(card)), m_report(std::move(report)),
          m_stop(std::move(stop)), m_deps(request.dependencies),
          m_outcomes(*request.store, request.setFolder)
    {}

    void execute();
    void recordAll(const std::exception_ptr &error);

private:
    struct EditState {
        bool markerPending = false;
        bool markerWrittenHere = false;
        bool rsyncStarted = false;
        bool rsyncSucceeded = false;
        QString target;
        QString staged;
        QString relativeTarget;
        std::optional<QString> keptFolder;
        std::optional<FileFingerprint> keptPrint; // what the kept copy holds
        std::optional<FileFingerprint> cardBefore;
    };

    void report(const QUuid &id, const ApplyProgress &progress) { m_report(id, progress); }
    void step(EditApplier::Step step) const
    {
        if (m_request.afterStep)
            m_request.afterStep(step);
    }
    void validateVolume() { m_deps.validateVolume(m_card, m_stop); }
    // What a failed copy's cause is looked for with: the card and its check.
    TransferFailureCause::Facts causeFacts() const
    {
        TransferFailureCause::Facts facts;
        facts.cardRoot = m_card.mountPath;
        facts.confirmCard = [this] { m_deps.validateVolume(m_card, {}); };
        return facts;
    }
    void checkSymlinks(const EditState &state) const
    {
        EditApplier::checkSymlinks(state.target, m_request.mountURL);
    }
    void record(const EditEntry &edit, const std::exception_ptr &error);
    void applyEdit(const EditEntry &edit, EditState &state);
    void recover(const EditEntry &edit, EditState &state);
    void copySaveAsNew(const EditEntry &edit, EditState &state);
    void copyOverwrite(const EditEntry &edit, EditState &state);
    void runRsync(const EditEntry &edit, EditState &state);
    QString makeKeptFolder(const EditEntry &edit);
    void keepCopy(const EditEntry &edit, EditState &state);
    void copyKept(const QString &from, const EditState &state);
    void takeReplaced(const EditEntry &edit, EditState &state, const QString &replaced);
    void cleanUpKeptFolder(const EditState &state);
    void finishCopy(const EditEntry &edit, EditState &state);
    void markApplied(const EditEntry &edit, const EditState &state);
    void syncCardFolders();
    void cleanUpFailure(const EditEntry &edit, EditState &state);
    void saveOutcomesWhenDue();
    void saveOutcomes();

    const EditApplier::Request &m_request;
    SDCard m_card;
    EditApplier::ProgressSink m_report;
    std::stop_token m_stop;
    const EditApplier::Dependencies &m_deps;
    EditApplier::LiveState m_live;
    QSet<QUuid> m_markers;
    EditManifestStore::ApplyBatch m_outcomes;
    QSet<QString> m_unsyncedFolders; // card folders of edits marked applied since the last sync
};

// Every outcome of the first few edits is saved at once, later ones in batches of a quarter
// of those recorded: a handful of manifest writes per run, whatever its length.
void Run::saveOutcomesWhenDue()
{
    if (m_outcomes.unsaved() * 4 >= m_outcomes.recorded()) {
        syncCardFolders();
        m_outcomes.save();
    }
}

void Run::syncCardFolders()
{
    for (const QString &folder : std::as_const(m_unsyncedFolders))
        FileOps::syncToDisk(folder, FileOps::SyncScope::item);
    m_unsyncedFolders.clear();
}

// The end of a run: what is unsaved is written; a failure leaves it to the next run.
void Run::saveOutcomes()
{
    try {
        syncCardFolders();
        m_outcomes.save();
    } catch (...) {
        logDroppedFailure("Saving the run's outcomes");
    }
}

void Run::record(const EditEntry &edit, const std::exception_ptr &error)
{
    const QString message = EditApplier::failureMessage(error);
    try {
        m_outcomes.recordApplyError(edit.id, message);
        saveOutcomesWhenDue();
        report(edit.id, ApplyProgress::failed(message));
    } catch (...) {
        report(edit.id,
               ApplyProgress::failed(message + QStringLiteral(" (could not save failure status: ") +
                                     EditApplier::failureMessage(std::current_exception()) + u')'));
    }
}

void Run::recordAll(const std::exception_ptr &error)
{
    for (const EditEntry &edit : m_request.edits)
        record(edit, error);
    saveOutcomes();
}

void Run::execute()
{
    m_live = m_request.liveState;
    if (m_request.rescan) {
        try {
            m_live = m_request.rescan(m_stop);
        } catch (...) {
            recordAll(std::make_exception_ptr(EditApplier::ApplyError::pathInvalid(
                QStringLiteral("live card scan failed: ") +
                EditApplier::failureMessage(std::current_exception()))));
            return;
        }
    }
    try {
        m_markers = m_request.store->pendingCommitMarker(m_request.setFolder);
    } catch (...) {
        recordAll(std::make_exception_ptr(EditApplier::ApplyError::persistenceFailed(
            EditApplier::failureMessage(std::current_exception()))));
        return;
    }
    // A killed run's scratch folder may hold a file its rsync replaced.
    CardScratchFolder::removeLeftovers(m_card.mountPath);
    // Kept copies cut off by a kill, of these edits or of edits discarded since.
    if (m_request.setFolderURL)
        ReplacedFolder::removeLeftovers(*m_request.setFolderURL);
    for (const EditEntry &edit : m_request.edits) {
        EditState state;
        try {
            applyEdit(edit, state);
        } catch (const Cancelled &) {
            const std::exception_ptr error = std::current_exception();
            cleanUpFailure(edit, state);
            record(edit, error);
            saveOutcomes();
            return;
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            cleanUpFailure(edit, state);
            record(edit, error);
        }
    }
    saveOutcomes();
}

void Run::applyEdit(const EditEntry &edit, EditState &state)
{
    report(edit.id, ApplyProgress::of(ApplyProgress::Kind::starting));
    state.markerPending = m_markers.contains(edit.id);
    throwIfStopped(m_stop);
    EditPathValidator::validate(edit.sourceRelativePath);
    EditPathValidator::validate(edit.targetRelativePath);
    EditPathValidator::validateComponent(edit.stagedFileName);
    const bool saveAsNew = edit.mode == EditMode::saveAsNew;
    const auto onCard = [&](const QString &path) {
        return m_live.containsOnCard && m_live.containsOnCard(path);
    };
    if (saveAsNew && !state.markerPending &&
        onCard(PathRules::normalCardPath(edit.targetRelativePath)))
        throw EditApplier::ApplyError::pathInvalid(kTargetExists);
    if (!saveAsNew && m_live.missingSampleIDs.contains(edit.id))
        throw EditApplier::ApplyError::pathInvalid(
            QStringLiteral("source sample not present on card"));

    state.relativeTarget = withoutLeadingSlashes(edit.targetRelativePath);
    const QString mount = QDir::cleanPath(m_request.mountURL);
    state.target = mount + u'/' + state.relativeTarget;
    const QString prefix = mount == u'/' ? QStringLiteral("/") : mount + u'/';
    if (!QDir::cleanPath(state.target).startsWith(prefix))
        throw EditApplier::ApplyError::pathEscape();
    checkSymlinks(state);

    state.staged = m_request.stagedFileURL
                       ? m_request.stagedFileURL(edit)
                       : m_request.store->stagedFileURL(edit, m_request.setFolder);
    if (const QFileInfo staged(state.staged); !staged.exists() || staged.isDir())
        throw EditApplier::ApplyError::sourceMissing();

    if (saveAsNew && state.markerPending) {
        if (existsAt(state.target)) {
            recover(edit, state);
            return;
        }
        if (onCard(edit.targetRelativePath))
            throw EditApplier::ApplyError::pathInvalid(kTargetExists);
    }
    validateVolume();

    // Preparing the target.
    checkSymlinks(state);
    const QString folder = folderOf(state.target);
    FileOps::makePath(folder);
    validateVolume();
    if (saveAsNew)
        copySaveAsNew(edit, state);
    else
        copyOverwrite(edit, state);
}

void Run::recover(const EditEntry &edit, EditState &state)
{
    validateVolume();
    checkSymlinks(state);
    report(edit.id, ApplyProgress::of(ApplyProgress::Kind::verifying));
    // What a cut-off run left may not be on the drive yet.
    FileOps::syncToDisk(state.target, FileOps::SyncScope::item);
    m_deps.verifyContents(state.staged, state.target, m_stop);
    throwIfStopped(m_stop);
    validateVolume();
    checkSymlinks(state);
    markApplied(edit, state);
    report(edit.id, ApplyProgress::of(ApplyProgress::Kind::done));
}

void Run::copySaveAsNew(const EditEntry &edit, EditState &state)
{
    if (existsAt(state.target))
        throw EditApplier::ApplyError::pathInvalid(kTargetExists);
    checkSymlinks(state);
    m_outcomes.writeCommitMarker(edit.id);
    m_markers.insert(edit.id);
    state.markerWrittenHere = !state.markerPending;
    step(EditApplier::Step::markerWritten);
    if (existsAt(state.target))
        throw EditApplier::ApplyError::pathInvalid(kTargetExists);
    checkSymlinks(state);
    report(edit.id, ApplyProgress::of(ApplyProgress::Kind::copying));
    runRsync(edit, state);
    finishCopy(edit, state);
}

void Run::copyOverwrite(const EditEntry &edit, EditState &state)
{
    checkSymlinks(state);
    FileFingerprint current;
    try {
        current = m_deps.fingerprint(state.target, m_stop);
    } catch (const std::exception &error) {
        if (isPermissionDeniedError(error))
            throw AccessDeniedError(AccessProblem::card);
        throw;
    }
    const FileFingerprint staged = m_deps.fingerprint(state.staged, m_stop);
    std::optional<FileFingerprint> expected = edit.sourceFingerprint;
    if (!expected && m_request.setFolderURL) {
        try {
            expected = m_deps.fingerprint(
                EditApplier::backupSourceURL(edit, *m_request.setFolderURL), m_stop);
        } catch (const Cancelled &) {
            throw;
        } catch (...) {
            logDroppedFailure("Fingerprinting the backup's source");
        }
    }
    switch (EditApplier::cardFileState(current, staged, expected)) {
    case EditApplier::CardFileState::alreadyApplied:
        markApplied(edit, state);
        report(edit.id, ApplyProgress::of(ApplyProgress::Kind::done));
        return;
    case EditApplier::CardFileState::changed:
        if (!m_request.decisions.contains(edit.id) || !m_request.setFolderURL)
            throw EditApplier::ApplyError::changedOnCard();
        state.cardBefore = current;
        report(edit.id, ApplyProgress::of(ApplyProgress::Kind::copying));
        keepCopy(edit, state);
        break;
    case EditApplier::CardFileState::unchanged:
        report(edit.id, ApplyProgress::of(ApplyProgress::Kind::copying));
        break;
    }
    runRsync(edit, state);
    finishCopy(edit, state);
}

QString Run::makeKeptFolder(const EditEntry &edit)
{
    try {
        return ReplacedFolder::make(*m_request.setFolderURL, edit.id, QDateTime::currentDateTime());
    } catch (const ReplacedFolder::Error &error) {
        throw error.kind() == ReplacedFolder::Error::Kind::linked
            ? EditApplier::ApplyError::symlinkInTargetPath(error.payload())
            : EditApplier::ApplyError::pathInvalid(QStringLiteral("no free folder name in ") +
                                                   error.payload());
    } catch (const std::exception &error) {
        if (isPermissionDeniedError(error))
            throw AccessDeniedError(AccessProblem::backupFolder);
        throw;
    }
}

// The kept copy of the card's file, whole before rsync may replace that file: an earlier
// attempt's copy of the same bytes is taken over; else the file is copied under a temporary
// name, synced, renamed and its folders synced. What a killed attempt left goes first.
void Run::keepCopy(const EditEntry &edit, EditState &state)
{
    for (const QString &folder : ReplacedFolder::foldersOf(*m_request.setFolderURL, edit.id)) {
        const QString file = folder + u'/' + state.relativeTarget;
        // A kept file only ever takes its name whole, so a folder without it holds at most
        // the temporary of a copy that never ended.
        if (!existsAt(file)) {
            FileOps::removeItemIgnoringErrors(folder);
            continue;
        }
        if (state.keptFolder)
            continue;
        try {
            const FileFingerprint print = m_deps.fingerprint(file, m_stop);
            if (sameContent(print, *state.cardBefore)) {
                state.keptFolder = folder;
                state.keptPrint = print;
            }
        } catch (const Cancelled &) {
            throw;
        } catch (...) {
            logDroppedFailure("Fingerprinting an earlier kept copy");
        }
    }
    if (state.keptFolder)
        return;
    state.keptFolder = makeKeptFolder(edit);
    step(EditApplier::Step::keptFolderMade);
    copyKept(state.target, state);
    const QString file = *state.keptFolder + u'/' + state.relativeTarget;
    try {
        state.keptPrint = m_deps.fingerprint(file, m_stop);
    } catch (const Cancelled &) {
        throw;
    } catch (...) {
        logDroppedFailure("Fingerprinting the kept copy");
    }
}

// Copies `from` to the kept file of `state`, which must not exist yet (KeptCopy::write).
void Run::copyKept(const QString &from, const EditState &state)
{
    try {
        KeptCopy::write(from, *state.keptFolder + u'/' + state.relativeTarget,
                        *m_request.setFolderURL, causeFacts(),
                        state.cardBefore ? std::optional(state.cardBefore->size) : std::nullopt,
                        m_stop);
    } catch (const KeptCopy::Error &error) {
        throw EditApplier::ApplyError::copyFailed(error.cause(), error.detail());
    }
}

// rsync moved the file it replaced to `replaced`. When that is not what the kept copy holds
// (the card's file changed after the copy was made), it becomes the kept copy.
void Run::takeReplaced(const EditEntry &edit, EditState &state, const QString &replaced)
{
    if (!existsAt(replaced))
        return;
    const FileFingerprint print = m_deps.fingerprint(replaced, m_stop);
    if (state.keptPrint && sameContent(print, *state.keptPrint))
        return;
    const QString earlier = *state.keptFolder;
    state.keptFolder = makeKeptFolder(edit);
    copyKept(replaced, state);
    state.keptPrint = print;
    FileOps::removeItemIgnoringErrors(earlier);
}

void Run::runRsync(const EditEntry &edit, EditState &state)
{
    // The card is confirmed once more right before it is written.
    validateVolume();
    const CardScratchFolder scratch(m_card.mountPath);
    // With a kept copy, rsync moves the file it replaces into the scratch folder, on the card
    // itself, so that a change after the copy was made is still seen.
    std::optional<QString> backupDirectory;
    const QString replaced = scratch.path() + QStringLiteral("/replaced/") + state.relativeTarget;
    if (state.keptFolder)
        backupDirectory = folderOf(replaced);
    const QStringList arguments = scratch.withTempDir(EditApplier::rsyncArguments(
        state.staged, state.target, backupDirectory, edit.mode == EditMode::saveAsNew));
    QStringList lines;
    bool progressSeen = false;
    qint32 status = 0;
    state.rsyncStarted = true;
    try {
        status = m_deps.run(
            m_request.rsyncPath, arguments,
            [&](const QString &line) {
                if (line.startsWith(QLatin1String("rsync")))
                    lines.append(line);
                else if (!progressSeen && line.contains(u'%')) {
                    progressSeen = true;
                    step(EditApplier::Step::rsyncProgress);
                }
            },
            m_stop);
    } catch (...) {
        if (state.keptFolder)
            cleanUpKeptFolder(state);
        throw;
    }
    if (status != 0) {
        if (state.keptFolder)
            cleanUpKeptFolder(state);
        if (const std::optional<AccessProblem> problem =
                BackupOperation::accessProblemInRsyncOutput(
                    lines, m_card, m_request.setFolderURL.value_or(m_request.mountURL)))
            throw AccessDeniedError(*problem);
        qCWarning(lcEdits) << "rsync ended with status" << status << lines;
        TransferFailureCause::Facts facts = causeFacts();
        facts.destinations = {
            {TransferFailureCause::Drive::card, m_card.mountPath, QFileInfo(state.staged).size()}};
        facts.output = lines;
        throw EditApplier::ApplyError::rsyncFailed(status,
                                                   lines.isEmpty() ? QString() : lines.last(),
                                                   TransferFailureCause::explain(facts));
    }
    state.rsyncSucceeded = true;
    if (state.keptFolder)
        takeReplaced(edit, state, replaced);
    step(EditApplier::Step::rsyncDone);
}

void Run::cleanUpKeptFolder(const EditState &state)
{
    try {
        const FileFingerprint now = m_deps.fingerprint(state.target, {});
        if (state.cardBefore && sameContent(now, *state.cardBefore))
            QDir(*state.keptFolder).removeRecursively();
    } catch (...) {
        logDroppedFailure("Checking the kept copy");
    }
}

void Run::finishCopy(const EditEntry &edit, EditState &state)
{
    std::optional<std::pair<QString, std::optional<QString>>> kept;
    if (state.keptFolder) {
        std::optional<QString> note;
        if (!state.keptPrint || !state.cardBefore ||
            !sameContent(*state.keptPrint, *state.cardBefore))
            note = EditApplier::kChangedNote;
        kept.emplace(*state.keptFolder + u'/' + state.relativeTarget, note);
    }
    report(edit.id, ApplyProgress::of(ApplyProgress::Kind::verifying));
    m_deps.verifyContents(state.staged, state.target, m_stop);
    step(EditApplier::Step::verified);
    throwIfStopped(m_stop);
    validateVolume();
    checkSymlinks(state);
    markApplied(edit, state);
    if (kept)
        report(edit.id, ApplyProgress::doneKeptCopy(kept->first, kept->second));
    else
        report(edit.id, ApplyProgress::of(ApplyProgress::Kind::done));
}

void Run::markApplied(const EditEntry &edit, const EditState &state)
{
    m_unsyncedFolders.insert(folderOf(state.target));
    try {
        m_outcomes.markApplied(edit.id);
        saveOutcomesWhenDue();
    } catch (...) {
        throw EditApplier::ApplyError::persistenceFailed(
            EditApplier::failureMessage(std::current_exception()));
    }
    step(EditApplier::Step::markedApplied);
}

void Run::cleanUpFailure(const EditEntry &edit, EditState &state)
{
    if (state.rsyncStarted)
        return; // after rsync ran, its traces stay for the next run
    if (state.keptFolder)
        QDir(*state.keptFolder).removeRecursively();
    if (state.markerWrittenHere) {
        try {
            m_request.store->removeCommitMarker(edit.id, m_request.setFolder);
        } catch (...) {
            logDroppedFailure("Removing the commit marker");
        }
        m_markers.remove(edit.id);
    }
}

} // namespace

// MARK: errors

EditApplier::ApplyError::ApplyError(Kind kind, QString text)
    : UserFacingError(std::move(text)), m_kind(kind)
{}

EditApplier::ApplyError EditApplier::ApplyError::symlinkInTargetPath(const QString &component)
{
    return {Kind::symlinkInTargetPath, QStringLiteral("symlink in target path: ") + component};
}

EditApplier::ApplyError EditApplier::ApplyError::pathInvalid(const QString &text)
{
    return {Kind::pathInvalid, QStringLiteral("invalid path: ") + text};
}

EditApplier::ApplyError EditApplier::ApplyError::rsyncFailed(qint32 code, const QString &tail,
                                                             const std::optional<QString> &cause)
{
    if (cause)
        return {Kind::rsyncFailed,
                TransferFailureCause::withDetail(*cause, QStringLiteral("rsync exit ") +
                                                             QString::number(code) +
                                                             QStringLiteral(": ") + tail)};
    return {Kind::rsyncFailed, QStringLiteral("rsync failed (exit ") + QString::number(code) +
                                   QStringLiteral("): ") + tail};
}

EditApplier::ApplyError EditApplier::ApplyError::copyFailed(const QString &cause,
                                                            const QString &detail)
{
    return {Kind::copyFailed, TransferFailureCause::withDetail(cause, detail)};
}

EditApplier::ApplyError EditApplier::ApplyError::persistenceFailed(const QString &text)
{
    return {Kind::persistenceFailed, QStringLiteral("could not persist edit status: ") + text};
}

EditApplier::ApplyError EditApplier::ApplyError::pathEscape()
{
    return {Kind::pathEscape, QStringLiteral("target path escapes the mount root")};
}

EditApplier::ApplyError EditApplier::ApplyError::operationLocked()
{
    return {Kind::operationLocked,
            QStringLiteral("a backup or restore is already running on this card")};
}

EditApplier::ApplyError EditApplier::ApplyError::sourceMissing()
{
    return {Kind::sourceMissing, QStringLiteral("staged source file not found")};
}

EditApplier::ApplyError EditApplier::ApplyError::changedOnCard()
{
    return {Kind::changedOnCard,
            QStringLiteral("Changed on the card since the backup \u2014 choose KEEP A COPY & "
                           "REPLACE or SAVE AS NEW")};
}

// MARK: the run

QFuture<void> EditApplier::apply(Request request, ProgressSink progress, std::stop_token stop,
                                 OperationLock &lock)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    if (request.edits.isEmpty()) {
        promise->finish();
        return future;
    }
    const SDCard card = request.validatedCard.value_or(
        SDCard{request.mountURL, QString(), request.volumeUUID, SDCard::Kind::m8});
    std::exception_ptr refusal;
    std::optional<Lease> lease;
    if (request.volumeUUID.isEmpty() || card.diskUtilUUID != request.volumeUUID ||
        QDir::cleanPath(card.mountPath) != QDir::cleanPath(request.mountURL)) {
        refusal = std::make_exception_ptr(ApplyError::pathInvalid(
            QStringLiteral("locked card, validated card, and target mount do not match")));
    } else {
        try {
            lease = lock.acquire(VolumeUUID{request.volumeUUID}, OperationKind::apply);
        } catch (...) {
            refusal = std::make_exception_ptr(ApplyError::operationLocked());
        }
    }

    // Each run checks the card through its own identity check, so that a card put back between
    // two runs of one queue is confirmed again while a remount within a run is refused.
    if (request.dependencies.validateVolume)
        request.dependencies.validateVolume = CardIdentityCheck::forRun(
            std::move(request.dependencies.validateVolume), CardIdentityCheck::OnRemount::refuse);

    // Reports travel to the GUI thread in order; the lease goes back there after the last one.
    ProgressSink report = [progress](const QUuid &id, const ApplyProgress &value) {
        post([progress, id, value] {
            if (progress)
                progress(id, value);
        });
    };
    OperationLock *const lockHolder = &lock;
    ModelWorkers::runUnowned(stop, [request = std::move(request), card, report, refusal, lease,
                                    lockHolder, promise](std::stop_token token) {
        struct Ending {
            std::optional<Lease> lease;
            OperationLock *lock;
            std::shared_ptr<QPromise<void>> promise;
            ~Ending()
            {
                post([lease = lease, lock = lock, promise = promise] {
                    if (lease)
                        lock->release(*lease);
                    promise->finish();
                });
            }
        } ending{lease, lockHolder, promise};
        Run run(request, card, report, token);
        try {
            if (refusal)
                run.recordAll(refusal);
            else
                run.execute();
        } catch (...) {
            // Recording never throws; nothing may escape the worker either way.
            logDroppedFailure("Applying the edits");
        }
    });
    return future;
}

EditApplier::Dependencies EditApplier::standardDependencies(const QSettings &settings)
{
    Dependencies dependencies;
    dependencies.validateVolume = CardIdentityCheck::probe(settings);
    dependencies.run = [](const QString &executable, const QStringList &arguments,
                          const LineHandler &onLine, std::stop_token stop) {
        return qint32(
            ProcessRunner::shared().run(executable, arguments, std::move(stop), onLine).status);
    };
    dependencies.verifyContents = &EditApplier::readBack;
    dependencies.fingerprint = [](const QString &file, std::stop_token stop) {
        return FileFingerprint::compute(file, std::move(stop));
    };
    return dependencies;
}

// MARK: helpers

void EditApplier::checkSymlinks(const QString &target, const QString &mountURL)
{
    const QString mount = QDir::cleanPath(mountURL);
    const QString path = QDir::cleanPath(target);
    const QString relative = path.startsWith(mount) ? path.mid(mount.size()) : path;
    QString url = mount == u'/' ? QString() : mount;
    for (const QString &piece : relative.split(u'/', Qt::SkipEmptyParts)) {
        url += u'/' + piece;
        struct stat info;
        if (::lstat(encoded(url).constData(), &info) != 0) {
            if (errno == ENOENT)
                return;
            throwErrno(errno, url);
        }
        if (S_ISLNK(info.st_mode))
            throw ApplyError::symlinkInTargetPath(piece);
    }
}

EditApplier::CardFileState
EditApplier::cardFileState(const FileFingerprint &current, const FileFingerprint &staged,
                           const std::optional<FileFingerprint> &expected)
{
    if (sameContent(current, staged))
        return CardFileState::alreadyApplied;
    if (!expected)
        return CardFileState::changed;
    return sameContent(current, *expected) ? CardFileState::unchanged : CardFileState::changed;
}

QString EditApplier::backupSourceURL(const EditEntry &entry, const QString &setFolderURL)
{
    return QDir::cleanPath(setFolderURL) + u'/' + entry.sourceVersionFolder + u'/' +
           withoutLeadingSlashes(entry.sourceRelativePath);
}

QString EditApplier::failureMessage(const std::exception_ptr &error)
{
    return describeException(error);
}

void EditApplier::readBack(const QString &original, const QString &copy, std::stop_token stop)
{
    const int fd =
        ::open(encoded(copy).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throwErrno(errno, copy);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    EditPathValidator::verifySameContents(original, copy, std::move(stop));
}

QStringList EditApplier::rsyncArguments(const QString &staged, const QString &target,
                                        const std::optional<QString> &backupDirectory,
                                        bool saveAsNew)
{
    QStringList arguments = RsyncArguments::rsyncCopyArguments(staged, target, backupDirectory);
    // Each copy reaches the card's medium before rsync renames it into place.
    arguments.insert(arguments.indexOf(QStringLiteral("--progress")) + 1,
                     QStringLiteral("--fsync"));
    if (saveAsNew)
        arguments.insert(1, QStringLiteral("--ignore-existing"));
    return arguments;
}

} // namespace quillo
