#include "restore/RestoreViewModel.h"

#include "core/AppSettings.h"
#include "core/ErrorText.h"
#include "restore/Log.h"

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

RestoreViewModel::RestoreViewModel(AppSettings &settings, Services services, QObject *parent)
    : QObject(parent), m_settings(settings), m_services(std::move(services)),
      m_operationLock(m_services.operationLock ? *m_services.operationLock
                                               : OperationLock::shared()),
      m_clock(m_services.clock ? *m_services.clock : Clock::steady())
{
    if (!m_services.fileSystemType)
        m_services.fileSystemType = fileSystemTypeFromProbe(m_services.scanner);
    if (!m_services.runProcess)
        m_services.runProcess = &BackupOperation::runProcessWithSharedRunner;
    if (!m_services.touchRoot)
        m_services.touchRoot = &touchModificationTime;
    m_scanner = std::make_shared<const VolumeScanner>(settings.defaults(), m_services.scanner);
    // The card is confirmed through the same scanner (its mount list) that found it.
    if (!m_services.confirmIdentity)
        m_services.confirmIdentity = BackupOperation::cardIdentityCheck(m_scanner);
}

RestoreViewModel::~RestoreViewModel()
{
    if (m_flushCall != 0)
        m_clock.cancel(m_flushCall);
    // The holds go with the members: at once for finished work, else when its task ends.
    m_workers.requestStop();
}

// ---- tasks and holds ----------------------------------------------------------------------------

std::stop_source RestoreViewModel::startTask(ModelWorkers::Task task)
{
    std::stop_source source;
    m_workers.run(source, std::move(task));
    return source;
}

RestoreViewModel::HoldPtr RestoreViewModel::holdCard(const SDCard &card, OperationKind kind)
{
    try {
        const Lease lease = m_operationLock.acquire(VolumeUUID{card.diskUtilUUID}, kind);
        return std::make_shared<OperationHold>(&m_operationLock, lease, std::nullopt);
    } catch (const OperationLockError &) {
        return nullptr;
    }
}

RestoreViewModel::HoldPtr RestoreViewModel::holdVersion(const QString &versionURL)
{
    return std::make_shared<OperationHold>(nullptr, std::nullopt,
                                           BackupVersionsInUse::shared().acquire(versionURL));
}

void RestoreViewModel::releaseHold(const OperationHold *hold)
{
    const auto held = std::find_if(m_holds.begin(), m_holds.end(),
                                   [hold](const HoldPtr &h) { return h.get() == hold; });
    if (held == m_holds.end())
        return;
    (*held)->release();
    m_holds.erase(held);
}

void RestoreViewModel::cancel(TaskHandle &task)
{
    if (task)
        task->request_stop();
    task.reset();
}

// ---- step machine -------------------------------------------------------------------------------

void RestoreViewModel::setStepValue(Step step)
{
    m_step = std::move(step);
    Q_EMIT stepChanged();
}

void RestoreViewModel::setStep(const Step &step)
{
    setStepValue(step);
}

std::optional<RestoreViewModel::Step::Kind> RestoreViewModel::nextStep() const
{
    using Kind = Step::Kind;
    switch (m_step.kind) {
    case Kind::selectTarget:
        return m_selectedTarget ? std::optional(Kind::selectSet) : std::nullopt;
    case Kind::selectSet:
        return m_selectedSet ? std::optional(Kind::selectVersion) : std::nullopt;
    case Kind::selectVersion:
        return m_selectedVersion ? std::optional(Kind::selectFolders) : std::nullopt;
    case Kind::selectFolders:
        return canProceedFromFolders() ? std::optional(Kind::confirm) : std::nullopt;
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

void RestoreViewModel::setSelectedVersion(std::optional<BackupVersion> version)
{
    m_selectedVersion = std::move(version);
    Q_EMIT selectedVersionChanged();
}

void RestoreViewModel::setLoadingFolderChildren(QSet<QString> paths)
{
    m_loadingFolderChildren = std::move(paths);
    Q_EMIT loadingFolderChildrenChanged();
}

void RestoreViewModel::clearRunResults()
{
    m_logLines.clear();
    Q_EMIT logLinesChanged();
    m_pendingLogLines.clear();
    m_restoreSummaryLines.clear();
    m_keptNewerOnCard.clear();
    Q_EMIT keptNewerOnCardChanged();
    m_missingSamples.clear();
    Q_EMIT missingSamplesChanged();
    m_restoredNothing = false;
    Q_EMIT restoredNothingChanged();
}

void RestoreViewModel::resetSelectionOptions()
{
    cancel(m_versionTask);
    cancel(m_songLoadTask);
    m_availableSongs.clear();
    m_songSamples.clear();
    Q_EMIT availableSongsChanged();
    m_isLoadingSongs = false;
    Q_EMIT isLoadingSongsChanged();
    m_songsRestoreMode = SongsRestoreMode::fullFolder;
    Q_EMIT songsRestoreModeChanged();
    m_restoreMode = RestoreMode::fullBackup;
    Q_EMIT restoreModeChanged();
    m_folderChildren.clear();
    Q_EMIT folderChildrenChanged();
    setLoadingFolderChildren({});
}

void RestoreViewModel::selectTarget(const SDCard &card)
{
    m_selectedTarget = card;
    Q_EMIT selectedTargetChanged();
    m_selectedSet.reset();
    Q_EMIT selectedSetChanged();
    setSelectedVersion(std::nullopt);
    resetSelectionOptions();
    setStepValue(Step::at(Step::Kind::selectSet));
    loadSets();
}

void RestoreViewModel::selectSet(const BackupSet &set)
{
    m_selectedSet = set;
    Q_EMIT selectedSetChanged();
    setSelectedVersion(std::nullopt);
    resetSelectionOptions();
    setStepValue(Step::at(Step::Kind::selectVersion));
    loadVersionSizes(set);
}

QString RestoreViewModel::standardizedBackupRoot() const
{
    return QDir::cleanPath(m_settings.backupBaseURL());
}

void RestoreViewModel::backupRootChanged()
{
    const QString root = standardizedBackupRoot();
    if (m_repositoryRoot && *m_repositoryRoot == root)
        return;
    if (m_step.kind == Step::Kind::running)
        return;
    m_selectedSet.reset();
    Q_EMIT selectedSetChanged();
    setSelectedVersion(std::nullopt);
    resetSelectionOptions();
    setStepValue(Step::at(m_selectedTarget ? Step::Kind::selectSet : Step::Kind::selectTarget));
    loadSets();
}

void RestoreViewModel::reset()
{
    setStepValue(Step::at(Step::Kind::selectTarget));
    m_selectedTarget.reset();
    Q_EMIT selectedTargetChanged();
    m_selectedSet.reset();
    Q_EMIT selectedSetChanged();
    setSelectedVersion(std::nullopt);

    clearRunResults();
    m_previewKeptNewer.clear();
    Q_EMIT previewKeptNewerChanged();
    m_previewMissingSamples.clear();
    Q_EMIT previewMissingSamplesChanged();

    m_availableFolders.clear();
    Q_EMIT availableFoldersChanged();
    m_folderSizesLoaded = false;
    Q_EMIT folderSizesLoadedChanged();
    cancel(m_folderSizeTask);

    resetSelectionOptions();

    cancel(m_versionSizeTask);
    m_versionSizes.clear();
    Q_EMIT versionSizesChanged();
    m_isLoadingVersionSizes = false;
    Q_EMIT isLoadingVersionSizesChanged();

    cancel(m_diffTask);
    m_diffGeneration = QUuid::createUuid();
    m_isLoadingDiff = false;
    Q_EMIT isLoadingDiffChanged();
    m_diffResult.reset();
    Q_EMIT diffResultChanged();

    loadTargets();
}

} // namespace quillo
