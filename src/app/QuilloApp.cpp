/*
 * Builds the long-lived objects from the bottom up: the settings, then the stores and the volume
 * scanner, then the card registry, then the models that work on the cards, and last the table of
 * services handed to the windows. They are linked by plain references and pointers into the
 * unique_ptr members, so an object has to exist before another is built over it. The destructor
 * takes the models down before what they lean on, then waits for background tasks before the
 * settings and the scanner may go.
 */
#include "app/QuilloApp.h"

#include "app/AppDelegate.h"
#include "app/BugReportController.h"
#include "app/CompactProgressController.h"
#include "app/EditManifestStoreBox.h"
#include "app/FirmwareWiring.h"
#include "app/LaunchCleanup.h"
#include "app/SingleInstanceGuard.h"
#include "app/StatusBarController.h"
#include "app/UpdaterController.h"
#include "app/onboarding/OnboardingViewModel.h"
#include "app/settings/ShortcutsDisclosure.h"
#include "audio/EffectCatalog.h"
#include "backup/BackupVersionsInUse.h"
#include "backup/BackupViewModel.h"
#include "backup/VersionTrash.h"
#include "browse/BrowseSessionViewModel.h"
#include "cards/CardIdentityCheck.h"
#include "cards/CardRegistry.h"
#include "core/AppSettings.h"
#include "core/ModelWorkers.h"
#include "core/OperationLock.h"
#include "core/RsyncLogStore.h"
#include "core/VolumeScanner.h"
#include "design/AccessibleBridge.h"
#include "design/Theme.h"
#include "design/components/KeyboardFocus.h"
#include "editor/ui/SampleEditorWindowController.h"
#include "editor/ui/SampleExportChooser.h"
#include "edits/PendingEdits.h"
#include "firmware/FirmwareSide.h"
#include "firmware/FirmwareStore.h"
#include "keys/KeyMapStore.h"
#include "midi/MIDIHub.h"
#include "midi/MIDIMappingStore.h"
#include "remote/M8RemoteViewModel.h"
#include "restore/RestoreViewModel.h"
#include "samples/GeneratedAudioStore.h"
#include "samples/SampleEditStore.h"

#include <QApplication>
#include <QFileDialog>
#include <QLoggingCategory>

#include <vector>

namespace quillo {

namespace {

Q_LOGGING_CATEGORY(lcApp, "quillo.app")

// Keeps `owned` alive until the process ends: never destroyed, and still reachable.
template <class T> void keepUntilExit(std::unique_ptr<T> owned)
{
    // The vector is allocated and not deleted, so no destructor runs on its contents when statics
    // are torn down. shared_ptr<void> remembers how to delete a T, which lets unrelated types
    // share one list; a null pointer just adds an empty entry.
    static auto *const kept = new std::vector<std::shared_ptr<void>>;
    kept->push_back(std::shared_ptr<T>(std::move(owned)));
}

// The browse tab's folder chooser: one folder, no new folders.
std::optional<QString> chooseFolderToAdd()
{
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Add Folder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Add"));
    // Cancel and an empty selection both come back as nullopt, so a caller has one case to test
    // for no choice.
    if (KeyboardFocus::runModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

// Where the browse tab saves a copy of a file named `name`.
std::optional<QString> chooseCopyDestination(const QString &name)
{
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Save a Copy"),
                       SampleExportChooser::startFolder());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(name);
    if (KeyboardFocus::runModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace

QuilloApp::QuilloApp(Options options) : m_options(std::move(options))
{
    m_delegate = std::make_unique<AppDelegate>();
    m_bugReport = std::make_unique<BugReportController>();
    m_statusBar = std::make_unique<StatusBarController>();
    if (!m_options.testHost) {
        installAccessibleBridgeFilters();
        SingleInstanceGuard::enforce();
        // A signal from here on is read once the event loop runs, when everything is built.
        m_delegate->listenForSystemQuitRequests();
        // Listening starts now so that a copy starting from here on finds this one.
        if (const std::optional<QString> folder = SingleInstanceGuard::socketFolder())
            m_activation = std::make_unique<ActivationListener>(*folder);
    }
    // Runs in the background without an owner: the task captures nothing, so the order in which
    // the members end does not matter to it.
    ModelWorkers::runUnowned({}, [](std::stop_token) { RsyncLogStore::prune(30); });
    // Without a file, QSettings finds its place from the organization and application names, so
    // those must be set before the app is built.
    m_defaults = m_options.settingsFile.isEmpty()
                     ? std::make_unique<QSettings>()
                     : std::make_unique<QSettings>(m_options.settingsFile, QSettings::IniFormat);
    m_settings = std::make_unique<AppSettings>(*m_defaults);
    // The theme gets a bare pointer here, which the destructor takes back before the settings can
    // go.
    Theme::current().follow(m_settings.get());
    // Taken once, before the models below receive the settings, and carried to the windows in
    // AppServices. A test host does not even call shouldStart.
    const bool startsWithOnboarding =
        !m_options.testHost && OnboardingViewModel::shouldStart(*m_settings);
    m_updater = std::make_unique<UpdaterController>(*m_settings);
    m_keyMap = std::make_unique<KeyMapStore>(*m_defaults);
    m_midiStore = std::make_unique<MIDIMappingStore>(*m_defaults);
    m_midiHub = std::make_unique<MIDIHub>();
    m_effectTargets = std::make_unique<EffectTargetMemory>(*m_defaults);
    m_sampleEditor = std::make_unique<SampleEditorWindowController>();
    m_editStoreBox = std::make_unique<EditManifestStoreBox>(
        std::make_shared<EditManifestStore>(m_settings->backupBaseURL()));
    // The copy is adjusted once and used for both the scanner and the restore, so the two agree on
    // which volumes there are. A provider given in the options is kept, also in a test host.
    VolumeScanner::Options scanning = m_options.volumes;
    if (!scanning.volumesProvider && m_options.testHost)
        scanning.volumesProvider = [] { return QList<MountedVolume>{}; };
    m_scanner = std::make_unique<VolumeScanner>(*m_defaults, scanning);
    // The process's one operation lock: the cards, the restore and the screens take their leases
    // from it.
    OperationLock &operationLock = OperationLock::shared();
    // The process's one registry of the backup versions being read: the restore registers in
    // it, the rotation and the Trash consult it.
    BackupVersionsInUse &versionsInUse = BackupVersionsInUse::shared();
    CardRegistry::Services cardServices;
    cardServices.operationLock = &operationLock;
    // The scanner outlives the registry's tasks.
    cardServices.confirmIdentity = CardIdentityCheck::probe(
        std::shared_ptr<const VolumeScanner>(m_scanner.get(), [](const VolumeScanner *) {}));
    m_cards = std::make_unique<CardRegistry>(*m_settings, *m_scanner, std::move(cardServices));
    m_pendingEdits = std::make_unique<PendingEdits>(*m_cards, m_editStoreBox->store().get());
    m_versionTrash = std::make_unique<VersionTrash>(*m_cards);
    m_backup = std::make_unique<BackupViewModel>(*m_cards, *m_pendingEdits, *m_versionTrash,
                                                 BackupViewModel::Services{});
    RestoreViewModel::Services restoreServices;
    restoreServices.scanner = scanning;
    restoreServices.operationLock = &operationLock;
    restoreServices.versionsInUse = &versionsInUse;
    m_restore = std::make_unique<RestoreViewModel>(*m_settings, std::move(restoreServices));
    // The one store of each that every browse screen and sheet observes.
    m_sampleSets = std::make_unique<SampleSetStore>(SampleSetStore::defaultFilePath(),
                                                    SampleSetStore::Sources{});
    m_macFolders = std::make_unique<MacFolderStore>(*m_settings, MacFolderStore::Sources{});
    // These are borrowed pointers: the stores remain members here, and the destructor resets
    // m_browse while they are still alive.
    BrowseSessionViewModel::Dependencies browseDependencies;
    browseDependencies.sampleSets = m_sampleSets.get();
    browseDependencies.macFolders = m_macFolders.get();
    m_sampleEdits = std::make_unique<SampleEditStore>(SampleEditStore::defaultDirectory());
    browseDependencies.sampleEdits = m_sampleEdits.get();
    browseDependencies.versionsInUse = &versionsInUse;
    m_generatedAudio =
        std::make_unique<GeneratedAudioStore>(GeneratedAudioStore::defaultDirectory());
    browseDependencies.generatedStore = m_generatedAudio.get();
    m_browse = std::make_unique<BrowseSessionViewModel>(
        *m_settings, BrowserCardAccess::of(*m_cards), std::move(browseDependencies));
    m_browse->sidebar().setFolderChooser(chooseFolderToAdd);
    m_browse->saveACopy().setSaveChooser(chooseCopyDestination);
    m_remote = m_options.makeRemote ? m_options.makeRemote(*m_cards, *m_settings)
                                    : std::make_unique<M8RemoteViewModel>(*m_cards, *m_settings);
    FirmwareSideOptions firmwareOptions = m_options.firmware;
    // A store given in the options stays its giver's: m_firmwareStore is then null, and the
    // destructor has nothing of it to free or keep.
    if (!firmwareOptions.store) {
        m_firmwareStore = std::make_unique<FirmwareStore>(FirmwareStore::defaultFolder());
        firmwareOptions.store = m_firmwareStore.get();
    }
    m_firmware = std::make_unique<FirmwareSide>(
        buildFirmwareSide(*m_cards, *m_settings, std::move(firmwareOptions)));
    // Needs all three models, so it waits for the last of them; the destructor ends the firmware
    // side before the other two.
    wireFirmware(*m_firmware->viewModel, *m_remote, *m_backup);
    m_compactProgress = std::make_unique<CompactProgressController>();
    m_launchCleanup = std::make_unique<LaunchCleanup>(*m_settings, *m_editStoreBox);
    m_shortcutsDisclosure = std::make_unique<ShortcutsDisclosure>();
    // The last pointer is null in a test host, or when no socket folder was found. All of them are
    // borrowed, and the destructor clears them with an empty wire().
    m_delegate->wire({m_settings.get(), m_cards.get(), m_remote.get(), m_firmware->viewModel.get(),
                      m_statusBar.get(), m_activation.get()});
    const SetStagingService::Services setStaging = SetStagingService::services(&versionsInUse);
    // Needs every object it lists to be built already, so it comes last here and goes first in the
    // destructor.
    m_services = std::make_unique<AppServices>(AppServices{*m_settings,
                                                           operationLock,
                                                           *m_scanner,
                                                           *m_cards,
                                                           *m_editStoreBox,
                                                           *m_pendingEdits,
                                                           *m_versionTrash,
                                                           *m_backup,
                                                           *m_restore,
                                                           *m_browse,
                                                           *m_remote,
                                                           *m_firmware->viewModel,
                                                           *m_keyMap,
                                                           *m_midiStore,
                                                           *m_compactProgress,
                                                           *m_updater,
                                                           *m_bugReport,
                                                           *m_delegate,
                                                           *m_sampleEditor,
                                                           startsWithOnboarding,
                                                           setStaging,
                                                           m_midiHub.get(),
                                                           m_effectTargets.get(),
                                                           m_shortcutsDisclosure.get(),
                                                           &versionsInUse});
}

void QuilloApp::finishLaunching()
{
    m_delegate->finishLaunching(m_options.testHost);
}

// Models end before the services their tasks use.
QuilloApp::~QuilloApp()
{
    m_services.reset();
    // The editor goes as its window's close lets it go, before the stores and the session it
    // shows from.
    m_sampleEditor->closeEditorWindow();
    m_sampleEditor.reset();
    m_launchCleanup.reset();
    // The delegate itself ends only with the members, after the models it points to, so its
    // pointers are emptied before the resets below. The theme is let go for the same reason.
    m_delegate->wire({});
    Theme::current().follow(nullptr);
    // Users go before what they use: the backup ends before the version trash and the pending
    // edits it was given, and those end before the card registry.
    m_firmware.reset();
    m_remote.reset();
    m_browse.reset();
    m_restore.reset();
    m_backup.reset();
    m_versionTrash.reset();
    m_pendingEdits.reset();
    m_cards.reset();
    // The models asked their tasks to stop as they ended; what those tasks use (the scanner,
    // the settings, the stores) ends after them. Work stuck past the wait (a probe of a device
    // that does not answer) keeps them for the rest of the process.
    if (!ModelWorkers::waitForProcessIdle(m_options.quitWait)) {
        qCWarning(lcApp) << "Background work still running at exit";
        // Each move leaves the member null, so its own destruction afterwards does nothing.
        keepUntilExit(std::move(m_scanner));
        keepUntilExit(std::move(m_editStoreBox));
        keepUntilExit(std::move(m_firmwareStore));
        keepUntilExit(std::move(m_generatedAudio));
        keepUntilExit(std::move(m_sampleEdits));
        keepUntilExit(std::move(m_effectTargets));
        keepUntilExit(std::move(m_midiHub));
        keepUntilExit(std::move(m_midiStore));
        keepUntilExit(std::move(m_keyMap));
        keepUntilExit(std::move(m_settings));
        // The scanner, the key map, the MIDI mappings, the effect targets and the settings were
        // all built over this QSettings, so it has to be kept along with them.
        keepUntilExit(std::move(m_defaults));
    }
}

} // namespace quillo
