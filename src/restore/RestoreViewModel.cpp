/*
 * Moves the restore wizard from one step to the next and ties the selection, the preview and the
 * run to the step shown. Choosing a card or a set stores the choice, changes the step and starts
 * the matching load. Failures of the preview and the end of a run come back as signals and become
 * the done step. Step changes pass through setStepValue(), which lists the sets again when the
 * wizard returns from a result to a later choice. An eject runs on a worker under a lease that is
 * handed back before its outcome is announced.
 */
#include "restore/RestoreViewModel.h"

#include "backup/BackupVersionsInUse.h"
#include "cards/CardIdentityCheck.h"
#include "core/AppSettings.h"
#include "core/ErrorText.h"
#include "platform/VolumeEjector.h"

#include <QDir>
#include <QMetaObject>

namespace quillo {

QString RestoreViewModel::Outcome::errorText() const
{
    return error ? describeException(error) : QString();
}

RestoreViewModel::RestoreViewModel(AppSettings &settings, QObject *parent)
    : RestoreViewModel(settings, Services{}, parent)
{}

// The initialisers after m_services read the member because the parameter has been moved from by
// then. This relies on m_services being declared ahead of the references, and those ahead of
// m_run, which takes all three.
RestoreViewModel::RestoreViewModel(AppSettings &settings, Services services, QObject *parent)
    : QObject(parent), m_settings(settings), m_services(std::move(services)),
      m_operationLock(m_services.operationLock ? *m_services.operationLock
                                               : OperationLock::shared()),
      m_versionsInUse(m_services.versionsInUse ? *m_services.versionsInUse
                                               : BackupVersionsInUse::shared()),
      m_clock(m_services.clock ? *m_services.clock : Clock::steady()),
      m_run(m_operationLock, m_versionsInUse, m_clock)
{
    if (!m_services.fileSystemType)
        m_services.fileSystemType = fileSystemTypeFromProbe(m_services.scanner);
    if (!m_services.runProcess)
        m_services.runProcess = &BackupOperation::runProcessWithSharedRunner;
    if (!m_services.touchRoot)
        m_services.touchRoot = &RestoreOperation::touchModificationTime;
    // Built before the identity check below, whose default captures this pointer;
    // m_services.scanner itself stays in place for later readers.
    m_scanner = std::make_shared<const VolumeScanner>(settings.defaults(), m_services.scanner);
    // The card is confirmed through the same scanner (its mount list) that found it.
    if (!m_services.confirmIdentity)
        m_services.confirmIdentity = CardIdentityCheck::probe(m_scanner);

    connect(&m_preview, &RestorePreview::failed, this,
            [this](std::exception_ptr error) { setStepValue(Step::failed(std::move(error))); });
    connect(&m_run, &RestoreRun::started, this,
            [this] { setStepValue(Step::at(Step::Kind::running)); });
    connect(&m_run, &RestoreRun::finished, this, [this](const RestoreOperation::Outcome &outcome) {
        // Only the error is carried over, so each finished run gets an Outcome with a new id, even
        // when two runs end the same way.
        setStepValue(Step::done(Outcome{outcome.error}));
    });
}

RestoreViewModel::~RestoreViewModel()
{
    // The holds go with the members: at once for finished work, else when its task ends.
    m_workers.requestStop();
}

// ---- tasks and holds ----------------------------------------------------------------------------

RestoreViewModel::HoldPtr RestoreViewModel::holdCard(const SDCard &card, OperationKind kind)
{
    // A refused lease becomes a null hold, which callers must test. Exceptions of other types pass
    // through.
    try {
        const Lease lease = m_operationLock.acquire(VolumeUUID{card.diskUtilUUID}, kind);
        return std::make_shared<OperationHold>(&m_operationLock, lease, nullptr, std::nullopt);
    } catch (const OperationLockError &) {
        return nullptr;
    }
}

RestoreViewModel::HoldPtr RestoreViewModel::holdVersion(const QString &versionURL)
{
    // The mirror image of holdCard(): an in-use mark and no lease. There is no null result to test
    // for here.
    return std::make_shared<OperationHold>(nullptr, std::nullopt, &m_versionsInUse,
                                           m_versionsInUse.acquire(versionURL));
}

void RestoreViewModel::releaseHold(const OperationHold *hold)
{
    // The pointer serves only as a key and is compared, not followed. A hold that is no longer
    // listed is ignored.
    const auto held = std::find_if(m_holds.begin(), m_holds.end(),
                                   [hold](const HoldPtr &h) { return h.get() == hold; });
    if (held == m_holds.end())
        return;
    (*held)->release();
    // Erasing drops just the list's reference. A task may still share the hold, which is why
    // release() is called explicitly first.
    m_holds.erase(held);
}

void RestoreViewModel::cancel(TaskHandle &task)
{
    // Asks the task to stop without waiting for it; an empty handle is left as it is.
    if (task)
        task->request_stop();
    task.reset();
}

// ---- step machine -------------------------------------------------------------------------------

void RestoreViewModel::setStepValue(Step step)
{
    using Kind = Step::Kind;
    // Must be read before m_step is overwritten below. For example, done to confirm with a set
    // chosen lists the sets again, while done to selectTarget does not.
    const bool fromResult = m_step.kind == Kind::running || m_step.kind == Kind::done;
    const bool choosing = step.kind == Kind::selectVersion || step.kind == Kind::selectFolders ||
                          step.kind == Kind::confirm || step.kind == Kind::previewDiff;
    m_step = std::move(step);
    // Back from a result to the chosen set: backups made since are not in it (the listing is not
    // kept in step while a restore runs or shows its result). Listing as the step shows.
    if (fromResult && choosing && m_selection.selectedSet())
        loadSets();
    Q_EMIT stepChanged();
}

void RestoreViewModel::setStep(const Step &step)
{
    setStepValue(step);
}

std::optional<RestoreViewModel::Step::Kind> RestoreViewModel::nextStep() const
{
    using Kind = Step::Kind;
    // Only the four choosing steps lead on, each once its choice is made. Confirm is left through
    // the preview or the start of a run, not through Next.
    switch (m_step.kind) {
    case Kind::selectTarget:
        return m_selection.selectedTarget() ? std::optional(Kind::selectSet) : std::nullopt;
    case Kind::selectSet:
        return m_selection.selectedSet() ? std::optional(Kind::selectVersion) : std::nullopt;
    case Kind::selectVersion:
        return m_selection.selectedVersion() ? std::optional(Kind::selectFolders) : std::nullopt;
    case Kind::selectFolders:
        return m_selection.canProceedFromFolders() ? std::optional(Kind::confirm) : std::nullopt;
    case Kind::confirm:
    case Kind::previewDiff:
    case Kind::running:
    case Kind::done:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<RestoreViewModel::Step::Kind> RestoreViewModel::previousStep() const
{
    using Kind = Step::Kind;
    // The preview branches off confirm, so it returns there. Going back leaves the selection
    // alone, so Next works again at once from the step reached.
    switch (m_step.kind) {
    case Kind::previewDiff:
        return Kind::confirm;
    case Kind::confirm:
        return Kind::selectFolders;
    case Kind::selectFolders:
        return Kind::selectVersion;
    case Kind::selectVersion:
        return Kind::selectSet;
    case Kind::selectSet:
        return Kind::selectTarget;
    case Kind::selectTarget:
    case Kind::running:
    case Kind::done:
        return std::nullopt;
    }
    return std::nullopt;
}

// Changes the step without starting a load: nextStep() gives nothing from running or done, so the
// new listing in setStepValue() cannot be triggered from here.
void RestoreViewModel::next()
{
    if (const std::optional<Step::Kind> kind = nextStep())
        setStepValue(Step::at(*kind));
}

void RestoreViewModel::back()
{
    if (const std::optional<Step::Kind> kind = previousStep())
        setStepValue(Step::at(*kind));
}

void RestoreViewModel::selectTarget(const SDCard &card)
{
    m_selection.chooseTarget(card);
    // Loading as the set step shows: it opens on its loading line.
    loadSets();
    setStepValue(Step::at(Step::Kind::selectSet));
}

void RestoreViewModel::selectSet(const BackupSet &set)
{
    m_selection.chooseSet(set);
    setStepValue(Step::at(Step::Kind::selectVersion));
    loadVersionSizes(set);
}

void RestoreViewModel::selectVersion(const BackupVersion &version)
{
    m_selection.chooseVersion(version);
    setStepValue(Step::at(Step::Kind::selectFolders));
}

QString RestoreViewModel::standardizedBackupRoot() const
{
    // The clean-up is purely textual: "/data//m8/" becomes "/data/m8", but a symbolic link and its
    // target still count as different folders.
    return QDir::cleanPath(m_settings.backupBaseURL());
}

void RestoreViewModel::backupRootChanged()
{
    const QString root = standardizedBackupRoot();
    // With no root recorded yet, the folder counts as changed.
    if (m_repositoryRoot && *m_repositoryRoot == root)
        return;
    // The new root is not recorded here, so a later call compares against the old one again.
    if (m_step.kind == Step::Kind::running)
        return;
    m_selection.chooseSet(std::nullopt);
    setStepValue(
        Step::at(m_selection.selectedTarget() ? Step::Kind::selectSet : Step::Kind::selectTarget));
    // Needed explicitly, since setStepValue() does not list the sets for either of the two steps
    // chosen above.
    loadSets();
}

void RestoreViewModel::reset()
{
    setStepValue(Step::at(Step::Kind::selectTarget));
    m_selection.clear();
    m_run.clearResults();
    m_preview.reset();

    // Cancelling only requests a stop, so the sizes and the loading flag are cleared here rather
    // than when the task ends.
    cancel(m_versionSizeTask);
    m_versionSizes.clear();
    Q_EMIT versionSizesChanged();
    m_isLoadingVersionSizes = false;
    Q_EMIT isLoadingVersionSizesChanged();

    loadTargets();
}

// ---- preview and run ----------------------------------------------------------------------------

RestoreOperation::Services RestoreViewModel::engineServices() const
{
    // The lambda captures this copy instead of the model, so a task that outlives the model still
    // has a scanner to call.
    const std::shared_ptr<const VolumeScanner> scanner = m_scanner;
    return {
        m_services.runProcess,
        m_services.confirmIdentity,
        m_services.touchRoot,
        [scanner](const QString &uuid, std::stop_token stop) {
            return scanner->validateVolume(uuid, stop);
        },
    };
}

void RestoreViewModel::loadPreview()
{
    if (!m_selection.selectedVersion() || !m_selection.selectedTarget())
        return;
    // The rsync path is read at each call, so a changed setting takes effect with the next
    // preview.
    m_preview.load(m_selection.request(m_settings.rsyncPath()), engineServices());
}

std::optional<QString> RestoreViewModel::startBlockedReason() const
{
    // The target is checked first, so with nothing chosen the user is told about the card.
    if (!m_selection.selectedTarget())
        return QStringLiteral("No target selected.");
    if (!m_selection.selectedVersion())
        return QStringLiteral("No version selected.");
    return std::nullopt;
}

void RestoreViewModel::startRestore()
{
    // A running restore is tested separately because startBlockedReason() does not report it.
    if (m_run.isRestoreTaskRunning() || startBlockedReason())
        return;
    // Read once for the whole run.
    if (const std::exception_ptr error =
            m_run.start(m_selection.request(m_settings.rsyncPath()), engineServices()))
        setStepValue(Step::failed(error));
}

void RestoreViewModel::ejectTarget()
{
    const std::optional<SDCard> &selected = m_selection.selectedTarget();
    if (!selected) {
        Q_EMIT ejectFinished(QStringLiteral("No target selected."));
        return;
    }
    // Copied because `selected` refers to the live selection, which may change while the eject is
    // under way.
    const SDCard target = *selected;
    const VolumeUUID uuid{target.diskUtilUUID};
    const QString busy = QStringLiteral("Cannot eject while another operation is running.");
    // A lease of whatever kind on this card refuses the eject. holdCard() can still be refused
    // after this test, and then gives the same message.
    if (m_operationLock.activeVolumeUUIDs().contains(uuid)) {
        Q_EMIT ejectFinished(busy);
        return;
    }
    const HoldPtr hold = holdCard(target, OperationKind::browse);
    if (!hold) {
        Q_EMIT ejectFinished(busy);
        return;
    }
    m_holds.append(hold);
    VolumeEjector *ejector = m_services.ejector ? m_services.ejector : &VolumeEjector::system();
    // The hold stays with the task until it ends, should the model go first.
    m_workers.run(
        [ejector, hold, mountPath = target.mountPath](std::stop_token stop) {
            // Stays empty on success. Failures are turned into text on the worker, so the handler
            // below receives them as an ordinary result.
            std::optional<QString> message;
            try {
                ejector->unmountAndEject(mountPath, stop);
            } catch (...) {
                message = QStringLiteral("Failed to eject: ") +
                          describeException(std::current_exception());
            }
            return message;
        },
        [this, key = hold.get()](const std::optional<QString> &message) {
            // Released before the signal, so a listener that starts another operation on the card
            // does not meet this eject's own lease.
            releaseHold(key);
            Q_EMIT ejectFinished(message);
        });
}

} // namespace quillo
