#pragma once

#include "core/AppSettings.h"
#include "core/BackupSet.h"
#include "core/BackupVersion.h"
#include "core/ModelWorkers.h"
#include "design/components/M8ConfirmDialog.h"
#include "design/windows/CompanionWindowController.h"
#include "editor/SampleExportController.h"
#include "edits/EditorIdentity.h"
#include "edits/staging/StagingVersionReader.h"
#include "keys/KeyMapStore.h"
#include "midi/MIDIMappingStore.h"
#include "midi/MIDIPanel.h"
#include "samples/dsp/SampleProcessing.h"

#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace quillo {

class AudioPlayerService;
class BackupVersionsInUse;
class Clock;
class EffectTargetMemory;
class EditManifestStore;
class MIDIHub;
class SampleEditStore;
class SampleEditorSheet;
class SampleEditorWindowController;

// The pending edit an editor reworks, and its card target.
struct EditorReplacing {
    QUuid id;
    QString target;
    friend bool operator==(const EditorReplacing &, const EditorReplacing &) = default;
};

// Everything an editor is shown with.
struct SampleEditorPresentation {
    EditorIdentity identity;
    StagingVersionReader versionReader;   // the backup version the sample lies in, for staging
    AudioPlayerService *player = nullptr; // the shared preview player; required
    AppSettings *settings = nullptr;      // required
    std::optional<QString> backupBase;
    std::optional<BackupSet> backupSet;
    std::optional<BackupVersion> selectedVersion;
    std::shared_ptr<EditManifestStore> editStore;
    std::optional<SampleProcessing> restoring;
    std::optional<EditorReplacing> replacing;
    // Autosave and message timers; none: the steady clock.
    Clock *clock = nullptr;
    // The shortcut map; none: the controller's.
    KeyMapStore *keys = nullptr;
    // The MIDI bindings and input; none: the controller's, else the shared ones.
    MIDIMappingStore *midiStore = nullptr;
    MIDIHub *midiHub = nullptr;
    // The saved editor settings and the effects' remembered peaks; none: the controller's, else
    // the shared ones.
    SampleEditStore *sampleEdits = nullptr;
    EffectTargetMemory *effectTargets = nullptr;
    // The controller whose window shows the editor; present() sets it. None: the shared one.
    SampleEditorWindowController *controller = nullptr;
    // The export's destination chooser; none: the save dialog.
    std::function<std::unique_ptr<SampleExportController::Chooser>()> exportChooser;
};

// The application's one sample editor window: decides whether a request to edit something may
// go ahead (the same edit only comes forward; another one saves the open edit and asks first),
// presents the editor for an identity, claims the backup version it shows and keeps the save
// hook of the open edit. The shell makes one and hands it down; GUI thread.
class SampleEditorWindowController : public CompanionWindowController
{
    Q_OBJECT

public:
    static constexpr QSize kContentSize{1100, 760};
    static constexpr QSize kMinSize{900, 600};
    static inline const QString kFrameAutosaveName = QStringLiteral("m8SampleEditorWindow");

    // The instance of tests that make none of their own.
    static SampleEditorWindowController &shared();

    SampleEditorWindowController();

    bool isOpen() const { return window() != nullptr; }
    // Brings the open editor window forward (restoring it when minimised); nothing without one.
    void bringToFront();
    // The identity the window shows; none when no editor is open.
    const std::optional<EditorIdentity> &openFile() const { return m_openFile; }
    bool asking() const { return m_asking; }
    // The settings the latest editor was presented with; the question takes its look from them.
    AppSettings *settings() const { return m_settings; }

    // The application's shortcut map, installed by the shell; editors read their keys from it.
    KeyMapStore *keyMap() const { return m_keyMap; }
    void setKeyMap(KeyMapStore *keys) { m_keyMap = keys; }
    // The application's MIDI bindings, installed by the shell.
    MIDIMappingStore *midiStore() const { return m_midiStore; }
    void setMIDIStore(MIDIMappingStore *store) { m_midiStore = store; }
    // How the editor makes its MIDI window, installed by the shell; none: the editor shows none.
    const MIDIPanel::Maker &midiPanelMaker() const { return m_midiPanelMaker; }
    void setMIDIPanelMaker(MIDIPanel::Maker make) { m_midiPanelMaker = std::move(make); }
    // Where an editor claims the backup version it shows, installed by the shell; it outlives
    // every editor. None: the shared registry.
    void setVersionsInUse(BackupVersionsInUse *registry) { m_versionsInUse = registry; }
    // The stores and MIDI input the editors are presented with where their presentation names
    // none, installed by the shell; each outlives every editor.
    void setMIDIHub(MIDIHub *hub) { m_midiHub = hub; }
    void setSampleEdits(SampleEditStore *store) { m_sampleEdits = store; }
    void setEffectTargets(EffectTargetMemory *targets) { m_effectTargets = targets; }

    // The open edit's save hook: saves now and answers whether it was saved. `owner` names the
    // editor that installed it; only that editor removes it again.
    void installSaveHook(const void *owner, std::function<bool()> save);
    void removeSaveHook(const void *owner);
    bool hasSaveHook() const { return static_cast<bool>(m_saveOpenEdit); }
    // Saves the open edit through the hook; false without one.
    bool saveOpenEdit();

    // Whether `identity` may be presented now. Answers through `done` (on this thread, maybe
    // before the return): true at once without an open edit; false for the edit already open
    // (its window comes forward) and while a question is up; otherwise the open edit is saved
    // and the user is asked whether to replace it.
    void open(const EditorIdentity &identity, std::function<void(bool)> done);
    // open(), then present() when it answers true; nothing when this controller is gone by then.
    static void openAndPresent(SampleEditorPresentation presentation);

    // Shows an editor for `presentation` in the window, claiming the backup version of its file
    // until the editor goes away, and records its identity as the open file.
    void present(const SampleEditorPresentation &presentation);
    // The editor shown now; nullptr without one.
    SampleEditorSheet *sheet() const;
    // Closes the window as its close button does.
    void closeEditorWindow();

    // The replace question's title.
    static QString replaceQuestion(const EditorIdentity &current, const EditorIdentity &requested);
    static inline const QString kSavedMessage =
        QStringLiteral("Its edit is saved; its undo history is lost.");
    static inline const QString kNotSavedMessage =
        QStringLiteral("Its last changes could not be saved.");
    // The question on screen; nullptr when none is.
    M8ConfirmDialog *askDialog() const { return m_askDialog; }

    void windowWillClose(QWidget *closing) override;

    // The workers the editor's stage sheets run on; a staging run outlives its sheet and window.
    ModelWorkers &stagingWorkers() { return m_stagingWorkers; }

Q_SIGNALS:
    void openFileChanged();

private:
    void ask(const EditorIdentity &current, const EditorIdentity &requested,
             const std::optional<QString> &message, std::function<void(bool)> done);

    std::optional<EditorIdentity> m_openFile;
    std::function<bool()> m_saveOpenEdit;
    const void *m_saveOwner = nullptr;
    QPointer<AppSettings> m_settings;
    QPointer<KeyMapStore> m_keyMap;
    QPointer<MIDIMappingStore> m_midiStore;
    MIDIPanel::Maker m_midiPanelMaker;
    BackupVersionsInUse *m_versionsInUse = nullptr;
    MIDIHub *m_midiHub = nullptr;
    SampleEditStore *m_sampleEdits = nullptr;
    EffectTargetMemory *m_effectTargets = nullptr;
    bool m_asking = false;
    QPointer<M8ConfirmDialog> m_askDialog;
    ModelWorkers m_stagingWorkers{this};
};

} // namespace quillo
