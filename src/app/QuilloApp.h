#pragma once

#include "app/AppServices.h"
#include "core/VolumeScanner.h"
#include "firmware/FirmwareSide.h"

#include <QSettings>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace quillo {

class ActivationListener;
class AppDelegate;
class LaunchCleanup;
class BrowseSessionViewModel;
class MacFolderStore;
class SampleEditStore;
class SampleEditorWindowController;
class SampleSetStore;
class BugReportController;
class CardRegistry;
class CompactProgressController;
class EditManifestStoreBox;
class EffectTargetMemory;
class FirmwareStore;
class GeneratedAudioStore;
class KeyMapStore;
class MIDIHub;
class MIDIMappingStore;
class PendingEdits;
class ShortcutsDisclosure;
class StatusBarController;
class UpdaterController;
class VersionTrash;

// The application value: builds, once and in a fixed order, every long-lived object the windows
// share, and owns them for the run (GUI thread).
class QuilloApp
{
public:
    struct Options {
        // Test programs host the app: no onboarding decision, no single-instance guard, no
        // activation socket, no firmware check at launch.
        bool testHost = false;
        // The settings file; empty: the user's standard settings.
        QString settingsFile;
        // Makes the remote model; empty: over the machine's M8 devices. Test programs give
        // theirs a device watcher of their own.
        std::function<std::unique_ptr<M8RemoteViewModel>(CardRegistry &, AppSettings &)>
            makeRemote = {};
        // Where the card scans and the restore find volumes; empty: the machine's mount table.
        // A test host given no volume list sees none, so that no card plugged into the machine
        // reaches a test.
        VolumeScanner::Options volumes = {};
        // The firmware side's records, network, file system and services; empty: the real ones.
        FirmwareSideOptions firmware = {};
        // How long the end waits for background work before it leaves what that work uses.
        std::chrono::milliseconds quitWait = std::chrono::seconds(30);
    };

    // Builds everything in order. A copy that gives way to an older one ends the process here
    // with status 0, before the logs are pruned or the settings opened.
    explicit QuilloApp(Options options);
    ~QuilloApp();

    AppServices &services() { return *m_services; }
    StatusBarController &statusBarController() { return *m_statusBar; }
    // Removes orphaned staged files; the main window's content starts and cancels it.
    LaunchCleanup &launchCleanup() { return *m_launchCleanup; }

    // Launching has finished (the main window exists): the tray, the firmware check and
    // activation requests start.
    void finishLaunching();

private:
    Options m_options;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<BugReportController> m_bugReport;
    std::unique_ptr<StatusBarController> m_statusBar;
    std::unique_ptr<ActivationListener> m_activation;
    std::unique_ptr<QSettings> m_defaults;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<KeyMapStore> m_keyMap;
    std::unique_ptr<MIDIMappingStore> m_midiStore;
    std::unique_ptr<MIDIHub> m_midiHub;
    std::unique_ptr<EffectTargetMemory> m_effectTargets;
    std::unique_ptr<SampleEditorWindowController> m_sampleEditor;
    std::unique_ptr<EditManifestStoreBox> m_editStoreBox;
    std::unique_ptr<VolumeScanner> m_scanner;
    std::unique_ptr<CardRegistry> m_cards;
    std::unique_ptr<PendingEdits> m_pendingEdits;
    std::unique_ptr<VersionTrash> m_versionTrash;
    std::unique_ptr<BackupViewModel> m_backup;
    std::unique_ptr<RestoreViewModel> m_restore;
    std::unique_ptr<SampleSetStore> m_sampleSets;
    std::unique_ptr<MacFolderStore> m_macFolders;
    std::unique_ptr<GeneratedAudioStore> m_generatedAudio;
    std::unique_ptr<SampleEditStore> m_sampleEdits;
    std::unique_ptr<BrowseSessionViewModel> m_browse;
    std::unique_ptr<M8RemoteViewModel> m_remote;
    std::unique_ptr<FirmwareStore> m_firmwareStore;
    std::unique_ptr<FirmwareSide> m_firmware;
    std::unique_ptr<CompactProgressController> m_compactProgress;
    std::unique_ptr<UpdaterController> m_updater;
    std::unique_ptr<LaunchCleanup> m_launchCleanup;
    std::unique_ptr<ShortcutsDisclosure> m_shortcutsDisclosure;
    std::unique_ptr<AppServices> m_services;
};

} // namespace quillo
