#pragma once

#include "browse/SetStagingService.h"

namespace quillo {

class AppDelegate;
class AppSettings;
class BackupVersionsInUse;
class BackupViewModel;
class BrowseSessionViewModel;
class BugReportController;
class CardRegistry;
class CompactProgressController;
class EffectTargetMemory;
class EditManifestStoreBox;
class FirmwareViewModel;
class KeyMapStore;
class MIDIHub;
class MIDIMappingStore;
class M8RemoteViewModel;
class OperationLock;
class PendingEdits;
class RestoreViewModel;
class SampleEditorWindowController;
class ShortcutsDisclosure;
class UpdaterController;
class VersionTrash;
class VolumeScanner;

// The long-lived objects the application builds once and its windows share. QuilloApp owns
// them; everything here outlives every window.
struct AppServices {
    AppSettings &settings;
    OperationLock &operationLock;
    VolumeScanner &scanner;
    CardRegistry &cards;
    EditManifestStoreBox &editStoreBox;
    PendingEdits &pendingEdits;
    VersionTrash &versionTrash;
    BackupViewModel &backup;
    RestoreViewModel &restore;
    BrowseSessionViewModel &browse;
    M8RemoteViewModel &remote;
    FirmwareViewModel &firmware;
    KeyMapStore &keyMap;
    MIDIMappingStore &midiStore;
    CompactProgressController &compactProgress;
    UpdaterController &updater;
    BugReportController &bugReport;
    AppDelegate &delegate;
    // The one sample editor window; the menu and the content view reach it here.
    SampleEditorWindowController &sampleEditor;
    // Whether the main window opens on onboarding; decided once at start-up.
    bool startsWithOnboarding = false;
    // What a set staging sheet's model plans and stages with.
    SetStagingService::Services setStaging;
    // The MIDI input the settings and the editor listen to; none: the shared one (tests).
    MIDIHub *midiHub = nullptr;
    // The editor's remembered effect peaks; none: the shared memory (tests).
    EffectTargetMemory *effectTargets = nullptr;
    // The groups the shortcuts settings keep open; none: each settings view its own (tests).
    ShortcutsDisclosure *shortcutsDisclosure = nullptr;
    // The registry of the backup versions being read, where the editor claims its version;
    // none: the shared one (tests).
    BackupVersionsInUse *versionsInUse = nullptr;
};

} // namespace quillo
